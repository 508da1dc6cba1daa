#pragma once

#include "commonglobal.h"
#include "devicemanager/idevice.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace Veltrane {
namespace Common {

// A configurable option of a driver; no driver of this library has one.
class IDriverOption;

// Abstract base of every driver: finds the cards of its kind and offers them
// as devices.
class VELTRANE_COMMON_EXPORT IDriver : public QObject
{
    Q_OBJECT

public:
    explicit IDriver(QObject *parent = nullptr);
    ~IDriver() override;

    // The key under which the driver is registered.
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // Scans for hardware and updates the driver's own device set: devices of
    // new hardware are added, those whose hardware is gone are dropped.
    virtual void findDevices() = 0;
    // The driver's present devices of one type.
    virtual QVector<QSharedPointer<IDevice>> findType(IDevice::Type type) = 0;
    virtual void createDevice(const QString &first, const QString &second,
                              const QString &third) const = 0;
    virtual QList<IDriverOption *> options() const = 0;
};

} // namespace Common
} // namespace Veltrane
