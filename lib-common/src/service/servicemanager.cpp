/*
 * Keeps services by id and starts and stops them in dependency order. Registering or unregistering
 * marks the order dirty; the next startServices resolves it again, depth first, and records on
 * each dependency who needs it, which stopService later consults. Starting and stopping copy what
 * they need under the lock and release it before calling the service, because the lock is not
 * recursive and start() or stop() may look up other services.
 */
#include "service/servicemanager.h"
#include "service/servicemanager_p.h"
#include "service/service.h"

#include <mutex>

namespace Veltrane {
namespace Common {

ServiceManager::ServiceManager(QObject *parent)
    : QObject(parent), d_ptr(new ServiceManagerPrivate)
{
}

ServiceManager::~ServiceManager()
{
    // Runs in the destructor's body, while d_ptr still holds the services and their order.
    stopServices();
}

bool ServiceManager::registerService(QSharedPointer<Service> service)
{
    Q_D(ServiceManager);
    if (!service)
        return false;
    const QString id = service->id();
    std::unique_lock<std::shared_mutex> lock(d->lock);
    if (d->services.contains(id))
        return false;
    d->services.insert(id, service);
    d->orderDirty = true;
    return true;
}

bool ServiceManager::unregisterService(QString id)
{
    Q_D(ServiceManager);
    QSharedPointer<Service> removed;
    {
        std::unique_lock<std::shared_mutex> lock(d->lock);
        removed = d->services.take(id);
        if (!removed)
            return false;
        d->orderDirty = true;
    }
    // The last reference may go here: outside the lock, so that the service's
    // destructor may still look others up.
    removed.reset();
    return true;
}

QWeakPointer<Service> ServiceManager::getService(QString id) const
{
    Q_D(const ServiceManager);
    // No strong copy on the way: on another thread it could be the last
    // reference once the service is unregistered, and destroy it there.
    std::shared_lock<std::shared_mutex> lock(d->lock);
    const auto it = d->services.constFind(id);
    return it == d->services.cend() ? QWeakPointer<Service>() : it.value().toWeakRef();
}

QList<QWeakPointer<Service>> ServiceManager::getServices() const
{
    Q_D(const ServiceManager);
    std::shared_lock<std::shared_mutex> lock(d->lock);
    QList<QWeakPointer<Service>> result;
    result.reserve(d->services.size());
    for (const QSharedPointer<Service> &service : d->services)
        result.append(service.toWeakRef());
    return result;
}

QSharedPointer<Service> ServiceManager::service(const QString &id) const
{
    Q_D(const ServiceManager);
    std::shared_lock<std::shared_mutex> lock(d->lock);
    // The strong copy, null for an unknown id, keeps the service alive for the caller once the
    // lock is released.
    return d->services.value(id);
}

bool ServiceManager::startService(QString id)
{
    const QSharedPointer<Service> started = service(id);
    if (!started)
        return false;

    // A registered dependency must already be running, since nothing is started on its behalf
    // here. One that is not registered does not hold the start back.
    bool dependenciesRunning = true;
    for (const QString &dependency : started->dependencies()) {
        const QSharedPointer<Service> other = service(dependency);
        if (other && !other->isRunning())
            dependenciesRunning = false;
    }
    if (!dependenciesRunning)
        return false;
    return started->start();
}

bool ServiceManager::startServices()
{
    Q_D(ServiceManager);
    QVector<QString> order;
    {
        // A write lock from the outset: resolving rewrites the order, and a shared lock cannot be
        // upgraded.
        std::unique_lock<std::shared_mutex> lock(d->lock);
        if (d->orderDirty)
            resolveStartOrder();
        order = d->startOrder;
    }

    // In the loop the call stands left of &&, so a failed start does not skip the services after
    // it but still makes the result false.
    bool result = true;
    for (const QString &id : order) {
        const QSharedPointer<Service> candidate = service(id);
        if (candidate && candidate->startupType() == Service::Automatic)
            result = startService(id) && result;
    }
    return result;
}

bool ServiceManager::stopService(QString id)
{
    const QSharedPointer<Service> stopped = service(id);
    if (!stopped)
        return false;

    for (const QString &dependent : stopped->dependents()) {
        const QSharedPointer<Service> other = service(dependent);
        if (other && other->isRunning())
            return false;
    }
    return stopped->stop();
}

bool ServiceManager::stopServices()
{
    Q_D(ServiceManager);
    QVector<QString> order;
    {
        std::shared_lock<std::shared_mutex> lock(d->lock);
        order = d->startOrder;
    }
    bool result = true;
    // With the order b, a, where a needs b, a stops first and then no longer blocks b in
    // stopService.
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        result = stopService(*it) && result;
    return result;
}

// Under the write lock.
void ServiceManager::resolveStartOrder()
{
    Q_D(ServiceManager);
    QVector<QString> order;
    QVector<QString> stack;
    // If a needs b, visiting a appends b and then a, so b is skipped when its own turn comes.
    for (auto it = d->services.cbegin(); it != d->services.cend(); ++it) {
        if (!order.contains(it.key()))
            visitDependencies(it.value(), order, stack);
    }
    d->startOrder = order;
    d->orderDirty = false;
}

// Under the write lock.
void ServiceManager::visitDependencies(const QSharedPointer<Service> &service,
                                       QVector<QString> &order, QVector<QString> &stack)
{
    Q_D(ServiceManager);
    const QString id = service->id();
    // The stack holds the chain of services still being visited. Meeting one of them again before
    // it has entered the order means a cycle.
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
        // Done for a dependency already in the order too, so that it learns of every dependent and
        // not just the first one visited.
        dependency->addDependent(id);
    }
    // Appended after the loop, when the registered dependencies are all in the order.
    order.append(id);
    stack.removeLast();
}

} // namespace Common
} // namespace Veltrane
