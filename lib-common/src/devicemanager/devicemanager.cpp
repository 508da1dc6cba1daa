/*
 * Keeps the registered drivers in a map sorted by name and passes scans and device queries on to
 * each of them.
 */
#include "devicemanager/devicemanager.h"
#include "devicemanager/devicemanager_p.h"
#include "devicemanager/idriver.h"

namespace Veltrane {
namespace Common {

DeviceManager *DeviceManager::instance()
{
    static DeviceManager manager;
    return &manager;
}

DeviceManager::DeviceManager(QObject *parent) : QObject(parent), d_ptr(new DeviceManagerPrivate) {}

// Defined here, where DeviceManagerPrivate is complete, because QScopedPointer needs the full type
// to delete it.
DeviceManager::~DeviceManager() = default;

bool DeviceManager::registerDriver(IDriver *driver)
{
    Q_D(DeviceManager);
    Q_ASSERT_X(driver, "DeviceManager::registerDriver(...)", "Bad driver supplied!");
    // Still needed after the assertion, which is compiled out of release builds.
    if (!driver)
        return false;
    d->drivers.insert(driver->name(), driver);
    return true;
}

void DeviceManager::scanForDevices()
{
    Q_D(DeviceManager);
    // A copy: a driver's scan may register further drivers.
    const QMap<QString, IDriver *> drivers = d->drivers;
    for (IDriver *driver : drivers)
        driver->findDevices();
}

QVector<QSharedPointer<IDevice>> DeviceManager::findType(IDevice::Type type) const
{
    Q_D(const DeviceManager);
    QVector<QSharedPointer<IDevice>> devices;
    // Drivers without a matching device simply add nothing to the result.
    for (IDriver *driver : d->drivers)
        devices += driver->findType(type);
    return devices;
}

} // namespace Common
} // namespace Veltrane
