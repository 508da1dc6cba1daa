/*
 * Drives SlaveModel with scripted replies and pushed events, and checks its rows, its active row
 * and its change notices. script() sets the providers, sources and active source that the next
 * load receives, so it has to come before load() or startStreams(). The fixture collects the rows
 * sent by activeSourceChanged in activeRows, which lets a test see how often the signal came as
 * well as the final row. Events go through the fake stream and arrive later, so a test waits for
 * the effect of the last one pushed before it compares.
 */
#include "modeltester.h"
#include "services/slaveclientservice.h"
#include "state/appdata.h"
#include "state/slavemodel.h"

#include "nv-slave.pb.h"

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Slave;

namespace {

const std::string providersPath = ClientTest::path("Slave", "GetProviders");
const std::string sourcesPath = ClientTest::path("Slave", "GetSources");
const std::string activePath = ClientTest::path("Slave", "GetActiveSource");
const std::string eventsPath = ClientTest::path("Slave", "GetEvents");

// The name and description derive from the id, so source("s1") shows as "Source s1" and "about s1"
// in the row texts.
Proto::Source source(const char *id, const char *providerId = "eth", bool running = false)
{
    Proto::Source s;
    s.set_id(id);
    s.set_providerid(providerId);
    s.set_name(std::string("Source ") + id);
    s.set_desc(std::string("about ") + id);
    s.set_running(running);
    return s;
}

Proto::GetProvidersReply provider(const char *id, const char *name)
{
    Proto::GetProvidersReply reply;
    reply.mutable_provider()->set_id(id);
    reply.mutable_provider()->set_name(name);
    return reply;
}

std::vector<Proto::GetSourcesReply> sourceReplies(std::initializer_list<Proto::Source> sources)
{
    std::vector<Proto::GetSourcesReply> replies;
    for (const Proto::Source &s : sources) {
        // One reply carries one source; the order of the list becomes the order of the stream and
        // so of the rows.
        replies.emplace_back();
        *replies.back().mutable_source() = s;
    }
    return replies;
}

Proto::GetActiveSourceReply activeReply(const char *id, StatusCode code = Success)
{
    Proto::GetActiveSourceReply reply;
    reply.mutable_status()->set_code(code);
    reply.mutable_source()->set_id(id);
    return reply;
}

class SlaveModelTest : public ModelTest<SlaveClientService>
{
protected:
    SlaveModelTest() : model(appData->slaveModel().data())
    {
        // Connected through context, so the connection goes away with the fixture's members; the
        // model itself belongs to appData and is only borrowed here.
        QObject::connect(model, &SlaveModel::activeSourceChanged, &context,
                         [this](int row) { activeRows << row; });
    }

    void script(const std::vector<Proto::GetProvidersReply> &providers,
                const std::vector<Proto::GetSourcesReply> &sources,
                const Proto::GetActiveSourceReply &active)
    {
        fake.stream(providersPath, providers);
        fake.stream(sourcesPath, sources);
        fake.reply(activePath, active);
    }

    SlaveModel *model;
    QObject context;
    QVector<int> activeRows;
};

} // namespace

TEST_F(SlaveModelTest, ShowsSourcesWithTheirProvidersName)
{
    ModelTester checked(model);
    // Two providers share the id "eth", and the first one's name is expected to win. "serial" is
    // not listed yet, so the provider column of s2 stays empty.
    script({provider("eth", "Ethernet"), provider("eth", "Shadowed")},
           sourceReplies({source("s1"), source("s2", "serial")}), activeReply("s2"));
    model->load();
    EXPECT_EQ(rowTexts(model, QLatin1Char('|')),
              QStringList({"Source s1|Ethernet|about s1", "Source s2||about s2"}));
    EXPECT_EQ(model->activeSourceRow(), 1);
    // One load gives one signal, and it carries the row, not the id.
    EXPECT_EQ(activeRows, QVector<int>({1}));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::EditRole), QStringLiteral("Ethernet"));

    // The provider arrives with a later load.
    script({provider("serial", "Serial"), provider("eth", "Ethernet")},
           sourceReplies({source("s1"), source("s2", "serial")}), activeReply("nope"));
    model->load();
    EXPECT_EQ(rowTexts(model, QLatin1Char('|')),
              QStringList({"Source s1|Ethernet|about s1", "Source s2|Serial|about s2"}));
    EXPECT_EQ(model->activeSourceRow(), -1); // not listed: none

    const QStringList headers{"Name", "Provider", "Description"};
    for (int section = 0; section < 3; ++section)
        EXPECT_EQ(model->headerData(section, Qt::Horizontal).toString(), headers[section]);
    EXPECT_FALSE(model->headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model->data(model->index(0, 3)).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->data(model->index(1, 2), Qt::TextAlignmentRole), int(Qt::AlignCenter));
    // The model is read-only through the item interface.
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("x")));
    EXPECT_EQ(model->source(0).id(), "s1");
    // With two rows, 2 and -1 are both out of range and give an empty source instead of failing.
    EXPECT_TRUE(model->source(2).id().empty());
    EXPECT_TRUE(model->source(-1).id().empty());
}

