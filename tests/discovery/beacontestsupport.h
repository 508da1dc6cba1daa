/*
 * Supplies the discovery tests with datagrams made by the simulated controller's encoder, a free
 * UDP port and a sender to loopback.
 */
#pragma once

#include "simbeacon.h"

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

namespace Veltrane {
namespace Test {

inline QByteArray bytes(const BeaconBytes &datagram)
{
    return QByteArray(reinterpret_cast<const char *>(datagram.data()), int(datagram.size()));
}

inline QByteArray beaconDatagram(const std::string &name, const std::string &hardwareId, uint16_t port)
{
    return bytes(encodeBeacon(BeaconContent{name, hardwareId, port}));
}

// A UDP port nobody on 127.0.0.1 uses right now.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system choose; the port is released when probe is destroyed, so bind it
    // soon.
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

// One datagram to 127.0.0.1:port.
inline bool sendDatagram(const QByteArray &datagram, quint16 port)
{
    QUdpSocket socket;
    // True means the whole datagram was handed over, not that anyone received it.
    return socket.writeDatagram(datagram, QHostAddress::LocalHost, port) == datagram.size();
}

} // namespace Test
} // namespace Veltrane
