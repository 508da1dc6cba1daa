/*
 * Drives a SlavePanel against a fake controller to check that its source selector and the
 * SetActiveSource command stay apart: a pick in the open list sends one call, while loads, reloads
 * and events move the selector without sending any. The fixture scripts the providers, sources and
 * active source, which are read when a test opens or restarts the event stream, so a script must
 * be set before that step. Pushed events arrive later, so tests wait for the model or the selector
 * to change before checking. The last test fills the model by hand and has no service to send for
 * it.
 */
#include "modalscript.h"
#include "services/servicetest.h"
#include "uitest.h"

#include "services/slaveclientservice.h"
#include "state/slavemodel.h"
#include "ui/slavepanel.h"

#include "nv-slave.pb.h"

#include <QComboBox>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <initializer_list>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Slave;

namespace {

// Each path serves twice: to script what the fake answers and to look up the calls it received.
const std::string providersPath = ClientTest::path("Slave", "GetProviders");
const std::string sourcesPath = ClientTest::path("Slave", "GetSources");
const std::string activePath = ClientTest::path("Slave", "GetActiveSource");
const std::string setActivePath = ClientTest::path("Slave", "SetActiveSource");
const std::string eventsPath = ClientTest::path("Slave", "GetEvents");

// The provider id must match the one that script() announces, "eth".
Proto::Source source(const char *id, const char *name)
{
    Proto::Source s;
    s.set_id(id);
    s.set_providerid("eth");
    s.set_name(name);
    s.set_desc(std::string("about ") + name);
    return s;
}

// Ids and names are independent, and the tests check both: the selector shows names, commands
// carry ids.
const Proto::Source radar = source("s1", "Radar");
const Proto::Source mission = source("s2", "Mission Computer");
const Proto::Source beacon = source("s3", "Beacon Receiver");
const Proto::Source telemetry = source("s4", "Telemetry");

// The event carries a copy of the whole source, for deletes as well as for creations.
Proto::Event event(Proto::Event::Type type, const Proto::Source &s)
{
    Proto::Event e;
    e.set_type(type);
    *e.mutable_source() = s;
    return e;
}

// What the selector shows: its text and index.
std::string shown(const QComboBox *selector)
{
    // Joins both so that one comparison catches a right name on a wrong row. With nothing selected
    // the text is empty and the index -1, which gives " @-1".
    return selector->currentText().toStdString() + " @" + std::to_string(selector->currentIndex());
}

// Holds one panel that exists before the event stream opens, so it has to pick up the sources as
// they arrive.
class SlavePanelTest : public ServiceTest<SlaveClientService>
{
protected:
    SlavePanelTest() : panel(appData), selector(onlyChild<QComboBox>(&panel))
    {
        // Commands succeed unless a test scripts another reply.
        fake.reply(setActivePath, statusReply(Success));
        script({radar, mission, beacon}, "s1");
        panel.show();
    }

    // Replaces the earlier script. Rows follow the order of the sources given, and activeId must
    // be the id of one of them, as the search result is dereferenced directly.
    void script(std::initializer_list<Proto::Source> sources, const char *activeId)
    {
        std::vector<Proto::GetProvidersReply> providers(1);
        providers[0].mutable_provider()->set_id("eth");
        providers[0].mutable_provider()->set_name("Ethernet");
        fake.stream(providersPath, providers);
        std::vector<Proto::GetSourcesReply> replies;
        for (const Proto::Source &s : sources) {
            replies.emplace_back();
            *replies.back().mutable_source() = s;
        }
        fake.stream(sourcesPath, replies);
        Proto::GetActiveSourceReply active;
        active.mutable_status()->set_code(Success);
        *active.mutable_source() = *std::find_if(sources.begin(), sources.end(),
                                                 [activeId](const Proto::Source &s) { return s.id() == activeId; });
        fake.reply(activePath, active);
    }

    // Lists ids in the order of the calls, including calls that the controller refused.
    std::vector<std::string> sentIds() const
    {
        std::vector<std::string> ids;
        for (const auto &request : fake.requests<Proto::SetActiveSourceRequest>(setActivePath))
            ids.push_back(request.id());
        return ids;
    }

    // Must stay declared before selector, whose initialiser searches the panel; members are
    // initialised in this order.
    SlavePanel panel;
    QComboBox *selector;
};

} // namespace

