#include "modeltest.h"
#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "state/appdata.h"
#include "state/designatemodel.h"
#include "state/frequencybandmodel.h"
#include "state/searchmodel.h"
#include "state/slavemodel.h"

#include "nv-designate.pb.h"
#include "nv-feed.pb.h"
#include "nv-search.pb.h"
#include "nv-slave.pb.h"

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The list reads every load makes, in the order AppData's models make them.
const std::vector<std::string> listPaths{
    ClientTest::path("Feed", "GetFrequencyBands"),  ClientTest::path("Designate", "GetDesignates"),
    ClientTest::path("Search", "GetAllSearches"),   ClientTest::path("Search", "GetActiveSearch"),
    ClientTest::path("Slave", "GetProviders"),      ClientTest::path("Slave", "GetSources"),
    ClientTest::path("Slave", "GetActiveSource")};

class AppDataModelsTest : public ClientTest
{
protected:
    AppDataModelsTest()
    {
        addService<DesignateClientService>();
        addService<FeedClientService>();
        addService<SearchClientService>();
        addService<SlaveClientService>();
        for (const char *service : {"Designate", "Feed", "Search", "Slave"})
            fake.eventStream(path(service, "GetEvents"));

        Norvastile::Proto::Designate::Designate des;
        des.set_guid("g1");
        fake.stream(listPaths[1], std::vector<Norvastile::Proto::Designate::Designate>{des});
        Norvastile::Proto::Feed::GetFrequencyBandsReply band;
        band.set_id("b1");
        fake.stream(listPaths[0], std::vector<Norvastile::Proto::Feed::GetFrequencyBandsReply>{band});
        Norvastile::Proto::Search::Search search;
        search.set_uid("s1");
        fake.stream(listPaths[2], std::vector<Norvastile::Proto::Search::Search>{search});
        fake.reply(listPaths[3], Norvastile::Proto::Search::SearchReply());
        Norvastile::Proto::Slave::GetSourcesReply source;
        source.mutable_source()->set_id("src1");
        fake.stream(listPaths[4], std::vector<Norvastile::Proto::Slave::GetProvidersReply>{});
        fake.stream(listPaths[5], std::vector<Norvastile::Proto::Slave::GetSourcesReply>{source});
        fake.reply(listPaths[6], Norvastile::Proto::Slave::GetActiveSourceReply());
        connectToFake();
    }

    ~AppDataModelsTest() override { appData->channel()->stopAsyncStreams(); }

    std::vector<std::string> listCalls() const
    {
        std::vector<std::string> methods;
        for (const RecordedCall &call : fake.calls()) {
            if (call.method.find("GetEvents") == std::string::npos)
                methods.push_back(call.method);
        }
        return methods;
    }
};

} // namespace

TEST_F(AppDataModelsTest, EachStartOfTheStreamsLoadsEveryListOnce)
{
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(listCalls(), listPaths);

    appData->channel()->restartAsyncStreams();
    std::vector<std::string> twice = listPaths;
    twice.insert(twice.end(), listPaths.begin(), listPaths.end());
    EXPECT_EQ(listCalls(), twice);

    // A stop keeps every row.
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(appData->designateModel()->rowCount(), 1);
    EXPECT_EQ(appData->frequencyBandModel()->rowCount(), 1);
    EXPECT_EQ(appData->searchModel()->rowCount(), 1);
    EXPECT_EQ(appData->slaveModel()->rowCount(), 1);
}

TEST(AppDataModelsWithoutServices, StreamsStartWithNothingToLoad)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    appData->channel()->startAsyncStreams();
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(appData->designateModel()->rowCount(), 0);
    EXPECT_EQ(appData->frequencyBandModel()->rowCount(), 0);
    EXPECT_EQ(appData->searchModel()->rowCount(), 0);
    EXPECT_EQ(appData->slaveModel()->rowCount(), 0);
}