TEST_F(SlaveModelTest, LoadNoticesAndAFailedActiveSource)
{
    ModelNotices notices(model);
    script({}, sourceReplies({source("s1"), source("s2"), source("s3")}), activeReply("s3"));
    model->load();
    EXPECT_EQ(notices.take(), QStringList({"inserted 0-2"}));
    EXPECT_EQ(model->activeSourceRow(), 2);

    // The reply names s3, which is now row 0, but its status code is an error, so the id must not
    // be used.
    script({}, sourceReplies({source("s3")}), activeReply("s3", ErrorUnknown));
    // Drops the row 2 of the first load, so the comparison below sees just the signals of this
    // one.
    activeRows.clear();
    model->load();
    EXPECT_EQ(notices.take(), QStringList({"removed 0-2", "inserted 0-0"}));
    // Unknown: none, not the row of the list before.
    EXPECT_EQ(activeRows, QVector<int>({-1}));
    EXPECT_EQ(model->activeSourceRow(), -1);

    // An empty list gives the removal of the old row and no insert notice.
    script({}, {}, activeReply("s3"));
    model->load();
    EXPECT_EQ(notices.take(), QStringList({"removed 0-0"}));
}

TEST_F(SlaveModelTest, FollowsTheSourceEvents)
{
    script({provider("eth", "Ethernet")}, sourceReplies({source("s1"), source("s2"), source("s3")}),
           activeReply("s3"));
    // No load() is called here: the start of the streams has to fill the model too, and the rows
    // used below depend on it.
    ASSERT_TRUE(startStreams(eventsPath));
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->activeSourceRow(), 2);
    ModelTester checked(model);
    ModelNotices notices(model);

    auto event = [](Proto::Event::Type type, const Proto::Source &s) {
        Proto::Event e;
        e.set_type(type);
        *e.mutable_source() = s;
        return e;
    };
    // running is true although it is sent with SourceStopped below: the model takes the source as
    // sent and does not derive the flag from the event type.
    Proto::Source renamed = source("s2", "eth", true);
    renamed.set_name("Radar");
    fake.push(eventsPath, event(Proto::Event::SourceCreated, source("s1")));     // known: ignored
    fake.push(eventsPath, event(Proto::Event::SourceCreated, source("s4")));     // appended
    fake.push(eventsPath, event(Proto::Event::SourceStopped, renamed));          // refreshed
    fake.push(eventsPath, event(Proto::Event::SourceUpdated, source("nope")));   // ignored
    fake.push(eventsPath, event(Proto::Event::SourceDeleted, source("s1")));     // removed
    fake.push(eventsPath, event(Proto::Event::SourceDeleted, source("nope")));   // ignored
    fake.push(eventsPath, event(Proto::Event::ActiveSourceChanged, source("s4")));
    // The start gave the first entry and the last event pushed gives the second, so by then the
    // six events before it have been handled.
    ASSERT_TRUE(waitUntil([&] { return activeRows.size() == 2; }));
    // s4 is added as row 3, s2 changes in columns 0 to 2 of row 1, and s1 leaves row 0. The three
    // ignored events leave no notice.
    EXPECT_EQ(notices.take(), QStringList({"inserted 3-3", "changed 1:0-1:2", "removed 0-0"}));
    EXPECT_EQ(rowTexts(model, QLatin1Char('|')),
              QStringList({"Radar|Ethernet|about s2", "Source s3|Ethernet|about s3",
                           "Source s4|Ethernet|about s4"}));
    EXPECT_TRUE(model->source(0).running());
    // Deleting s1 moved the active s3 from row 2 to row 1 without a signal; the second 2 is s4
    // becoming active.
    EXPECT_EQ(activeRows, QVector<int>({2, 2}));
    EXPECT_EQ(model->activeSourceRow(), 2);

    // The active source is kept by its id: a row deleted before it moves it.
    fake.push(eventsPath, event(Proto::Event::SourceDeleted, source("s2")));
    // Pushed last so that the wait below has a visible effect to look for; it also covers the
    // deletion before it.
    fake.push(eventsPath, event(Proto::Event::SourceStarted, source("s3", "eth", true)));
    ASSERT_TRUE(waitUntil([&] { return model->source(0).id() == "s3" && model->source(0).running(); }));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->activeSourceRow(), 1);
    EXPECT_EQ(model->activeSourceId(), QStringLiteral("s4"));
    // The id is asked for through column 2, so the role does not depend on the first column.
    EXPECT_EQ(model->data(model->index(1, 2), SlaveModel::IdRole), QStringLiteral("s4"));

    // After the stop, signals of the service must no longer reach the model. deliverPosted() runs
    // what is still queued, so the unchanged rows are not just a matter of late delivery.
    appData->channel()->stopAsyncStreams();
    emit service->sourceCreated(source("late"));
    emit service->activeSourceChanged(source("s3"));
    deliverPosted();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->activeSourceRow(), 1);

    // Deleted itself: none is active, though the controller's id is kept.
    model->onSourceDeleted(source("s4"));
    EXPECT_EQ(model->activeSourceRow(), -1);
    EXPECT_EQ(model->activeSourceId(), QStringLiteral("s4"));
}
