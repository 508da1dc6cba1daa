/*
 * Gives the camera, auxiliary output and on-screen display packets their names, their readable
 * dumps and their payload layout. A command packet holds one record; writeData() passes its fields
 * to a FieldWriter and readData() fills them from a FieldReader, both in wire order, and both
 * return the helper's result. Records with several fixed fields share one template for the two
 * directions, so the orders cannot drift apart. Flag bits stay packed in the record and are taken
 * apart just for dump(). Most response classes add a name alone and inherit the rest from
 * EchoResponse.
 */
#include "devicemanager/drivers/moog/ptcr96/moogcamerapackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogfields_p.h"

#include <algorithm>

namespace Veltrane {
namespace Moog {

namespace {

// Masks for the first payload byte of most commands. In the 16-bit word of 0x64 they still fit, as
// the flags lie in its low byte.
constexpr quint8 QueryFlag = 0x80;
constexpr quint8 StoreFlag = 0x40;

// At most this many command bytes go to a camera.
constexpr int MaxCameraCommand = 80;
// The site name's length on the wire.
constexpr int OsdNameLength = 12;

// Serves both directions: with a FieldWriter the record is const and its bytes are sent, with a
// FieldReader it is mutable and they are filled in. The order of the calls is the wire order, so
// changing it changes the protocol.
template <class Io, class Record>
int commParamsFields(Io &&io, Record &params)
{
    return io.field(QStringLiteral("camera"), params.camera[0]).field(QStringLiteral("camera"), params.camera[1]).result();
}

// Camera 0's three fields, then camera 1's.
template <class Io, class Record>
int lensParamsFields(Io &&io, Record &params)
{
    // The calls work on the same `io` in each round, so the final result() speaks for all six
    // fields. The record groups its arrays by kind, but the wire groups the bytes by camera, hence
    // one loop over the cameras instead of one per array.
    for (int i = 0; i < 2; ++i) {
        io.field(QStringLiteral("lens"), params.lens[i])
            .field(QStringLiteral("zoomMin"), params.zoomMin[i])
            .field(QStringLiteral("focusMin"), params.focusMin[i]);
    }
    return io.result();
}

// The byte of camera 0 goes first; it also carries the query flag in bit 7, which travels with the
// time-out unchanged.
template <class Io, class Record>
int timeoutFields(Io &&io, Record &timeout)
{
    return io.field(QStringLiteral("flags"), timeout.flags[0]).field(QStringLiteral("flags"), timeout.flags[1]).result();
}

QString dumpOsdFormat(const OsdFormat &format, bool withSign)
{
    QString dump = QStringLiteral("store = %1\r\n").arg(flag(format.flags, StoreFlag));
    dump += QStringLiteral("query = %1\r\n").arg(flag(format.flags, QueryFlag));
    dump += QStringLiteral("line = %1\r\n").arg(uint(format.flags & 0x0F));
    dump += QStringLiteral("display = %1\r\n").arg(flag(format.flags, 0x10));
    if (withSign)
        dump += QStringLiteral("sign = %1\r\n").arg(flag(format.flags, 0x20));
    return dump;
}

} // namespace

// 0x60

QString CameraCommParamsCmdPacket::name()
{
    return QStringLiteral("Camera Communication Parameters Command");
}

QString CameraCommParamsCmdPacket::dump()
{
    const CameraCommParams &params = *data();
    // The query flag is taken from camera 0's byte alone; bit 7 of camera 1's byte is not shown.
    QString dump = QStringLiteral("query = %1\r\n").arg(uint(params.camera[0] >> 7));
    for (int i = 0; i < 2; ++i) {
        // Example: 0x4B gives baud code 3, parity code 1, level 0 and stop code 1. These are the
        // raw codes from the wire, not a rate or a number of bits.
        const uint camera = params.camera[i];
        dump += QStringLiteral("baud[%1] rate = %2\r\n").arg(i).arg(camera & 0x07);
        dump += QStringLiteral("parity[%1] bits = %2\r\n").arg(i).arg((camera >> 3) & 0x03);
        dump += QStringLiteral("level[%1]  = %2\r\n").arg(i).arg((camera >> 5) & 0x01);
        dump += QStringLiteral("stop[%1] bits = %2\r\n").arg(i).arg((camera >> 6) & 0x01);
    }
    return dump;
}

int CameraCommParamsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // data() is const here, so the template is instantiated with a const record and a writer;
    // readData() below uses the same template with a mutable one.
    return commParamsFields(FieldWriter(stream), *data());
}

int CameraCommParamsCmdPacket::readData(Common::IPacketStream *stream)
{
    return commParamsFields(FieldReader(stream), *data());
}

// The name is all this class defines; dump, reading and writing come from EchoResponse, which is
// given the command class as its argument.
QString CameraCommParamsRespPacket::name()
{
    return QStringLiteral("Camera Communication Parameters Response");
}

// 0x61

QString CameraLensParamsCmdPacket::name()
{
    return QStringLiteral("Camera Lens Parameters Command");
}

QString CameraLensParamsCmdPacket::dump()
{
    const CameraLensParams &params = *data();
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(params.lens[0], QueryFlag));
    for (int i = 0; i < 2; ++i) {
        // Zoom uses bits 4 to 6 and focus bits 1 to 3, each in the order invert, reverse, enable.
        // 0x58 therefore means zoom enabled and inverted, and focus enabled.
        const uint lens = params.lens[i];
        // Puts the camera index into the label and appends the value afterwards, so each line
        // needs just one place marker.
        const auto line = [i](QString label, const QString &value) {
            return label.arg(i) + value + QStringLiteral("\r\n");
        };
        dump += line(QStringLiteral("zoom[%1] enable  = "), flag(lens, 0x40));
        dump += line(QStringLiteral("zoom[%1] invert  = "), flag(lens, 0x10));
        dump += line(QStringLiteral("zoom[%1] reverse = "), flag(lens, 0x20));
        dump += line(QStringLiteral("zoom[%1] min speed = "), QString::number(params.zoomMin[i]));
        dump += line(QStringLiteral("focus[%1] enable  = "), flag(lens, 0x08));
        dump += line(QStringLiteral("focus[%1] invert  = "), flag(lens, 0x02));
        dump += line(QStringLiteral("focus[%1] reverse = "), flag(lens, 0x04));
        dump += line(QStringLiteral("focus[%1] min speed = "), QString::number(params.focusMin[i]));
    }
    return dump;
}

int CameraLensParamsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return lensParamsFields(FieldWriter(stream), *data());
}

int CameraLensParamsCmdPacket::readData(Common::IPacketStream *stream)
{
    return lensParamsFields(FieldReader(stream), *data());
}

QString CameraLensParamsRespPacket::name()
{
    return QStringLiteral("Camera Lens Parameters Response");
}

// 0x62

QString CameraCmdSelectedCmdPacket::name()
{
    return QStringLiteral("Command Selected Camera Command");
}

QString CameraCmdSelectedCmdPacket::dump()
{
    const CameraCmdSelected &selected = *data();
    return QStringLiteral("camera = %1\r\n").arg(uint(selected.flags >> 7))
           + QStringLiteral("length = %1\r\n").arg(uint(selected.flags & 0x7F))
           + QStringLiteral("command = %1\r\n").arg(text(selected.command));
}

// The length is worked out from the command itself and replaces the low seven bits of the stored
// flags, of which just the camera bit is kept. Flags of 0x85 with a three-byte command are sent as
// 0x83. The record itself is not changed.
int CameraCmdSelectedCmdPacket::writeData(Common::IPacketStream *stream) const
{
    const CameraCmdSelected &selected = *data();
    // The limit of 80 also keeps the length within seven bits, so it cannot spill into the camera
    // bit. A longer command is cut without an error: 200 bytes go out as the first 80.
    const int length = std::min(selected.command.size(), MaxCameraCommand);
    return FieldWriter(stream)
        .field(QStringLiteral("cameraCount"), quint8((selected.flags & 0x80) | length))
        .bytes(QStringLiteral("command"), selected.command, length)
        .result();
}

