#pragma once

#include "commonglobal.h"
#include "devicemanager/idevice.h"

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QVector>

namespace Veltrane {
namespace Common {

class IDriver;
class DeviceManagerPrivate;

// The one process-wide device manager. Knows the registered drivers by name,
// asks them all to scan and gathers their devices by type, always in ascending
// order of driver name. Drivers register themselves while the library loads
// (DriverRegistration). Takes no lock: scans and queries belong to one thread.
//
// The manager does not own the drivers: it never deletes or parents them, so a
// driver must outlive its registration (a function-local static serves).
class VELTRANE_COMMON_EXPORT DeviceManager : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(DeviceManager)

public:
    // Made on the first call (thread-safe), destroyed at process exit.
    static DeviceManager *instance();

    ~DeviceManager() override;

    // The concatenation, in ascending driver-name order, of every driver's
    // devices of that type.
    QVector<QSharedPointer<IDevice>> findType(IDevice::Type type) const;

public slots:
    // Stores the driver under its name; a driver of a name already present
    // replaces the stored one (which stays alive, unregistered). A null driver
    // is a programming error.
    bool registerDriver(IDriver *driver);
    // Calls findDevices() of every registered driver, in ascending name order.
    void scanForDevices();

private:
    explicit DeviceManager(QObject *parent = nullptr);

    QScopedPointer<DeviceManagerPrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
