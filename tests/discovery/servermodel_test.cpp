/*
 * Exercises the model's two separate lists: saved servers, which live in the settings store, and
 * heard controllers, which come and go with their beacons. The fixture gives each test sandboxed
 * settings, a model and one spy per signal; recreate() replaces model and spies over the same
 * store, which is how reloading is tested. Tests of saved servers compare the returned status, the
 * model's list, the signals and the raw store, because a change must reach all of them or none.
 * Tests of heard controllers mostly pass beacons and times straight to the model, so expiry is
 * checked without waiting.
 */
#include "state/servermodel.h"

#include "beacontestsupport.h"
#include "common.pb.h"
#include "support/settingssandbox.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The entry as the settings store holds it: name, hardwareid, address, port.
QStringList stored(const QString &id)
{
    // A separate QSettings object reads the store without going through the model. Objects for the
    // same settings in one process see each other's changes at once, so no sync is needed.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client/servers/") + id);
    // An entry that is absent gives an empty list, while one whose values are missing gives four
    // strings, some of them empty.
    if (settings.childKeys().isEmpty())
        return {};
    return {settings.value("name").toString(), settings.value("hardwareid").toString(),
            settings.value("address").toString(), settings.value("port").toString()};
}

QStringList storedIds()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client/servers"));
    // Each saved server is a group of its own, named by its id.
    return settings.childGroups();
}

// The id is left empty, as in a server that has not been saved yet; addServer() fills it in.
ServerEntry entry(const char *address, quint16 port, const char *name = "Mast", const char *hardwareId = "HW")
{
    return ServerEntry(QString(), QString::fromLatin1(address), port, QString::fromLatin1(name),
                       QString::fromLatin1(hardwareId));
}

// Gives an entry the id of a saved server, which is what updateServer() and removeServer() look it
// up by.
ServerEntry withId(const ServerEntry &e, const QString &id)
{
    return ServerEntry(id, e.address(), e.port(), e.name(), e.hardwareId());
}

// The address is fixed, so the port alone tells these beacons apart. An invalid time is allowed
// and stands for one never validly heard.
Beacon heard(const QDateTime &when, quint16 port, const char *name = "Mast")
{
    return Beacon(when, QHostAddress(QStringLiteral("10.0.0.9")), port, QString::fromLatin1(name), QString());
}

class ServerModelTest : public ::testing::Test
{
protected:
    ServerModelTest() : beaconPort(freeUdpPort()) { recreate(); }

    void recreate()
    {
        // The old model goes first. Assigning the new one directly would construct it while the
        // old one was still alive on the same port and store.
        model.reset();
        model = std::make_unique<ServerModel>(beaconPort);
        added = std::make_unique<QSignalSpy>(model.get(), &ServerModel::serverAdded);
        updated = std::make_unique<QSignalSpy>(model.get(), &ServerModel::serverUpdated);
        removed = std::make_unique<QSignalSpy>(model.get(), &ServerModel::serverRemoved);
        beaconAdded = std::make_unique<QSignalSpy>(model.get(), &ServerModel::beaconAdded);
        beaconRemoved = std::make_unique<QSignalSpy>(model.get(), &ServerModel::beaconRemoved);
    }

    // Adds e and returns it as stored.
    ServerEntry add(ServerEntry e)
    {
        // addServer() writes the new id into its argument, so the local copy returned here carries
        // it.
        EXPECT_EQ(model->addServer(e).code(), Success);
        return e;
    }

    // Declared before the model, so the sandbox is in place before the model reads its settings
    // and outlasts it at the end.
    SettingsSandbox settings;
    quint16 beaconPort;
    std::unique_ptr<ServerModel> model;
    std::unique_ptr<QSignalSpy> added, updated, removed, beaconAdded, beaconRemoved;
};

} // namespace

