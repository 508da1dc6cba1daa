/*
 * Drives a GainWidget against a faked System service, where two discrete outputs, bypass and low
 * gain, appear as one of three exclusive buttons: both off is Hi, bypass alone is Md, both on is
 * Lo. The fixture's map plays the controller's outputs, and the fake's handlers and the test
 * bodies share it under one mutex. A press goes from button to write handler to map; state comes
 * back by reads, when a widget is built connected or the streams start, and by pushed events. A
 * test must connect first, and start the event stream before it pushes a report.
 */
#include "pixels.h"
#include "qtprinters.h"

#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "support/clienttest.h"
#include "ui/modalscript.h"
#include "widgets/gainwidget.h"
#include "widgets/switchbutton.h"

#include "nv-system.pb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

const std::string getPath = ClientTest::path("System", "GetDiscreteOutput");
const std::string setPath = ClientTest::path("System", "SetDiscreteOutput");
const std::string eventsPath = ClientTest::path("System", "GetEvents");

using Write = std::pair<int, bool>; // output, state
using Writes = std::vector<Write>;

// Matches on the text the button shows, so the caller names a gain as the operator sees it. Gives
// nullptr when no button has that text.
SwitchButton *button(GainWidget &widget, const char *text)
{
    for (SwitchButton *b : widget.findChildren<SwitchButton *>()) {
        if (b->text() == QLatin1String(text))
            return b;
    }
    return nullptr;
}

// An empty result means that no button is checked, which the tests take as "gain unknown". The
// first checked button is enough, because the buttons are exclusive.
QString checkedText(GainWidget &widget)
{
    for (SwitchButton *b : widget.findChildren<SwitchButton *>()) {
        if (b->isChecked())
            return b->text();
    }
    return QString();
}

// The controller's discrete outputs, read and written through the fake.
class GainWidgetTest : public ClientTest
{
protected:
    GainWidgetTest()
    {
        system = addService<SystemClientService>();
        // Both handlers hold the mutex for their whole run, since the test bodies change the
        // outputs and the refusals through the same members.
        fake.onUnary<System::GetDiscreteOutputRequest, System::GetDiscreteOutputReply>(
            getPath, [this](const System::GetDiscreteOutputRequest &request,
                            System::GetDiscreteOutputReply *reply) {
                std::lock_guard<std::mutex> lock(mutex);
                reply->set_id(request.id());
                // An output that was never set reads as false, because operator[] inserts a false
                // entry. With nothing set, a widget built while connected therefore shows Hi.
                reply->set_state(outputs[request.id()]);
                return grpc::Status::OK;
            });
        fake.onUnary<System::SetDiscreteOutputRequest, StatusReply>(
            setPath, [this](const System::SetDiscreteOutputRequest &request, StatusReply *reply) {
                std::lock_guard<std::mutex> lock(mutex);
                // A refusal is a successful call whose reply carries an error code. The map stays
                // as it was, so a later read returns the state from before the refused write.
                if (refused.count(request.id())) {
                    reply->set_code(ErrorNotAllowed);
                    reply->set_description("interlocked");
                    return grpc::Status::OK;
                }
                outputs[request.id()] = request.state();
                reply->set_code(Success);
                return grpc::Status::OK;
            });
        fake.eventStream(eventsPath);
    }

    // Stops the streams while the map, the mutex and the service pointer still exist; members are
    // destroyed only after this body has run.
    ~GainWidgetTest() override { appData->channel()->stopAsyncStreams(); }

    void setOutput(System::DiscreteOutputId id, bool state)
    {
        // Changes the map alone and sends no event, so a widget learns of it only by its next
        // read. report() is the variant that also tells it.
        std::lock_guard<std::mutex> lock(mutex);
        outputs[id] = state;
    }

    Writes writes() const
    {
        // Holds the write requests of the whole test, refused ones included. Tests that loop over
        // cases remember the size beforehand and compare only the tail.
        Writes result;
        for (const auto &request : fake.requests<System::SetDiscreteOutputRequest>(setPath))
            result.emplace_back(request.id(), request.state());
        return result;
    }

