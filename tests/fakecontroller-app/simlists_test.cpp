// The client's designate, feed, search and slave services and their models
// against the simulated controller: the lists load at log-in, and changes
// the client makes come back as events into the models.

#include "simclienttest.h"

#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "state/designatemodel.h"
#include "state/frequencybandmodel.h"
#include "state/searchmodel.h"
#include "state/slavemodel.h"

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace DesignateProto = Veltrane::Norvastile::Proto::Designate;
namespace FeedProto = Veltrane::Norvastile::Proto::Feed;
namespace SlaveProto = Veltrane::Norvastile::Proto::Slave;

namespace {

ControllerSimOptions listsOptions()
{
    return ControllerSimOptions::quiet("operator", "pass");
}

class SimLists : public SimClientTest
{
protected:
    SimLists() : SimClientTest(listsOptions())
    {
        designates = add<DesignateClientService>();
        feeds = add<FeedClientService>();
        searches = add<SearchClientService>();
        slaves = add<SlaveClientService>();
        QObject::connect(appData->searchModel().data(), &SearchModel::activeSearchChanged, &context,
                         [this](int row) { activeSearchRows << row; });
    }

    // Logs in and waits for the four services' event streams.
    bool logIn()
    {
        if (!SimClientTest::logIn())
            return false;
        for (const char *service : {"Designate", "Feed", "Search", "Slave"}) {
            if (!sim->fake().waitForOpenStreams(ClientTest::path(service, "GetEvents"), 1))
                return false;
        }
        return true;
    }

    static QStringList column(QAbstractItemModel *model, int column)
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column)).toString();
        return texts;
    }

    QSharedPointer<DesignateClientService> designates;
    QSharedPointer<FeedClientService> feeds;
    QSharedPointer<SearchClientService> searches;
    QSharedPointer<SlaveClientService> slaves;
    QObject context;
    QVector<int> activeSearchRows;
};

} // namespace

TEST_F(SimLists, TheListsLoadIntoTheModelsAtLogIn)
{
    ASSERT_TRUE(logIn());

    DesignateModel *designateModel = appData->designateModel().data();
    EXPECT_EQ(column(designateModel, DesignateModel::NameColumn),
              QStringList({"Zenith", "Boresight Tower", "GEO 19.2E", "Sun"}));
    EXPECT_EQ(column(designateModel, DesignateModel::TypeColumn),
              QStringList({"Azimuth-Elevation", "GPS", "ECEF", "System"}));
    // The tower stands a little north-east of the site, a little above it.
    const double towerAz = designateModel->data(designateModel->index(1, DesignateModel::AzimuthColumn)).toDouble();
    const double towerEl = designateModel->data(designateModel->index(1, DesignateModel::ElevationColumn)).toDouble();
    EXPECT_GT(towerAz, 20);
    EXPECT_LT(towerAz, 50);
    EXPECT_GT(towerEl, 2);
    EXPECT_LT(towerEl, 6);

    EXPECT_EQ(column(appData->frequencyBandModel().data(), FrequencyBandModel::NameColumn),
              QStringList({"S-Band", "L-Band", "C-Band", "X-Band"}));
    EXPECT_EQ(column(appData->frequencyBandModel().data(), FrequencyBandModel::FeedColumn),
              QStringList({"0", "0", "1", "1"}));

    EXPECT_EQ(column(appData->searchModel().data(), 0), QStringList({"Spiral", "Raster", "Box"}));
    EXPECT_EQ(activeSearchRows, QVector<int>({0}));

    EXPECT_EQ(column(appData->slaveModel().data(), SlaveModel::ProviderColumn),
              QStringList({"Ethernet", "Ethernet"}));
    EXPECT_EQ(appData->slaveModel()->activeSourceRow(), 0);
}

TEST_F(SimLists, DesignateChangesComeBackAsEvents)
{
    ASSERT_TRUE(logIn());
    DesignateModel *model = appData->designateModel().data();

    DesignateProto::Designate des;
    des.set_name("Buoy");
    des.mutable_gps()->set_lat(52.1);
    des.mutable_gps()->set_lon(4.2);
    ASSERT_FALSE(designates->create(des));
    EXPECT_FALSE(des.guid().empty());
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 5; }));
    EXPECT_EQ(model->designate(4).guid(), des.guid());

    // The controller's refusals arrive as codes only.
    DesignateProto::Designate twin = des;
    const Core::Status taken = designates->create(twin);
    EXPECT_EQ(taken.code(), ErrorAlreadyExists);
    EXPECT_TRUE(taken.message().isEmpty());
    EXPECT_EQ(designates->remove(model->designate(3)).code(), ErrorNotAllowed); // the Sun

    des.set_name("Buoy 2");
    ASSERT_FALSE(designates->update(des));
    ASSERT_TRUE(waitUntil([&] { return column(model, 0).last() == QStringLiteral("Buoy 2"); }));
    ASSERT_FALSE(designates->remove(des));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 4; }));
}

