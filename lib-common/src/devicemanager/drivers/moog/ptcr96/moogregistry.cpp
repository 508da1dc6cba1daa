/*
 * Keeps one constant prototype packet per opcode for the command direction and one for the
 * response direction, and looks them up by opcode. The first lookup builds both maps from a single
 * list of command and response pairs; later calls only read them. The maps hold plain pointers to
 * function-local statics, so callers do not own what they get and must not delete it. A new packet
 * pair becomes known to the lookups only once it is added to that list.
 */
#include "devicemanager/drivers/moog/ptcr96/moogregistry_p.h"
#include "devicemanager/drivers/moog/ptcr96/moogcamerapackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogcorrectionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogmotionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogsettingspackets.h"

#include <QMap>

namespace Veltrane {
namespace Moog {

namespace {

// Both maps are filled together by add(), so an opcode in one is also in the other. Copying the
// struct copies pointers, not packets.
struct Registry
{
    QMap<int, const Common::IPacket *> commands;
    QMap<int, const Common::IPacket *> responses;
};

// Each instantiation has two statics of its own, so each pair gets its own objects. They must be
// static, as the maps keep their addresses after add() has returned.
template <class Command, class Response>
void add(Registry &registry)
{
    static const Command command;
    static const Response response;
    // A pair must agree on its opcode, or the two maps would no longer hold the same keys. The
    // check runs only where assertions are compiled in.
    Q_ASSERT(command.type() == response.type());
    // insert() replaces the value of an existing key, so a second pair with the same opcode would
    // displace the first in both maps. Opcode 0x92 is filed under 146.
    registry.commands.insert(int(command.type()), &command);
    registry.responses.insert(int(response.type()), &response);
}

const Registry &registry()
{
    // The initialiser runs once, even when several threads make the first call together. The
    // packets finish construction before the registry does, so at exit they are destroyed after
    // it.
    static const Registry theRegistry = [] {
        Registry r;
        // The jog command is answered by StatusPacket instead of a response class named after it;
        // the two must still share an opcode.
        add<JogCmdPacket, StatusPacket>(r);
        add<MovePresetCmdPacket, MovePresetRespPacket>(r);
        add<MoveEnteredCoordsCmdPacket, MoveEnteredCoordsRespPacket>(r);
        add<MoveDeltaCoordsCmdPacket, MoveDeltaCoordsRespPacket>(r);
        add<MoveZeroCmdPacket, MoveZeroRespPacket>(r);
        add<MoveHomeCmdPacket, MoveHomeRespPacket>(r);
        add<MovePresetTourCmdPacket, MovePresetTourRespPacket>(r);
        add<MoveEnteredPtzCmdPacket, MoveEnteredPtzRespPacket>(r);
        add<PresetRetrieveEntryCmdPacket, PresetRetrieveEntryRespPacket>(r);
        add<PresetSaveCoordsCmdPacket, PresetSaveCoordsRespPacket>(r);
        add<PresetSavePositionCmdPacket, PresetSavePositionRespPacket>(r);
        add<PresetSaveZoomFocusCmdPacket, PresetSaveZoomFocusRespPacket>(r);
        add<TourFlushCmdPacket, TourFlushRespPacket>(r);
        add<TourQueryCmdPacket, TourQueryRespPacket>(r);
        add<TourAppendCmdPacket, TourAppendRespPacket>(r);
        add<TourInsertCmdPacket, TourInsertRespPacket>(r);
        add<TourDeleteCmdPacket, TourDeleteRespPacket>(r);
        add<TourReplaceCmdPacket, TourReplaceRespPacket>(r);
        add<TourSizeCmdPacket, TourSizeRespPacket>(r);
        add<CameraCommParamsCmdPacket, CameraCommParamsRespPacket>(r);
        add<CameraLensParamsCmdPacket, CameraLensParamsRespPacket>(r);
        add<CameraCmdSelectedCmdPacket, CameraCmdSelectedRespPacket>(r);
        add<CameraPowerVideoCmdPacket, CameraPowerVideoRespPacket>(r);
        add<CameraPowerVideoOsdCmdPacket, CameraPowerVideoOsdRespPacket>(r);
        add<CameraTimeoutCmdPacket, CameraTimeoutRespPacket>(r);
        add<AuxControlOutputCmdPacket, AuxControlOutputRespPacket>(r);
        add<OsdAngleFormatCmdPacket, OsdAngleFormatRespPacket>(r);
        add<OsdSiteNameNumberCmdPacket, OsdSiteNameNumberRespPacket>(r);
        add<OsdSetNameStringCmdPacket, OsdSetNameStringRespPacket>(r);
        add<PtSetCorrectionCmdPacket, PtSetCorrectionRespPacket>(r);
        add<SoftLimitsCmdPacket, SoftLimitsRespPacket>(r);
        add<AlignCenterCmdPacket, AlignCenterRespPacket>(r);
        add<AlignCoordsCmdPacket, AlignCoordsRespPacket>(r);
        add<AlignClearCmdPacket, AlignClearRespPacket>(r);
        add<PtGetCorrectionCmdPacket, PtGetCorrectionRespPacket>(r);
        add<GetCenterPositionCmdPacket, GetCenterPositionRespPacket>(r);
        add<SetCenterPositionCmdPacket, SetCenterPositionRespPacket>(r);
        add<PtRampParamsCmdPacket, PtRampParamsRespPacket>(r);
        add<PresetInitZeroCmdPacket, PresetInitZeroRespPacket>(r);
        add<MotorResolverDirCmdPacket, MotorResolverDirRespPacket>(r);
        add<CommTimeoutCmdPacket, CommTimeoutRespPacket>(r);
        add<HeaterPowerSharingCmdPacket, HeaterPowerSharingRespPacket>(r);
        add<FirmwareRevisionCmdPacket, FirmwareRevisionRespPacket>(r);
        add<MaxSpeedCmdPacket, MaxSpeedRespPacket>(r);
        add<InitEncoderAlignCmdPacket, InitEncoderAlignRespPacket>(r);
        add<HomingCycleCmdPacket, HomingCycleRespPacket>(r);
        add<IdentityAddressCmdPacket, IdentityAddressRespPacket>(r);
        add<PanStepRateParamsCmdPacket, PanStepRateParamsRespPacket>(r);
        add<TiltStepRateParamsCmdPacket, TiltStepRateParamsRespPacket>(r);
        return r;
    }();
    return theRegistry;
}

} // namespace

const Common::IPacket *moogCommandPrototype(int opcode)
{
    // For an unknown key value() returns a default-constructed pointer, which is null, and inserts
    // nothing.
    return registry().commands.value(opcode);
}

const Common::IPacket *moogResponsePrototype(int opcode)
{
    return registry().responses.value(opcode);
}

QList<int> moogOpcodes()
{
    // Either map would give the same list, since add() fills both.
    return registry().responses.keys();
}

} // namespace Moog
} // namespace Veltrane
