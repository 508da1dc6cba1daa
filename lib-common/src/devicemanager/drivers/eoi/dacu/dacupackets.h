#pragma once

#include "devicemanager/drivers/eoi/dacu/dacupacket.h"
#include "devicemanager/drivers/eoi/dacu/dacupayloads.h"

namespace Veltrane {
namespace Dacu {

// The DACU packet classes, one class template per payload record, each
// instantiated for the type numbers that carry that record. The protocol knows
// these instances (and decodes into them):
//
//   0x04 StatusPacket<0x04>              0x22 MoveProfilePacket<0x22>
//   0x09 OffsetRqstPacket<0x09> (az)     0x23 InputDataPacket<0x23>
//   0x0C OffsetRqstPacket<0x0C> (el)     0x25 StabilizationPacket<0x25>
//   0x0E PeriodicStatusPacket<0x0E>      0x26 StabilizationDataPacket<0x26>
//   0x10 StowPositionPacket<0x10>        0x28 OutputDataPacket<0x28>
//   0x12 PositionLimitsPacket<0x12>      0x29 VersionPacket<0x29>
//   0x14 VelocityLimitsPacket<0x14>      0x30 ImuPositionPacket<0x30>
//   0x16 AccelLimitsPacket<0x16>         0x31 ImuVelocityPacket<0x31>
//   0x19 AlarmPacket<0x19>               0x32 ImuPositionPacket<0x32> (accuracy)
//   0x1C ExtendedParametersPacket<0x1C>  0x33 ImuVelocityPacket<0x33> (accuracy)
//   0x34 StabilizedStatusPacket<0x34>    0x36 InsLeverArmPacket<0x36>
//
// Request and response share one class and layout; every class can be written
// and read.

template <unsigned int Type>
class StatusPacket : public Packet<Type, Status, StatusPacket<Type>>
{};

template <unsigned int Type>
class StabilizedStatusPacket : public Packet<Type, StabilizedStatus, StabilizedStatusPacket<Type>>
{};

template <unsigned int Type>
class OffsetRqstPacket : public Packet<Type, Offset, OffsetRqstPacket<Type>>
{};

template <unsigned int Type>
class PeriodicStatusPacket : public Packet<Type, PeriodicStatus, PeriodicStatusPacket<Type>>
{};

template <unsigned int Type>
class StowPositionPacket : public Packet<Type, Position, StowPositionPacket<Type>>
{};

template <unsigned int Type>
class PositionLimitsPacket : public Packet<Type, PositionLimits, PositionLimitsPacket<Type>>
{};

template <unsigned int Type>
class VelocityLimitsPacket : public Packet<Type, VelocityLimits, VelocityLimitsPacket<Type>>
{};

template <unsigned int Type>
class AccelLimitsPacket : public Packet<Type, Accel, AccelLimitsPacket<Type>>
{};

template <unsigned int Type>
class MoveProfilePacket : public Packet<Type, MoveProfile, MoveProfilePacket<Type>>
{};

template <unsigned int Type>
class StabilizationPacket : public Packet<Type, Enable, StabilizationPacket<Type>>
{};

template <unsigned int Type>
class StabilizationDataPacket
    : public Packet<Type, StabilizationData, StabilizationDataPacket<Type>>
{};

template <unsigned int Type>
class AlarmPacket : public Packet<Type, Alarm, AlarmPacket<Type>>
{};

template <unsigned int Type>
class ExtendedParametersPacket
    : public Packet<Type, ExtendedParameters, ExtendedParametersPacket<Type>>
{};

template <unsigned int Type>
class InputDataPacket : public Packet<Type, InputData, InputDataPacket<Type>>
{};

template <unsigned int Type>
class OutputDataPacket : public Packet<Type, OutputData, OutputDataPacket<Type>>
{};

template <unsigned int Type>
class VersionPacket : public Packet<Type, Version, VersionPacket<Type>>
{};

template <unsigned int Type>
class ImuPositionPacket : public Packet<Type, ImuPosition, ImuPositionPacket<Type>>
{};

template <unsigned int Type>
class ImuVelocityPacket : public Packet<Type, ImuVelocity, ImuVelocityPacket<Type>>
{};

template <unsigned int Type>
class InsLeverArmPacket : public Packet<Type, InsLeverArm, InsLeverArmPacket<Type>>
{};

} // namespace Dacu
} // namespace Veltrane
