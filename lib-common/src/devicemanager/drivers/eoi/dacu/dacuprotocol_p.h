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
    // One frame read from the receive buffer, without taking its bytes.
    struct Reading
    {
        enum State { Incomplete, NotAFrame, Bad, Good };
        State state = Incomplete;
        quint16 sequence = 0;
        // Bytes from the sequence number through the checksum (Bad and Good).
        int length = 0;
        // The decoded packet (Good).
        std::unique_ptr<Common::IPacket> packet;
    };

    // Decodes the next frame of the receive buffer: the packet, or null.
    Common::IPacket *readFrame();
    // Reads the frame whose sequence number begins at `start`.
    Reading readAt(int start);
    // Whether a sync byte and a registered type byte stand at `index`.
    bool startsFrame(int index) const;
    // Whether `sequence` is the one after the frame delivered last.
    bool follows(quint16 sequence) const;

    // One handler per type of the registry, owned.
    std::map<int, std::unique_ptr<Common::IPacketHandler>> handlers;
    // Received bytes not yet consumed.
    Common::FieldBuffer receiveBuffer;
    // The working stream of both directions.
    DacuPacketStream stream;
    // The number of the next frame to be written.
    quint16 sequence = 0;
    // The sequence number of the frame delivered last, if any.
    bool hasDelivered = false;
    quint16 lastDelivered = 0;
};

} // namespace Dacu
} // namespace Veltrane
