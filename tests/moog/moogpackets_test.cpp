/*
 * Takes pan/tilt packets from payload struct to bytes, through the framing of MoogProtocol and
 * back, and compares the bytes and the dump texts with literals. One table holds a sample of each
 * command and response. The round-trip and registry tests both walk it, so a new opcode needs two
 * rows and higher fixed counts. The later tests take the packet groups one by one and cover what
 * the table leaves out: values that are cut off, short payloads, default contents and dumps.
 * Angles travel as hundredths of a degree in three bytes, lowest first.
 */
#include "moogtestutil.h"

#include "devicemanager/drivers/moog/ptcr96/moogcamerapackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogcorrectionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogmotionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogsettingspackets.h"
#include "devicemanager/drivers/moog/ptcr96/protocols/moogprotocol.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QScopedPointer>

#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <vector>

using namespace Veltrane::Moog;
using Veltrane::Common::IPacket;
using Veltrane::Common::IPacketPointer;
using Veltrane::Test::hex;
using Veltrane::Test::hexText;
using Veltrane::Test::isA;
using Veltrane::Test::moogFrame;
using Veltrane::Test::payloadOf;

namespace {

// The payload type is taken from what data() returns. As a function parameter it cannot be used to
// deduce T, so the table rows have to name the packet class in angle brackets.
template <class T>
using PayloadOf = std::remove_pointer_t<decltype(std::declval<T &>().data())>;

// One packet class: its name, direction, opcode, a payload that survives the
// wire and the payload's bytes.
struct PacketCase
{
    QString name;
    // Command and response share an opcode, so the direction is needed to tell them apart. In a
    // frame it is the first byte, 0x06 for a response.
    bool response;
    unsigned int opcode;
    // Lower-case hex pairs with single blanks, because this is compared as text with the result of
    // payloadOf().
    QString payload;
    // Gives a new heap packet on each call, and the caller owns it.
    std::function<IPacket *()> make;
    std::function<bool(IPacket *)> isClass;
    std::function<bool(IPacket *, IPacket *)> samePayload;
};

template <class T>
PacketCase packetCase(const char *name, bool response, unsigned int opcode, PayloadOf<T> payload,
                      const char *bytes)
{
    PacketCase c;
    c.name = QString::fromLatin1(name);
    c.response = response;
    c.opcode = opcode;
    c.payload = QString::fromLatin1(bytes);
    // The lambda keeps its own copy of the payload, since it is called long after packetCase() has
    // returned.
    c.make = [payload]() -> IPacket * {
        auto *packet = new T;
        *packet->data() = payload;
        return packet;
    };
    // A null packet gives false, so a packet that was not decoded fails the expectation and is not
    // dereferenced.
    c.isClass = [](IPacket *packet) { return packet && Veltrane::Test::isA<T>(packet); };
    // A packet of another class casts to null and counts as different. Otherwise the contents
    // decide, through the payload type's own comparison.
    c.samePayload = [](IPacket *a, IPacket *b) {
        auto *x = dynamic_cast<T *>(a);
        auto *y = dynamic_cast<T *>(b);
        return x && y && *x->data() == *y->data();
    };
    return c;
}

template <class T>
PacketCase command(const char *name, unsigned int opcode, PayloadOf<T> payload, const char *bytes)
{
    return packetCase<T>(name, false, opcode, payload, bytes);
}

template <class T>
PacketCase response(const char *name, unsigned int opcode, PayloadOf<T> payload, const char *bytes)
{
    return packetCase<T>(name, true, opcode, payload, bytes);
}

// cameraData stays empty because the move responses carry the short status without it. Filled
// arrays would be lost on the wire, and the decoded payload would no longer equal the one sent.
Status moveStatus()
{
    Status s;
    s.pan = 100;
    s.tilt = -100;
    s.panStatus = 0x04;
    s.tiltStatus = 0x08;
    s.genStatus = 0x10;
    s.zoom = {5, 6};
    s.focus = {7, 8};
    return s;
}
// 100 degrees is 10000 hundredths, 0x2710, sent as 10 27 00; -100 degrees is 0xFFD8F0 in 24-bit
// two's complement. After the three status bytes zoom and focus alternate by camera, so {5, 6} and
// {7, 8} become 05 07 06 08.
const char *const MoveStatusBytes = "10 27 00 f0 d8 ff 04 08 10 05 07 06 08";

Status fullStatus()
{
    Status s;
    s.pan = 12.34;
    s.tilt = -5.5;
    s.panStatus = 0x85;
    s.tiltStatus = 0x42;
    s.genStatus = 0x81;
    s.zoom = {1, 2};
    s.focus = {3, 4};
    // On the wire both lengths come before both contents: 02 03, then 01 02, then 61 62 63. The
    // different lengths would show if the two arrays were exchanged.
    s.cameraData = {QByteArray("\x01\x02", 2), QByteArray("abc")};
    return s;
}

const Coordinates Coords{12.34, -5.5};
// 12.34 is 1234 or 0x04D2, and -5.5 is -550 or 0xFFFDDA. Two bytes would not be enough for the
// angles in use: 359.99 degrees is 35999, more than a signed 16-bit number holds.
const char *const CoordsBytes = "d2 04 00 da fd ff";

Preset fullPreset()
{
    Preset p;
    p.number = 9;
    p.pan = 12.34;
    p.tilt = -5.5;
    p.zoom = {1, 2};
    p.focus = {3, 4};
    return p;
}
// The preset number comes first, then pan and tilt in three bytes each, then zoom and focus
// alternating by camera: 11 bytes in all.
const char *const FullPresetBytes = "09 d2 04 00 da fd ff 01 03 02 04";

// The other fields keep their defaults. The commands built from this send the number alone, so a
// value in another field would not come back from the wire.
Preset presetNumber(quint8 number)
{
    Preset p;
    p.number = number;
    return p;
}

// The static vector is built on the first call and shared from then on, so both tests that walk it
// see the same rows.
const std::vector<PacketCase> &packetCases()
{
    // Fields that a packet does not send must hold their default, or the decoded payload would
    // differ: the append command leaves step at 0 and the step rate responses leave query at 0.
    // Dependent values must agree: flags 0x83 announces the three command bytes behind it, and a
    // site name fills its 12 characters because padding is kept on reading. Names are compared in
    // full, so the spelling must be the one name() returns. The angle 1.15 tests rounding: times
    // 100 it falls just below 115 in a double, yet 0x73, which is 115, is expected.
    static const std::vector<PacketCase> cases = {
        command<JogCmdPacket>("Jog Command", 0x31, Jog{0x82, 10, 20, {0x0B, 0x02}, {0x03, 0x04}},
                              "82 0a 14 0b 03 02 04"),
        response<StatusPacket>("Status Response", 0x31, fullStatus(),
                               "d2 04 00 da fd ff 85 42 81 01 03 02 04 02 03 01 02 61 62 63"),
        command<MovePresetCmdPacket>("Move Preset Command", 0x32, presetNumber(7), "07"),
        response<MovePresetRespPacket>("Move Preset Response", 0x32, moveStatus(), MoveStatusBytes),
        command<MoveEnteredCoordsCmdPacket>("Move Entered Coordinates Command", 0x33, Coordinates{1.15, -10.25},
                                            "73 00 00 ff fb ff"),
        response<MoveEnteredCoordsRespPacket>("Move Entered Coordinates Response", 0x33, moveStatus(),
                                              MoveStatusBytes),
        command<MoveDeltaCoordsCmdPacket>("Move Delta Coordinates Command", 0x34, Coordinates{359.99, -90},
                                          "9f 8c 00 d8 dc ff"),
        response<MoveDeltaCoordsRespPacket>("Move Delta Coordinates Response", 0x34, moveStatus(), MoveStatusBytes),
        command<MoveZeroCmdPacket>("Move to Zero Command", 0x35, Empty{}, ""),
        response<MoveZeroRespPacket>("Move to Zero Response", 0x35, moveStatus(), MoveStatusBytes),
        command<MoveHomeCmdPacket>("Move Home Preset Command", 0x36, Empty{}, ""),
        response<MoveHomeRespPacket>("Move Home Preset Response", 0x36, moveStatus(), MoveStatusBytes),
        command<MovePresetTourCmdPacket>("Start/Move Preset Tour Command", 0x37, Tour{3, 0, 0, 0}, "03"),
        response<MovePresetTourRespPacket>("Start/Move Preset Tour Response", 0x37, moveStatus(), MoveStatusBytes),
        command<MoveEnteredPtzCmdPacket>("Move Entered Pan/Tilt/Zoom Command", 0x3A,
                                         CoordinatesPtz{12.34, -5.5, {1, 2}, {3, 4}},
                                         "d2 04 00 da fd ff 01 03 02 04"),
        response<MoveEnteredPtzRespPacket>("Move Entered Pan/Tilt/Zoom Response", 0x3A, moveStatus(),
                                           MoveStatusBytes),
        command<PresetRetrieveEntryCmdPacket>("Retreive Preset Entry Command", 0x40, presetNumber(9), "09"),
        response<PresetRetrieveEntryRespPacket>("Retreive Preset Entry Response", 0x40, fullPreset(),
                                                FullPresetBytes),
        command<PresetSaveCoordsCmdPacket>("Save Coordinates to Preset Command", 0x41,
                                           Preset{2, 45.5, 31.5, {}, {}}, "02 c6 11 00 4e 0c 00"),
        response<PresetSaveCoordsRespPacket>("Save Coordinates to Preset Response", 0x41, fullPreset(),
                                             FullPresetBytes),
        command<PresetSavePositionCmdPacket>("Save Position to Preset Command", 0x42, presetNumber(0x15), "15"),
        response<PresetSavePositionRespPacket>("Save Position to Preset Response", 0x42, fullPreset(),
                                               FullPresetBytes),
        command<PresetSaveZoomFocusCmdPacket>("Save Zoom/Focus to Preset Command", 0x43, presetNumber(4), "04"),
        response<PresetSaveZoomFocusRespPacket>("Save Zoom/Focus to Preset Response", 0x43, fullPreset(),
                                                FullPresetBytes),
        command<TourFlushCmdPacket>("Flush Tour Command", 0x50, Tour{1, 0, 0, 0}, "01"),
        response<TourFlushRespPacket>("Flush Tour Response", 0x50, Tour{2, 0, 0, 0}, "02"),
        command<TourQueryCmdPacket>("Query Tour Step Command", 0x51, Tour{1, 2, 0, 0}, "01 02"),
        response<TourQueryRespPacket>("Query Tour Step Response", 0x51, Tour{1, 2, 0x45, 0x8A}, "01 02 45 8a"),
        command<TourAppendCmdPacket>("Append Preset to Tour Command", 0x52, Tour{1, 0, 0x45, 0x8A}, "01 45 8a"),
        response<TourAppendRespPacket>("Append Preset to Tour Response", 0x52, Tour{1, 3, 0x45, 0x8A},
                                       "01 03 45 8a"),
        command<TourInsertCmdPacket>("Insert Prest into Tour Command", 0x53, Tour{1, 2, 3, 4}, "01 02 03 04"),
        response<TourInsertRespPacket>("Insert Prest into Tour Response", 0x53, Tour{4, 3, 2, 1}, "04 03 02 01"),
        command<TourDeleteCmdPacket>("Delete Tour Step Command", 0x54, Tour{5, 6, 0, 0}, "05 06"),
        response<TourDeleteRespPacket>("Delete Tour Step Response", 0x54, Tour{6, 5, 0, 0}, "06 05"),
        command<TourReplaceCmdPacket>("Replace Tour Step Command", 0x55, Tour{1, 2, 3, 4}, "01 02 03 04"),
        response<TourReplaceRespPacket>("Replace Tour Step Response", 0x55, Tour{7, 8, 9, 10}, "07 08 09 0a"),
        command<TourSizeCmdPacket>("Tour Size Command", 0x56, TourSize{2, 0}, "02"),
        response<TourSizeRespPacket>("Tour Size Response", 0x56, TourSize{2, 12}, "02 0c"),

        command<CameraCommParamsCmdPacket>("Camera Communication Parameters Command", 0x60,
                                           CameraCommParams{{0x85, 0x1B}}, "85 1b"),
        response<CameraCommParamsRespPacket>("Camera Communication Parameters Response", 0x60,
                                             CameraCommParams{{0x12, 0x34}}, "12 34"),
        command<CameraLensParamsCmdPacket>("Camera Lens Parameters Command", 0x61,
                                           CameraLensParams{{0x40, 0x08}, {5, 6}, {0, 0}}, "40 05 00 08 06 00"),
        response<CameraLensParamsRespPacket>("Camera Lens Parameters Response", 0x61,
                                             CameraLensParams{{1, 2}, {3, 4}, {5, 6}}, "01 03 05 02 04 06"),
        command<CameraCmdSelectedCmdPacket>("Command Selected Camera Command", 0x62,
                                            CameraCmdSelected{0x83, QByteArray("\x10\x20\x30")}, "83 10 20 30"),
        response<CameraCmdSelectedRespPacket>("Command Selected Camera Response", 0x62, Empty{}, ""),
        command<CameraPowerVideoCmdPacket>("Camera Power/Video Command", 0x63, CameraPowerVideo{0x4F}, "4f"),
        response<CameraPowerVideoRespPacket>("Camera Power/Video Response", 0x63, CameraPowerVideo{0x8C}, "8c"),
        command<CameraPowerVideoOsdCmdPacket>("Camera Power/Video/OSD Command", 0x64, CameraPowerVideoOsd{0x0C41},
                                              "41 0c"),
        response<CameraPowerVideoOsdRespPacket>("Camera Power/Video/OSD Response", 0x64,
                                                CameraPowerVideoOsd{0xFFFF}, "ff ff"),
        command<CameraTimeoutCmdPacket>("Camera Timeout Command", 0x65, CameraTimeout{{0x85, 0x10}}, "85 10"),
        response<CameraTimeoutRespPacket>("Camera Timeout Response", 0x65, CameraTimeout{{0x05, 0x90}}, "05 90"),
        command<AuxControlOutputCmdPacket>("Auxillary Control Output Command", 0x66, AuxOutputs{0x8F}, "8f"),
        response<AuxControlOutputRespPacket>("Auxillary Control Output Response", 0x66, AuxOutputs{0x03}, "03"),
        command<OsdAngleFormatCmdPacket>("OSD Angle Format Command", 0x70, OsdFormat{0x7A}, "7a"),
        response<OsdAngleFormatRespPacket>("OSD Angle Format Response", 0x70, OsdFormat{0x06}, "06"),
        command<OsdSiteNameNumberCmdPacket>("OSD Site Name/Line Number Command", 0x71, OsdFormat{0x53}, "53"),
        response<OsdSiteNameNumberRespPacket>("OSD Site Name/Line Number Response", 0x71, OsdFormat{0x1B}, "1b"),
        command<OsdSetNameStringCmdPacket>("OSD Set Site Name String Command", 0x75, OsdName{"SITE-01     "},
                                           "53 49 54 45 2d 30 31 20 20 20 20 20"),
        response<OsdSetNameStringRespPacket>("OSD Set Site Name String Response", 0x75, OsdName{"Hill 12 West"},
                                             "48 69 6c 6c 20 31 32 20 57 65 73 74"),

        command<PtSetCorrectionCmdPacket>("Set Pan/Tilt Correction Command", 0x80, Coords, CoordsBytes),
        response<PtSetCorrectionRespPacket>("Set Pan/Tilt Correction Resposne", 0x80, Coordinates{-0.01, 0.01},
                                            "ff ff ff 01 00 00"),
        command<SoftLimitsCmdPacket>("Soft Limits Command", 0x81, SoftLimits{0x81, 0.0}, "81"),
        response<SoftLimitsRespPacket>("Soft Limits Response", 0x81, SoftLimits{0x02, 31.5}, "02 4e 0c 00"),
        command<AlignCenterCmdPacket>("Align Center Command", 0x82, Empty{}, ""),
        response<AlignCenterRespPacket>("Align Center Response", 0x82, Coords, CoordsBytes),
        command<AlignCoordsCmdPacket>("Align Offset to Coordinates Command", 0x83, Coords, CoordsBytes),
        response<AlignCoordsRespPacket>("Align Offset to Coordinates Response", 0x83, Coords, CoordsBytes),
        command<AlignClearCmdPacket>("Clear Alignment Offset Command", 0x84, Empty{}, ""),
        response<AlignClearRespPacket>("Clear Alignment Offset Response", 0x84, Coords, CoordsBytes),
        command<PtGetCorrectionCmdPacket>("Get Pan/Tilt Correction Command", 0x85, Empty{}, ""),
        response<PtGetCorrectionRespPacket>("Get Pan/Tilt Correction Response", 0x85, Coords, CoordsBytes),
        command<GetCenterPositionCmdPacket>("Get Center Position Command", 0x90, Empty{}, ""),
        response<GetCenterPositionRespPacket>("Get Center Position Response", 0x90, Coords, CoordsBytes),
        command<SetCenterPositionCmdPacket>("Set Center Position Command", 0x91, Empty{}, ""),
        response<SetCenterPositionRespPacket>("Set Center Position Response", 0x91, Coords, CoordsBytes),

        command<PtRampParamsCmdPacket>("Pan/Tilt Ramp Parameters Command", 0x92,
                                       RampParams{0x85, 1, 2, 3, 0x85, 5, 6, 7}, "85 01 02 03 85 05 06 07"),
        response<PtRampParamsRespPacket>("Pan/Tilt Ramp Parameters Response", 0x92,
                                         RampParams{1, 2, 3, 4, 5, 6, 7, 8}, "01 02 03 04 05 06 07 08"),
        command<PresetInitZeroCmdPacket>("Initialize Presets to Zero Command", 0x94, Empty{}, ""),
        response<PresetInitZeroRespPacket>("Initialize Presets to Zero Response", 0x94, Empty{}, ""),
        command<MotorResolverDirCmdPacket>("Motor Resolver Direction Command", 0x95, MotorResolverDir{0xBF}, "bf"),
        response<MotorResolverDirRespPacket>("Motor Resolver Direction Response", 0x95, MotorResolverDir{0x21},
                                             "21"),
        command<CommTimeoutCmdPacket>("Communications Timeout Command", 0x96, CommTimeout{0x8A}, "8a"),
        response<CommTimeoutRespPacket>("Communications Timeout Response", 0x96, CommTimeout{0x0A}, "0a"),
        command<HeaterPowerSharingCmdPacket>("Heater Power Sharing Command", 0x97, HeaterPowerSharing{0x83}, "83"),
        response<HeaterPowerSharingRespPacket>("Heater Power Sharing Resposne", 0x97, HeaterPowerSharing{0x03},
                                               "03"),
        command<FirmwareRevisionCmdPacket>("Firmware Revision Command", 0x9A, Empty{}, ""),
        response<FirmwareRevisionRespPacket>("Firmware Revision Response", 0x9A, FirmwareRevision{2, 15, 28, 2, 24},
                                             "02 0f 1c 02 18"),
        command<MaxSpeedCmdPacket>("Max Speed Command", 0x9C, MaxSpeed{0xC0, 10, 5}, "c0 0a 05"),
        response<MaxSpeedRespPacket>("Max Speed Response", 0x9C, MaxSpeed{0x00, 100, 50}, "00 64 32"),
        command<InitEncoderAlignCmdPacket>("Initialize Encode Alignment Command", 0x9D, Empty{}, ""),
        response<InitEncoderAlignRespPacket>("Initialize Encode Alignment Response", 0x9D, Coords, CoordsBytes),
        command<HomingCycleCmdPacket>("Homing Cycle Command", 0x9E, Empty{}, ""),
        response<HomingCycleRespPacket>("Homing Cycle Response", 0x9E, HomingCycle{3, 100, -100},
                                        "03 10 27 00 f0 d8 ff"),
        command<IdentityAddressCmdPacket>("Identity Address Command", 0x9F, IdentityAddress{0x85}, "85"),
        response<IdentityAddressRespPacket>("Identity Address Response", 0x9F, IdentityAddress{0x05}, "05"),
        command<PanStepRateParamsCmdPacket>("Pan Step Rate Parameters Command", 0xA1, StepRateParams{0x81, 100, 1000},
                                            "81 64 00 e8 03"),
        response<PanStepRateParamsRespPacket>("Pan Step Rate Parameters Response", 0xA1,
                                              StepRateParams{0, 100, 1000}, "64 00 e8 03"),
        command<TiltStepRateParamsCmdPacket>("Tilt Step Rate Parameters Command", 0xA2,
                                             StepRateParams{0x80, 200, 2000}, "80 c8 00 d0 07"),
        response<TiltStepRateParamsRespPacket>("Tilt Step Rate Parameters Response", 0xA2,
                                               StepRateParams{0, 200, 2000}, "c8 00 d0 07"),
    };
    return cases;
}

// The class the protocol makes for an opcode and direction, fed a frame with
// more zero bytes than any packet reads; null when it makes none.
IPacketPointer decodedClass(bool response, int opcode)
{
    MoogProtocol protocol;
    // 20 bytes cover the longest fixed part in the table, the 15 bytes of a full status. Zeros
    // also read as length 0, so packets with a variable part ask for nothing more.
    QByteArray frame = moogFrame(response ? 0x06 : 0x02, quint8(opcode), QByteArray(20, '\0'));
    // The protocol is made anew for each call, so one decoded frame cannot influence the next. The
    // packet returned is used after that protocol is gone.
    return protocol.readPacket(nullptr, frame);
}

} // namespace