int CameraCmdSelectedCmdPacket::readData(Common::IPacketStream *stream)
{
    CameraCmdSelected &selected = *data();
    FieldReader in(stream);
    // The flags must be read first, as their low seven bits say how many command bytes follow. If
    // that read fails, the count would be an old value, so the command is not touched. A received
    // length may be up to 127; the limit of 80 applies to writing alone.
    if (in.field(QStringLiteral("flags"), selected.flags).ok())
        in.bytes(QStringLiteral("command"), selected.command, selected.flags & 0x7F);
    return in.result();
}

QString CameraCmdSelectedRespPacket::name()
{
    return QStringLiteral("Command Selected Camera Response");
}

// This response has no payload, so the dump is a fixed line.
QString CameraCmdSelectedRespPacket::dump()
{
    return QStringLiteral("Camera Select Response\r\n");
}

// 0x63

QString CameraPowerVideoCmdPacket::name()
{
    return QStringLiteral("Camera Power/Video Command");
}

QString CameraPowerVideoCmdPacket::dump()
{
    // The bits are grouped by function, video in bits 0 and 1 and power in bits 2 and 3, while the
    // dump is grouped by camera. 0x85 means query, with power and video of camera 1 on.
    const uint flags = data()->flags;
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(flags, QueryFlag));
    dump += QStringLiteral("store = %1\r\n").arg(flag(flags, StoreFlag));
    dump += QStringLiteral("camera 1 power = %1\r\n").arg(flag(flags, 0x04));
    dump += QStringLiteral("camera 1 video = %1\r\n").arg(flag(flags, 0x01));
    dump += QStringLiteral("camera 2 power = %1\r\n").arg(flag(flags, 0x08));
    dump += QStringLiteral("camera 2 video = %1\r\n").arg(flag(flags, 0x02));
    return dump;
}

int CameraPowerVideoCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("flags"), data()->flags).result();
}

int CameraPowerVideoCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("flags"), data()->flags).result();
}

QString CameraPowerVideoRespPacket::name()
{
    return QStringLiteral("Camera Power/Video Response");
}

// 0x64

QString CameraPowerVideoOsdCmdPacket::name()
{
    return QStringLiteral("Camera Power/Video/OSD Command");
}

QString CameraPowerVideoOsdCmdPacket::dump()
{
    // The word is decoded as a whole, after the stream has put its two bytes together. 0x0486
    // gives query set, osd clear, mode 3 and camera 1 power on.
    const uint bits = data()->data;
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(bits, QueryFlag));
    dump += QStringLiteral("store = %1\r\n").arg(flag(bits, StoreFlag));
    dump += QStringLiteral("osd = %1\r\n").arg(flag(bits, 0x0001));
    dump += QStringLiteral("mode = %1\r\n").arg((bits >> 1) & 0x03);
    dump += QStringLiteral("bblk = %1\r\n").arg(flag(bits, 0x0010));
    dump += QStringLiteral("ablk = %1\r\n").arg(flag(bits, 0x0020));
    dump += QStringLiteral("Limited PTCR-95 = %1\r\n").arg(flag(bits, 0x0100));
    dump += QStringLiteral("camera 1 power = %1\r\n").arg(flag(bits, 0x0400));
    dump += QStringLiteral("camera 2 power = %1\r\n").arg(flag(bits, 0x0800));
    return dump;
}

int CameraPowerVideoOsdCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // The field is a quint16, so the stream's 16-bit overload is used and the byte order is the
    // stream's concern.
    return FieldWriter(stream).field(QStringLiteral("data"), data()->data).result();
}

int CameraPowerVideoOsdCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("data"), data()->data).result();
}

QString CameraPowerVideoOsdRespPacket::name()
{
    return QStringLiteral("Camera Power/Video/OSD Response");
}

// 0x65

QString CameraTimeoutCmdPacket::name()
{
    return QStringLiteral("Camera Timeout Command");
}

QString CameraTimeoutCmdPacket::dump()
{
    const CameraTimeout &timeout = *data();
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(timeout.flags[0], QueryFlag));
    // The mask removes bit 7, which is the query flag in the first byte. Flags of 0x85 and 0x0A
    // show query set and time-outs of 5 and 10.
    for (int i = 0; i < 2; ++i)
        dump += QStringLiteral("timeout[%1] = %2\r\n").arg(i).arg(uint(timeout.flags[i] & 0x7F));
    return dump;
}

int CameraTimeoutCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return timeoutFields(FieldWriter(stream), *data());
}

