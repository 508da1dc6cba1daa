/*
 * Builds the table of packet prototypes the first time packetRegistry() is called and hands out
 * the same table afterwards. One constant object per packet type is created as a function-local
 * static, then a lambda enters the address of each into a map under the number that its own type()
 * reports. The map holds plain pointers and owns nothing.
 */
#include "devicemanager/drivers/eoi/dacu/dacuregistry.h"
#include "devicemanager/drivers/eoi/dacu/dacupackets.h"

namespace Veltrane {
namespace Dacu {

const QMap<unsigned int, const Common::IPacket *> &packetRegistry()
{
    // Function-local statics are set up once, on the first call, even when several threads arrive
    // together. The prototypes come before the map because statics are destroyed in reverse order:
    // the map goes first, so it does not outlive what it points to.
    static const StatusPacket<0x04> status;
    static const OffsetRqstPacket<0x09> azOffset;
    static const OffsetRqstPacket<0x0C> elOffset;
    static const PeriodicStatusPacket<0x0E> periodicStatus;
    static const StowPositionPacket<0x10> stowPosition;
    static const PositionLimitsPacket<0x12> positionLimits;
    static const VelocityLimitsPacket<0x14> velocityLimits;
    static const AccelLimitsPacket<0x16> accelLimits;
    static const AlarmPacket<0x19> alarm;
    static const ExtendedParametersPacket<0x1C> extendedParameters;
    static const MoveProfilePacket<0x22> moveProfile;
    static const InputDataPacket<0x23> inputData;
    static const StabilizationPacket<0x25> stabilization;
    static const StabilizationDataPacket<0x26> stabilizationData;
    static const OutputDataPacket<0x28> outputData;
    static const VersionPacket<0x29> version;
    // Types 0x30 and 0x32 share one class template, as 0x31 and 0x33 do, but each argument makes a
    // separate class, so each needs its own object and its own entry.
    static const ImuPositionPacket<0x30> imuPosition;
    static const ImuVelocityPacket<0x31> imuVelocity;
    static const ImuPositionPacket<0x32> imuPositionAccuracy;
    static const ImuVelocityPacket<0x33> imuVelocityAccuracy;
    static const StabilizedStatusPacket<0x34> stabilizedStatus;
    static const InsLeverArmPacket<0x36> insLeverArm;

    static const QMap<unsigned int, const Common::IPacket *> registry = [] {
        QMap<unsigned int, const Common::IPacket *> map;
        // A new packet class needs both a static above and its address in this list. insert()
        // replaces the value of a key already present, so of two prototypes with the same type()
        // just the later one would remain.
        for (const Common::IPacket *prototype :
             std::initializer_list<const Common::IPacket *>{&status,
                                                            &azOffset,
                                                            &elOffset,
                                                            &periodicStatus,
                                                            &stowPosition,
                                                            &positionLimits,
                                                            &velocityLimits,
                                                            &accelLimits,
                                                            &alarm,
                                                            &extendedParameters,
                                                            &moveProfile,
                                                            &inputData,
                                                            &stabilization,
                                                            &stabilizationData,
                                                            &outputData,
                                                            &version,
                                                            &imuPosition,
                                                            &imuVelocity,
                                                            &imuPositionAccuracy,
                                                            &imuVelocityAccuracy,
                                                            &stabilizedStatus,
                                                            &insLeverArm})
            map.insert(prototype->type(), prototype);
        return map;
    }();
    return registry;
}

} // namespace Dacu
} // namespace Veltrane
