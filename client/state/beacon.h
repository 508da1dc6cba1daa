#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QMetaType>
#include <QString>

namespace Veltrane {

// A controller heard by its beacon. Equal beacons name the same controller
// the same way; when it was heard does not count.
class Beacon
{
public:
    Beacon();
    Beacon(const QDateTime &lastSeen, const QHostAddress &address, quint16 port, const QString &name,
           const QString &hardwareId);
    Beacon(const Beacon &other);
    Beacon &operator=(const Beacon &other) = default;

    QDateTime lastSeen() const { return m_lastSeen; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString name() const { return m_name; }
    QString hardwareId() const { return m_hardwareId; }

    // "address:port" ("[address]:port" for IPv6), the connection target and
    // the key of duplicates.
    QString toString() const;

    bool operator==(const Beacon &other) const;
    bool operator!=(const Beacon &other) const { return !(*this == other); }

private:
    QDateTime m_lastSeen;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_name;
    QString m_hardwareId;
};

// A saved controller; its id is empty until the server model stores it.
class ServerEntry
{
public:
    ServerEntry();
    ServerEntry(const QString &id, const QHostAddress &address, quint16 port, const QString &name,
                const QString &hardwareId);
    ServerEntry(const QString &id, const QString &address, quint16 port, const QString &name,
                const QString &hardwareId);
    ServerEntry(const ServerEntry &other);
    ServerEntry &operator=(const ServerEntry &other) = default;

    QString id() const { return m_id; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString name() const { return m_name; }
    QString hardwareId() const { return m_hardwareId; }

    // "address:port", as for a beacon.
    QString toString() const;

    bool operator==(const ServerEntry &other) const;
    bool operator!=(const ServerEntry &other) const { return !(*this == other); }

private:
    QString m_id;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_name;
    QString m_hardwareId;
};

// Registers Beacon and ServerEntry with Qt's meta-type system (once; every
// constructor of either makes sure of it).
void registerBeaconTypes();

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Beacon)
Q_DECLARE_METATYPE(Veltrane::ServerEntry)
