#pragma once

#include "commonglobal.h"
#include "devicemanager/iprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QScopedPointer>

namespace Veltrane {
namespace Tx {

class TxProtocolPrivate;

// The telemetry transmitter's control protocol, which shares its line with the
// text of the transmitter's console. A frame is
//
//   0x01 | 0x53 | length (16 bits) | items | checksum (16 bits)
//
// where the length counts the items and the checksum, and the checksum is the
// 16-bit sum of the item bytes; numbers are big-endian. Each item is a tag and
// the fields of the packet class registered for it. writePacket() puts one
// item in a frame; readPacket() takes any number.
//
// readPacket() decodes every complete frame buffered, in order. Bytes outside
// frames are console text, reported once per call by onConsoleData after the
// call's packets. A frame with a bad checksum is dropped, and decoding stops
// for that call: the frames behind it wait for the next call, which may pass
// an empty array. Items with an unknown tag are skipped by their length byte;
// a packet whose fields cannot be read is dropped with the rest of its frame.
// The second header byte is not checked. Nothing is logged.
class VELTRANE_COMMON_EXPORT TxProtocol : public QObject, public Common::IProtocol
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(TxProtocol)

public:
    explicit TxProtocol(QObject *parent = nullptr);
    ~TxProtocol() override;

    // The handler this object keeps for one tag; null for a tag that names no
    // packet class.
    Common::IPacketHandler *packetHandler(int type) override;

public slots:
    // Decodes and distributes the packets of every complete frame now buffered
    // and answers the last one; null when the last item decoded was not a
    // packet. `data` is copied, not changed.
    Common::IPacketPointer readPacket(QObject *sender, QByteArray &data) override;
    // The frame of `packet`; empty for a null packet or one that cannot be
    // written (a decimal value too long for its length byte). `sender` is not
    // used.
    QByteArray writePacket(QObject *sender, const Common::IPacket *packet) override;

signals:
    // The bytes of one readPacket() call that were not part of a frame, in
    // their order of arrival; emitted at the end of the call, at most once.
    void onConsoleData(QByteArray data);

private:
    // Decodes and distributes the items of the frame in the read stream;
    // `packet` becomes the last item's packet, or null when that item was not
    // a packet.
    void readItems(QObject *sender, Common::IPacketPointer &packet);

    QScopedPointer<TxProtocolPrivate> d_ptr;
};

} // namespace Tx
} // namespace Veltrane
