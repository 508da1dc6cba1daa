#pragma once

// Camera, auxiliary output and on-screen display packets of the Moog PTCR-96.
// In most records bit 7 of the first byte asks the positioner to report
// (query) and bit 6 to keep the setting (store).

#include "commonglobal.h"
#include "devicemanager/drivers/moog/ptcr96/moogpacket.h"

#include <QByteArray>

#include <array>
#include <tuple>

namespace Veltrane {
namespace Moog {

// Serial parameters of the two cameras, one byte each: bits 0-2 baud rate
// code, bits 3-4 parity code, bit 5 level, bit 6 stop bits; bit 7 of camera
// 0's byte is the query flag.
struct CameraCommParams
{
    std::array<quint8, 2> camera{};
};

// Lens control per camera. Lens flags: bit 1 focus invert, bit 2 focus
// reverse, bit 3 focus enable, bit 4 zoom invert, bit 5 zoom reverse, bit 6
// zoom enable; bit 7 of lens[0] is the query flag. On the wire lens[0],
// zoomMin[0], focusMin[0], then the same of camera 1.
struct CameraLensParams
{
    std::array<quint8, 2> lens{};
    std::array<quint8, 2> zoomMin{};  // minimum zoom speed
    std::array<quint8, 2> focusMin{}; // minimum focus speed
};

// A command passed through to one camera. On the wire one byte, bit 7 the
// camera and bits 0-6 the command's length, then the command. The length
// sent is always that of `command`, at most 80 bytes.
struct CameraCmdSelected
{
    quint8 flags = 0;
    QByteArray command;
};

// Bit 0 camera 1 video, bit 1 camera 2 video, bit 2 camera 1 power, bit 3
// camera 2 power, bit 6 store, bit 7 query.
struct CameraPowerVideo
{
    quint8 flags = 0;
};

// Two bytes, least significant first: bit 0 osd, bits 1-2 mode, bit 4 bblk,
// bit 5 ablk, bit 6 store, bit 7 query, bit 8 Limited PTCR-95, bit 10
// camera 1 power, bit 11 camera 2 power.
struct CameraPowerVideoOsd
{
    quint16 data = 0;
};

// Per camera, bits 0-6 the time-out; bit 7 of camera 0's byte is the query
// flag.
struct CameraTimeout
{
    std::array<quint8, 2> flags{};
};

// Bit 0 aux11, bit 1 aux12, bit 2 aux21, bit 3 aux22, bit 7 query.
struct AuxOutputs
{
    quint8 aux = 0;
};

// Bits 0-3 the display line, bit 4 display, bit 5 sign (angle format only),
// bit 6 store, bit 7 query.
struct OsdFormat
{
    quint8 flags = 0;
};

// The site name: always 12 bytes on the wire, cut or padded with spaces.
struct OsdName
{
    QByteArray name;
};

inline bool operator==(const CameraCommParams &a, const CameraCommParams &b)
{
    return a.camera == b.camera;
}

inline bool operator==(const CameraLensParams &a, const CameraLensParams &b)
{
    return std::tie(a.lens, a.zoomMin, a.focusMin) == std::tie(b.lens, b.zoomMin, b.focusMin);
}

inline bool operator==(const CameraCmdSelected &a, const CameraCmdSelected &b)
{
    return a.flags == b.flags && a.command == b.command;
}

inline bool operator==(const CameraPowerVideo &a, const CameraPowerVideo &b)
{
    return a.flags == b.flags;
}

inline bool operator==(const CameraPowerVideoOsd &a, const CameraPowerVideoOsd &b)
{
    return a.data == b.data;
}

inline bool operator==(const CameraTimeout &a, const CameraTimeout &b)
{
    return a.flags == b.flags;
}

inline bool operator==(const AuxOutputs &a, const AuxOutputs &b)
{
    return a.aux == b.aux;
}

inline bool operator==(const OsdFormat &a, const OsdFormat &b)
{
    return a.flags == b.flags;
}

inline bool operator==(const OsdName &a, const OsdName &b)
{
    return a.name == b.name;
}

// 0x60: serial parameters of the cameras.
class VELTRANE_COMMON_EXPORT CameraCommParamsCmdPacket
    : public Packet<0x60, CameraCommParams, CameraCommParamsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CameraCommParamsRespPacket
    : public EchoResponse<CameraCommParamsCmdPacket, CameraCommParamsRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x61: lens control of the cameras.
class VELTRANE_COMMON_EXPORT CameraLensParamsCmdPacket
    : public Packet<0x61, CameraLensParams, CameraLensParamsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CameraLensParamsRespPacket
    : public EchoResponse<CameraLensParamsCmdPacket, CameraLensParamsRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x62: a command for one camera; answered without payload.
class VELTRANE_COMMON_EXPORT CameraCmdSelectedCmdPacket
    : public Packet<0x62, CameraCmdSelected, CameraCmdSelectedCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CameraCmdSelectedRespPacket
    : public EmptyPacket<0x62, CameraCmdSelectedRespPacket>
{
public:
    QString name() override;
    QString dump() override;
};

// 0x63: camera power and video.
class VELTRANE_COMMON_EXPORT CameraPowerVideoCmdPacket
    : public Packet<0x63, CameraPowerVideo, CameraPowerVideoCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CameraPowerVideoRespPacket
    : public EchoResponse<CameraPowerVideoCmdPacket, CameraPowerVideoRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x64: camera power, video and on-screen display.
class VELTRANE_COMMON_EXPORT CameraPowerVideoOsdCmdPacket
    : public Packet<0x64, CameraPowerVideoOsd, CameraPowerVideoOsdCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CameraPowerVideoOsdRespPacket
    : public EchoResponse<CameraPowerVideoOsdCmdPacket, CameraPowerVideoOsdRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x65: camera time-outs.
class VELTRANE_COMMON_EXPORT CameraTimeoutCmdPacket : public Packet<0x65, CameraTimeout, CameraTimeoutCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT CameraTimeoutRespPacket
    : public EchoResponse<CameraTimeoutCmdPacket, CameraTimeoutRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x66: auxiliary outputs.
class VELTRANE_COMMON_EXPORT AuxControlOutputCmdPacket
    : public Packet<0x66, AuxOutputs, AuxControlOutputCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT AuxControlOutputRespPacket
    : public EchoResponse<AuxControlOutputCmdPacket, AuxControlOutputRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x70: the angle line of the on-screen display.
class VELTRANE_COMMON_EXPORT OsdAngleFormatCmdPacket : public Packet<0x70, OsdFormat, OsdAngleFormatCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT OsdAngleFormatRespPacket
    : public EchoResponse<OsdAngleFormatCmdPacket, OsdAngleFormatRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x71: the site name line of the on-screen display.
class VELTRANE_COMMON_EXPORT OsdSiteNameNumberCmdPacket
    : public Packet<0x71, OsdFormat, OsdSiteNameNumberCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT OsdSiteNameNumberRespPacket
    : public EchoResponse<OsdSiteNameNumberCmdPacket, OsdSiteNameNumberRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x75: the site name text.
class VELTRANE_COMMON_EXPORT OsdSetNameStringCmdPacket : public Packet<0x75, OsdName, OsdSetNameStringCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT OsdSetNameStringRespPacket
    : public EchoResponse<OsdSetNameStringCmdPacket, OsdSetNameStringRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

} // namespace Moog
} // namespace Veltrane
