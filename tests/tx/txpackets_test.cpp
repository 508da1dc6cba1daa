/*
 * Checks the transmitter packet classes against fixed tags, names, wire bytes and dump texts. On
 * the wire an item is a two-byte tag with the high byte first, one length byte, then the value.
 * write() puts out the whole item, while read() starts at the length byte, because the tag has
 * already been used to pick the class. One table lists the classes with their names, and a
 * parallel array gives the tags they must have. A second table holds reply bytes and the dump they
 * must give; its tests get their packet by cloning the registry's prototype for the tag.
 */
#include "devicemanager/drivers/veltrane/tx/packetstreams/txpacketstream.h"
#include "devicemanager/drivers/veltrane/tx/txregistry.h"
#include "devicemanager/drivers/veltrane/tx/txsettingpackets.h"
#include "devicemanager/drivers/veltrane/tx/txstatuspackets.h"

#include <gtest/gtest.h>

#include <QScopedPointer>
#include <QSet>

#include <functional>
#include <typeinfo>

using namespace Veltrane::Tx;
using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketHandler;

namespace {

// One row of the class table. tag and constant are filled from the same T::TYPE, so comparing them
// only shows that the value fits both types; the independent check is the one against
// expectedTags.
struct ClassCase
{
    // Returns a new packet that the caller owns; the tests put it straight into a QScopedPointer.
    std::function<IPacket *()> make;
    unsigned int tag;
    const char *name;
    Tag constant;
};

// Builds a row from the class alone, so that only the name has to be spelled by hand. T needs a
// default constructor and a TYPE that converts to both unsigned int and Tag.
template <class T>
ClassCase classCase(const char *name)
{
    return {[] { return new T; }, T::TYPE, name, T::TYPE};
}

// The order matters: row n is compared with expectedTags[n], so a new class needs its tag at the
// same position there, and the counts of 36 in the first test must grow with it.
const ClassCase classCases[] = {
    classCase<SetModePacket>("Set Mode"),
    classCase<GetModePacket>("Get Mode"),
    classCase<SetDataPolarityPacket>("Set Data Polarity"),
    classCase<GetDataPolarityPacket>("Get Data Polarity"),
    classCase<SetClockPolarityPacket>("Set Clock Polarity"),
    classCase<GetClockPolarityPacket>("Get Clock Polarity"),
    classCase<SetFrequencyPacket>("Set Frequency"),
    classCase<GetFrequencyPacket>("Get Frequency"),
    classCase<SetDiffEncodingPacket>("Set Diff Encoding"),
    classCase<GetDiffEncodingPacket>("Get Diff Encoding"),
    classCase<SetRandomizerPacket>("Set Randomizer"),
    classCase<GetRandomizerPacket>("Get Randomizer"),
    classCase<SetRfOutputPacket>("Set RF Output"),
    classCase<GetRfOutputPacket>("Get RF Output"),
    classCase<SetClockSourcePacket>("Set Clock Source"),
    classCase<GetClockSourcePacket>("Get Clock Source"),
    classCase<SetInternalClockPacket>("Set Internal Clock"),
    classCase<GetInternalClockPacket>("Get Internal Clock"),
    classCase<SetDataSourcePacket>("Set Data Source"),
    classCase<GetDataSourcePacket>("Get Data Source"),
    classCase<SetInternalDataPacket>("Set Internal Data"),
    classCase<GetInternalDataPacket>("Get Internal Data"),
    classCase<SetVariablePowerPacket>("Set Variable Power"),
    classCase<GetVariablePowerPacket>("Get Variable Power"),
    classCase<SetNewVariablePowerPacket>("Set New Variable Power"),
    classCase<GetNewVariablePowerPacket>("Get New Variable Power"),
    classCase<GetTemperaturePacket>("Get Temperature"),
    classCase<GetSerialNumberPacket>("Get Serial Number"),
    classCase<GetAvailableModesPacket>("Get Available Modes"),
    classCase<GetSoftwareVersionPacket>("Get Software Version"),
    classCase<GetFpgaVersionPacket>("Get FPGA Version"),
    classCase<GetDiffEncodingAvailablePacket>("Get Diff Encoding Available"),
    classCase<GetAvailableBandsPacket>("Get Available Bands"),
    classCase<GetNewVariablePowerAvailablePacket>("Get New Variable Power Available"),
    classCase<GetPowerStatusPacket>("Get Power Status"),
    classCase<GetVariablePowerAvailablePacket>("Get Variable Power Available"),
};

// Written out as numbers rather than taken from the classes, so that a changed TYPE shows up as a
// failure. The Set and Get tags alternate at first: Get is usually Set plus 0x80 (0x0010 and
// 0x0090), but plus 0x200 for the two variable power pairs (0x201D and 0x221D, 0x201E and 0x221E).
// From 0x009A on there are only queries.
const unsigned int expectedTags[] = {
    0x0010, 0x0090, 0x0012, 0x0092, 0x0013, 0x0093, 0x0017, 0x0097, 0x0019, 0x0099, 0x2015, 0x2095,
    0x2018, 0x2098, 0x2019, 0x2099, 0x201A, 0x209A, 0x201B, 0x209B, 0x201C, 0x209C, 0x201D, 0x221D,
    0x201E, 0x221E, 0x009A, 0x0101, 0x0102, 0x0107, 0x0109, 0x0202, 0x0205, 0x0206, 0x2108, 0x2202,
};

// The item as it goes on the line, tag and length included. A failed write is reported but does
// not stop the caller, since a function that returns a value cannot use the ASSERT macros.
QByteArray written(const IPacket &packet)
{
    TxPacketStream stream;
    EXPECT_EQ(packet.write(&stream), 0);
    return stream.toStream();
}

} // namespace