TEST(MoogPacketsTest, EveryPacketClassRoundTripsThroughTheProtocol)
{
    // 49 opcodes with a command and a response each. The check stops the test if a row was lost or
    // added without raising the number.
    ASSERT_EQ(packetCases().size(), 98u);
    MoogProtocol protocol;
    for (const PacketCase &c : packetCases()) {
        // Adds the packet's name to failures inside the loop, which would otherwise not tell which
        // row they belong to.
        SCOPED_TRACE(c.name.toStdString());
        const QScopedPointer<IPacket> sent(c.make());
        EXPECT_EQ(sent->name(), c.name);
        EXPECT_EQ(sent->type(), c.opcode);
        EXPECT_TRUE(sent->uri().isEmpty());
        EXPECT_EQ(payloadOf(*sent), c.payload);

        QByteArray frame = protocol.writePacket(nullptr, sent.data());
        // Reading goes by the first byte: with 0x06 the opcode leads to the response class. The
        // change must leave the rest of the frame valid, and the next check compares the changed
        // frame as a whole.
        if (c.response)
            frame[0] = 0x06;
        EXPECT_EQ(frame, moogFrame(frame.at(0), quint8(c.opcode), hex(c.payload.toLatin1().constData())));
        const IPacketPointer received = protocol.readPacket(nullptr, frame);
        // ASSERT ends the test here, because the lines below use the packet without looking for
        // null.
        ASSERT_TRUE(received);
        EXPECT_TRUE(c.isClass(received.data()));
        EXPECT_EQ(received->name(), c.name);
        EXPECT_TRUE(c.samePayload(sent.data(), received.data()));
        // This compares the two objects with each other. Whether the text itself is right is
        // checked in the tests of the single groups.
        EXPECT_EQ(received->dump(), sent->dump());

        // A clone starts with a fresh payload, so class and handler are compared here and the
        // contents are not. It has no parent that would delete it, hence the scoped pointer.
        const QScopedPointer<IPacket> clone(sent->clone());
        EXPECT_TRUE(c.isClass(clone.data()));
        EXPECT_EQ(clone->handler(), sent->handler());
        EXPECT_EQ(clone->parent(), nullptr);
    }
}

