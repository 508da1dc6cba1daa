/*
 * Turns UDP datagrams into beaconReceived signals. start() replaces any earlier socket, binds the
 * new one, joins the multicast group per Ethernet interface and connects readyRead last;
 * onReadyRead() then drains the socket, has BeaconDatagram::parse check each datagram and emits a
 * Beacon for each valid one. The reading flag ties the two halves together: a slot may call
 * start() or stop() in the middle of a pass, and dropSocket() then postpones the deletion while
 * the loop notices that its socket is no longer the current one.
 */
#include "state/beaconreceiver.h"

#include "state/beacondatagram.h"

#include <QByteArray>
#include <QDebug>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QScopedValueRollback>
#include <QUdpSocket>

#include <memory>

namespace Veltrane {

namespace {

// Dropped datagrams and failed joins on down interfaces: silent unless
// enabled ("veltrane.beacons.debug=true").
Q_LOGGING_CATEGORY(lcBeacons, "veltrane.beacons", QtInfoMsg)

} // namespace

// Owns the socket, which is null before the first start() and after stop(). After a failed bind it
// holds an unconnected socket until the next start() or stop().
class BeaconReceiverPrivate
{
public:
    quint16 port = 0;
    std::unique_ptr<QUdpSocket> socket;
    QByteArray buffer;
    bool reading = false;

    // A socket still inside its readyRead (a slot of ours restarted or
    // stopped the receiver) is deleted once that returns.
    void dropSocket()
    {
        if (!socket)
            return;
        // Disconnected first, so nothing the socket emits while closing reaches the receiver.
        socket->disconnect();
        socket->close();
        // The old socket outlives the running pass, so a new one cannot get the same address and
        // the pointer comparison in onReadyRead() holds.
        if (reading)
            socket.release()->deleteLater();
        else
            socket.reset();
    }
};

QHostAddress BeaconReceiver::groupAddress()
{
    return QHostAddress(QStringLiteral("239.200.147.6"));
}

BeaconReceiver::BeaconReceiver(quint16 port, QObject *parent)
    : QObject(parent), d_ptr(new BeaconReceiverPrivate)
{
    Q_D(BeaconReceiver);
    registerBeaconTypes();
    d->port = port;
}

BeaconReceiver::~BeaconReceiver() = default;

quint16 BeaconReceiver::port() const
{
    Q_D(const BeaconReceiver);
    return d->port;
}

bool BeaconReceiver::start()
{
    Q_D(BeaconReceiver);
    d->dropSocket();
    d->socket = std::make_unique<QUdpSocket>();
    QUdpSocket *socket = d->socket.get();
    // Sharing the address lets other programs that also share it listen on the same port of this
    // machine.
    if (!socket->bind(QHostAddress::AnyIPv4, d->port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qDebug().noquote() << QStringLiteral("Failed to bind socket with error: ") + socket->errorString();
        return false;
    }

    // Without the group only datagrams sent straight to this machine arrive.
    // A down interface carries no beacons: its failure is no news.
    const QHostAddress group = groupAddress();
    int joined = 0;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.type() != QNetworkInterface::Ethernet)
            continue;
        if (socket->joinMulticastGroup(group, iface)) {
            ++joined;
            continue;
        }
        const QString failure = QStringLiteral("Cannot join the beacon group %1 on %2: %3")
                                    .arg(group.toString(), iface.humanReadableName(), socket->errorString());
        if (iface.flags().testFlag(QNetworkInterface::IsUp))
            qWarning().noquote() << failure;
        else
            qCDebug(lcBeacons).noquote() << failure;
    }
    if (joined == 0)
        qWarning().noquote() << QStringLiteral("Joined the beacon group %1 on no Ethernet interface; only beacons "
                                               "sent straight to this machine are heard")
                                    .arg(group.toString());

    connect(socket, &QUdpSocket::readyRead, this, &BeaconReceiver::onReadyRead);
    return true;
}

bool BeaconReceiver::stop()
{
    Q_D(BeaconReceiver);
    d->dropSocket();
    return true;
}

void BeaconReceiver::onReadyRead()
{
    Q_D(BeaconReceiver);
    QUdpSocket *const socket = d->socket.get();
    // Restores the former value on every way out, so a pass nested in a slot's event loop leaves
    // the flag true for the outer one.
    const QScopedValueRollback<bool> reading(d->reading, true);
    // A slot that restarts or stops the receiver ends this pass.
    while (socket && d->socket.get() == socket && socket->hasPendingDatagrams()) {
        // The pending size is -1 when there is nothing to read, hence the floor of 0. An empty
        // datagram is still read and then dropped as WrongSize.
        d->buffer.resize(int(qMax<qint64>(socket->pendingDatagramSize(), 0)));
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = socket->readDatagram(d->buffer.data(), d->buffer.size(), &sender, &senderPort);
        if (size < 0)
            break;

        BeaconDatagram::Fields fields;
        const BeaconDatagram::Verdict verdict = BeaconDatagram::parse(d->buffer.constData(), size, &fields);
        if (verdict != BeaconDatagram::Verdict::Valid) {
            qCDebug(lcBeacons).noquote() << QStringLiteral("Dropped a datagram of %1 bytes from %2: %3")
                                                .arg(size)
                                                .arg(sender.toString(), QLatin1String(BeaconDatagram::describe(verdict)));
            continue;
        }
        // The slots may replace the socket here, so nothing after the emit touches it before the
        // loop condition has compared it again.
        emit beaconReceived(
            Beacon(QDateTime::currentDateTime(), sender, fields.port, fields.name, fields.hardwareId));
    }
}

} // namespace Veltrane
