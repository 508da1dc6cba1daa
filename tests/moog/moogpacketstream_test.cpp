/*
 * Pins down the byte format of MoogPacketStream: one- and two-byte integers with the low byte
 * first, floating-point values as signed hundredths in three bytes, and raw bytes unchanged. Tests
 * write values and compare the resulting buffer, or load bytes with fromStream and read them back
 * in order. A successful read takes its bytes off the front and a failed one leaves the buffer
 * alone, so toStream shows what is left. Unsupported types, arrays and objects are tested in one
 * of two ways, chosen by QT_NO_DEBUG.
 */
#include "moogtestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Veltrane::Moog::MoogPacketStream;
using Veltrane::Test::hex;
using Veltrane::Test::hexText;

namespace {

// Passed to every call, yet it never shows up in the expected bytes: fields are told apart only by
// their order and width.
const QString Name = QStringLiteral("field");

// Uses a new stream for each value, so the text holds that value alone. T decides the format,
// which is why integer callers name it: a bare 0xA5 would be an int, which the stream does not
// support.
template <class T>
QString encoded(T value)
{
    MoogPacketStream stream;
    stream.write(Name, value);
    return hexText(stream.toStream());
}

struct DoubleCase
{
    double value;
    // Must match the output of hexText exactly, lower case with single spaces, because the
    // comparison is textual.
    const char *bytes;
};

} // namespace

