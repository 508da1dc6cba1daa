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
// Lookups and registrations may come from any thread; starting and stopping
// belong to the thread that owns the services. A service's start() and stop()
// run outside the registry's lock and may look other services up.
class VELTRANE_COMMON_EXPORT ServiceManager : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ServiceManager)

public:
    explicit ServiceManager(QObject *parent = nullptr);
    ~ServiceManager() override;

    bool registerService(QSharedPointer<Service> service);
    // Drops the manager's reference to the service registered under id (it
    // is not stopped); false when there is none.
    bool unregisterService(QString id);
    QWeakPointer<Service> getService(QString id) const;
    QList<QWeakPointer<Service>> getServices() const;

    bool startService(QString id);
    bool startServices();
    bool stopService(QString id);
    bool stopServices();

private:
    QSharedPointer<Service> service(const QString &id) const;
    void resolveStartOrder();
    void visitDependencies(const QSharedPointer<Service> &service, QVector<QString> &order,
                           QVector<QString> &stack);

    QScopedPointer<ServiceManagerPrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
