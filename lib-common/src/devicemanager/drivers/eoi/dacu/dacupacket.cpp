/*
 * Supplies what DACU packets share: display names for message types, the 24-bit fixed-point field
 * format and a header base class. The header keeps its type and checksum in memory only, and its
 * own read() and write() move no bytes. Functions that take a stream report a null one as failure
 * instead of using it.
 */
#include "devicemanager/drivers/eoi/dacu/dacupacket.h"
#include "devicemanager/drivers/eoi/dacu/dacufixedpoint_p.h"

namespace Veltrane {
namespace Dacu {

QString packetName(unsigned int type)
{
    // The whole number is compared, so 0x104 does not match 0x04. An unlisted type gives a null
    // string, which isEmpty() detects.
    switch (type) {
    case 0x04: return QStringLiteral("Status Response");
    case 0x09: return QStringLiteral("Az Offset Request/Response");
    case 0x0C: return QStringLiteral("El Offset Request/Response");
    case 0x0E: return QStringLiteral("Periodic Status Request/Response");
    case 0x10: return QStringLiteral("Stow Position Request/Response");
    case 0x12: return QStringLiteral("Position Limits Request/Response");
    case 0x14: return QStringLiteral("Velocity Limits (Unkown Type)");
    case 0x16: return QStringLiteral("Accel Limits Request/Response");
    case 0x19: return QStringLiteral("Alaram Command");
    case 0x1C: return QStringLiteral("Extended Parameters Request/Response");
    case 0x22: return QStringLiteral("Move Profile Request/Response");
    case 0x23: return QStringLiteral("Input Data Request/Response");
    case 0x25: return QStringLiteral("Stabilization Request/Response");
    case 0x26: return QStringLiteral("Stabilization Data Request/Response");
    case 0x28: return QStringLiteral("Output Data Request/Response");
    case 0x29: return QStringLiteral("Version Request/Response");
    case 0x30: return QStringLiteral("IMU Position Request/Response");
    case 0x31: return QStringLiteral("IMU Velocity Request/Response");
    case 0x32: return QStringLiteral("IMU Position Accuracy Request/Response");
    case 0x33: return QStringLiteral("IMU Velocity Accuracy Request/Response");
    case 0x34: return QStringLiteral("Stabilized Status Response");
    case 0x36: return QStringLiteral("INS Lever Arm Request/Response");
    default: return QString();
    }
}

int writeReal24(Common::IPacketStream *stream, double value)
{
    if (!stream)
        return -1;
    // Thousandths in a signed 24-bit range: 1.2345 becomes 1234, and anything above 8388.607 is
    // sent as 8388.607.
    const qint64 count = toFixedPoint(value, 1000.0, -0x800000, 0x7FFFFF);
    // High byte first, in two's complement: -1.5 is count -1500 and goes out as FF FA 24.
    stream->write(QString(), static_cast<unsigned char>(count >> 16));
    stream->write(QString(), static_cast<unsigned char>(count >> 8));
    stream->write(QString(), static_cast<unsigned char>(count));
    return 0;
}

bool readReal24(Common::IPacketStream *stream, double &value)
{
    if (!stream)
        return false;
    unsigned char high = 0;
    unsigned char middle = 0;
    unsigned char low = 0;
    // The first failed read ends the chain, and `value` keeps its former content.
    if (!stream->read(QString(), high) || !stream->read(QString(), middle)
        || !stream->read(QString(), low))
        return false;
    // Placing the bytes at the top of the 32-bit word puts their sign bit in bit 31, so the shift
    // back extends it: FF FA 24 becomes 0xFFFA2400, then -1500.
    const qint32 count =
        qint32(quint32(high) << 24 | quint32(middle) << 16 | quint32(low) << 8) >> 8;
    value = count / 1000.0;
    return true;
}

PacketHeader::PacketHeader() = default;

// The IPacket base is default-constructed, not copied; only the two header fields carry over.
PacketHeader::PacketHeader(const PacketHeader &other)
    : Common::IPacket(), m_type(other.m_type), m_checksum(other.m_checksum)
{}

PacketHeader &PacketHeader::operator=(const PacketHeader &other)
{
    setHeaderData(other);
    return *this;
}

PacketHeader::~PacketHeader() = default;

Common::IPacket *PacketHeader::clone() const
{
    // A plain header yields no copy, so callers must test for null.
    return nullptr;
}

Common::IPacketHandler *PacketHeader::handler() const
{
    return nullptr;
}

unsigned int PacketHeader::type() const
{
    return m_type;
}

QString PacketHeader::uri()
{
    return QString();
}

int PacketHeader::write(Common::IPacketStream *stream) const
{
    return stream ? 0 : -1;
}

int PacketHeader::read(Common::IPacketStream *stream)
{
    // Type and checksum stay as they were; they change only through the setters or assignment.
    return stream ? 0 : -1;
}

unsigned int PacketHeader::checksum() const
{
    return m_checksum;
}

void PacketHeader::setType(unsigned int type)
{
    m_type = type;
}

void PacketHeader::setChecksum(unsigned int checksum)
{
    // Stored as given, with no calculation or comparison here.
    m_checksum = checksum;
}

void PacketHeader::setHeaderData(const PacketHeader &other)
{
    // Assignment relies on this, while the copy constructor has its own list; a new header field
    // belongs in both.
    m_type = other.m_type;
    m_checksum = other.m_checksum;
}

} // namespace Dacu
} // namespace Veltrane
