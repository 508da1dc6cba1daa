// The transmitter protocol reader over bytes from a device, fed in chunks of
// random sizes drawn from the input itself, so every input replays alike.
// The chunking must not change the packets decoded nor the console text.
// Every Set packet decoded must come back unchanged through a frame of its
// own.

#include "fuzzinput.h"
#include "devicemanager/drivers/veltrane/tx/txprotocol.h"
#include "devicemanager/drivers/veltrane/tx/txregistry.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

using Veltrane::Common::IPacketHandler;
using Veltrane::Common::IPacketPointer;
using Veltrane::Fuzz::check;
using Veltrane::Tx::TxProtocol;

namespace {

QString describe(const IPacketPointer &packet)
{
    return packet->name() + QLatin1Char(' ') + packet->dump();
}

void checkPacket(const IPacketPointer &packet)
{
    check(Veltrane::Tx::packetRegistry().contains(quint16(packet->type())));
    check(packet->dump().endsWith(QLatin1String("\r\n")));
    if (!packet->name().startsWith(QLatin1String("Set ")))
        return; // a Get packet is sent as the query

    TxProtocol writer;
    QByteArray frame = writer.writePacket(nullptr, packet.data());
    if (frame.isEmpty())
        return; // a decimal value too long for its length byte
    TxProtocol reader;
    const IPacketPointer again = reader.readPacket(nullptr, frame);
    check(again && describe(again) == describe(packet));
}

struct Outcome
{
    QStringList packets;
    QByteArray console;

    bool operator==(const Outcome &other) const
    {
        return packets == other.packets && console == other.console;
    }
};

Outcome feed(const QByteArray &input, bool chunked)
{
    TxProtocol protocol;
    Outcome outcome;
    QObject::connect(&protocol, &TxProtocol::onConsoleData,
                     [&outcome](const QByteArray &text) { outcome.console += text; });
    for (unsigned short tag : Veltrane::Tx::packetRegistry().keys()) {
        QObject::connect(protocol.packetHandler(tag), &IPacketHandler::onPacket,
                         [&outcome](QObject *, IPacketPointer packet) {
                             checkPacket(packet);
                             outcome.packets << describe(packet);
                         });
    }

    if (chunked) {
        for (QByteArray chunk : Veltrane::Fuzz::chunksOf(input, 40))
            protocol.readPacket(nullptr, chunk);
    } else {
        QByteArray all = input;
        protocol.readPacket(nullptr, all);
    }
    // Past frames with a bad checksum: each call gets past at least one.
    QByteArray empty;
    for (int i = 0; i <= input.size() / 4; ++i)
        protocol.readPacket(nullptr, empty);

    check(outcome.console.size() <= input.size());
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    check(feed(input, true) == feed(input, false));
    return 0;
}
