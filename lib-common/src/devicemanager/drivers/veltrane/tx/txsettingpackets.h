/*
 * Builds the packet classes of the settings in layers. A setting template derives from the Packet
 * or GetPacket it is given and adds the value, readData(), dump() and a protected writeSetting();
 * a concrete class on top supplies tag, name and, for Set, the setters. On sending, a Set class's
 * writeData() calls writeSetting(); on receipt, a clone from the packet registry fills its value
 * through readData(). The methods report 0 for success, and a failed read makes TxProtocol drop
 * the rest of the frame.
 */
#pragma once

#include "commonglobal.h"
#include "devicemanager/drivers/veltrane/tx/txpacket.h"

namespace Veltrane {
namespace Tx {

// The transmitter's thirteen settings. Each has a Set class, which carries a
// new value, and a Get class, which is sent as the query and decodes the
// reply; both read the same fields. Setters only store the value.

// The dump lines of the setting values, each ended by "\r\n"; empty for a value
// that has no text (mode, polarity, source), "Unknown" for a pattern.
VELTRANE_COMMON_EXPORT QString modeText(Mode mode);
VELTRANE_COMMON_EXPORT QString polarityText(Polarity polarity);
VELTRANE_COMMON_EXPORT QString sourceText(Source source);
VELTRANE_COMMON_EXPORT QString patternText(DataPattern pattern);

// What the Set and the Get class of one setting share: the value, its getter,
// reading and dump. Base is the class's Packet or GetPacket.

// Mode: 16 bits.
template <class Base>
class ModeSetting : public Base
{
public:
    // Before a setter or a successful readData() this is Mode(0).
    Mode mode() const { return m_mode; }

    // Expects the length byte and then the mode. The member changes only after both reads have
    // succeeded, so a null stream or one that ends early gives -1 and keeps the old mode.
    int readData(Common::IPacketStream *stream) override
    {
        unsigned char length = 0;
        unsigned short mode = 0;
        if (!stream || !stream->read(QStringLiteral("length"), length)
            || !stream->read(QStringLiteral("mode"), mode))
            return -1;
        m_mode = Mode(mode);
        return 0;
    }

    // The this-> is needed because Base is a template parameter: without it the compiler would not
    // look for dumpTitle() in the base class. The same holds for the other templates here.
    QString dump() override { return this->dumpTitle() + modeText(m_mode); }

protected:
    // Not virtual: the Set class calls it from its writeData() override. A Get class inherits it
    // too, but does not call it.
    int writeSetting(Common::IPacketStream *stream) const
    {
        if (!stream)
            return -1;
        // The length counts the bytes that follow it, here the two of the mode. The casts fix the
        // width of each field, so they have to stay in step with readData(): mode 1 takes three
        // bytes, 0x02 0x00 0x01.
        stream->write(QStringLiteral("length"), static_cast<unsigned char>(2));
        stream->write(QStringLiteral("mode"), static_cast<unsigned short>(m_mode));
        return 0;
    }

    // Protected so that the setter of the Set class can store into it.
    Mode m_mode = Mode(0);
};

// Data or clock polarity: one byte.
template <class Base>
class PolaritySetting : public Base
{
public:
    Polarity polarity() const { return m_polarity; }

    int readData(Common::IPacketStream *stream) override
    {
        // Turns the helper's true or false into the 0 or -1 that readData() answers.
        return readByteValue(stream, QStringLiteral("polarity"), m_polarity) ? 0 : -1;
    }

    QString dump() override { return this->dumpTitle() + polarityText(m_polarity); }

protected:
    int writeSetting(Common::IPacketStream *stream) const
    {
        // The cast keeps the field at one byte, the width that readData() takes.
        return writeByteValue(stream, QStringLiteral("polarity"),
                              static_cast<unsigned char>(m_polarity));
    }

    // A new packet starts as normal, so a Set packet sent without calling its setter asks for
    // normal polarity.
    Polarity m_polarity = PolarityNormal;
};

// Clock or data source: one byte.
template <class Base>
class SourceSetting : public Base
{
public:
    Source source() const { return m_source; }

    int readData(Common::IPacketStream *stream) override
    {
        return readByteValue(stream, QStringLiteral("source"), m_source) ? 0 : -1;
    }

