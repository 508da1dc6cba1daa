/*
 * Holds the state shared by services: the running flag, the startup type and the list of
 * dependents. ServiceManager fills that list while it resolves the start order.
 */
#include "service/service.h"

namespace Veltrane {
namespace Common {

Service::Service() = default;
Service::Service(const Service &other) = default;
Service &Service::operator=(const Service &other) = default;
Service::~Service() = default;

// Resolving the order again repeats ids, which the search drops.
bool Service::addDependent(QString id)
{
    if (m_dependents.contains(id))
        return false;
    m_dependents.append(id);
    return true;
}

QVector<QString> Service::dependents() const { return m_dependents; }

Service::StartupType Service::startupType() const { return m_startupType; }

bool Service::isRunning() const { return m_running; }

void Service::setStartupType(StartupType type) { m_startupType = type; }

void Service::setRunning(bool running) { m_running = running; }

} // namespace Common
} // namespace Veltrane
