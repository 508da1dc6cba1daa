/*
 * Turns the settings packets with opcodes from 0x92 to 0xA2 into bytes, back into records, and
 * into readable text. Records with several fields have one field-list template, which writeData()
 * runs with a FieldWriter and readData() with a FieldReader, so both directions share one field
 * order. Records of a single byte name their field in both methods instead. The dump() methods
 * split packed bytes into flags and values by mask, while the record keeps the byte whole. What a
 * packet does not define here comes from its base class.
 */
#include "devicemanager/drivers/moog/ptcr96/moogsettingspackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogfields_p.h"

namespace Veltrane {
namespace Moog {

namespace {

// Bit 7. Where the same byte also carries a number, the dumps mask this bit off before printing
// the number.
constexpr quint8 QueryFlag = 0x80;
// Bit 6, a flag only in the MaxSpeed byte; in the time-out, mode and address bytes the same bit
// belongs to the 7-bit value.
constexpr quint8 StoreFlag = 0x40;

// The order of the calls is the order on the wire, so moving a line changes the format. Io binds
// to a temporary reader or writer, and Record is deduced, so a const record fits when writing and
// a mutable one when reading. result() ends the chain and supplies the int that readData() and
// writeData() return.
template <class Io, class Record>
int rampParamsFields(Io &&io, Record &ramp)
{
    return io.field(QStringLiteral("panStartStop"), ramp.panStartStop)
        .field(QStringLiteral("panAccDec"), ramp.panAccDec)
        .field(QStringLiteral("panRamp"), ramp.panRamp)
        .field(QStringLiteral("panReserve"), ramp.panReserve)
        .field(QStringLiteral("tiltStartStop"), ramp.tiltStartStop)
        .field(QStringLiteral("tiltAccDec"), ramp.tiltAccDec)
        .field(QStringLiteral("tiltRamp"), ramp.tiltRamp)
        .field(QStringLiteral("tiltReserve"), ramp.tiltReserve)
        .result();
}

// Serves the command and the response alike. The two reserve bytes are transferred but not shown.
QString dumpRampParams(const RampParams &ramp)
{
    // One byte yields two lines: for panStartStop = 0x85 the query flag is set and the start/stop
    // value is 0x85 & 0x7F = 5.
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(ramp.panStartStop, QueryFlag));
    dump += QStringLiteral("pan start/stop = %1\r\n").arg(uint(ramp.panStartStop & 0x7F));
    dump += QStringLiteral("pan accel/decel = %1\r\n").arg(uint(ramp.panAccDec));
    dump += QStringLiteral("pan ramp = %1\r\n").arg(uint(ramp.panRamp));
    // The tilt byte has no query flag, so it is printed whole, from 0 to 255.
    dump += QStringLiteral("til start/stop = %1\r\n").arg(uint(ramp.tiltStartStop));
    dump += QStringLiteral("tilt accel/decel = %1\r\n").arg(uint(ramp.tiltAccDec));
    dump += QStringLiteral("tilt ramp = %1\r\n").arg(uint(ramp.tiltRamp));
    return dump;
}

// Three single bytes in wire order. The flags byte passes through whole, so the query and store
// bits need no handling of their own here.
template <class Io, class Record>
int maxSpeedFields(Io &&io, Record &speed)
{
    return io.field(QStringLiteral("flags"), speed.flags)
        .field(QStringLiteral("pan"), speed.pan)
        .field(QStringLiteral("tilt"), speed.tilt)
        .result();
}

// Serves the command and the response alike. With flags = 0xC0 both query and store are set, with
// 0x40 only store; the lower six bits are not shown.
QString dumpMaxSpeed(const MaxSpeed &speed)
{
    QString dump = QStringLiteral("Max Speed:\r\n");
    dump += QStringLiteral("query = %1\r\n").arg(flag(speed.flags, QueryFlag));
    dump += QStringLiteral("store = %1\r\n").arg(flag(speed.flags, StoreFlag));
    dump += QStringLiteral("pan = %1\r\n").arg(uint(speed.pan));
    dump += QStringLiteral("tilt = %1\r\n").arg(uint(speed.tilt));
    return dump;
}

// The commands carry the query byte; the responses only the frequencies.
template <class Io, class Record>
int stepRateFields(Io &&io, Record &rates, bool withQuery)
{
    // The return value of this call is dropped and the chain below starts again from io, so the
    // step has to be recorded in io itself for result() to cover it. With the query byte the
    // record takes five bytes, without it four. When a response is read, rates.query keeps the
    // value it had before.
    if (withQuery)
        io.field(QStringLiteral("query"), rates.query);
    return io.field(QStringLiteral("minFrequency"), rates.minFrequency)
        .field(QStringLiteral("maxFrequency"), rates.maxFrequency)
        .result();
}

// Five single bytes. The year is one of them, and no base year is added to it here or in the dump.
template <class Io, class Record>
int revisionFields(Io &&io, Record &revision)
{
    return io.field(QStringLiteral("major"), revision.major)
        .field(QStringLiteral("minor"), revision.minor)
        .field(QStringLiteral("day"), revision.day)
        .field(QStringLiteral("month"), revision.month)
        .field(QStringLiteral("year"), revision.year)
        .result();
}

// One flag byte and two doubles, which MoogPacketStream carries as three-byte counts of
// hundredths, seven bytes in all. A pan of 12.34 becomes 1234 and travels as D2 04 00.
template <class Io, class Record>
int homingFields(Io &&io, Record &homing)
{
    return io.field(QStringLiteral("flags"), homing.flags)
        .field(QStringLiteral("pan"), homing.pan)
        .field(QStringLiteral("tilt"), homing.tilt)
        .result();
}

// The lines that the pan and tilt dumps have in common, for commands and responses. The query byte
// is left to the command dumps, because the responses do not carry it.
QString dumpFrequencies(const StepRateParams &rates)
{
    return QStringLiteral("min freq = %1\r\n").arg(uint(rates.minFrequency))
           + QStringLiteral("max freq = %1\r\n").arg(uint(rates.maxFrequency));
}

} // namespace

// 0x92

QString PtRampParamsCmdPacket::name()
{
    return QStringLiteral("Pan/Tilt Ramp Parameters Command");
}

QString PtRampParamsCmdPacket::dump()
{
    return dumpRampParams(*data());
}

int PtRampParamsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // The writer is a temporary that lives until the end of this full expression, so result() is
    // taken while it still exists.
    return rampParamsFields(FieldWriter(stream), *data());
}

