#include "devicemanager/drivers/eoi/dacu/dacupackets.h"
#include "devicemanager/drivers/eoi/dacu/dacuprotocol.h"
#include "devicemanager/drivers/eoi/dacu/dacuregistry.h"
#include "devicemanager/drivers/eoi/dacu/packetstreams/dacupacketstream.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <memory>
#include <random>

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

quint8 checksumOf(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char byte : bytes)
        sum += quint8(byte);
    return sum;
}

// The registered types, ascending.
QVector<quint8> registeredTypes()
{
    QVector<quint8> types;
    for (unsigned int type : packetRegistry().keys())
        types << quint8(type);
    return types;
}

int payloadSize(quint8 type)
{
    DacuPacketStream stream;
    packetRegistry().value(type)->write(&stream);
    return stream.toStream().size();
}

// A type with the shortest payload.
quint8 shortestType()
{
    const QVector<quint8> types = registeredTypes();
    return *std::min_element(types.begin(), types.end(),
                             [](quint8 a, quint8 b) { return payloadSize(a) < payloadSize(b); });
}

// A frame put together byte by byte, so that any sequence number and payload
// can be sent: sequence, 0xCC, type, payload, checksum, and zero padding to
// 32 unless the sender is one that does not pad.
QByteArray rawFrame(quint16 sequence, quint8 type, const QByteArray &payload, bool padded = true)
{
    QByteArray frame;
    frame.append(char(sequence >> 8)).append(char(sequence & 0xFF));
    frame.append(char(0xCC)).append(char(type)).append(payload);
    frame.append(char(checksumOf(frame.mid(2))));
    if (padded && frame.size() < 32)
        frame.append(32 - frame.size(), '\0');
    return frame;
}

// A packet as its type followed by its payload written again: the same for
// packets read from the same payload.
QByteArray fingerprint(const Veltrane::Common::IPacket &packet)
{
    DacuPacketStream stream;
    packet.write(&stream);
    return char(packet.type()) + stream.toStream();
}

// The fingerprint of the packet a payload stands for.
QByteArray fingerprint(quint8 type, const QByteArray &payload)
{
    std::unique_ptr<Veltrane::Common::IPacket> packet(packetRegistry().value(type)->clone());
    DacuPacketStream stream;
    stream.fromStream(payload);
    EXPECT_EQ(packet->read(&stream), 0);
    return fingerprint(*packet);
}