TEST_F(SlavePanelTest, SelectorShowsTheNamesAndTheActiveSource)
{
    script({radar, mission, beacon}, "s2");
    ASSERT_TRUE(openEventStream(eventsPath));
    ASSERT_EQ(selector->count(), 3);
    EXPECT_EQ(selector->itemText(0), "Radar");
    EXPECT_EQ(selector->itemText(2), "Beacon Receiver");
    EXPECT_EQ(shown(selector), "Mission Computer @1");
    // Selecting the active source on load changes the index, but that must not be mistaken for a
    // pick.
    EXPECT_TRUE(sentIds().empty());

    // A panel built later starts on the active source too.
    SlavePanel later(appData);
    // This panel sees no load or event after it is built, so it must read the model itself.
    EXPECT_EQ(shown(onlyChild<QComboBox>(&later)), "Mission Computer @1");
}

TEST_F(SlavePanelTest, EachPickInTheListSendsThatSourceOnce)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    ASSERT_EQ(shown(selector), "Radar @0");

    ASSERT_TRUE(pickInList(selector, 2));
    EXPECT_EQ(shown(selector), "Beacon Receiver @2");
    EXPECT_EQ(sentIds(), std::vector<std::string>({"s3"}));

    ASSERT_TRUE(pickInList(selector, 1));
    EXPECT_EQ(shown(selector), "Mission Computer @1");
    EXPECT_EQ(sentIds(), std::vector<std::string>({"s3", "s2"}));

    // Picking the source shown again is a choice too.
    ASSERT_TRUE(pickInList(selector, 1));
    // The index does not change here, so QComboBox emits no currentIndexChanged; a panel listening
    // to that signal alone would miss the pick.
    EXPECT_EQ(sentIds(), std::vector<std::string>({"s3", "s2", "s2"}));

    // The controller's echo of the choice sends nothing back.
    ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::ActiveSourceChanged, mission)), 1);
    // Waits on the model, because the selector already stands on row 1 from the pick and would
    // prove nothing about the echo having arrived.
    ASSERT_TRUE(waitUntil([&] { return appData->slaveModel()->activeSourceRow() == 1; }));
    EXPECT_EQ(shown(selector), "Mission Computer @1");
    EXPECT_EQ(sentIds(), std::vector<std::string>({"s3", "s2", "s2"}));
}

// Down held over the closed selector would point the pedestal at every
// source it passed over; a wheel turn over it the same.
TEST_F(SlavePanelTest, KeysAndWheelOverTheClosedSelectorSendNothing)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    // Key events go to the active window, so the panel must be it before stepping.
    ASSERT_TRUE(showActive(&panel));
    ASSERT_EQ(shown(selector), "Radar @0");

    // The letters begin Beacon Receiver and Mission Computer, the two rows not shown, so a box
    // that took type-ahead while closed would leave Radar.
    stepClosedBox(selector, QStringLiteral("bm"));
    EXPECT_EQ(shown(selector), "Radar @0");
    EXPECT_TRUE(sentIds().empty());

    // Shows that the box ignores keys and wheel only while closed and still takes a pick.
    ASSERT_TRUE(pickInList(selector, 2));
    EXPECT_EQ(sentIds(), std::vector<std::string>({"s3"}));
}

TEST_F(SlavePanelTest, ReloadNewSourceAndAnnouncementMoveTheSelectorWithoutACommand)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    ASSERT_EQ(shown(selector), "Radar @0");

    // A reload with the rows in another order and another active source.
    script({beacon, radar, mission}, "s2");
    ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    // One read from opening the stream and one from the restart.
    EXPECT_EQ(fake.callCount(sourcesPath), 2);
    // The active source sits on row 2 of the new order, so keeping an old index would name the
    // wrong one.
    EXPECT_EQ(shown(selector), "Mission Computer @2");

    ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::SourceCreated, telemetry)), 1);
    ASSERT_TRUE(waitUntil([&] { return selector->count() == 4; }));
    // The new source went to the end, row 3, and left the rows before it alone.
    EXPECT_EQ(shown(selector), "Mission Computer @2");

    ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::ActiveSourceChanged, telemetry)), 1);
    ASSERT_TRUE(waitUntil([&] { return selector->currentIndex() == 3; }));
    EXPECT_EQ(shown(selector), "Telemetry @3");

    // The active source deleted: none is named in its place, and the
    // controller's value is marked as not one of the choices.
    ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::SourceDeleted, telemetry)), 1);
    ASSERT_TRUE(waitUntil([&] { return selector->count() == 3; }));
    // QComboBox moves to a neighbouring row when its current one is removed, which would show a
    // source that the controller does not follow.
    EXPECT_EQ(shown(selector), " @-1");
    EXPECT_EQ(selector->property("valid"), QVariant(false));

    EXPECT_EQ(fake.callCount(setActivePath), 0);
}

