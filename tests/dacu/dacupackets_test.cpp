/*
 * Checks the DACU packet classes against known payload bytes. A table gives one payload per packet
 * type; the parameterized tests take a prototype from the registry, clone it, read the payload
 * through a DacuPacketStream and compare its dump and the bytes written back. Further tests cover
 * the registry itself, typed access to the fields, the three-byte real number format and the bare
 * packet header.
 */
#include "devicemanager/drivers/eoi/dacu/dacupackets.h"
#include "devicemanager/drivers/eoi/dacu/dacuregistry.h"
#include "devicemanager/drivers/eoi/dacu/packetstreams/dacupacketstream.h"

#include <gtest/gtest.h>

#include <QScopedPointer>
#include <QSet>

#include <typeinfo>

using namespace Veltrane::Dacu;
using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketHandler;

namespace {

// A packet of each type decoded from its payload bytes: dump and name as the
// DACU library must give them.
struct PacketCase
{
    // The key of the packet in the registry, and what its type() must return.
    unsigned int type;
    const char *name;
    // Hex digits; the spaces separate the fields for the reader and are skipped by
    // QByteArray::fromHex.
    const char *payload;
    const char *dump;
};

// Numbers are big-endian. Four-byte reals count millionths: 00bebc20 is 12500000, dumped as 12.5.
// The dump shows six significant digits, so 075bcd15, or 123.456789, appears as 123.457. Its lines
// need not follow the payload's order: type 0x09 sends the offset first but dumps enable first.
// Names and dumps are compared character for character, so spelling and spacing count.
const PacketCase packetCases[] = {
    {0x04, "Status Response", "00bebc20 ffce68b0 00000000 00000000 02 0100 8001",
     "position, az = 12.5\r\nposition, el = -3.25\r\nvelocity, az = 0\r\nvelocity, el = 0\r\n"
     "mode = 0x2\r\nfaults = 0x100\r\nstatus = 0x8001\r\n"},
    {0x09, "Az Offset Request/Response", "0016e360 01", "enable = 1\r\noffset = 1.5\r\n"},
    {0x0C, "El Offset Request/Response", "ffce68b0 00", "enable = 0\r\noffset = -3.25\r\n"},
    {0x0E, "Periodic Status Request/Response", "03e8 0c", "rate = 1000\r\nmode = 12\r\n"},
    {0x10, "Stow Position Request/Response", "00bebc20 ffce68b0", "az = 12.5\r\nel = -3.25\r\n"},
    {0x12, "Position Limits Request/Response", "0a21fe80 f5de0180 055d4a80 ffb3b4c0",
     "az min (ccw) = -170\r\naz max (cw) = 170\r\nel max (down) = -5\r\nel max (up) = 90\r\n"},
    {0x14, "Velocity Limits (Unkown Type)", "00989680 004c4b40", "az = 10\r\nel = 5\r\n"},
    {0x16, "Accel Limits Request/Response", "002625a0 001312d0", "az = 2.5\r\nel = 1.25\r\n"},
    {0x19, "Alaram Command", "012c 01", "enable = 0x1\r\nduration = 0x12c\r\n"},
    {0x1C, "Extended Parameters Request/Response", "0001 00a0 ffff",
     "system = 0x1\r\naz = 0xa0\r\nel = 0xffff\r\n"},
    {0x22, "Move Profile Request/Response", "00989680 004c4b40 002625a0 001312d0",
     "az velocity = 10\r\nel velocity = 5\r\naz accel = 2.5\r\nel accel = 1.25\r\n"},
    {0x23, "Input Data Request/Response", "8001 7f", "optoisolated = 0x8001\r\nqigital = 0x7f\r\n"},
    {0x25, "Stabilization Request/Response", "01 00", "az = 1\r\nel = 0\r\n"},
    {0x26, "Stabilization Data Request/Response", "075bcd15 fff85ee0 00000001",
     "yaw = 123.457\r\npitch = -0.5\r\nroll = 1e-06\r\n"},
    {0x28, "Output Data Request/Response", "0003 0100", "relays = 0x3\r\ndigital = 0x100\r\n"},
    {0x29, "Version Request/Response", "000004d2 0002 0003 0004 0005",
     "serial number = 1234\r\nFPGA ID = 2\r\nFPGA Firmware Rev = 3\r\nDSP Major Rev = 4\r\n"
     "DSP Minor Rev = 5\r\n"},
    {0x30, "IMU Position Request/Response",
     "0000beef 0311d3e0 fffe17b8 02aea540 07e8 02 1d 17 3b 3c 03e7",
     "status = 0xbeef\r\nlat = 51.5\r\nlon  = -0.125\r\nalt  = 45\r\nyear = 2024\r\n"
     "month = 2\r\ndat = 29\r\nhour = 23\r\nminute = 59\r\nsec = 60\r\nnsec = 999\r\n"},
    {0x31, "IMU Velocity Request/Response",
     "00000001 0016e360 ffce68b0 00000000 07e8 02 1d 17 3b 3c 03e7",
     "status = 0x1\r\nnorth = 1.5\r\neast  = -3.25\r\ndown  = 0\r\nyear = 2024\r\n"
     "month = 2\r\ndat = 29\r\nhour = 23\r\nminute = 59\r\nsec = 60\r\nnsec = 999\r\n"},
    {0x32, "IMU Position Accuracy Request/Response",
     "0000beef 0311d3e0 fffe17b8 02aea540 07e8 02 1d 17 3b 3c 03e7",
     "status = 0xbeef\r\nlat = 51.5\r\nlon  = -0.125\r\nalt  = 45\r\nyear = 2024\r\n"
     "month = 2\r\ndat = 29\r\nhour = 23\r\nminute = 59\r\nsec = 60\r\nnsec = 999\r\n"},
    {0x33, "IMU Velocity Accuracy Request/Response",
     "00000001 0016e360 ffce68b0 00000000 07e8 02 1d 17 3b 3c 03e7",
     "status = 0x1\r\nnorth = 1.5\r\neast  = -3.25\r\ndown  = 0\r\nyear = 2024\r\n"
     "month = 2\r\ndat = 29\r\nhour = 23\r\nminute = 59\r\nsec = 60\r\nnsec = 999\r\n"},
    {0x34, "Stabilized Status Response",
     "00bebc20 ffce68b0 0016e360 00000000 0005dc ffffff 0a 00ff abcd",
     "position, az = 12.5\r\nposition, el = -3.25\r\ntrue position, az = 1.5\r\n"
     "true position, el = 0\r\nvelocity, az = 1.5\r\nvelocity, el = -0.001\r\nmode = 0xa\r\n"
     "faults = 0xff\r\nstatus = 0xabcd\r\n"},
    {0x36, "INS Lever Arm Request/Response",
     "000f4240 001e8480 ffd23940 0007a120 0003d090 001ab3f0",
     "x = 1\r\ny = 2\r\nz = -3\r\npitch = 0.5\r\nyaw = 0.25\r\nantenna distance = 1.75\r\n"},
};

// Runs each test below once per row of the table.
class DacuPacketCaseTest : public ::testing::TestWithParam<PacketCase>
{
protected:
    // A new packet of the case's type, read from its payload.
    IPacket *decoded(const QByteArray &payload)
    {
        const IPacket *prototype = packetRegistry().value(GetParam().type);
        if (!prototype)
            return nullptr;
        // The registry keeps its prototype; the clone belongs to the caller, who puts it in a
        // scoped pointer.
        IPacket *packet = prototype->clone();
        DacuPacketStream stream;
        stream.fromStream(payload);
        // EXPECT lets the packet be returned, and so freed by the caller, even when the read
        // fails.
        EXPECT_EQ(packet->read(&stream), 0);
        // Nothing may be left over: the packet must consume its whole payload.
        EXPECT_TRUE(stream.toStream().isEmpty());
        return packet;
    }
};

TEST_P(DacuPacketCaseTest, DecodesDumpsAndWritesTheSameBytesBack)
{
    const PacketCase c = GetParam();
    const QByteArray payload = QByteArray::fromHex(c.payload);
    QScopedPointer<IPacket> packet(decoded(payload));
    ASSERT_TRUE(packet);

    EXPECT_EQ(packet->type(), c.type);
    EXPECT_EQ(packet->name(), QLatin1String(c.name));
    EXPECT_EQ(packet->dump(), QLatin1String(c.dump));
    EXPECT_TRUE(packet->uri().isEmpty());

    DacuPacketStream stream;
    ASSERT_EQ(packet->write(&stream), 0);
    // Compared as hex so that a mismatch prints readable bytes.
    EXPECT_EQ(stream.toStream().toHex(), payload.toHex());
}

TEST_P(DacuPacketCaseTest, AShortPayloadFailsAndKeepsTheFieldsNotReached)
{
    const QByteArray payload = QByteArray::fromHex(GetParam().payload);
    QScopedPointer<IPacket> packet(packetRegistry().value(GetParam().type)->clone());
    // The initial values, kept to show at the end that the payload really changes the dump.
    const QString fresh = packet->dump();
    DacuPacketStream stream;
    // One byte short, so only the last field is cut. For type 0x04 that is the two-byte status,
    // with one byte left.
    stream.fromStream(payload.left(payload.size() - 1));
    EXPECT_EQ(packet->read(&stream), -1);

    // Every field but the last one read; the last keeps its initial value.
    QScopedPointer<IPacket> complete(decoded(payload));
    // One dump line per field, so comparing line by line counts the fields that differ.
    const QStringList got = packet->dump().split(QStringLiteral("\r\n"));
    const QStringList want = complete->dump().split(QStringLiteral("\r\n"));
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (int i = 0; i < got.size(); ++i)
        differing += got.at(i) != want.at(i);
    // One line differs when the last field's value is not its initial one, and none when the two
    // happen to be equal.
    EXPECT_LE(differing, 1) << qPrintable(packet->dump());

    // A null stream is reported as an error in both directions.
    EXPECT_EQ(packet->read(nullptr), -1);
    EXPECT_EQ(packet->write(nullptr), -1);
    EXPECT_NE(fresh, complete->dump());
}

// clone() makes an empty packet of the same class, not a copy. The source holds decoded values,
// yet the clone must dump like one made from the prototype.
TEST_P(DacuPacketCaseTest, ACloneCarriesNoValues)
{
    QScopedPointer<IPacket> packet(decoded(QByteArray::fromHex(GetParam().payload)));
    const QScopedPointer<IPacket> fresh(packetRegistry().value(GetParam().type)->clone());
    QScopedPointer<IPacket> copy(packet->clone());
    // typeid on the dereferenced pointers compares the actual classes, not IPacket.
    EXPECT_EQ(typeid(*copy), typeid(*packet));
    EXPECT_EQ(copy->type(), packet->type());
    EXPECT_EQ(copy->handler(), packet->handler());
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->dump(), fresh->dump());
}

