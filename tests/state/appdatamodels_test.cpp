/*
 * Checks that starting the client's streams makes the data models load their lists from a fake
 * server. The fixture registers the services, scripts one canned answer per read, and connects;
 * the tests then drive the channel's start, restart and stop calls. The expected reads and the
 * scripted answers share one ordered table, addressed by index, so reordering that table means
 * renumbering the fixture's script. The fake records the calls it receives, and the stream calls
 * are filtered out before the rest is compared with the table.
 */
#include "modeltester.h"
#include "rpc/logclientservice.h"
#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/receiverclientservice.h"
#include "services/scopeclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "state/appdata.h"
#include "state/designatemodel.h"
#include "state/frequencybandmodel.h"
#include "state/loglistmodel.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "state/scopemodel.h"
#include "state/searchmodel.h"
#include "state/slavemodel.h"

#include "nv-designate.pb.h"
#include "nv-feed.pb.h"
#include "nv-log.pb.h"
#include "nv-receiver.pb.h"
#include "nv-scope.pb.h"
#include "nv-search.pb.h"
#include "nv-slave.pb.h"

#include <algorithm>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The reads every load makes, in the order AppData's models make them: the
// frequency band model loads itself, then AppData loads the designate, log
// list, receiver, receiver channel, scope, search and slave models.
const std::vector<std::string> listPaths{
    ClientTest::path("Feed", "GetFrequencyBands"),
    ClientTest::path("Designate", "GetDesignates"),
    ClientTest::path("Log", "GetFiles"),
    ClientTest::path("Receiver", "GetReceivers"),
    ClientTest::path("Receiver", "GetReceivers"),
    ClientTest::path("Receiver", "GetAllChannelMappings"),
    ClientTest::path("Scope", "GetChannels"),
    ClientTest::path("Scope", "IsRunning"),
    ClientTest::path("Scope", "GetActiveChannel"),
    ClientTest::path("Search", "GetAllSearches"),
    ClientTest::path("Search", "GetActiveSearch"),
    ClientTest::path("Slave", "GetProviders"),
    ClientTest::path("Slave", "GetSources"),
    ClientTest::path("Slave", "GetActiveSource")};

// The services' streams, open while the streams run.
const std::vector<std::string> streamPaths{
    ClientTest::path("Designate", "GetEvents"), ClientTest::path("Feed", "GetEvents"),
    ClientTest::path("Log", "GetEvents"),       ClientTest::path("Receiver", "GetEvents"),
    ClientTest::path("Receiver", "GetStatus"),  ClientTest::path("Scope", "GetEvents"),
    ClientTest::path("Scope", "GetData"),       ClientTest::path("Search", "GetEvents"),
    ClientTest::path("Slave", "GetEvents")};

// Fixture with a connected client whose fake server answers each list with at most one row, so a
// row count of one after repeated loads shows that rows were replaced, not appended.
class AppDataModelsTest : public ClientTest
{
protected:
    // Services, stream paths and answers are all set up before the connection is made, so the
    // first start of the streams already finds an answer for whatever the models ask.
    AppDataModelsTest()
    {
        addService<DesignateClientService>();
        addService<FeedClientService>();
        addService<LogClientService>();
        addService<ReceiverClientService>();
        addService<ScopeClientService>();
        addService<SearchClientService>();
        addService<SlaveClientService>();
        for (const std::string &stream : streamPaths)
            fake.eventStream(stream);

        namespace Proto = Norvastile::Proto;
        Proto::Feed::GetFrequencyBandsReply band;
        // Each scripted row sets just one identifying field; the tests count rows and read the
        // scope channel's name, so the remaining fields can keep their protobuf defaults.
        band.set_id("b1");
        fake.stream(listPaths[0], std::vector<Proto::Feed::GetFrequencyBandsReply>{band});
        Proto::Designate::Designate des;
        des.set_guid("g1");
        fake.stream(listPaths[1], std::vector<Proto::Designate::Designate>{des});
        Proto::Log::GetFilesReply file;
        file.set_id("f1");
        fake.stream(listPaths[2], std::vector<Proto::Log::GetFilesReply>{file});
        Proto::Receiver::GetReceiversReply receiver;
        receiver.set_id("rx-1");
        // Indexes 3 and 4 of the table are the same receiver path, read once for the receiver
        // model and once for the channel mappings, so this one script serves both reads and index
        // 4 is skipped.
        fake.stream(listPaths[3], std::vector<Proto::Receiver::GetReceiversReply>{receiver});
        Proto::Receiver::GetChannelMappingReply mapping;
        mapping.set_receiverid("rx-1");
        // The mapping names the same receiver id as the row above, so the mapping refers to a
        // receiver that the fake also lists.
        fake.stream(listPaths[5], std::vector<Proto::Receiver::GetChannelMappingReply>{mapping});
        Proto::Scope::GetChannelsReply scopeChannel;
        scopeChannel.set_name("Track 1");
        fake.stream(listPaths[6], std::vector<Proto::Scope::GetChannelsReply>{scopeChannel});
        // Single-value reads are answered with reply, list reads with stream; a default message is
        // enough here because no test looks at its content.
        fake.reply(listPaths[7], Proto::Scope::IsRunningReply());
        fake.reply(listPaths[8], Proto::Scope::GetActiveChannelReply());
        Proto::Search::Search search;
        search.set_uid("s1");
        fake.stream(listPaths[9], std::vector<Proto::Search::Search>{search});
        fake.reply(listPaths[10], Proto::Search::SearchReply());
        Proto::Slave::GetSourcesReply source;
        source.mutable_source()->set_id("src1");
        // The provider list is deliberately empty: the one row the test expects in the slave model
        // therefore comes from the source scripted next.
        fake.stream(listPaths[11], std::vector<Proto::Slave::GetProvidersReply>{});
        fake.stream(listPaths[12], std::vector<Proto::Slave::GetSourcesReply>{source});
        fake.reply(listPaths[13], Proto::Slave::GetActiveSourceReply());
        connectToFake();
    }

