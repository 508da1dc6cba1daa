#pragma once

// Pan/tilt correction, soft limit, alignment and centre position packets of
// the Moog PTCR-96.

#include "commonglobal.h"
#include "devicemanager/drivers/moog/ptcr96/moogpacket.h"

namespace Veltrane {
namespace Moog {

// The soft limit of one axis: flags bits 0-6 the axis, bit 7 the query flag;
// the limit as three-byte hundredths. The command sends the flags only.
struct SoftLimits
{
    quint8 flags = 0;
    double limit = 0.0;
};

inline bool operator==(const SoftLimits &a, const SoftLimits &b)
{
    return a.flags == b.flags && a.limit == b.limit;
}

// 0x80: set the pan/tilt correction.
class VELTRANE_COMMON_EXPORT PtSetCorrectionCmdPacket : public CoordinatesPacket<0x80, PtSetCorrectionCmdPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
};

class VELTRANE_COMMON_EXPORT PtSetCorrectionRespPacket
    : public EchoResponse<PtSetCorrectionCmdPacket, PtSetCorrectionRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x81: the soft limit of an axis.
class VELTRANE_COMMON_EXPORT SoftLimitsCmdPacket : public Packet<0x81, SoftLimits, SoftLimitsCmdPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

class VELTRANE_COMMON_EXPORT SoftLimitsRespPacket : public Packet<0x81, SoftLimits, SoftLimitsRespPacket>
{
public:
    using Packet::operator=;
    QString name() override;
    QString dump() override;
    int writeData(Common::IPacketStream *stream) const override;
    int readData(Common::IPacketStream *stream) override;
};

// 0x82: align the centre; answered with the alignment offsets.
class VELTRANE_COMMON_EXPORT AlignCenterCmdPacket : public EmptyPacket<0x82, AlignCenterCmdPacket>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT AlignCenterRespPacket : public CoordinatesPacket<0x82, AlignCenterRespPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
    QString dump() override;
};

// 0x83: set the alignment offsets.
class VELTRANE_COMMON_EXPORT AlignCoordsCmdPacket : public CoordinatesPacket<0x83, AlignCoordsCmdPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
    QString dump() override;
};

class VELTRANE_COMMON_EXPORT AlignCoordsRespPacket : public EchoResponse<AlignCoordsCmdPacket, AlignCoordsRespPacket>
{
public:
    using EchoResponse::operator=;
    QString name() override;
};

// 0x84: clear the alignment offsets; answered with them.
class VELTRANE_COMMON_EXPORT AlignClearCmdPacket : public EmptyPacket<0x84, AlignClearCmdPacket>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT AlignClearRespPacket : public CoordinatesPacket<0x84, AlignClearRespPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
    QString dump() override;
};

// 0x85: read the pan/tilt correction.
class VELTRANE_COMMON_EXPORT PtGetCorrectionCmdPacket : public EmptyPacket<0x85, PtGetCorrectionCmdPacket>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT PtGetCorrectionRespPacket : public CoordinatesPacket<0x85, PtGetCorrectionRespPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
};

// 0x90: read the centre position.
class VELTRANE_COMMON_EXPORT GetCenterPositionCmdPacket : public EmptyPacket<0x90, GetCenterPositionCmdPacket>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT GetCenterPositionRespPacket
    : public CoordinatesPacket<0x90, GetCenterPositionRespPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
};

// 0x91: make the present position the centre position.
class VELTRANE_COMMON_EXPORT SetCenterPositionCmdPacket : public EmptyPacket<0x91, SetCenterPositionCmdPacket>
{
public:
    QString name() override;
};

class VELTRANE_COMMON_EXPORT SetCenterPositionRespPacket
    : public CoordinatesPacket<0x91, SetCenterPositionRespPacket>
{
public:
    using CoordinatesPacket::operator=;
    QString name() override;
};

} // namespace Moog
} // namespace Veltrane