TEST(MoogPacketStreamTest, IntegersAreLittleEndianAtTheirWidth)
{
    EXPECT_EQ(encoded<unsigned char>(0xA5), "a5");
    EXPECT_EQ(encoded<signed char>(-2), "fe");
    EXPECT_EQ(encoded<unsigned short>(0x1234), "34 12");
    EXPECT_EQ(encoded<short>(-2), "fe ff");

    // The reads need 1 + 1 + 2 + 2 bytes, so the empty buffer at the end shows that each took
    // exactly its own width.
    MoogPacketStream stream;
    stream.fromStream(hex("a5 fe 34 12 fe ff"));
    unsigned char u8 = 0;
    signed char s8 = 0;
    unsigned short u16 = 0;
    short s16 = 0;
    ASSERT_TRUE(stream.read(Name, u8));
    ASSERT_TRUE(stream.read(Name, s8));
    ASSERT_TRUE(stream.read(Name, u16));
    ASSERT_TRUE(stream.read(Name, s16));
    EXPECT_EQ(u8, 0xA5);
    EXPECT_EQ(s8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(s16, -2);
    EXPECT_TRUE(stream.toStream().isEmpty());
}

TEST(MoogPacketStreamTest, DoublesAreSignedHundredthsInThreeBytes)
{
    // 1.5 is 150 hundredths, 0x000096, sent as 96 00 00; -1.5 is -150, 0xFFFF6A in 24-bit two's
    // complement, sent as 6a ff ff. The range is -8388608 to 8388607 hundredths.
    const DoubleCase cases[] = {
        {1.5, "96 00 00"},
        {-1.5, "6a ff ff"},
        {0.019, "01 00 00"},   // truncated toward zero
        {-0.019, "ff ff ff"},  // toward zero as well: -1
        {1.005, "64 00 00"},   // 100.4999... hundredths stays 100
        {1.15, "73 00 00"},    // 114.99999999999999 in binary: snapped to 115
        {-1.15, "8d ff ff"},
        {0.29, "1d 00 00"},
        {-10.25, "ff fb ff"},
        {31.5, "4e 0c 00"},
        {83886.07, "ff ff 7f"},
        {-83886.08, "00 00 80"},
        // Beyond the range: the nearest end, not the low 24 bits.
        {83886.08, "ff ff 7f"},
        {1e6, "ff ff 7f"},
        {-1e6, "00 00 80"},
        {1e300, "ff ff 7f"},
        {std::numeric_limits<double>::infinity(), "ff ff 7f"},
        {-std::numeric_limits<double>::infinity(), "00 00 80"},
        {std::numeric_limits<double>::quiet_NaN(), "00 00 00"},
    };
    for (const DoubleCase &c : cases)
        EXPECT_EQ(encoded(c.value), c.bytes) << c.value;

    // A float carries a larger binary error than a double: 1.15f is about 1.14999998, and must
    // still become 115 and not 114.
    EXPECT_EQ(encoded(1.15f), "73 00 00");
    EXPECT_EQ(encoded(1234.57f), "41 e2 01");
    EXPECT_EQ(encoded(-1.5f), "6a ff ff");
    EXPECT_EQ(encoded(1e7f), "ff ff 7f");
}

TEST(MoogPacketStreamTest, ReadingHundredthsSignExtends)
{
    MoogPacketStream stream;
    // Bit 23 holds the sign and has to be extended on reading: without that, 6a ff ff would give
    // 16777066 hundredths instead of -150.
    stream.fromStream(hex("6a ff ff 4e 0c 00 00 00 80 ff ff 7f"));
    double a = 0, b = 0, c = 0;
    float d = 0;
    ASSERT_TRUE(stream.read(Name, a));
    ASSERT_TRUE(stream.read(Name, b));
    ASSERT_TRUE(stream.read(Name, c));
    ASSERT_TRUE(stream.read(Name, d));
    EXPECT_EQ(a, -1.5);
    EXPECT_EQ(b, 31.5);
    EXPECT_EQ(c, -83886.08);
    EXPECT_EQ(d, 83886.07f);
}

// Every count of hundredths survives value -> bytes -> value, in both widths:
// no count is lost to binary rounding.
TEST(MoogPacketStreamTest, EveryCountOfHundredthsRoundTrips)
{
    MoogPacketStream stream;
    const auto check = [&stream](qint32 count) {
        const double value = count / 100.0;
        // Every 24-bit count is exact in a float, so the division is the only step that rounds.
        const float single = float(count) / 100.0f;
        stream.clear();
        stream.write(Name, value);
        stream.write(Name, single);
        const QByteArray bytes = stream.toStream();
        // Puts the three bytes in the top of a 32-bit word so that the sign lands in bit 31, then
        // divides by 256: 6a ff ff becomes 0xFFFF6A00, -38400, and then -150. The quint8 casts
        // keep a negative char from spreading ones into the higher bytes.
        const qint32 first = qint32(quint32(quint8(bytes[2])) << 24 | quint32(quint8(bytes[1])) << 16
                                    | quint32(quint8(bytes[0])) << 8)
                             / 256;
        const qint32 second = qint32(quint32(quint8(bytes[5])) << 24 | quint32(quint8(bytes[4])) << 16
                                     | quint32(quint8(bytes[3])) << 8)
                              / 256;
        double readValue = 0;
        float readSingle = 0;
        const bool read = stream.read(Name, readValue) && stream.read(Name, readSingle);
        return first == count && second == count && read && readValue == value && readSingle == single;
    };
    int failures = 0;
    // A step of 263 samples about 63,800 counts; being odd, it takes the low byte through all its
    // values. The cap of five failures keeps the output short.
    for (qint32 count = -8388608; count <= 8388607 && failures < 5; count += 263) {
        if (!check(count)) {
            ADD_FAILURE() << "count " << count;
            ++failures;
        }
    }
    // The step does not land on the upper end, so both ends are checked here, with counts around
    // zero and the pair 114 and 115, where snapping matters.
    for (qint32 count : {-8388608, -8388607, -1, 0, 1, 114, 115, 8388606, 8388607})
        EXPECT_TRUE(check(count)) << count;
}

TEST(MoogPacketStreamTest, ShortReadsFailAndTakeNothing)
{
    MoogPacketStream stream;
    stream.fromStream(hex("01 02"));
    double d = 7.0;
    float f = 7.0f;
    EXPECT_FALSE(stream.read(Name, d));
    EXPECT_FALSE(stream.read(Name, f));
    char raw[3] = {};
    EXPECT_FALSE(stream.read(Name, raw, 3));
    EXPECT_EQ(stream.toStream(), hex("01 02"));

    // Succeeds only because the failed three-byte reads left both bytes in place; after it, even a
    // one-byte read has nothing to take.
    unsigned short u16 = 0;
    EXPECT_TRUE(stream.read(Name, u16));
    unsigned char u8 = 9;
    short s16 = 9;
    signed char s8 = 9;
    EXPECT_FALSE(stream.read(Name, u8));
    EXPECT_FALSE(stream.read(Name, s16));
    EXPECT_FALSE(stream.read(Name, s8));
}

TEST(MoogPacketStreamTest, RawBytes)
{
    MoogPacketStream stream;
    stream.write(Name, "abc", 3);
    // A null source or a length of zero or less adds nothing, so only "abc" is stored.
    stream.write(Name, nullptr, 3);
    stream.write(Name, "xyz", 0);
    stream.write(Name, "xyz", -1);
    EXPECT_EQ(stream.toStream(), QByteArray("abc"));

    char out[3] = {};
    EXPECT_FALSE(stream.read(Name, nullptr, 2));
    EXPECT_TRUE(stream.read(Name, out, 0));
    EXPECT_EQ(stream.toStream(), QByteArray("abc"));
    EXPECT_TRUE(stream.read(Name, out, 2));
    EXPECT_EQ(QByteArray(out, 2), QByteArray("ab"));
    EXPECT_EQ(stream.toStream(), QByteArray("c"));
}

TEST(MoogPacketStreamTest, BufferOperationsAndCopies)
{
    MoogPacketStream stream;
    stream.append(hex("01"));
    stream.append(hex("02 03"));
    EXPECT_EQ(stream.toStream(), hex("01 02 03"));

    MoogPacketStream copy(stream);
    unsigned char first = 0;
    ASSERT_TRUE(copy.read(Name, first));
    EXPECT_EQ(first, 0x01);
    EXPECT_EQ(stream.toStream(), hex("01 02 03"));

    // The move carries over the two unread bytes, not the three first copied. The moved-from
    // object is assigned again before it is used.
    MoogPacketStream moved(std::move(copy));
    EXPECT_EQ(moved.toStream(), hex("02 03"));
    copy = stream;
    EXPECT_EQ(copy.toStream(), hex("01 02 03"));

    stream.fromStream(hex("ff"));
    EXPECT_EQ(stream.toStream(), hex("ff"));
    stream.clear();
    EXPECT_TRUE(stream.toStream().isEmpty());
}

#ifdef QT_NO_DEBUG
TEST(MoogPacketStreamTest, UnsupportedOperationsAnswerFalseAndWriteNothing)
{
    MoogPacketStream stream;
    stream.write(Name, 5);
    stream.write(Name, 5u);
    stream.write(Name, qint64(5));
    stream.write(Name, quint64(5));
    stream.beginArrayWrite(Name, 2);
    stream.endArrayWrite(Name);
    stream.beginObjectWrite(Name);
    stream.endObjectWrite(Name);
    EXPECT_TRUE(stream.toStream().isEmpty());

    // Eight bytes are enough for the widest type tried, so a false result cannot come from a short
    // buffer. count starts at 7 to show that beginArrayRead sets it to 0.
    stream.fromStream(hex("01 02 03 04 05 06 07 08"));
    int i = 0;
    unsigned int u = 0;
    qint64 l = 0;
    quint64 ul = 0;
    int count = 7;
    EXPECT_FALSE(stream.read(Name, i));
    EXPECT_FALSE(stream.read(Name, u));
    EXPECT_FALSE(stream.read(Name, l));
    EXPECT_FALSE(stream.read(Name, ul));
    EXPECT_FALSE(stream.beginArrayRead(Name, count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(stream.endArrayRead(Name));
    EXPECT_FALSE(stream.beginObjectRead(Name));
    EXPECT_FALSE(stream.endObjectRead(Name));
    EXPECT_EQ(stream.toStream().size(), 8);
}
#else
// Each death check runs its statement in a child process and matches the text against that child's
// error output, so the stream here is unaffected.
TEST(MoogPacketStreamDeathTest, UnsupportedOperationsAreProgrammingErrors)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    MoogPacketStream stream;
    int i = 0;
    int count = 0;
    EXPECT_DEATH(stream.write(Name, 5), "Unsupported Function");
    EXPECT_DEATH(stream.read(Name, i), "Unsupported Function");
    EXPECT_DEATH(stream.beginArrayRead(Name, count), "Unsupported Function");
    EXPECT_DEATH(stream.endObjectWrite(Name), "Unsupported Function");
}
#endif