TEST_F(ServerModelTest, AddStoresUnderAFreshBracedId)
{
    ServerEntry first = entry("192.168.1.20", 50051, "Mast 1", "HW-1");
    // The caller's id must not survive: it is replaced by a fresh one, which the pattern below
    // checks.
    first = ServerEntry(QStringLiteral("{ignored}"), first.address(), first.port(), first.name(), first.hardwareId());
    const Core::Status status = model->addServer(first);
    EXPECT_EQ(status.code(), Success);
    EXPECT_TRUE(status.message().isEmpty());

    const QRegularExpression braced(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    EXPECT_TRUE(braced.match(first.id()).hasMatch()) << first.id().toStdString();
    // Looked up by the id that addServer() wrote back, so the caller's copy and the model's must
    // agree.
    EXPECT_EQ(model->servers().value(first.id()), first);
    EXPECT_EQ(stored(first.id()), (QStringList{"Mast 1", "HW-1", "192.168.1.20", "50051"}));
    ASSERT_EQ(added->count(), 1);
    EXPECT_EQ(added->first().at(0).value<ServerEntry>(), first);

    // Same address, another port: a second server.
    const ServerEntry second = add(entry("192.168.1.20", 50052));
    EXPECT_NE(second.id(), first.id());
    EXPECT_EQ(model->servers().size(), 2);
}

TEST_F(ServerModelTest, AddRefusesTheAddressAndPortOfASavedServer)
{
    const ServerEntry saved = add(entry("10.0.0.5", 50051, "Mast", "HW"));
    added->clear();

    // Name and hardware id differ from the saved entry on purpose: address and port alone decide
    // what is a duplicate.
    ServerEntry again = entry("10.0.0.5", 50051, "Other name", "Other id");
    const ServerEntry before = again;
    EXPECT_EQ(model->addServer(again).code(), ErrorAlreadyExists);
    // A refused entry comes back untouched, its id still empty, so the caller can correct it and
    // try again.
    EXPECT_EQ(again, before);
    EXPECT_EQ(model->servers().size(), 1);
    EXPECT_EQ(storedIds(), QStringList{saved.id()});
    EXPECT_EQ(added->count(), 0);
}

TEST_F(ServerModelTest, UpdateReplacesASavedServer)
{
    const ServerEntry saved = add(entry("10.0.0.5", 50051, "Mast", "HW"));
    const ServerEntry other = add(entry("10.0.0.6", 50051, "Other", "HW-2"));

    // The rows run in order on one model, each starting from what the last successful one left.
    // The rename keeps its own address and port, so the duplicate check must skip the entry being
    // edited. The last row matches a saved server in everything but its empty id and is still not
    // found.
    struct Case
    {
        const char *what;
        ServerEntry edit;
        StatusCode code;
    };
    const Case cases[] = {
        {"rename", withId(entry("10.0.0.5", 50051, "Renamed", "HW-9"), saved.id()), Success},
        {"new port", withId(entry("10.0.0.5", 50099, "Renamed", "HW-9"), saved.id()), Success},
        {"new address", withId(entry("10.0.0.7", 50099, "Renamed", "HW-9"), saved.id()), Success},
        {"onto another entry", withId(entry("10.0.0.6", 50051, "Clash"), saved.id()), ErrorAlreadyExists},
        {"unknown id", withId(entry("10.0.0.5", 50051), QStringLiteral("{nope}")), ErrorNotFound},
        {"never saved", entry("10.0.0.6", 50051, "Other", "HW-2"), ErrorNotFound},
    };
    // Follows what the saved entry should be. It advances only on success, so after a refused edit
    // the checks below demand the previous values in both model and store.
    ServerEntry current = saved;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        updated->clear();
        const Core::Status status = model->updateServer(c.edit);
        EXPECT_EQ(status.code(), c.code);
        EXPECT_TRUE(status.message().isEmpty());
        if (c.code == Success) {
            current = c.edit;
            ASSERT_EQ(updated->count(), 1);
            EXPECT_EQ(updated->first().at(0).value<ServerEntry>(), c.edit);
        } else {
            EXPECT_EQ(updated->count(), 0);
        }
        EXPECT_EQ(model->servers().value(saved.id()), current);
        EXPECT_EQ(model->servers().value(other.id()), other);
        EXPECT_EQ(model->servers().size(), 2);
        EXPECT_EQ(stored(saved.id()),
                  (QStringList{current.name(), current.hardwareId(), current.address().toString(),
                               QString::number(current.port())}));
        EXPECT_EQ(storedIds().size(), 2);
    }
    // The old address and port are free again.
    ServerEntry freed = entry("10.0.0.5", 50051);
    EXPECT_EQ(model->addServer(freed).code(), Success);
}

TEST_F(ServerModelTest, RemoveForgetsASavedServer)
{
    const ServerEntry saved = add(entry("10.0.0.5", 50051));
    const ServerEntry kept = add(entry("10.0.0.6", 50051));

    // An unsaved id fails even when its address and port are saved.
    EXPECT_EQ(model->removeServer(withId(saved, QStringLiteral("{nope}"))).code(), ErrorNotFound);
    EXPECT_EQ(model->removeServer(entry("10.0.0.5", 50051)).code(), ErrorNotFound);
    EXPECT_EQ(removed->count(), 0);
    EXPECT_EQ(storedIds().size(), 2);

    // The signal carries the entry that was removed, since by then it can no longer be looked up.
    const Core::Status status = model->removeServer(saved);
    EXPECT_EQ(status.code(), Success);
    EXPECT_TRUE(status.message().isEmpty());
    ASSERT_EQ(removed->count(), 1);
    EXPECT_EQ(removed->first().at(0).value<ServerEntry>(), saved);
    EXPECT_FALSE(model->servers().contains(saved.id()));
    EXPECT_EQ(storedIds(), QStringList{kept.id()});
    EXPECT_TRUE(stored(saved.id()).isEmpty());

    // Removing it a second time is an error, not a silent success.
    EXPECT_EQ(model->removeServer(saved).code(), ErrorNotFound);
}

