/*
 * Turns the move, preset and tour records of the Moog packets into payload fields and back, and
 * into text for dumps. The helpers at the top hold the field lists; writeData passes one a
 * FieldWriter and readData passes the same one a FieldReader, so both directions follow one order.
 * Several packets share a record type but carry different parts of it, and the helper or field
 * mask they name decides which. A read therefore changes only the carried fields and leaves the
 * rest of the record as it was. Packets that define just a name here have no payload code of their
 * own in these definitions.
 */
#include "devicemanager/drivers/moog/ptcr96/moogmotionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogfields_p.h"

namespace Veltrane {
namespace Moog {

namespace {

// The preset in its full form: number, pan, tilt, zoom and focus per lens.
template <class Io, class Record>
int presetEntryFields(Io &&io, Record &preset)
{
    // The calls fix the wire order: number, pan, tilt, zoom[0], focus[0], zoom[1], focus[1].
    // Moving one changes the format for each preset response that uses this list, 0x40 to 0x43.
    return io.field(QStringLiteral("number"), preset.number)
        .field(QStringLiteral("pan"), preset.pan)
        .field(QStringLiteral("tilt"), preset.tilt)
        .interleaved(QStringLiteral("zoom"), preset.zoom, QStringLiteral("focus"), preset.focus)
        .result();
}

QString dumpPresetEntry(const Preset &preset)
{
    // The dump calls the number "index", while the full wire form names the same field "number".
    return QStringLiteral("index = %1\r\n").arg(uint(preset.number))
           + QStringLiteral("pan = %1\r\n").arg(preset.pan) + QStringLiteral("tilt = %1\r\n").arg(preset.tilt)
           + dumpZoomFocus(preset.zoom, preset.focus);
}

// The preset number alone, under the name the command gives it.
template <class Io, class Record>
int presetNumberField(Io &&io, const QString &name, Record &preset)
{
    // The name goes to the stream with the value, so a packet must pass the same one for writing
    // and reading: "preset" for 0x32, "index" for 0x40, 0x42 and 0x43.
    return io.field(name, preset.number).result();
}

QString dumpIndex(const Preset &preset)
{
    return QStringLiteral("index = %1\r\n").arg(uint(preset.number));
}

// Which fields of a tour step a packet carries.
enum TourFields { TourNumber = 0x1, TourStep = 0x2, TourPresetWait = 0x4 };

// All three bits, 0x1 | 0x2 | 0x4 = 0x7. A new TourFields bit has to be added here too, or the
// packets with the complete step will skip it.
constexpr int TourAll = TourNumber | TourStep | TourPresetWait;

// Passes the fields chosen by the mask, in the fixed order tour, step, preset, wait, whatever the
// order in which the bits were combined. The mask is an int because OR-ing the enumerators yields
// an int, not a TourFields. A packet must use the same mask in writeData and readData, or the two
// sides disagree on the length of the payload.
template <class Io, class Record>
int tourFields(Io &&io, Record &tour, int fields)
{
    // The returned reference can be dropped because field() works on io itself. A failed read
    // stays recorded there, later calls then do nothing, and no check is needed between the steps.
    if (fields & TourNumber)
        io.field(QStringLiteral("tour"), tour.tour);
    if (fields & TourStep)
        io.field(QStringLiteral("step"), tour.step);
    // Preset and wait share one bit, so a packet has both or neither.
    if (fields & TourPresetWait)
        io.field(QStringLiteral("preset"), tour.preset).field(QStringLiteral("wait"), tour.wait);
    // For a reader, 0 means that each requested field arrived; for a writer, that there was a
    // stream to write to. An empty mask would give 0 on any non-null stream.
    return io.result();
}

// Carries the raw bytes, with the flags still packed in command and the direction still packed in
// the zoom and focus values. Only dump() takes them apart, so a record that is read and written
// again keeps its bits unchanged.
template <class Io, class Record>
int jogFields(Io &&io, Record &jog)
{
    return io.field(QStringLiteral("command"), jog.command)
        .field(QStringLiteral("pan"), jog.pan)
        .field(QStringLiteral("tilt"), jog.tilt)
        .interleaved(QStringLiteral("zoom"), jog.zoom, QStringLiteral("focus"), jog.focus)
        .result();
}

// The same sequence as jogFields without the leading command; pan and tilt are coordinates here
// and speeds there.
template <class Io, class Record>
int ptzFields(Io &&io, Record &ptz)
{
    return io.field(QStringLiteral("pan"), ptz.pan)
        .field(QStringLiteral("tilt"), ptz.tilt)
        .interleaved(QStringLiteral("zoom"), ptz.zoom, QStringLiteral("focus"), ptz.focus)
        .result();
}

// Number, pan and tilt.
template <class Io, class Record>
int presetCoordsFields(Io &&io, Record &preset)
{
    // Matches the first three fields of presetEntryFields. The 0x41 command stops here, while its
    // response goes on with zoom and focus for both lenses.
    return io.field(QStringLiteral("number"), preset.number)
        .field(QStringLiteral("pan"), preset.pan)
        .field(QStringLiteral("tilt"), preset.tilt)
        .result();
}

// Used by the 0x56 response only; the command sends the tour number without the step count.
template <class Io, class Record>
int tourSizeFields(Io &&io, Record &size)
{
    return io.field(QStringLiteral("tour"), size.tour).field(QStringLiteral("steps"), size.steps).result();
}

// Takes the same mask as tourFields, so a dump shows what the packet carries and not stale or
// default values of the other fields. A packet's dump() should therefore name the mask its
// writeData and readData use.
QString dumpTour(const Tour &tour, int fields)
{
    using PresetBits = Tour::PresetBits;
    using WaitBits = Tour::WaitBits;
    QString dump;
    if (fields & TourNumber)
        dump += QStringLiteral("tour = %1\r\n").arg(uint(tour.tour));
    if (fields & TourStep)
        dump += QStringLiteral("step = %1\r\n").arg(uint(tour.step));
    if (fields & TourPresetWait) {
        // The preset value packs the preset number together with the cv1 and cv2 flags. Without
        // the mask a set flag would show up as part of the number.
        dump += QStringLiteral("preset = %1\r\n").arg(uint(tour.preset & PresetBits::number));
        dump += QStringLiteral("cv1 = %1\r\n").arg(flag(tour.preset, PresetBits::cv1));
        dump += QStringLiteral("cv2 = %1\r\n").arg(flag(tour.preset, PresetBits::cv2));
        // The wait value is packed in the same way: the time in the value bits, with vbl as a
        // separate flag.
        dump += QStringLiteral("wait = %1\r\n").arg(uint(tour.wait & WaitBits::value));
        dump += QStringLiteral("vbl = %1\r\n").arg(flag(tour.wait, WaitBits::vbl));
    }
    return dump;
}

} // namespace

// 0x31

QString JogCmdPacket::name()
{
    return QStringLiteral("Jog Command");
}

QString JogCmdPacket::dump()
{
    using Bits = Jog::CommandBits;
    // The reference avoids a copy and refers to the packet's own record, so the dump shows its
    // present state.
    const Jog &jog = *data();
    QString dump = QStringLiteral("flags.res  = %1 \r\n").arg(flag(jog.command, Bits::res));
    dump += QStringLiteral("flags.stop = %1 \r\n").arg(flag(jog.command, Bits::stop));
    dump += QStringLiteral("flags.osl  = %1 \r\n").arg(flag(jog.command, Bits::osl));
    dump += QStringLiteral("flags.tslo = %1 \r\n").arg(flag(jog.command, Bits::tslo));
    dump += QStringLiteral("flags.pslo = %1 \r\n").arg(flag(jog.command, Bits::pslo));
    dump += QStringLiteral("flags.tdir = %1 \r\n").arg(flag(jog.command, Bits::tdir));
    dump += QStringLiteral("flags.pdir = %1 \r\n").arg(flag(jog.command, Bits::pdir));
    dump += QStringLiteral("pan speed = %1\r\n").arg(uint(jog.pan));
    dump += QStringLiteral("tilt speed = %1\r\n").arg(uint(jog.tilt));
    // Bit 0 of a lens value is the direction, 1 for out and 0 for in; the bits above it are the
    // speed.
    const auto direction = [](quint8 lens) {
        return (lens & 0x01) ? QStringLiteral("Out") : QStringLiteral("In");
    };
    for (int i = 0; i < 2; ++i) {
        // Each arg() fills the lowest numbered marker left, so the calls must stay in the order
        // lens, speed, direction. With zoom[1] = 0x0B (11) the speed is 11 >> 1 = 5 and bit 0 is
        // set, which gives "zoom[1] speed = 5, dir = Out"; 0x0A gives the same speed with "In".
        dump += QStringLiteral("zoom[%1] speed = %2, dir = %3\r\n")
                    .arg(i)
                    .arg(uint(jog.zoom[i] >> 1))
                    .arg(direction(jog.zoom[i]));
        dump += QStringLiteral("focus[%1] speed = %2, dir = %3\r\n")
                    .arg(i)
                    .arg(uint(jog.focus[i] >> 1))
                    .arg(direction(jog.focus[i]));
    }
    return dump;
}

int JogCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return jogFields(FieldWriter(stream), *data());
}

int JogCmdPacket::readData(Common::IPacketStream *stream)
{
    // Reading stops at the first missing field and returns -1. Fields before it already hold new
    // values by then, so a failed read can leave a mix of old and new in the record.
    return jogFields(FieldReader(stream), *data());
}

QString StatusPacket::name()
{
    return QStringLiteral("Status Response");
}

QString StatusPacket::dump()
{
    // The form has to be the same here, in writeData and in readData, so that the text covers the
    // fields that travel.
    return dumpStatus(*data(), StatusForm::Full);
}

int StatusPacket::writeData(Common::IPacketStream *stream) const
{
    return writeStatus(stream, *data(), StatusForm::Full);
}

int StatusPacket::readData(Common::IPacketStream *stream)
{
    // Reads in the form that writeData uses; another form on one side would break the round trip.
    return readStatus(stream, *data(), StatusForm::Full);
}

// 0x32

QString MovePresetCmdPacket::name()
{
    return QStringLiteral("Move Preset Command");
}

QString MovePresetCmdPacket::dump()
{
    // Prints the number alone, as the command carries nothing else of the preset; pan, tilt and
    // lens values in the record are not sent.
    return QStringLiteral("Move Preset Command: \r\n")
           + QStringLiteral("preset = %1\r\n").arg(uint(data()->number));
}

int MovePresetCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return presetNumberField(FieldWriter(stream), QStringLiteral("preset"), *data());
}

