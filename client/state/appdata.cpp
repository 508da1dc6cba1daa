#include "state/appdata.h"

#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/appsettings.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "state/receiverstatusmodel.h"
#include "state/scopemodel.h"
#include "state/statusmodel.h"

namespace Veltrane {

class AppDataPrivate
{
public:
    QSharedPointer<Common::ServiceManager> serviceManager;
    QSharedPointer<ClientChannel> channel;
    QSharedPointer<AppSettings> settings;
    QSharedPointer<ReceiverModel> receiverModel;
    QSharedPointer<ReceiverChannelModel> receiverChannelModel;
    QSharedPointer<ReceiverStatusModel> receiverStatusModel;
    QSharedPointer<ScopeModel> scopeModel;
    QSharedPointer<StatusModel> statusModel;
    QMetaObject::Connection statusConnection;
};

AppData::AppData(QObject *parent) : QObject(parent), d_ptr(new AppDataPrivate)
{
    Q_D(AppData);
    d->settings = QSharedPointer<AppSettings>::create();
    d->serviceManager = QSharedPointer<Common::ServiceManager>::create();
    d->channel = QSharedPointer<ClientChannel>::create(d->serviceManager);
    // The models follow the channel's stream signals before this object does.
    d->receiverStatusModel = QSharedPointer<ReceiverStatusModel>::create(this);
    d->receiverModel = QSharedPointer<ReceiverModel>::create(this);
    d->receiverChannelModel = QSharedPointer<ReceiverChannelModel>::create(this);
    d->scopeModel = QSharedPointer<ScopeModel>::create(this);
    d->statusModel = QSharedPointer<StatusModel>::create();

    connect(d->channel.data(), &ClientChannel::onConnected, this, &AppData::onConnected);
    connect(d->channel.data(), &ClientChannel::onDisconnected, this, &AppData::onDisconnected);
    connect(d->channel.data(), &ClientChannel::onStreamsStarted, this, &AppData::onStreamsStarted);
    connect(d->channel.data(), &ClientChannel::onStreamsStopped, this, &AppData::onStreamsStopped);
}

AppData::~AppData()
{
    Q_D(AppData);
    d->channel->disconnectFromHost();
    // Reverse order of creation's ownership list: models first, manager last.
    d->statusModel.reset();
    d->scopeModel.reset();
    d->receiverStatusModel.reset();
    d->receiverChannelModel.reset();
    d->receiverModel.reset();
    d->settings.reset();
    d->channel.reset();
    d->serviceManager.reset();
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

QSharedPointer<ReceiverModel> AppData::receiverModel() const
{
    Q_D(const AppData);
    return d->receiverModel;
}

QSharedPointer<ReceiverChannelModel> AppData::receiverChannelModel() const
{
    Q_D(const AppData);
    return d->receiverChannelModel;
}

QSharedPointer<ScopeModel> AppData::scopeModel() const
{
    Q_D(const AppData);
    return d->scopeModel;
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
    d->receiverModel->load();
    d->receiverChannelModel->load();
    d->scopeModel->load();
}

void AppData::onStreamsStopped()
{
    Q_D(AppData);
    d->statusModel->reset();
}

} // namespace Veltrane
