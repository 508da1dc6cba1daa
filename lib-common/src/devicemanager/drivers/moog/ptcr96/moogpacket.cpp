/*
 * Converts the shared pan/tilt and status records to and from wire bytes and renders them as text
 * for dumps. The field order of each record is written once, in a template that runs with either a
 * FieldReader or a FieldWriter, so reading and writing cannot drift apart. The packet templates
 * call these functions from readData(), writeData() and dump(), and StatusForm decides whether the
 * camera part follows the common status fields. The PacketHeader members at the end stand apart:
 * they hold two numbers and move no bytes.
 */
#include "devicemanager/drivers/moog/ptcr96/moogpacket.h"
#include "devicemanager/drivers/moog/ptcr96/moogfields_p.h"

#include <algorithm>

namespace Veltrane {
namespace Moog {

namespace {

// At most this many bytes of each camera go into a full-form status.
constexpr int MaxCameraBytes = 80;

// Record is deduced as const for writing and non-const for reading. The forwarding reference lets
// callers pass a temporary reader or writer, which lives until result() has been taken.
template <class Io, class Record>
int coordinatesFields(Io &&io, Record &coordinates)
{
    return io.field(QStringLiteral("pan"), coordinates.pan).field(QStringLiteral("tilt"), coordinates.tilt).result();
}

// The short form of the status.
template <class Io, class Record>
Io &statusFields(Io &io, Record &status)
{
    // This chain is the wire order, so moving a call changes the format in both directions. The
    // sizes add up to 3 + 3 + 1 + 1 + 1 + 4 = 13 bytes. Io is a named object here, not a
    // temporary, because the full form goes on using it for the camera fields.
    return io.field(QStringLiteral("pan"), status.pan)
        .field(QStringLiteral("tilt"), status.tilt)
        .field(QStringLiteral("panStatus"), status.panStatus)
        .field(QStringLiteral("tiltStatus"), status.tiltStatus)
        .field(QStringLiteral("genStatus"), status.genStatus)
        .interleaved(QStringLiteral("zoom"), status.zoom, QStringLiteral("focus"), status.focus);
}

} // namespace

int readCoordinates(Common::IPacketStream *stream, Coordinates &coordinates)
{
    // A null stream is not tested here; it comes back as -1 through the reader's result().
    return coordinatesFields(FieldReader(stream), coordinates);
}

int writeCoordinates(Common::IPacketStream *stream, const Coordinates &coordinates)
{
    return coordinatesFields(FieldWriter(stream), coordinates);
}

// arg() prints a double with six significant digits, so 123.4567 appears as 123.457.
QString dumpCoordinates(const Coordinates &coordinates)
{
    return QStringLiteral("pan = %1\r\n").arg(coordinates.pan)
           + QStringLiteral("tilt = %1\r\n").arg(coordinates.tilt);
}

// The short form leaves cameraData as it was. After a -1, status may already hold the fields that
// came before the missing one.
int readStatus(Common::IPacketStream *stream, Status &status, StatusForm form)
{
    FieldReader in(stream);
    statusFields(in, status);
    if (form == StatusForm::Full) {
        // Both counts precede both blocks of camera bytes, so they must be read before either
        // block.
        std::array<quint8, 2> counts{};
        in.field(QStringLiteral("cameraCount"), counts[0]).field(QStringLiteral("cameraCount"), counts[1]);
        // A missing count or a short first block ends the loop. The counts are used as received;
        // MaxCameraBytes limits writing only.
        for (int i = 0; i < 2 && in.ok(); ++i)
            in.bytes(QStringLiteral("cameraData"), status.cameraData[i], counts[i]);
    }
    return in.result();
}

int writeStatus(Common::IPacketStream *stream, const Status &status, StatusForm form)
{
    FieldWriter out(stream);
    statusFields(out, status);
    if (form == StatusForm::Full) {
        // The cap keeps each count within one byte and equal to the number of bytes sent: with 100
        // bytes stored, the count is 80 and 80 bytes follow.
        std::array<quint8, 2> counts{};
        for (int i = 0; i < 2; ++i)
            counts[i] = quint8(std::min(status.cameraData[i].size(), MaxCameraBytes));
        out.field(QStringLiteral("cameraCount"), counts[0]).field(QStringLiteral("cameraCount"), counts[1]);
        for (int i = 0; i < 2; ++i)
            out.bytes(QStringLiteral("cameraData"), status.cameraData[i], counts[i]);
    }
    return out.result();
}

QString dumpStatus(const Status &status, StatusForm form)
{
    using Pan = Status::PanStatusBits;
    using Tilt = Status::TiltStatusBits;
    using Gen = Status::GenStatusBits;
    const uint pan = status.panStatus;
    const uint tilt = status.tiltStatus;
    const uint gen = status.genStatus;

    QString dump = QStringLiteral("pan = %1\r\n").arg(status.pan);
    dump += QStringLiteral("tilt = %1\r\n").arg(status.tilt);
    dump += QStringLiteral("panStatus.de    = %1 \r\n").arg(flag(pan, Pan::de));
    dump += QStringLiteral("panStatus.to    = %1 \r\n").arg(flag(pan, Pan::to));
    dump += QStringLiteral("panStatus.ccwhl = %1 \r\n").arg(flag(pan, Pan::ccwhl));
    dump += QStringLiteral("panStatus.cwhl  = %1 \r\n").arg(flag(pan, Pan::cwhl));
    dump += QStringLiteral("panStatus.ccwsl = %1 \r\n").arg(flag(pan, Pan::ccwsl));
    dump += QStringLiteral("panStatus.cwsl  = %1 \r\n").arg(flag(pan, Pan::cwsl));
    dump += QStringLiteral("tiltStatus.de  = %1 \r\n").arg(flag(tilt, Tilt::de));
    dump += QStringLiteral("tiltStatus.to  = %1 \r\n").arg(flag(tilt, Tilt::to));
    dump += QStringLiteral("tiltStatus.dhl = %1 \r\n").arg(flag(tilt, Tilt::dhl));
    dump += QStringLiteral("tiltStatus.uhl = %1 \r\n").arg(flag(tilt, Tilt::uhl));
    dump += QStringLiteral("tiltStatus.dsl = %1 \r\n").arg(flag(tilt, Tilt::dsl));
    dump += QStringLiteral("tiltStatus.usl = %1 \r\n").arg(flag(tilt, Tilt::usl));
    dump += QStringLiteral("genStatus.dwnm = %1 \r\n").arg(flag(gen, Gen::dwnm));
    dump += QStringLiteral("genStatus.upm  = %1 \r\n").arg(flag(gen, Gen::upm));
    dump += QStringLiteral("genStatus.ccwm = %1 \r\n").arg(flag(gen, Gen::ccwm));
    dump += QStringLiteral("genStatus.cwm  = %1 \r\n").arg(flag(gen, Gen::cwm));
    dump += QStringLiteral("genStatus.oslr = %1 \r\n").arg(flag(gen, Gen::oslr));
    dump += QStringLiteral("genStatus.des  = %1 \r\n").arg(flag(gen, Gen::des));
    dump += QStringLiteral("genStatus.exec = %1 \r\n").arg(flag(gen, Gen::exec));
    dump += QStringLiteral("genStatus.con  = %1 \r\n").arg(flag(gen, Gen::con));
    dump += dumpZoomFocus(status.zoom, status.focus);
    // Shows all stored bytes, including those past the cap that writeStatus() would not send.
    // Bytes 81 01 give "command = 8101 (length = 2)".
    if (form == StatusForm::Full) {
        for (int i = 0; i < 2; ++i) {
            const QByteArray &bytes = status.cameraData[i];
            dump += QStringLiteral("camera[%1] command = %2 (length = %3)\r\n")
                        .arg(i)
                        .arg(QString::fromLatin1(bytes.toHex()))
                        .arg(bytes.size());
        }
    }
    return dump;
}

PacketHeader::PacketHeader() = default;

// The base is default-constructed because a QObject cannot be copied.
PacketHeader::PacketHeader(const PacketHeader &other)
    : Common::IPacket(), m_type(other.m_type), m_checksum(other.m_checksum)
{
}

// Only the two numbers change; the target keeps its own QObject state, such as its parent.
PacketHeader &PacketHeader::operator=(const PacketHeader &other)
{
    setHeaderData(other);
    return *this;
}

PacketHeader::~PacketHeader() = default;

// Unlike Packet::clone(), this gives callers no object, so the result must not be dereferenced.
Common::IPacket *PacketHeader::clone() const
{
    return nullptr;
}

Common::IPacketHandler *PacketHeader::handler()
{
    return nullptr;
}

unsigned int PacketHeader::type() const
{
    return m_type;
}

// Answers 0 for a null stream too, where Packet::write() answers -1.
int PacketHeader::write(Common::IPacketStream *) const
{
    return 0;
}

int PacketHeader::read(Common::IPacketStream *)
{
    return 0;
}

unsigned int PacketHeader::checksum() const
{
    return m_checksum;
}

void PacketHeader::setType(unsigned int type)
{
    m_type = type;
}

// Stored as given; nothing here computes it or compares it with any bytes.
void PacketHeader::setChecksum(unsigned int checksum)
{
    m_checksum = checksum;
}

void PacketHeader::setHeaderData(const PacketHeader &other)
{
    m_type = other.m_type;
    m_checksum = other.m_checksum;
}

} // namespace Moog
} // namespace Veltrane
