#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacket.h"

#include <QMap>

namespace Veltrane {
namespace Dacu {

// The DACU registry: one prototype of each of the 22 packet classes of the
// protocol, by type number. Built once, never changed; the prototypes live as
// long as the library and serve only to be cloned.
VELTRANE_COMMON_EXPORT const QMap<unsigned int, const Common::IPacket *> &packetRegistry();

} // namespace Dacu
} // namespace Veltrane