int MovePresetCmdPacket::readData(Common::IPacketStream *stream)
{
    // Sets the number only. Any coordinates already in the record survive the read and do not come
    // from this packet.
    return presetNumberField(FieldReader(stream), QStringLiteral("preset"), *data());
}

QString MovePresetRespPacket::name()
{
    return QStringLiteral("Move Preset Response");
}

// 0x33

QString MoveEnteredCoordsCmdPacket::name()
{
    return QStringLiteral("Move Entered Coordinates Command");
}

QString MoveEnteredCoordsCmdPacket::dump()
{
    // Adds a heading to the shared coordinate text; the payload code is not overridden here.
    return QStringLiteral("Move Entered Coordinates Command:\r\n") + dumpCoordinates(*data());
}

QString MoveEnteredCoordsRespPacket::name()
{
    return QStringLiteral("Move Entered Coordinates Response");
}

// 0x34

QString MoveDeltaCoordsCmdPacket::name()
{
    return QStringLiteral("Move Delta Coordinates Command");
}

QString MoveDeltaCoordsRespPacket::name()
{
    return QStringLiteral("Move Delta Coordinates Response");
}

// 0x35

QString MoveZeroCmdPacket::name()
{
    return QStringLiteral("Move to Zero Command");
}

QString MoveZeroCmdPacket::dump()
{
    return QStringLiteral("Move Zero Command\r\n");
}