QByteArray randomBytes(std::mt19937 &random, int count)
{
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

// Frames put together by hand with what they must decode to.
struct Frames
{
    void add(quint16 sequence, quint8 type, const QByteArray &payload)
    {
        bytes += rawFrame(sequence, type, payload, padded);
        packets << fingerprint(type, payload);
    }

    bool padded = true;
    QByteArray bytes;
    QByteArrayList packets;
};

class DacuProtocolTest : public ::testing::Test
{
protected:
    // Feeds `bytes`, then empty arrays until a call answers null; the names
    // and dumps of the packets, in order.
    QStringList feed(const QByteArray &bytes) { return feed(reader, bytes); }

    QStringList feed(DacuProtocol &protocol, const QByteArray &bytes)
    {
        QStringList packets;
        QByteArray data = bytes;
        for (IPacketPointer packet = protocol.readPacket(nullptr, data); packet;
             packet = protocol.readPacket(nullptr, empty))
            packets << packet->name() + QStringLiteral(": ") + packet->dump();
        return packets;
    }

    // As feed(), the packets' fingerprints.
    QByteArrayList decode(DacuProtocol &protocol, const QByteArray &bytes)
    {
        QByteArrayList packets;
        QByteArray data = bytes;
        for (IPacketPointer packet = protocol.readPacket(nullptr, data); packet;
             packet = protocol.readPacket(nullptr, empty))
            packets << fingerprint(*packet);
        return packets;
    }

    // Decodes `bytes` with a new protocol object, fed in chunks of 1 to 48
    // bytes, calling again with an empty array after each chunk until a call
    // answers null.
    QByteArrayList decodeInChunks(const QByteArray &bytes, std::mt19937 &random)
    {
        DacuProtocol protocol;
        QByteArrayList packets;
        std::uniform_int_distribution<int> size(1, 48);
        for (int at = 0; at < bytes.size();) {
            const QByteArray chunk = bytes.mid(at, size(random));
            at += chunk.size();
            packets += decode(protocol, chunk);
        }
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

TEST_F(DacuProtocolTest, ABadFrameThenAGoodOneInOneCall)
{
    QByteArray bad = statusFrame(writer, 1, 2);
    bad[25] = char(bad.at(25) + 1);
    QByteArray data = bad + statusFrame(writer, 3, 4);
    const IPacketPointer packet = reader.readPacket(nullptr, data);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->name() + QStringLiteral(": ") + packet->dump(), statusText(3, 4));
    EXPECT_FALSE(reader.readPacket(nullptr, empty));

    // The bytes of a bad frame are searched on: a frame inside it is found.
    QByteArray inner = statusFrame(writer, 5, 6);
    QByteArray outer = rawFrame(7, 0x34, inner.left(27));
    outer[31] = char(outer.at(31) + 1);
    EXPECT_EQ(feed(outer + inner.mid(27)), QStringList{statusText(5, 6)});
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

TEST_F(DacuProtocolTest, EverySequenceNumberComesThroughChunksOfAnySize)
{
    std::mt19937 random(41);
    const QVector<quint8> types = registeredTypes();
    ASSERT_EQ(types.size(), 22);
    Frames frames;
    for (int sequence = 0; sequence <= 0xFFFF; ++sequence) {
        const quint8 type = types[sequence % types.size()];
        frames.add(quint16(sequence), type, randomBytes(random, payloadSize(type)));
    }
    // One more frame, so that the last one's second reading is complete.
    frames.add(0, 0x04, QByteArray(21, '\0'));
    const QByteArrayList packets = decodeInChunks(frames.bytes, random);
    ASSERT_EQ(packets.size(), frames.packets.size());
    for (int i = 0; i < packets.size(); ++i)
        ASSERT_EQ(packets[i], frames.packets[i]) << "frame " << i;
}

TEST_F(DacuProtocolTest, SequenceNumbersCCxxBehindEveryPaddingLength)
{
    // Behind two or more bytes of padding, the 0xCC of a sequence number
    // 0xCCxx, with xx a packet type, reads as a sync byte.
    std::mt19937 random(0xCC);
    const QVector<quint8> types = registeredTypes();
    QMap<int, quint8> typeByPadding;
    for (quint8 type : types)
        typeByPadding.insert(27 - payloadSize(type), type);
    ASSERT_TRUE(typeByPadding.contains(0));
    ASSERT_TRUE(typeByPadding.contains(2));

    for (auto before = typeByPadding.cbegin(); before != typeByPadding.cend(); ++before) {
        for (int low = 0; low <= 0xFF; ++low) {
            const quint16 sequence = quint16(0xCC00 | low);
            const quint8 type = types[low % types.size()];
            Frames frames;
            frames.add(sequence - 1, before.value(), randomBytes(random, payloadSize(before.value())));
            frames.add(sequence, type, randomBytes(random, payloadSize(type)));
            frames.add(sequence + 1, 0x04, randomBytes(random, payloadSize(0x04)));
            ASSERT_EQ(decodeInChunks(frames.bytes, random), frames.packets)
                << "padding " << before.key() << ", sequence " << std::hex << sequence;
        }
    }
}

TEST_F(DacuProtocolTest, AFalseFrameWhoseChecksumMatchesGivesOnlyTheRealFrame)
{
    // Frame 0xCCxx behind padding: the last two padding bytes, its 0xCC and
    // xx read as a frame of type xx, whose payload and checksum are the real
    // frame's bytes. The payload is chosen so that this checksum matches.
    std::mt19937 random(7);
    const char sync = char(0xCC);
    for (quint8 low : registeredTypes()) {
        const quint16 sequence = quint16(0xCC00 | low);
        const int falseSize = payloadSize(low);
        QByteArray payload = randomBytes(random, 27);
        const QByteArray falsePayload =
            QByteArray(1, sync) + char(0x34) + payload.left(falseSize - 2);
        payload[falseSize - 2] = char(checksumOf(QByteArray(1, sync) + char(low) + falsePayload));

        // As the first frame, and after a frame delivered.
        for (bool first : {true, false}) {
            SCOPED_TRACE(QStringLiteral("type %1, %2").arg(low, 0, 16).arg(first).toStdString());
            Frames frames;
            if (first)
                frames.bytes = QByteArray(2, '\0');
            else
                frames.add(sequence - 1, 0x19, randomBytes(random, payloadSize(0x19)));
            frames.add(sequence, 0x34, payload);
            frames.add(sequence + 1, 0x04, QByteArray(21, '\0'));
            EXPECT_EQ(decodeInChunks(frames.bytes, random), frames.packets);
        }
    }
}

TEST_F(DacuProtocolTest, APayloadBeginningWithASyncByteAndTypeAfterADeliveredFrame)
{
    // Read two bytes on, such a frame's sync and type byte are a sequence
    // number and its payload a frame of its own, whose checksum may match.
    // The frame continues the sequence delivered last, so it is the frame: it
    // comes in the call that completes it, also from a sender that does not
    // pad, where the other reading would need up to 27 bytes more.
    std::mt19937 random(11);
    const char sync = char(0xCC);
    const quint16 sequence = 0x1234;
    for (bool padded : {true, false}) {
        for (quint8 type : {quint8(0x34), quint8(0x04), shortestType()}) {
            const int size = payloadSize(type);
            for (quint8 innerType : registeredTypes()) {
                const int innerSize = payloadSize(innerType);
                // Where the inner reading's checksum falls in the payload, if it does.
                const int innerChecksum = 2 + innerSize;
                for (bool innerChecks : {false, true}) {
                    if (innerChecks && innerChecksum >= size)
                        continue;
                    SCOPED_TRACE(QStringLiteral("padded %1, type %2, inner type %3, inner checks %4")
                                     .arg(padded)
                                     .arg(type, 0, 16)
                                     .arg(innerType, 0, 16)
                                     .arg(innerChecks)
                                     .toStdString());
                    QByteArray payload = randomBytes(random, size);
                    payload[0] = sync;
                    payload[1] = char(innerType);
                    if (innerChecksum < size) {
                        const quint8 sum = checksumOf(payload.left(innerChecksum));
                        payload[innerChecksum] = char(innerChecks ? sum : sum + 1);
                    }

                    Frames frames;
                    frames.padded = padded;
                    frames.add(sequence - 1, 0x19, randomBytes(random, payloadSize(0x19)));
                    frames.add(sequence, type, payload);
                    DacuProtocol protocol;
                    EXPECT_EQ(decode(protocol, frames.bytes), frames.packets);
                    const int sent = frames.bytes.size();
                    frames.add(sequence + 1, 0x04, randomBytes(random, 21));
                    EXPECT_EQ(decode(protocol, frames.bytes.mid(sent)), frames.packets.mid(2));
                    EXPECT_EQ(decodeInChunks(frames.bytes, random), frames.packets);
                }
            }
        }
    }
}

TEST_F(DacuProtocolTest, AnyOtherSuchFrameWaitsOnlyUntilTheOtherReadingIsComplete)
{
    // The first frame a protocol object reads (or one after a gap in the
    // sequence) may be the two bytes before a frame numbered 0xCCxx: it waits
    // until that reading is complete, 7 bytes and the payload of type xx from
    // its start. That is at most 2 bytes past a frame padded to 32, and up to
    // 27 past an unpadded one; here the other reading fails its checksum.
    std::mt19937 random(13);
    const char sync = char(0xCC);
    for (bool padded : {true, false}) {
        for (quint8 type : registeredTypes()) {
            const int frameEnd = 4 + payloadSize(type) + 1;
            for (quint8 innerType : registeredTypes()) {
                const int innerSize = payloadSize(innerType);
                const int needed = 2 + 4 + innerSize + 1;
                // Where the other reading's checksum byte is this frame's own,
                // both check out alike (0xCC + 0x34 is 0 modulo 256).
                if (type == 0x34 && innerSize == payloadSize(type) - 2)
                    continue;
                SCOPED_TRACE(QStringLiteral("padded %1, type %2, inner type %3")
                                 .arg(padded)
                                 .arg(type, 0, 16)
                                 .arg(innerType, 0, 16)
                                 .toStdString());
                Frames frames;
                do {
                    frames = Frames();
                    frames.padded = padded;
                    QByteArray payload = randomBytes(random, payloadSize(type));
                    payload[0] = sync;
                    payload[1] = char(innerType);
                    frames.add(0x1234, type, payload);
                    for (quint16 next = 0x1235; frames.bytes.size() < needed + 32; ++next)
                        frames.add(next, 0x04, randomBytes(random, 21));
                } while (checksumOf(frames.bytes.mid(4, 2 + innerSize))
                         == quint8(frames.bytes.at(needed - 1)));

                // Fed a byte at a time: the packet comes with the byte that
                // completes both readings, then every later one.
                DacuProtocol protocol;
                QByteArrayList packets;
                int firstAt = 0;
                for (int at = 0; at < frames.bytes.size(); ++at) {
                    packets += decode(protocol, frames.bytes.mid(at, 1));
                    if (!firstAt && !packets.isEmpty())
                        firstAt = at + 1;
                }
                EXPECT_EQ(firstAt, std::max(frameEnd, needed));
                EXPECT_EQ(packets, frames.packets);
            }
        }
    }
}

TEST_F(DacuProtocolTest, AFrameCCxxLastInAStreamComesWithoutLaterTraffic)
{
    // The last frame of a stream, whose payload or sequence number begins with
    // 0xCC and a packet type, from senders that pad and that do not: nothing
    // comes after it, and it comes all the same.
    std::mt19937 random(17);
    const char sync = char(0xCC);
    for (bool padded : {true, false}) {
        for (bool inSequence : {false, true}) {
            for (quint8 low : registeredTypes()) {
                for (quint8 type : {quint8(0x34), quint8(0x04), shortestType()}) {
                    SCOPED_TRACE(QStringLiteral("padded %1, in sequence %2, xx %3, type %4")
                                     .arg(padded)
                                     .arg(inSequence)
                                     .arg(low, 0, 16)
                                     .arg(type, 0, 16)
                                     .toStdString());
                    const quint16 last = inSequence ? quint16(0xCC00 | low) : quint16(0x1234);
                    QByteArray payload = randomBytes(random, payloadSize(type));
                    if (!inSequence) {
                        payload[0] = sync;
                        payload[1] = char(low);
                    }
                    Frames frames;
                    frames.padded = padded;
                    frames.add(last - 2, 0x19, randomBytes(random, payloadSize(0x19)));
                    frames.add(last - 1, 0x04, randomBytes(random, 21));
                    frames.add(last, type, payload);
                    DacuProtocol protocol;
                    EXPECT_EQ(decode(protocol, frames.bytes), frames.packets);
                    EXPECT_EQ(decodeInChunks(frames.bytes, random), frames.packets);
                }
            }
        }
    }
}