TEST(TxPacketClassTest, TagsNamesHandlersAndTheRegistry)
{
    // Fixes the table's size at compile time, which also keeps index, counting along below, within
    // the 36 entries of expectedTags.
    static_assert(sizeof(classCases) / sizeof(classCases[0]) == 36);
    const auto &registry = packetRegistry();
    EXPECT_EQ(registry.size(), 36);
    // 0x0011 lies between two tags in use and belongs to no class.
    EXPECT_FALSE(registry.contains(0x0011));

    // Collects one handler per class. A set drops duplicates, so 36 entries at the end prove that
    // no two classes share a handler.
    QSet<IPacketHandler *> handlers;
    int index = 0;
    for (const ClassCase &c : classCases) {
        SCOPED_TRACE(c.name);
        QScopedPointer<IPacket> packet(c.make());
        QScopedPointer<IPacket> other(c.make());
        EXPECT_EQ(c.tag, expectedTags[index++]);
        EXPECT_EQ(packet->type(), c.tag);
        EXPECT_EQ(unsigned(c.constant), c.tag);
        EXPECT_EQ(packet->name(), QLatin1String(c.name));
        EXPECT_TRUE(packet->uri().isEmpty());
        // Two objects of one class must give the same handler: a listener connected through one
        // packet then hears about other packets of that class too.
        EXPECT_EQ(packet->handler(), other->handler());
        handlers.insert(packet->handler());

        // value() gives null for a missing tag, so the ASSERT has to come before the prototype is
        // dereferenced.
        const IPacket *prototype = registry.value(quint16(c.tag));
        ASSERT_TRUE(prototype);
        // typeid of a dereferenced pointer compares the dynamic types, which catches a prototype
        // registered under another class's tag.
        EXPECT_EQ(typeid(*prototype), typeid(*packet));
        QScopedPointer<IPacket> clone(prototype->clone());
        EXPECT_EQ(typeid(*clone), typeid(*packet));
        // A clone without a parent belongs to its caller alone; with a parent, the scoped pointer
        // would not be the only one to delete it.
        EXPECT_EQ(clone->parent(), nullptr);
    }
    EXPECT_EQ(handlers.size(), 36);
}