INSTANTIATE_TEST_SUITE_P(EveryType, DacuPacketCaseTest, ::testing::ValuesIn(packetCases),
                         [](const ::testing::TestParamInfo<PacketCase> &info) {
                             // The type in hex without padding names the test: Type4 for 0x04,
                             // Type1c for 0x1C. The names must be unique, so a type may have only
                             // one row.
                             return "Type" + QByteArray::number(info.param.type, 16).toStdString();
                         });

} // namespace

TEST(DacuRegistryTest, HoldsThe22TypesWithAHandlerEach)
{
    const auto &registry = packetRegistry();
    // The table also has 22 rows of different types. With each of them found below, the registry
    // can hold no type that the table lacks.
    ASSERT_EQ(registry.size(), 22);
    QSet<IPacketHandler *> handlers;
    for (const PacketCase &c : packetCases) {
        const IPacket *prototype = registry.value(c.type);
        ASSERT_TRUE(prototype) << c.type;
        EXPECT_EQ(prototype->type(), c.type);
        EXPECT_EQ(prototype->parent(), nullptr);
        QScopedPointer<IPacket> packet(prototype->clone());
        handlers.insert(packet->handler());
        EXPECT_EQ(packetName(c.type), QLatin1String(c.name));
    }
    // As many different pointers as types: no two types share a handler.
    EXPECT_EQ(handlers.size(), 22);
    // A type that is not registered has an empty name.
    EXPECT_FALSE(registry.contains(0x05));
    EXPECT_TRUE(packetName(0x05).isEmpty());
}

