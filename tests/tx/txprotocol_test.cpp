/*
 * Tests the framing layer, which wraps packets for the line and picks them out of incoming bytes
 * mixed with console text. A frame is 0x01, a second byte, a 16-bit length, the items and a 16-bit
 * checksum, with high bytes first. Bytes of an unfinished frame stay in the protocol object
 * between calls, so results depend on the order of the reads. The fixture records what the
 * handlers and the console signal report, and most tests compare that record with the expected
 * events.
 */
#include "devicemanager/drivers/veltrane/tx/txprotocol.h"
#include "devicemanager/drivers/veltrane/tx/txregistry.h"
#include "devicemanager/drivers/veltrane/tx/txsettingpackets.h"
#include "devicemanager/drivers/veltrane/tx/txstatuspackets.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

using namespace Veltrane::Tx;
using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketHandler;
using Veltrane::Common::IPacketPointer;

namespace {

// The checksum is the plain sum of the item bytes, wrapping at 16 bits. The cast to quint8 is
// needed because char may be signed, and 0x90 would then count as a negative number.
quint16 sum(const QByteArray &bytes)
{
    quint16 total = 0;
    for (char byte : bytes)
        total += quint8(byte);
    return total;
}

// A frame around `items`, with a right checksum unless told otherwise.
QByteArray frame(const QByteArray &items, char second = 0x53, int checksumError = 0)
{
    // The length covers the items and the two checksum bytes, but not the four header bytes.
    const int length = items.size() + 2;
    // An error of 1 makes the checksum wrong while the frame keeps its correct length.
    const quint16 checksum = quint16(sum(items) + checksumError);
    return QByteArray(1, 0x01) + second + char(length >> 8) + char(length) + items
           + char(checksum >> 8) + char(checksum);
}

// Length 7 is five item bytes plus two. The item is tag 0x0010, length 2 and mode 0x0008, and its
// bytes add up to 0x1a.
const QByteArray setModeBpsk = QByteArray::fromHex("0153000700100200 08001a");
const QByteArray getModeQpskReply = QByteArray::fromHex("01530007009002001000a2");

// Everything a protocol object tells, in order: "<name>: <dump>" for each
// packet its handlers hear (the class handler's first), "console: <text>".
class TxProtocolTest : public ::testing::Test
{
protected:
    TxProtocolTest()
    {
        QObject::connect(&protocol, &TxProtocol::onConsoleData, [this](const QByteArray &data) {
            events << QStringLiteral("console: ") + QString::fromLatin1(data);
        });
        // Listens on this protocol's own handler for each registered tag, so a packet delivered
        // under any of them ends up in events.
        for (unsigned short tag : packetRegistry().keys()) {
            QObject::connect(protocol.packetHandler(tag), &IPacketHandler::onPacket,
                             [this](QObject *, IPacketPointer packet) {
                                 events << QStringLiteral("protocol ") + text(packet);
                             });
        }
    }

    static QString text(const IPacketPointer &packet)
    {
        return packet->name() + QStringLiteral(": ") + packet->dump();
    }

    // Takes data by value so that tests can pass constants and temporaries, while readPacket still
    // gets a variable of its own. The sender is null here.
    IPacketPointer read(QByteArray data) { return protocol.readPacket(nullptr, data); }

    // The event expected for a Set Mode packet, built from a fresh packet so that the tests don't
    // repeat the dump's wording.
    static QString setModeText(Mode mode)
    {
        SetModePacket packet;
        packet.setMode(mode);
        return QStringLiteral("protocol ") + packet.name() + QStringLiteral(": ") + packet.dump();
    }

    TxProtocol protocol;
    QStringList events;
};

} // namespace

TEST_F(TxProtocolTest, WritesTheWorkedExamples)
{
    GetModePacket getMode;
    // The query item 00 90 01 00 has four bytes, so the length is 6, and 0x90 + 0x01 gives the
    // checksum 0x91.
    EXPECT_EQ(protocol.writePacket(nullptr, &getMode).toHex(' '), "01 53 00 06 00 90 01 00 00 91");
    SetModePacket setMode;
    setMode.setMode(ModeBpsk);
    EXPECT_EQ(protocol.writePacket(nullptr, &setMode), setModeBpsk);
    EXPECT_TRUE(protocol.writePacket(nullptr, nullptr).isEmpty());

    // A value whose text the length byte cannot count is not sent.
    SetFrequencyPacket frequency;
    // 301 digits, a point and 6 decimals are 308 characters, more than 255. The packet's write
    // fails and no partial frame comes out.
    frequency.setFrequency(1e300);
    EXPECT_TRUE(protocol.writePacket(nullptr, &frequency).isEmpty());
}