    // Another client changed an output: the controller reports it.
    void report(System::DiscreteOutputId id, bool state)
    {
        // The map changes before the event goes out, so a read made in answer to the event agrees
        // with it. setOutput() has released the mutex by then.
        setOutput(id, state);
        System::Event event;
        event.set_type(System::Event::DiscreteOutputChanged);
        event.mutable_dout()->set_id(id);
        event.mutable_dout()->set_state(state);
        // A failed assertion here leaves only this helper, not the calling test. The expected 1
        // relies on startStreams() having waited for a single open stream.
        ASSERT_EQ(fake.push(eventsPath, event), 1);
    }

    // (Re)starts the streams and waits for the new event stream alone.
    void startStreams()
    {
        // Counted before the restart, so that the new call can be told from the old one. With one
        // call so far, the wait ends at two calls and one open stream, that is, when the old
        // stream has gone too.
        const int before = fake.callCount(eventsPath);
        appData->channel()->restartAsyncStreams();
        ASSERT_TRUE(waitUntil([&] {
            return fake.callCount(eventsPath) == before + 1 && fake.openStreams(eventsPath) == 1;
        }));
    }

    QSharedPointer<SystemClientService> system;
    // Guards outputs and refused; take it for any access from a test body.
    std::mutex mutex;
    std::map<int, bool> outputs;
    std::set<int> refused; // outputs whose writes the controller refuses
};

} // namespace

TEST_F(GainWidgetTest, FormOfEachAmplifier)
{
    struct Case
    {
        int index;
        const char *label;
        System::DiscreteOutputId bypass, lowGain;
    };
    // Index 7 is neither of the two amplifiers and is expected to take the form and outputs of
    // index 0.
    const Case cases[] = {{0, "L/S Gain", System::DO_LnaLsBypass, System::DO_LnaLsLoGain},
                          {1, "C Gain", System::DO_LnaCBypass, System::DO_LnaCLoGain},
                          {7, "L/S Gain", System::DO_LnaLsBypass, System::DO_LnaLsLoGain}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        GainWidget widget(appData, c.index);
        EXPECT_EQ(widget.bypassOutput(), c.bypass);
        EXPECT_EQ(widget.lowGainOutput(), c.lowGain);
        auto *label = widget.findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(label->property("control").toString(), QStringLiteral("form"));
        struct Expected
        {
            const char *text;
            int gain;
            const char *align;
        };
        for (const Expected &e : {Expected{"Hi", 2, "center"}, Expected{"Md", 1, "center"},
                                  Expected{"Lo", 0, "right"}}) {
            SwitchButton *b = button(widget, e.text);
            ASSERT_NE(b, nullptr) << e.text;
            EXPECT_EQ(b->property("gain").toInt(), e.gain);
            EXPECT_EQ(b->property("align").toString(), QString::fromLatin1(e.align));
            EXPECT_EQ(b->property("control").toString(), QStringLiteral("switchbutton"));
            // Qt unchecks the other exclusive buttons of the same parent when one is checked,
            // which is what keeps a single gain shown.
            EXPECT_TRUE(b->autoExclusive());
            // The width comes from "Hi" for all three buttons, not from each one's own text, so
            // they share one minimum where their fonts agree.
            EXPECT_EQ(b->minimumWidth(), 2 * QFontMetrics(b->font()).horizontalAdvance(QStringLiteral("Hi")));
        }
        // Disconnected: no gain until the streams start, nothing read or
        // written.
        EXPECT_EQ(checkedText(widget), QString());
    }
    EXPECT_EQ(fake.callCount(getPath), 0);
    EXPECT_EQ(fake.callCount(setPath), 0);
}

