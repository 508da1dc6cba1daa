/*
 * Drives MoogProtocol through whole and broken frames, checking the bytes writePacket produces and
 * the packets readPacket gives back. A frame is a start byte, an address, an opcode, a payload, an
 * XOR check byte and the end byte 0x03, with special values escaped in between. The protocol keeps
 * unread bytes between calls and handles at most one frame per call, so tests feed fragments or
 * make empty calls to reach what is buffered. The later tests cover damaged input, its log
 * messages, and the order in which handlers hear of a packet.
 */
#include "moogtestutil.h"
#include "support/logcapture.h"

#include "devicemanager/drivers/moog/ptcr96/moogcamerapackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogmotionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/protocols/moogprotocol.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <typeinfo>

using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketHandler;
using Veltrane::Common::IPacketPointer;
using Veltrane::Moog::JogCmdPacket;
using Veltrane::Moog::MoogProtocol;
using Veltrane::Moog::MoveHomeCmdPacket;
using Veltrane::Moog::MovePresetCmdPacket;
using Veltrane::Moog::MoveZeroCmdPacket;
using Veltrane::Moog::MoveZeroRespPacket;
using Veltrane::Moog::StatusPacket;
using Veltrane::Test::hex;
using Veltrane::Test::hexText;
using Veltrane::Test::isA;
using Veltrane::Test::LogCapture;
using Veltrane::Test::moogFrame;

namespace {

// The start byte also selects the set of packets an opcode is looked up in; 0x31 is a jog after
// this one and a status after 0x06.
constexpr char Command = 0x02;
constexpr char Response = 0x06;

// A move-to-zero response: pan 1.5, tilt -1.5, the status bytes and lenses.
QByteArray zeroResponse()
{
    // The 13 payload bytes include 0x02 and 0x03, which must be escaped within a frame, so tests
    // using this frame exercise unescaping too.
    return moogFrame(Response, 0x35, hex("96 00 00 6a ff ff 11 22 33 01 02 03 04"));
}

class MoogProtocolTest : public ::testing::Test
{
protected:
    IPacketPointer read(const QByteArray &bytes)
    {
        // readPacket takes its data by reference, so the const input is copied into a named
        // variable first.
        QByteArray data = bytes;
        return protocol.readPacket(nullptr, data);
    }

    // Offers the bytes in one call, then empty calls until nothing more comes.
    QStringList readAll(const QByteArray &bytes)
    {
        QStringList names;
        IPacketPointer packet = read(bytes);
        // A null result does not end the loop, because a dropped frame also gives null while a
        // good one may still be buffered behind it. The fixed count of calls ends it instead.
        for (int calls = 0; calls < 64; ++calls, packet = read(QByteArray())) {
            if (packet)
                names << packet->name();
        }
        return names;
    }

    // Each test gets a new one, but within a test it carries partial frames from one read to the
    // next.
    MoogProtocol protocol;
};

} // namespace

TEST_F(MoogProtocolTest, WritesCommandFrames)
{
    MoveHomeCmdPacket home;
    MoveZeroCmdPacket zero;
    // With no payload and a zero address, the check byte equals the opcode, hence 36 36 and 35 35.
    EXPECT_EQ(hexText(protocol.writePacket(nullptr, &home)), "02 00 36 36 03");
    EXPECT_EQ(hexText(protocol.writePacket(nullptr, &zero)), "02 00 35 35 03");

    JogCmdPacket jog;
    jog->command = 0x82;
    jog->pan = 10;
    jog->tilt = 10;
    jog->zoom[0] = 0x0B;
    // The check is 0x31 ^ 0x82 ^ 0x0a ^ 0x0a ^ 0x0b = 0xb8; the equal pan and tilt bytes cancel
    // out.
    EXPECT_EQ(hexText(protocol.writePacket(nullptr, &jog)), "02 00 31 82 0a 0a 0b 00 00 00 b8 03");

    // Whatever the class: a response packet is written as a command frame.
    MoveZeroRespPacket response;
    EXPECT_EQ(protocol.writePacket(nullptr, &response).at(0), Command);

    EXPECT_TRUE(protocol.writePacket(nullptr, nullptr).isEmpty());
}