// The registries hold each opcode's command and response class, 49 each; the
// protocol keeps a handler for exactly those opcodes.
TEST(MoogPacketsTest, RegistriesHoldTheCommandAndResponseOfEachOpcode)
{
    // Command and response rows fall together under their opcode, so the 98 rows leave 49 entries.
    std::set<unsigned int> opcodes;
    for (const PacketCase &c : packetCases())
        opcodes.insert(c.opcode);
    ASSERT_EQ(opcodes.size(), 49u);

    MoogProtocol protocol;
    int commands = 0;
    int responses = 0;
    int handlers = 0;
    // Walks the whole range of the opcode byte, so that a class or handler registered under a
    // stray opcode is found as well as a missing one.
    for (int opcode = 0; opcode < 256; ++opcode) {
        // Inside the loop these two names hide the table helpers command() and response().
        const IPacketPointer command = decodedClass(false, opcode);
        const IPacketPointer response = decodedClass(true, opcode);
        commands += command ? 1 : 0;
        responses += response ? 1 : 0;
        handlers += protocol.packetHandler(opcode) ? 1 : 0;
        EXPECT_EQ(bool(command), opcodes.count(unsigned(opcode)) == 1) << opcode;
        EXPECT_EQ(bool(response), opcodes.count(unsigned(opcode)) == 1) << opcode;
        EXPECT_EQ(bool(protocol.packetHandler(opcode)), opcodes.count(unsigned(opcode)) == 1) << opcode;
    }
    EXPECT_EQ(commands, 49);
    EXPECT_EQ(responses, 49);
    EXPECT_EQ(handlers, 49);

    // The loop above shows that an opcode gives some packet, and this one shows that it is the
    // right class: 0x31 must give JogCmdPacket as a command and StatusPacket as a response.
    for (const PacketCase &c : packetCases()) {
        const IPacketPointer decoded = decodedClass(c.response, int(c.opcode));
        EXPECT_TRUE(c.isClass(decoded.data())) << c.name.toStdString();
    }
}

