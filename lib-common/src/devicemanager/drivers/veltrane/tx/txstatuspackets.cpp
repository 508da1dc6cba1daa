/*
 * Turns the transmitter's status replies into stored values and renders those values as text. Each
 * readData here takes its fields off the stream in the order they arrive and answers 0, or -1 as
 * soon as one cannot be read. The matching dump puts a title before whatever the members then
 * hold, so before a first reply it shows their defaults. The three availability packets inherit
 * both steps from AvailabilityPacket and supply only names and titles here.
 */
#include "devicemanager/drivers/veltrane/tx/txstatuspackets.h"

#include <limits>
#include <utility>

namespace Veltrane {
namespace Tx {

namespace {

// The dump lines of the set bits of a mask, in the given order.
template <size_t N>
QString bitLines(unsigned int mask, const std::pair<unsigned int, const char *> (&bits)[N])
{
    QString lines;
    // The table sets the order of the lines, not the bit values: modes 0x0011 print QPSK before
    // PCMFM.
    for (const auto &bit : bits) {
        // A set bit without a table entry adds nothing, and a mask of 0 leaves the dump with its
        // title alone.
        if (mask & bit.first)
            lines += QLatin1String(bit.second);
    }
    return lines;
}

} // namespace

// GetTemperaturePacket

QString GetTemperaturePacket::name()
{
    return QStringLiteral("Get Temperature");
}

QString GetTemperaturePacket::dump()
{
    return dumpTitle() + decimalText(m_temperature, 2) + QStringLiteral("\r\n");
}

int GetTemperaturePacket::readData(Common::IPacketStream *stream)
{
    QString text;
    if (!readTextValue(stream, QStringLiteral("temperature"), text))
        return -1;
    // Converted only after the text has been read, so a failed read keeps the previous
    // temperature.
    m_temperature = decimalValue(text);
    return 0;
}

// GetSerialNumberPacket

QString GetSerialNumberPacket::name()
{
    return QStringLiteral("Get Serial Number");
}

QString GetSerialNumberPacket::dump()
{
    return dumpTitle() + m_serialNumber + QStringLiteral("\r\n");
}

int GetSerialNumberPacket::readData(Common::IPacketStream *stream)
{
    return readTextValue(stream, QStringLiteral("serial"), m_serialNumber) ? 0 : -1;
}

// GetAvailableModesPacket

bool GetAvailableModesPacket::supportsMode(ModeAvailable mode) const
{
    // Expects ModeAvailable bits, not Mode values: ModeCarrierOnly is 64, which in this mask is
    // the AUQPSK bit, while the carrier bit is 0x8000.
    return (m_modes & mode) != 0;
}

QString GetAvailableModesPacket::name()
{
    return QStringLiteral("Get Available Modes");
}

QString GetAvailableModesPacket::dump()
{
    // A mode added to ModeAvailable also needs an entry here, or dump() will not show it.
    static const std::pair<unsigned int, const char *> modes[] = {
        {ModeAvailableDpm, "DPM\r\n"},         {ModeAvailableBpsk, "BPSK\r\n"},
        {ModeAvailableQpsk, "QPSK\r\n"},       {ModeAvailableSqpn, "SQPN\r\n"},
        {ModeAvailableStdn, "STDN\r\n"},       {ModeAvailableAqpsk, "AQPSK\r\n"},
        {ModeAvailableMhcpm, "MHCPM\r\n"},     {ModeAvailableOqpsk, "OQPSK\r\n"},
        {ModeAvailablePcmfm, "PCMFM\r\n"},     {ModeAvailableUqpsk, "UQPSK\r\n"},
        {ModeAvailableAuqpsk, "AUQPSK\r\n"},   {ModeAvailableSoqpsk, "SOQPSK\r\n"},
        {ModeAvailableCarrier, "Carrier\r\n"},
    };
    return dumpTitle() + bitLines(m_modes, modes);
}

int GetAvailableModesPacket::readData(Common::IPacketStream *stream)
{
    // The length is read only to move past its byte; the mask is taken as 16 bits whatever it
    // says.
    unsigned char length = 0;
    unsigned short modes = 0;
    if (!stream || !stream->read(QStringLiteral("length"), length)
        || !stream->read(QStringLiteral("modes"), modes))
        return -1;
    // Stored last, so a reply cut short after the length leaves the earlier mask in place.
    m_modes = modes;
    return 0;
}

// GetSoftwareVersionPacket

QString GetSoftwareVersionPacket::name()
{
    return QStringLiteral("Get Software Version");
}

QString GetSoftwareVersionPacket::dump()
{
    return dumpTitle() + m_version + QStringLiteral("\r\n");
}

int GetSoftwareVersionPacket::readData(Common::IPacketStream *stream)
{
    QString text;
    if (!readTextValue(stream, QStringLiteral("version"), text))
        return -1;
    // Removes every occurrence, not just a leading one: "Firmware Version: 2.1" becomes "2.1", and
    // text without the phrase is kept whole.
    m_version = text.remove(QStringLiteral("firmware version: "), Qt::CaseInsensitive);
    return 0;
}

// GetFpgaVersionPacket

QString GetFpgaVersionPacket::name()
{
    return QStringLiteral("Get FPGA Version");
}

QString GetFpgaVersionPacket::dump()
{
    return dumpTitle() + m_version + QStringLiteral("\r\n");
}

int GetFpgaVersionPacket::readData(Common::IPacketStream *stream)
{
    return readTextValue(stream, QStringLiteral("frequency"), m_version) ? 0 : -1;
}

// GetDiffEncodingAvailablePacket

QString GetDiffEncodingAvailablePacket::name()
{
    return QStringLiteral("Get Diff Encoding Available");
}

// Replaces the default field name "value" that AvailabilityPacket::readData passes on when it
// reads the byte.
QString GetDiffEncodingAvailablePacket::fieldName() const
{
    return QStringLiteral("enable");
}

// GetAvailableBandsPacket

bool GetAvailableBandsPacket::supportsBand(BandAvailable band) const
{
    return (m_bands & (band & 0xFF)) != 0;
}

QString GetAvailableBandsPacket::name()
{
    return QStringLiteral("Get Available Bands");
}

QString GetAvailableBandsPacket::dump()
{
    // Bit 0x10 has no BandAvailable name and so no line: a mask of 0x31 prints L-Band and P-Band
    // only.
    static const std::pair<unsigned int, const char *> bands[] = {
        {BandAvailableL, "L-Band\r\n"}, {BandAvailableU, "U-Band\r\n"},
        {BandAvailableS, "S-Band\r\n"}, {BandAvailableC, "C-Band\r\n"},
        {BandAvailableP, "P-Band\r\n"},
    };
    return dumpTitle() + bitLines(m_bands, bands);
}

int GetAvailableBandsPacket::readData(Common::IPacketStream *stream)
{
    return readByteValue(stream, QStringLiteral("bands"), m_bands) ? 0 : -1;
}

// GetNewVariablePowerAvailablePacket

QString GetNewVariablePowerAvailablePacket::name()
{
    return QStringLiteral("Get New Variable Power Available");
}

// The inherited dump() puts this title before its "Available" or "Not Available" line.
QString GetNewVariablePowerAvailablePacket::dumpTitle()
{
    return QStringLiteral("Get New Variable Power Avaialble:\r\n");
}

// GetPowerStatusPacket

QString GetPowerStatusPacket::name()
{
    return QStringLiteral("Get Power Status");
}

QString GetPowerStatusPacket::dump()
{
    return dumpTitle()
           + QStringLiteral("Forward Power: %1 dB\r\n").arg(decimalText(m_forwardPower, 2))
           + QStringLiteral("Reflected Power: %1 dB\r\n").arg(decimalText(m_reflectedPower, 2))
           + QStringLiteral("Temperature: %1 C\r\n").arg(decimalText(m_temperature, 1));
}

int GetPowerStatusPacket::readData(Common::IPacketStream *stream)
{
    unsigned char length = 0;
    if (!stream || !stream->read(QStringLiteral("length"), length))
        return -1;
    // Sized for the largest value the length byte can hold, 255, so the read below cannot overrun
    // it.
    char block[std::numeric_limits<unsigned char>::max()];
    // The whole announced block is requested before its length is judged, so a block of another
    // size is still consumed when the read succeeds.
    if (!stream->read(QStringLiteral("status"), block, length))
        return -1;
    if (length == 5) {
        // The second byte holds the decimal digits themselves: 05 and 50 both give .5.
        const auto power = [&block](int at) {
            // The whole part is signed and the digits unsigned, whatever the platform's plain char
            // is: bytes 0xFD and 5 make "-3.5".
            return decimalValue(
                QStringLiteral("%1.%2").arg(int(qint8(block[at]))).arg(int(quint8(block[at + 1]))));
        };
        // Layout of the block: bytes 0 and 1 are forward power, 2 and 3 reflected power, 4 the
        // temperature, where 0xF6 means -10.
        m_forwardPower = power(0);
        m_reflectedPower = power(2);
        m_temperature = qint8(block[4]);
    }
    return 0;
}

// GetVariablePowerAvailablePacket

QString GetVariablePowerAvailablePacket::name()
{
    return QStringLiteral("Get Variable Power Available");
}

QString GetVariablePowerAvailablePacket::dumpTitle()
{
    return QStringLiteral("Get Variable Power Avaialble:\r\n");
}

} // namespace Tx
} // namespace Veltrane