// The template argument sets the type, and with it the name and the handler; the fields, the dump
// and the bytes come from the shared layout.
TEST(DacuPacketTest, OneLayoutServesTwoTypes)
{
    OffsetRqstPacket<0x09> az;
    OffsetRqstPacket<0x0C> el;
    az->offset = el->offset = 2.5;
    az->enable = el->enable = 1;
    EXPECT_NE(az.type(), el.type());
    EXPECT_NE(az.name(), el.name());
    EXPECT_NE(az.handler(), el.handler());
    EXPECT_EQ(az.dump(), el.dump());

    DacuPacketStream azStream;
    DacuPacketStream elStream;
    az.write(&azStream);
    el.write(&elStream);
    EXPECT_EQ(azStream.toStream(), elStream.toStream());
}

TEST(DacuPacketTest, FillsThroughTheArrowAndReadsThroughData)
{
    StatusPacket<0x04> status;
    status->azPosition = 12.5;
    status->elPosition = -3.25;
    status->mode = 2;
    status->faults = 0x0100;
    status->status = 0x8001;
    DacuPacketStream stream;
    ASSERT_EQ(status.write(&stream), 0);
    // 21 bytes: four reals of four bytes, one for the mode and two each for faults and status. The
    // velocities were not set and go out as zero.
    EXPECT_EQ(stream.toStream().toHex(' '),
              "00 be bc 20 ff ce 68 b0 00 00 00 00 00 00 00 00 02 01 00 80 01");

    StatusPacket<0x04> copy;
    // toStream() above left the bytes in the stream, so they can be read back here.
    ASSERT_EQ(copy.read(&stream), 0);
    EXPECT_EQ(copy.data().azPosition, 12.5);
    EXPECT_EQ(copy.data().status, 0x8001);
    EXPECT_TRUE(copy.dump().endsWith(QLatin1String("faults = 0x100\r\nstatus = 0x8001\r\n")));
}