TEST_F(TxProtocolTest, DecodesEveryFrameOfACallInOrder)
{
    // One call decodes both frames but returns only the last packet; the earlier one is seen only
    // by the handlers.
    const IPacketPointer last = read(setModeBpsk + getModeQpskReply);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->type(), GetModeTag);
    EXPECT_EQ(last.staticCast<GetModePacket>()->mode(), ModeQpsk);
    EXPECT_EQ(events, (QStringList{setModeText(ModeBpsk),
                                   QStringLiteral("protocol Get Mode: Get Mode:\r\nQPSK\r\n")}));
}

TEST_F(TxProtocolTest, EverySetPacketSurvivesTheLine)
{
    SetModePacket mode;
    mode.setMode(ModeSoqpsk);
    SetClockPolarityPacket polarity;
    polarity.setPolarity(PolarityInverted);
    SetFrequencyPacket frequency;
    frequency.setFrequency(2250.125);
    SetRandomizerPacket randomizer;
    randomizer.setEnable(true);
    SetDataSourcePacket source;
    source.setSource(SourceInternal);
    SetInternalDataPacket data;
    data.setPattern(PatternPn23);
    data.setUserPattern(0x0F0F);
    SetVariablePowerPacket power;
    power.setPower(200);
    SetNewVariablePowerPacket newPower;
    newPower.setPower(27.5);

    QByteArray line;
    QStringList sent;
    for (IPacket *packet : std::initializer_list<IPacket *>{
             &mode, &polarity, &frequency, &randomizer, &source, &data, &power, &newPower}) {
        line += protocol.writePacket(nullptr, packet);
        sent << QStringLiteral("protocol ") + packet->name() + QStringLiteral(": ")
                    + packet->dump();
    }
    // The eight frames arrive in one piece, so this also checks that each frame's length leads
    // exactly to the next.
    ASSERT_TRUE(read(line));
    EXPECT_EQ(events, sent);
}

TEST_F(TxProtocolTest, ConsoleTextAloneIsReportedOnce)
{
    EXPECT_FALSE(read("login: "));
    EXPECT_EQ(events, QStringList{QStringLiteral("console: login: ")});
    events.clear();
    // An empty read would bring up anything left from the call before.
    EXPECT_FALSE(read(QByteArray()));
    EXPECT_TRUE(events.isEmpty()) << "nothing stays buffered";
}

TEST_F(TxProtocolTest, PacketsComeBeforeTheConsoleTextOfTheirCall)
{
    // The text before and after the frame is joined and reported once, after the packet, although
    // part of it came first on the line.
    ASSERT_TRUE(read("boot ok\r\n" + setModeBpsk + "> "));
    EXPECT_EQ(events,
              (QStringList{setModeText(ModeBpsk), QStringLiteral("console: boot ok\r\n> ")}));
}

TEST_F(TxProtocolTest, AFrameSplitAnywhereComesWithItsLastByte)
{
    const QByteArray line = "ready\n" + setModeBpsk;
    // "ready\n" is 6 bytes, so the splits run from just before the start byte to just before the
    // frame's last byte. The text is always complete in the head.
    for (int split = 6; split < line.size(); ++split) {
        SCOPED_TRACE(split);
        TxProtocol reader;
        QStringList heard;
        QObject::connect(&reader, &TxProtocol::onConsoleData,
                         [&heard](const QByteArray &data) { heard << QString::fromLatin1(data); });
        QByteArray head = line.left(split);
        QByteArray tail = line.mid(split);
        EXPECT_FALSE(reader.readPacket(nullptr, head));
        EXPECT_EQ(heard, QStringList{QStringLiteral("ready\n")});
        const IPacketPointer packet = reader.readPacket(nullptr, tail);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet.staticCast<SetModePacket>()->mode(), ModeBpsk);
        // The tail must not report the text again.
        EXPECT_EQ(heard.size(), 1);
    }
}

TEST_F(TxProtocolTest, AnySecondHeaderByteIsAccepted)
{
    QByteArray odd = setModeBpsk;
    // Only the first byte marks a frame. The checksum leaves the header out, so it needs no change
    // here.
    odd[1] = 0x00;
    ASSERT_TRUE(read(odd));
    EXPECT_EQ(events, QStringList{setModeText(ModeBpsk)});
}

TEST_F(TxProtocolTest, ABadChecksumHoldsBackTheFramesBehindIt)
{
    const QByteArray bad = frame(QByteArray::fromHex("0010020010"), 0x53, 1);
    // The bad frame is dropped and ends the call. The good frame behind it stays buffered until
    // another call, even one without data, decodes it.
    EXPECT_FALSE(read(bad + setModeBpsk));
    EXPECT_TRUE(events.isEmpty());

    const IPacketPointer next = read(QByteArray());
    ASSERT_TRUE(next);
    EXPECT_EQ(events, QStringList{setModeText(ModeBpsk)});
}