// A Get class serves both as the query and as its reply. Reading a reply fills the object, yet
// writing it again must still give the bare query.
TEST(TxPacketClassTest, GetPacketsAreTheFixedQueryWhateverTheyHold)
{
    for (const ClassCase &c : classCases) {
        // The table's name text tells queries from Set packets, so a query has to be named with a
        // leading "Get" to be covered here.
        if (!QByteArray(c.name).startsWith("Get"))
            continue;
        QScopedPointer<IPacket> packet(c.make());
        TxPacketStream reply;
        reply.fromStream(QByteArray::fromHex("02ffff"));
        // The result is ignored on purpose: two 0xff bytes are not a fitting value for every
        // class. The read only has to leave something behind that write() could wrongly send.
        packet->read(&reply);
        // A query is the tag, a length of 1 and a zero byte. Tag 0x0090 prints as "90", is padded
        // to "0090" and becomes "00900100".
        EXPECT_EQ(written(*packet).toHex(),
                  QByteArray::number(c.tag, 16).rightJustified(4, '0') + "0100")
            << c.name;
    }
    EXPECT_EQ(written(GetPowerStatusPacket()).toHex(' '), "21 08 01 00");
}

TEST(TxPacketClassTest, NullStreamsAndClonesCarryNothing)
{
    SetModePacket mode;
    mode.setMode(ModeQpsk);
    // A null stream is an error result, not a crash, for the whole item as well as for the value
    // part alone.
    EXPECT_EQ(mode.write(nullptr), -1);
    EXPECT_EQ(mode.read(nullptr), -1);
    EXPECT_EQ(mode.writeData(nullptr), -1);
    EXPECT_EQ(mode.readData(nullptr), -1);
    EXPECT_EQ(GetModePacket().writeData(nullptr), -1);

    // clone() gives a new packet of the same class without the values. That suits the registry,
    // whose prototypes are cloned to receive fresh data.
    QScopedPointer<IPacket> clone(mode.clone());
    // Has to hold before the static_cast below, which does not check the type itself.
    ASSERT_EQ(typeid(*clone), typeid(SetModePacket));
    EXPECT_NE(static_cast<SetModePacket *>(clone.data())->mode(), ModeQpsk);
}

TEST(TxSettingPacketTest, SetPacketsWriteTheirItems)
{
    SetModePacket mode;
    mode.setMode(ModeQpsk);
    // Tag 0x0010, length 2, then the mode as a 16-bit word with the high byte first; ModeQpsk is
    // 0x0010 too.
    EXPECT_EQ(written(mode).toHex(' '), "00 10 02 00 10");

    SetFrequencyPacket frequency;
    frequency.setFrequency(2250.5);
    // Frequencies travel as decimal text with six decimals: "2250.500000" has 11 characters, hence
    // the length byte 0b.
    EXPECT_EQ(written(frequency), QByteArray::fromHex("00170b") + "2250.500000");

    SetInternalClockPacket clock;
    // Rounds to zero at six decimals but keeps its sign, so the text has nine characters and not
    // eight.
    clock.setFrequency(-0.0000004);
    EXPECT_EQ(written(clock), QByteArray::fromHex("201a09") + "-0.000000");

    SetNewVariablePowerPacket newPower;
    newPower.setPower(12.3);
    // This power is text with one decimal: 31 32 2e 33 are the characters "12.3". The older
    // variable power below is a single binary byte instead.
    EXPECT_EQ(written(newPower).toHex(' '), "20 1e 04 31 32 2e 33");

    SetInternalDataPacket data;
    data.setPattern(PatternPn15);
    data.setUserPattern(0xABCD);
    // Three value bytes: the pattern's number, then the user pattern with its high byte first. The
    // user pattern is sent even though the chosen pattern is PN15.
    EXPECT_EQ(written(data).toHex(' '), "20 1c 03 03 ab cd");
    EXPECT_EQ(data.dump(), "Set Internal Data:\r\nPattern: PN15\r\nUser Pattern: 0xabcd\r\n");

    SetVariablePowerPacket power;
    power.setPower(255);
    EXPECT_EQ(written(power).toHex(' '), "20 1d 01 ff");

    SetDataPolarityPacket polarity;
    polarity.setPolarity(PolarityInverted);
    EXPECT_EQ(written(polarity).toHex(' '), "00 12 01 01");

    SetClockSourcePacket source;
    source.setSource(SourceInternal);
    EXPECT_EQ(written(source).toHex(' '), "20 19 01 01");

    SetRfOutputPacket rf;
    rf.setEnable(true);
    EXPECT_EQ(written(rf).toHex(' '), "20 18 01 01");
    EXPECT_EQ(rf.dump(), "Set RF Ouput:\r\nON\r\n");
}