    QString dump() override { return this->dumpTitle() + sourceText(m_source); }

protected:
    // Mirror of readData(): the same single byte under the same field name.
    int writeSetting(Common::IPacketStream *stream) const
    {
        return writeByteValue(stream, QStringLiteral("source"),
                              static_cast<unsigned char>(m_source));
    }

    // A new packet starts as external, which is also what a Set packet sends when its setter was
    // not called.
    Source m_source = SourceExternal;
};

// A switch in one byte: differential encoding, randomizer, RF output. The Set
// class holds a bool (any byte but 0 reads as true), the Get class the byte as
// the transmitter sent it (on only for 1).
template <class Base, class T>
class EnableSetting : public Base
{
public:
    // The type follows the class: bool for Set, Enable for Get, where a caller can still see a
    // byte other than 0 and 1.
    T enable() const { return m_enable; }

    int readData(Common::IPacketStream *stream) override
    {
        return readByteValue(stream, QStringLiteral("enable"), m_enable) ? 0 : -1;
    }

    QString dump() override
    {
        // Compares with 1 instead of testing for non-zero. For a received byte 2, a Set class
        // holds true, which converts to 1 and shows ON, while a Get class still holds 2 and shows
        // OFF.
        return this->dumpTitle()
               + (int(m_enable) == 1 ? QStringLiteral("ON\r\n") : QStringLiteral("OFF\r\n"));
    }

protected:
    int writeSetting(Common::IPacketStream *stream) const
    {
        return writeByteValue(stream, QStringLiteral("enable"),
                              static_cast<unsigned char>(m_enable));
    }

    // T(0) fits both uses: false for bool, the value 0 for Enable.
    T m_enable = T(0);
};

// A number carried as decimal text with Decimals decimals: frequency and
// internal clock (6), new variable power (1).
template <class Base, int Decimals>
class DecimalSetting : public Base
{
public:
    // The text is parsed only after it has been read completely; if that fails, the old number
    // stays. Decimals plays no part in the parsing, only in the field name and in writing.
    int readData(Common::IPacketStream *stream) override
    {
        QString text;
        if (!readTextValue(stream, fieldName(), text))
            return -1;
        m_value = decimalValue(text);
        return 0;
    }

protected:
    static QString fieldName()
    {
        // The name is chosen by the number of decimals alone: 1 gives power, any other count gives
        // frequency. A further setting with one decimal would therefore also be read as power.
        return Decimals == 1 ? QStringLiteral("power") : QStringLiteral("frequency");
    }

    int writeSetting(Common::IPacketStream *stream) const
    {
        // Passes on the helper's result, which is not 0 when the text does not fit its length
        // byte.
        return writeDecimalValue(stream, m_value, Decimals);
    }

    // Held as a double in full; rounding to Decimals takes place only when text is made from it.
    double m_value = 0.0;
};

// Frequency and internal clock.
template <class Base>
class FrequencySetting : public DecimalSetting<Base, 6>
{
public:
    double frequency() const { return this->m_value; }
    QString dump() override
    {
        // The 6 repeats the template argument of the base class, so both have to change together
        // for the dump to show the decimals that are sent.
        return this->dumpTitle() + decimalText(this->m_value, 6) + QStringLiteral("\r\n");
    }
};

// The internal data pattern: the pattern byte and a 16-bit user pattern.
template <class Base>
class InternalDataSetting : public Base
{
public:
    DataPattern pattern() const { return m_pattern; }
    // Kept and sent independently of pattern(): it has a value even when the pattern is not the
    // user one.
    unsigned short userPattern() const { return m_userPattern; }

    int readData(Common::IPacketStream *stream) override
    {
        unsigned char length = 0;
        unsigned char pattern = 0;
        unsigned short user = 0;
        if (!stream || !stream->read(QStringLiteral("length"), length)
            || !stream->read(QStringLiteral("pattern"), pattern))
            return -1;
        // Stored before the user pattern is read. A stream that ends after the pattern byte
        // therefore gives -1 but leaves the new pattern beside the old user pattern.
        m_pattern = DataPattern(pattern);
        if (!stream->read(QStringLiteral("user"), user))
            return -1;
        m_userPattern = user;
        return 0;
    }