TEST_F(MoogProtocolTest, SpecialBytesAreStuffedAndRestored)
{
    // A jog whose payload starts with 0x02.
    JogCmdPacket jog;
    jog->command = 0x02;
    // The check byte covers the plain value, not the escaped pair: 0x31 ^ 0x02 = 0x33.
    EXPECT_EQ(hexText(protocol.writePacket(nullptr, &jog)), "02 00 31 1b 82 00 00 00 00 00 00 33 03");

    // A check byte of 0x03: 0x32 ^ 0x31.
    MovePresetCmdPacket preset;
    // The check byte is escaped like the payload, since a raw 0x03 there would end the frame too
    // early.
    preset->number = 0x31;
    EXPECT_EQ(hexText(protocol.writePacket(nullptr, &preset)), "02 00 32 31 1b 83 03");

    // Each of these values goes out as 0x1b followed by the value with bit 7 set, so 0x1B becomes
    // 1b 9b. Reading the frame back must restore the original.
    const struct
    {
        quint8 value;
        const char *frame;
    } cases[] = {
        {0x02, "02 00 32 1b 82 30 03"},
        {0x03, "02 00 32 1b 83 31 03"},
        {0x06, "02 00 32 1b 86 34 03"},
        {0x15, "02 00 32 1b 95 27 03"},
        {0x1B, "02 00 32 1b 9b 29 03"},
    };
    for (const auto &c : cases) {
        preset->number = c.value;
        const QByteArray frame = protocol.writePacket(nullptr, &preset);
        EXPECT_EQ(hexText(frame), c.frame);
        const IPacketPointer packet = read(frame);
        ASSERT_TRUE(packet) << c.frame;
        // The type is asserted first because the staticCast that follows does not check it.
        ASSERT_TRUE(isA<MovePresetCmdPacket>(packet));
        EXPECT_EQ(packet.staticCast<MovePresetCmdPacket>()->data()->number, c.value);
    }
}

TEST_F(MoogProtocolTest, CommandAndResponseFramesSelectTheirRegistry)
{
    const IPacketPointer jog = read(moogFrame(Command, 0x31, hex("82 0a 0a 0b 00 00 00")));
    ASSERT_TRUE(jog);
    EXPECT_TRUE(isA<JogCmdPacket>(jog));
    EXPECT_EQ(jog.staticCast<JogCmdPacket>()->data()->zoom[0], 0x0B);

    const IPacketPointer status = read(moogFrame(Response, 0x31, hex("96 00 00 6a ff ff 00 00 81 00 00 00 00 00 00")));
    ASSERT_TRUE(status);
    EXPECT_TRUE(isA<StatusPacket>(status));
    EXPECT_EQ(status.staticCast<StatusPacket>()->data()->tilt, -1.5);

    // The address byte is not looked at.
    EXPECT_TRUE(read(moogFrame(Response, 0x36, hex("96 00 00 6a ff ff 11 22 33 01 02 03 04"), 0x07)));
}

TEST_F(MoogProtocolTest, AFrameSplitAtAnyOffsetIsDecodedOnce)
{
    const QByteArray frame = zeroResponse();
    // The splits include one between an escape byte and the byte it modifies, so that state must
    // survive across calls. The same protocol object serves every round, so anything left over
    // would upset the next one.
    for (int split = 0; split <= frame.size(); ++split) {
        const IPacketPointer first = read(frame.left(split));
        const IPacketPointer second = read(frame.mid(split));
        if (split == frame.size()) {
            ASSERT_TRUE(first);
            EXPECT_FALSE(second);
        } else {
            EXPECT_FALSE(first) << split;
            ASSERT_TRUE(second) << split;
            EXPECT_TRUE(isA<MoveZeroRespPacket>(second));
            EXPECT_EQ(second.staticCast<MoveZeroRespPacket>()->data()->pan, 1.5);
        }
    }

    // One byte at a time.
    int decoded = 0;
    for (char byte : frame)
        decoded += read(QByteArray(1, byte)) ? 1 : 0;
    EXPECT_EQ(decoded, 1);
}

