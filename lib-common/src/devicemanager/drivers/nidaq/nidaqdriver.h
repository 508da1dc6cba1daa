#pragma once

#include "commonglobal.h"
#include "devicemanager/idriver.h"

#include <QScopedPointer>

namespace Veltrane {
namespace Common {

class NiDaqDriverPrivate;

// National Instruments USB-6353 and USB-6255 devices through NI-DAQmx, loaded
// at run time: each device is offered as an NiDaqAdcDevice and an
// NiDaqDiscreteIoDevice under its NI-DAQmx name. Registered with the device
// manager as "NIDAQ" when the library loads.
class VELTRANE_COMMON_EXPORT NiDaqDriver : public IDriver
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(NiDaqDriver)

public:
    explicit NiDaqDriver(QObject *parent = nullptr);
    ~NiDaqDriver() override;

    QString name() const override;
    QString description() const override;
    // Adds the two devices of each newly found supported device and drops
    // those whose name the system no longer lists (all of them when the list
    // cannot be read). NI-DAQmx is bound by the first scan, and by each later
    // one while it is not.
    void findDevices() override;
    // In ascending device name.
    QVector<QSharedPointer<IDevice>> findType(IDevice::Type type) override;
    void createDevice(const QString &first, const QString &second,
                      const QString &third) const override;
    QList<IDriverOption *> options() const override;

private:
    QScopedPointer<NiDaqDriverPrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
