#include "devicemanager/ipacket.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <string>

namespace Veltrane {
namespace Common {

void registerPacketMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<IPacketPointer>("Veltrane::Common::IPacketPointer");
        qRegisterMetaType<IPacketPointer>("Common::IPacketPointer");
        qRegisterMetaType<IPacketPointer>("IPacketPointer");
        return true;
    }();
    Q_UNUSED(registered)
}

IPacket::IPacket() : QObject(nullptr)
{
    registerPacketMetaTypes();
}

IPacket::~IPacket() = default;

QString IPacket::uri()
{
    return QString();
}

IPacketHandler::IPacketHandler() : QObject(nullptr)
{
    registerPacketMetaTypes();
}

IPacketHandler::~IPacketHandler() = default;

void IPacketHandler::distribute(QObject *sender, IPacketPointer packet)
{
    emit onPacket(sender, packet);
}

IPacketHandler *IPacketHandler::classHandler(const std::type_info &packetClass)
{
    // Keyed by the class's mangled name rather than its type_info object: a
    // program and the library may each hold their own type_info of one class.
    // GCC marks names local to one module with a leading '*'.
    const char *name = packetClass.name();
    if (*name == '*')
        ++name;

    static QMutex mutex;
    static std::map<std::string, std::unique_ptr<IPacketHandler>> handlers;
    QMutexLocker locker(&mutex);
    std::unique_ptr<IPacketHandler> &handler = handlers[name];
    if (!handler)
        handler.reset(new IPacketHandler);
    return handler.get();
}

} // namespace Common
} // namespace Veltrane
