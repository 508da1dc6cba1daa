#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacket.h"
#include "devicemanager/ipacketstream.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <tuple>

namespace Veltrane {
namespace Moog {

// No fields.
struct Empty
{
};

// Two angles; on the wire pan, then tilt, each as three-byte hundredths.
struct Coordinates
{
    double pan = 0.0;
    double tilt = 0.0;
};

// The positioner's state report. The short form on the wire is pan, tilt
// (three-byte hundredths), panStatus, tiltStatus, genStatus, zoom[0],
// focus[0], zoom[1], focus[1]: 13 bytes. The full form adds the two camera
// byte counts and then the bytes of each camera (at most 80 each are sent).
struct Status
{
    // Bits of `panStatus`; bits 0 and 1 are carried as they are.
    struct PanStatusBits
    {
        enum : quint8 { de = 0x04, to = 0x08, ccwhl = 0x10, cwhl = 0x20, ccwsl = 0x40, cwsl = 0x80 };
    };
    // Bits of `tiltStatus`; bits 0 and 1 are carried as they are.
    struct TiltStatusBits
    {
        enum : quint8 { de = 0x04, to = 0x08, dhl = 0x10, uhl = 0x20, dsl = 0x40, usl = 0x80 };
    };
    // Bits of `genStatus`.
    struct GenStatusBits
    {
        enum : quint8 {
            dwnm = 0x01,
            upm = 0x02,
            ccwm = 0x04,
            cwm = 0x08,
            oslr = 0x10,
            des = 0x20,
            exec = 0x40,
            con = 0x80
        };
    };

    double pan = 0.0;
    double tilt = 0.0;
    quint8 panStatus = 0;
    quint8 tiltStatus = 0;
    quint8 genStatus = 0;
    std::array<quint8, 2> zoom{};
    std::array<quint8, 2> focus{};
    std::array<QByteArray, 2> cameraData;
};

inline bool operator==(const Empty &, const Empty &)
{
    return true;
}

inline bool operator==(const Coordinates &a, const Coordinates &b)
{
    return a.pan == b.pan && a.tilt == b.tilt;
}

inline bool operator==(const Status &a, const Status &b)
{
    return std::tie(a.pan, a.tilt, a.panStatus, a.tiltStatus, a.genStatus, a.zoom, a.focus, a.cameraData)
           == std::tie(b.pan, b.tilt, b.panStatus, b.tiltStatus, b.genStatus, b.zoom, b.focus, b.cameraData);
}

// Field code and dump texts of the shared records, used by the packet
// templates below. Reads stop at the first field that is missing; all answer
// -1 for a null stream or a missing field, else 0.
enum class StatusForm { Short, Full };
VELTRANE_COMMON_EXPORT int readCoordinates(Common::IPacketStream *stream, Coordinates &coordinates);
VELTRANE_COMMON_EXPORT int writeCoordinates(Common::IPacketStream *stream, const Coordinates &coordinates);
VELTRANE_COMMON_EXPORT QString dumpCoordinates(const Coordinates &coordinates);
VELTRANE_COMMON_EXPORT int readStatus(Common::IPacketStream *stream, Status &status, StatusForm form);
VELTRANE_COMMON_EXPORT int writeStatus(Common::IPacketStream *stream, const Status &status,
                                       StatusForm form);
VELTRANE_COMMON_EXPORT QString dumpStatus(const Status &status, StatusForm form);

// Binds a packet class (`Derived`) to its opcode (`Type`, the frame's opcode
// byte) and its payload record. The payload starts all zero; clone() makes a
// new packet of the class without copying it.
template <unsigned int Type, class Payload, class Derived>
class Packet : public Common::IPacket
{
public:
    Packet() = default;
    // Copies the payload; the copy is a fresh QObject without parent.
    Packet(const Packet &other) : Common::IPacket(), m_payload(other.m_payload) {}
    Derived &operator=(const Packet &other)
    {
        m_payload = other.m_payload;
        return static_cast<Derived &>(*this);
    }
    Derived &operator=(const Payload &payload)
    {
        m_payload = payload;
        return static_cast<Derived &>(*this);
    }
    operator Payload() const { return m_payload; }