TEST_F(ServerModelTest, ReloadsTheStore)
{
    const ServerEntry a = add(entry("10.0.0.5", 50051, "A", "HW-A"));
    const ServerEntry b = add(entry("fe80::1", 443, "B", ""));
    // The store keeps the bare address; only the target is bracketed.
    EXPECT_EQ(stored(b.id()), (QStringList{"B", "", "fe80::1", "443"}));
    EXPECT_EQ(b.toString(), "[fe80::1]:443");
    {
        // Written by an older run: a port beyond 16 bits and keys missing;
        // an address with a zone.
        QSettings store;
        // Written past the model, so the values need not be ones it would store itself.
        store.setValue(QStringLiteral("Client/servers/{c}/port"), 65537);
        store.setValue(QStringLiteral("Client/servers/{c}/address"), QStringLiteral("10.0.0.8"));
        store.setValue(QStringLiteral("Client/servers/{d}/port"), 50051);
        store.setValue(QStringLiteral("Client/servers/{d}/address"), QStringLiteral("fe80::2%eth0"));
    }

    // The model reads the store when it is constructed, so the entries above are seen only by a
    // new one.
    recreate();
    ASSERT_EQ(model->servers().size(), 4);
    EXPECT_EQ(model->servers().value(a.id()), a);
    EXPECT_EQ(model->servers().value(b.id()), b);
    // 65537 is 65536 + 1, and keeping the low 16 bits leaves port 1. The missing name and hardware
    // id load as empty strings, and the entry is kept.
    EXPECT_EQ(model->servers().value("{c}"), ServerEntry("{c}", QStringLiteral("10.0.0.8"), 1, QString(), QString()));
    // The zone after the percent sign must survive, as a link-local address may be unreachable
    // without it.
    EXPECT_EQ(model->servers().value("{d}").address().toString(), "fe80::2%eth0");

    // What was reloaded takes part in the duplicate checks.
    ServerEntry again = entry("10.0.0.5", 50051);
    EXPECT_EQ(model->addServer(again).code(), ErrorAlreadyExists);
}

TEST_F(ServerModelTest, KeepsOneBeaconPerAddressAndPort)
{
    const QDateTime t0 = QDateTime::currentDateTime();
    model->onBeaconReceived(heard(t0, 50051));
    model->onBeaconReceived(heard(t0.addSecs(5), 50051, "Renamed"));
    model->onBeaconReceived(heard(t0.addSecs(6), 50052));

    // Three beacons but two signals: the second has the address and port of the first, and its new
    // name does not make it another controller.
    ASSERT_EQ(beaconAdded->count(), 2);
    EXPECT_EQ(beaconAdded->at(0).at(0).value<Beacon>().toString(), QStringLiteral("10.0.0.9:50051"));
    EXPECT_EQ(beaconAdded->at(1).at(0).value<Beacon>().toString(), QStringLiteral("10.0.0.9:50052"));
    ASSERT_EQ(model->beacons().size(), 2);
    // Refreshed in place, quietly.
    const Beacon refreshed = model->beacons().value(QStringLiteral("10.0.0.9:50051"));
    EXPECT_EQ(refreshed.name(), QStringLiteral("Renamed"));
    // The refresh must also move the time forward, or a controller still sending would expire.
    EXPECT_EQ(refreshed.lastSeen(), t0.addSecs(5));
}

TEST_F(ServerModelTest, DropsBeaconsSilentFor15Seconds)
{
    const QDateTime t0 = QDateTime::currentDateTime();
    model->onBeaconReceived(heard(t0, 1));
    model->onBeaconReceived(heard(t0.addMSecs(1), 2));
    model->onBeaconReceived(heard(QDateTime(), 3)); // never validly heard

    // The first beacon has been silent for 14.999 s and stays. The one without a valid time goes
    // at the first check.
    model->expireBeacons(t0.addMSecs(14999));
    ASSERT_EQ(beaconRemoved->count(), 1);
    EXPECT_EQ(beaconRemoved->at(0).at(0).value<Beacon>().port(), 3);

    // The limit is inclusive: port 1 has now been silent for 15000 ms and goes, port 2 for 14999
    // ms and stays.
    model->expireBeacons(t0.addSecs(15)); // exactly 15 s after the first
    ASSERT_EQ(beaconRemoved->count(), 2);
    EXPECT_EQ(beaconRemoved->at(1).at(0).value<Beacon>().port(), 1);
    EXPECT_EQ(model->beacons().keys(), QStringList{QStringLiteral("10.0.0.9:2")});

    // Heard again: added again.
    model->onBeaconReceived(heard(t0.addSecs(16), 1));
    // Three from the start and one more for port 1, which counts as new once it has been removed.
    EXPECT_EQ(beaconAdded->count(), 4);

    // The timer's check measures from the clock.
    model->onBeaconReceived(heard(QDateTime::currentDateTime().addSecs(-16), 4));
    // Takes no time argument, so the beacon stamped 16 s before now is already past the limit.
    model->onBeaconCheck();
    EXPECT_EQ(beaconRemoved->last().at(0).value<Beacon>().port(), 4);
    // Ports 1 and 2 remain. Port 1 is stamped 16 s after t0, and port 2 just after t0, which holds
    // as long as the test itself takes less than 15 s.
    EXPECT_EQ(model->beacons().size(), 2);
}

