/*
 * Gives the correction, soft limit, alignment and centre position packets their display names and,
 * where the record needs its own layout or labels, their dump and payload code. Only the two soft
 * limit packets move fields here: writeData takes them from the record behind data(), readData
 * fills that same record, and both hand back the field helper's 0 or -1. The other packets leave
 * the payload to their base templates, and some of the alignment ones replace the dump alone.
 */
#include "devicemanager/drivers/moog/ptcr96/moogcorrectionpackets.h"
#include "devicemanager/drivers/moog/ptcr96/moogfields_p.h"

namespace Veltrane {
namespace Moog {

namespace {

// One field list serves both directions, so the order written and the order read cannot drift
// apart. Only the response uses it, since the command carries no limit.
template <class Io, class Record>
int softLimitsFields(Io &&io, Record &limits)
{
    return io.field(QStringLiteral("flags"), limits.flags).field(QStringLiteral("limit"), limits.limit).result();
}

// Labels the pair as offsets, so that a dump of 0x82, 0x83 or 0x84 does not read like a position.
QString dumpOffsets(const Coordinates &offsets)
{
    return QStringLiteral("pan offset = %1\r\n").arg(offsets.pan)
           + QStringLiteral("tilt offset = %1\r\n").arg(offsets.tilt);
}

QString dumpAxis(const SoftLimits &limits)
{
    // Drops the query bit: flags of 0x81 give axis 1, and bit 7 is left for the command's dump to
    // show.
    return QStringLiteral("axis = %1\r\n").arg(uint(limits.flags & 0x7F));
}

} // namespace

// 0x80

QString PtSetCorrectionCmdPacket::name()
{
    return QStringLiteral("Set Pan/Tilt Correction Command");
}

QString PtSetCorrectionRespPacket::name()
{
    return QStringLiteral("Set Pan/Tilt Correction Resposne");
}

// 0x81

QString SoftLimitsCmdPacket::name()
{
    return QStringLiteral("Soft Limits Command");
}

QString SoftLimitsCmdPacket::dump()
{
    const SoftLimits &limits = *data();
    return dumpAxis(limits) + QStringLiteral("query = %1\r\n").arg(flag(limits.flags, 0x80))
           + QStringLiteral("limit = %1\r\n").arg(limits.limit);
}

int SoftLimitsCmdPacket::writeData(Common::IPacketStream *stream) const
{
    return FieldWriter(stream).field(QStringLiteral("flags"), data()->flags).result();
}

int SoftLimitsCmdPacket::readData(Common::IPacketStream *stream)
{
    // Leaves limit untouched, so a dump after a read shows the limit the record held before, 0.0
    // in a fresh one.
    return FieldReader(stream).field(QStringLiteral("flags"), data()->flags).result();
}

QString SoftLimitsRespPacket::name()
{
    return QStringLiteral("Soft Limits Response");
}

QString SoftLimitsRespPacket::dump()
{
    return dumpAxis(*data()) + QStringLiteral("limit = %1\r\n").arg(data()->limit);
}

int SoftLimitsRespPacket::writeData(Common::IPacketStream *stream) const
{
    return softLimitsFields(FieldWriter(stream), *data());
}

int SoftLimitsRespPacket::readData(Common::IPacketStream *stream)
{
    // On -1 the flags may already hold the new value, so the record must not be taken as a whole.
    return softLimitsFields(FieldReader(stream), *data());
}

// 0x82

QString AlignCenterCmdPacket::name()
{
    return QStringLiteral("Align Center Command");
}

QString AlignCenterRespPacket::name()
{
    return QStringLiteral("Align Center Response");
}

QString AlignCenterRespPacket::dump()
{
    return dumpOffsets(*data());
}

// 0x83

QString AlignCoordsCmdPacket::name()
{
    return QStringLiteral("Align Offset to Coordinates Command");
}

QString AlignCoordsCmdPacket::dump()
{
    return dumpOffsets(*data());
}

QString AlignCoordsRespPacket::name()
{
    return QStringLiteral("Align Offset to Coordinates Response");
}

// 0x84

QString AlignClearCmdPacket::name()
{
    return QStringLiteral("Clear Alignment Offset Command");
}

QString AlignClearRespPacket::name()
{
    return QStringLiteral("Clear Alignment Offset Response");
}

QString AlignClearRespPacket::dump()
{
    return dumpOffsets(*data());
}

// 0x85

QString PtGetCorrectionCmdPacket::name()
{
    return QStringLiteral("Get Pan/Tilt Correction Command");
}

QString PtGetCorrectionRespPacket::name()
{
    return QStringLiteral("Get Pan/Tilt Correction Response");
}

// 0x90

QString GetCenterPositionCmdPacket::name()
{
    return QStringLiteral("Get Center Position Command");
}

QString GetCenterPositionRespPacket::name()
{
    return QStringLiteral("Get Center Position Response");
}

// 0x91

QString SetCenterPositionCmdPacket::name()
{
    return QStringLiteral("Set Center Position Command");
}

QString SetCenterPositionRespPacket::name()
{
    return QStringLiteral("Set Center Position Response");
}

} // namespace Moog
} // namespace Veltrane