// The selector names the controller's active source by its id: after a
// source above it is deleted or inserted, in every panel made afterwards (a
// change of view), and when a refused pick is put back.
TEST_F(SlavePanelTest, TheActiveSourceIsNamedThroughDeletesAndInserts)
{
    script({radar, mission, beacon}, "s2");
    ASSERT_TRUE(openEventStream(eventsPath));
    ASSERT_TRUE(showActive(&panel));
    ASSERT_EQ(shown(selector), "Mission Computer @1");

    // Checks the open panel, a new panel and a refused pick in turn. otherRow must not be the
    // active row, or putting it back would show nothing. Each run adds one sent id and restores
    // the successful reply for what follows.
    const auto namedEachTime = [this](const std::string &expected, int otherRow) {
        EXPECT_EQ(shown(onlyChild<QComboBox>(&panel)), expected);
        SlavePanel later(appData);
        EXPECT_EQ(shown(onlyChild<QComboBox>(&later)), expected);

        fake.reply(setActivePath, statusReply(ErrorPermissionDenied));
        const size_t sent = sentIds().size();
        // The error dialog is modal, so the pick runs inside the helper that closes it.
        const ErrorReport report =
            closingErrorDialog([&] { ASSERT_TRUE(pickInList(onlyChild<QComboBox>(&panel), otherRow)); });
        EXPECT_EQ(sentIds().size(), sent + 1);
        EXPECT_TRUE(report.seen);
        EXPECT_EQ(report.lines, QStringLiteral("Slave Source - Permission Denied!"));
        EXPECT_EQ(shown(onlyChild<QComboBox>(&panel)), expected);
        fake.reply(setActivePath, statusReply(Success));
    };

    {
        SCOPED_TRACE("a source above deleted");
        ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::SourceDeleted, radar)), 1);
        ASSERT_TRUE(waitUntil([&] { return onlyChild<QComboBox>(&panel)->count() == 2; }));
        // Radar is gone, so Mission Computer moves up to row 0, and row 1 is Beacon Receiver: the
        // pick sends s3.
        namedEachTime("Mission Computer @0", 1);
    }
    {
        SCOPED_TRACE("a source inserted above");
        // A created source is added at the end, so getting one above the active row takes a reload
        // in a new order.
        script({telemetry, radar, mission, beacon}, "s2");
        ASSERT_TRUE(restartStreamsAndWait(eventsPath));
        ASSERT_TRUE(showActive(&panel));
        // The rows are now Telemetry, Radar, Mission Computer, Beacon Receiver: the active one is
        // on row 2, and picking row 0 sends s4.
        namedEachTime("Mission Computer @2", 0);
        // Then one above deleted again.
        ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::SourceDeleted, telemetry)), 1);
        ASSERT_TRUE(waitUntil([&] { return onlyChild<QComboBox>(&panel)->count() == 3; }));
        // With Telemetry removed, Radar is on row 0 and the pick sends s1.
        namedEachTime("Mission Computer @1", 0);
    }
    // Every call was a pick.
    EXPECT_EQ(sentIds(), std::vector<std::string>({"s3", "s4", "s1"}));
}