// The length byte can count up to 255 characters, and fixed notation makes large values long. This
// tests a value that still fits and others that must be refused.
TEST(TxSettingPacketTest, ADecimalTextMustFitItsLengthByte)
{
    SetFrequencyPacket frequency;
    frequency.setFrequency(1e200); // some 200 digits, a point and 6 decimals
    const QByteArray item = written(frequency);
    EXPECT_GT(item.size(), 200);
    // The length byte at index 2 counts what follows the three header bytes. For 1e200 that is 201
    // digits, a point and 6 decimals, 208 in all.
    EXPECT_EQ(quint8(item.at(2)), item.size() - 3);

    // 1e250 needs 251 digits plus 7 characters, 258 in all, which is over the limit. Infinity and
    // NaN would be short as text but are refused as well.
    for (double value : {1e250, -1e250, qInf(), qQNaN()}) {
        frequency.setFrequency(value);
        TxPacketStream stream;
        EXPECT_EQ(frequency.writeData(&stream), -1) << value;
        // A refused value must leave nothing in the stream, or a broken item could end up in a
        // frame.
        EXPECT_TRUE(stream.toStream().isEmpty());
        EXPECT_EQ(frequency.write(&stream), -1) << value;
    }
}

namespace {

// An item's bytes after its tag, read into a new packet of the tag's class.
struct ReplyCase
{
    unsigned int tag;
    // The length byte and any binary value, as hex digits. The length byte counts the characters
    // of text too.
    const char *hex;
    // The part of the value that is plain characters, appended after the hex bytes; empty for
    // binary values.
    const char *text;
    const char *dump;
};

// Several rows pin down odd input. A mode or polarity without a name dumps only the heading. An
// enable byte of 2 reads as ON in a Set class but OFF in a Get class. Empty or non-numeric
// frequency text gives 0. "Firmware Version: " is removed from the software version wherever it
// stands and in any case, but stays in the FPGA version. A power status of 4 bytes instead of 5 is
// consumed and leaves zeros. In the full one, 1e 05 is 30.50, 0a 19 is 10.25 and e7, as a signed
// byte, is -25.
const ReplyCase replyCases[] = {
    {0x0010, "020010", "", "Set Mode:\r\nQPSK\r\n"},
    {0x0090, "020020", "", "Get Mode:\r\n"},
    {0x0090, "020040", "", "Get Mode:\r\nCarrier Only\r\n"},
    {0x0012, "0101", "", "Set Data Polarity:\r\nInverted\r\n"},
    {0x0092, "0100", "", "Get Data Polarity:\r\nNormal\r\n"},
    {0x0013, "0102", "", "Set Clock Polarity:\r\n"},
    {0x0093, "0101", "", "Get Clock Polarity:\r\nInverted\r\n"},
    {0x0017, "0b", "2250.500000", "Set Frequency:\r\n2250.500000\r\n"},
    {0x0097, "00", "", "Get Frequency:\r\n0.000000\r\n"},
    {0x0019, "0102", "", "Set Diff Encoding:\r\nON\r\n"},
    {0x0099, "0102", "", "Get Diff Encoding:\r\nOFF\r\n"},
    {0x2015, "0100", "", "Set Randomizer:\r\nOFF\r\n"},
    {0x2095, "0101", "", "Get Randomizer:\r\nON\r\n"},
    {0x2018, "0101", "", "Set RF Ouput:\r\nON\r\n"},
    {0x2098, "0100", "", "Get RF Ouput:\r\nOFF\r\n"},
    {0x2019, "0101", "", "Set Clock Source:\r\nInternal\r\n"},
    {0x2099, "0100", "", "Get Clock Source:\r\nExternal\r\n"},
    {0x201A, "04", "1.25", "Set Internal Clock:\r\n1.250000\r\n"},
    {0x209A, "03", "abc", "Get Internal Clock:\r\n0.000000\r\n"},
    {0x201B, "0100", "", "Set Data Source:\r\nExternal\r\n"},
    {0x209B, "0105", "", "Get Data Source:\r\n"},
    {0x201C, "0303abcd", "", "Set Internal Data:\r\nPattern: PN15\r\nUser Pattern: 0xabcd\r\n"},
    {0x209C, "0309000f", "", "Get Internal Data:\r\nPattern: Unknown\r\nUser Pattern: 0x000f\r\n"},
    {0x209C, "0305ffff", "", "Get Internal Data:\r\nPattern: USER\r\nUser Pattern: 0xffff\r\n"},
    {0x201D, "01ff", "", "Set Variable Power:\r\nPower: 255\r\n"},
    {0x221D, "0107", "", "Get Variable Power:\r\nPower: 7\r\n"},
    {0x201E, "04", "12.3", "Set New Variable Power:\r\nPower: 12.3\r\n"},
    {0x221E, "04", "-7.5", "Get New Variable Power:\r\nPower: -7.5\r\n"},
    {0x009A, "05", "41.25", "Get Temperature:\r\n41.25\r\n"},
    {0x0101, "06", "SN-042", "Get Serial Number:\r\nSN-042\r\n"},
    {0x0102, "028009", "", "Get Available Modes:\r\nBPSK\r\nPCMFM\r\nCarrier\r\n"},
    {0x0102, "02ffff", "",
     "Get Available Modes:\r\nDPM\r\nBPSK\r\nQPSK\r\nSQPN\r\nSTDN\r\nAQPSK\r\nMHCPM\r\nOQPSK\r\n"
     "PCMFM\r\nUQPSK\r\nAUQPSK\r\nSOQPSK\r\nCarrier\r\n"},
    {0x0107, "17", "Firmware Version: 1.2.3", "Get Software Version:\r\n1.2.3\r\n"},
    {0x0107, "29", "firmware version: 2.0 FIRMWARE VERSION: x",
     "Get Software Version:\r\n2.0 x\r\n"},
    {0x0109, "17", "Firmware Version: 1.2.3", "Get FPGA Version:\r\nFirmware Version: 1.2.3\r\n"},
    {0x0202, "0101", "", "Get Diff Encoding Available:\r\nAvailable\r\n"},
    {0x0205, "0130", "", "Get Available Bands:\r\nP-Band\r\n"},
    {0x0205, "01ff", "",
     "Get Available Bands:\r\nL-Band\r\nU-Band\r\nS-Band\r\nC-Band\r\nP-Band\r\n"},
    {0x0206, "0100", "", "Get New Variable Power Avaialble:\r\nNot Available\r\n"},
    {0x2108, "051e050a19e7", "",
     "Get Power Status:\r\nForward Power: 30.50 dB\r\nReflected Power: 10.25 dB\r\n"
     "Temperature: -25.0 C\r\n"},
    {0x2108, "04fe320102", "",
     "Get Power Status:\r\nForward Power: 0.00 dB\r\nReflected Power: 0.00 dB\r\n"
     "Temperature: 0.0 C\r\n"},
    {0x2202, "0102", "", "Get Variable Power Avaialble:\r\nAvailable\r\n"},
};

// Runs its tests once per row of replyCases. The packet comes from the registry and not from a
// named class, so a row also covers the lookup by tag.
class TxReplyTest : public ::testing::TestWithParam<ReplyCase>
{
protected:
    // A new packet of the case's tag and the stream holding its bytes.
    IPacket *packet()
    {
        // An unregistered tag gives null here, which the reading test reports with its ASSERT.
        // Otherwise the caller owns the clone.
        const IPacket *prototype = packetRegistry().value(quint16(GetParam().tag));
        return prototype ? prototype->clone() : nullptr;
    }

