/*
 * Defines the plain records that the settings packets carry and the command and response classes
 * that carry them, for opcodes between 0x92 and 0xA2. A record keeps the wire values with their
 * flags still packed, and the packet templates take the opcode, the record type and the class
 * itself. Some responses are built on their command class through EchoResponse; those with a
 * payload of their own are written out. The using declarations keep the assignment operators of
 * the base visible, which the implicit ones of the derived class would otherwise hide.
 */
#pragma once

// Drive and unit settings packets of the Moog PTCR-96.

#include "commonglobal.h"
#include "devicemanager/drivers/moog/ptcr96/moogpacket.h"

#include <tuple>

namespace Veltrane {
namespace Moog {

// Acceleration ramps, one byte each; bit 7 of panStartStop is the query flag.
struct RampParams
{
    // The value takes bits 0 to 6 and is at most 127. The tilt counterpart has no flag and uses
    // all eight bits.
    quint8 panStartStop = 0;
    quint8 panAccDec = 0;
    quint8 panRamp = 0;
    quint8 panReserve = 0; // carried unchanged
    quint8 tiltStartStop = 0;
    quint8 tiltAccDec = 0;
    quint8 tiltRamp = 0;
    quint8 tiltReserve = 0; // carried unchanged
};

// Bit 0 pan motor reverse, bit 1 tilt motor reverse, bit 2 pan resolver
// reverse, bit 3 tilt resolver reverse, bit 4 continuous, bit 5 inverse
// mount, bit 7 query.
struct MotorResolverDir
{
    // With 0x21 the pan motor is reversed and the mount is inverse. Bit 6 has no meaning here.
    quint8 flags = 0;
};

// Bits 0-6 the time-out, bit 7 query.
struct CommTimeout
{
    // A time-out of 10 is 0x0A, and 0x8A with the query flag. A value above 127 would spill into
    // that flag.
    quint8 timeout = 0;
};

// Bits 0-6 the mode, bit 7 query.
struct HeaterPowerSharing
{
    // Mode 1 is 0x01, and 0x81 with the query flag. The byte is stored packed and split only for
    // the dump.
    quint8 config = 0;
};

// Payload of the firmware response: five single bytes in wire order, stored as sent, the year
// included.
struct FirmwareRevision
{
    quint8 major = 0;
    quint8 minor = 0;
    quint8 day = 0;
    quint8 month = 0;
    quint8 year = 0;
};

// Flags bit 6 store, bit 7 query; the maximum pan and tilt speeds.
struct MaxSpeed
{
    // 0x40 has only store set, 0x80 only query, and 0xC0 both.
    quint8 flags = 0;
    quint8 pan = 0;
    quint8 tilt = 0;
};

// Flags bit 0 pan index, bit 1 tilt index; pan and tilt as three-byte
// hundredths.
struct HomingCycle
{
    quint8 flags = 0;
    // Already divided by 100: a count of 1234 on the wire is 12.34 here. Three signed bytes reach
    // from -83886.08 to 83886.07, and MoogPacketStream saturates values beyond that when writing.
    double pan = 0.0;
    double tilt = 0.0;
};

// Bits 0-6 the address, bit 7 query.
struct IdentityAddress
{
    quint8 flags = 0;
};

// Step frequencies, two bytes each. `query` (bit 7 query, bit 0 con) is sent
// by the commands only.
struct StepRateParams
{
    // Reading or writing a response does not touch this byte, so in a response record it stays 0
    // unless somebody sets it.
    quint8 query = 0;
    // Unsigned, from 0 to 65535; MoogPacketStream sends the low byte first.
    quint16 minFrequency = 0;
    quint16 maxFrequency = 0;
};

// std::tie() builds tuples of references, so the fields are compared in turn without being copied.
// The reserve bytes count too: records that differ only there are unequal. A new field has to be
// added on both sides to take part. These operators are inline because several source files
// include the header.
inline bool operator==(const RampParams &a, const RampParams &b)
{
    return std::tie(a.panStartStop, a.panAccDec, a.panRamp, a.panReserve, a.tiltStartStop, a.tiltAccDec,
                    a.tiltRamp, a.tiltReserve)
           == std::tie(b.panStartStop, b.panAccDec, b.panRamp, b.panReserve, b.tiltStartStop, b.tiltAccDec,
                       b.tiltRamp, b.tiltReserve);
}

// Compares the packed byte, so the same directions with and without the query flag are unequal.
inline bool operator==(const MotorResolverDir &a, const MotorResolverDir &b)
{
    return a.flags == b.flags;
}

inline bool operator==(const CommTimeout &a, const CommTimeout &b)
{
    return a.timeout == b.timeout;
}

inline bool operator==(const HeaterPowerSharing &a, const HeaterPowerSharing &b)
{
    return a.config == b.config;
}

// All five bytes must match, so the same major and minor with another date is a different
// revision.
inline bool operator==(const FirmwareRevision &a, const FirmwareRevision &b)
{
    return std::tie(a.major, a.minor, a.day, a.month, a.year) == std::tie(b.major, b.minor, b.day, b.month, b.year);
}

inline bool operator==(const MaxSpeed &a, const MaxSpeed &b)
{
    return std::tie(a.flags, a.pan, a.tilt) == std::tie(b.flags, b.pan, b.tilt);
}

// The doubles are compared exactly. Equal bytes read from the wire give equal values, but 1.234 is
// sent as 123 and comes back as 1.23, which is unequal to the value that was written. A NaN makes
// a record unequal even to itself.
inline bool operator==(const HomingCycle &a, const HomingCycle &b)
{
    return std::tie(a.flags, a.pan, a.tilt) == std::tie(b.flags, b.pan, b.tilt);
}

inline bool operator==(const IdentityAddress &a, const IdentityAddress &b)
{
    return a.flags == b.flags;
}

// query takes part even for response records, so two responses with the same frequencies are
// unequal if that unsent byte differs.
inline bool operator==(const StepRateParams &a, const StepRateParams &b)
{
    return std::tie(a.query, a.minFrequency, a.maxFrequency) == std::tie(b.query, b.minFrequency, b.maxFrequency);
}

// 0x92: pan and tilt acceleration ramps.
class VELTRANE_COMMON_EXPORT PtRampParamsCmdPacket : public Packet<0x92, RampParams, PtRampParamsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// Has the same record and field order as the command, so bit 7 of panStartStop is shown as the
// query flag here too.
class VELTRANE_COMMON_EXPORT PtRampParamsRespPacket : public Packet<0x92, RampParams, PtRampParamsRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x94: set every preset to zero.
class VELTRANE_COMMON_EXPORT PresetInitZeroCmdPacket : public EmptyPacket<0x94, PresetInitZeroCmdPacket>
{
public:
    QString name() override;
};

// EchoResponse is given the command class in place of an opcode and a record, so only the name is
// added here.
class VELTRANE_COMMON_EXPORT PresetInitZeroRespPacket
    : public EchoResponse<PresetInitZeroCmdPacket, PresetInitZeroRespPacket>
{
public:
    QString name() override;
};

// 0x95: motor and resolver directions.
class VELTRANE_COMMON_EXPORT MotorResolverDirCmdPacket
    : public Packet<0x95, MotorResolverDir, MotorResolverDirCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// Names no opcode or record of its own, only the command class. The registry asserts that a
// command and its response share their opcode.
class VELTRANE_COMMON_EXPORT MotorResolverDirRespPacket
    : public EchoResponse<MotorResolverDirCmdPacket, MotorResolverDirRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x96: communications time-out.
class VELTRANE_COMMON_EXPORT CommTimeoutCmdPacket : public Packet<0x96, CommTimeout, CommTimeoutCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CommTimeoutRespPacket : public EchoResponse<CommTimeoutCmdPacket, CommTimeoutRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x97: heater power sharing.
class VELTRANE_COMMON_EXPORT HeaterPowerSharingCmdPacket
    : public Packet<0x97, HeaterPowerSharing, HeaterPowerSharingCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT HeaterPowerSharingRespPacket
    : public EchoResponse<HeaterPowerSharingCmdPacket, HeaterPowerSharingRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x9A: read the firmware revision.
class VELTRANE_COMMON_EXPORT FirmwareRevisionCmdPacket : public EmptyPacket<0x9A, FirmwareRevisionCmdPacket>
{
public:
    QString name() override;
};

// The command is empty, so this side alone has a record and the methods to transfer it.
class VELTRANE_COMMON_EXPORT FirmwareRevisionRespPacket
    : public Packet<0x9A, FirmwareRevision, FirmwareRevisionRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x9C: maximum speeds.
class VELTRANE_COMMON_EXPORT MaxSpeedCmdPacket : public Packet<0x9C, MaxSpeed, MaxSpeedCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// Written out in full, with the same three-byte record and field order as the command, so the
// flags come back along with the speeds.
class VELTRANE_COMMON_EXPORT MaxSpeedRespPacket : public Packet<0x9C, MaxSpeed, MaxSpeedRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x9D: align the encoders; answered with pan and tilt.
class VELTRANE_COMMON_EXPORT InitEncoderAlignCmdPacket : public EmptyPacket<0x9D, InitEncoderAlignCmdPacket>
{
public:
    QString name() override;
    QString dump() override;
};

// CoordinatesPacket takes just the opcode and the class, since it supplies the record and the
// transfer methods itself. Only the texts are defined here.
class VELTRANE_COMMON_EXPORT InitEncoderAlignRespPacket
    : public CoordinatesPacket<0x9D, InitEncoderAlignRespPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
    QString dump() override;
};

// 0x9E: run the homing cycle.
class VELTRANE_COMMON_EXPORT HomingCycleCmdPacket : public EmptyPacket<0x9E, HomingCycleCmdPacket>
{
public:
    QString name() override;
};

// Answers an empty command with seven bytes: the flags, then pan, then tilt.
class VELTRANE_COMMON_EXPORT HomingCycleRespPacket : public Packet<0x9E, HomingCycle, HomingCycleRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x9F: identity address.
class VELTRANE_COMMON_EXPORT IdentityAddressCmdPacket
    : public Packet<0x9F, IdentityAddress, IdentityAddressCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT IdentityAddressRespPacket
    : public EchoResponse<IdentityAddressCmdPacket, IdentityAddressRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0xA1: pan stepper rates.
class VELTRANE_COMMON_EXPORT PanStepRateParamsCmdPacket
    : public Packet<0xA1, StepRateParams, PanStepRateParamsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// Shares the command's record but transfers only the two frequencies, four of its five bytes, so
// it needs transfer methods of its own.
class VELTRANE_COMMON_EXPORT PanStepRateParamsRespPacket
    : public Packet<0xA1, StepRateParams, PanStepRateParamsRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0xA2: tilt stepper rates.
class VELTRANE_COMMON_EXPORT TiltStepRateParamsCmdPacket
    : public Packet<0xA2, StepRateParams, TiltStepRateParamsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// Differs from the pan response in opcode and name only. It is a class of its own because the
// registry files one prototype per opcode.
class VELTRANE_COMMON_EXPORT TiltStepRateParamsRespPacket
    : public Packet<0xA2, StepRateParams, TiltStepRateParamsRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

} // namespace Moog
} // namespace Veltrane
