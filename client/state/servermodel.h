#pragma once

#include "core/status.h"
#include "state/beacon.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QScopedPointer>
#include <QString>

namespace Veltrane {

class ServerModelPrivate;

// The known controllers: the servers the operator saved (kept in the settings
// store, group "Client/servers/<id>/") and those heard by their beacons (in
// memory, dropped once silent for 15 s). GUI thread only.
class ServerModel : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ServerModel)

public:
    static constexpr int BeaconCheckInterval = 15000; // ms
    static constexpr int BeaconLifetime = 15;          // s
    // Heard controllers kept at most; saved servers do not count.
    static constexpr int MaxBeacons = 256;

    // Listens for beacons on BeaconReceiver::DefaultPort.
    explicit ServerModel(QObject *parent = nullptr);
    ServerModel(quint16 beaconPort, QObject *parent = nullptr);
    ~ServerModel() override;

    // Saved servers by id; heard controllers by "address:port".
    const QMap<QString, ServerEntry> &servers() const;
    const QMap<QString, Beacon> &beacons() const;

    // Drops the beacons last heard at now - 15 s or earlier (and those never heard).
    void expireBeacons(const QDateTime &now);

public slots:
    // Stores entry under a new id and hands the stored entry back in entry.
    // ErrorAlreadyExists when a saved server has its address and port.
    Core::Status addServer(Veltrane::ServerEntry &entry);
    // Replaces the saved server entry.id(). ErrorNotFound for an id not saved;
    // ErrorAlreadyExists when another saved server has the address and port.
    Core::Status updateServer(const Veltrane::ServerEntry &entry);
    // Forgets the saved server entry.id(). ErrorNotFound unless the id is saved
    // and a saved server has the entry's address and port.
    Core::Status removeServer(const Veltrane::ServerEntry &entry);

    // A controller not heard before is added; at MaxBeacons the one heard
    // longest ago goes first.
    void onBeaconReceived(const Veltrane::Beacon &beacon);
    void onBeaconCheck();

signals:
    void serverAdded(const Veltrane::ServerEntry &server);
    void serverUpdated(const Veltrane::ServerEntry &server);
    void serverRemoved(const Veltrane::ServerEntry &server);
    void beaconAdded(const Veltrane::Beacon &beacon);
    void beaconRemoved(const Veltrane::Beacon &beacon);

private:
    void load();
    void saveServer(const ServerEntry &entry);
    bool contains(const QString &target) const;

    QScopedPointer<ServerModelPrivate> d_ptr;
};

} // namespace Veltrane
