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

DacuProtocolPrivate::Reading DacuProtocolPrivate::readAt(int start)
{
    Reading reading;
    stream.fromStream(receiveBuffer.peek(start, longestFrame()));
    quint8 sync = 0;
    quint8 type = 0;
    if (!stream.read(QStringLiteral("sequence"), reading.sequence)
        || !stream.read(QStringLiteral("sync"), sync) || !stream.read(QStringLiteral("type"), type))
        return reading;

    const Common::IPacket *prototype = packetRegistry().value(type);
    if (char(sync) != SyncByte || !prototype) {
        reading.state = Reading::NotAFrame;
        return reading;
    }

    std::unique_ptr<Common::IPacket> packet(prototype->clone());
    const int payloadStart = stream.toStream().size();
    quint8 checksum = 0;
    if (packet->read(&stream) != 0)
        return reading; // the rest of the frame has not come yet
    const int payloadSize = payloadStart - stream.toStream().size();
    if (!stream.read(QStringLiteral("checksum"), checksum))
        return reading;

    reading.length = HeaderSize + payloadSize + 1;
    const quint8 sum =
        sumOf(receiveBuffer.data() + start + SyncIndex, HeaderSize - SyncIndex + payloadSize);
    if (sum == checksum) {
        reading.state = Reading::Good;
        reading.packet = std::move(packet);
    } else {
        reading.state = Reading::Bad;
    }
    return reading;
}

bool DacuProtocolPrivate::startsFrame(int index) const
{
    return receiveBuffer.size() > index + 1 && char(receiveBuffer.at(index)) == SyncByte
           && packetRegistry().contains(receiveBuffer.at(index + 1));
}

bool DacuProtocolPrivate::follows(quint16 sequence) const
{
    return hasDelivered && sequence == quint16(lastDelivered + 1);
}

Common::IPacket *DacuProtocolPrivate::readFrame()
{
    for (;;) {
        // Line up the first sync byte with two bytes before it for the sequence.
        if (receiveBuffer.size() > 3) {
            const int sync = receiveBuffer.indexOf(SyncByte, SyncIndex);
            receiveBuffer.skip(sync < 0 ? receiveBuffer.size() - SyncIndex : sync - SyncIndex);
        }

        Reading frame = readAt(0);
        if (frame.state == Reading::Incomplete)
            return nullptr;

        bool take = frame.state == Reading::Good;
        // A sync byte and a registered type right after the type byte: either
        // this payload begins with them, or this sync and type byte are the
        // sequence number of a frame two bytes on. Should both readings check
        // out, this one is taken only when it continues the sequence
        // delivered last, and otherwise the later one, which is read next.
        // So a frame that continues the sequence is taken at once; any other
        // waits until the later reading is complete.
        if (take && !follows(frame.sequence) && startsFrame(SyncIndex + 2)) {
            const Reading later = readAt(SyncIndex);
            if (later.state == Reading::Incomplete)
                return nullptr;
            take = later.state != Reading::Good;
        }

        if (!take) {
            // Not the frame of a known packet (an unknown message, a 0xCC
            // inside a sequence number or payload, or a frame that fails its
            // checksum): look past this sync byte. Dropping only the byte
            // before it keeps a frame that starts one or two bytes later, as
            // when the sequence number of the frame holds this 0xCC.
            receiveBuffer.skip(1);
            continue;
        }

        receiveBuffer.skip(frame.length);
        hasDelivered = true;
        lastDelivered = frame.sequence;
        return frame.packet.release();
    }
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
