#include "service/servicemanager.h"
#include "service/servicemanager_p.h"
#include "service/service.h"

namespace Veltrane {
namespace Common {

ServiceManager::ServiceManager(QObject *parent)
    : QObject(parent), d_ptr(new ServiceManagerPrivate)
{
}

ServiceManager::~ServiceManager()
{
    stopServices();
}

bool ServiceManager::registerService(QSharedPointer<Service> service)
{
    Q_D(ServiceManager);
    if (!service)
        return false;
    const QString id = service->id();
    if (d->services.contains(id))
        return false;
    d->services.insert(id, service);
    d->orderDirty = true;
    return true;
}

QWeakPointer<Service> ServiceManager::getService(QString id) const
{
    Q_D(const ServiceManager);
    return d->services.value(id).toWeakRef();
}

QList<QWeakPointer<Service>> ServiceManager::getServices() const
{
    Q_D(const ServiceManager);
    QList<QWeakPointer<Service>> result;
    result.reserve(d->services.size());
    for (const QSharedPointer<Service> &service : d->services)
        result.append(service.toWeakRef());
    return result;
}

bool ServiceManager::startService(QString id)
{
    Q_D(ServiceManager);
    const QSharedPointer<Service> service = d->services.value(id);
    if (!service)
        return false;

    bool dependenciesRunning = true;
    for (const QString &dependency : service->dependencies()) {
        const QSharedPointer<Service> other = d->services.value(dependency);
        if (other && !other->isRunning())
            dependenciesRunning = false;
    }
    if (!dependenciesRunning)
        return false;
    return service->start();
}

bool ServiceManager::startServices()
{
    Q_D(ServiceManager);
    if (d->orderDirty)
        resolveStartOrder();

    bool result = true;
    const QVector<QString> order = d->startOrder;
    for (const QString &id : order) {
        const QSharedPointer<Service> service = d->services.value(id);
        if (service && service->startupType() == Service::Automatic)
            result = startService(id) && result;
    }
    return result;
}

bool ServiceManager::stopService(QString id)
{
    Q_D(ServiceManager);
    const QSharedPointer<Service> service = d->services.value(id);
    if (!service)
        return false;

    for (const QString &dependent : service->dependents()) {
        const QSharedPointer<Service> other = d->services.value(dependent);
        if (other && other->isRunning())
            return false;
    }
    return service->stop();
}

bool ServiceManager::stopServices()
{
    Q_D(ServiceManager);
    bool result = true;
    const QVector<QString> order = d->startOrder;
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        result = stopService(*it) && result;
    return result;
}

void ServiceManager::resolveStartOrder()
{
    Q_D(ServiceManager);
    QVector<QString> order;
    QVector<QString> stack;
    for (auto it = d->services.cbegin(); it != d->services.cend(); ++it) {
        if (!order.contains(it.key()))
            visitDependencies(it.value(), order, stack);
    }
    d->startOrder = order;
    d->orderDirty = false;
}

void ServiceManager::visitDependencies(const QSharedPointer<Service> &service,
                                       QVector<QString> &order, QVector<QString> &stack)
{
    Q_D(ServiceManager);
    const QString id = service->id();
    stack.append(id);
    for (const QString &dependencyId : service->dependencies()) {
        const QSharedPointer<Service> dependency = d->services.value(dependencyId);
        if (!dependency)
            continue;
        if (!order.contains(dependencyId)) {
            if (stack.contains(dependencyId)) {
                // A programming error of whoever registered the services; fatal in every build.
                qt_assert_x("Service Dependency Resolution",
                            "Circular dependency found when resolving dependencies!", __FILE__,
                            __LINE__);
            }
            visitDependencies(dependency, order, stack);
        }
        dependency->addDependent(id);
    }
    order.append(id);
    stack.removeLast();
}

} // namespace Common
} // namespace Veltrane