    QByteArray bytes() const
    {
        // text is copied only up to its terminating zero, so zero bytes of a value have to stand
        // in hex.
        return QByteArray::fromHex(GetParam().hex) + QByteArray(GetParam().text);
    }
};

TEST_P(TxReplyTest, ReadsTheItemAndDumpsIt)
{
    QScopedPointer<IPacket> decoded(packet());
    ASSERT_TRUE(decoded);
    TxPacketStream stream;
    stream.fromStream(bytes());
    ASSERT_EQ(decoded->read(&stream), 0);
    // The read must take exactly the bytes the length names, whatever it makes of them; leftover
    // bytes would be taken for the next item's tag.
    EXPECT_EQ(stream.size(), 0);
    EXPECT_EQ(decoded->dump(), QLatin1String(GetParam().dump));
}

TEST_P(TxReplyTest, ATruncatedReplyFails)
{
    QScopedPointer<IPacket> decoded(packet());
    TxPacketStream stream;
    // Without its last byte the value is shorter than its length byte says. In the row that is
    // only "00" the length byte itself goes, and reading from an empty stream must fail too.
    stream.fromStream(bytes().left(bytes().size() - 1));
    EXPECT_EQ(decoded->read(&stream), -1);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, TxReplyTest, ::testing::ValuesIn(replyCases));

} // namespace

