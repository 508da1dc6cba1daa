#pragma once

#include "devicemanager/drivers/moog/ptcr96/packetstreams/moogpacketstream.h"
#include "devicemanager/ipacket.h"

#include <QByteArray>
#include <QMap>

namespace Veltrane {
namespace Moog {

class MoogProtocolPrivate
{
public:
    static constexpr char CommandStart = 0x02;
    static constexpr char End = 0x03;
    static constexpr char ResponseStart = 0x06;
    static constexpr char Escape = 0x1B;
    // Longer than any frame, escaped: a partial frame that grows beyond this
    // is dropped.
    static constexpr int MaxFrameLength = 4096;

    MoogProtocolPrivate();
    ~MoogProtocolPrivate();

    // Whether `byte` is sent escaped.
    static bool isSpecial(char byte);
    // Undoes the escaping of a frame, from its last byte to its first.
    static void unescape(QByteArray &frame);

    QByteArray writeFrame(const Common::IPacket *packet);
    // Decodes at most one frame; the packet belongs to the caller.
    Common::IPacket *readPacket(const QByteArray &data);

    // One handler per opcode, owned.
    QMap<int, Common::IPacketHandler *> handlers;
    QByteArray receiveBuffer;
    MoogPacketStream readStream;
    MoogPacketStream writeStream;
};

} // namespace Moog
} // namespace Veltrane
