#include "state/appdata.h"

#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/appsettings.h"
#include "state/statusmodel.h"

namespace Veltrane {

class AppDataPrivate
{
public:
    QSharedPointer<Common::ServiceManager> serviceManager;
    QSharedPointer<ClientChannel> channel;
    QSharedPointer<AppSettings> settings;
    QSharedPointer<StatusModel> statusModel;
    QMetaObject::Connection statusConnection;
    bool shutDown = false;
};

AppData::AppData(QObject *parent) : QObject(parent), d_ptr(new AppDataPrivate)
{
    Q_D(AppData);
    d->settings = QSharedPointer<AppSettings>::create();
    d->serviceManager = QSharedPointer<Common::ServiceManager>::create();
    d->channel = QSharedPointer<ClientChannel>::create(d->serviceManager);
    d->statusModel = QSharedPointer<StatusModel>::create();

    connect(d->channel.data(), &ClientChannel::onConnected, this, &AppData::onConnected);
    connect(d->channel.data(), &ClientChannel::onDisconnected, this, &AppData::onDisconnected);
    connect(d->channel.data(), &ClientChannel::onStreamsStarted, this, &AppData::onStreamsStarted);
    connect(d->channel.data(), &ClientChannel::onStreamsStopped, this, &AppData::onStreamsStopped);
}

AppData::~AppData()
{
    Q_D(AppData);
    if (!d->shutDown) {
        // Receivers reach this object through a holder being cleared now.
        d->channel->disconnect();
        shutdown();
    }
    // Reverse order of creation's ownership list: models first, manager last.
    d->statusModel.reset();
    d->settings.reset();
    d->channel.reset();
    d->serviceManager.reset();
}

void AppData::shutdown()
{
    Q_D(AppData);
    if (d->shutDown)
        return;
    d->shutDown = true;
    d->channel->shutdown();
    disconnect(d->statusConnection);
    d->statusConnection = QMetaObject::Connection();

    d->serviceManager->stopServices();
    // Services never started (or registered late) are stopped too, so that
    // every call in flight is cancelled; then the manager lets them go.
    for (const QWeakPointer<Common::Service> &weak : d->serviceManager->getServices()) {
        const QSharedPointer<Common::Service> service = weak.toStrongRef();
        if (!service)
            continue;
        service->stop();
        d->serviceManager->unregisterService(service->id());
    }
}

bool AppData::isShutDown() const
{
    Q_D(const AppData);
    return d->shutDown;
}

QSharedPointer<ClientChannel> AppData::channel() const
{
    Q_D(const AppData);
    return d->channel;
}

QSharedPointer<AppSettings> AppData::settings() const
{
    Q_D(const AppData);
    return d->settings;
}

QWeakPointer<Common::ServiceManager> AppData::serviceManager() const
{
    Q_D(const AppData);
    return d->serviceManager;
}

QSharedPointer<StatusModel> AppData::statusModel() const
{
    Q_D(const AppData);
    return d->statusModel;
}

void AppData::onConnected()
{
    Q_D(AppData);
    const auto status = getService<StatusClientService>(StatusClientService::serviceId());
    if (!status)
        return;
    // One connection however often the channel reconnects.
    disconnect(d->statusConnection);
    d->statusConnection =
        connect(status.data(), &StatusClientService::statusReceived, d->statusModel.data(),
                &StatusModel::onStatus, Qt::QueuedConnection);
}

void AppData::onDisconnected()
{
    Q_D(AppData);
    disconnect(d->statusConnection);
    d->statusConnection = QMetaObject::Connection();
}

void AppData::onStreamsStarted()
{
    Q_D(AppData);
    d->statusModel->reset();
}

void AppData::onStreamsStopped()
{
    Q_D(AppData);
    d->statusModel->reset();
}

} // namespace Veltrane
