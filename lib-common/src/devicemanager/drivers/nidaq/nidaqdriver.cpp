/*
 * Keeps a table of supported NI-DAQmx devices and answers queries by device type from it. A scan
 * lists the device names, reads the product type of each, adds two device objects for a supported
 * one and removes the entries whose name is gone. Queries read only this table, so they find
 * nothing until a scan has filled it.
 */
#include "devicemanager/drivers/nidaq/nidaqdriver.h"
#include "devicemanager/drivers/nidaq/nidaqdriver_p.h"
#include "devicemanager/drivers/nidaq/nidaqadcdevice.h"
#include "devicemanager/drivers/nidaq/nidaqdiscreteiodevice.h"
#include "devicemanager/devicemanager.h"
#include "devicemanager/driverregistration.h"

#include <QSet>

namespace Veltrane {
namespace Common {

namespace {

// The driver is never deleted: no task is stopped or cleared after main()
// returns, when NI-DAQmx may be going away.
void registerNiDaqDriver()
{
    static IDriver *const driver = new NiDaqDriver;
    DeviceManager::instance()->registerDriver(driver);
}

const DriverRegistration registration(registerNiDaqDriver, "NiDaqDriver");

bool isSupported(const QByteArray &productType)
{
    // The match is exact. A failed read gives an empty text, which matches neither, so that device
    // is skipped.
    return productType == "USB-6353" || productType == "USB-6255";
}

} // namespace

// The library is bound at the first scan, not here: the driver is made while
// the shared library loads, when loading another library is not allowed.
NiDaqDriver::NiDaqDriver(QObject *parent) : IDriver(parent), d_ptr(new NiDaqDriverPrivate) {}

// Defined here because QScopedPointer needs the complete private class to delete it, and the
// header only declares that class.
NiDaqDriver::~NiDaqDriver() = default;

QString NiDaqDriver::name() const
{
    return QStringLiteral("NIDAQ");
}

QString NiDaqDriver::description() const
{
    return QStringLiteral("National Instruments DAQ Driver");
}

void NiDaqDriver::findDevices()
{
    Q_D(NiDaqDriver);
    if (!d->library.isBound())
        d->library.loadLibrary();
    const NiDaqmxLibrary &library = d->library;
    const QStringList names = NiDaqmxLibrary::splitList(QString::fromLocal8Bit(
        NiDaqmxLibrary::readText([&library](char *data, NiDaqmxLibrary::uInt32 size) {
            return library.getSysDevNames(data, size);
        })));

    for (const QString &name : names) {
        const QByteArray device = name.toLocal8Bit();
        const QByteArray productType =
            NiDaqmxLibrary::readText([&](char *data, NiDaqmxLibrary::uInt32 size) {
                return library.getDevProductType(device.constData(), data, size);
            });
        // The map accepts duplicate keys, so without the contains() test each scan would add
        // another pair. A known device keeps its objects.
        if (isSupported(productType) && !d->devices.contains(name)) {
            d->devices.insert(name, QSharedPointer<IDevice>(new NiDaqAdcDevice(name)));
            d->devices.insert(name, QSharedPointer<IDevice>(new NiDaqDiscreteIoDevice(name)));
        }
    }

    // Removal goes by name alone: with Dev1 and Dev2 stored and only Dev1 listed, both Dev2
    // entries go, while a listed device whose product type cannot be read stays.
    const QSet<QString> present(names.cbegin(), names.cend());
    for (auto it = d->devices.begin(); it != d->devices.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = d->devices.erase(it);
    }
}

QVector<QSharedPointer<IDevice>> NiDaqDriver::findType(IDevice::Type type)
{
    Q_D(NiDaqDriver);
    QVector<QSharedPointer<IDevice>> devices;
    for (const QSharedPointer<IDevice> &device : qAsConst(d->devices)) {
        // The caller shares ownership, so a device handed out here outlives its removal by a later
        // scan.
        if (device->type() == type)
            devices.append(device);
    }
    return devices;
}

void NiDaqDriver::createDevice(const QString &first, const QString &second,
                               const QString &third) const
{
    Q_UNUSED(first)
    Q_UNUSED(second)
    Q_UNUSED(third)
}

QList<IDriverOption *> NiDaqDriver::options() const
{
    return {};
}

} // namespace Common
} // namespace Veltrane
