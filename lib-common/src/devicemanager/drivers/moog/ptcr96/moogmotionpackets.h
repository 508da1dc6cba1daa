#pragma once

// Motion, status, preset and tour packets of the Moog PTCR-96.

#include "commonglobal.h"
#include "devicemanager/drivers/moog/ptcr96/moogpacket.h"

#include <array>
#include <tuple>

namespace Veltrane {
namespace Moog {

// Jog speeds. On the wire command, pan, tilt, zoom[0], focus[0], zoom[1],
// focus[1], one byte each.
struct Jog
{
    // Bits of `command`; bit 5 is carried as it is.
    struct CommandBits
    {
        enum : quint8 { res = 0x01, stop = 0x02, osl = 0x04, tslo = 0x08, pslo = 0x10, tdir = 0x40, pdir = 0x80 };
    };

    quint8 command = 0;
    quint8 pan = 0;  // pan speed
    quint8 tilt = 0; // tilt speed
    // Per lens: bit 0 the direction (set: out), bits 1 to 7 the speed.
    std::array<quint8, 2> zoom{};
    std::array<quint8, 2> focus{};
};

// Pan and tilt (three-byte hundredths) with zoom and focus per lens.
struct CoordinatesPtz
{
    double pan = 0.0;
    double tilt = 0.0;
    std::array<quint8, 2> zoom{};
    std::array<quint8, 2> focus{};
};

// A preset. Its full wire form is number, pan, tilt, zoom[0], focus[0],
// zoom[1], focus[1]: 11 bytes; commands send only part of it.
struct Preset
{
    quint8 number = 0;
    double pan = 0.0;
    double tilt = 0.0;
    std::array<quint8, 2> zoom{};
    std::array<quint8, 2> focus{};
};

// A tour step, one byte per field; each packet carries some of the fields, in
// this order.
struct Tour
{
    // Bits of `preset`: bits 0 to 5 are the preset number.
    struct PresetBits
    {
        enum : quint8 { number = 0x3F, cv1 = 0x40, cv2 = 0x80 };
    };
    // Bits of `wait`: bits 0 to 6 are the wait value.
    struct WaitBits
    {
        enum : quint8 { value = 0x7F, vbl = 0x80 };
    };

    quint8 tour = 0;
    quint8 step = 0;
    quint8 preset = 0;
    quint8 wait = 0;
};

// The number of steps of a tour.
struct TourSize
{
    quint8 tour = 0;
    quint8 steps = 0;
};

inline bool operator==(const Jog &a, const Jog &b)
{
    return std::tie(a.command, a.pan, a.tilt, a.zoom, a.focus)
           == std::tie(b.command, b.pan, b.tilt, b.zoom, b.focus);
}

inline bool operator==(const CoordinatesPtz &a, const CoordinatesPtz &b)
{
    return std::tie(a.pan, a.tilt, a.zoom, a.focus) == std::tie(b.pan, b.tilt, b.zoom, b.focus);
}

inline bool operator==(const Preset &a, const Preset &b)
{
    return std::tie(a.number, a.pan, a.tilt, a.zoom, a.focus)
           == std::tie(b.number, b.pan, b.tilt, b.zoom, b.focus);
}

inline bool operator==(const Tour &a, const Tour &b)
{
    return std::tie(a.tour, a.step, a.preset, a.wait) == std::tie(b.tour, b.step, b.preset, b.wait);
}

inline bool operator==(const TourSize &a, const TourSize &b)
{
    return a.tour == b.tour && a.steps == b.steps;
}

// 0x31: jog at the given speeds; answered by StatusPacket.
class VELTRANE_COMMON_EXPORT JogCmdPacket : public Packet<0x31, Jog, JogCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x31 response: the full form of the status, with the camera bytes.
class VELTRANE_COMMON_EXPORT StatusPacket : public Packet<0x31, Status, StatusPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x32: move to a preset (sends its number only).
class VELTRANE_COMMON_EXPORT MovePresetCmdPacket : public Packet<0x32, Preset, MovePresetCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT MovePresetRespPacket : public MoveStatusPacket<0x32, MovePresetRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x33: move to the given coordinates.
class VELTRANE_COMMON_EXPORT MoveEnteredCoordsCmdPacket
    : public CoordinatesPacket<0x33, MoveEnteredCoordsCmdPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
    QString dump() override;
};

class VELTRANE_COMMON_EXPORT MoveEnteredCoordsRespPacket
    : public MoveStatusPacket<0x33, MoveEnteredCoordsRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x34: move by the given offsets.
class VELTRANE_COMMON_EXPORT MoveDeltaCoordsCmdPacket
    : public CoordinatesPacket<0x34, MoveDeltaCoordsCmdPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
};

