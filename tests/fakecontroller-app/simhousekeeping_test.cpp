// The real client's System, Log and Dehydrator services and their models
// against the simulated controller.

#include "simclienttest.h"

#include "rpc/dehydratorclientservice.h"
#include "rpc/logclientservice.h"
#include "rpc/systemclientservice.h"
#include "state/dehydratormodel.h"
#include "state/loglistmodel.h"

#include "math/suntracker.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

ControllerSimOptions housekeepingOptions()
{
    ControllerSimOptions options = ControllerSimOptions::quiet("admin", "pw:for-tests");
    options.role = Norvastile::Proto::Auth::USER_ROLE_ADMIN;
    return options;
}

class SimHousekeeping : public SimClientTest
{
protected:
    SimHousekeeping() : SimClientTest(housekeepingOptions())
    {
        system = add<SystemClientService>();
        log = add<LogClientService>();
        dehydrator = add<DehydratorClientService>();
    }

    QSharedPointer<SystemClientService> system;
    QSharedPointer<LogClientService> log;
    QSharedPointer<DehydratorClientService> dehydrator;
};

} // namespace

TEST_F(SimHousekeeping, SystemSettingsAreKeptAndAnnounced)
{
    ASSERT_TRUE(logIn());
    QString name;
    EXPECT_FALSE(static_cast<bool>(system->getName(name)));
    EXPECT_FALSE(name.isEmpty());

    QStringList names;
    QObject context;
    QObject::connect(system.data(), &SystemClientService::nameChanged, &context,
                     [&names](const QString &n) { names << n; }, Qt::QueuedConnection);
    EXPECT_FALSE(static_cast<bool>(system->setName(QStringLiteral("Mast 2"))));
    ASSERT_TRUE(waitUntil([&] { return !names.isEmpty(); }));
    EXPECT_EQ(names, QStringList({"Mast 2"}));
    EXPECT_EQ(system->setName(QString()).code(), ErrorInvalidArg);

    QStringList servers;
    EXPECT_FALSE(static_cast<bool>(system->addNtpServer("10.9.9.9")));
    EXPECT_EQ(system->addNtpServer("10.9.9.9").code(), ErrorAlreadyExists);
    EXPECT_FALSE(static_cast<bool>(system->getNtpServers(servers)));
    EXPECT_TRUE(servers.contains("10.9.9.9"));
    EXPECT_EQ(system->deleteNtpServer("nope").code(), ErrorNotFound);

    QList<System::DiscreteInput> inputs;
    EXPECT_FALSE(static_cast<bool>(system->getAllDiscreteInputs(inputs)));
    EXPECT_EQ(inputs.size(), int(System::DI_NumOfDiscreteInputIds));
    bool state = false;
    EXPECT_FALSE(static_cast<bool>(system->setDiscreteOutput(System::DO_CameraPowerEnable, true)));
    EXPECT_FALSE(static_cast<bool>(system->getDiscreteOutput(System::DO_CameraPowerEnable, state)));
    EXPECT_TRUE(state);
    EXPECT_EQ(system->setEthercatVlan(5000).code(), ErrorNotInLimits);

    QString sources, stats, tracking;
    EXPECT_FALSE(static_cast<bool>(system->getTimeStatus(sources, stats, tracking)));
    EXPECT_TRUE(sources.contains("10.9.9.9"));
    qint64 now = 0;
    EXPECT_FALSE(static_cast<bool>(system->getDateAndTime(now)));
    EXPECT_GT(now, 1600000000);
}

TEST_F(SimHousekeeping, FirmwareUploadsEndWhateverTheImageSize)
{
    ASSERT_TRUE(logIn());
    QTemporaryDir dir;
    struct Case
    {
        int size;
        System::UpdateFirmwareReply::State last;
        int code;
    };
    // A remainder, an exact multiple (ended once the client falls quiet),
    // empty (refused).
    const Case cases[] = {{40000, System::UpdateFirmwareReply::UpdateFinished, Success},
                          {32768, System::UpdateFirmwareReply::UpdateFinished, Success},
                          {0, System::UpdateFirmwareReply::UpdateFailed, ErrorInvalidArg}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath(QStringLiteral("image%1.img").arg(c.size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(c.size, 'f'));
        file.close();
        QVector<int> percents;
        System::UpdateFirmwareReply last;
        const Core::Status result =
            system->updateFirmware(path, [&](System::UpdateFirmwareReply reply, int percent) {
                percents << percent;
                last = reply;
            });
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(last.state(), c.last);
        ASSERT_FALSE(percents.isEmpty());
        EXPECT_EQ(percents.last(), c.size ? 100 : 0);
    }
}

TEST_F(SimHousekeeping, LogRunsShowInTheListAndDownload)
{
    LogListModel *files = appData->logListModel().data();
    ASSERT_TRUE(logIn());
    ASSERT_EQ(files->rowCount(), 3);

    EXPECT_FALSE(static_cast<bool>(log->startLog("Pass 99", "test run")));
    bool running = false;
    EXPECT_FALSE(static_cast<bool>(log->getEnable(running)));
    EXPECT_TRUE(running);
    EXPECT_FALSE(static_cast<bool>(log->stopLog()));
    ASSERT_TRUE(waitUntil([&] { return files->rowCount() == 4; }));
    EXPECT_EQ(files->index(3, LogListModel::NameColumn).data().toString(), QStringLiteral("Pass 99"));

    QTemporaryDir dir;
    const QString id = files->index(2, LogListModel::IdColumn).data().toString();
    const QString local = dir.filePath(QStringLiteral("download.csv"));
    QVector<int> progress;
    const StatusReply result =
        log->downloadFile(id, local, [&progress](int percent) { progress << percent; });
    EXPECT_EQ(result.code(), Success);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readLine().startsWith("time,"));

    EXPECT_EQ(log->downloadFile("no-such-file", local, {}).code(), ErrorNotFound);
    EXPECT_FALSE(static_cast<bool>(log->deleteFile(id)));
    ASSERT_TRUE(waitUntil([&] { return files->rowCount() == 3; }));
}

