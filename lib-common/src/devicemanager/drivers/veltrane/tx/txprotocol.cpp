/*
 * Turns packets into frames for sending and cuts received bytes back into frames and console text.
 * For sending, the packet writes its item to the write stream, the checksum is appended and the
 * header goes in front. Received bytes collect in a buffer that lasts between calls; a complete
 * frame whose sum matches moves to the read stream, where readItems() looks up a prototype by tag,
 * clones it, lets the clone read its fields and dispatches it.
 */
#include "devicemanager/drivers/veltrane/tx/txprotocol.h"
#include "devicemanager/drivers/veltrane/tx/txprotocol_p.h"
#include "devicemanager/drivers/veltrane/tx/txregistry.h"

#include <limits>
#include <memory>

namespace Veltrane {
namespace Tx {

namespace {

constexpr char StartByte = 0x01;
constexpr char SecondHeaderByte = 0x53;
constexpr int HeaderSize = 4; // start, second byte, length
constexpr int ChecksumSize = 2;

// The sum wraps at 65536. The cast to quint8 matters because char may be signed: a byte 0xFF has
// to add 255, not -1.
quint16 sumOf(const char *bytes, int count)
{
    quint16 sum = 0;
    for (int i = 0; i < count; ++i)
        sum += quint8(bytes[i]);
    return sum;
}

} // namespace

TxProtocol::TxProtocol(QObject *parent) : QObject(parent), d_ptr(new TxProtocolPrivate)
{
    Q_D(TxProtocol);
    connect(d, &TxProtocolPrivate::onConsoleData, this, &TxProtocol::onConsoleData);
    for (unsigned short tag : packetRegistry().keys())
        d->handlers[tag].reset(new Common::IPacketHandler);
}

// Defined here, where TxProtocolPrivate is a complete type, because QScopedPointer has to delete
// it.
TxProtocol::~TxProtocol() = default;

Common::IPacketHandler *TxProtocol::packetHandler(int type)
{
    Q_D(TxProtocol);
    // find() leaves the map as it is, whereas operator[] would add an empty entry for an unknown
    // tag.
    const auto found = d->handlers.find(type);
    return found == d->handlers.end() ? nullptr : found->second.get();
}

QByteArray TxProtocol::writePacket(QObject *, const Common::IPacket *packet)
{
    Q_D(TxProtocol);
    d->writeStream.clear();
    if (!packet || packet->write(&d->writeStream) != 0)
        return QByteArray();

    const QByteArray payload = d->writeStream.toStream();
    // The payload copy is taken before this write, so the sum covers the items alone; the second
    // copy also holds the checksum, which the frame's length counts.
    d->writeStream.write(QStringLiteral("checksum"), sumOf(payload.constData(), payload.size()));
    const QByteArray items = d->writeStream.toStream();
    if (items.size() > std::numeric_limits<quint16>::max())
        return QByteArray();

    QByteArray frame;
    frame.reserve(HeaderSize + items.size());
    frame.append(StartByte);
    frame.append(SecondHeaderByte);
    // High byte first: a size of 300 (0x012C) goes out as 0x01, 0x2C.
    frame.append(char(items.size() >> 8));
    frame.append(char(items.size()));
    frame.append(items);
    return frame;
}

Common::IPacketPointer TxProtocol::readPacket(QObject *sender, QByteArray &data)
{
    Q_D(TxProtocol);
    Common::FieldBuffer &buffer = d->receiveBuffer;
    buffer.append(data);

    Common::IPacketPointer result;
    QByteArray console;
    while (!buffer.isEmpty()) {
        const int start = buffer.indexOf(StartByte);
        // With no start byte, all buffered bytes are console text; the buffer is then empty and
        // the size test below ends the loop.
        const int text = start < 0 ? buffer.size() : start;
        console.append(buffer.data(), text);
        buffer.skip(text);

        if (buffer.size() < HeaderSize)
            break;
        const int length = buffer.at(2) << 8 | buffer.at(3);
        if (buffer.size() < HeaderSize + length)
            break; // the rest of the frame has not come yet
        if (length < ChecksumSize) {
            // No room for a checksum: not a frame.
            buffer.skip(HeaderSize + length);
            break;
        }

        // Cannot go negative, since lengths 0 and 1 have left the loop above.
        const int payloadSize = length - ChecksumSize;
        const char *payload = buffer.data() + HeaderSize;
        const quint16 checksum = quint16(buffer.at(HeaderSize + payloadSize) << 8
                                         | buffer.at(HeaderSize + payloadSize + 1));
        const bool valid = sumOf(payload, payloadSize) == checksum;
        // The payload pointer leads into the receive buffer, so the sum and this copy have to come
        // before skip().
        if (valid)
            d->readStream.fromStream(QByteArray(payload, payloadSize));
        buffer.skip(HeaderSize + length);
        if (!valid)
            break; // the frames behind it wait for the next call
        readItems(sender, result);
    }

    if (!console.isEmpty())
        emit d->onConsoleData(console);
    return result;
}

void TxProtocol::readItems(QObject *sender, Common::IPacketPointer &packet)
{
    Q_D(TxProtocol);
    TxPacketStream &stream = d->readStream;
    // An item that ends past the frame ends the frame: its bytes and any after
    // them are dropped, as is a last byte too short for a tag.
    while (stream.size() >= int(sizeof(quint16))) {
        // Cleared per item, so a skipped or failed item leaves null; a frame without items keeps
        // the packet of the frame before it.
        packet.reset();
        unsigned short tag = 0;
        stream.read(QStringLiteral("tag"), tag);

        const Common::IPacket *prototype = packetRegistry().value(tag);
        if (!prototype) {
            unsigned char length = 0;
            // Room for the longest value a length byte can announce, 255 bytes.
            char value[std::numeric_limits<unsigned char>::max()];
            if (!stream.read(QStringLiteral("length"), length)
                || !stream.read(QStringLiteral("value"), value, length))
                break;
            continue;
        }

        // The registry's prototype is shared and const, so the fields are read into a clone.
        std::unique_ptr<Common::IPacket> decoded(prototype->clone());
        if (decoded->read(&stream) != 0)
            break; // dropped: it reaches no listener
        packet = dispatchPacket(sender, decoded.release());
    }
    stream.clear();
}

} // namespace Tx
} // namespace Veltrane