// Types 0x30 and 0x32 share a layout but are separate instantiations of the template, so a cast to
// the wrong one gives null.
TEST(DacuPacketTest, DecodedPacketsCastToTheirClass)
{
    QScopedPointer<IPacket> packet(packetRegistry().value(0x30)->clone());
    EXPECT_TRUE(dynamic_cast<ImuPositionPacket<0x30> *>(packet.data()));
    EXPECT_FALSE(dynamic_cast<ImuPositionPacket<0x32> *>(packet.data()));
}

struct Real24Case
{
    const char *bytes;
    double value;
};

// A signed 24-bit count of thousandths: 1.5 is 1500, or 0005dc, and -0.001 is -1, or ffffff. The
// cases include both ends of the range, -8388608 and 8388607 thousandths.
TEST(DacuReal24Test, ThousandthsInThreeBytes)
{
    const Real24Case cases[] = {
        {"0005dc", 1.5},      {"ffffff", -0.001}, {"800000", -8388.608},
        {"7fffff", 8388.607}, {"000000", 0.0},    {"001131", 4.401},
    };
    for (const Real24Case &c : cases) {
        DacuPacketStream stream;
        ASSERT_EQ(writeReal24(&stream, c.value), 0);
        EXPECT_EQ(stream.toStream().toHex(), QByteArray(c.bytes)) << c.value;
        // A value that no case uses, so a read that leaves it unset is noticed.
        double value = 99.0;
        ASSERT_TRUE(readReal24(&stream, value));
        EXPECT_EQ(value, c.value) << c.bytes;
    }
}

TEST(DacuReal24Test, TruncatesSaturatesAndFailsOnMissingBytes)
{
    const auto bytesOf = [](double value) {
        DacuPacketStream stream;
        writeReal24(&stream, value);
        return stream.toStream().toHex();
    };
    // The fraction is cut towards zero: 1.9 thousandths become 1, and -1.9 become -1 rather than
    // -2.
    EXPECT_EQ(bytesOf(0.0019), "000001");
    EXPECT_EQ(bytesOf(-0.0019), "ffffff");
    // 4.35 x 1000 is 4349.999999999999 in double precision.
    EXPECT_EQ(bytesOf(4.35), "0010fe");
    // Values out of range stop at the nearest limit instead of wrapping round.
    EXPECT_EQ(bytesOf(1e9), "7fffff");
    EXPECT_EQ(bytesOf(-1e9), "800000");

    EXPECT_EQ(writeReal24(nullptr, 1.0), -1);
    // A failed read must leave the caller's value alone, so 7 has to survive both attempts.
    double value = 7.0;
    EXPECT_FALSE(readReal24(nullptr, value));
    DacuPacketStream stream;
    // Two of the three bytes needed.
    stream.fromStream(QByteArray::fromHex("0005"));
    EXPECT_FALSE(readReal24(&stream, value));
    EXPECT_EQ(value, 7.0);
}

namespace {

// Overrides just these three methods, so the rest of what the test sees is the behaviour of
// PacketHeader itself.
class Header : public PacketHeader
{
public:
    Veltrane::Common::IPacketHandler *handler() override { return nullptr; }
    QString name() override { return QStringLiteral("Header"); }
    QString dump() override { return QString(); }
};

} // namespace

TEST(DacuPacketHeaderTest, CarriesTypeAndChecksumOnly)
{
    Header header;
    EXPECT_EQ(header.type(), 0u);
    EXPECT_EQ(header.checksum(), 0u);
    header.setType(0x29);
    header.setChecksum(0xD0);

    Header other;
    // Copies the type and the checksum from one header to the other.
    other.setHeaderData(header);
    EXPECT_EQ(other.type(), 0x29u);
    EXPECT_EQ(other.checksum(), 0xD0u);

    DacuPacketStream stream;
    // Both calls succeed without touching the stream, as the final emptiness check shows: the
    // header puts no bytes of its own there.
    EXPECT_EQ(header.write(&stream), 0);
    EXPECT_EQ(header.read(&stream), 0);
    EXPECT_TRUE(stream.toStream().isEmpty());
    // Unlike the packets in the registry, a bare header cannot be cloned and gives null.
    EXPECT_EQ(header.clone(), nullptr);
    // The cast reaches the const overload in the base, which the override declared in Header
    // hides.
    EXPECT_EQ(static_cast<const PacketHeader &>(header).handler(), nullptr);
    EXPECT_TRUE(header.uri().isEmpty());
}
