#include "devicemanager/drivers/eoi/dacu/dacupackets.h"
#include "devicemanager/drivers/eoi/dacu/dacuprotocol.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QVector>

using namespace Veltrane::Dacu;
using Veltrane::Common::IPacketHandler;
using Veltrane::Common::IPacketPointer;

namespace {

// 00 00 CC 04, 21 zero bytes, the checksum D0 and six bytes of padding.
const QByteArray zeroStatusFrame = QByteArray::fromHex("0000cc04") + QByteArray(21, '\0')
                                   + QByteArray::fromHex("d0") + QByteArray(6, '\0');

QByteArray statusFrame(DacuProtocol &writer, double az, double el)
{
    StatusPacket<0x04> status;
    status->azPosition = az;
    status->elPosition = el;
    status->mode = 2;
    return writer.writePacket(nullptr, &status);
}

class DacuProtocolTest : public ::testing::Test
{
protected:
    // Feeds `bytes`, then empty arrays until a call answers null; the names
    // and dumps of the packets, in order.
    QStringList feed(const QByteArray &bytes)
    {
        QStringList packets;
        QByteArray data = bytes;
        for (IPacketPointer packet = reader.readPacket(nullptr, data); packet;
             packet = reader.readPacket(nullptr, empty))
            packets << packet->name() + QStringLiteral(": ") + packet->dump();
        return packets;
    }

    static QString statusText(double az, double el)
    {
        StatusPacket<0x04> status;
        status->azPosition = az;
        status->elPosition = el;
        status->mode = 2;
        return status.name() + QStringLiteral(": ") + status.dump();
    }

    DacuProtocol writer;
    DacuProtocol reader;
    QByteArray empty;
};

} // namespace

TEST_F(DacuProtocolTest, WritesThirtyTwoByteFramesWithSequenceAndChecksum)
{
    StatusPacket<0x04> status;
    const QByteArray first = writer.writePacket(nullptr, &status);
    EXPECT_EQ(first.toHex(' '), zeroStatusFrame.toHex(' '));
    EXPECT_TRUE(writer.writePacket(nullptr, &status).startsWith(QByteArray::fromHex("0001cc04")));

    // The largest payload fills the frame: no padding.
    StabilizedStatusPacket<0x34> stabilized;
    stabilized->status = 0x0102;
    const QByteArray full = writer.writePacket(nullptr, &stabilized);
    ASSERT_EQ(full.size(), 32);
    EXPECT_EQ(full.left(4).toHex(), "0002cc34");
    EXPECT_EQ(quint8(full.at(31)), quint8(0xCC + 0x34 + 0x01 + 0x02));

    AlarmPacket<0x19> alarm;
    alarm->duration = 300;
    alarm->enable = 1;
    const QByteArray short_ = writer.writePacket(nullptr, &alarm);
    EXPECT_EQ(short_.toHex(' '), "00 03 cc 19 01 2c 01 13" + QByteArray(" 00").repeated(24));
}

TEST_F(DacuProtocolTest, SequenceNumbersWrapAndANullPacketUsesNone)
{
    StatusPacket<0x04> status;
    EXPECT_TRUE(writer.writePacket(nullptr, nullptr).isEmpty());
    for (int i = 0; i < 65535; ++i)
        writer.writePacket(nullptr, &status);
    EXPECT_TRUE(writer.writePacket(nullptr, nullptr).isEmpty());
    EXPECT_EQ(writer.writePacket(nullptr, &status).left(2).toHex(), "ffff");
    EXPECT_EQ(writer.writePacket(nullptr, &status).left(2).toHex(), "0000");
    EXPECT_EQ(writer.writePacket(nullptr, &status).left(2).toHex(), "0001");
}

TEST_F(DacuProtocolTest, ReadsBackWhatItWrites)
{
    const QByteArray frame = statusFrame(writer, 12.5, -3.25);
    EXPECT_EQ(feed(frame), QStringList{statusText(12.5, -3.25)});
    EXPECT_EQ(frame.size(), 32) << "the caller's array is not changed";
}

TEST_F(DacuProtocolTest, AFrameSplitAnywhereDecodesOnceItsChecksumHasCome)
{
    const QByteArray frame = statusFrame(writer, 1.5, 2.5);
    const int checksumAt = 4 + 21;
    for (int split = 0; split <= frame.size(); ++split) {
        DacuProtocol protocol;
        QByteArray head = frame.left(split);
        QByteArray tail = frame.mid(split);
        const IPacketPointer first = protocol.readPacket(nullptr, head);
        const IPacketPointer second = protocol.readPacket(nullptr, tail);
        if (split <= checksumAt) {
            EXPECT_FALSE(first) << split;
            ASSERT_TRUE(second) << split;
            EXPECT_EQ(second->dump(), statusText(1.5, 2.5).section(QStringLiteral(": "), 1));
        } else {
            ASSERT_TRUE(first) << split;
            EXPECT_FALSE(second) << split;
        }
    }
}