TEST_F(MoogProtocolTest, OneFramePerCallTheRestStaysBuffered)
{
    const QByteArray two = zeroResponse() + moogFrame(Response, 0x56, hex("02 0c"));
    QByteArray data = two;
    const IPacketPointer first = protocol.readPacket(nullptr, data);
    EXPECT_EQ(data, two); // the caller's bytes are not changed
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "Move to Zero Response");
    // The second frame came in with the first call, but it is handed out only when readPacket is
    // called again; empty input is enough.
    const IPacketPointer second = read(QByteArray());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "Tour Size Response");
    EXPECT_FALSE(read(QByteArray()));
}

TEST_F(MoogProtocolTest, GarbageBeforeAndBetweenFramesIsDropped)
{
    LogCapture log;
    // The garbage between the frames ends in 0x1b, which must not be taken as an escape for the
    // start byte after it.
    EXPECT_EQ(readAll(hex("41 42") + zeroResponse() + QByteArray("xyz\x15\x1b", 5) + zeroResponse()),
              QStringList({"Move to Zero Response", "Move to Zero Response"}));
    EXPECT_FALSE(read(hex("41 42 43 00 ff")));
    // Nothing of the garbage stays: a lone end byte makes no frame.
    EXPECT_FALSE(read(hex("03")));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST_F(MoogProtocolTest, AResponseStartRestartsTheFrameACommandStartDoesNot)
{
    // Inside a frame a data byte of 0x06 is escaped, so a raw one means that a new response begins
    // and the partial one is given up.
    EXPECT_FALSE(read(hex("06 00 31 41")));
    const IPacketPointer packet = read(zeroResponse());
    ASSERT_TRUE(packet);
    EXPECT_TRUE(isA<MoveZeroRespPacket>(packet));

    LogCapture log;
    // The bytes before the check byte give 0x00 ^ 0x02 ^ 0x00 ^ 0x35 = 0x37, not 0x35, so the
    // joined frame fails its check.
    EXPECT_FALSE(read(hex("06 00")));
    EXPECT_FALSE(read(hex("02 00 35 35 03"))); // one frame 06 00 02 00 35 35 03
    EXPECT_TRUE(log.contains(QStringLiteral("Bad Checksum: ")));
    EXPECT_FALSE(read(QByteArray()));
}

TEST_F(MoogProtocolTest, ABadCheckByteDropsTheFrameOnly)
{
    QByteArray bad = zeroResponse();
    // The byte before the end byte is the check, 0xcd here; flipping bit 6 makes it 0x8d. Neither
    // value needs escaping, so the frame keeps its shape.
    bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 0x40);

    LogCapture log;
    // The bad frame uses up this call, so null comes back even though a good frame is waiting; the
    // next call returns it.
    EXPECT_FALSE(read(bad + zeroResponse()));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Bad Checksum: ")));
    EXPECT_TRUE(read(QByteArray()));

    log.clear();
    EXPECT_FALSE(read(hex("06 03")));
    EXPECT_TRUE(log.contains(QStringLiteral("Bad Checksum: ")));
}

TEST_F(MoogProtocolTest, UnknownEscapesAreReportedAndDecoded)
{
    LogCapture log;
    // 0xc1 without bit 7 is 0x41, which never needs escaping. It is decoded all the same, and the
    // check agrees: 0x32 ^ 0x41 = 0x73.
    const IPacketPointer packet = read(hex("02 00 32 1b c1 73 03"));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet.staticCast<MovePresetCmdPacket>()->data()->number, 0x41);
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown escaped character: ")));
}

