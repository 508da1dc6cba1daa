#include "devicemanager/drivers/eoi/dacu/dacuprotocol.h"
#include "devicemanager/drivers/eoi/dacu/dacuprotocol_p.h"
#include "devicemanager/drivers/eoi/dacu/dacuregistry.h"

#include <algorithm>

namespace Veltrane {
namespace Dacu {

namespace {

constexpr char SyncByte = char(0xCC);
constexpr int HeaderSize = 4; // sequence, sync, type
constexpr int SyncIndex = 2;
constexpr int MinimumFrameSize = 32;

// The longest frame a registered packet makes, padding aside: no more of the
// receive buffer is needed to decode one frame.
int longestFrame()
{
    static const int longest = [] {
        int payload = 0;
        for (const Common::IPacket *prototype : packetRegistry()) {
            DacuPacketStream stream;
            prototype->write(&stream);
            payload = std::max(payload, stream.toStream().size());
        }
        return HeaderSize + payload + 1;
    }();
    return longest;
}

quint8 sumOf(const char *bytes, int count)
{
    quint8 sum = 0;
    for (int i = 0; i < count; ++i)
        sum += quint8(bytes[i]);
    return sum;
}

} // namespace

Common::IPacket *DacuProtocolPrivate::readFrame()
{
    const Common::IPacket *prototype = nullptr;
    for (;;) {
        // Line up the first sync byte with two bytes before it for the sequence.
        if (receiveBuffer.size() > 3) {
            const int sync = receiveBuffer.indexOf(SyncByte, SyncIndex);
            receiveBuffer.skip(sync < 0 ? receiveBuffer.size() - SyncIndex : sync - SyncIndex);
        }

        stream.fromStream(receiveBuffer.peek(longestFrame()));
        quint16 sequence = 0;
        quint8 sync = 0;
        quint8 type = 0;
        if (!stream.read(QStringLiteral("sequence"), sequence)
            || !stream.read(QStringLiteral("sync"), sync)
            || !stream.read(QStringLiteral("type"), type))
            return nullptr;

        prototype = packetRegistry().value(type);
        if (char(sync) == SyncByte && prototype)
            break;
        // Not the frame of a known packet (an unknown message, or a 0xCC inside
        // a sequence number or payload): look past this sync byte. Dropping
        // only the byte before it keeps a frame that starts one or two bytes
        // later, as when the low byte of its sequence number is 0xCC.
        receiveBuffer.skip(1);
    }

    std::unique_ptr<Common::IPacket> packet(prototype->clone());
    const int payloadStart = stream.toStream().size();
    if (packet->read(&stream) != 0)
        return nullptr; // the rest of the frame has not come yet
    const int payloadSize = payloadStart - stream.toStream().size();
    quint8 checksum = 0;
    if (!stream.read(QStringLiteral("checksum"), checksum))
        return nullptr;

    const quint8 sum =
        sumOf(receiveBuffer.data() + SyncIndex, HeaderSize - SyncIndex + payloadSize);
    receiveBuffer.skip(HeaderSize + payloadSize + 1);
    return sum == checksum ? packet.release() : nullptr;
}

DacuProtocol::DacuProtocol(QObject *parent) : QObject(parent), d_ptr(new DacuProtocolPrivate)
{
    Q_D(DacuProtocol);
    for (unsigned int type : packetRegistry().keys())
        d->handlers[int(type)].reset(new Common::IPacketHandler);
}

DacuProtocol::~DacuProtocol() = default;

Common::IPacketHandler *DacuProtocol::packetHandler(int type)
{
    Q_D(DacuProtocol);
    const auto found = d->handlers.find(type & 0xFF);
    return found == d->handlers.end() ? nullptr : found->second.get();
}

Common::IPacketPointer DacuProtocol::readPacket(QObject *sender, QByteArray &data)
{
    Q_D(DacuProtocol);
    d->receiveBuffer.append(data);
    return dispatchPacket(sender, d->readFrame());
}

QByteArray DacuProtocol::writePacket(QObject *, const Common::IPacket *packet)
{
    Q_D(DacuProtocol);
    d->stream.clear();
    if (!packet)
        return QByteArray();

    d->stream.write(QStringLiteral("sequence"), d->sequence);
    d->stream.write(QStringLiteral("sync"), quint8(SyncByte));
    d->stream.write(QStringLiteral("type"), quint8(packet->type()));
    if (packet->write(&d->stream) != 0)
        return QByteArray();
    const QByteArray header = d->stream.toStream();
    d->stream.write(QStringLiteral("checksum"),
                    sumOf(header.constData() + SyncIndex, header.size() - SyncIndex));
    QByteArray frame = d->stream.toStream();
    if (frame.size() < MinimumFrameSize)
        frame.append(MinimumFrameSize - frame.size(), '\0');
    ++d->sequence;
    return frame;
}

} // namespace Dacu
} // namespace Veltrane
