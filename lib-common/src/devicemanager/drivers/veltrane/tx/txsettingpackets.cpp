/*
 * Holds the texts for the setting values and the out-of-line methods of the Set and Get classes.
 * The value texts are appended to a title by the dump() methods of the setting templates in the
 * header. Each Set class overrides writeData() and forwards it to the writeSetting() its template
 * supplies, so the layout of a value is written in one place for both reading and writing. The Get
 * classes define no writeData() here and keep what their base does.
 */
#include "devicemanager/drivers/veltrane/tx/txsettingpackets.h"

namespace Veltrane {
namespace Tx {

// The value may come straight from a received 16-bit number, so it need not match an enumerator.
// Such a value passes through the switch to the empty string, and the dump then shows the title
// alone.
QString modeText(Mode mode)
{
    switch (mode) {
    case ModePcmfm: return QStringLiteral("PCMFM\r\n");
    case ModeSoqpsk: return QStringLiteral("SOQPSK\r\n");
    case ModeMhcpm: return QStringLiteral("MHCPM\r\n");
    case ModeBpsk: return QStringLiteral("BPSK\r\n");
    case ModeQpsk: return QStringLiteral("QPSK\r\n");
    case ModeCarrierOnly: return QStringLiteral("Carrier Only\r\n");
    }
    return QString();
}

// Shared by data and clock polarity; the dump title tells the two apart.
QString polarityText(Polarity polarity)
{
    switch (polarity) {
    case PolarityNormal: return QStringLiteral("Normal\r\n");
    case PolarityInverted: return QStringLiteral("Inverted\r\n");
    }
    return QString();
}

// Shared by clock and data source, with the same empty result for a byte that names neither.
QString sourceText(Source source)
{
    switch (source) {
    case SourceExternal: return QStringLiteral("External\r\n");
    case SourceInternal: return QStringLiteral("Internal\r\n");
    }
    return QString();
}

// PN6 and PN06 are separate enumerators with separate texts. The last return gives a line even for
// an unknown byte, so the user pattern that follows in the dump still starts on its own line.
QString patternText(DataPattern pattern)
{
    switch (pattern) {
    case PatternPn6: return QStringLiteral("PN6\r\n");
    case PatternPn06: return QStringLiteral("PN06\r\n");
    case PatternPn11: return QStringLiteral("PN11\r\n");
    case PatternPn15: return QStringLiteral("PN15\r\n");
    case PatternPn23: return QStringLiteral("PN23\r\n");
    case PatternUser: return QStringLiteral("USER\r\n");
    }
    return QStringLiteral("Unknown\r\n");
}

QString SetModePacket::name()
{
    return QStringLiteral("Set Mode");
}

// The result is passed on unchanged: 0 when length and mode were written, -1 for a null stream.
int SetModePacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetModePacket::name()
{
    return QStringLiteral("Get Mode");
}

QString SetDataPolarityPacket::name()
{
    return QStringLiteral("Set Data Polarity");
}

int SetDataPolarityPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetDataPolarityPacket::name()
{
    return QStringLiteral("Get Data Polarity");
}

QString SetClockPolarityPacket::name()
{
    return QStringLiteral("Set Clock Polarity");
}

int SetClockPolarityPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetClockPolarityPacket::name()
{
    return QStringLiteral("Get Clock Polarity");
}

QString SetFrequencyPacket::name()
{
    return QStringLiteral("Set Frequency");
}

// Writes the frequency as decimal text with six decimals. This can fail for a text too long for
// its length byte, and TxProtocol::writePacket() then answers an empty array.
int SetFrequencyPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetFrequencyPacket::name()
{
    return QStringLiteral("Get Frequency");
}

QString SetDiffEncodingPacket::name()
{
    return QStringLiteral("Set Diff Encoding");
}

// The bool goes out as one byte, 1 for true and 0 for false.
int SetDiffEncodingPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetDiffEncodingPacket::name()
{
    return QStringLiteral("Get Diff Encoding");
}

QString SetRandomizerPacket::name()
{
    return QStringLiteral("Set Randomizer");
}

int SetRandomizerPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetRandomizerPacket::name()
{
    return QStringLiteral("Get Randomizer");
}

QString SetRfOutputPacket::name()
{
    return QStringLiteral("Set RF Output");
}

int SetRfOutputPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetRfOutputPacket::name()
{
    return QStringLiteral("Get RF Output");
}

// Has to end in a line break, because dump() appends ON or OFF directly after it.
QString SetRfOutputPacket::dumpTitle()
{
    return QStringLiteral("Set RF Ouput:\r\n");
}

QString GetRfOutputPacket::dumpTitle()
{
    return QStringLiteral("Get RF Ouput:\r\n");
}

QString SetClockSourcePacket::name()
{
    return QStringLiteral("Set Clock Source");
}

int SetClockSourcePacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetClockSourcePacket::name()
{
    return QStringLiteral("Get Clock Source");
}

QString SetInternalClockPacket::name()
{
    return QStringLiteral("Set Internal Clock");
}

// Same six-decimal layout as the frequency setting; only the tag differs.
int SetInternalClockPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetInternalClockPacket::name()
{
    return QStringLiteral("Get Internal Clock");
}

QString SetDataSourcePacket::name()
{
    return QStringLiteral("Set Data Source");
}

int SetDataSourcePacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetDataSourcePacket::name()
{
    return QStringLiteral("Get Data Source");
}

QString SetInternalDataPacket::name()
{
    return QStringLiteral("Set Internal Data");
}

// Writes both the pattern and the user pattern, whichever pattern is selected.
int SetInternalDataPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetInternalDataPacket::name()
{
    return QStringLiteral("Get Internal Data");
}

QString SetVariablePowerPacket::name()
{
    return QStringLiteral("Set Variable Power");
}

// Carries the power as one raw byte, unlike the new variable power below, which is sent as decimal
// text.
int SetVariablePowerPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetVariablePowerPacket::name()
{
    return QStringLiteral("Get Variable Power");
}

QString SetNewVariablePowerPacket::name()
{
    return QStringLiteral("Set New Variable Power");
}

// Writes the power as decimal text with one decimal, so finer steps do not reach the transmitter.
int SetNewVariablePowerPacket::writeData(Common::IPacketStream *stream) const
{
    return writeSetting(stream);
}

QString GetNewVariablePowerPacket::name()
{
    return QStringLiteral("Get New Variable Power");
}

} // namespace Tx
} // namespace Veltrane
