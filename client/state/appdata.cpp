#include "state/appdata.h"

#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/appsettings.h"
#include "state/dehydratormodel.h"
#include "state/designatemodel.h"
#include "state/frequencybandmodel.h"
#include "state/guipacing.h"
#include "state/inputmanager.h"
#include "state/loglistmodel.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "state/receiverstatusmodel.h"
#include "state/scopemodel.h"
#include "state/searchmodel.h"
#include "state/servermodel.h"
#include "state/slavemodel.h"
#include "state/statusbatch.h"
#include "state/statusmodel.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <limits>

namespace Veltrane {

class AppDataPrivate
{
public:
    QSharedPointer<Common::ServiceManager> serviceManager;
    QSharedPointer<ClientChannel> channel;
    QSharedPointer<AppSettings> settings;
    QSharedPointer<InputManager> inputManager;
    QSharedPointer<DehydratorModel> dehydratorModel;
    QSharedPointer<DesignateModel> designateModel;
    QSharedPointer<FrequencyBandModel> frequencyBandModel;
    QSharedPointer<LogListModel> logListModel;
    QSharedPointer<ReceiverModel> receiverModel;
    QSharedPointer<ReceiverChannelModel> receiverChannelModel;
    QSharedPointer<ReceiverStatusModel> receiverStatusModel;
    QSharedPointer<ScopeModel> scopeModel;
    QSharedPointer<SearchModel> searchModel;
    QSharedPointer<ServerModel> serverModel;
    QSharedPointer<SlaveModel> slaveModel;
    QSharedPointer<StatusModel> statusModel;
    StatusBatch statusBatch;
    const QScopedPointer<QThreadPool> commandPool{new QThreadPool};
    bool shutDown = false;

    // The status stream into the status model, from now on: opened
    // before the streams start, so that none of their first statuses is
    // missed.
    void openStatusStream(const AppData *appData)
    {
        statusBatch.open(appData->getService<StatusClientService>(StatusClientService::serviceId()).data(),
                         statusModel.data());
    }
};

AppData::AppData(QObject *parent) : QObject(parent), d_ptr(new AppDataPrivate)
{
    Q_D(AppData);
    d->commandPool->setMaxThreadCount(std::numeric_limits<int>::max());
    d->settings = QSharedPointer<AppSettings>::create();
    d->serviceManager = QSharedPointer<Common::ServiceManager>::create();
    d->channel = QSharedPointer<ClientChannel>::create(d->serviceManager);
    // The models connect to the channel themselves, before AppData does:
    // theirs run first when the streams start.
    d->dehydratorModel = QSharedPointer<DehydratorModel>::create(this);
    d->designateModel = QSharedPointer<DesignateModel>::create(this);
    d->frequencyBandModel = QSharedPointer<FrequencyBandModel>::create(this);
    d->receiverStatusModel = QSharedPointer<ReceiverStatusModel>::create(this);
    d->receiverModel = QSharedPointer<ReceiverModel>::create(this);
    d->receiverChannelModel = QSharedPointer<ReceiverChannelModel>::create(this);
    d->logListModel = QSharedPointer<LogListModel>::create(this);
    d->scopeModel = QSharedPointer<ScopeModel>::create(this);
    d->searchModel = QSharedPointer<SearchModel>::create(this);
    d->serverModel = QSharedPointer<ServerModel>::create();
    d->slaveModel = QSharedPointer<SlaveModel>::create(this);
    d->statusModel = QSharedPointer<StatusModel>::create();
    d->inputManager = QSharedPointer<InputManager>::create(this);

    // The Auth service checks its token against the controller's clock,
    // which lags by up to a batch of statuses.
    d->channel->setControllerClock(
        [model = d->statusModel.toWeakRef()] {
            const QSharedPointer<StatusModel> strong = model.toStrongRef();
            return strong ? strong->controllerTimeNow() : 0;
        },
        GuiPacing::StatusBatchMs);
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
    d->slaveModel.reset();
    d->serverModel.reset();
    d->searchModel.reset();
    d->scopeModel.reset();
    d->receiverStatusModel.reset();
    d->receiverChannelModel.reset();
    d->receiverModel.reset();
    d->logListModel.reset();
    d->frequencyBandModel.reset();
    d->designateModel.reset();
    d->dehydratorModel.reset();
    d->inputManager.reset();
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
    d->statusBatch.close();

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

    // The background tasks' calls were cancelled with their services: they
    // end now. What they hand back to this thread (services, this object)
    // is let go of here.
    if (QThreadPool *pool = QThreadPool::globalInstance()) // gone after main()
        pool->waitForDone();
    d->commandPool->waitForDone();
    if (QCoreApplication *app = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

QThreadPool *AppData::commandPool() const
{
    return d_func()->commandPool.data();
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

QSharedPointer<DehydratorModel> AppData::dehydratorModel() const
{
    Q_D(const AppData);
    return d->dehydratorModel;
}

QSharedPointer<LogListModel> AppData::logListModel() const
{
    Q_D(const AppData);
    return d->logListModel;
}

QSharedPointer<DesignateModel> AppData::designateModel() const
{
    Q_D(const AppData);
    return d->designateModel;
}

QSharedPointer<FrequencyBandModel> AppData::frequencyBandModel() const
{
    Q_D(const AppData);
    return d->frequencyBandModel;
}

QSharedPointer<SearchModel> AppData::searchModel() const
{
    Q_D(const AppData);
    return d->searchModel;
}

QSharedPointer<SlaveModel> AppData::slaveModel() const
{
    Q_D(const AppData);
    return d->slaveModel;
}

QSharedPointer<InputManager> AppData::inputManager() const
{
    Q_D(const AppData);
    return d->inputManager;
}

QSharedPointer<ServerModel> AppData::serverModel() const
{
    Q_D(const AppData);
    return d->serverModel;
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
    d->openStatusStream(this);
}

void AppData::onDisconnected()
{
    Q_D(AppData);
    d->statusBatch.close();
}

void AppData::onStreamsStarted()
{
    Q_D(AppData);
    d->statusModel->reset();
    d->designateModel->load();
    d->logListModel->load();
    d->receiverModel->load();
    d->receiverChannelModel->load();
    d->scopeModel->load();
    d->searchModel->load();
    d->slaveModel->load();
}

void AppData::onStreamsStopped()
{
    Q_D(AppData);
    // What the stopped streams queued is dropped; the next run's statuses
    // (the link still up) come through a new gate.
    if (d->statusBatch.isOpen())
        d->openStatusStream(this);
    d->statusModel->reset();
}

} // namespace Veltrane