    QString dump() override
    {
        // The user pattern is padded with zeros to four hexadecimal digits: 0x2A is shown as
        // 0x002a. It is shown for every pattern.
        return this->dumpTitle() + QStringLiteral("Pattern: ") + patternText(m_pattern)
               + QStringLiteral("User Pattern: 0x%1\r\n")
                     .arg(m_userPattern, 4, 16, QLatin1Char('0'));
    }

protected:
    int writeSetting(Common::IPacketStream *stream) const
    {
        if (!stream)
            return -1;
        // Three bytes follow: one for the pattern and two for the user pattern. A user pattern of
        // 0x1234 ends the field with 0x12 0x34.
        stream->write(QStringLiteral("length"), static_cast<unsigned char>(3));
        stream->write(QStringLiteral("patten"), static_cast<unsigned char>(m_pattern));
        stream->write(QStringLiteral("user"), m_userPattern);
        return 0;
    }

    DataPattern m_pattern = PatternPn6;
    unsigned short m_userPattern = 0;
};

// Variable power: one byte.
template <class Base>
class VariablePowerSetting : public Base
{
public:
    unsigned char power() const { return m_power; }

    int readData(Common::IPacketStream *stream) override
    {
        return readByteValue(stream, QStringLiteral("power"), m_power) ? 0 : -1;
    }

    QString dump() override
    {
        // An unsigned char is promoted to int here, so a power of 65 is shown as the number 65 and
        // not as a letter.
        return this->dumpTitle() + QStringLiteral("Power: %1\r\n").arg(m_power);
    }

protected:
    int writeSetting(Common::IPacketStream *stream) const
    {
        // The member already is an unsigned char, so no cast is needed to keep the field at one
        // byte.
        return writeByteValue(stream, QStringLiteral("power"), m_power);
    }

