/*
 * Implements two value types, a controller heard on the network and a saved one, which share the
 * way their connection target is written. Every constructor ends in registerBeaconTypes(), so the
 * types are known to Qt before an object can travel in a queued signal.
 */
#include "state/beacon.h"

namespace Veltrane {

namespace {

// gRPC splits a target at its last colon, so an IPv6 address goes in brackets.
QString target(const QHostAddress &address, quint16 port)
{
    // A default-constructed address has an empty text and is not IPv6, so with port 0 the target
    // is ":0".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

} // namespace

void registerBeaconTypes()
{
    // The static's initialiser runs once, even when several threads construct objects at the same
    // time; later calls only pass over it.
    static const bool registered = [] {
        qRegisterMetaType<Beacon>("Veltrane::Beacon");
        qRegisterMetaType<ServerEntry>("Veltrane::ServerEntry");
        return true;
    }();
    (void)registered;
}

Beacon::Beacon()
{
    registerBeaconTypes();
}

Beacon::Beacon(const QDateTime &lastSeen, const QHostAddress &address, quint16 port, const QString &name,
               const QString &hardwareId)
    : m_lastSeen(lastSeen), m_address(address), m_port(port), m_name(name), m_hardwareId(hardwareId)
{
    registerBeaconTypes();
}

// Written out only to add the registration; the members are copied one by one, so a new member
// must be added here too.
Beacon::Beacon(const Beacon &other)
    : m_lastSeen(other.m_lastSeen), m_address(other.m_address), m_port(other.m_port), m_name(other.m_name),
      m_hardwareId(other.m_hardwareId)
{
    registerBeaconTypes();
}

QString Beacon::toString() const
{
    return target(m_address, m_port);
}

// Stricter than comparing toString(): the same target under another name or hardware id is a
// different beacon.
bool Beacon::operator==(const Beacon &other) const
{
    return m_address == other.m_address && m_port == other.m_port && m_name == other.m_name
        && m_hardwareId == other.m_hardwareId;
}

ServerEntry::ServerEntry()
{
    registerBeaconTypes();
}

ServerEntry::ServerEntry(const QString &id, const QHostAddress &address, quint16 port, const QString &name,
                         const QString &hardwareId)
    : m_id(id), m_address(address), m_port(port), m_name(name), m_hardwareId(hardwareId)
{
    registerBeaconTypes();
}

// A text that is not a numeric address gives a null address; host names are not resolved.
// Registration happens in the constructor it delegates to.
ServerEntry::ServerEntry(const QString &id, const QString &address, quint16 port, const QString &name,
                         const QString &hardwareId)
    : ServerEntry(id, QHostAddress(address), port, name, hardwareId)
{
}

ServerEntry::ServerEntry(const ServerEntry &other)
    : m_id(other.m_id), m_address(other.m_address), m_port(other.m_port), m_name(other.m_name),
      m_hardwareId(other.m_hardwareId)
{
    registerBeaconTypes();
}

QString ServerEntry::toString() const
{
    return target(m_address, m_port);
}

// The id counts, so an entry without one differs from its stored copy.
bool ServerEntry::operator==(const ServerEntry &other) const
{
    return m_id == other.m_id && m_address == other.m_address && m_port == other.m_port
        && m_name == other.m_name && m_hardwareId == other.m_hardwareId;
}

} // namespace Veltrane
