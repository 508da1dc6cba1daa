#pragma once

#include "commonglobal.h"
#include "devicemanager/idriver.h"

#include <QScopedPointer>

namespace Veltrane {
namespace Common {

class AccesIoDriverPrivate;

// ACCES I/O analog-input cards through the vendor's AIOWDM library, loaded at
// run time: one AccesIoAdcDevice per card. Registered with the device manager
// as "ACCESIO" when the library loads.
class VELTRANE_COMMON_EXPORT AccesIoDriver : public IDriver
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(AccesIoDriver)

public:
    explicit AccesIoDriver(QObject *parent = nullptr);
    ~AccesIoDriver() override;

    QString name() const override;
    QString description() const override;
    // Keeps the devices of cards still present, adds devices for new card
    // indexes and drops those from the card count upwards. Without the vendor
    // library nothing changes.
    void findDevices() override;
    // In ascending card index.
    QVector<QSharedPointer<IDevice>> findType(IDevice::Type type) override;
    void createDevice(const QString &first, const QString &second,
                      const QString &third) const override;
    QList<IDriverOption *> options() const override;

private:
    QScopedPointer<AccesIoDriverPrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
