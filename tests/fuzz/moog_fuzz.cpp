// The Moog PTCR-96 reader over bytes from a positioner, fed in chunks of
// random sizes. The chunking is drawn from the input itself, so every input
// replays alike. Chunking must not change what is decoded (for inputs shorter
// than the longest partial frame the reader keeps), and every decoded packet
// must survive being written and read again unchanged.

#include "devicemanager/drivers/moog/ptcr96/protocols/moogprotocol.h"
#include "fuzzinput.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <typeinfo>

using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketPointer;
using Veltrane::Fuzz::check;
using Veltrane::Moog::MoogProtocol;

namespace {

// The reader's debug messages on bad frames are expected here.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Written again and read again, a packet gives the same class and bytes.
QString checked(const IPacketPointer &packet)
{
    MoogProtocol protocol;
    const QString name = packet->name();
    packet->dump();
    check(packet->uri().isEmpty());
    QByteArray frame = protocol.writePacket(nullptr, packet.data());
    check(frame.size() >= 5 && frame.at(0) == 0x02 && frame.endsWith(char(0x03)));
    for (char start : {char(0x02), char(0x06)}) {
        QByteArray again = frame;
        again[0] = start;
        const IPacketPointer reread = protocol.readPacket(nullptr, again);
        const IPacket *original = packet.data();
        const IPacket *copy = reread.data();
        if (copy && typeid(*copy) == typeid(*original)) {
            check(protocol.writePacket(nullptr, reread.data()) == frame);
            return name + QString::fromLatin1(frame.toHex());
        }
    }
    check(false);
    return QString();
}

QList<QString> feed(const QByteArray &input, bool chunked)
{
    MoogProtocol protocol;
    QList<QString> decoded;
    const auto take = [&](QByteArray bytes) {
        const IPacketPointer packet = protocol.readPacket(nullptr, bytes);
        if (packet)
            decoded << checked(packet);
    };

    if (chunked)
        Veltrane::Fuzz::feedInChunks(input, 48, take);
    else
        take(input);
    // Each call takes at most one frame, which ends with an end byte.
    for (int left = input.count(char(0x03)) + 1; left > 0; --left)
        take(QByteArray());
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(quiet);
    Q_UNUSED(previous)
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QList<QString> chunked = feed(input, true);
    if (input.size() <= 4096)
        check(feed(input, false) == chunked);
    return 0;
}
