/*
 * Turns packets into frames with a type and a length in front, and back again. To write, a packet
 * passes its payload's fields to the stream and the protocol adds the header; to read, the
 * protocol cuts one frame from its buffer, clones the prototype for its type and lets the clone
 * read its fields. The stream ignores field names, so only order and width tie a write to its
 * read. One stream member serves both directions, and each use first replaces its contents.
 */
#pragma once

// A small protocol built on the packet framework, as the protocol stacks build
// theirs: a stream, two packet classes and a protocol object.

#include "devicemanager/ipacket.h"
#include "devicemanager/ipacketstream.h"
#include "devicemanager/iprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QtEndian>

#include <cstring>

namespace Veltrane {
namespace Test {

// Big-endian, every type at its natural width; no groups.
class TestStream : public Common::IPacketStream
{
public:
    void clear() override { m_bytes.clear(); }
    // Gives the bytes not yet read, without consuming them: after a successful read of a short,
    // two fewer remain.
    QByteArray toStream() const override { return m_bytes; }
    void fromStream(QByteArray bytes) override { m_bytes = bytes; }
    void append(QByteArray bytes) override { m_bytes += bytes; }

    bool beginArrayRead(const QString &, int &count) override
    {
        // Clears the count as well as failing, so a loop bounded by it does not run.
        count = 0;
        return false;
    }
    bool endArrayRead(const QString &) override { return false; }
    bool beginObjectRead(const QString &) override { return false; }
    bool endObjectRead(const QString &) override { return false; }

    bool read(const QString &, char *data, int length) override
    {
        // Checked before anything is copied, so a refused read takes no bytes. A length of 0
        // succeeds if data is not null.
        if (!data || length < 0 || m_bytes.size() < length)
            return false;
        std::memcpy(data, m_bytes.constData(), size_t(length));
        m_bytes.remove(0, length);
        return true;
    }
    // The type of the reference decides how many bytes are taken, so a field must be read with the
    // same type it was written with.
    bool read(const QString &, double &value) override { return take(value); }
    bool read(const QString &, float &value) override { return take(value); }
    bool read(const QString &, qint64 &value) override { return take(value); }
    bool read(const QString &, int &value) override { return take(value); }
    bool read(const QString &, short &value) override { return take(value); }
    bool read(const QString &, signed char &value) override { return take(value); }
    bool read(const QString &, quint64 &value) override { return take(value); }
    bool read(const QString &, unsigned int &value) override { return take(value); }
    bool read(const QString &, unsigned short &value) override { return take(value); }
    bool read(const QString &, unsigned char &value) override { return take(value); }

    // Group writes leave no trace while the group reads above answer false, so payloads using this
    // stream have to be flat lists of fields.
    void beginArrayWrite(const QString &, int) override {}
    void endArrayWrite(const QString &) override {}
    void beginObjectWrite(const QString &) override {}
    void endObjectWrite(const QString &) override {}

    void write(const QString &, const char *data, int length) override
    {
        if (data && length > 0)
            m_bytes.append(data, length);
    }
    void write(const QString &, const double &value) override { put(value); }
    void write(const QString &, const float &value) override { put(value); }
    void write(const QString &, const qint64 &value) override { put(value); }
    void write(const QString &, const int &value) override { put(value); }
    void write(const QString &, const short &value) override { put(value); }
    void write(const QString &, const signed char &value) override { put(value); }
    void write(const QString &, const quint64 &value) override { put(value); }
    void write(const QString &, const unsigned int &value) override { put(value); }
    void write(const QString &, const unsigned short &value) override { put(value); }
    void write(const QString &, const unsigned char &value) override { put(value); }

private:
    template <typename T>
    bool take(T &value)
    {
        // On a short stream both the value and the remaining bytes stay as they were.
        if (m_bytes.size() < int(sizeof(T)))
            return false;
        value = qFromBigEndian<T>(m_bytes.constData());
        // Taking the bytes off the front puts the next field at offset 0 for the next read.
        m_bytes.remove(0, int(sizeof(T)));
        return true;
    }

    template <typename T>
    void put(T value)
    {
        char bytes[sizeof(T)];
        // The width is that of T, not of the number: 1200 as a short becomes the two bytes 04 B0,
        // as an int it would take four.
        qToBigEndian<T>(value, bytes);
        m_bytes.append(bytes, int(sizeof(T)));
    }

    QByteArray m_bytes;
};

// What a protocol's packet template supplies, for one payload.
template <unsigned int Type, class Payload, class Derived>
class TestPacket : public Common::IPacket
{
public:
    // Derived is passed in as a template argument so that this base can create the final class.
    // The new packet has default contents and belongs to the caller.
    Common::IPacket *clone() const override { return new Derived; }
    // Looked up by class, so all packets of one Derived share the handler, clones included.
    Common::IPacketHandler *handler() override { return Common::classPacketHandler<Derived>(); }
    unsigned int type() const override { return Type; }
    int write(Common::IPacketStream *stream) const override
    {
        if (!stream)
            return -1;
        // Field writes return nothing, so with a stream present the answer is 0.
        payload.write(*stream);
        return 0;
    }
    int read(Common::IPacketStream *stream) override
    {
        // The null check comes first and keeps the stream from being dereferenced. When a later
        // field is missing, the fields read before it keep their new values, so a packet whose
        // read failed should be thrown away.
        return stream && payload.read(*stream) ? 0 : -1;
    }