int CameraTimeoutCmdPacket::readData(Common::IPacketStream *stream)
{
    return timeoutFields(FieldReader(stream), *data());
}

QString CameraTimeoutRespPacket::name()
{
    return QStringLiteral("Camera Timeout Response");
}

// 0x66

QString AuxControlOutputCmdPacket::name()
{
    return QStringLiteral("Auxillary Control Output Command");
}

QString AuxControlOutputCmdPacket::dump()
{
    // Example: 0x86 shows query, aux12 and aux21 set, and aux11 and aux22 clear.
    const uint aux = data()->aux;
    QString dump = QStringLiteral("query = %1\r\n").arg(flag(aux, QueryFlag));
    dump += QStringLiteral("aux11 = %1\r\n").arg(flag(aux, 0x01));
    dump += QStringLiteral("aux12 = %1\r\n").arg(flag(aux, 0x02));
    dump += QStringLiteral("aux21 = %1\r\n").arg(flag(aux, 0x04));
    dump += QStringLiteral("aux22 = %1\r\n").arg(flag(aux, 0x08));
    return dump;
}

int AuxControlOutputCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("aux"), data()->aux).result();
}

int AuxControlOutputCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("aux"), data()->aux).result();
}

QString AuxControlOutputRespPacket::name()
{
    return QStringLiteral("Auxillary Control Output Response");
}

// 0x70

QString OsdAngleFormatCmdPacket::name()
{
    return QStringLiteral("OSD Angle Format Command");
}

QString OsdAngleFormatCmdPacket::dump()
{
    return dumpOsdFormat(*data(), true);
}

int OsdAngleFormatCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("flags"), data()->flags).result();
}

int OsdAngleFormatCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("flags"), data()->flags).result();
}

QString OsdAngleFormatRespPacket::name()
{
    return QStringLiteral("OSD Angle Format Response");
}

// 0x71

QString OsdSiteNameNumberCmdPacket::name()
{
    return QStringLiteral("OSD Site Name/Line Number Command");
}

QString OsdSiteNameNumberCmdPacket::dump()
{
    return dumpOsdFormat(*data(), false);
}

int OsdSiteNameNumberCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("flags"), data()->flags).result();
}

int OsdSiteNameNumberCmdPacket::readData(Common::IPacketStream *stream)
{
    return FieldReader(stream).field(QStringLiteral("flags"), data()->flags).result();
}

QString OsdSiteNameNumberRespPacket::name()
{
    return QStringLiteral("OSD Site Name/Line Number Response");
}

// 0x75

QString OsdSetNameStringCmdPacket::name()
{
    return QStringLiteral("OSD Set Site Name String Command");
}

QString OsdSetNameStringCmdPacket::dump()
{
    return QStringLiteral("OSD Set Name String:\r\n") + QStringLiteral("name = %1\r\n").arg(text(data()->name));
}

int OsdSetNameStringCmdPacket::writeData(Common::IPacketStream *stream) const
{
    // Both steps are needed: left() cuts a long name, while leftJustified() pads a short one but
    // would leave a long one whole. "Tower 1" gets five spaces, and an empty name becomes twelve.
    const QByteArray name = data()->name.left(OsdNameLength).leftJustified(OsdNameLength, ' ');
    return FieldWriter(stream).bytes(QStringLiteral("name"), name, OsdNameLength).result();
}

// Reads from the stream directly, without a FieldReader, and so checks for a null stream itself;
// in that case the old name stays.
int OsdSetNameStringCmdPacket::readData(Common::IPacketStream *stream)
{
    QByteArray &name = data()->name;
    if (!stream)
        return -1;
    // The array gets its full size first, because the stream writes into its memory and cannot
    // make it grow. The old name is gone even if the read then fails. Padding is not removed:
    // "Tower 1" comes back with its five spaces and does not compare equal to the unpadded name.
    name = QByteArray(OsdNameLength, ' ');
    return stream->read(QStringLiteral("name"), name.data(), OsdNameLength) ? 0 : -1;
}

QString OsdSetNameStringRespPacket::name()
{
    return QStringLiteral("OSD Set Site Name String Response");
}

} // namespace Moog
} // namespace Veltrane