TEST_F(GainWidgetTest, PressesWriteBypassThenLowGain)
{
    ASSERT_TRUE(connectAndWait());
    struct Amplifier
    {
        int index;
        int bypass, lowGain;
    };
    // The output ids are written as plain numbers here, so a renumbering in the protocol
    // definition fails this test instead of passing unnoticed.
    for (const Amplifier &a : {Amplifier{0, 27, 28}, Amplifier{1, 29, 30}}) {
        SCOPED_TRACE(a.index);
        GainWidget widget(appData, a.index);
        showAt(widget, 200, 24);
        // The second amplifier's writes follow the first's six in the same record; skipping the
        // earlier ones leaves its own six to compare.
        const size_t before = writes().size();
        struct Press
        {
            const char *text;
            bool bypass, lowGain;
        };
        Writes expected;
        // Both outputs start off, so Hi is already checked and a first press on it would write
        // nothing; hence Lo comes first. Each press writes both outputs even where one keeps its
        // state: Md after Hi writes bypass on and low gain off, though low gain was off already.
        for (const Press &p : {Press{"Lo", true, true}, Press{"Hi", false, false}, Press{"Md", true, false}}) {
            QTest::mouseClick(button(widget, p.text), Qt::LeftButton);
            EXPECT_EQ(checkedText(widget), QString::fromLatin1(p.text));
            expected.emplace_back(a.bypass, p.bypass);
            expected.emplace_back(a.lowGain, p.lowGain);
            EXPECT_EQ(widget.bypass(), p.bypass);
            EXPECT_EQ(widget.lowGain(), p.lowGain);
        }
        const Writes all = writes();
        // Compared without waiting, so both writes of a press must be done when mouseClick
        // returns.
        EXPECT_EQ(Writes(all.begin() + before, all.end()), expected);

        // The checked button pressed again writes nothing.
        QTest::mouseClick(button(widget, "Md"), Qt::LeftButton);
        EXPECT_TRUE(button(widget, "Md")->isChecked());
        EXPECT_EQ(writes().size(), all.size());
    }
}

TEST_F(GainWidgetTest, BuiltWhileConnectedShowsTheReadState)
{
    ASSERT_TRUE(connectAndWait());
    // The outputs are set before the widgets exist and no stream is started, so the state can only
    // come from the reads made while building.
    setOutput(System::DO_LnaCBypass, true);
    setOutput(System::DO_LnaCLoGain, true);
    setOutput(System::DO_LnaLsBypass, false);
    setOutput(System::DO_LnaLsLoGain, false);
    GainWidget c(appData, 1);
    GainWidget ls(appData, 0);
    EXPECT_EQ(checkedText(c), QStringLiteral("Lo"));
    EXPECT_EQ(checkedText(ls), QStringLiteral("Hi"));
    // Two widgets read two outputs each.
    EXPECT_EQ(fake.callCount(getPath), 4);
    EXPECT_TRUE(writes().empty());
    // Shown with the buttons' signals blocked, texts and style state still in step.
    EXPECT_TRUE(button(c, "Lo")->isChecked());
    EXPECT_FALSE(button(c, "Md")->isChecked());
}

TEST_F(GainWidgetTest, StreamsStartingReadTheOutputs)
{
    GainWidget widget(appData, 0);
    ASSERT_TRUE(connectAndWait());
    setOutput(System::DO_LnaLsBypass, true);
    setOutput(System::DO_LnaLsLoGain, true);
    // Connecting alone reads nothing for a widget that was built earlier; the start of the streams
    // does.
    EXPECT_EQ(checkedText(widget), QString());
    startStreams();
    EXPECT_EQ(checkedText(widget), QStringLiteral("Lo"));
    EXPECT_TRUE(writes().empty());

    // A link that drops leaves the gain unknown.
    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(waitUntil([&] { return checkedText(widget).isEmpty(); }));
    EXPECT_EQ(widget.bypass(), std::nullopt);

    // A failed or refused read leaves the gain unknown: no button checked,
    // not the state read before.
    fake.fail(getPath, grpc::StatusCode::UNAVAILABLE);
    // From here the map still holds both outputs on, but the reads fail, so showing Lo would mean
    // an old state was kept.
    startStreams();
    EXPECT_EQ(checkedText(widget), QString());
    EXPECT_EQ(widget.bypass(), std::nullopt);
    // The refused reply carries a state of false. A widget that took the state without looking at
    // the status would see both outputs off and check Hi.
    System::GetDiscreteOutputReply refused;
    refused.mutable_status()->set_code(ErrorNotAllowed);
    refused.set_state(false);
    fake.reply(getPath, refused);
    startStreams();
    EXPECT_EQ(checkedText(widget), QString());
    EXPECT_EQ(widget.lowGain(), std::nullopt);
    EXPECT_TRUE(writes().empty());
}