TEST(MoogPacketsTest, EchoResponsesShareTheCommandsHandlerOthersHaveTheirOwn)
{
    // Handlers are compared by address. Delete command and response send the same two bytes and
    // use one handler, while the zero command is empty and its response carries a status, so they
    // need two.
    TourDeleteCmdPacket deleteCommand;
    TourDeleteRespPacket deleteResponse;
    EXPECT_EQ(deleteCommand.handler(), deleteResponse.handler());
    MoveZeroCmdPacket zeroCommand;
    MoveZeroRespPacket zeroResponse;
    EXPECT_NE(zeroCommand.handler(), zeroResponse.handler());
    // The same payload struct is not enough for sharing: both ramp packets hold RampParams and
    // still have separate handlers.
    PtRampParamsCmdPacket rampCommand;
    PtRampParamsRespPacket rampResponse;
    EXPECT_NE(rampCommand.handler(), rampResponse.handler());

    // A clone of an echo response is a response, with a fresh payload.
    deleteResponse->tour = 4;
    const QScopedPointer<IPacket> clone(deleteResponse.clone());
    // The class has to be settled before the static_cast below, which does not check it. ASSERT
    // leaves the test if the clone is of another class.
    ASSERT_TRUE(isA<TourDeleteRespPacket>(clone.data()));
    EXPECT_EQ(clone->name(), "Delete Tour Step Response");
    EXPECT_EQ(static_cast<TourDeleteRespPacket *>(clone.data())->data()->tour, 0);
}

TEST(MoogPacketsTest, TemplateMembers)
{
    // Qt finds a type by its name after it has been registered; queued signals that carry the
    // pointer depend on that.
    EXPECT_NE(QMetaType::type("Veltrane::Common::IPacketPointer"), int(QMetaType::UnknownType));

    MoveEnteredCoordsCmdPacket move;
    // A payload can be assigned straight to a packet, is reached with the arrow operator, and
    // comes back out by conversion a few lines below.
    move = Coordinates{1.5, 2.5};
    EXPECT_EQ(move->pan, 1.5);
    // The copy constructor takes the payload along, unlike clone() further down, which gives pan
    // 0.0 for the same packet.
    MoveEnteredCoordsCmdPacket copy(move);
    EXPECT_EQ(copy->tilt, 2.5);
    EXPECT_EQ(copy.parent(), nullptr);
    const Coordinates coordinates = copy;
    EXPECT_EQ(coordinates.tilt, 2.5);
    MoveEnteredCoordsCmdPacket assigned;
    assigned = move;
    EXPECT_EQ(*assigned.data(), *move.data());

    QScopedPointer<IPacket> fresh(move.clone());
    EXPECT_EQ(static_cast<MoveEnteredCoordsCmdPacket *>(fresh.data())->data()->pan, 0.0);

    // A null stream: -1 and nothing touched.
    EXPECT_EQ(move.write(nullptr), -1);
    EXPECT_EQ(move.read(nullptr), -1);
    EXPECT_EQ(move.writeData(nullptr), -1);
    EXPECT_EQ(move.readData(nullptr), -1);
    // A packet without payload has nothing to read, yet it must report the null stream with -1 and
    // not the 0 of a successful empty read.
    EXPECT_EQ(MoveZeroCmdPacket().read(nullptr), -1);
    EXPECT_EQ(StatusPacket().readData(nullptr), -1);
    // The value set at the start has come through the failed read() and readData() calls.
    EXPECT_EQ(move->pan, 1.5);

    // An unknown move status names its opcode.
    struct Unnamed : MoveStatusPacket<0x77, Unnamed>
    {
    };
    // The opcode appears in decimal: 0x77 is 7 * 16 + 7 = 119.
    EXPECT_EQ(Unnamed().name(), "Move Status (Unknown Type = 119)");
}