TEST_F(SimLists, BandsAndFeedSettingsAreKeptAndAnnounced)
{
    ASSERT_TRUE(logIn());
    FrequencyBandModel *model = appData->frequencyBandModel().data();
    QStringList events;
    QObject::connect(feeds.data(), &FeedClientService::enableChanged, &context,
                     [&](Feed feed, bool enable) { events << QStringLiteral("enable %1 %2").arg(feed).arg(enable); });

    FrequencyBand band;
    band.feed = F_Feed3;
    band.name = QStringLiteral("Ku-Band");
    band.minFrequency = 10700;
    band.maxFrequency = 12750;
    band.detectorGainAz = 0.1;
    band.detectorGainEl = 0.1;
    ASSERT_FALSE(feeds->addFrequencyBand(band));
    EXPECT_FALSE(band.id.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 5; }));
    EXPECT_EQ(model->frequencyBand(4), band);

    FrequencyBand wrong = band;
    wrong.maxFrequency = 100;
    const Core::Status refused = feeds->addFrequencyBand(wrong);
    EXPECT_EQ(refused.code(), ErrorInvalidArg);
    EXPECT_FALSE(refused.message().isEmpty());
    EXPECT_EQ(wrong.id, band.id);

    band.feed = F_Feed4;
    ASSERT_FALSE(feeds->updateFrequencyBand(band));
    ASSERT_TRUE(waitUntil([&] { return model->frequencyBand(4).feed == F_Feed4; }));
    ASSERT_FALSE(feeds->deleteFrequencyBand(band.id));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 4; }));

    ASSERT_FALSE(feeds->setEnable(F_Feed4, true));
    bool enable = false;
    ASSERT_FALSE(feeds->getEnable(F_Feed4, enable));
    EXPECT_TRUE(enable);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events, QStringList({"enable 3 1"}));
    EXPECT_EQ(feeds->setScanFrequency(F_Feed1, 5).code(), ErrorInvalidArg);
}

TEST_F(SimLists, SearchesAndSlaveSourcesFollowTheClientsChanges)
{
    ASSERT_TRUE(logIn());
    SearchModel *searchModel = appData->searchModel().data();
    ASSERT_FALSE(searches->setActiveSearch(QStringLiteral("raster")));
    ASSERT_TRUE(waitUntil([&] { return activeSearchRows.size() == 2; }));
    EXPECT_EQ(activeSearchRows.last(), 1);
    EXPECT_EQ(searches->setSearchSteps(QStringLiteral("raster"), Az, 5).code(), ErrorNotInLimits);
    ASSERT_FALSE(searches->setSearchSteps(QStringLiteral("raster"), Az, 9));
    ASSERT_TRUE(waitUntil([&] { return searchModel->data(searchModel->index(1, 9)).toDouble() == 9; }));

    SlaveModel *slaveModel = appData->slaveModel().data();
    SlaveProto::Source source;
    source.set_providerid("ethernet");
    source.set_name("Telemetry");
    source.mutable_ethernet()->set_srcip("203.0.113.7");
    source.mutable_ethernet()->set_srcipmask("255.255.255.255");
    source.mutable_ethernet()->set_dstport(6000);
    ASSERT_FALSE(slaves->createSource(source));
    ASSERT_TRUE(waitUntil([&] { return slaveModel->rowCount() == 3; }));
    EXPECT_EQ(slaveModel->source(2).id(), source.id());

    EXPECT_EQ(slaves->deleteSource(slaveModel->source(0)).code(), ErrorNotAllowed); // the active one
    ASSERT_FALSE(slaves->setActiveSource(source));
    ASSERT_TRUE(waitUntil([&] { return slaveModel->activeSourceRow() == 2; }));
    ASSERT_FALSE(slaves->deleteSource(slaveModel->source(1)));
    ASSERT_TRUE(waitUntil([&] { return slaveModel->rowCount() == 2; }));
}