int PtRampParamsCmdPacket::readData(Common::IPacketStream *stream)
{
    // The reader works directly on the packet's own record; there is no intermediate copy that
    // could be dropped if reading fails.
    return rampParamsFields(FieldReader(stream), *data());
}

QString PtRampParamsRespPacket::name()
{
    return QStringLiteral("Pan/Tilt Ramp Parameters Response");
}

// The response holds the same eight-byte record as the command, so its dump has the query line as
// well.
QString PtRampParamsRespPacket::dump()
{
    return dumpRampParams(*data());
}

int PtRampParamsRespPacket::writeData(Common::IPacketStream *stream) const
{
    return rampParamsFields(FieldWriter(stream), *data());
}

int PtRampParamsRespPacket::readData(Common::IPacketStream *stream)
{
    return rampParamsFields(FieldReader(stream), *data());
}

// 0x94

QString PresetInitZeroCmdPacket::name()
{
    return QStringLiteral("Initialize Presets to Zero Command");
}

QString PresetInitZeroRespPacket::name()
{
    return QStringLiteral("Initialize Presets to Zero Response");
}

// 0x95

QString MotorResolverDirCmdPacket::name()
{
    return QStringLiteral("Motor Resolver Direction Command");
}

// The lines are grouped by axis, not by bit, so the masks run 0x01, 0x04, 0x02, 0x08. For flags =
// 0x85, which is 0x80 + 0x04 + 0x01, query, pan motor reverse and pan resolver reverse are set.
// Bit 6 is not shown.
QString MotorResolverDirCmdPacket::dump()
{
    const uint flags = data()->flags;
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(flags, QueryFlag));
    dump += QStringLiteral("pan motor reverse = %1\r\n").arg(flag(flags, 0x01));
    dump += QStringLiteral("pan resolver reverse = %1\r\n").arg(flag(flags, 0x04));
    dump += QStringLiteral("tilt motor reverse = %1\r\n").arg(flag(flags, 0x02));
    dump += QStringLiteral("tilt resolver reverse = %1\r\n").arg(flag(flags, 0x08));
    dump += QStringLiteral("continuous = %1\r\n").arg(flag(flags, 0x10));
    dump += QStringLiteral("inverse mount = %1\r\n").arg(flag(flags, 0x20));
    return dump;
}

int MotorResolverDirCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // MoogPacketStream ignores the field name and goes by position alone. A stream that goes by
    // names would need the same one here and in readData().
    return FieldWriter(stream).field(QStringLiteral("flags"), data()->flags).result();
}

int MotorResolverDirCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("flags"), data()->flags).result();
}

QString MotorResolverDirRespPacket::name()
{
    return QStringLiteral("Motor Resolver Direction Response");
}

// 0x96

QString CommTimeoutCmdPacket::name()
{
    return QStringLiteral("Communications Timeout Command");
}