    // Streams are stopped while the fixture's members still exist, since a derived destructor's
    // body runs before the members and the base class are torn down.
    ~AppDataModelsTest() override { appData->channel()->stopAsyncStreams(); }

    // Returns the recorded calls that are not stream openings, in recorded order and with
    // duplicates kept, so both a wrong order and a repeated read make the comparison with the
    // table fail.
    std::vector<std::string> listCalls() const
    {
        std::vector<std::string> methods;
        for (const RecordedCall &call : fake.calls()) {
            if (std::find(streamPaths.begin(), streamPaths.end(), call.method)
                == streamPaths.end())
                methods.push_back(call.method);
        }
        return methods;
    }
};

} // namespace

// Compares the complete call sequence after a start and again after a restart, then looks at what
// the models hold once the streams have stopped.
TEST_F(AppDataModelsTest, EachStartOfTheStreamsLoadsEveryListOnce)
{
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(listCalls(), listPaths);

    appData->channel()->restartAsyncStreams();
    // The fake's record is never cleared between the two starts, so the expected list is the table
    // written twice: 14 reads, then the same 14 again, 28 in all.
    std::vector<std::string> twice = listPaths;
    twice.insert(twice.end(), listPaths.begin(), listPaths.end());
    EXPECT_EQ(listCalls(), twice);

    // A stop keeps every row.
    appData->channel()->stopAsyncStreams();
    // The scope model is missing from this array because its channels are read as a vector of
    // names, checked at the end of the test.
    const QAbstractItemModel *const lists[] = {
        appData->designateModel().data(), appData->frequencyBandModel().data(),
        appData->logListModel().data(),   appData->receiverModel().data(),
        appData->receiverChannelModel().data(), appData->searchModel().data(),
        appData->slaveModel().data()};
    for (const QAbstractItemModel *list : lists) {
        // Two loads have delivered the same row twice by now, so a model that appended on reload
        // would report 2 here. The class name in the message tells which model failed.
        EXPECT_EQ(list->rowCount(), 1) << list->metaObject()->className();
        // A list: no row has rows or columns under it.
        const QModelIndex first = list->index(0, 0);
        EXPECT_EQ(list->rowCount(first), 0) << list->metaObject()->className();
        if (list != appData->logListModel().data()) {
            EXPECT_EQ(list->columnCount(first), 0) << list->metaObject()->className();
        }
    }
    // As with the row counts, the name must appear once although it was delivered by both loads.
    EXPECT_EQ(appData->scopeModel()->channels(), QVector<QString>{QStringLiteral("Track 1")});
}

// Runs without the fixture, so no service is registered and nothing is connected. Starting and
// stopping the streams must still work, and the models must stay empty.
TEST(AppDataModelsWithoutServices, StreamsStartWithNothingToLoad)
{
    // Locals are destroyed in reverse order, so the settings sandbox and the certificate
    // directory, declared first, outlive the AppData that is created after them.
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    appData->channel()->startAsyncStreams();
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(appData->designateModel()->rowCount(), 0);
    EXPECT_EQ(appData->frequencyBandModel()->rowCount(), 0);
    EXPECT_EQ(appData->logListModel()->rowCount(), 0);
    EXPECT_EQ(appData->receiverModel()->rowCount(), 0);
    EXPECT_EQ(appData->receiverChannelModel()->rowCount(), 0);
    EXPECT_TRUE(appData->scopeModel()->channels().isEmpty());
    EXPECT_EQ(appData->searchModel()->rowCount(), 0);
    EXPECT_EQ(appData->slaveModel()->rowCount(), 0);
}
