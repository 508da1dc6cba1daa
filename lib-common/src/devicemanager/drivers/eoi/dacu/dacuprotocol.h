#pragma once

#include "commonglobal.h"
#include "devicemanager/iprotocol.h"

#include <QObject>
#include <QScopedPointer>

namespace Veltrane {
namespace Dacu {

class DacuProtocolPrivate;

// The EOI DACU controller's protocol. Every packet travels in one frame of at
// least 32 bytes:
//
//   sequence (2, big-endian) | 0xCC | type | payload | checksum | zero padding
//
// The checksum is the 8-bit sum of the bytes from the 0xCC through the last
// payload byte. Each protocol object numbers the frames it writes from 0,
// wrapping after 65535.
//
// readPacket() copies the bytes it is given into its receive buffer and
// decodes at most one frame per call, from the first 0xCC that has two bytes
// before it; the payload's length comes from the packet class that the type
// byte names. A 0xCC whose type byte names no packet class, or whose frame
// fails its checksum, is passed over and the search goes on in the same call;
// the two bytes before the next 0xCC stay, as they may be that frame's
// sequence number. A program that may have received several frames calls
// again with an empty array until the answer is null.
//
// A 0xCC and a packet type right after a frame's type byte are read both
// ways: as the start of its payload, and as the sequence number of a frame
// two bytes on. Such a frame waits until both readings are complete; when
// both check out, the earlier is taken only if its sequence number follows
// the frame delivered last. Sequence numbers are not checked otherwise, and
// nothing is logged.
class VELTRANE_COMMON_EXPORT DacuProtocol : public QObject, public Common::IProtocol
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(DacuProtocol)

public:
    explicit DacuProtocol(QObject *parent = nullptr);
    ~DacuProtocol() override;

    // The handler this object keeps for the packet type in the low 8 bits of
    // `type`; null for a type that is not part of the protocol.
    Common::IPacketHandler *packetHandler(int type) override;

public slots:
    Common::IPacketPointer readPacket(QObject *sender, QByteArray &data) override;
    // The frame of `packet`; empty for a null packet (the sequence number is
    // then not used up). `sender` is not used.
    QByteArray writePacket(QObject *sender, const Common::IPacket *packet) override;

private:
    QScopedPointer<DacuProtocolPrivate> d_ptr;
};

} // namespace Dacu
} // namespace Veltrane