QString CommTimeoutCmdPacket::dump()
{
    // A byte of 0x8A shows the query flag as set and a time-out of 10. The largest value that fits
    // beside the flag is 127.
    const uint timeout = data()->timeout;
    return QStringLiteral("query = %1\r\n").arg(flag(timeout, QueryFlag))
           + QStringLiteral("timeout = %1\r\n").arg(timeout & 0x7F);
}

int CommTimeoutCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // The byte goes out whole, so whoever fills the record has to place the query flag in bit 7 of
    // timeout.
    return FieldWriter(stream).field(QStringLiteral("timeout"), data()->timeout).result();
}

int CommTimeoutCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("timeout"), data()->timeout).result();
}

QString CommTimeoutRespPacket::name()
{
    return QStringLiteral("Communications Timeout Response");
}

// 0x97

QString HeaterPowerSharingCmdPacket::name()
{
    return QStringLiteral("Heater Power Sharing Command");
}

QString HeaterPowerSharingCmdPacket::dump()
{
    // config comes from a single byte, at most 255, so config >> 7 is 0 or 1 without a mask. For
    // 0x81 the query is 1 and the mode is 1.
    const uint config = data()->config;
    return QStringLiteral("query = %1\r\n").arg(config >> 7) + QStringLiteral("mode = %1\r\n").arg(config & 0x7F);
}

int HeaterPowerSharingCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("config"), data()->config).result();
}

int HeaterPowerSharingCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("config"), data()->config).result();
}

QString HeaterPowerSharingRespPacket::name()
{
    return QStringLiteral("Heater Power Sharing Resposne");
}

// 0x9A

QString FirmwareRevisionCmdPacket::name()
{
    return QStringLiteral("Firmware Revision Command");
}

QString FirmwareRevisionRespPacket::name()
{
    return QStringLiteral("Firmware Revision Response");
}

// Prints the five bytes as plain numbers, just as they were received; they are not combined into a
// version or a date.
QString FirmwareRevisionRespPacket::dump()
{
    const FirmwareRevision &revision = *data();
    return QStringLiteral("major = %1\r\n").arg(uint(revision.major))
           + QStringLiteral("minor = %1\r\n").arg(uint(revision.minor))
           + QStringLiteral("day = %1\r\n").arg(uint(revision.day))
           + QStringLiteral("month = %1\r\n").arg(uint(revision.month))
           + QStringLiteral("year = %1\r\n").arg(uint(revision.year));
}

int FirmwareRevisionRespPacket::writeData(Common::IPacketStream *stream) const
{
    return revisionFields(FieldWriter(stream), *data());
}

int FirmwareRevisionRespPacket::readData(Common::IPacketStream *stream)
{
    return revisionFields(FieldReader(stream), *data());
}

// 0x9C

QString MaxSpeedCmdPacket::name()
{
    return QStringLiteral("Max Speed Command");
}

QString MaxSpeedCmdPacket::dump()
{
    return dumpMaxSpeed(*data());
}

int MaxSpeedCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return maxSpeedFields(FieldWriter(stream), *data());
}

int MaxSpeedCmdPacket::readData(Common::IPacketStream *stream)
{
    return maxSpeedFields(FieldReader(stream), *data());
}

QString MaxSpeedRespPacket::name()
{
    return QStringLiteral("Max Speed Response");
}

// The response carries the flags byte too, so the query and store lines appear here as they do for
// the command.
QString MaxSpeedRespPacket::dump()
{
    return dumpMaxSpeed(*data());
}

int MaxSpeedRespPacket::writeData(Common::IPacketStream *stream) const
{
    return maxSpeedFields(FieldWriter(stream), *data());
}

int MaxSpeedRespPacket::readData(Common::IPacketStream *stream)
{
    return maxSpeedFields(FieldReader(stream), *data());
}

// 0x9D

QString InitEncoderAlignCmdPacket::name()
{
    return QStringLiteral("Initialize Encode Alignment Command");
}

QString InitEncoderAlignCmdPacket::dump()
{
    return QStringLiteral("Initialize Encoder Alignment Command\r\n");
}

QString InitEncoderAlignRespPacket::name()
{
    return QStringLiteral("Initialize Encode Alignment Response");
}

// Only the heading is added here. The record, its reading and its writing come from
// CoordinatesPacket, and dumpCoordinates() formats the record.
QString InitEncoderAlignRespPacket::dump()
{
    return QStringLiteral("Initialize Encoder Alignment Response\r\n") + dumpCoordinates(*data());
}

// 0x9E

QString HomingCycleCmdPacket::name()
{
    return QStringLiteral("Homing Cycle Command");
}

QString HomingCycleRespPacket::name()
{
    return QStringLiteral("Homing Cycle Response");
}