TEST_F(DacuProtocolTest, NoiseBeforeAFrameIsDroppedInTheSameCall)
{
    const QByteArray noise = QByteArray::fromHex("0102030405060708090a");
    EXPECT_EQ(feed(noise + statusFrame(writer, 1, 2)), QStringList{statusText(1, 2)});

    // A 0xCC whose type byte names no packet is passed over in the same call.
    EXPECT_EQ(feed(QByteArray::fromHex("0000cc11") + statusFrame(writer, 3, 4)),
              QStringList{statusText(3, 4)});
}

TEST_F(DacuProtocolTest, ABadChecksumDropsTheFrameAndTheNextCallGoesOn)
{
    QByteArray bad = statusFrame(writer, 1, 2);
    bad[25] = char(bad.at(25) + 1);
    QByteArray data = bad + statusFrame(writer, 3, 4);
    EXPECT_FALSE(reader.readPacket(nullptr, data));
    const IPacketPointer next = reader.readPacket(nullptr, empty);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name() + QStringLiteral(": ") + next->dump(), statusText(3, 4));
    EXPECT_FALSE(reader.readPacket(nullptr, empty));
}

TEST_F(DacuProtocolTest, TwoFramesInOneCallComeOneAtATime)
{
    QByteArray data = statusFrame(writer, 1, 2) + statusFrame(writer, 3, 4);
    ASSERT_NE(data.at(0), char(0xCC));
    EXPECT_EQ(feed(data), (QStringList{statusText(1, 2), statusText(3, 4)}));
}

TEST_F(DacuProtocolTest, PassesOverAnUnknownType)
{
    const QByteArray unknown = QByteArray::fromHex("0007cc05") + QByteArray(28, '\0');
    EXPECT_EQ(feed(unknown + statusFrame(writer, 5, 6)), QStringList{statusText(5, 6)});
}

TEST_F(DacuProtocolTest, SequenceNumbersHoldingTheSyncByteDoNotLoseFrames)
{
    // Frames 0x00CB to 0x00CD and 0xCCCB to 0xCCCD: the sync byte inside the
    // sequence number is taken for a sync byte first, then passed over.
    StatusPacket<0x04> status;
    for (quint16 start : {quint16(0x00CB), quint16(0xCCCB)}) {
        DacuProtocol sender;
        for (int i = 0; i < start; ++i)
            sender.writePacket(nullptr, &status);
        QByteArray data;
        for (int i = 0; i < 3; ++i)
            data += statusFrame(sender, i, 0);
        EXPECT_EQ(feed(data), (QStringList{statusText(0, 0), statusText(1, 0), statusText(2, 0)}))
            << start;
    }
}

TEST_F(DacuProtocolTest, KeepsOnlyTheLastTwoBytesOfNoise)
{
    QByteArray noise(1000, '\x11');
    EXPECT_FALSE(reader.readPacket(nullptr, noise));
    // The two bytes kept stand for the sequence number of the frame whose
    // sync byte comes next (the checksum does not cover the sequence).
    QByteArray rest = zeroStatusFrame.mid(2);
    const IPacketPointer packet = reader.readPacket(nullptr, rest);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type(), 0x04u);
}

TEST_F(DacuProtocolTest, HandlersHearClassFirstThenProtocol)
{
    QStringList heard;
    IPacketHandler *classHandler = StatusPacket<0x04>().handler();
    IPacketHandler *own = reader.packetHandler(0x04);
    ASSERT_TRUE(own);
    EXPECT_EQ(reader.packetHandler(0x104), own);
    EXPECT_EQ(reader.packetHandler(0x05), nullptr);
    EXPECT_NE(reader.packetHandler(0x09), reader.packetHandler(0x0C));
    EXPECT_NE(writer.packetHandler(0x04), own);

    QObject source;
    const auto classConnection = QObject::connect(
        classHandler, &IPacketHandler::onPacket, [&](QObject *sender, IPacketPointer packet) {
            EXPECT_EQ(sender, &source);
            heard << QStringLiteral("class %1").arg(packet->type());
        });
    QObject::connect(own, &IPacketHandler::onPacket, [&](QObject *, IPacketPointer packet) {
        heard << QStringLiteral("protocol %1").arg(packet->type());
    });

    QByteArray data = zeroStatusFrame + zeroStatusFrame;
    IPacketPointer packet = reader.readPacket(&source, data);
    ASSERT_TRUE(packet);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("class 4"), QStringLiteral("protocol 4")}));

    // Another protocol object's packets reach the class handler only.
    heard.clear();
    DacuProtocol other;
    data = zeroStatusFrame;
    ASSERT_TRUE(other.readPacket(&source, data));
    EXPECT_EQ(heard, QStringList{QStringLiteral("class 4")});
    QObject::disconnect(classConnection);

    // Nothing is told while no frame is complete.
    heard.clear();
    QByteArray partial = zeroStatusFrame.left(10);
    EXPECT_FALSE(other.readPacket(&source, partial));
    EXPECT_TRUE(heard.isEmpty());
}
