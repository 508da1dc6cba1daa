/*
 * Holds the latest dehydrator status and turns each new one into signals for the values that
 * changed. A start connects to the service's stream and then reads the current status once; later
 * samples come through onStatus(), and a stop puts the default status back. All three paths end in
 * apply(), which compares the new sample with the held one through two tables of getter and signal
 * pairs, then stores it and emits statusReceived().
 */
#include "state/dehydratormodel.h"

#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"

namespace Veltrane {

namespace Dehydrator = Norvastile::Proto::Dehydrator;

// The held sample, the outcome of the read at the start, and the gate that decides whether stream
// samples still get through.
class DehydratorModelPrivate
{
public:
    AppData *appData = nullptr;
    Dehydrator::Status status;
    Core::Status read;
    StreamGate stream;
};

namespace {

// Pairs a getter of the status message with the signal that announces its value. A new value needs
// its signal and a table row; apply() itself stays as it is.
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

// These go out after all the flags, so a slot on a value signal runs when the flag signals of the
// same sample are already out.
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
    // One connection however often the streams start; what an earlier run
    // queued is dropped.
    d->stream.open();
    // Connected before the read below, so no status sent in between goes unheard.
    d->stream.connect(service.data(), &DehydratorClientService::statusReady,
                      [this](const Dehydrator::Status &status) { onStatus(status); });
    // A failed read leaves the default status, known to be no reading.
    Dehydrator::Status current;
    // The outcome is stored before apply() runs, so slots on its signals already find it in
    // readStatus(). A Core::Status that tests true means failure.
    d->read = service->getCurrentStatus(current);
    if (d->read)
        current = Dehydrator::Status();
    // With all set, unchanged values are announced too: if the fan was off before and is off now,
    // fanChanged(false) still goes out, and widgets match the model whatever they showed.
    apply(current, true);
}

void DehydratorModel::onStreamsStopped()
{
    Q_D(DehydratorModel);
    if (!findService<DehydratorClientService>(d->appData))
        return;
    // A status queued before the stop is dropped here.
    d->stream.close();
    d->read = Core::Status();
    // Only values that differ from the default are announced; a heater already at its default
    // stays silent, but statusReceived() still follows.
    apply(Dehydrator::Status(), false);
}

void DehydratorModel::onStatus(Dehydrator::Status status)
{
    Q_D(DehydratorModel);
    // A status read now: whatever the read at the start gave.
    d->read = Core::Status();
    apply(status, false);
}

// The sample is taken by value and held only after the change signals. A slot on one of them that
// calls status() therefore still gets the previous sample and must use the signal's argument, or
// wait for statusReceived().
void DehydratorModel::apply(Dehydrator::Status status, bool all)
{
    Q_D(DehydratorModel);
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
