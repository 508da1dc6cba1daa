#pragma once

#include "commonglobal.h"

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Veltrane {
namespace Common {

class Service;
class ServiceManagerPrivate;

// Registry of services by id. Starts them so that every dependency runs
// before the services that need it, and stops them in the reverse order.
// Not thread-safe: use it from one thread.
class VELTRANE_COMMON_EXPORT ServiceManager : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ServiceManager)

public:
    explicit ServiceManager(QObject *parent = nullptr);
    ~ServiceManager() override;

    bool registerService(QSharedPointer<Service> service);
    QWeakPointer<Service> getService(QString id) const;
    QList<QWeakPointer<Service>> getServices() const;

    bool startService(QString id);
    bool startServices();
    bool stopService(QString id);
    bool stopServices();

private:
    void resolveStartOrder();
    void visitDependencies(const QSharedPointer<Service> &service, QVector<QString> &order,
                           QVector<QString> &stack);

    QScopedPointer<ServiceManagerPrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