// Anyone on the network can beacon: the list holds at most 256 heard
// controllers, the one heard longest ago making room for a new one.
TEST_F(ServerModelTest, HeardControllersAreCappedByAge)
{
    // Shares its address with the heard controllers, so a count that mixed the two lists would
    // show.
    add(entry("10.0.0.9", 9000)); // saved servers do not count
    const QDateTime t0 = QDateTime::currentDateTime();
    // Fills the list exactly, one millisecond apart, so port 1000 is the oldest and each later
    // port is newer.
    for (int i = 0; i < ServerModel::MaxBeacons; ++i)
        model->onBeaconReceived(heard(t0.addMSecs(i), quint16(1000 + i)));
    // The first one heard is heard again: now the latest.
    model->onBeaconReceived(heard(t0.addSecs(10), 1000));
    ASSERT_EQ(model->beacons().size(), ServerModel::MaxBeacons);
    // A refresh while the list is full needs no room, so nothing may be dropped for it.
    EXPECT_EQ(beaconRemoved->count(), 0);

    // Room is made first, then the newcomer announced.
    QStringList order;
    // Both signals write to one list because separate spies cannot show which came first. They are
    // connected after the filling, so only the last three beacons are recorded.
    QObject::connect(model.get(), &ServerModel::beaconRemoved,
                     [&](const Beacon &b) { order << QString("-%1").arg(b.port()); });
    QObject::connect(model.get(), &ServerModel::beaconAdded,
                     [&](const Beacon &b) { order << QString("+%1").arg(b.port()); });
    model->onBeaconReceived(heard(t0.addSecs(11), 2000));
    model->onBeaconReceived(heard(QDateTime(), 2001)); // never validly heard: the first to go
    model->onBeaconReceived(heard(t0.addSecs(12), 2002));
    // Port 1000 was refreshed, so 1001 is the oldest and goes first, then 1002. The untimed 2001
    // is still admitted, since room is made before it joins, but it counts as oldest and gives way
    // to 2002 ahead of 1003.
    EXPECT_EQ(order, (QStringList{"-1001", "+2000", "-1002", "+2001", "-2001", "+2002"}));
    EXPECT_EQ(model->beacons().size(), ServerModel::MaxBeacons);
    EXPECT_TRUE(model->beacons().contains("10.0.0.9:1000"));
    EXPECT_EQ(model->servers().size(), 1);
}

TEST_F(ServerModelTest, HearsBeaconsOnItsPort)
{
    // Covers the whole way from socket to list. The model listens from construction on, without a
    // separate start.
    ASSERT_TRUE(sendDatagram(beaconDatagram("Mast 4", "HW-4", 50051), beaconPort));
    ASSERT_TRUE(beaconAdded->wait(5000));
    const Beacon beacon = beaconAdded->first().at(0).value<Beacon>();
    EXPECT_EQ(beacon.toString(), QStringLiteral("127.0.0.1:50051"));
    EXPECT_EQ(beacon.name(), QStringLiteral("Mast 4"));
    EXPECT_TRUE(model->beacons().contains(QStringLiteral("127.0.0.1:50051")));
    // Saved servers are a list of their own.
    EXPECT_TRUE(model->servers().isEmpty());
}

TEST(ServerModelBind, WorksWithoutItsBeaconPort)
{
    // The fixture is not used, because its model would already have its port before a blocker
    // could take one. The sandbox still comes first, as addServer() below writes to the settings.
    SettingsSandbox sandbox;
    const quint16 port = freeUdpPort();
    QUdpSocket blocker;
    // Held exclusively for the whole test, so the model cannot listen. That must not keep it from
    // being constructed or from saving servers; it simply hears no controllers.
    ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress));

    ServerModel model(port);
    ServerEntry e = entry("10.0.0.5", 50051);
    EXPECT_EQ(model.addServer(e).code(), Success);
    EXPECT_TRUE(model.beacons().isEmpty());
}
