/*
 * Tests the byte buffer that packets are written to and read from. Writes append at the end and
 * reads take from the front, so what toStream() shows is the part not yet read. Field names are
 * passed as empty strings throughout, since the bytes carry none.
 */
#include "devicemanager/drivers/veltrane/tx/packetstreams/txpacketstream.h"

#include <gtest/gtest.h>

#include <utility>

using Veltrane::Tx::TxPacketStream;

TEST(TxPacketStreamTest, BytesWordsAndBlocksInOrder)
{
    TxPacketStream stream;
    stream.write(QString(), static_cast<unsigned char>(0x01));
    stream.write(QString(), static_cast<unsigned short>(0xABCD));
    stream.write(QString(), "xyz", 3);
    // A zero length or a null pointer adds nothing, so neither call shows in the bytes below.
    stream.write(QString(), "ignored", 0);
    stream.write(QString(), nullptr, 4);
    EXPECT_EQ(stream.toStream(), QByteArray::fromHex("01abcd") + "xyz");

    unsigned char byte = 0;
    unsigned short word = 0;
    char block[3] = {};
    ASSERT_TRUE(stream.read(QString(), byte));
    ASSERT_TRUE(stream.read(QString(), word));
    // Reading zero bytes succeeds and takes nothing; the block read after it still starts at "x".
    EXPECT_TRUE(stream.read(QString(), block, 0));
    ASSERT_TRUE(stream.read(QString(), block, 3));
    EXPECT_EQ(byte, 0x01);
    EXPECT_EQ(word, 0xABCD);
    EXPECT_EQ(QByteArray(block, 3), "xyz");
    EXPECT_EQ(stream.size(), 0);
    EXPECT_FALSE(stream.read(QString(), byte));
}

TEST(TxPacketStreamTest, FailedReadsTakeNothingAndLeaveTheValue)
{
    TxPacketStream stream;
    stream.fromStream(QByteArray::fromHex("0a"));
    unsigned short word = 7;
    char block[4] = {'a', 'b', 'c', 'd'};
    // One byte is there but a word needs two. The byte must stay in the buffer, as the last check
    // shows.
    EXPECT_FALSE(stream.read(QString(), word));
    EXPECT_FALSE(stream.read(QString(), block, 2));
    EXPECT_FALSE(stream.read(QString(), nullptr, 1));
    EXPECT_EQ(word, 7);
    EXPECT_EQ(QByteArray(block, 4), "abcd");
    EXPECT_EQ(stream.toStream(), QByteArray::fromHex("0a"));
}

TEST(TxPacketStreamTest, CopiesAndMovesCarryTheBuffer)
{
    TxPacketStream stream;
    stream.fromStream("abc");
    char first = 0;
    // Takes the "a" first, so that the copy is made from a partly read stream and must carry only
    // "bc".
    ASSERT_TRUE(stream.read(QString(), &first, 1));

    TxPacketStream copy(stream);
    EXPECT_EQ(copy.toStream(), "bc");
    copy.append("d");
    EXPECT_EQ(copy.toStream(), "bcd");
    // Appending to the copy must not reach the stream it was made from.
    EXPECT_EQ(stream.toStream(), "bc");

    TxPacketStream moved(std::move(copy));
    EXPECT_EQ(moved.toStream(), "bcd");
    TxPacketStream assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.toStream(), "bcd");
    assigned = stream;
    EXPECT_EQ(assigned.toStream(), "bc");
    assigned.clear();
    EXPECT_EQ(assigned.size(), 0);
}

using TxPacketStreamDeathTest = ::testing::Test;

TEST_F(TxPacketStreamDeathTest, OtherFieldTypesEndTheProcess)
{
    // Runs the death test's child as a freshly started program instead of a bare fork, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TxPacketStream stream;
    // Enough bytes for an int, so that a lack of data cannot be the reason the read fails.
    stream.fromStream(QByteArray(8, '\0'));
    int integer = 0;
    double real = 0.0;
    EXPECT_DEATH(stream.read(QString(), integer), "Unsupported Function.*txpacketstream");
    EXPECT_DEATH(stream.write(QString(), real), "Unsupported Function.*txpacketstream");
    EXPECT_DEATH(stream.beginObjectRead(QString()), "Unsupported Function");
}