    // The braces zero the fields, which the payload structs themselves leave without initial
    // values.
    Payload payload{};
};

// A plain aggregate, so that tests can assign all three fields at once in this order.
struct Position
{
    double pan;
    short tilt;
    unsigned char flags;

    void write(Common::IPacketStream &stream) const
    {
        // The order here is the layout of the payload and must match read(): pan in bytes 0 to 7,
        // tilt in 8 and 9, flags in 10.
        stream.write(QStringLiteral("pan"), pan);
        stream.write(QStringLiteral("tilt"), tilt);
        stream.write(QStringLiteral("flags"), flags);
    }
    bool read(Common::IPacketStream &stream)
    {
        // && runs from left to right and stops at the first field that cannot be read.
        return stream.read(QStringLiteral("pan"), pan) && stream.read(QStringLiteral("tilt"), tilt)
               && stream.read(QStringLiteral("flags"), flags);
    }
};

struct Version
{
    unsigned int build;

    void write(Common::IPacketStream &stream) const { stream.write(QStringLiteral("build"), build); }
    bool read(Common::IPacketStream &stream) { return stream.read(QStringLiteral("build"), build); }
};

// The value 0x31 is repeated in packetHandler() and readPacket(), so changing it here alone would
// break both.
class PositionPacket : public TestPacket<0x31, Position, PositionPacket>
{
public:
    QString name() override { return QStringLiteral("Position"); }
    QString dump() override
    {
        return QStringLiteral("pan = %1\r\ntilt = %2\r\n").arg(payload.pan).arg(payload.tilt);
    }
};

class VersionPacket : public TestPacket<0x52, Version, VersionPacket>
{
public:
    QString name() override { return QStringLiteral("Version"); }
    QString dump() override { return QStringLiteral("build = %1\r\n").arg(payload.build); }
};

// Frames: type byte, payload length byte, payload. Keeps one handler, for
// PositionPacket's type only; decodes one frame per call.
class TestProtocol : public QObject, public Common::IProtocol
{
    Q_OBJECT

public:
    explicit TestProtocol(QObject *parent = nullptr) : QObject(parent) {}

    Common::IPacketHandler *packetHandler(int type) override
    {
        // Null for other types, which callers must expect. The handler is a member, so the pointer
        // is valid only as long as the protocol.
        return type == 0x31 ? &m_positionHandler : nullptr;
    }

public slots:
    Common::IPacketPointer readPacket(QObject *sender, QByteArray &data) override
    {
        // Input may arrive in pieces, so it is collected across calls. If it brings two frames,
        // the second stays buffered until the next call, which may pass empty data.
        m_buffer += data;
        // The size test comes first, so at(1) is reached only if a length byte exists. The cast
        // matters because char may be signed: a length of 0x80 would otherwise count as -128
        // instead of 128.
        if (m_buffer.size() < 2 || m_buffer.size() < 2 + quint8(m_buffer.at(1)))
            return {};
        const int length = quint8(m_buffer.at(1));
        const unsigned int type = quint8(m_buffer.at(0));
        m_stream.fromStream(m_buffer.mid(2, length));
        // Removed before decoding, so a frame of unknown type or with a bad payload is skipped and
        // the next call starts at the next frame.
        m_buffer.remove(0, 2 + length);

        Common::IPacket *packet = nullptr;
        if (type == 0x31)
            packet = m_positionPrototype.clone();
        else if (type == 0x52)
            packet = m_versionPrototype.clone();
        // Fails if the payload is too short for the fields. Extra bytes are ignored, as the stream
        // is refilled for the next frame.
        if (packet && packet->read(&m_stream) != 0) {
            delete packet;
            packet = nullptr;
        }
        return dispatchPacket(sender, packet);
    }

    QByteArray writePacket(QObject *, const Common::IPacket *packet) override
    {
        m_stream.clear();
        packet->write(&m_stream);
        const QByteArray payload = m_stream.toStream();
        // The length has one byte, so a payload may not exceed 255 bytes. A PositionPacket gives
        // 31 0B and then its 11 bytes.
        return QByteArray(1, char(packet->type())) + char(payload.size()) + payload;
    }

private:
    // Between calls this holds the start of an unfinished frame and any frames not yet decoded.
    QByteArray m_buffer;
    TestStream m_stream;
    Common::IPacketHandler m_positionHandler;
    // The prototypes are only cloned; the packets handed out are always new objects.
    PositionPacket m_positionPrototype;
    VersionPacket m_versionPrototype;
};

} // namespace Test
} // namespace Veltrane
