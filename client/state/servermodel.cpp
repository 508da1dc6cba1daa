/*
 * Keeps two maps: the servers saved in the settings store, keyed by id, and the beacons heard on
 * the network, keyed by their text form. The add, update and remove calls check the request,
 * change the map, then the store, and raise the signal last, so a slot finds both up to date.
 * Beacons are held in memory alone: they come in through the receiver, and leave when the timer
 * finds them too old or when a new one needs the place.
 */
#include "state/servermodel.h"

#include "common.pb.h"
#include "state/beaconreceiver.h"

#include <QList>
#include <QSettings>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace Veltrane {

namespace {

// Group and key names in the settings store. Changing one leaves what was saved under the old name
// unread.
const QString kClient = QStringLiteral("Client");
const QString kServers = QStringLiteral("servers");
const QString kName = QStringLiteral("name");
const QString kHardwareId = QStringLiteral("hardwareid");
const QString kAddress = QStringLiteral("address");
const QString kPort = QStringLiteral("port");

// The settings store, inside "Client/servers".
struct ServersGroup
{
    // Each server is a group named by its id, as in Client/servers/ID/port. The groups are not
    // closed, because the settings object goes away with this one; QSettings writes pending
    // changes when destroyed.
    ServersGroup()
    {
        settings.beginGroup(kClient);
        settings.beginGroup(kServers);
    }
    QSettings settings;
};

Core::Status result(StatusCode code)
{
    return Core::Status(code, QString());
}

// A beacon never validly heard counts as heard before any other.
bool heardEarlier(const Beacon &a, const Beacon &b)
{
    // The order is strict: two invalid times, or two equal ones, give false.
    if (!a.lastSeen().isValid())
        return b.lastSeen().isValid();
    return b.lastSeen().isValid() && a.lastSeen() < b.lastSeen();
}

} // namespace

class ServerModelPrivate
{
public:
    QTimer beaconCheck;
    std::unique_ptr<BeaconReceiver> receiver;
    // Keyed by entry id, which is also the name of the settings group.
    QMap<QString, ServerEntry> servers;
    // Keyed by Beacon::toString, so a repeated beacon finds its earlier entry.
    QMap<QString, Beacon> beacons;
};

ServerModel::ServerModel(QObject *parent) : ServerModel(BeaconReceiver::DefaultPort, parent) {}

ServerModel::ServerModel(quint16 beaconPort, QObject *parent)
    : QObject(parent), d_ptr(new ServerModelPrivate)
{
    Q_D(ServerModel);
    connect(&d->beaconCheck, &QTimer::timeout, this, &ServerModel::onBeaconCheck);
    d->beaconCheck.start(BeaconCheckInterval);

    // Without a bound socket no beacon arrives; the saved servers work all the same.
    d->receiver = std::make_unique<BeaconReceiver>(beaconPort);
    // Connected before start, so that no beacon is missed. Being direct, the slot runs inside the
    // emit, on the emitting thread.
    connect(d->receiver.get(), &BeaconReceiver::beaconReceived, this, &ServerModel::onBeaconReceived,
            Qt::DirectConnection);
    d->receiver->start();

    // serverAdded is raised here before a user of the model can connect to it, so the loaded
    // entries have to be read from servers().
    load();
}

ServerModel::~ServerModel() = default;

const QMap<QString, ServerEntry> &ServerModel::servers() const
{
    Q_D(const ServerModel);
    return d->servers;
}

const QMap<QString, Beacon> &ServerModel::beacons() const
{
    Q_D(const ServerModel);
    return d->beacons;
}

void ServerModel::load()
{
    Q_D(ServerModel);
    ServersGroup group;
    QSettings &settings = group.settings;
    // Adds or replaces by id; the map is not cleared first.
    for (const QString &id : settings.childGroups()) {
        settings.beginGroup(id);
        // A missing or unreadable port becomes 0, and missing texts become empty.
        const ServerEntry entry(id, settings.value(kAddress).toString(),
                                quint16(settings.value(kPort).toUInt()), settings.value(kName).toString(),
                                settings.value(kHardwareId).toString());
        settings.endGroup();
        d->servers.insert(id, entry);
        emit serverAdded(entry);
    }
}