TEST(TxSettingPacketTest, SetPacketsReadBackWhatTheyWrite)
{
    SetInternalDataPacket data;
    data.setPattern(PatternUser);
    data.setUserPattern(0x1234);
    SetNewVariablePowerPacket power;
    power.setPower(-3.5);
    SetFrequencyPacket frequency;
    frequency.setFrequency(2345.678901);
    SetDiffEncodingPacket enable;
    enable.setEnable(true);

    // The packets live on the stack and the list only points to them; the clones made in the loop
    // are owned there.
    for (IPacket *packet : std::initializer_list<IPacket *>{&data, &power, &frequency, &enable}) {
        TxPacketStream stream;
        ASSERT_EQ(packet->write(&stream), 0);
        unsigned short tag = 0;
        // write() puts the tag first but read() expects the length byte, so the tag has to be
        // taken off in between.
        ASSERT_TRUE(stream.read(QString(), tag));
        EXPECT_EQ(tag, packet->type());
        QScopedPointer<IPacket> copy(packet->clone());
        ASSERT_EQ(copy->read(&stream), 0);
        // The loop knows the packets only as IPacket, so the dumps stand in for comparing the
        // values.
        EXPECT_EQ(copy->dump(), packet->dump());
    }
    EXPECT_EQ(frequency.frequency(), 2345.678901);
}

