#pragma once

#include "service/service.h"
#include "service/servicemanager.h"

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QWeakPointer>

namespace Veltrane {

class AppSettings;
class ClientChannel;
class ReceiverChannelModel;
class ReceiverModel;
class ScopeModel;
class StatusModel;
class AppDataPrivate;

// The application's shared state: owner of the settings, the service manager,
// the client channel and the models. Created once, on the GUI thread.
class AppData : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(AppData)

public:
    explicit AppData(QObject *parent = nullptr);
    ~AppData() override;

    QSharedPointer<ClientChannel> channel() const;
    QSharedPointer<AppSettings> settings() const;
    QWeakPointer<Common::ServiceManager> serviceManager() const;
    QSharedPointer<ReceiverModel> receiverModel() const;
    QSharedPointer<ReceiverChannelModel> receiverChannelModel() const;
    QSharedPointer<ScopeModel> scopeModel() const;
    QSharedPointer<StatusModel> statusModel() const;

    // The service registered under id, cast to T (unchecked: the id must name
    // a T); null when there is none or the manager is gone.
    template <class T>
    QSharedPointer<T> getService(const QString &id) const
    {
        const QSharedPointer<Common::ServiceManager> manager = serviceManager().toStrongRef();
        if (!manager)
            return QSharedPointer<T>();
        return manager->getService(id).toStrongRef().template staticCast<T>();
    }

public slots:
    void onConnected();
    void onDisconnected();
    void onStreamsStarted();
    void onStreamsStopped();

private:
    QScopedPointer<AppDataPrivate> d_ptr;
};

} // namespace Veltrane
