#pragma once

#include "devicemanager/drivers/moog/ptcr96/packetstreams/moogpacketstream.h"
#include "devicemanager/ipacket.h"

#include <QByteArray>
#include <QString>

#include <typeinfo>

namespace Veltrane {
namespace Test {

// "02 00 35" -> bytes; spaces are ignored.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Bytes -> "02 00 35".
inline QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// A frame built here, apart from the protocol's own writer: start byte,
// address, opcode, payload, check byte, end byte, escaped in between.
inline QByteArray moogFrame(char start, quint8 opcode, const QByteArray &payload, quint8 address = 0)
{
    QByteArray body = QByteArray(1, char(address)) + char(opcode) + payload;
    char lrc = 0;
    for (char c : body)
        lrc ^= c;
    body += lrc;
    QByteArray frame(1, start);
    for (char c : body) {
        const quint8 b = quint8(c);
        if (b == 0x02 || b == 0x03 || b == 0x06 || b == 0x15 || b == 0x1B)
            frame += char(0x1B) + QByteArray(1, char(b | 0x80));
        else
            frame += c;
    }
    return frame + char(0x03);
}

// Whether a packet is of class T itself.
template <class T>
bool isA(const Common::IPacket *packet)
{
    return packet && typeid(*packet) == typeid(T);
}

template <class T>
bool isA(const Common::IPacketPointer &packet)
{
    return isA<T>(packet.data());
}

// The fields a packet writes, as hex text.
inline QString payloadOf(const Common::IPacket &packet)
{
    Moog::MoogPacketStream stream;
    packet.write(&stream);
    return hexText(stream.toStream());
}

} // namespace Test
} // namespace Veltrane