    unsigned char m_power = 0;
};

// New variable power: decimal text with one decimal.
template <class Base>
class NewVariablePowerSetting : public DecimalSetting<Base, 1>
{
public:
    double power() const { return this->m_value; }
    QString dump() override
    {
        // The one decimal matches the base's template argument: 2.5 is shown as Power: 2.5.
        return this->dumpTitle()
               + QStringLiteral("Power: %1\r\n").arg(decimalText(this->m_value, 1));
    }
};

// The classes.

class VELTRANE_COMMON_EXPORT SetModePacket : public ModeSetting<Packet<SetModeTag, SetModePacket>>
{
public:
    void setMode(Mode mode) { m_mode = mode; }
    QString name() override;
    // Set classes override this to send their value; without the override, writeSetting() would
    // not be called.
    int writeData(Common::IPacketStream *stream) const override;
};

// Has neither setter nor writeData(): the query is written by GetPacket, and the mode is filled
// only by readData() from the reply.
class VELTRANE_COMMON_EXPORT GetModePacket
    : public ModeSetting<GetPacket<GetModeTag, GetModePacket>>
{
public:
    QString name() override;
};

// The base takes the tag and the class itself. A new setting modelled on this one has to change
// both arguments, and needs a prototype in packetRegistry() to be decoded.
class VELTRANE_COMMON_EXPORT SetDataPolarityPacket
    : public PolaritySetting<Packet<SetDataPolarityTag, SetDataPolarityPacket>>
{
public:
    void setPolarity(Polarity polarity) { m_polarity = polarity; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetDataPolarityPacket
    : public PolaritySetting<GetPacket<GetDataPolarityTag, GetDataPolarityPacket>>
{
public:
    QString name() override;
};

// Same layout as data polarity; on the wire only the tag tells them apart.
class VELTRANE_COMMON_EXPORT SetClockPolarityPacket
    : public PolaritySetting<Packet<SetClockPolarityTag, SetClockPolarityPacket>>
{
public:
    void setPolarity(Polarity polarity) { m_polarity = polarity; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetClockPolarityPacket
    : public PolaritySetting<GetPacket<GetClockPolarityTag, GetClockPolarityPacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetFrequencyPacket
    : public FrequencySetting<Packet<SetFrequencyTag, SetFrequencyPacket>>
{
public:
    // Stores into the member of DecimalSetting. No this-> is needed, because this class is not a
    // template and its bases are known.
    void setFrequency(double frequency) { m_value = frequency; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetFrequencyPacket
    : public FrequencySetting<GetPacket<GetFrequencyTag, GetFrequencyPacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetDiffEncodingPacket
    : public EnableSetting<Packet<SetDiffEncodingTag, SetDiffEncodingPacket>, bool>
{
public:
    void setEnable(bool enable) { m_enable = enable; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

// Uses Enable where the Set class uses bool, so the reply's byte is kept as it came.
class VELTRANE_COMMON_EXPORT GetDiffEncodingPacket
    : public EnableSetting<GetPacket<GetDiffEncodingTag, GetDiffEncodingPacket>, Enable>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetRandomizerPacket
    : public EnableSetting<Packet<SetRandomizerTag, SetRandomizerPacket>, bool>
{
public:
    void setEnable(bool enable) { m_enable = enable; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetRandomizerPacket
    : public EnableSetting<GetPacket<GetRandomizerTag, GetRandomizerPacket>, Enable>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetRfOutputPacket
    : public EnableSetting<Packet<SetRfOutputTag, SetRfOutputPacket>, bool>
{
public:
    void setEnable(bool enable) { m_enable = enable; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;

protected:
    // Replaces the base's title. EnableSetting::dump() reaches it by a virtual call, so the
    // template needs no case for RF output.
    QString dumpTitle() override;
};

class VELTRANE_COMMON_EXPORT GetRfOutputPacket
    : public EnableSetting<GetPacket<GetRfOutputTag, GetRfOutputPacket>, Enable>
{
public:
    QString name() override;

protected:
    QString dumpTitle() override;
};

class VELTRANE_COMMON_EXPORT SetClockSourcePacket
    : public SourceSetting<Packet<SetClockSourceTag, SetClockSourcePacket>>
{
public:
    void setSource(Source source) { m_source = source; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetClockSourcePacket
    : public SourceSetting<GetPacket<GetClockSourceTag, GetClockSourcePacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetInternalClockPacket
    : public FrequencySetting<Packet<SetInternalClockTag, SetInternalClockPacket>>
{
public:
    // Shares m_value and the six decimals with SetFrequencyPacket, but is sent under its own tag.
    void setFrequency(double frequency) { m_value = frequency; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetInternalClockPacket
    : public FrequencySetting<GetPacket<GetInternalClockTag, GetInternalClockPacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetDataSourcePacket
    : public SourceSetting<Packet<SetDataSourceTag, SetDataSourcePacket>>
{
public:
    void setSource(Source source) { m_source = source; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetDataSourcePacket
    : public SourceSetting<GetPacket<GetDataSourceTag, GetDataSourcePacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetInternalDataPacket
    : public InternalDataSetting<Packet<SetInternalDataTag, SetInternalDataPacket>>
{
public:
    void setPattern(DataPattern pattern) { m_pattern = pattern; }
    // Does not select the user pattern: a caller who wants it used also has to call
    // setPattern(PatternUser). Either call may come first.
    void setUserPattern(unsigned short pattern) { m_userPattern = pattern; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetInternalDataPacket
    : public InternalDataSetting<GetPacket<GetInternalDataTag, GetInternalDataPacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetVariablePowerPacket
    : public VariablePowerSetting<Packet<SetVariablePowerTag, SetVariablePowerPacket>>
{
public:
    // The parameter type limits the power to 0 to 255, the range of the one byte sent.
    void setPower(unsigned char power) { m_power = power; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

class VELTRANE_COMMON_EXPORT GetVariablePowerPacket
    : public VariablePowerSetting<GetPacket<GetVariablePowerTag, GetVariablePowerPacket>>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetNewVariablePowerPacket
    : public NewVariablePowerSetting<Packet<SetNewVariablePowerTag, SetNewVariablePowerPacket>>
{
public:
    // Takes a double, but one decimal is sent; power() still answers the value as it was stored.
    void setPower(double power) { m_value = power; }
    QString name() override;
    int writeData(Common::IPacketStream *stream) const override;
};

// The reply arrives as text, so power() answers the parsed number, or 0.0 before a reply has been
// read.
class VELTRANE_COMMON_EXPORT GetNewVariablePowerPacket
    : public NewVariablePowerSetting<GetPacket<GetNewVariablePowerTag, GetNewVariablePowerPacket>>
{
public:
    QString name() override;
};

} // namespace Tx
} // namespace Veltrane
