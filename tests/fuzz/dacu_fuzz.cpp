// The DACU protocol reader over bytes from a device, fed in chunks of random
// sizes drawn from the input itself, so every input replays alike. A program
// calls again with an empty array while packets come; the chunking must not
// change which packets are decoded. Every packet decoded must be of a known
// type and come back unchanged through a frame of its own in a stream.

#include "fuzzinput.h"
#include "devicemanager/drivers/eoi/dacu/dacuprotocol.h"
#include "devicemanager/drivers/eoi/dacu/dacuregistry.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

using Veltrane::Common::IPacketPointer;
using Veltrane::Dacu::DacuProtocol;
using Veltrane::Fuzz::check;

namespace {

QString describe(const IPacketPointer &packet)
{
    return QString::number(packet->type(), 16) + QLatin1Char(' ') + packet->dump();
}

void checkPacket(const IPacketPointer &packet)
{
    check(Veltrane::Dacu::packetRegistry().contains(packet->type()));
    check(!packet->name().isEmpty() && packet->dump().endsWith(QLatin1String("\r\n")));

    // Behind a frame of its own writer, so that the reader knows which
    // sequence number comes next, and before another, so that a payload that
    // also reads as a frame two bytes on is complete both ways.
    DacuProtocol writer;
    const Veltrane::Common::IPacket *status = Veltrane::Dacu::packetRegistry().value(0x04);
    QByteArray frames = writer.writePacket(nullptr, status);
    const QByteArray frame = writer.writePacket(nullptr, packet.data());
    check(frame.size() == 32);
    frames += frame + writer.writePacket(nullptr, status);
    DacuProtocol reader;
    QByteArray empty;
    check(reader.readPacket(nullptr, frames));
    const IPacketPointer again = reader.readPacket(nullptr, empty);
    check(again && describe(again) == describe(packet));
}

QStringList feed(const QByteArray &input, bool chunked)
{
    DacuProtocol protocol;
    QStringList packets;
    QByteArray empty;
    const auto take = [&](IPacketPointer packet) {
        for (; packet; packet = protocol.readPacket(nullptr, empty)) {
            checkPacket(packet);
            packets << describe(packet);
        }
    };

    if (chunked) {
        for (QByteArray chunk : Veltrane::Fuzz::chunksOf(input, 40))
            take(protocol.readPacket(nullptr, chunk));
    } else {
        QByteArray all = input;
        take(protocol.readPacket(nullptr, all));
    }
    // Past frames that were dropped: each call moves on by at least one byte
    // or finds nothing complete.
    for (int i = 0; i <= input.size(); ++i)
        take(protocol.readPacket(nullptr, empty));
    return packets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    check(feed(input, true) == feed(input, false));
    return 0;
}
