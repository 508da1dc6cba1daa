#pragma once

#include "state/beacon.h"

#include <QHostAddress>
#include <QObject>
#include <QScopedPointer>

namespace Veltrane {

class BeaconReceiverPrivate;

// Listens for controller beacons on a UDP port: datagrams sent to the beacon
// group (joined on every Ethernet interface) or straight to this machine.
// Every valid datagram becomes one beaconReceived; anything else is dropped.
// Lives on the thread that creates it.
class BeaconReceiver : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(BeaconReceiver)

public:
    static constexpr quint16 DefaultPort = 6666;
    // 239.200.147.6
    static QHostAddress groupAddress();

    explicit BeaconReceiver(quint16 port, QObject *parent = nullptr);
    ~BeaconReceiver() override;

    quint16 port() const;

public slots:
    // Opens a new socket (dropping any earlier one), binds it and joins the
    // group. False when the port cannot be bound.
    bool start();
    // Closes the socket. Always true.
    bool stop();

signals:
    void beaconReceived(const Veltrane::Beacon &beacon);

private slots:
    void onReadyRead();

private:
    QScopedPointer<BeaconReceiverPrivate> d_ptr;
};

} // namespace Veltrane
