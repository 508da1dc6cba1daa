#pragma once

#include "commonglobal.h"
#include "devicemanager/iprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QScopedPointer>

namespace Veltrane {
namespace Moog {

class MoogProtocolPrivate;

// Frames Moog PTCR-96 packets and decodes the frames a positioner sends.
//
// A frame is a start byte (0x02 command, 0x06 response), the address (0x00
// when written), the opcode, the payload, the exclusive OR of address, opcode
// and payload, and the end byte 0x03. Between start and end, the bytes 0x02,
// 0x03, 0x06, 0x15 and 0x1B go as 0x1B followed by the byte with bit 7 set.
//
// readPacket keeps what it is given and decodes at most one frame per call:
// frames that follow stay buffered for later calls, which may pass an empty
// array. Bytes before a start byte are dropped; a 0x06 restarts the frame, a
// 0x02 does not. A frame with a wrong check byte is dropped with the debug
// message "Bad Checksum: "; an escape of another byte is reported as "Unknown
// escaped character: " and decoded anyway. A frame whose opcode has no packet
// class, or whose payload does not fill the packet, is dropped silently, and so
// is a partial frame that grows beyond any frame's length. writePacket always
// writes command frames.
class VELTRANE_COMMON_EXPORT MoogProtocol : public QObject, public Common::IProtocol
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(MoogProtocol)

public:
    explicit MoogProtocol(QObject *parent = nullptr);
    ~MoogProtocol() override;

    // This object's handler for an opcode (`type` & 0xFF); null for an opcode
    // without a packet class.
    Common::IPacketHandler *packetHandler(int type) override;

public slots:
    // The next packet decoded from what earlier calls and `data` brought, after
    // it has been told to its class handler and then to this object's handler
    // for its opcode; null when no frame completed or the frame was dropped.
    // `data` is not changed.
    Common::IPacketPointer readPacket(QObject *sender, QByteArray &data) override;
    // The command frame of `packet`; empty for a null packet.
    QByteArray writePacket(QObject *sender, const Common::IPacket *packet) override;

private:
    QScopedPointer<MoogProtocolPrivate> d_ptr;
};

} // namespace Moog
} // namespace Veltrane