void ServerModel::saveServer(const ServerEntry &entry)
{
    // An empty id opens no group of its own, so the values would land directly in Client/servers.
    if (entry.id().isEmpty())
        return;
    ServersGroup group;
    QSettings &settings = group.settings;
    settings.beginGroup(entry.id());
    settings.setValue(kName, entry.name());
    settings.setValue(kHardwareId, entry.hardwareId());
    settings.setValue(kAddress, entry.address().toString());
    settings.setValue(kPort, int(entry.port()));
}

bool ServerModel::contains(const QString &target) const
{
    Q_D(const ServerModel);
    // The map is keyed by id, so a match on the text form takes a scan over the values.
    for (const ServerEntry &server : d->servers) {
        if (server.toString() == target)
            return true;
    }
    return false;
}

Core::Status ServerModel::addServer(ServerEntry &entry)
{
    Q_D(ServerModel);
    // An id set by the caller is not used: each added server gets a new one.
    const QString id = QUuid::createUuid().toString();
    if (d->servers.contains(id) || contains(entry.toString()))
        return result(ErrorAlreadyExists);

    const ServerEntry stored(id, entry.address(), entry.port(), entry.name(), entry.hardwareId());
    d->servers.insert(id, stored);
    saveServer(stored);
    // Hands the new id back to the caller; on refusal entry is left as it was.
    entry = stored;
    emit serverAdded(stored);
    return result(Success);
}

Core::Status ServerModel::updateServer(const ServerEntry &entry)
{
    Q_D(ServerModel);
    if (!d->servers.contains(entry.id()))
        return result(ErrorNotFound);
    const QString target = entry.toString();
    for (const ServerEntry &server : qAsConst(d->servers)) {
        // The entry's own stored form is passed over; otherwise an update that leaves the text
        // form as it was would be refused as a duplicate of itself.
        if (server.id() != entry.id() && server.toString() == target)
            return result(ErrorAlreadyExists);
    }

    d->servers.insert(entry.id(), entry);
    saveServer(entry);
    emit serverUpdated(entry);
    return result(Success);
}

Core::Status ServerModel::removeServer(const ServerEntry &entry)
{
    Q_D(ServerModel);
    // The id and the text form must each match a stored server; the id picks the one removed.
    if (!d->servers.contains(entry.id()) || !contains(entry.toString()))
        return result(ErrorNotFound);

    d->servers.remove(entry.id());
    ServersGroup group;
    group.settings.remove(entry.id());
    emit serverRemoved(entry);
    return result(Success);
}

void ServerModel::onBeaconReceived(const Beacon &beacon)
{
    Q_D(ServerModel);
    const QString key = beacon.toString();
    const auto found = d->beacons.find(key);
    if (found == d->beacons.end()) {
        // Anyone on the network can send beacons: the list stays bounded.
        if (d->beacons.size() >= MaxBeacons) {
            // Room is made before the insert. With beacons last heard at 12:00:05, 12:00:02 and
            // 12:00:09 the second gives way; of equally old ones, the first in key order does.
            auto oldest = d->beacons.begin();
            for (auto it = d->beacons.begin(); it != d->beacons.end(); ++it) {
                if (heardEarlier(*it, *oldest))
                    oldest = it;
            }
            // Copied first, since erase destroys the element that the signal has to carry.
            const Beacon gone = *oldest;
            d->beacons.erase(oldest);
            emit beaconRemoved(gone);
        }
        d->beacons.insert(key, beacon);
        emit beaconAdded(beacon);
    } else {
        // Refreshed quietly: a new name shows once the controller is dropped and heard again.
        *found = beacon;
    }
}

void ServerModel::onBeaconCheck()
{
    expireBeacons(QDateTime::currentDateTime());
}

void ServerModel::expireBeacons(const QDateTime &now)
{
    Q_D(ServerModel);
    // A beacon heard exactly at the limit is dropped: with a lifetime of 10 s and now at 12:00:30,
    // one heard at 12:00:20 goes and one heard at 12:00:21 stays. One without a valid time goes
    // too.
    const QDateTime limit = now.addSecs(-BeaconLifetime);
    QList<Beacon> gone;
    for (auto it = d->beacons.begin(); it != d->beacons.end();) {
        if (it->lastSeen().isValid() && it->lastSeen() > limit) {
            ++it;
        } else {
            gone.append(*it);
            // erase gives the next element, which is why the loop header does not advance.
            it = d->beacons.erase(it);
        }
    }
    // Announced once the map is settled, so a slot may read or change it.
    for (const Beacon &beacon : qAsConst(gone))
        emit beaconRemoved(beacon);
}

} // namespace Veltrane
