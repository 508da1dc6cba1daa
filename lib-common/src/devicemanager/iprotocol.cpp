/*
 * Hands a decoded packet to its listeners, class-wide ones first, then those of the protocol
 * object.
 */
#include "devicemanager/iprotocol.h"

namespace Veltrane {
namespace Common {

IProtocol::IProtocol() = default;

IProtocol::~IProtocol() = default;

IPacketPointer IProtocol::dispatchPacket(QObject *sender, IPacket *packet)
{
    const IPacketPointer pointer(packet);
    // A null packet reaches no handler and comes back as null.
    if (!pointer)
        return pointer;
    pointer->handler()->distribute(sender, pointer);
    if (IPacketHandler *own = packetHandler(static_cast<int>(pointer->type())))
        own->distribute(sender, pointer);
    return pointer;
}

} // namespace Common
} // namespace Veltrane