// An active source that could not be read is none, not the first row nor
// the one shown before.
TEST_F(SlavePanelTest, AnUnreadActiveSourceSelectsNone)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    ASSERT_EQ(shown(selector), "Radar @0");
    // Covers a call that fails outright and then one that is answered with an error status.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failed" : "refused");
        if (fails) {
            fake.fail(activePath, grpc::StatusCode::UNAVAILABLE, "gone");
        } else {
            // The refused reply still names a source, Mission Computer. It must be ignored because
            // the status is not a success.
            Proto::GetActiveSourceReply refused;
            *refused.mutable_status() = statusReply(ErrorNotAllowed, "not now");
            *refused.mutable_source() = mission;
            fake.reply(activePath, refused);
        }
        ASSERT_TRUE(restartStreamsAndWait(eventsPath));
        EXPECT_EQ(selector->count(), 3);
        EXPECT_EQ(shown(selector), " @-1");
        EXPECT_EQ(appData->slaveModel()->activeSourceRow(), -1);
        // Nothing to pick against: disabled, saying why.
        EXPECT_FALSE(selector->isEnabled());
        // Only the start is compared, as the reason after it differs between the two rounds.
        EXPECT_TRUE(selector->toolTip().startsWith(QStringLiteral("Could not be read: ")))
            << selector->toolTip().toStdString();
        SlavePanel later(appData);
        EXPECT_EQ(shown(onlyChild<QComboBox>(&later)), " @-1");
    }
    // The controller's announcement selects it.
    ASSERT_EQ(fake.push(eventsPath, event(Proto::Event::ActiveSourceChanged, beacon)), 1);
    ASSERT_TRUE(waitUntil([&] { return selector->currentIndex() == 2; }));
    // The announcement carries the source itself, so the selector is usable again without a new
    // read.
    EXPECT_TRUE(selector->isEnabled());
    EXPECT_TRUE(sentIds().empty());
}

// A refused or failed pick shows the source the controller follows again
// (none while unknown) and is reported.
TEST_F(SlavePanelTest, ARefusedPickIsPutBackAndReported)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    ASSERT_TRUE(showActive(&panel));
    // refuse runs before the pick, shownAfter has the form that shown() gives, and line is the one
    // expected in the error dialog.
    struct Case
    {
        const char *name;
        std::function<void()> refuse;
        const char *shownAfter;
        const char *line;
    };
    // The last case must stay last: it changes the active source for good, while the two before it
    // expect Radar to be put back.
    const Case cases[] = {
        {"refused", [this] { fake.reply(setActivePath, statusReply(ErrorPermissionDenied)); }, "Radar @0",
         "Slave Source - Permission Denied!"},
        {"failed", [this] { fake.fail(setActivePath, grpc::StatusCode::UNAVAILABLE, "gone"); }, "Radar @0",
         "Slave Source - gone"},
        {"refused while the active source is not listed",
         [this] {
             // The read succeeds but names Telemetry, which the fixture's three sources do not
             // include, so there is no row to go back to.
             Proto::GetActiveSourceReply unlisted;
             unlisted.mutable_status()->set_code(Success);
             *unlisted.mutable_source() = telemetry;
             fake.reply(activePath, unlisted);
             ASSERT_TRUE(restartStreamsAndWait(eventsPath));
             ASSERT_TRUE(showActive(&panel));
             fake.reply(setActivePath, statusReply(ErrorNotAllowed, "no"));
         },
         " @-1", "Slave Source - no"},
    };
    // Runs on across the cases, so a pick that sent twice or not at all fails at its own case.
    size_t count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        const ErrorReport report =
            closingErrorDialog([&] { ASSERT_TRUE(pickInList(onlyChild<QComboBox>(&panel), 2)); });
        EXPECT_EQ(sentIds().size(), ++count);
        EXPECT_EQ(shown(onlyChild<QComboBox>(&panel)), c.shownAfter);
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.header, QStringLiteral("Failed to set the slave source. The following errors occurred: <br>"));
        // The controller's own message follows the label when there is one, as with "gone" and
        // "no"; a bare permission error gets a standard text.
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
    }
}

// Builds on ClientTest and not on ServiceTest, so the test itself has to play the part of the
// service towards the model.
class SlavePanelWithoutServiceTest : public ClientTest
{
};

TEST_F(SlavePanelWithoutServiceTest, ChoiceOnlyMovesTheSelector)
{
    ASSERT_TRUE(connectAndWait());
    const QSharedPointer<SlaveModel> model = appData->slaveModel();
    // Rows follow the order of these calls, which puts Beacon Receiver on row 2.
    for (const Proto::Source &s : {radar, mission, beacon})
        model->onSourceCreated(s);
    SlavePanel panel(appData);
    panel.show();
    QComboBox *selector = onlyChild<QComboBox>(&panel);
    // The active source was never read: none.
    ASSERT_EQ(shown(selector), " @-1");

    ASSERT_TRUE(pickInList(selector, 2));
    EXPECT_EQ(shown(selector), "Beacon Receiver @2");
    // A change reported by the controller replaces the local pick, which never reached the model
    // as the active source.
    model->onActiveSourceChanged(mission);
    EXPECT_EQ(shown(selector), "Mission Computer @1");
    EXPECT_EQ(fake.callCount(setActivePath), 0);
}
