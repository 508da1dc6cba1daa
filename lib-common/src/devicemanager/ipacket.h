#pragma once

#include "commonglobal.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <typeinfo>

namespace Veltrane {
namespace Common {

class IPacket;
class IPacketHandler;
class IPacketStream;

// The handle in which every decoded packet travels. The packet has no parent:
// the last holder of the pointer ends its life.
using IPacketPointer = QSharedPointer<IPacket>;

// Registers IPacketPointer with Qt's meta-type system under every spelling that
// signal and slot signatures use ("Veltrane::Common::IPacketPointer",
// "Common::IPacketPointer", "IPacketPointer"), so that onPacket can be delivered
// queued to another thread. Done once per process; cheap to call again.
VELTRANE_COMMON_EXPORT void registerPacketMetaTypes();

// Abstract base of every protocol packet.
class VELTRANE_COMMON_EXPORT IPacket : public QObject
{
    Q_OBJECT

public:
    IPacket();
    ~IPacket() override;

    // A new packet of the same class, owned by the caller. Field values are
    // not copied: readers clone a prototype and then read into the copy.
    virtual IPacket *clone() const = 0;
    // The handler of the packet's class, shared by all packets of that class;
    // never null.
    virtual IPacketHandler *handler() = 0;
    // The packet's type number (opcode, tag) in its protocol.
    virtual unsigned int type() const = 0;
    // Empty for every packet of this library.
    virtual QString uri();
    // The display name of the class, such as "Jog Command".
    virtual QString name() = 0;
    // -1 for a null stream, nothing written; otherwise appends the fields in
    // their fixed order and answers 0.
    virtual int write(IPacketStream *stream) const = 0;
    // -1 for a null stream or when a field cannot be taken from it; 0 when all
    // fields were read.
    virtual int read(IPacketStream *stream) = 0;
    // Multi-line text of the packet and its fields, each line ended by "\r\n".
    virtual QString dump() = 0;
};

// Tells listeners of packets. A class handler is told of every packet of its
// class decoded by any protocol object; a protocol object keeps one handler per
// type number for its own packets.
class VELTRANE_COMMON_EXPORT IPacketHandler : public QObject
{
    Q_OBJECT

public:
    IPacketHandler();
    ~IPacketHandler() override;

    // Emits onPacket with the same arguments, in the calling thread.
    virtual void distribute(QObject *sender, IPacketPointer packet);

    // The process-wide class handler for the packet class `packetClass`: made on
    // the first call (thread-safe), the same object for every later call from
    // any module, kept until the library is unloaded. Packet templates answer
    // it from handler(); classPacketHandler<T>() below caches it per class.
    static IPacketHandler *classHandler(const std::type_info &packetClass);

signals:
    // `sender` is whatever the caller of readPacket named as the source of the
    // bytes (typically the port or socket); it may be null.
    void onPacket(QObject *sender, IPacketPointer packet);
};

// The class handler of packet class T (see IPacketHandler::classHandler).
template <class T>
IPacketHandler *classPacketHandler()
{
    static IPacketHandler *const theHandler = IPacketHandler::classHandler(typeid(T));
    return theHandler;
}

} // namespace Common
} // namespace Veltrane