TEST_F(GainWidgetTest, AnotherClientsChangeIsShownAndNeverWritten)
{
    ASSERT_TRUE(connectAndWait());
    GainWidget widget(appData, 0);
    ASSERT_EQ(checkedText(widget), QStringLiteral("Hi"));
    startStreams();

    // Hi to Lo in two reports: bypass first, then low gain.
    report(System::DO_LnaLsBypass, true);
    ASSERT_TRUE(waitUntil([&] { return checkedText(widget) == QStringLiteral("Md"); }));
    report(System::DO_LnaLsLoGain, true);
    ASSERT_TRUE(waitUntil([&] { return checkedText(widget) == QStringLiteral("Lo"); }));

    // Other outputs and the C amplifier's are not this widget's.
    report(System::DO_LnaCBypass, false);
    report(System::DO_CameraPowerEnable, true);
    // Lo to Hi the other way round: low gain off leaves Md shown, then
    // bypass off; a bypass off with low gain on names no gain and keeps
    // what is shown.
    report(System::DO_LnaLsBypass, false);
    // This report changes no button, so the wait watches bypass() instead of the text. The pair is
    // now bypass off, low gain on.
    ASSERT_TRUE(waitUntil([&] { return widget.bypass() == false; }));
    EXPECT_EQ(checkedText(widget), QStringLiteral("Lo"));
    report(System::DO_LnaLsLoGain, false);
    ASSERT_TRUE(waitUntil([&] { return checkedText(widget) == QStringLiteral("Hi"); }));

    EXPECT_TRUE(writes().empty());
    bool state = true;
    // Starts as true so that the false expected below must come from the reply. The status
    // converts to true on an error.
    ASSERT_FALSE(static_cast<bool>(system->getDiscreteOutput(System::DO_LnaLsBypass, state)));
    EXPECT_FALSE(state) << "the other client's choice stands";

    // The operator's press writes once; the controller's echo of it writes nothing more.
    QTest::mouseClick(button(widget, "Md"), Qt::LeftButton);
    EXPECT_EQ(writes(), (Writes{{27, true}, {28, false}}));
    report(System::DO_LnaLsBypass, true);
    report(System::DO_LnaLsLoGain, false);
    // Then another client's change: shown after the echo was handled.
    report(System::DO_LnaLsLoGain, true);
    ASSERT_TRUE(waitUntil([&] { return checkedText(widget) == QStringLiteral("Lo"); }));
    EXPECT_EQ(writes().size(), 2u);
}

TEST_F(GainWidgetTest, WithoutTheSystemServiceNothingIsReadOrWritten)
{
    // Must come before the widget is built, so that the widget never meets the service.
    appData->serviceManager().toStrongRef()->unregisterService(SystemClientService::serviceId());
    ASSERT_TRUE(connectAndWait());
    GainWidget widget(appData, 0);
    showAt(widget, 200, 24);
    EXPECT_EQ(checkedText(widget), QString()); // nothing read
    QTest::mouseClick(button(widget, "Lo"), Qt::LeftButton);
    // The button still checks itself on a click; only the calls are left out.
    EXPECT_EQ(checkedText(widget), QStringLiteral("Lo"));
    EXPECT_EQ(fake.callCount(getPath), 0);
    EXPECT_EQ(fake.callCount(setPath), 0);
}

