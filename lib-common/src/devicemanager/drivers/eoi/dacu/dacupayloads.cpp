/*
 * Turns the DACU payload records into wire fields and back, and into readable text. For each
 * record a layout() overload builds one tuple of field descriptors, a name paired with a pointer
 * to member, and both write() and read() walk that same tuple, so the two directions cannot drift
 * apart in order or type. The descriptor type decides whether a value goes through the stream's
 * own read and write or through the real24 helpers. The dumps are written out by hand beside this:
 * they do not use the layouts, and a field added to a layout needs its own entry there.
 */
#include "devicemanager/drivers/eoi/dacu/dacupayloads.h"
#include "devicemanager/drivers/eoi/dacu/dacupacket.h"

#include <tuple>

namespace Veltrane {
namespace Dacu {

namespace {

// One field of a record's wire layout: its name and member.
template <class Record, class T>
struct Field
{
    QString name;
    // Points into the record type, not into one object, so a single static layout serves every
    // instance. T picks the stream call, so changing a member's type in the header can change the
    // bytes on the wire.
    T Record::*member;
};

// A double member carried as real24.
template <class Record>
struct Real24
{
    // Kept for symmetry with Field; put() and take() do not pass it on, as the real24 helpers have
    // no parameter for a name.
    QString name;
    double Record::*member;
};

// Overload resolution on the descriptor type chooses between this and the real24 form below, which
// lets one tuple mix both kinds.
template <class Record, class T>
void put(Common::IPacketStream *stream, const Record &record, const Field<Record, T> &field)
{
    stream->write(field.name, record.*field.member);
}

template <class Record>
void put(Common::IPacketStream *stream, const Record &record, const Real24<Record> &field)
{
    writeReal24(stream, record.*field.member);
}

template <class Record, class T>
bool take(Common::IPacketStream *stream, Record &record, const Field<Record, T> &field)
{
    return stream->read(field.name, record.*field.member);
}

// False when the three bytes are not all there; the member then keeps its old value.
template <class Record>
bool take(Common::IPacketStream *stream, Record &record, const Real24<Record> &field)
{
    return readReal24(stream, record.*field.member);
}

template <class Record, class... Fields>
int writeFields(Common::IPacketStream *stream, const Record &record,
                const std::tuple<Fields...> &layout)
{
    if (!stream)
        return -1;
    // The comma fold runs strictly left to right, so the tuple order is the wire order. Results of
    // the single writes are not looked at: with a stream present the function returns 0.
    std::apply([&](const auto &...field) { (put(stream, record, field), ...); }, layout);
    return 0;
}

// Stops at the first field that cannot be read.
template <class Record, class... Fields>
int readFields(Common::IPacketStream *stream, Record &record, const std::tuple<Fields...> &layout)
{
    if (!stream)
        return -1;
    // The && fold stops at the first take() that returns false, so later members are not touched
    // while earlier ones already hold new values. With only 10 bytes for a Status, both positions
    // (4 bytes each) are replaced and the read fails at azVelocity. The frame reader in
    // dacuprotocol.cpp takes the resulting -1 to mean that more bytes must arrive.
    const bool complete = std::apply(
        [&](const auto &...field) { return (take(stream, record, field) && ...); }, layout);
    return complete ? 0 : -1;
}

// "label = value\r\n" with the value in the form the DACU dumps use.
QString realLine(const char *label, double value)
{
    // Qt takes a negative precision as six, here six significant digits: 123.456789 prints as
    // 123.457. The dump is for reading and cannot restore the exact value. A label must not hold a
    // place marker such as %1, since the second arg() would fill it in.
    return QStringLiteral("%1 = %2\r\n").arg(QLatin1String(label)).arg(value, 0, 'g', -1);
}

// Taking unsigned int widens the one-byte members, so a value of 65 prints as 65 and not as the
// letter A.
QString line(const char *label, unsigned int value)
{
    return QStringLiteral("%1 = %2\r\n").arg(QLatin1String(label)).arg(value);
}

QString hexLine(const char *label, unsigned int value)
{
    // Width 0 means no padding: 0x00A5 prints as 0xa5, and zero as 0x0.
    return QStringLiteral("%1 = 0x%2\r\n").arg(QLatin1String(label)).arg(value, 0, 16);
}

// Deduces Record and T from the member pointer, so a layout states only the name and the member.
template <class Record, class T>
Field<Record, T> field(const char *name, T Record::*member)
{
    return {QLatin1String(name), member};
}

// Accepts only double members; using this instead of field() in a layout shrinks the value from
// four bytes to three.
template <class Record>
Real24<Record> real24(const char *name, double Record::*member)
{
    return {QLatin1String(name), member};
}

// The argument only selects the overload and is never read. The tuple is a function-local static,
// built on first use and alive afterwards, which makes returning a reference valid.
const auto &layout(const Status &)
{
    static const auto fields = std::make_tuple(
        field("azPosition", &Status::azPosition), field("elPosition", &Status::elPosition),
        field("azVelocity", &Status::azVelocity), field("elVelocity", &Status::elVelocity),
        field("mode", &Status::mode), field("faults", &Status::faults),
        field("status", &Status::status));
    return fields;
}

const auto &layout(const StabilizedStatus &)
{
    using S = StabilizedStatus;
    // Only the velocities are real24, so this payload takes 27 bytes: four reals (16), two real24
    // (6) and five for the words. A velocity of 12.3456 is sent as 12345 thousandths and comes
    // back as 12.345.
    static const auto fields = std::make_tuple(
        field("azPosition", &S::azPosition), field("elPosition", &S::elPosition),
        field("azTruePosition", &S::azTruePosition), field("elTruePosition", &S::elTruePosition),
        real24("azVelocity", &S::azVelocity), real24("elVelocity", &S::elVelocity),
        field("mode", &S::mode), field("faults", &S::faults), field("status", &S::status));
    return fields;
}

const auto &layout(const Offset &)
{
    static const auto fields =
        std::make_tuple(field("offset", &Offset::offset), field("enable", &Offset::enable));
    return fields;
}

const auto &layout(const PeriodicStatus &)
{
    static const auto fields =
        std::make_tuple(field("rate", &PeriodicStatus::rate), field("mode", &PeriodicStatus::mode));
    return fields;
}

// Also serves VelocityLimits and Accel, which are aliases of Position, so a change here alters
// packets 0x10, 0x14 and 0x16 together.
const auto &layout(const Position &)
{
    static const auto fields =
        std::make_tuple(field("az", &Position::az), field("el", &Position::el));
    return fields;
}

const auto &layout(const PositionLimits &)
{
    using L = PositionLimits;
    // On the wire each axis gives its maximum before its minimum.
    static const auto fields =
        std::make_tuple(field("azMax", &L::azMax), field("azMin", &L::azMin),
                        field("elMax", &L::elMax), field("elMin", &L::elMin));
    return fields;
}

const auto &layout(const MoveProfile &)
{
    using M = MoveProfile;
    static const auto fields =
        std::make_tuple(field("azVelocity", &M::azVelocity), field("elVelocity", &M::elVelocity),
                        field("azAccel", &M::azAccel), field("elAccel", &M::elAccel));
    return fields;
}

const auto &layout(const Enable &)
{
    static const auto fields = std::make_tuple(field("az", &Enable::az), field("el", &Enable::el));
    return fields;
}

const auto &layout(const StabilizationData &)
{
    using S = StabilizationData;
    // Yaw comes before pitch here, while InsLeverArm sends pitch before yaw; the two orders are
    // not interchangeable.
    static const auto fields =
        std::make_tuple(field("yaw", &S::yaw), field("pitch", &S::pitch), field("roll", &S::roll));
    return fields;
}

const auto &layout(const Alarm &)
{
    static const auto fields =
        std::make_tuple(field("duration", &Alarm::duration), field("enable", &Alarm::enable));
    return fields;
}

const auto &layout(const ExtendedParameters &)
{
    using E = ExtendedParameters;
    static const auto fields =
        std::make_tuple(field("system", &E::system), field("az", &E::az), field("el", &E::el));
    return fields;
}

const auto &layout(const InputData &)
{
    static const auto fields = std::make_tuple(field("optoIsolated", &InputData::optoIsolated),
                                               field("digital", &InputData::digital));
    return fields;
}

const auto &layout(const OutputData &)
{
    static const auto fields = std::make_tuple(field("relays", &OutputData::relays),
                                               field("digital", &OutputData::digital));
    return fields;
}

const auto &layout(const Version &)
{
    using V = Version;
    static const auto fields =
        std::make_tuple(field("serialNumber", &V::serialNumber), field("fpgaId", &V::fpgaId),
                        field("fpgaFwRevision", &V::fpgaFwRevision),
                        field("dspMajorRevision", &V::dspMajorRevision),
                        field("dspMinorRevision", &V::dspMinorRevision));
    return fields;
}

// The status word, three reals and the time stamp of the IMU records.
template <class Imu>
auto imuLayout(double Imu::*first, double Imu::*second, double Imu::*third, const char *firstName,
               const char *secondName, const char *thirdName)
{
    // Returned by value, for the caller to keep in its static. Each name must be passed in the
    // same position as its member pointer. The payload takes 25 bytes: 4 for status, 12 for the
    // reals and 9 for the time stamp.
    return std::make_tuple(
        field("status", &Imu::status), field(firstName, first), field(secondName, second),
        field(thirdName, third), field("year", &Imu::year), field("month", &Imu::month),
        field("day", &Imu::day), field("hour", &Imu::hour), field("minute", &Imu::minute),
        field("second", &Imu::second), field("nsecond", &Imu::nsecond));
}

// Relies only on the time members having the same names in both IMU records.
template <class Imu>
QString imuTimeDump(const Imu &imu)
{
    return line("year", imu.year) + line("month", imu.month) + line("dat", imu.day)
           + line("hour", imu.hour) + line("minute", imu.minute) + line("sec", imu.second)
           + line("nsec", imu.nsecond);
}

const auto &layout(const ImuPosition &)
{
    static const auto fields =
        imuLayout(&ImuPosition::lat, &ImuPosition::lon, &ImuPosition::alt, "lat", "lon", "alt");
    return fields;
}

const auto &layout(const ImuVelocity &)
{
    static const auto fields = imuLayout(&ImuVelocity::north, &ImuVelocity::east,
                                         &ImuVelocity::down, "north", "east", "down");
    return fields;
}

const auto &layout(const InsLeverArm &)
{
    using I = InsLeverArm;
    static const auto fields = std::make_tuple(
        field("x", &I::x), field("y", &I::y), field("z", &I::z), field("pitch", &I::pitch),
        field("yaw", &I::yaw), field("antennaDistance", &I::antennaDistance));
    return fields;
}

} // namespace

// write() and read() of each record, from its layout.
#define VELTRANE_DACU_FIELD_CODEC(Record)                                                          \
    int Record::write(Common::IPacketStream *stream) const                                         \
    {                                                                                              \
        return writeFields(stream, *this, layout(*this));                                          \
    }                                                                                              \
    int Record::read(Common::IPacketStream *stream)                                                \
    {                                                                                              \
        return readFields(stream, *this, layout(*this));                                           \
    }

// Each record needs its layout() overload defined above this point, because the deduced return
// type must be known where the call is compiled. VelocityLimits and Accel get no line of their
// own: as aliases they would define the Position functions twice.
VELTRANE_DACU_FIELD_CODEC(Status)
VELTRANE_DACU_FIELD_CODEC(StabilizedStatus)
VELTRANE_DACU_FIELD_CODEC(Offset)
VELTRANE_DACU_FIELD_CODEC(PeriodicStatus)
VELTRANE_DACU_FIELD_CODEC(Position)
VELTRANE_DACU_FIELD_CODEC(PositionLimits)
VELTRANE_DACU_FIELD_CODEC(MoveProfile)
VELTRANE_DACU_FIELD_CODEC(Enable)
VELTRANE_DACU_FIELD_CODEC(StabilizationData)
VELTRANE_DACU_FIELD_CODEC(Alarm)
VELTRANE_DACU_FIELD_CODEC(ExtendedParameters)
VELTRANE_DACU_FIELD_CODEC(InputData)
VELTRANE_DACU_FIELD_CODEC(OutputData)
VELTRANE_DACU_FIELD_CODEC(Version)
VELTRANE_DACU_FIELD_CODEC(ImuPosition)
VELTRANE_DACU_FIELD_CODEC(ImuVelocity)
VELTRANE_DACU_FIELD_CODEC(InsLeverArm)

#undef VELTRANE_DACU_FIELD_CODEC

// The dumps.

QString Status::dump() const
{
    return realLine("position, az", azPosition) + realLine("position, el", elPosition)
           + realLine("velocity, az", azVelocity) + realLine("velocity, el", elVelocity)
           + hexLine("mode", mode) + hexLine("faults", faults) + hexLine("status", status);
}

QString StabilizedStatus::dump() const
{
    return realLine("position, az", azPosition) + realLine("position, el", elPosition)
           + realLine("true position, az", azTruePosition)
           + realLine("true position, el", elTruePosition) + realLine("velocity, az", azVelocity)
           + realLine("velocity, el", elVelocity) + hexLine("mode", mode)
           + hexLine("faults", faults) + hexLine("status", status);
}

QString Offset::dump() const
{
    // The switch is shown first, although the offset leads on the wire.
    return line("enable", enable) + realLine("offset", offset);
}

QString PeriodicStatus::dump() const
{
    return line("rate", rate) + line("mode", mode);
}

QString Position::dump() const
{
    return realLine("az", az) + realLine("el", el);
}

QString PositionLimits::dump() const
{
    return realLine("az min (ccw)", azMin) + realLine("az max (cw)", azMax)
           + realLine("el max (down)", elMin) + realLine("el max (up)", elMax);
}

QString MoveProfile::dump() const
{
    return realLine("az velocity", azVelocity) + realLine("el velocity", elVelocity)
           + realLine("az accel", azAccel) + realLine("el accel", elAccel);
}

QString Enable::dump() const
{
    return line("az", az) + line("el", el);
}

QString StabilizationData::dump() const
{
    return realLine("yaw", yaw) + realLine("pitch", pitch) + realLine("roll", roll);
}

QString Alarm::dump() const
{
    // Both values are in hexadecimal, so a duration of 30 reads 0x1e.
    return hexLine("enable", enable) + hexLine("duration", duration);
}

QString ExtendedParameters::dump() const
{
    return hexLine("system", system) + hexLine("az", az) + hexLine("el", el);
}

QString InputData::dump() const
{
    return hexLine("optoisolated", optoIsolated) + hexLine("qigital", digital);
}

QString OutputData::dump() const
{
    return hexLine("relays", relays) + hexLine("digital", digital);
}

QString Version::dump() const
{
    return line("serial number", serialNumber) + line("FPGA ID", fpgaId)
           + line("FPGA Firmware Rev", fpgaFwRevision) + line("DSP Major Rev", dspMajorRevision)
           + line("DSP Minor Rev", dspMinorRevision);
}

QString ImuPosition::dump() const
{
    return hexLine("status", status) + realLine("lat", lat) + realLine("lon ", lon)
           + realLine("alt ", alt) + imuTimeDump(*this);
}

QString ImuVelocity::dump() const
{
    return hexLine("status", status) + realLine("north", north) + realLine("east ", east)
           + realLine("down ", down) + imuTimeDump(*this);
}

QString InsLeverArm::dump() const
{
    return realLine("x", x) + realLine("y", y) + realLine("z", z) + realLine("pitch", pitch)
           + realLine("yaw", yaw) + realLine("antenna distance", antennaDistance);
}

} // namespace Dacu
} // namespace Veltrane