class VELTRANE_COMMON_EXPORT MoveDeltaCoordsRespPacket
    : public MoveStatusPacket<0x34, MoveDeltaCoordsRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x35: move to zero.
class VELTRANE_COMMON_EXPORT MoveZeroCmdPacket : public EmptyPacket<0x35, MoveZeroCmdPacket>
{
public:
    QString name() override;
    QString dump() override;
};

class VELTRANE_COMMON_EXPORT MoveZeroRespPacket : public MoveStatusPacket<0x35, MoveZeroRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x36: move to the home preset.
class VELTRANE_COMMON_EXPORT MoveHomeCmdPacket : public EmptyPacket<0x36, MoveHomeCmdPacket>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT MoveHomeRespPacket : public MoveStatusPacket<0x36, MoveHomeRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x37: start a preset tour (sends the tour number only).
class VELTRANE_COMMON_EXPORT MovePresetTourCmdPacket : public Packet<0x37, Tour, MovePresetTourCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT MovePresetTourRespPacket
    : public MoveStatusPacket<0x37, MovePresetTourRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x3A: move to the given pan, tilt, zoom and focus.
class VELTRANE_COMMON_EXPORT MoveEnteredPtzCmdPacket
    : public Packet<0x3A, CoordinatesPtz, MoveEnteredPtzCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT MoveEnteredPtzRespPacket
    : public MoveStatusPacket<0x3A, MoveEnteredPtzRespPacket>
{
public:
    using MoveStatusPacket::operator=;
    QString name() override;
};

// 0x40: retrieve a preset (sends its number only); answered with the preset.
class VELTRANE_COMMON_EXPORT PresetRetrieveEntryCmdPacket
    : public Packet<0x40, Preset, PresetRetrieveEntryCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT PresetRetrieveEntryRespPacket
    : public Packet<0x40, Preset, PresetRetrieveEntryRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x41: save coordinates to a preset (sends number, pan and tilt).
class VELTRANE_COMMON_EXPORT PresetSaveCoordsCmdPacket : public Packet<0x41, Preset, PresetSaveCoordsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT PresetSaveCoordsRespPacket
    : public Packet<0x41, Preset, PresetSaveCoordsRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x42: save the present position to a preset (sends its number only).
class VELTRANE_COMMON_EXPORT PresetSavePositionCmdPacket
    : public Packet<0x42, Preset, PresetSavePositionCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT PresetSavePositionRespPacket
    : public Packet<0x42, Preset, PresetSavePositionRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x43: save the present zoom and focus to a preset (sends its number only).
class VELTRANE_COMMON_EXPORT PresetSaveZoomFocusCmdPacket
    : public Packet<0x43, Preset, PresetSaveZoomFocusCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT PresetSaveZoomFocusRespPacket
    : public Packet<0x43, Preset, PresetSaveZoomFocusRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x50: flush a tour (tour).
class VELTRANE_COMMON_EXPORT TourFlushCmdPacket : public Packet<0x50, Tour, TourFlushCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourFlushRespPacket : public EchoResponse<TourFlushCmdPacket, TourFlushRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x51: query a tour step (tour, step); answered with the whole step.
class VELTRANE_COMMON_EXPORT TourQueryCmdPacket : public Packet<0x51, Tour, TourQueryCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourQueryRespPacket : public Packet<0x51, Tour, TourQueryRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x52: append a preset to a tour (tour, preset, wait); answered with the
// whole step.
class VELTRANE_COMMON_EXPORT TourAppendCmdPacket : public Packet<0x52, Tour, TourAppendCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourAppendRespPacket : public Packet<0x52, Tour, TourAppendRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x53: insert a step into a tour (tour, step, preset, wait).
class VELTRANE_COMMON_EXPORT TourInsertCmdPacket : public Packet<0x53, Tour, TourInsertCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourInsertRespPacket
    : public EchoResponse<TourInsertCmdPacket, TourInsertRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x54: delete a tour step (tour, step).
class VELTRANE_COMMON_EXPORT TourDeleteCmdPacket : public Packet<0x54, Tour, TourDeleteCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourDeleteRespPacket
    : public EchoResponse<TourDeleteCmdPacket, TourDeleteRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x55: replace a tour step (tour, step, preset, wait).
class VELTRANE_COMMON_EXPORT TourReplaceCmdPacket : public Packet<0x55, Tour, TourReplaceCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourReplaceRespPacket
    : public EchoResponse<TourReplaceCmdPacket, TourReplaceRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x56: the number of steps of a tour.
class VELTRANE_COMMON_EXPORT TourSizeCmdPacket : public Packet<0x56, TourSize, TourSizeCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT TourSizeRespPacket : public Packet<0x56, TourSize, TourSizeRespPacket>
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
