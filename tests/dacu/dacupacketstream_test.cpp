/*
 * Checks the byte format and buffer behaviour of DacuPacketStream. Values written to a stream are
 * compared as hex text, and known bytes loaded with fromStream are read back field by field. Reads
 * consume the front of the buffer, so the order of calls matters and toStream shows what is left.
 * Reals travel as signed 32-bit counts of millionths, which the parameterised cases and the round
 * trip pin down. The last tests cover independent copies and the calls that end the process.
 */
#include "devicemanager/drivers/eoi/dacu/packetstreams/dacupacketstream.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <functional>
#include <limits>

using Veltrane::Dacu::DacuPacketStream;

namespace {

// A new stream is used for every call, so the result holds only what the callback wrote. toHex
// gives lowercase pairs with a space between them, and expected strings must be spelled the same
// way.
QByteArray bytesOf(const std::function<void(DacuPacketStream &)> &write)
{
    DacuPacketStream stream;
    write(stream);
    return stream.toStream().toHex(' ');
}

} // namespace

TEST(DacuPacketStreamTest, IntegersAreBigEndianAtTheirWidth)
{
    const QString name;
    // The cast selects the one-byte overload; a plain 0xAB is an int and would go out as four
    // bytes.
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, static_cast<unsigned char>(0xAB)); }), "ab");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, static_cast<signed char>(-2)); }), "fe");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, static_cast<unsigned short>(0x1234)); }),
              "12 34");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, static_cast<short>(-2)); }), "ff fe");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, 0x12345678u); }), "12 34 56 78");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, -2); }), "ff ff ff fe");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, Q_UINT64_C(0x0102030405060708)); }),
              "01 02 03 04 05 06 07 08");
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(name, Q_INT64_C(-2)); }), "ff ff ff ff ff ff ff fe");
}

TEST(DacuPacketStreamTest, ReadsTakeFieldsFromTheFrontInOrder)
{
    DacuPacketStream stream;
    // fromHex skips the spaces, which only mark the fields of 1, 2, 4 and 8 bytes. The extra 00 at
    // the end must remain after the reads.
    stream.fromStream(QByteArray::fromHex("ab 1234 fffffffe 0102030405060708 00"));
    unsigned char byte = 0;
    unsigned short word = 0;
    int integer = 0;
    quint64 wide = 0;
    ASSERT_TRUE(stream.read(QString(), byte));
    ASSERT_TRUE(stream.read(QString(), word));
    ASSERT_TRUE(stream.read(QString(), integer));
    ASSERT_TRUE(stream.read(QString(), wide));
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(integer, -2);
    EXPECT_EQ(wide, Q_UINT64_C(0x0102030405060708));
    EXPECT_EQ(stream.toStream(), QByteArray(1, '\0'));
}

TEST(DacuPacketStreamTest, AShortReadFailsAndTakesNothing)
{
    DacuPacketStream stream;
    stream.fromStream(QByteArray::fromHex("010203"));
    // The starting values 77 and 1.25 reveal any write to the output by a failed read. Both reads
    // need four bytes and only three are there.
    int integer = 77;
    double real = 1.25;
    EXPECT_FALSE(stream.read(QString(), integer));
    EXPECT_FALSE(stream.read(QString(), real));
    EXPECT_EQ(integer, 77);
    EXPECT_EQ(real, 1.25);
    EXPECT_EQ(stream.toStream(), QByteArray::fromHex("010203"));

    // The three bytes are still in place: the first read takes 01 02, and the 03 left over is too
    // short for another.
    unsigned short word = 0;
    EXPECT_TRUE(stream.read(QString(), word));
    EXPECT_EQ(word, 0x0102);
    EXPECT_FALSE(stream.read(QString(), word));
}

// A real number and its expected encoding, as hex text in the form bytesOf returns.
struct FixedPointCase
{
    double value;
    const char *bytes;
};

class DacuFixedPointTest : public ::testing::TestWithParam<FixedPointCase>
{};

TEST_P(DacuFixedPointTest, RealsTravelAsMillionths)
{
    const FixedPointCase c = GetParam();
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(QString(), c.value); }), c.bytes);
    // The float overload must give the same bytes, so a new case needs a value that still yields
    // the same count after narrowing to float.
    EXPECT_EQ(bytesOf([&](auto &s) { s.write(QString(), float(c.value)); }), c.bytes);
}

