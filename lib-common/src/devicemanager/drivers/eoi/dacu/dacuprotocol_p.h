#pragma once

#include "devicemanager/drivers/eoi/dacu/packetstreams/dacupacketstream.h"
#include "devicemanager/fieldbuffer.h"
#include "devicemanager/ipacket.h"

#include <map>
#include <memory>

namespace Veltrane {
namespace Dacu {

class DacuProtocolPrivate
{
public:
    // Decodes the next frame of the receive buffer: the packet, or null.
    Common::IPacket *readFrame();

    // One handler per type of the registry, owned.
    std::map<int, std::unique_ptr<Common::IPacketHandler>> handlers;
    // Received bytes not yet consumed.
    Common::FieldBuffer receiveBuffer;
    // The working stream of both directions.
    DacuPacketStream stream;
    // The number of the next frame to be written.
    quint16 sequence = 0;
};

} // namespace Dacu
} // namespace Veltrane