TEST(MoogPacketsTest, PacketHeader)
{
    // The two overrides exist to make an object that can be created. The checks below concern what
    // PacketHeader does by itself.
    struct Header : PacketHeader
    {
        QString name() override { return QStringLiteral("Header"); }
        QString dump() override { return QString(); }
    };
    Header header;
    EXPECT_EQ(header.type(), 0u);
    EXPECT_EQ(header.checksum(), 0u);
    header.setType(0x31);
    header.setChecksum(0x7F);
    Header copy;
    // Brings over type and checksum, which were 0 in the new header until then.
    copy.setHeaderData(header);
    EXPECT_EQ(copy.type(), 0x31u);
    EXPECT_EQ(copy.checksum(), 0x7Fu);
    EXPECT_EQ(header.clone(), nullptr);
    EXPECT_EQ(header.handler(), nullptr);
    MoogPacketStream stream;
    // 0 means success with nothing transferred. A bare header has no payload, so the stream must
    // still be empty after both calls.
    EXPECT_EQ(header.write(&stream), 0);
    EXPECT_EQ(header.read(&stream), 0);
    EXPECT_TRUE(stream.toStream().isEmpty());
}

TEST(MoogStatusTest, WireForms)
{
    // Camera bytes: at most 80 are sent, with their count.
    StatusPacket status;
    // 100 bytes are cut to 80, so the packet is 13 status bytes, 2 lengths and 80 camera bytes
    // long. The length byte must give the 80 that are sent and not the 100 that are stored.
    status->cameraData[0] = QByteArray(100, 'x');
    MoogPacketStream stream;
    status.write(&stream);
    const QByteArray bytes = stream.toStream();
    ASSERT_EQ(bytes.size(), 13 + 2 + 80);
    EXPECT_EQ(quint8(bytes.at(13)), 80);
    EXPECT_EQ(quint8(bytes.at(14)), 0);

    // Counts 2 and 3: 20 bytes, each array its own.
    stream.fromStream(hex("00 00 00 00 00 00 00 00 00 00 00 00 00 02 03 a1 a2 b1 b2 b3 ff"));
    StatusPacket full;
    ASSERT_EQ(full.read(&stream), 0);
    EXPECT_EQ(full->cameraData[0], hex("a1 a2"));
    EXPECT_EQ(full->cameraData[1], hex("b1 b2 b3"));
    // The trailing ff belongs to no field. Finding it still in the stream shows that the packet
    // took exactly its 20 bytes.
    EXPECT_EQ(stream.toStream(), hex("ff"));

    // The lengths promise 2 + 3 = 5 camera bytes, but four follow.
    stream.fromStream(hex("00 00 00 00 00 00 00 00 00 00 00 00 00 02 03 a1 a2 b1 b2"));
    EXPECT_EQ(StatusPacket().read(&stream), -1);

    // The short form reads 13 bytes: 12 are too few.
    stream.fromStream(QByteArray(12, '\0'));
    EXPECT_EQ(MoveZeroRespPacket().read(&stream), -1);
    stream.fromStream(QByteArray(13, '\0'));
    MoveZeroRespPacket moved;
    EXPECT_EQ(moved.read(&stream), 0);
    // The short form has no length bytes, so the camera arrays stay as they were created.
    EXPECT_TRUE(moved->cameraData[0].isEmpty());
}

TEST(MoogStatusTest, Dumps)
{
    MoveHomeRespPacket move;
    // Angles are printed with six significant digits, so this one becomes 12.3457.
    move->pan = 12.345678;
    move->tilt = -0.5;
    // The two set bits of 0x84 come out as de and cwsl.
    move->panStatus = 0x84;
    // 0x20 turns on uhl, the fourth of the tilt lines, while dhl before it stays false. Do not
    // take the order of the lines for the order of the bits.
    move->tiltStatus = 0x20;
    move->genStatus = 0x81;
    move->zoom = {1, 2};
    move->focus = {3, 4};
    // The flag lines have a blank between the value and the line end, the number lines have none.
    // The comparison is exact, so that blank counts.
    const QString shortDump = QStringLiteral(
        "pan = 12.3457\r\n"
        "tilt = -0.5\r\n"
        "panStatus.de    = true \r\n"
        "panStatus.to    = false \r\n"
        "panStatus.ccwhl = false \r\n"
        "panStatus.cwhl  = false \r\n"
        "panStatus.ccwsl = false \r\n"
        "panStatus.cwsl  = true \r\n"
        "tiltStatus.de  = false \r\n"
        "tiltStatus.to  = false \r\n"
        "tiltStatus.dhl = false \r\n"
        "tiltStatus.uhl = true \r\n"
        "tiltStatus.dsl = false \r\n"
        "tiltStatus.usl = false \r\n"
        "genStatus.dwnm = true \r\n"
        "genStatus.upm  = false \r\n"
        "genStatus.ccwm = false \r\n"
        "genStatus.cwm  = false \r\n"
        "genStatus.oslr = false \r\n"
        "genStatus.des  = false \r\n"
        "genStatus.exec = false \r\n"
        "genStatus.con  = true \r\n"
        "zoom[0] = 1\r\n"
        "focus[0] = 3\r\n"
        "zoom[1] = 2\r\n"
        "focus[1] = 4\r\n");
    EXPECT_EQ(move.dump(), shortDump);

    // Both packets hold the same Status struct, so the payload can be copied across. The long form
    // then prints the same text and adds the camera lines: contents as hex without separators, and
    // for an empty array nothing between the two blanks.
    StatusPacket status;
    *status.data() = *move.data();
    status->cameraData[0] = hex("0a ff");
    EXPECT_EQ(status.dump(), shortDump
                                 + "camera[0] command = 0aff (length = 2)\r\n"
                                   "camera[1] command =  (length = 0)\r\n");
}