QString MoveZeroRespPacket::name()
{
    return QStringLiteral("Move to Zero Response");
}

// 0x36

QString MoveHomeCmdPacket::name()
{
    return QStringLiteral("Move Home Preset Command");
}

QString MoveHomeRespPacket::name()
{
    return QStringLiteral("Move Home Preset Response");
}

// 0x37

QString MovePresetTourCmdPacket::name()
{
    return QStringLiteral("Start/Move Preset Tour Command");
}

QString MovePresetTourCmdPacket::dump()
{
    return QStringLiteral("Move Preset Tour %1\r\n").arg(uint(data()->tour));
}

int MovePresetTourCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // The field is named "index" on this packet, whereas the 0x50 to 0x56 packets name the tour
    // number "tour". The read below has to use the same name.
    return FieldWriter(stream).field(QStringLiteral("index"), data()->tour).result();
}

int MovePresetTourCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("index"), data()->tour).result();
}

QString MovePresetTourRespPacket::name()
{
    return QStringLiteral("Start/Move Preset Tour Response");
}

// 0x3A

QString MoveEnteredPtzCmdPacket::name()
{
    return QStringLiteral("Move Entered Pan/Tilt/Zoom Command");
}

QString MoveEnteredPtzCmdPacket::dump()
{
    // Zoom and focus are printed as whole values here, without the speed and direction split that
    // the jog dump makes.
    const CoordinatesPtz &ptz = *data();
    return QStringLiteral("pan = %1\r\n").arg(ptz.pan) + QStringLiteral("tilt = %1\r\n").arg(ptz.tilt)
           + dumpZoomFocus(ptz.zoom, ptz.focus);
}

int MoveEnteredPtzCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return ptzFields(FieldWriter(stream), *data());
}

int MoveEnteredPtzCmdPacket::readData(Common::IPacketStream *stream)
{
    // Needs all six values after pan and tilt order is kept: pan, tilt, then zoom and focus of
    // lens 0, then of lens 1. A payload that ends early returns -1.
    return ptzFields(FieldReader(stream), *data());
}

QString MoveEnteredPtzRespPacket::name()
{
    return QStringLiteral("Move Entered Pan/Tilt/Zoom Response");
}

// 0x40

QString PresetRetrieveEntryCmdPacket::name()
{
    return QStringLiteral("Retreive Preset Entry Command");
}

QString PresetRetrieveEntryCmdPacket::dump()
{
    // The command asks by number, so the other preset fields are left out of the text; the
    // response dump shows the full entry.
    return dumpIndex(*data());
}

int PresetRetrieveEntryCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return presetNumberField(FieldWriter(stream), QStringLiteral("index"), *data());
}

int PresetRetrieveEntryCmdPacket::readData(Common::IPacketStream *stream)
{
    return presetNumberField(FieldReader(stream), QStringLiteral("index"), *data());
}

QString PresetRetrieveEntryRespPacket::name()
{
    return QStringLiteral("Retreive Preset Entry Response");
}

QString PresetRetrieveEntryRespPacket::dump()
{
    return dumpPresetEntry(*data());
}

int PresetRetrieveEntryRespPacket::writeData(Common::IPacketStream *stream) const
{
    // The command sends one field, but the response sends the whole entry, so the two need
    // different helpers although both work on a preset record.
    return presetEntryFields(FieldWriter(stream), *data());
}

int PresetRetrieveEntryRespPacket::readData(Common::IPacketStream *stream)
{
    return presetEntryFields(FieldReader(stream), *data());
}

// 0x41

QString PresetSaveCoordsCmdPacket::name()
{
    return QStringLiteral("Save Coordinates to Preset Command");
}

QString PresetSaveCoordsCmdPacket::dump()
{
    // Written out here because dumpPresetEntry would add zoom and focus, which this command does
    // not carry.
    const Preset &preset = *data();
    return dumpIndex(preset) + QStringLiteral("pan = %1\r\n").arg(preset.pan)
           + QStringLiteral("tilt = %1\r\n").arg(preset.tilt);
}

int PresetSaveCoordsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return presetCoordsFields(FieldWriter(stream), *data());
}

int PresetSaveCoordsCmdPacket::readData(Common::IPacketStream *stream)
{
    // Leaves zoom and focus as they were; the full entry comes with the response.
    return presetCoordsFields(FieldReader(stream), *data());
}

QString PresetSaveCoordsRespPacket::name()
{
    return QStringLiteral("Save Coordinates to Preset Response");
}

QString PresetSaveCoordsRespPacket::dump()
{
    return dumpPresetEntry(*data());
}

int PresetSaveCoordsRespPacket::writeData(Common::IPacketStream *stream) const
{
    return presetEntryFields(FieldWriter(stream), *data());
}

int PresetSaveCoordsRespPacket::readData(Common::IPacketStream *stream)
{
    // Expects the long form. Using presetCoordsFields here would leave the zoom and focus values
    // of the response unread.
    return presetEntryFields(FieldReader(stream), *data());
}

// 0x42

QString PresetSavePositionCmdPacket::name()
{
    return QStringLiteral("Save Position to Preset Command");
}

QString PresetSavePositionCmdPacket::dump()
{
    // The heading sets this dump apart from those of 0x40 and 0x43, which print the same index
    // line without one.
    return QStringLiteral("Preset Save Position Command: \r\n") + dumpIndex(*data());
}

int PresetSavePositionCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return presetNumberField(FieldWriter(stream), QStringLiteral("index"), *data());
}

int PresetSavePositionCmdPacket::readData(Common::IPacketStream *stream)
{
    // Fills the number alone, since the position to be saved is not part of the command.
    return presetNumberField(FieldReader(stream), QStringLiteral("index"), *data());
}

QString PresetSavePositionRespPacket::name()
{
    return QStringLiteral("Save Position to Preset Response");
}

QString PresetSavePositionRespPacket::dump()
{
    return QStringLiteral("Preset Save Position Response: \r\n") + dumpPresetEntry(*data());
}

int PresetSavePositionRespPacket::writeData(Common::IPacketStream *stream) const
{
    return presetEntryFields(FieldWriter(stream), *data());
}

int PresetSavePositionRespPacket::readData(Common::IPacketStream *stream)
{
    return presetEntryFields(FieldReader(stream), *data());
}

// 0x43

QString PresetSaveZoomFocusCmdPacket::name()
{
    return QStringLiteral("Save Zoom/Focus to Preset Command");
}

QString PresetSaveZoomFocusCmdPacket::dump()
{
    return dumpIndex(*data());
}

int PresetSaveZoomFocusCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // Sends no zoom or focus values, whatever the record holds; only the preset number goes out.
    return presetNumberField(FieldWriter(stream), QStringLiteral("index"), *data());
}

int PresetSaveZoomFocusCmdPacket::readData(Common::IPacketStream *stream)
{
    return presetNumberField(FieldReader(stream), QStringLiteral("index"), *data());
}

QString PresetSaveZoomFocusRespPacket::name()
{
    return QStringLiteral("Save Zoom/Focus to Preset Response");
}

QString PresetSaveZoomFocusRespPacket::dump()
{
    return dumpPresetEntry(*data());
}

int PresetSaveZoomFocusRespPacket::writeData(Common::IPacketStream *stream) const
{
    return presetEntryFields(FieldWriter(stream), *data());
}

int PresetSaveZoomFocusRespPacket::readData(Common::IPacketStream *stream)
{
    // Replaces the entire preset in the record, pan and tilt included, not just the lens values.
    return presetEntryFields(FieldReader(stream), *data());
}

// 0x50

QString TourFlushCmdPacket::name()
{
    return QStringLiteral("Flush Tour Command");
}

QString TourFlushCmdPacket::dump()
{
    return dumpTour(*data(), TourNumber);
}

int TourFlushCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return tourFields(FieldWriter(stream), *data(), TourNumber);
}

int TourFlushCmdPacket::readData(Common::IPacketStream *stream)
{
    // With the mask 0x1 a read sets the tour number and leaves step, preset and wait alone.
    return tourFields(FieldReader(stream), *data(), TourNumber);
}

QString TourFlushRespPacket::name()
{
    return QStringLiteral("Flush Tour Response");
}

// 0x51

QString TourQueryCmdPacket::name()
{
    return QStringLiteral("Query Tour Step Command");
}

QString TourQueryCmdPacket::dump()
{
    // The mask is 0x1 | 0x2 = 0x3, so preset and wait, which only the response supplies, are not
    // printed.
    return dumpTour(*data(), TourNumber | TourStep);
}

int TourQueryCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return tourFields(FieldWriter(stream), *data(), TourNumber | TourStep);
}

int TourQueryCmdPacket::readData(Common::IPacketStream *stream)
{
    return tourFields(FieldReader(stream), *data(), TourNumber | TourStep);
}

QString TourQueryRespPacket::name()
{
    return QStringLiteral("Query Tour Step Response");
}

QString TourQueryRespPacket::dump()
{
    return dumpTour(*data(), TourAll);
}

int TourQueryRespPacket::writeData(Common::IPacketStream *stream) const
{
    return tourFields(FieldWriter(stream), *data(), TourAll);
}

int TourQueryRespPacket::readData(Common::IPacketStream *stream)
{
    // Reads tour and step again before preset and wait, so the response names the step it
    // describes and can be understood without the command.
    return tourFields(FieldReader(stream), *data(), TourAll);
}

// 0x52

QString TourAppendCmdPacket::name()
{
    return QStringLiteral("Append Preset to Tour Command");
}

QString TourAppendCmdPacket::dump()
{
    return dumpTour(*data(), TourNumber | TourPresetWait);
}

int TourAppendCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // The mask is 0x1 | 0x4 = 0x5: the step is skipped and preset follows the tour number
    // directly. A step set in the record is not sent.
    return tourFields(FieldWriter(stream), *data(), TourNumber | TourPresetWait);
}

int TourAppendCmdPacket::readData(Common::IPacketStream *stream)
{
    return tourFields(FieldReader(stream), *data(), TourNumber | TourPresetWait);
}

QString TourAppendRespPacket::name()
{
    return QStringLiteral("Append Preset to Tour Response");
}

QString TourAppendRespPacket::dump()
{
    return dumpTour(*data(), TourAll);
}

int TourAppendRespPacket::writeData(Common::IPacketStream *stream) const
{
    return tourFields(FieldWriter(stream), *data(), TourAll);
}

int TourAppendRespPacket::readData(Common::IPacketStream *stream)
{
    // Unlike the command, the response includes the step, so the command's mask of 0x5 would take
    // the step for the preset.
    return tourFields(FieldReader(stream), *data(), TourAll);
}

// 0x53

QString TourInsertCmdPacket::name()
{
    return QStringLiteral("Insert Prest into Tour Command");
}

QString TourInsertCmdPacket::dump()
{
    return dumpTour(*data(), TourAll);
}

int TourInsertCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // Inserting needs the step as well as the preset and wait, hence the full mask where appending
    // leaves the step out.
    return tourFields(FieldWriter(stream), *data(), TourAll);
}

int TourInsertCmdPacket::readData(Common::IPacketStream *stream)
{
    return tourFields(FieldReader(stream), *data(), TourAll);
}

QString TourInsertRespPacket::name()
{
    return QStringLiteral("Insert Prest into Tour Response");
}

// 0x54

QString TourDeleteCmdPacket::name()
{
    return QStringLiteral("Delete Tour Step Command");
}

QString TourDeleteCmdPacket::dump()
{
    return dumpTour(*data(), TourNumber | TourStep);
}

int TourDeleteCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return tourFields(FieldWriter(stream), *data(), TourNumber | TourStep);
}

int TourDeleteCmdPacket::readData(Common::IPacketStream *stream)
{
    // Tour and step are enough to pick the entry; preset and wait keep their earlier values in the
    // record.
    return tourFields(FieldReader(stream), *data(), TourNumber | TourStep);
}

QString TourDeleteRespPacket::name()
{
    return QStringLiteral("Delete Tour Step Response");
}

// 0x55

QString TourReplaceCmdPacket::name()
{
    return QStringLiteral("Replace Tour Step Command");
}

QString TourReplaceCmdPacket::dump()
{
    return dumpTour(*data(), TourAll);
}

int TourReplaceCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // The same four fields as the 0x53 insert command, so the payload alone does not tell the two
    // apart.
    return tourFields(FieldWriter(stream), *data(), TourAll);
}

int TourReplaceCmdPacket::readData(Common::IPacketStream *stream)
{
    return tourFields(FieldReader(stream), *data(), TourAll);
}

QString TourReplaceRespPacket::name()
{
    return QStringLiteral("Replace Tour Step Response");
}

// 0x56

QString TourSizeCmdPacket::name()
{
    return QStringLiteral("Tour Size Command");
}

QString TourSizeCmdPacket::dump()
{
    return QStringLiteral("tour = %1\r\n").arg(uint(data()->tour));
}

int TourSizeCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("tour"), data()->tour).result();
}

int TourSizeCmdPacket::readData(Common::IPacketStream *stream)
{
    // Does not touch the step count, so a count left in the record from before stays there.
    return FieldReader(stream).field(QStringLiteral("tour"), data()->tour).result();
}

QString TourSizeRespPacket::name()
{
    return QStringLiteral("Tour Size Response");
}

QString TourSizeRespPacket::dump()
{
    // Prints the step count as well, which the command's dump leaves out because it is not sent.
    return QStringLiteral("tour = %1\r\n").arg(uint(data()->tour))
           + QStringLiteral("steps = %1\r\n").arg(uint(data()->steps));
}

int TourSizeRespPacket::writeData(Common::IPacketStream *stream) const
{
    return tourSizeFields(FieldWriter(stream), *data());
}

int TourSizeRespPacket::readData(Common::IPacketStream *stream)
{
    // If the count is missing this returns -1, though the tour number may already have been
    // replaced.
    return tourSizeFields(FieldReader(stream), *data());
}

} // namespace Moog
} // namespace Veltrane
