#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacketstream.h"

#include <QString>

namespace Veltrane {
namespace Dacu {

// The payload records of the DACU packets. Fields are listed in wire order.
// "real" fields travel as signed 32-bit counts of millionths, "real24" fields
// as 24-bit counts of thousandths; integers unchanged. The meaning of the bits
// of the mode, fault, status and I/O words and the units are the DACU's.
//
// Each record: write() appends its fields (0), read() takes them, stopping at
// the first that the stream cannot supply (0 when all were read, else -1), and
// dump() gives one "label = value\r\n" line per field.

#define VELTRANE_DACU_PAYLOAD_CODEC                                                                \
    int write(Common::IPacketStream *stream) const;                                                \
    int read(Common::IPacketStream *stream);                                                       \
    QString dump() const

// 0x04 Status Response: real positions and velocities, then the mode, fault and
// status words.
struct VELTRANE_COMMON_EXPORT Status
{
    double azPosition = 0.0;
    double elPosition = 0.0;
    double azVelocity = 0.0;
    double elVelocity = 0.0;
    unsigned char mode = 0;
    unsigned short faults = 0;
    unsigned short status = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x34 Stabilized Status Response: as Status with the true positions, and the
// velocities as real24.
struct VELTRANE_COMMON_EXPORT StabilizedStatus
{
    double azPosition = 0.0;
    double elPosition = 0.0;
    double azTruePosition = 0.0;
    double elTruePosition = 0.0;
    double azVelocity = 0.0; // real24
    double elVelocity = 0.0; // real24
    unsigned char mode = 0;
    unsigned short faults = 0;
    unsigned short status = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x09 and 0x0C, the azimuth and elevation offsets.
struct VELTRANE_COMMON_EXPORT Offset
{
    double offset = 0.0;
    unsigned char enable = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x0E Periodic Status.
struct VELTRANE_COMMON_EXPORT PeriodicStatus
{
    unsigned short rate = 0;
    unsigned char mode = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x10 Stow Position; the same layout serves the velocity (0x14) and
// acceleration (0x16) limits.
struct VELTRANE_COMMON_EXPORT Position
{
    double az = 0.0;
    double el = 0.0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

using VelocityLimits = Position;
using Accel = Position;

// 0x12 Position Limits.
struct VELTRANE_COMMON_EXPORT PositionLimits
{
    double azMax = 0.0; // clockwise
    double azMin = 0.0; // counter-clockwise
    double elMax = 0.0; // up
    double elMin = 0.0; // down

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x22 Move Profile.
struct VELTRANE_COMMON_EXPORT MoveProfile
{
    double azVelocity = 0.0;
    double elVelocity = 0.0;
    double azAccel = 0.0;
    double elAccel = 0.0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x25 Stabilization: one switch per axis.
struct VELTRANE_COMMON_EXPORT Enable
{
    unsigned char az = 0;
    unsigned char el = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x26 Stabilization Data.
struct VELTRANE_COMMON_EXPORT StabilizationData
{
    double yaw = 0.0;
    double pitch = 0.0;
    double roll = 0.0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x19 Alarm Command.
struct VELTRANE_COMMON_EXPORT Alarm
{
    unsigned short duration = 0;
    unsigned char enable = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x1C Extended Parameters.
struct VELTRANE_COMMON_EXPORT ExtendedParameters
{
    unsigned short system = 0;
    unsigned short az = 0;
    unsigned short el = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x23 Input Data: the input words.
struct VELTRANE_COMMON_EXPORT InputData
{
    unsigned short optoIsolated = 0;
    unsigned char digital = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x28 Output Data: the output words.
struct VELTRANE_COMMON_EXPORT OutputData
{
    unsigned short relays = 0;
    unsigned short digital = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x29 Version.
struct VELTRANE_COMMON_EXPORT Version
{
    unsigned int serialNumber = 0;
    unsigned short fpgaId = 0;
    unsigned short fpgaFwRevision = 0;
    unsigned short dspMajorRevision = 0;
    unsigned short dspMinorRevision = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x30 and 0x32, the IMU position and its accuracy, with a time stamp.
struct VELTRANE_COMMON_EXPORT ImuPosition
{
    unsigned int status = 0;
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;
    unsigned short year = 0;
    unsigned char month = 0;
    unsigned char day = 0;
    unsigned char hour = 0;
    unsigned char minute = 0;
    unsigned char second = 0;
    unsigned short nsecond = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x31 and 0x33, the IMU velocity and its accuracy, with a time stamp.
struct VELTRANE_COMMON_EXPORT ImuVelocity
{
    unsigned int status = 0;
    double north = 0.0;
    double east = 0.0;
    double down = 0.0;
    unsigned short year = 0;
    unsigned char month = 0;
    unsigned char day = 0;
    unsigned char hour = 0;
    unsigned char minute = 0;
    unsigned char second = 0;
    unsigned short nsecond = 0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

// 0x36 INS Lever Arm.
struct VELTRANE_COMMON_EXPORT InsLeverArm
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
    double antennaDistance = 0.0;

    VELTRANE_DACU_PAYLOAD_CODEC;
};

#undef VELTRANE_DACU_PAYLOAD_CODEC

} // namespace Dacu
} // namespace Veltrane