TEST_F(SimHousekeeping, DehydratorStatusReachesTheModelAndTheCommunityStaysOutOfTheLog)
{
    DehydratorModel *model = appData->dehydratorModel().data();
    ASSERT_TRUE(logIn());
    EXPECT_TRUE(model->status().connected());
    EXPECT_GT(model->status().tankpressure(), 0);

    const QString community = QStringLiteral("c0mmunity-Xq7");
    EXPECT_FALSE(static_cast<bool>(dehydrator->setSnmpCommunity(community)));
    QString read;
    EXPECT_FALSE(static_cast<bool>(dehydrator->getSnmpCommunity(read)));
    EXPECT_EQ(read, community);
    EXPECT_EQ(dehydrator->setPollRate(0).code(), ErrorNotInLimits);
    EXPECT_EQ(dehydrator->setIpAddress("300.1.1.1").code(), ErrorInvalidArg);
    EXPECT_TRUE(simLog().join('\n').contains("SNMP community changed"));
    EXPECT_FALSE(simLog().join('\n').contains(community));

    EXPECT_FALSE(static_cast<bool>(dehydrator->setEnable(false)));
    ASSERT_TRUE(waitUntil([&] { return !model->status().connected(); }, 5000));
}

namespace {

// The SPA paper's instant and site, on a frozen clock.
constexpr int64_t SpaInstantMs = 1066419030000; // 2003-10-17 19:30:30 UTC

ControllerSimOptions spaOptions()
{
    ControllerSimOptions options = housekeepingOptions();
    options.clockStartMs = SpaInstantMs;
    options.clockRate = 0;
    options.latitude = 39.742476;
    options.longitude = -105.1786;
    options.altitude = 1830.14;
    return options;
}

class SimSun : public SimClientTest
{
protected:
    SimSun() : SimClientTest(spaOptions()) { system = add<SystemClientService>(); }

    static Common::SunTracker expected(double lat, double lon, double alt)
    {
        Common::SunTracker tracker;
        tracker.setDate(2003, 10, 17);
        tracker.setTime(19, 30, 30, 0);
        tracker.setLocation(lat, lon, alt);
        tracker.calculate();
        return tracker;
    }

    QSharedPointer<SystemClientService> system;
};

} // namespace

TEST_F(SimSun, TheSunFollowsTheClockAndTheSite)
{
    ASSERT_TRUE(logIn()); // the frozen clock keeps the tokens valid

    qint64 timestamp = 0;
    EXPECT_FALSE(static_cast<bool>(system->getDateAndTime(timestamp)));
    EXPECT_EQ(timestamp, SpaInstantMs / 1000);
    EXPECT_EQ(sim->status().time(), SpaInstantMs);
    CoordGps site;
    EXPECT_FALSE(static_cast<bool>(system->getLocation(site)));
    EXPECT_DOUBLE_EQ(site.lat(), 39.742476);
    EXPECT_DOUBLE_EQ(site.lon(), -105.1786);
    EXPECT_DOUBLE_EQ(site.alt(), 1830.14);

    CoordHcs sun;
    EXPECT_FALSE(static_cast<bool>(system->getSunPosition(sun)));
    const Common::SunTracker spa = expected(39.742476, -105.1786, 1830.14);
    EXPECT_DOUBLE_EQ(sun.az(), spa.az());
    EXPECT_DOUBLE_EQ(sun.el(), spa.el());
    EXPECT_NEAR(sun.az(), 194.340, 0.05);
    EXPECT_NEAR(sun.el(), 39.888, 0.05);
    EXPECT_LT(sun.el(), 39.888); // no refraction

    // Once a second, and at once after the site or the clock changes.
    QList<QPair<double, double>> events;
    QObject context;
    QObject::connect(system.data(), &SystemClientService::sunPositionChanged, &context,
                     [&events](double az, double el) { events.append({az, el}); }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }, 5000));
    EXPECT_DOUBLE_EQ(events.last().first, spa.az());

    CoordGps london;
    london.set_lat(51.5);
    london.set_lon(-0.12);
    london.set_alt(20);
    events.clear();
    EXPECT_FALSE(static_cast<bool>(system->setLocation(london)));
    const Common::SunTracker there = expected(51.5, -0.12, 20);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 900));
    EXPECT_DOUBLE_EQ(events.first().first, there.az());
    EXPECT_DOUBLE_EQ(events.first().second, there.el());

    events.clear();
    EXPECT_FALSE(static_cast<bool>(system->setDateAndTime(SpaInstantMs / 1000 + 3600)));
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 900));
    EXPECT_NE(events.first().first, there.az());
    // An hour on, the access token has run out on the controller's clock.
    EXPECT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
    EXPECT_FALSE(static_cast<bool>(system->getDateAndTime(timestamp)));
    EXPECT_EQ(timestamp, SpaInstantMs / 1000 + 3600); // still frozen
}
