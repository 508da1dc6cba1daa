/*
 * Base-class constructors of the devices; building the first one registers the signals' argument
 * types with Qt, which a queued connection needs in order to copy them.
 */
#include "devicemanager/idevice.h"

#include <QMetaType>

namespace Veltrane {
namespace Common {

namespace {

// The spellings of the signal arguments, for queued delivery to other threads.
void registerDeviceMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QVector<QVector<double>>>("QVector<QVector<double> >");
        qRegisterMetaType<QVector<unsigned char>>("QVector<unsigned char>");
        // One pointer type goes in under two names because Qt looks up a queued argument by the
        // text of the signal's signature, and `changed` spells it unqualified.
        qRegisterMetaType<IDiscreteIoDevice *>("Veltrane::Common::IDiscreteIoDevice*");
        qRegisterMetaType<IDiscreteIoDevice *>("IDiscreteIoDevice*");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

IDevice::IDevice(QObject *parent) : QObject(nullptr)
{
    Q_UNUSED(parent)
    registerDeviceMetaTypes();
}

IDevice::~IDevice() = default;

IAdcDevice::IAdcDevice(QObject *parent) : IDevice(parent) {}

IAdcDevice::~IAdcDevice() = default;

IDiscreteIoDevice::IDiscreteIoDevice(QObject *parent) : IDevice(parent) {}

IDiscreteIoDevice::~IDiscreteIoDevice() = default;

} // namespace Common
} // namespace Veltrane
