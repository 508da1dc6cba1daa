/*
 * Checks the value types for a heard controller and a saved server, and the parser that turns a
 * raw 128-byte datagram into a name, a hardware id and a port. The value tests compare objects
 * built directly, one field apart. The datagram tests go through the local parse helper, first
 * with bytes from the simulated controller's encoder, then with bytes set by hand, so that a
 * mistake common to encoder and parser would still show. No socket is opened, and no state passes
 * from one test to the next.
 */
#include "state/beacon.h"
#include "state/beacondatagram.h"

#include "beacontestsupport.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// Leaving fields null asks for the verdict alone, as the size check further down does.
BeaconDatagram::Verdict parse(const QByteArray &datagram, BeaconDatagram::Fields *fields = nullptr)
{
    return BeaconDatagram::parse(datagram.constData(), datagram.size(), fields);
}

} // namespace

TEST(BeaconValue, TextFormAndEquality)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Beacon beacon(now, QHostAddress(QStringLiteral("192.168.1.20")), 50051, QStringLiteral("Mast"),
                        QStringLiteral("HW-1"));
    EXPECT_EQ(beacon.toString(), QStringLiteral("192.168.1.20:50051"));

    // Heard again later: still the same controller.
    EXPECT_EQ(beacon, Beacon(now.addSecs(30), beacon.address(), 50051, QStringLiteral("Mast"), QStringLiteral("HW-1")));
    // Each of these three differs from beacon in a single field, so a failure points at the field
    // that equality ignores. The time is deliberately not among them.
    EXPECT_NE(beacon, Beacon(now, beacon.address(), 50052, QStringLiteral("Mast"), QStringLiteral("HW-1")));
    EXPECT_NE(beacon, Beacon(now, beacon.address(), 50051, QStringLiteral("Mast 2"), QStringLiteral("HW-1")));
    EXPECT_NE(beacon, Beacon(now, beacon.address(), 50051, QStringLiteral("Mast"), QStringLiteral("HW-2")));

    // A default beacon is recognisable as empty by an invalid time, a null address and port 0.
    const Beacon empty;
    EXPECT_FALSE(empty.lastSeen().isValid());
    EXPECT_TRUE(empty.address().isNull());
    EXPECT_EQ(empty.port(), 0);
}

TEST(ServerEntryValue, TextFormAndEquality)
{
    const ServerEntry entry(QStringLiteral("{a}"), QStringLiteral("10.0.0.5"), 50051, QStringLiteral("Mast"),
                            QStringLiteral("HW-1"));
    EXPECT_EQ(entry.address(), QHostAddress(QStringLiteral("10.0.0.5")));
    EXPECT_EQ(entry.toString(), QStringLiteral("10.0.0.5:50051"));
    // The address may be given as text or as a QHostAddress; both must yield equal entries.
    EXPECT_EQ(entry, ServerEntry(QStringLiteral("{a}"), QHostAddress(QStringLiteral("10.0.0.5")), 50051,
                                 QStringLiteral("Mast"), QStringLiteral("HW-1")));
    // Every field counts, the id too.
    EXPECT_NE(entry, ServerEntry(QStringLiteral("{b}"), QStringLiteral("10.0.0.5"), 50051, QStringLiteral("Mast"),
                                 QStringLiteral("HW-1")));
    EXPECT_NE(entry, ServerEntry(QStringLiteral("{a}"), QStringLiteral("10.0.0.5"), 50051, QStringLiteral("Mast"),
                                 QStringLiteral("HW-2")));
    EXPECT_TRUE(ServerEntry().id().isEmpty());
    // Text that is no address gives a null address instead of a failure, so a caller has to test
    // isNull() itself.
    EXPECT_TRUE(ServerEntry(QString(), QStringLiteral("not an address"), 1, {}, {}).address().isNull());
}

