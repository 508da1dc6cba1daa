#include "state/dehydratormodel.h"

#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"

namespace Veltrane {

namespace Dehydrator = Norvastile::Proto::Dehydrator;

class DehydratorModelPrivate
{
public:
    AppData *appData = nullptr;
    Dehydrator::Status status;
    bool received = false;
    Core::Status read;
    ServiceConnections connections;
};

namespace {

template <class T>
struct Field
{
    T (Dehydrator::Status::*value)() const;
    void (DehydratorModel::*changed)(T);
};

// In the order the signals go out.
const Field<bool> flagFields[] = {
    {&Dehydrator::Status::connected, &DehydratorModel::connectedChanged},
    {&Dehydrator::Status::system, &DehydratorModel::systemStatusChanged},
    {&Dehydrator::Status::compressor, &DehydratorModel::compressorChanged},
    {&Dehydrator::Status::fan, &DehydratorModel::fanChanged},
    {&Dehydrator::Status::heater, &DehydratorModel::heaterChanged},
    {&Dehydrator::Status::totalalarm, &DehydratorModel::totalAlarmChanged},
    {&Dehydrator::Status::maintrequired, &DehydratorModel::maintenanceRequiredChanged},
    {&Dehydrator::Status::highlastruntime, &DehydratorModel::highLastRuntimeChanged},
    {&Dehydrator::Status::hightemperature, &DehydratorModel::highTemperatureChanged},
    {&Dehydrator::Status::highhumidity, &DehydratorModel::highHumidityChanged},
    {&Dehydrator::Status::lowoutletpressure, &DehydratorModel::lowOutletPressureChanged},
    {&Dehydrator::Status::highoutletpressure, &DehydratorModel::highOutletPressureChanged},
    {&Dehydrator::Status::highflow, &DehydratorModel::highFlowChanged},
};

const Field<double> valueFields[] = {
    {&Dehydrator::Status::outletpressure, &DehydratorModel::outletPressureChanged},
    {&Dehydrator::Status::tankpressure, &DehydratorModel::tankPressureChanged},
    {&Dehydrator::Status::humidity, &DehydratorModel::humidityChanged},
    {&Dehydrator::Status::flow, &DehydratorModel::flowChanged},
    {&Dehydrator::Status::temperature, &DehydratorModel::temperatureChanged},
    {&Dehydrator::Status::runtime, &DehydratorModel::runtimeChanged},
    {&Dehydrator::Status::lastruntime, &DehydratorModel::lastRuntimeChanged},
};

} // namespace

DehydratorModel::DehydratorModel(AppData *appData, QObject *parent)
    : QObject(parent), d_ptr(new DehydratorModelPrivate)
{
    Q_D(DehydratorModel);
    d->appData = appData;
    followStreams(appData, this);
}

DehydratorModel::~DehydratorModel() = default;

const Dehydrator::Status &DehydratorModel::status() const
{
    Q_D(const DehydratorModel);
    return d->status;
}

bool DehydratorModel::hasControllerStatus() const
{
    Q_D(const DehydratorModel);
    return d->received;
}

Core::Status DehydratorModel::readStatus() const
{
    Q_D(const DehydratorModel);
    return d->read;
}

void DehydratorModel::onStreamsStarted()
{
    Q_D(DehydratorModel);
    const auto service = findService<DehydratorClientService>(d->appData);
    if (!service)
        return;
    // One connection however often the streams start.
    d->connections.disconnectAll();
    d->connections << connect(service.data(), &DehydratorClientService::statusReady, this,
                              &DehydratorModel::onStatus, Qt::QueuedConnection);
    // A failed read leaves the default status, known to be no reading.
    Dehydrator::Status current;
    d->read = service->getCurrentStatus(current);
    if (d->read)
        current = Dehydrator::Status();
    apply(current, true, !d->read);
}

void DehydratorModel::onStreamsStopped()
{
    Q_D(DehydratorModel);
    if (!findService<DehydratorClientService>(d->appData))
        return;
    d->connections.disconnectAll();
    d->read = Core::Status();
    apply(Dehydrator::Status(), false, false);
}

void DehydratorModel::onStatus(Dehydrator::Status status)
{
    apply(status, false, true);
}

void DehydratorModel::apply(const Dehydrator::Status &status, bool all, bool received)
{
    Q_D(DehydratorModel);
    // Known before the change signals go out, for those who look.
    d->received = received;
    for (const Field<bool> &field : flagFields) {
        const bool value = (status.*field.value)();
        if (all || value != (d->status.*field.value)())
            emit(this->*field.changed)(value);
    }
    for (const Field<double> &field : valueFields) {
        const double value = (status.*field.value)();
        // NaN differs from everything: announced every time.
        if (all || value != (d->status.*field.value)())
            emit(this->*field.changed)(value);
    }
    d->status = status;
    emit statusReceived();
}

} // namespace Veltrane