TEST(MoogMotionPacketsTest, Dumps)
{
    // In the zoom and focus bytes the lowest bit is the direction, 1 for Out, and the rest is the
    // speed. 0x0B is 5 * 2 + 1 and prints speed 5, Out; 0x04 prints speed 2, In. The set bits of
    // 0x82 come out as stop and pdir.
    JogCmdPacket jog;
    *jog.data() = Jog{0x82, 10, 10, {0x0B, 0x04}, {0x01, 0x00}};
    EXPECT_EQ(payloadOf(jog), "82 0a 0a 0b 01 04 00");
    EXPECT_EQ(jog.dump(), "flags.res  = false \r\n"
                          "flags.stop = true \r\n"
                          "flags.osl  = false \r\n"
                          "flags.tslo = false \r\n"
                          "flags.pslo = false \r\n"
                          "flags.tdir = false \r\n"
                          "flags.pdir = true \r\n"
                          "pan speed = 10\r\n"
                          "tilt speed = 10\r\n"
                          "zoom[0] speed = 5, dir = Out\r\n"
                          "focus[0] speed = 0, dir = Out\r\n"
                          "zoom[1] speed = 2, dir = In\r\n"
                          "focus[1] speed = 0, dir = In\r\n");

    // 0x45 is 0x40 + 5, which gives preset 5 with cv1 set; 0x8A is 0x80 + 10, which gives a wait
    // of 10 with vbl set. Step 9 is missing from the dump, as the append command does not send a
    // step.
    TourAppendCmdPacket append;
    *append.data() = Tour{3, 9, 0x45, 0x8A};
    EXPECT_EQ(append.dump(), "tour = 3\r\npreset = 5\r\ncv1 = true\r\ncv2 = false\r\nwait = 10\r\nvbl = true\r\n");
    // The opposite case fills the number parts: 0xBF is 0x80 + 63, the largest preset that six
    // bits hold, with cv2 set, and 0x7F is a wait of 127 with vbl clear.
    TourReplaceRespPacket replace;
    *replace.data() = Tour{3, 9, 0xBF, 0x7F};
    EXPECT_EQ(replace.dump(),
              "tour = 3\r\nstep = 9\r\npreset = 63\r\ncv1 = false\r\ncv2 = true\r\nwait = 127\r\nvbl = false\r\n");
    // A delete packet consists of tour and step, so its dump leaves out preset and wait.
    TourDeleteRespPacket remove;
    *remove.data() = Tour{3, 9, 0, 0};
    EXPECT_EQ(remove.dump(), "tour = 3\r\nstep = 9\r\n");

    PresetSavePositionRespPacket saved;
    *saved.data() = Preset{7, 1.5, -2.25, {1, 2}, {3, 4}};
    EXPECT_EQ(saved.dump(), "Preset Save Position Response: \r\nindex = 7\r\npan = 1.5\r\ntilt = -2.25\r\n"
                            "zoom[0] = 1\r\nfocus[0] = 3\r\nzoom[1] = 2\r\nfocus[1] = 4\r\n");
    // Zoom and focus are filled in on purpose: this command sends pan and tilt alone, and the dump
    // must not show the others.
    PresetSaveCoordsCmdPacket saveCoords;
    *saveCoords.data() = Preset{7, 1.5, -2.25, {1, 2}, {3, 4}};
    EXPECT_EQ(saveCoords.dump(), "index = 7\r\npan = 1.5\r\ntilt = -2.25\r\n");

    // The array holds plain owning pointers, which the loop below deletes. The headings are not
    // uniform: the home command prints nothing, the zero command a title, others their fields with
    // or without a heading.
    struct
    {
        IPacket *packet;
        const char *dump;
    } const cases[] = {
        {new MoveHomeCmdPacket, ""},
        {new MoveZeroCmdPacket, "Move Zero Command\r\n"},
        {new MovePresetCmdPacket, "Move Preset Command: \r\npreset = 0\r\n"},
        {new MoveEnteredCoordsCmdPacket, "Move Entered Coordinates Command:\r\npan = 0\r\ntilt = 0\r\n"},
        {new MoveDeltaCoordsCmdPacket, "pan = 0\r\ntilt = 0\r\n"},
        {new MovePresetTourCmdPacket, "Move Preset Tour 0\r\n"},
        {new MoveEnteredPtzCmdPacket,
         "pan = 0\r\ntilt = 0\r\nzoom[0] = 0\r\nfocus[0] = 0\r\nzoom[1] = 0\r\nfocus[1] = 0\r\n"},
        {new PresetRetrieveEntryCmdPacket, "index = 0\r\n"},
        {new PresetSavePositionCmdPacket, "Preset Save Position Command: \r\nindex = 0\r\n"},
        {new TourFlushRespPacket, "tour = 0\r\n"},
        {new TourSizeCmdPacket, "tour = 0\r\n"},
        {new TourSizeRespPacket, "tour = 0\r\nsteps = 0\r\n"},
    };
    for (const auto &c : cases) {
        // EXPECT lets the loop go on to the delete after a mismatch, where ASSERT would return and
        // leave the remaining packets allocated.
        EXPECT_EQ(c.packet->dump(), c.dump) << c.packet->name().toStdString();
        delete c.packet;
    }
}

TEST(MoogMotionPacketsTest, ShortPayloadsFailToRead)
{
    MoogPacketStream stream;
    // The number and the three bytes of pan are there, but the entry has 11 bytes, so reading
    // fails at tilt.
    stream.fromStream(hex("09 d2 04 00"));
    EXPECT_EQ(PresetRetrieveEntryRespPacket().read(&stream), -1);
    // The append command has 3 bytes and its response 4, because the response adds the step. Both
    // get one byte less than they need.
    stream.fromStream(hex("01 45"));
    EXPECT_EQ(TourAppendCmdPacket().read(&stream), -1);
    stream.fromStream(hex("01 02 45"));
    EXPECT_EQ(TourAppendRespPacket().read(&stream), -1);
    // Six of the seven bytes: focus[1] is missing.
    stream.fromStream(hex("82 0a 0a 0b 00 00"));
    EXPECT_EQ(JogCmdPacket().read(&stream), -1);
}