// For example, 1.5 becomes 1500000, which is 0x0016E360. The largest count, 2147483647, stands for
// 2147.483647, so 1e6 is far outside the range.
INSTANTIATE_TEST_SUITE_P(
    Values, DacuFixedPointTest,
    ::testing::Values(FixedPointCase{1.5, "00 16 e3 60"}, FixedPointCase{12.5, "00 be bc 20"},
                      FixedPointCase{-3.25, "ff ce 68 b0"}, FixedPointCase{0.0, "00 00 00 00"},
                      // Truncated toward zero.
                      FixedPointCase{-0.0000015, "ff ff ff ff"},
                      FixedPointCase{0.0000019, "00 00 00 01"},
                      // Binary rounding does not cost a count: 0.000003 x 1e6 is
                      // 2.9999999999999996 in double precision.
                      FixedPointCase{0.000003, "00 00 00 03"},
                      // Out of range: the ends of the range; NaN: 0.
                      FixedPointCase{1e6, "7f ff ff ff"}, FixedPointCase{-1e6, "80 00 00 00"},
                      FixedPointCase{std::numeric_limits<double>::infinity(), "7f ff ff ff"},
                      FixedPointCase{std::nan(""), "00 00 00 00"}));

TEST(DacuPacketStreamTest, SixDecimalValuesSurviveARoundTrip)
{
    // Every count of millionths between -2 and 2 units in steps that cover
    // all last-digit patterns: written and read back, the count is the same.
    for (int count = -2000000; count <= 2000000; count += 997) {
        const double value = count / 1000000.0;
        DacuPacketStream stream;
        stream.write(QString(), value);
        int written = 0;
        // Reading consumes bytes, so the raw count is taken from a copy and the original keeps its
        // four bytes for the read as a double.
        DacuPacketStream copy(stream);
        ASSERT_TRUE(copy.read(QString(), written));
        ASSERT_EQ(written, count) << value;
        double read = 0.0;
        ASSERT_TRUE(stream.read(QString(), read));
        ASSERT_EQ(read, value);
    }
}

TEST(DacuPacketStreamTest, FloatsAreScaledInSinglePrecision)
{
    DacuPacketStream stream;
    stream.fromStream(QByteArray::fromHex("0016e360 ffffffff"));
    float value = 0.0f;
    ASSERT_TRUE(stream.read(QString(), value));
    EXPECT_EQ(value, 1.5f);
    ASSERT_TRUE(stream.read(QString(), value));
    // The comparison is exact, so the expected value is also computed with a float division.
    EXPECT_EQ(value, float(-1) / 1000000.0f);
}

TEST(DacuPacketStreamTest, CopiesOwnTheirBuffer)
{
    DacuPacketStream stream;
    stream.write(QString(), static_cast<unsigned short>(0x0102));
    // Both streams hold 01 02 here. The copy then gains 03 while the original loses 01, and
    // neither change may show in the other.
    DacuPacketStream copy = stream;
    copy.write(QString(), static_cast<unsigned char>(3));
    unsigned char first = 0;
    ASSERT_TRUE(stream.read(QString(), first));

    EXPECT_EQ(stream.toStream(), QByteArray::fromHex("02"));
    EXPECT_EQ(copy.toStream(), QByteArray::fromHex("010203"));

    copy = stream;
    EXPECT_EQ(copy.toStream(), QByteArray::fromHex("02"));
    copy.append(QByteArray::fromHex("ff"));
    EXPECT_EQ(copy.toStream(), QByteArray::fromHex("02ff"));
    copy.clear();
    EXPECT_TRUE(copy.toStream().isEmpty());
}

using DacuPacketStreamDeathTest = ::testing::Test;

TEST_F(DacuPacketStreamDeathTest, GroupsAndByteBlocksEndTheProcess)
{
    // In this style each death test runs the test program again in a child process, so the stream
    // in the parent stays usable for the next check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DacuPacketStream stream;
    int count = -1;
    char bytes[4] = {};
    EXPECT_DEATH(stream.beginArrayRead(QString(), count), "Unsupported Function");
    EXPECT_DEATH(stream.endObjectWrite(QString()), "Unsupported Function");
    EXPECT_DEATH(stream.read(QString(), bytes, 4), "This protocol does not support string reads!");
    EXPECT_DEATH(stream.write(QString(), bytes, 4),
                 "This protocol does not support string writes!");
}