TEST(TxSettingPacketTest, EnableBytesOnSetAndGetClasses)
{
    TxPacketStream stream;
    stream.fromStream(QByteArray::fromHex("0102"));
    GetDiffEncodingPacket get;
    ASSERT_EQ(get.read(&stream), 0);
    // A Get class keeps the byte as it came, here 2, which is neither of the usual two states.
    EXPECT_EQ(get.enable(), Enable(2));

    // The read above used up its item, so the same stream can be filled again.
    stream.fromStream(QByteArray::fromHex("0102"));
    SetDiffEncodingPacket set;
    ASSERT_EQ(set.read(&stream), 0);
    // A Set class turns the same byte into plain true, which is why its dump says ON where the Get
    // class says OFF.
    EXPECT_TRUE(set.enable());
    EXPECT_EQ(set.dump(), "Set Diff Encoding:\r\nON\r\n");

    GetModePacket mode;
    stream.fromStream(QByteArray::fromHex("02abcd"));
    ASSERT_EQ(mode.read(&stream), 0);
    // The mode word is stored unchecked, so code using mode() has to expect values outside the
    // named ones.
    EXPECT_EQ(int(mode.mode()), 0xABCD);
}

TEST(TxStatusPacketTest, CapabilitiesAndPowerStatus)
{
    TxPacketStream stream;
    GetAvailableModesPacket modes;
    stream.fromStream(QByteArray::fromHex("028009"));
    ASSERT_EQ(modes.read(&stream), 0);
    EXPECT_TRUE(modes.supportsMode(ModeAvailableBpsk));
    EXPECT_TRUE(modes.supportsMode(ModeAvailableCarrier));
    EXPECT_FALSE(modes.supportsMode(ModeAvailableSoqpsk));

    GetAvailableBandsPacket bands;
    stream.fromStream(QByteArray::fromHex("0130"));
    ASSERT_EQ(bands.read(&stream), 0);
    EXPECT_TRUE(bands.supportsBand(BandAvailable(0x10)));
    EXPECT_TRUE(bands.supportsBand(BandAvailableP));
    EXPECT_FALSE(bands.supportsBand(BandAvailableL));
    // The band mask is a single byte, so a bit above it can never be reported as supported.
    EXPECT_FALSE(bands.supportsBand(BandAvailable(0x100)));

    GetPowerStatusPacket power;
    EXPECT_EQ(power.forwardPower(), 0.0);
    // The powers are a signed whole byte and a fraction byte: 1e 19 is 30 and 25, so 30.25. fe 32
    // is -2 and 50, and the fraction follows the sign: -2.5, not -1.5.
    stream.fromStream(QByteArray::fromHex("051e19fe32e7"));
    ASSERT_EQ(power.read(&stream), 0);
    EXPECT_EQ(power.forwardPower(), 30.25);
    EXPECT_EQ(power.reflectedPower(), -2.5);
    EXPECT_EQ(power.temperature(), -25.0);

    // The second byte is the digits themselves: 05 and 50 both give .5.
    stream.fromStream(QByteArray::fromHex("0501050132 00"));
    ASSERT_EQ(power.read(&stream), 0);
    EXPECT_EQ(power.forwardPower(), 1.5);
    EXPECT_EQ(power.reflectedPower(), 1.5);

    GetSoftwareVersionPacket software;
    stream.fromStream(QByteArray::fromHex("17") + "Firmware Version: 1.2.3");
    ASSERT_EQ(software.read(&stream), 0);
    EXPECT_EQ(software.version(), "1.2.3");

    GetSerialNumberPacket serial;
    // The length counts bytes, not characters: the two accented letters take two bytes each in
    // UTF-8, which with the "t" makes 5.
    stream.fromStream(QByteArray::fromHex("05") + "\xc3\xa9t\xc3\xa9");
    ASSERT_EQ(serial.read(&stream), 0);
    EXPECT_EQ(serial.serialNumber(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));

    GetVariablePowerAvailablePacket available;
    // The length announces one byte that never comes; the read fails and the packet keeps its
    // initial false.
    stream.fromStream(QByteArray::fromHex("01"));
    EXPECT_EQ(available.read(&stream), -1);
    EXPECT_FALSE(available.available());

    GetTemperaturePacket temperature;
    // The text goes through a general number parser, so exponent notation is accepted.
    stream.fromStream(QByteArray::fromHex("03") + "1e2");
    ASSERT_EQ(temperature.read(&stream), 0);
    EXPECT_EQ(temperature.temperature(), 100.0);
}