TEST(MoogCameraPacketsTest, DefaultPacketsWriteZeros)
{
    // The shared pointers own the packets, so this table needs no delete. The selected camera
    // command comes to a single 00, which stands for length 0 with no command behind it, and the
    // site name is filled with blanks, 0x20.
    const struct
    {
        std::shared_ptr<IPacket> packet;
        const char *bytes;
    } cases[] = {
        {std::make_shared<CameraCommParamsCmdPacket>(), "00 00"},
        {std::make_shared<CameraLensParamsCmdPacket>(), "00 00 00 00 00 00"},
        {std::make_shared<CameraCmdSelectedCmdPacket>(), "00"},
        {std::make_shared<CameraPowerVideoCmdPacket>(), "00"},
        {std::make_shared<CameraPowerVideoOsdCmdPacket>(), "00 00"},
        {std::make_shared<CameraTimeoutCmdPacket>(), "00 00"},
        {std::make_shared<AuxControlOutputCmdPacket>(), "00"},
        {std::make_shared<OsdAngleFormatCmdPacket>(), "00"},
        {std::make_shared<OsdSiteNameNumberCmdPacket>(), "00"},
        {std::make_shared<OsdSetNameStringCmdPacket>(), "20 20 20 20 20 20 20 20 20 20 20 20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(payloadOf(*c.packet), c.bytes) << c.packet->name().toStdString();
}

TEST(MoogCameraPacketsTest, CameraCommandLengthComesFromTheCommand)
{
    CameraCmdSelectedCmdPacket selected;
    // Bit 7 selects the camera and the lower seven bits hold the length. On writing the length is
    // taken from the command after it is cut to 80 bytes, so the first byte becomes 0x80 + 80 =
    // 0xD0.
    selected->flags = 0x80 | 0x05; // the stored length is not sent
    selected->command = QByteArray(100, 'c');
    MoogPacketStream stream;
    selected.write(&stream);
    const QByteArray bytes = stream.toStream();
    ASSERT_EQ(bytes.size(), 81);
    EXPECT_EQ(quint8(bytes.at(0)), 0xD0);
    EXPECT_EQ(bytes.mid(1), QByteArray(80, 'c'));
    // The dump shows the stored fields and not what is sent, so it has length 5 and the full 100
    // characters.
    EXPECT_EQ(selected.dump(), "camera = 1\r\nlength = 5\r\ncommand = " + QString(100, 'c') + "\r\n");

    CameraCmdSelectedCmdPacket received;
    // 0x83 announces three bytes, so the fourth, 44, must not end up in the command.
    stream.fromStream(hex("83 41 42 43 44"));
    ASSERT_EQ(received.read(&stream), 0);
    EXPECT_EQ(received->command, QByteArray("ABC"));
    EXPECT_EQ(received.dump(), "camera = 1\r\nlength = 3\r\ncommand = ABC\r\n");

    // Length 5 with two bytes behind it has to fail and must not give a shorter command.
    stream.fromStream(hex("05 41 42"));
    EXPECT_EQ(CameraCmdSelectedCmdPacket().read(&stream), -1);

    EXPECT_EQ(CameraCmdSelectedRespPacket().dump(), "Camera Select Response\r\n");
}

TEST(MoogCameraPacketsTest, SiteNameIsTwelveBytes)
{
    OsdSetNameStringCmdPacket name;
    // Four letters are filled up with blanks, 0x20, to the fixed width of twelve.
    name->name = "HILL";
    EXPECT_EQ(payloadOf(name), "48 49 4c 4c 20 20 20 20 20 20 20 20");
    // 20 letters are cut after the twelfth, L or 0x4C. The stored name keeps its length, as the
    // dump shows.
    name->name = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(payloadOf(name), "41 42 43 44 45 46 47 48 49 4a 4b 4c");
    EXPECT_EQ(name.dump(), "OSD Set Name String:\r\nname = ABCDEFGHIJKLMNOPQRST\r\n");

    MoogPacketStream stream;
    // Eleven bytes, one fewer than the field has. The name must keep its initial blanks and not
    // take over the part that did arrive.
    stream.fromStream(QByteArray("ELEVEN BYTE"));
    OsdSetNameStringRespPacket received;
    EXPECT_EQ(received.read(&stream), -1);
    EXPECT_EQ(received->name, QByteArray(12, ' '));
}

TEST(MoogCameraPacketsTest, Dumps)
{
    CameraCommParamsRespPacket comm;
    // The low three bits are the baud rate: 0xFD gives 5 and 0x4A gives 2. The other set bits of
    // 0x4A show as parity 1 and stop 1 with level 0. The query flag is printed once, for both
    // cameras together.
    comm->camera = {0xFD, 0x4A};
    EXPECT_EQ(comm.dump(), "query = 1\r\n"
                           "baud[0] rate = 5\r\nparity[0] bits = 3\r\nlevel[0]  = 1\r\nstop[0] bits = 1\r\n"
                           "baud[1] rate = 2\r\nparity[1] bits = 1\r\nlevel[1]  = 0\r\nstop[1] bits = 1\r\n");

    CameraLensParamsCmdPacket lens;
    // The two bits of 0x48 are the enable flags for zoom and focus. Both are clear in 0x96, whose
    // bits come out as query, both invert flags and focus reverse, so the two cameras show
    // opposite enable and invert values.
    lens->lens = {0x96, 0x48};
    lens->zoomMin = {5, 6};
    lens->focusMin = {7, 8};
    EXPECT_EQ(lens.dump(), "query = true\r\n"
                           "zoom[0] enable  = false\r\nzoom[0] invert  = true\r\nzoom[0] reverse = false\r\n"
                           "zoom[0] min speed = 5\r\n"
                           "focus[0] enable  = false\r\nfocus[0] invert  = true\r\nfocus[0] reverse = true\r\n"
                           "focus[0] min speed = 7\r\n"
                           "zoom[1] enable  = true\r\nzoom[1] invert  = false\r\nzoom[1] reverse = false\r\n"
                           "zoom[1] min speed = 6\r\n"
                           "focus[1] enable  = true\r\nfocus[1] invert  = false\r\nfocus[1] reverse = false\r\n"
                           "focus[1] min speed = 8\r\n");

    CameraPowerVideoCmdPacket power;
    // The three set bits of 0x45 come out as store and the two camera 1 lines; camera 2 stays off.
    power->flags = 0x45;
    EXPECT_EQ(power.dump(), "query = false\r\nstore = true\r\ncamera 1 power = true\r\ncamera 1 video = true\r\n"
                            "camera 2 power = false\r\ncamera 2 video = false\r\n");

    CameraPowerVideoOsdRespPacket osd;
    // The value is 16 bits wide and sent low byte first, as 41 0c. Its four set bits come out as
    // store, osd and the power of both cameras.
    osd->data = 0x0C41;
    EXPECT_EQ(payloadOf(osd), "41 0c");
    EXPECT_EQ(osd.dump(), "query = false\r\nstore = true\r\nosd = true\r\nmode = 0\r\nbblk = false\r\n"
                          "ablk = false\r\nLimited PTCR-95 = false\r\ncamera 1 power = true\r\n"
                          "camera 2 power = true\r\n");
    // This value has no bit in common with 0x0C41. Two of its bits give mode 3, the other three
    // bblk, ablk and the limited flag, so between them the two dumps show each line but query in
    // both states.
    osd->data = 0x0136;
    EXPECT_EQ(osd.dump(), "query = false\r\nstore = false\r\nosd = false\r\nmode = 3\r\nbblk = true\r\n"
                          "ablk = true\r\nLimited PTCR-95 = true\r\ncamera 1 power = false\r\n"
                          "camera 2 power = false\r\n");

    CameraTimeoutCmdPacket timeout;
    // The query flag comes from the first byte, whose remaining bits give 5. In 0xFF the top bit
    // is masked off, which leaves 127.
    timeout->flags = {0x85, 0xFF};
    EXPECT_EQ(timeout.dump(), "query = true\r\ntimeout[0] = 5\r\ntimeout[1] = 127\r\n");

    AuxControlOutputRespPacket aux;
    // Besides the query flag, 0x85 has two bits set, which come out as aux11 and aux21.
    aux->aux = 0x85;
    EXPECT_EQ(aux.dump(), "query = true\r\naux11 = true\r\naux12 = false\r\naux21 = true\r\naux22 = false\r\n");

    OsdAngleFormatRespPacket angle;
    // The low four bits are the line, so 0x7A gives 10. The three bits above them come out as
    // store, display and sign, with query clear.
    angle->flags = 0x7A;
    EXPECT_EQ(angle.dump(), "store = true\r\nquery = false\r\nline = 10\r\ndisplay = true\r\nsign = true\r\n");
    OsdSiteNameNumberCmdPacket site;
    site->flags = 0x93;
    EXPECT_EQ(site.dump(), "store = false\r\nquery = true\r\nline = 3\r\ndisplay = true\r\n");
}

TEST(MoogCorrectionPacketsTest, SoftLimitsAndDumps)
{
    SoftLimitsCmdPacket limits;
    limits->flags = 0x81;
    // The command sends its flags byte alone, so the limit appears in the dump but not in the
    // payload.
    limits->limit = 45.5;
    EXPECT_EQ(payloadOf(limits), "81");
    EXPECT_EQ(limits.dump(), "axis = 1\r\nquery = true\r\nlimit = 45.5\r\n");

    MoogPacketStream stream;
    // In the response the limit follows as a three-byte angle: 0x0C4E is 3150, or 31.5 degrees.
    // Its dump has no query line.
    stream.fromStream(hex("02 4e 0c 00"));
    SoftLimitsRespPacket response;
    ASSERT_EQ(response.read(&stream), 0);
    EXPECT_EQ(response->flags, 2);
    EXPECT_EQ(response->limit, 31.5);
    EXPECT_EQ(response.dump(), "axis = 2\r\nlimit = 31.5\r\n");
    // The flags are there, but the angle has two of its three bytes.
    stream.fromStream(hex("02 4e 0c"));
    EXPECT_EQ(SoftLimitsRespPacket().read(&stream), -1);

    // -10.25 is -1025 hundredths, ff fb ff on the wire, and 3 is 300 or 0x012C, sent as 2c 01 00.
    const Coordinates offsets{-10.25, 3};
    AlignCenterRespPacket center;
    center = offsets;
    AlignCoordsRespPacket coords;
    coords = offsets;
    AlignClearRespPacket clear;
    clear = offsets;
    PtGetCorrectionRespPacket correction;
    correction = offsets;
    for (IPacket *packet : std::initializer_list<IPacket *>{&center, &coords, &clear})
        EXPECT_EQ(packet->dump(), "pan offset = -10.25\r\ntilt offset = 3\r\n");
    // The correction response holds the same coordinates but labels them pan and tilt, without the
    // word offset.
    EXPECT_EQ(correction.dump(), "pan = -10.25\r\ntilt = 3\r\n");
    EXPECT_EQ(payloadOf(correction), "ff fb ff 2c 01 00");

    // These commands have neither payload nor dump text. The list holds plain pointers, so the
    // loop has to delete them.
    for (IPacket *packet : std::initializer_list<IPacket *>{
             new AlignCenterCmdPacket, new AlignClearCmdPacket, new PtGetCorrectionCmdPacket,
             new GetCenterPositionCmdPacket, new SetCenterPositionCmdPacket}) {
        EXPECT_EQ(payloadOf(*packet), "");
        EXPECT_EQ(packet->dump(), "");
        delete packet;
    }

    // Two angles take six bytes, and one is missing.
    stream.fromStream(hex("ff fb ff 2c 01"));
    EXPECT_EQ(GetCenterPositionRespPacket().read(&stream), -1);
}

TEST(MoogSettingsPacketsTest, Dumps)
{
    // The query flag is taken out of the first byte alone: 0x85 prints as 5 for pan, while the
    // same value for tilt prints whole as 133. The dump shows three of the four values per axis,
    // so 3 and 7 do not appear.
    PtRampParamsRespPacket ramp;
    *ramp.data() = RampParams{0x85, 1, 2, 3, 0x85, 5, 6, 7};
    EXPECT_EQ(ramp.dump(), "query = true\r\npan start/stop = 5\r\npan accel/decel = 1\r\npan ramp = 2\r\n"
                           "til start/stop = 133\r\ntilt accel/decel = 5\r\ntilt ramp = 6\r\n");

    MotorResolverDirCmdPacket directions;
    // The four set bits of 0x96 come out as query, pan resolver, tilt motor and continuous. Motor
    // and resolver differ on both axes, so an exchanged pair would show.
    directions->flags = 0x96;
    EXPECT_EQ(directions.dump(), "query = true\r\npan motor reverse = false\r\npan resolver reverse = true\r\n"
                                 "tilt motor reverse = true\r\ntilt resolver reverse = false\r\n"
                                 "continuous = true\r\ninverse mount = false\r\n");

    CommTimeoutRespPacket timeout;
    // 0x8A is the query flag plus a timeout of 10.
    timeout->timeout = 0x8A;
    EXPECT_EQ(timeout.dump(), "query = true\r\ntimeout = 10\r\n");
    HeaterPowerSharingRespPacket heater;
    // This dump prints the query flag as a number, 1 or 0, not as true or false. The mode stays 3
    // in both cases.
    heater->config = 0x83;
    EXPECT_EQ(heater.dump(), "query = 1\r\nmode = 3\r\n");
    heater->config = 0x03;
    EXPECT_EQ(heater.dump(), "query = 0\r\nmode = 3\r\n");

    FirmwareRevisionRespPacket revision;
    *revision.data() = FirmwareRevision{2, 15, 28, 2, 24};
    EXPECT_EQ(revision.dump(), "major = 2\r\nminor = 15\r\nday = 28\r\nmonth = 2\r\nyear = 24\r\n");

    // 0xC0 sets two bits, query and store. The speeds follow as whole bytes, so 10 is sent as 0a.
    MaxSpeedCmdPacket speed;
    *speed.data() = MaxSpeed{0xC0, 10, 5};
    EXPECT_EQ(payloadOf(speed), "c0 0a 05");
    EXPECT_EQ(speed.dump(), "Max Speed:\r\nquery = true\r\nstore = true\r\npan = 10\r\ntilt = 5\r\n");

    EXPECT_EQ(InitEncoderAlignCmdPacket().dump(), "Initialize Encoder Alignment Command\r\n");
    InitEncoderAlignRespPacket aligned;
    aligned = Coordinates{100, -100};
    EXPECT_EQ(aligned.dump(), "Initialize Encoder Alignment Response\r\npan = 100\r\ntilt = -100\r\n");

    MoogPacketStream stream;
    // The flags byte 03 sets both index flags. The angles behind it are 0x2710 and 0xFFD8F0, which
    // are 100 and -100 degrees.
    stream.fromStream(hex("03 10 27 00 f0 d8 ff"));
    HomingCycleRespPacket homing;
    ASSERT_EQ(homing.read(&stream), 0);
    EXPECT_EQ(homing.dump(), "pan index = true\r\ntilt index = true\r\npan = 100\r\ntilt = -100\r\n");

    IdentityAddressRespPacket identity;
    // The query flag is removed from the address: 0x85 prints 5.
    identity->flags = 0x85;
    EXPECT_EQ(identity.dump(), "query = true\r\naddress = 5\r\n");

    // The pan command reads two flags out of 0x81, query and con. The tilt command below gets the
    // same byte and prints query alone.
    PanStepRateParamsCmdPacket pan;
    *pan.data() = StepRateParams{0x81, 100, 1000};
    EXPECT_EQ(pan.dump(), "query = true\r\ncon = true\r\nmin freq = 100\r\nmax freq = 1000\r\n");
    TiltStepRateParamsCmdPacket tilt;
    *tilt.data() = StepRateParams{0x81, 100, 1000};
    EXPECT_EQ(tilt.dump(), "query = true\r\nmin freq = 100\r\nmax freq = 1000\r\n");
    // The response has no query byte on the wire, so the 0x81 stored here must be missing from the
    // payload and from the dump. The frequencies are 16 bits each, low byte first: 1000 is 0x03E8,
    // sent as e8 03.
    PanStepRateParamsRespPacket panResponse;
    *panResponse.data() = StepRateParams{0x81, 100, 1000};
    EXPECT_EQ(payloadOf(panResponse), "64 00 e8 03");
    EXPECT_EQ(panResponse.dump(), "min freq = 100\r\nmax freq = 1000\r\n");

    // The payloads are empty, so the opcode carries the whole message. The loop deletes the
    // packets it was given.
    for (IPacket *packet : std::initializer_list<IPacket *>{new PresetInitZeroCmdPacket, new PresetInitZeroRespPacket,
                                                           new FirmwareRevisionCmdPacket, new HomingCycleCmdPacket,
                                                           new InitEncoderAlignCmdPacket}) {
        EXPECT_EQ(payloadOf(*packet), "");
        delete packet;
    }
}

TEST(MoogSettingsPacketsTest, StepRateResponsesKeepTheirQueryByte)
{
    MoogPacketStream stream;
    // Four bytes are a complete response: 0x0064 is 100 and 0x03E8 is 1000. Reading must not take
    // the first byte for the query byte that the command has in this place.
    stream.fromStream(hex("64 00 e8 03"));
    TiltStepRateParamsRespPacket response;
    ASSERT_EQ(response.read(&stream), 0);
    EXPECT_EQ(response->query, 0);
    EXPECT_EQ(response->minFrequency, 100);
    EXPECT_EQ(response->maxFrequency, 1000);

    // The command needs five bytes and gets four, so reading stops in the middle of the maximum
    // frequency.
    stream.fromStream(hex("81 64 00 e8"));
    PanStepRateParamsCmdPacket command;
    EXPECT_EQ(command.read(&stream), -1);
    EXPECT_EQ(command->query, 0x81); // read before the gap
    // A failed read does not undo the fields already filled, so after -1 the packet can hold a mix
    // of new and old values.
    EXPECT_EQ(command->minFrequency, 100);
}
