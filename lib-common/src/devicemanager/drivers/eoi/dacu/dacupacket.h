#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacket.h"
#include "devicemanager/ipacketstream.h"

#include <QString>

namespace Veltrane {
namespace Dacu {

// The display name of a DACU packet type ("Status Response" for 0x04); empty
// for a type number that is not part of the protocol.
VELTRANE_COMMON_EXPORT QString packetName(unsigned int type);

// The real24 field: a signed 24-bit count of thousandths in three bytes, most
// significant first (-8388.608 to 8388.607). Written truncated toward zero and
// saturated at the ends of the range; -1 for a null stream, else 0.
VELTRANE_COMMON_EXPORT int writeReal24(Common::IPacketStream *stream, double value);
// False, leaving `value` alone, for a null stream or when the three bytes are
// not all there.
VELTRANE_COMMON_EXPORT bool readReal24(Common::IPacketStream *stream, double &value);

// Everything of a DACU packet but its payload layout: one class template per
// payload record, over the packet's type number and the concrete class. The
// record (held by value, zeroed when the packet is made) supplies the layout:
// `int write(IPacketStream *) const`, `int read(IPacketStream *)` (stopping at
// the first field it cannot take) and `QString dump() const`.
//
// A program fills a packet to send through operator->() and reads a decoded
// one through data().
template <unsigned int Type, class Payload, class Derived>
class Packet : public Common::IPacket
{
public:
    // A new packet of the concrete class without parent; nothing is copied.
    Common::IPacket *clone() const override { return new Derived; }
    // One handler per concrete class and type number.
    Common::IPacketHandler *handler() override { return Common::classPacketHandler<Derived>(); }
    unsigned int type() const override { return Type; }
    QString uri() override { return QString(); }
    QString name() override { return packetName(Type); }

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

    // One "label = value\r\n" line per payload field.
    QString dump() override { return m_payload.dump(); }

    // The payload, read-only.
    virtual const Payload &data() const { return m_payload; }

    // The payload's fields in wire order; -1 for a null stream, else 0.
    virtual int writeData(Common::IPacketStream *stream) const
    {
        return stream ? m_payload.write(stream) : -1;
    }

    // Reads the fields in wire order, stopping at the first that the stream
    // cannot supply: those read before it keep their new values. 0 when all
    // were read, -1 otherwise or for a null stream.
    virtual int readData(Common::IPacketStream *stream)
    {
        return stream ? m_payload.read(stream) : -1;
    }

    // Writable access to the payload, to fill a packet before sending it.
    Payload *operator->() { return &m_payload; }
    const Payload *operator->() const { return &m_payload; }

private:
    Payload m_payload{};
};

// A frame header's type and checksum, for programs that keep them beside
// their packets; the protocol does not use it. Takes and gives no bytes.
class VELTRANE_COMMON_EXPORT PacketHeader : public Common::IPacket
{
public:
    PacketHeader();
    // Copies the type and the checksum; the copy has no parent.
    PacketHeader(const PacketHeader &other);
    PacketHeader &operator=(const PacketHeader &other);
    ~PacketHeader() override;

    // Null: a header is not a prototype.
    Common::IPacket *clone() const override;
    using Common::IPacket::handler;
    // Null: a header has no class handler of its own.
    Common::IPacketHandler *handler() const;
    unsigned int type() const override;
    QString uri() override;
    int write(Common::IPacketStream *stream) const override;
    int read(Common::IPacketStream *stream) override;

    unsigned int checksum() const;
    void setType(unsigned int type);
    void setChecksum(unsigned int checksum);
    // Takes the type and the checksum of `other`.
    void setHeaderData(const PacketHeader &other);

private:
    unsigned int m_type = 0;
    unsigned int m_checksum = 0;
};

} // namespace Dacu
} // namespace Veltrane