TEST_F(MoogProtocolTest, FramesWithoutAPacketAreDroppedSilently)
{
    LogCapture log;
    EXPECT_FALSE(read(moogFrame(Response, 0x38, QByteArray())));                         // no such opcode
    EXPECT_FALSE(read(moogFrame(Response, 0x35, hex("96 00 00 6a ff ff 11 22 33 01 02 03")))); // 12 of 13 bytes
    // The last byte here and in the next frame equals the XOR of what precedes it, 0x35 of 0x35
    // and zero of nothing, which fits the empty log: these frames are too short, not corrupt.
    EXPECT_FALSE(read(hex("02 35 35 03")));                                               // no address
    EXPECT_FALSE(read(hex("02 00 03")));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(read(zeroResponse()));
}

TEST_F(MoogProtocolTest, APartialFrameLongerThanAnyFrameIsDropped)
{
    LogCapture log;
    // Still possible: kept, and a bad frame once it ends.
    EXPECT_FALSE(read(hex("02") + QByteArray(1001, 'A')));
    EXPECT_FALSE(read(hex("03")));
    EXPECT_TRUE(log.contains(QStringLiteral("Bad Checksum: ")));

    log.clear();
    // Past the limit the start byte is discarded too, so the later 0x03 ends nothing and nothing
    // is logged. The two lengths only bracket the limit; they do not fix its exact value.
    EXPECT_FALSE(read(hex("02") + QByteArray(5001, 'A')));
    EXPECT_FALSE(read(hex("03")));
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_TRUE(read(zeroResponse()));
}

TEST_F(MoogProtocolTest, ClassHandlerThenProtocolHandlerThenTheCaller)
{
    QStringList journal;
    QObject port;
    QObject *seenSender = nullptr;
    MoveZeroRespPacket prototype;
    // The handler belongs to the class, not to this object: connecting through the prototype also
    // catches the separate packet that readPacket creates.
    const auto classConnection = QObject::connect(
        prototype.handler(), &IPacketHandler::onPacket, [&](QObject *sender, IPacketPointer packet) {
            seenSender = sender;
            journal << QStringLiteral("class %1").arg(packet->name());
        });
    QObject::connect(protocol.packetHandler(0x35), &IPacketHandler::onPacket,
                     [&](QObject *, IPacketPointer packet) { journal << QStringLiteral("protocol %1").arg(packet->name()); });

    QByteArray data = zeroResponse();
    const IPacketPointer packet = protocol.readPacket(&port, data);
    // Appended after the call, so its last place in the journal shows that both handlers ran
    // inside readPacket.
    journal << QStringLiteral("returned");
    // Needed because the class handler is shared beyond this protocol object: a later packet of
    // this class would otherwise run a lambda whose captured locals are gone.
    QObject::disconnect(classConnection);

    ASSERT_TRUE(packet);
    EXPECT_EQ(journal, QStringList({"class Move to Zero Response", "protocol Move to Zero Response", "returned"}));
    EXPECT_EQ(seenSender, &port);

    // Each protocol object keeps its own handlers; opcodes are taken modulo 256.
    MoogProtocol other;
    EXPECT_NE(other.packetHandler(0x35), protocol.packetHandler(0x35));
    EXPECT_EQ(protocol.packetHandler(0x135), protocol.packetHandler(0x35));
    // An opcode without a packet has no handler, so the result must be checked for null before
    // connecting to it.
    EXPECT_EQ(protocol.packetHandler(0x38), nullptr);
}

TEST_F(MoogProtocolTest, NothingCompleteEmitsNothing)
{
    int told = 0;
    QObject::connect(protocol.packetHandler(0x35), &IPacketHandler::onPacket, [&] { ++told; });
    // The opcode is already known after these three bytes, yet handlers are told only when the
    // rest arrives and the frame is complete.
    EXPECT_FALSE(read(hex("06 00 35")));
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(read(zeroResponse().mid(3)));
    EXPECT_EQ(told, 1);
}
