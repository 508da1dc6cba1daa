/*
 * Turns packets into command frames and a received byte stream back into packets. Received bytes
 * collect in a buffer that lives from call to call; a complete frame is cut out of it, unescaped,
 * checked and read into a clone of the prototype that its start byte and opcode select, and the
 * result goes to the dispatcher. Writing runs the other way: the check byte is computed over the
 * plain bytes and then escaped with them, so reading has to unescape before it checks.
 */
#include "devicemanager/drivers/moog/ptcr96/protocols/moogprotocol.h"
#include "devicemanager/drivers/moog/ptcr96/moogregistry_p.h"
#include "devicemanager/drivers/moog/ptcr96/protocols/moogprotocol_p.h"

#include <QDebug>
#include <QtAlgorithms>

#include <memory>

namespace Veltrane {
namespace Moog {

MoogProtocolPrivate::MoogProtocolPrivate()
{
    for (int opcode : moogOpcodes())
        handlers.insert(opcode, new Common::IPacketHandler);
}

MoogProtocolPrivate::~MoogProtocolPrivate()
{
    qDeleteAll(handlers);
}

bool MoogProtocolPrivate::isSpecial(char byte)
{
    return byte == CommandStart || byte == End || byte == ResponseStart || byte == 0x15 || byte == Escape;
}

void MoogProtocolPrivate::unescape(QByteArray &frame)
{
    // Backwards, so that an escaped escape (1B 9B) comes out as one 1B.
    for (int i = frame.size() - 1; i >= 0; --i) {
        if (frame.at(i) != Escape)
            continue;
        frame.remove(i, 1);
        // An escape with nothing behind it has no byte to decode and simply disappears.
        if (i >= frame.size())
            continue;
        const char byte = char(frame.at(i) & 0x7F);
        if (!isSpecial(byte))
            qDebug() << "Unknown escaped character: " << byte;
        frame[i] = byte;
    }
}

QByteArray MoogProtocolPrivate::writeFrame(const Common::IPacket *packet)
{
    // The stream is shared by successive calls, so the previous payload has to go first.
    writeStream.clear();
    packet->write(&writeStream);
    const QByteArray payload = writeStream.toStream();

    QByteArray body;
    body.reserve(payload.size() + 3);
    body.append('\0'); // address
    body.append(char(packet->type() & 0xFF));
    body.append(payload);
    // For type 0x31 without a payload the body is 00 31 and the check byte 31, which gives the
    // frame 02 00 31 31 03.
    char lrc = 0;
    for (char byte : qAsConst(body))
        lrc ^= byte;
    body.append(lrc);

    QByteArray frame;
    frame.reserve(2 * body.size() + 2);
    frame.append(CommandStart);
    // The check byte is escaped like the rest: a 03 goes out as 1B 83, since a plain 03 would end
    // the frame early.
    for (char byte : qAsConst(body)) {
        if (isSpecial(byte)) {
            frame.append(Escape);
            frame.append(char(byte | 0x80));
        } else {
            frame.append(byte);
        }
    }
    frame.append(End);
    return frame;
}

Common::IPacket *MoogProtocolPrivate::readPacket(const QByteArray &data)
{
    receiveBuffer += data;
    // This pointer holds only until the buffer changes, so the scan finishes before anything is
    // removed.
    const char *bytes = receiveBuffer.constData();
    const int size = receiveBuffer.size();

    int start = 0;
    while (start < size && bytes[start] != ResponseStart && bytes[start] != CommandStart)
        ++start;
    if (start == size) {
        receiveBuffer.clear();
        return nullptr;
    }
    int end = start + 1;
    for (; end < size && bytes[end] != End; ++end) {
        if (bytes[end] == ResponseStart)
            start = end;
    }
    if (end == size) {
        if (size - start > MaxFrameLength)
            receiveBuffer.clear();
        else
            receiveBuffer.remove(0, start);
        return nullptr;
    }

    QByteArray frame = receiveBuffer.mid(start, end - start + 1);
    // Removed before any check, so that a bad frame is not met again; bytes behind its end byte
    // stay for the next call.
    receiveBuffer.remove(0, end + 1);
    unescape(frame);

    const int length = frame.size();
    // Five bytes are not payload: three in front and two behind. A frame of 7 bytes leaves 2, from
    // index 3.
    readStream.fromStream(length > 5 ? frame.mid(3, length - 5) : QByteArray());
    char lrc = 0;
    for (int i = 1; i <= length - 3; ++i)
        lrc ^= frame.at(i);
    if (lrc != frame.at(length - 2)) {
        qDebug() << "Bad Checksum: " << data.toHex();
        return nullptr;
    }
    // Start, address, opcode, check byte and end at the least.
    if (length < 5)
        return nullptr;

    const int opcode = quint8(frame.at(2));
    const Common::IPacket *prototype =
        frame.at(0) == CommandStart ? moogCommandPrototype(opcode) : moogResponsePrototype(opcode);
    if (!prototype)
        return nullptr;
    // The prototype serves every frame of its opcode, so a clone is filled; the unique_ptr frees
    // it if reading fails.
    std::unique_ptr<Common::IPacket> packet(prototype->clone());
    if (packet->read(&readStream) != 0)
        return nullptr;
    return packet.release();
}

MoogProtocol::MoogProtocol(QObject *parent) : QObject(parent), d_ptr(new MoogProtocolPrivate)
{
}

MoogProtocol::~MoogProtocol() = default;

Common::IPacketHandler *MoogProtocol::packetHandler(int type)
{
    Q_D(MoogProtocol);
    return d->handlers.value(type & 0xFF);
}

Common::IPacketPointer MoogProtocol::readPacket(QObject *sender, QByteArray &data)
{
    Q_D(MoogProtocol);
    return dispatchPacket(sender, d->readPacket(data));
}

QByteArray MoogProtocol::writePacket(QObject *, const Common::IPacket *packet)
{
    Q_D(MoogProtocol);
    if (!packet)
        return QByteArray();
    return d->writeFrame(packet);
}

} // namespace Moog
} // namespace Veltrane
