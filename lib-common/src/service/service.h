#pragma once

#include "commonglobal.h"

#include <QString>
#include <QVector>

namespace Veltrane {
namespace Common {

// Base of a long-lived service managed by ServiceManager.
class VELTRANE_COMMON_EXPORT Service
{
public:
    enum StartupType : int {
        Disabled = 0,  // never started by ServiceManager::startServices
        Manual = 1,    // started on request only
        Automatic = 2, // started by ServiceManager::startServices
    };

    Service();
    Service(const Service &other);
    Service &operator=(const Service &other);
    virtual ~Service();

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QVector<QString> dependencies() const = 0;

    // Appends id unless it is already listed; true when appended.
    virtual bool addDependent(QString id);
    virtual QVector<QString> dependents() const;
    virtual StartupType startupType() const;
    virtual bool isRunning() const;

    virtual bool start() = 0;
    virtual bool stop() = 0;

protected:
    virtual void setStartupType(StartupType type);
    void setRunning(bool running);

private:
    QVector<QString> m_dependents;
    StartupType m_startupType = Disabled;
    bool m_running = false;
};

} // namespace Common
} // namespace Veltrane