    Common::IPacket *clone() const override { return new Derived; }
    Common::IPacketHandler *handler() override { return Common::classPacketHandler<Derived>(); }
    unsigned int type() const override { return Type; }
    int write(Common::IPacketStream *stream) const override
    {
        if (!stream)
            return -1;
        writeData(stream);
        return 0;
    }
    int read(Common::IPacketStream *stream) override
    {
        if (!stream)
            return -1;
        return readData(stream) == 0 ? 0 : -1;
    }

    virtual const Payload *data() const { return &m_payload; }
    // Puts the payload's fields of this packet's wire form into `stream`.
    virtual int writeData(Common::IPacketStream *stream) const = 0;
    // Takes them from `stream`, stopping at the first that is missing.
    virtual int readData(Common::IPacketStream *stream) = 0;

    Payload *data() { return &m_payload; }
    Payload *operator->() { return &m_payload; }
    const Payload *operator->() const { return &m_payload; }

private:
    Payload m_payload{};
};

// A packet without payload bytes; its dump is empty unless the class gives one.
template <unsigned int Type, class Derived>
class EmptyPacket : public Packet<Type, Empty, Derived>
{
public:
    QString dump() override { return QString(); }
    int writeData(Common::IPacketStream *stream) const override { return stream ? 0 : -1; }
    int readData(Common::IPacketStream *stream) override { return stream ? 0 : -1; }
};

// A packet of two angles, "pan = %1" and "tilt = %1" in its dump unless the
// class gives another.
template <unsigned int Type, class Derived>
class CoordinatesPacket : public Packet<Type, Coordinates, Derived>
{
public:
    using Packet<Type, Coordinates, Derived>::operator=;

    QString dump() override { return dumpCoordinates(*this->data()); }
    int writeData(Common::IPacketStream *stream) const override
    {
        return writeCoordinates(stream, *this->data());
    }
    int readData(Common::IPacketStream *stream) override
    {
        return readCoordinates(stream, *this->data());
    }
};

// The response of a move command: the short form of the status.
template <unsigned int Type, class Derived>
class MoveStatusPacket : public Packet<Type, Status, Derived>
{
public:
    using Packet<Type, Status, Derived>::operator=;

    QString name() override
    {
        return QStringLiteral("Move Status (Unknown Type = %1)").arg(this->type());
    }
    QString dump() override { return dumpStatus(*this->data(), StatusForm::Short); }
    int writeData(Common::IPacketStream *stream) const override
    {
        return writeStatus(stream, *this->data(), StatusForm::Short);
    }
    int readData(Common::IPacketStream *stream) override
    {
        return readStatus(stream, *this->data(), StatusForm::Short);
    }
};

// A response that echoes its command: it shares the command's payload, field
// code, dump and class handler, and gives its own name(). clone() makes a
// response.
template <class Command, class Derived>
class EchoResponse : public Command
{
public:
    using Command::operator=;

    Common::IPacket *clone() const override { return new Derived; }
};

// A frame header's type and checksum. No packet class derives from it and the
// protocol does not use it.
class VELTRANE_COMMON_EXPORT PacketHeader : public Common::IPacket
{
public:
    PacketHeader();
    // The copy has no parent.
    PacketHeader(const PacketHeader &other);
    PacketHeader &operator=(const PacketHeader &other);
    ~PacketHeader() override;

    // Null: a header makes no packets.
    Common::IPacket *clone() const override;
    // Null: a header has no class handler.
    Common::IPacketHandler *handler() override;
    unsigned int type() const override;
    // Move no bytes and answer 0.
    int write(Common::IPacketStream *stream) const override;
    int read(Common::IPacketStream *stream) override;

    unsigned int checksum() const;
    void setType(unsigned int type);
    void setChecksum(unsigned int checksum);
    // Copies the type and the checksum.
    void setHeaderData(const PacketHeader &other);

private:
    quint32 m_type = 0;
    quint32 m_checksum = 0;
};

} // namespace Moog
} // namespace Veltrane
