#include "devicemanager/drivers/accesio/accesiodriver.h"
#include "devicemanager/drivers/accesio/accesiodriver_p.h"
#include "devicemanager/drivers/accesio/accesioadcdevice.h"
#include "devicemanager/devicemanager.h"
#include "devicemanager/driverregistration.h"

namespace Veltrane {
namespace Common {

namespace {

// The driver is never deleted: nothing of it, its devices or their threads
// is torn down after main() returns, when other threads may be gone.
void registerAccesIoDriver()
{
    static IDriver *const driver = new AccesIoDriver;
    DeviceManager::instance()->registerDriver(driver);
}

const DriverRegistration registration(registerAccesIoDriver, "AccesIoDriver");

} // namespace

AccesIoDriver::AccesIoDriver(QObject *parent) : IDriver(parent), d_ptr(new AccesIoDriverPrivate) {}

AccesIoDriver::~AccesIoDriver() = default;

QString AccesIoDriver::name() const
{
    return QStringLiteral("ACCESIO");
}

QString AccesIoDriver::description() const
{
    return QStringLiteral("Acces IO WDM ADC Driver");
}

void AccesIoDriver::findDevices()
{
    Q_D(AccesIoDriver);
    if (!d->library.loadLibrary())
        return;
    // Card counts beyond int are no real card set.
    const int count = int(qMin<unsigned long>(d->library.getNumCards(), 0x7FFFFFFF));
    for (auto it = d->devices.lowerBound(count); it != d->devices.end();)
        it = d->devices.erase(it);
    for (int card = 0; card < count; ++card) {
        if (!d->devices.contains(card))
            d->devices.insert(card, QSharedPointer<IDevice>(new AccesIoAdcDevice(card)));
    }
}

QVector<QSharedPointer<IDevice>> AccesIoDriver::findType(IDevice::Type type)
{
    Q_D(AccesIoDriver);
    QVector<QSharedPointer<IDevice>> devices;
    for (const QSharedPointer<IDevice> &device : qAsConst(d->devices)) {
        if (device->type() == type)
            devices.append(device);
    }
    return devices;
}

void AccesIoDriver::createDevice(const QString &first, const QString &second,
                                 const QString &third) const
{
    Q_UNUSED(first)
    Q_UNUSED(second)
    Q_UNUSED(third)
}

QList<IDriverOption *> AccesIoDriver::options() const
{
    return {};
}

} // namespace Common
} // namespace Veltrane
