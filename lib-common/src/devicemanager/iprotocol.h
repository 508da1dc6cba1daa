#pragma once

#include "commonglobal.h"
#include "devicemanager/ipacket.h"

#include <QByteArray>

class QObject;

namespace Veltrane {
namespace Common {

// Frames packets into bytes and turns received bytes back into packets. The
// caller owns the byte stream (serial port, socket) and the thread: it feeds
// what it receives to readPacket and sends what writePacket answers.
//
// A concrete protocol derives from QObject and IProtocol, in that order, takes
// an optional parent in its constructor and declares readPacket and
// writePacket also as slots. One protocol object is used by one thread at a
// time.
class VELTRANE_COMMON_EXPORT IProtocol
{
public:
    IProtocol();
    virtual ~IProtocol();

    // The handler this object keeps for one packet type number; null when it
    // keeps none for that number.
    virtual IPacketHandler *packetHandler(int type) = 0;
    // Offered the bytes received from the device; answers the next complete,
    // valid packet, already told to its handlers, or null. Never throws.
    virtual IPacketPointer readPacket(QObject *sender, QByteArray &data) = 0;
    // The complete frame of one packet, ready to be sent.
    virtual QByteArray writePacket(QObject *sender, const IPacket *packet) = 0;

protected:
    // The common read path for a packet that a frame reader produced (it may be
    // null): takes ownership, tells the packet's class handler, then this
    // object's handler for the packet's type when there is one, and answers the
    // pointer. Listeners connected directly run before it returns.
    IPacketPointer dispatchPacket(QObject *sender, IPacket *packet);

    IProtocol(const IProtocol &) = default;
    IProtocol &operator=(const IProtocol &) = default;
};

} // namespace Common
} // namespace Veltrane