// The two index bits are independent: flags = 0x03 sets both, 0x02 only the tilt index. The angles
// are printed as they stand in the record, already converted from hundredths.
QString HomingCycleRespPacket::dump()
{
    const HomingCycle &homing = *data();
    return QStringLiteral("pan index = %1\r\n").arg(flag(homing.flags, 0x01))
           + QStringLiteral("tilt index = %1\r\n").arg(flag(homing.flags, 0x02))
           + QStringLiteral("pan = %1\r\n").arg(homing.pan) + QStringLiteral("tilt = %1\r\n").arg(homing.tilt);
}

int HomingCycleRespPacket::writeData(Common::IPacketStream *stream) const
{
    return homingFields(FieldWriter(stream), *data());
}

int HomingCycleRespPacket::readData(Common::IPacketStream *stream)
{
    return homingFields(FieldReader(stream), *data());
}

// 0x9F

QString IdentityAddressCmdPacket::name()
{
    return QStringLiteral("Identity Address Command");
}

QString IdentityAddressCmdPacket::dump()
{
    // A byte of 0x83 shows the query flag as set and address 3. Addresses from 0 to 127 fit beside
    // the flag.
    const uint flags = data()->flags;
    return QStringLiteral("query = %1\r\n").arg(flag(flags, QueryFlag))
           + QStringLiteral("address = %1\r\n").arg(flags & 0x7F);
}

int IdentityAddressCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("flags"), data()->flags).result();
}

int IdentityAddressCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("flags"), data()->flags).result();
}

QString IdentityAddressRespPacket::name()
{
    return QStringLiteral("Identity Address Response");
}

// 0xA1

QString PanStepRateParamsCmdPacket::name()
{
    return QStringLiteral("Pan Step Rate Parameters Command");
}

// The query byte holds two separate flags: 0x81 sets query and con, 0x01 only con. The frequencies
// follow from the shared helper.
QString PanStepRateParamsCmdPacket::dump()
{
    const StepRateParams &rates = *data();
    return QStringLiteral("query = %1\r\n").arg(flag(rates.query, QueryFlag))
           + QStringLiteral("con = %1\r\n").arg(flag(rates.query, 0x01)) + dumpFrequencies(rates);
}

int PanStepRateParamsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // Passing true puts the query byte in front of the frequencies. readData() has to pass the
    // same value, or each frequency would be read one byte off.
    return stepRateFields(FieldWriter(stream), *data(), true);
}

int PanStepRateParamsCmdPacket::readData(Common::IPacketStream *stream)
{
    return stepRateFields(FieldReader(stream), *data(), true);
}

QString PanStepRateParamsRespPacket::name()
{
    return QStringLiteral("Pan Step Rate Parameters Response");
}

QString PanStepRateParamsRespPacket::dump()
{
    return dumpFrequencies(*data());
}

int PanStepRateParamsRespPacket::writeData(Common::IPacketStream *stream) const
{
    // Passing false leaves the query byte out, so the payload starts with minFrequency; 1000 is
    // 0x03E8 and goes out as E8 03.
    return stepRateFields(FieldWriter(stream), *data(), false);
}

int PanStepRateParamsRespPacket::readData(Common::IPacketStream *stream)
{
    return stepRateFields(FieldReader(stream), *data(), false);
}

// 0xA2

QString TiltStepRateParamsCmdPacket::name()
{
    return QStringLiteral("Tilt Step Rate Parameters Command");
}

// Shows only bit 7 of the query byte; the pan dump shows bit 0 as well.
QString TiltStepRateParamsCmdPacket::dump()
{
    const StepRateParams &rates = *data();
    return QStringLiteral("query = %1\r\n").arg(flag(rates.query, QueryFlag)) + dumpFrequencies(rates);
}

int TiltStepRateParamsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return stepRateFields(FieldWriter(stream), *data(), true);
}

int TiltStepRateParamsCmdPacket::readData(Common::IPacketStream *stream)
{
    // The tilt command is laid out like the pan command, with the query byte first, so true is
    // needed in both directions.
    return stepRateFields(FieldReader(stream), *data(), true);
}

QString TiltStepRateParamsRespPacket::name()
{
    return QStringLiteral("Tilt Step Rate Parameters Response");
}

QString TiltStepRateParamsRespPacket::dump()
{
    return dumpFrequencies(*data());
}

int TiltStepRateParamsRespPacket::writeData(Common::IPacketStream *stream) const
{
    // These four bytes are laid out like those of the pan response; the opcode alone tells the two
    // axes apart.
    return stepRateFields(FieldWriter(stream), *data(), false);
}

int TiltStepRateParamsRespPacket::readData(Common::IPacketStream *stream)
{
    return stepRateFields(FieldReader(stream), *data(), false);
}

} // namespace Moog
} // namespace Veltrane