TEST_F(TxProtocolTest, AFrameTooShortForItsChecksumIsDropped)
{
    // A length of 1 cannot hold the two checksum bytes. As with a bad checksum, the good frame
    // behind has to wait for the next call.
    EXPECT_FALSE(read(QByteArray::fromHex("01530001ff") + setModeBpsk));
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(read(QByteArray()));
    EXPECT_EQ(events, QStringList{setModeText(ModeBpsk)});
}

TEST_F(TxProtocolTest, UnknownItemsAreSkippedByTheirLength)
{
    // The unknown tag 0x0011 has length 3, so aa bb cc is passed over and decoding goes on at
    // 0x0090.
    const IPacketPointer packet = read(frame(QByteArray::fromHex("0011 03 aabbcc 0090020010")));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type(), GetModeTag);
    EXPECT_EQ(events.size(), 1);

    // An unknown item last: the call answers null, though a packet went out.
    events.clear();
    EXPECT_FALSE(read(frame(QByteArray::fromHex("0090020010 0011 01 00"))));
    EXPECT_EQ(events.size(), 1);
}

TEST_F(TxProtocolTest, APacketThatCannotBeReadReachesNobody)
{
    QStringList heard;
    // The handler belongs to the class and outlives this temporary packet.
    IPacketHandler *classHandler = GetModePacket().handler();
    const auto connection =
        QObject::connect(classHandler, &IPacketHandler::onPacket,
                         [&heard](QObject *, IPacketPointer packet) { heard << packet->name(); });

    // Get Mode with one byte of its mode: the frame ends inside the packet.
    EXPECT_FALSE(read(frame(QByteArray::fromHex("0010020008 00900200"))));
    // The complete item before the broken one has already been delivered; a later failure doesn't
    // take it back.
    EXPECT_EQ(events, QStringList{setModeText(ModeBpsk)});
    EXPECT_TRUE(heard.isEmpty());

    // An unknown item whose value runs past the end, or a lone last byte.
    events.clear();
    EXPECT_FALSE(read(frame(QByteArray::fromHex("0010020008 0011 05 aabb"))));
    EXPECT_EQ(events, QStringList{setModeText(ModeBpsk)});
    events.clear();
    // One byte is too short for a tag. It is ignored and, unlike the cut-off items above, does not
    // turn the result into null.
    EXPECT_TRUE(read(frame(QByteArray::fromHex("0010020008 00"))));
    EXPECT_EQ(events, QStringList{setModeText(ModeBpsk)});
    // The class handler lives on after the test, while the lambda refers to the local heard, so
    // the connection has to end here.
    QObject::disconnect(connection);
}

TEST_F(TxProtocolTest, ClassHandlersHearFirstAndHearEveryProtocol)
{
    QStringList heard;
    QObject source;
    IPacketHandler *classHandler = SetModePacket().handler();
    const auto connection = QObject::connect(classHandler, &IPacketHandler::onPacket,
                                             [&](QObject *sender, IPacketPointer) {
                                                 // The object given to readPacket reaches both kinds
                                                 // of handler unchanged as the sender.
                                                 EXPECT_EQ(sender, &source);
                                                 heard << QStringLiteral("class");
                                             });
    QObject::connect(protocol.packetHandler(SetModeTag), &IPacketHandler::onPacket,
                     [&](QObject *sender, IPacketPointer) {
                         EXPECT_EQ(sender, &source);
                         heard << QStringLiteral("protocol");
                     });
    EXPECT_EQ(protocol.packetHandler(0x0011), nullptr);

    QByteArray data = setModeBpsk;
    ASSERT_TRUE(protocol.readPacket(&source, data));
    TxProtocol other;
    // A second protocol reaches the shared class handler again but not the first protocol's own
    // handler, hence class, protocol, class.
    ASSERT_TRUE(other.readPacket(&source, data));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("class"), QStringLiteral("protocol"),
                                  QStringLiteral("class")}));
    QObject::disconnect(connection);
}

TEST_F(TxProtocolTest, AStrayStartByteHoldsTheTextBehindIt)
{
    // 0x01 and a length of 0x0010: the next 16 bytes are taken for a frame.
    EXPECT_FALSE(read(QByteArray::fromHex("010000 10") + "abc"));
    EXPECT_TRUE(events.isEmpty());
    // "abc" and these 13 characters make up the 16 bytes the stray header asked for, so the real
    // frame starts right behind them.
    EXPECT_FALSE(read("0123456789abc" + setModeBpsk));
    // The supposed frame fails its checksum; the rest waits for the next call.
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(read(QByteArray()));
    // The text swallowed by the false frame is lost: it never appears as console output.
    EXPECT_EQ(events, (QStringList{setModeText(ModeBpsk)}));
}