// The text form is the connection target: gRPC splits it at its last colon,
// so an IPv6 address is bracketed.
TEST(BeaconValue, TextFormBracketsIPv6)
{
    // Both types must format alike. The IPv4-mapped row keeps its IPv6 form and so gets brackets,
    // while a null address leaves nothing before the colon.
    const struct
    {
        const char *address;
        const char *text;
    } cases[] = {
        {"10.0.0.5", "10.0.0.5:50051"},
        {"::1", "[::1]:50051"},
        {"fe80::1", "[fe80::1]:50051"},
        {"::ffff:10.0.0.5", "[::ffff:10.0.0.5]:50051"},
        {"not an address", ":50051"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromLatin1(c.address);
        EXPECT_EQ(Beacon(QDateTime(), QHostAddress(address), 50051, {}, {}).toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(ServerEntry(QString(), address, 50051, {}, {}).toString(), QString::fromLatin1(c.text));
    }
}

TEST(BeaconValue, TravelsAsRegisteredMetaTypes)
{
    // A Beacon is constructed before the lookups, because QMetaType::type() returns UnknownType
    // for a name that is not registered yet.
    const Beacon any;
    const int beaconType = QMetaType::type("Veltrane::Beacon");
    const int entryType = QMetaType::type("Veltrane::ServerEntry");
    ASSERT_NE(beaconType, QMetaType::UnknownType);
    ASSERT_NE(entryType, QMetaType::UnknownType);

    const Beacon beacon(QDateTime::currentDateTime(), QHostAddress::LocalHost, 1, QStringLiteral("n"), {});
    // The variant is built from the id found by name. If that id belonged to another type,
    // value<Beacon>() would not give back an equal beacon.
    const QVariant copy(beaconType, &beacon);
    EXPECT_EQ(copy.value<Beacon>(), beacon);
}

// The simulated controller's encoder and the client's parser agree.
TEST(BeaconDatagramTest, SimulatedControllerBeaconsRoundTrip)
{
    struct Case
    {
        std::string name, hardwareId;
        uint16_t port;
        QString expectedName, expectedHardwareId;
    };
    const std::string long40(40, 'n');
    const Case cases[] = {
        {"Mast 1", "0011-2233", 50051, "Mast 1", "0011-2233"},
        {"", "", 0, "", ""},
        {std::string(31, 'a'), std::string(31, 'h'), 65535, QString(31, 'a'), QString(31, 'h')},
        {long40, long40, 1, QString(31, 'n'), QString(31, 'n')}, // the sender cuts at 31
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BeaconDatagram::Fields fields;
        // ASSERT ends the test on another verdict, so the fields are compared only after a
        // successful parse.
        ASSERT_EQ(parse(beaconDatagram(c.name, c.hardwareId, c.port), &fields), BeaconDatagram::Verdict::Valid);
        EXPECT_EQ(fields.name, c.expectedName);
        EXPECT_EQ(fields.hardwareId, c.expectedHardwareId);
        EXPECT_EQ(fields.port, c.port);
    }
}

// Pinned byte by byte, independent of the simulated controller's encoder.
TEST(BeaconDatagramTest, ReadsTheLayout)
{
    // Offsets used here: total length at 8, payload length at 12, checksum at 20, name at 24,
    // hardware id at 88, port word at 120. Numbers are big-endian: 0x80 is 128, the whole
    // datagram, and 0x68 is 104, what remains after the first 24 bytes.
    QByteArray datagram(128, '\0');
    datagram.replace(8, 4, QByteArray::fromHex("00000080"));
    datagram.replace(12, 4, QByteArray::fromHex("00000068"));
    datagram.replace(24, 4, "NV-1");
    datagram.replace(88, 2, "HW");
    // The port is the low 16 bits of this word: 0x0001c383 gives 0xc383, which is 50051, and the
    // 01 above it is dropped. All the same, the checksum below counts that 01.
    datagram.replace(120, 4, QByteArray::fromHex("0001c383"));
    // 'N'+'V'+'-'+'1' + 'H'+'W' + 0x01+0xc3+0x83 = 744
    datagram.replace(20, 4, QByteArray::fromHex("000002e8"));

    BeaconDatagram::Fields fields;
    ASSERT_EQ(parse(datagram, &fields), BeaconDatagram::Verdict::Valid);
    EXPECT_EQ(fields.name, QStringLiteral("NV-1"));
    EXPECT_EQ(fields.hardwareId, QStringLiteral("HW"));
    EXPECT_EQ(fields.port, 50051);

    // 104 bytes of 0xFF: checksum 26520, and no text reads beyond its bound.
    QByteArray full = datagram;
    // The payload from offset 24 to the end is overwritten, so neither text has a terminator. The
    // name must stop at 31 characters, and the hardware id at the end of the datagram, 128 - 88 =
    // 40 bytes on. The port word ffffffff reads as 65535.
    full.replace(24, 104, QByteArray(104, '\xff'));
    full.replace(20, 4, QByteArray::fromHex("00006798"));
    ASSERT_EQ(parse(full, &fields), BeaconDatagram::Verdict::Valid);
    EXPECT_EQ(fields.port, 65535);
    EXPECT_LE(fields.name.size(), 31);
    EXPECT_GE(fields.name.size(), 1);
    EXPECT_LE(fields.hardwareId.size(), 40);

    EXPECT_EQ(parse(QByteArray()), BeaconDatagram::Verdict::WrongSize);
    // A null pointer is refused even with the right length, before a byte is read through it.
    EXPECT_EQ(BeaconDatagram::parse(nullptr, 128, &fields), BeaconDatagram::Verdict::WrongSize);
}

// A bare number is a port on 127.0.0.1. Ports run from 1 to 65535, so 0 and 65536 fail, as do a
// host name other than localhost, a bracketed IPv6 address, a missing port and trailing letters.
TEST(BeaconDatagramTest, TargetOption)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *host;
        int port;
    };
    const Case cases[] = {
        {"6666", true, "127.0.0.1", 6666},
        {"127.0.0.2:7000", true, "127.0.0.2", 7000},
        {"localhost:1", true, "localhost", 1},
        {"239.200.147.6:6666", true, "239.200.147.6", 6666},
        {"0", false, "", 0},
        {"65536", false, "", 0},
        {"host.example:6666", false, "", 0},
        {"[::1]:6666", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"", false, "", 0},
        {"12a", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto target = parseBeaconTarget(c.text);
        ASSERT_EQ(target.has_value(), c.valid);
        // Refused rows have no target to read; their host and port columns are fillers.
        if (target) {
            EXPECT_EQ(target->host, c.host);
            EXPECT_EQ(target->port, c.port);
        }
    }
}
