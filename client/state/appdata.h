#pragma once

#include "service/service.h"
#include "service/servicemanager.h"

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class QThreadPool;

namespace Veltrane {

class AppSettings;
class ClientChannel;
class DehydratorModel;
class DesignateModel;
class FrequencyBandModel;
class InputManager;
class LogListModel;
class ReceiverChannelModel;
class ReceiverModel;
class ScopeModel;
class SearchModel;
class ServerModel;
class SlaveModel;
class StatusModel;
class AppDataPrivate;

// The application's shared state: owner of the settings, the service manager,
// the client channel and the models. Created once, on the GUI thread.
//
// The main window ends it with shutdown() while the event loop still runs;
// the destructor does the same when shutdown() was not called, but first cuts
// every receiver of the channel's signals, as they may be half destroyed.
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
    QSharedPointer<InputManager> inputManager() const;
    QSharedPointer<DehydratorModel> dehydratorModel() const;
    QSharedPointer<DesignateModel> designateModel() const;
    QSharedPointer<FrequencyBandModel> frequencyBandModel() const;
    QSharedPointer<LogListModel> logListModel() const;
    QSharedPointer<ReceiverModel> receiverModel() const;
    QSharedPointer<ReceiverChannelModel> receiverChannelModel() const;
    QSharedPointer<ScopeModel> scopeModel() const;
    QSharedPointer<SearchModel> searchModel() const;
    QSharedPointer<ServerModel> serverModel() const;
    QSharedPointer<SlaveModel> slaveModel() const;
    QSharedPointer<StatusModel> statusModel() const;

    // The thread pool of the operator's commands that run in the background
    // (auto-stow). It is not the global pool, which the file transfers fill,
    // and it has no thread limit: a command never waits for another run.
    QThreadPool *commandPool() const;

    // Disconnects the channel (its signals still reach the models), stops the
    // streams, ends the completion-queue thread, stops the services (which
    // cancels their calls in flight, those of the background tasks too) and
    // releases them from the service manager, then waits for the global
    // thread pool and the command pool, here on the GUI thread.
    // Afterwards getService gives null and the channel connects no more.
    // Idempotent.
    void shutdown();
    bool isShutDown() const;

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