// A refused write stops the pair; what was written stays, the buttons show
// both outputs as read back, without writing again, and the refusal is
// reported. Low gain on without bypass names no gain: no button checked.
TEST_F(GainWidgetTest, ARefusedWriteShowsTheOutputsAsTheControllerHasThemAndIsReported)
{
    ASSERT_TRUE(connectAndWait());
    struct Case
    {
        const char *name;
        bool bypass, lowGain; // the outputs before
        const char *pressed;
        int refusedOutput;
        Writes writes;
        const char *shown;
        const char *line;
    };
    // Traced for the second case: bypass is written and stays on, low gain is refused and stays
    // off, which reads back as Md. In the first, the refusal of bypass ends the pair, so low gain
    // is never sent and Hi remains. In the third, bypass goes off while low gain stays on, a pair
    // without a button.
    const Case cases[] = {
        {"Hi to Lo, bypass refused", false, false, "Lo", System::DO_LnaCBypass, {{29, true}}, "Hi",
         "Bypass - interlocked"},
        {"Hi to Lo, low gain refused", false, false, "Lo", System::DO_LnaCLoGain, {{29, true}, {30, true}},
         "Md", "Low Gain - interlocked"},
        {"Lo to Hi, low gain refused", true, true, "Hi", System::DO_LnaCLoGain, {{29, false}, {30, false}},
         "", "Low Gain - interlocked"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOutput(System::DO_LnaCBypass, c.bypass);
        setOutput(System::DO_LnaCLoGain, c.lowGain);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Replaces the refusal of the case before. setOutput() writes the map directly, so no
            // refusal hinders the preparation of a case.
            refused = {c.refusedOutput};
        }
        GainWidget widget(appData, 1);
        showAt(widget, 200, 24);
        const size_t before = writes().size();
        // Taken after the widget's own reads at construction, so the two more expected below are
        // the read-back after the refusal.
        const int reads = fake.callCount(getPath);

        // The press itself raises the error dialog, so it has to run inside the helper that closes
        // the dialog and returns what it showed.
        const ErrorReport report =
            closingErrorDialog([&] { QTest::mouseClick(button(widget, c.pressed), Qt::LeftButton); });
        const Writes all = writes();
        EXPECT_EQ(Writes(all.begin() + before, all.end()), c.writes);
        EXPECT_EQ(fake.callCount(getPath), reads + 2);
        EXPECT_EQ(checkedText(widget), QString::fromLatin1(c.shown));
        bool bypass = false;
        bool lowGain = false;
        // These direct reads add to the fake's call count and so must follow the check of it.
        ASSERT_FALSE(static_cast<bool>(system->getDiscreteOutput(System::DO_LnaCBypass, bypass)));
        ASSERT_FALSE(static_cast<bool>(system->getDiscreteOutput(System::DO_LnaCLoGain, lowGain)));
        EXPECT_EQ(widget.bypass(), bypass);
        EXPECT_EQ(widget.lowGain(), lowGain);
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.title, QStringLiteral("Error Occurred"));
        EXPECT_EQ(report.header, QStringLiteral("Failed to set C gain. The following errors occurred: <br>"));
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
    }
}

// Reports the controller sent before the streams stopped, still queued for
// the widget when they stop, change no button after it: the gain stays
// unknown.
TEST_F(GainWidgetTest, AReportQueuedBeforeTheStreamsStopChangesNothingAfter)
{
    ASSERT_TRUE(connectAndWait());
    GainWidget widget(appData, 0);
    startStreams();
    ASSERT_EQ(checkedText(widget), QStringLiteral("Hi"));

    // Both reports leave the completion-queue thread, unseen by the widget.
    std::atomic<int> sent{0};
    // Context of the connection below. Declared after the counter, it is destroyed first, so the
    // lambda is disconnected before the counter goes.
    QObject hook;
    // A direct connection runs in the thread that emits the signal, hence the atomic counter. It
    // tells that a report was emitted while the widget's own copy is still queued.
    QObject::connect(system.data(), &SystemClientService::discreteOutputChanged, &hook,
                     [&sent](System::DiscreteOutputId, bool) { ++sent; }, Qt::DirectConnection);
    report(System::DO_LnaLsBypass, true);
    report(System::DO_LnaLsLoGain, true);
    // This wait must not deliver the widget's queued events, or the reports would be handled
    // before the stop and the test would prove nothing.
    ASSERT_TRUE(waitQueued([&] { return sent == 2; }));

    appData->channel()->disconnectFromHost();
    // Delivers whatever is still queued. Had the two reports been applied, both outputs would be
    // on and Lo would be checked.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(checkedText(widget), QString());
    EXPECT_EQ(widget.bypass(), std::nullopt);
    EXPECT_EQ(widget.lowGain(), std::nullopt);
    EXPECT_TRUE(writes().empty());
}
