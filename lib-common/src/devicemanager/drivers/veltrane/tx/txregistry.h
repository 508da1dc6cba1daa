#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacket.h"

#include <QMap>

namespace Veltrane {
namespace Tx {

// The packet registry: one prototype of each of the 36 packet classes, by tag.
// Built once, never changed; the prototypes live as long as the library and
// serve only to be cloned.
VELTRANE_COMMON_EXPORT const QMap<unsigned short, const Common::IPacket *> &packetRegistry();

} // namespace Tx
} // namespace Veltrane
