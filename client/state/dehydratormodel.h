#pragma once

#include "core/status.h"

#include "nv-dehydrator.pb.h"

#include <QObject>
#include <QScopedPointer>

namespace Veltrane {

class AppData;
class DehydratorModelPrivate;

// The dehydrator's latest status sample, with one change signal per value,
// for the widgets that show it. Follows the Dehydrator status stream while
// the streams run and falls back to the default status when they stop.
// GUI thread only.
class DehydratorModel : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(DehydratorModel)

public:
    explicit DehydratorModel(AppData *appData, QObject *parent = nullptr);
    ~DehydratorModel() override;

    const Norvastile::Proto::Dehydrator::Status &status() const;
    // The outcome of the read when the streams last started, until a status
    // arrives; success before. Whether a status of the controller is shown
    // at all is the status model's (StatusModel::hasControllerStatus): the
    // held status is the default one while the streams are stopped, and a
    // status queued before they stopped is dropped.
    Core::Status readStatus() const;

signals:
    // After every status applied, once its change signals are out.
    void statusReceived();
    void connectedChanged(bool connected);
    void systemStatusChanged(bool on);
    void compressorChanged(bool on);
    void fanChanged(bool on);
    void heaterChanged(bool on);
    void totalAlarmChanged(bool alarm);
    void maintenanceRequiredChanged(bool alarm);
    void highLastRuntimeChanged(bool alarm);
    void highTemperatureChanged(bool alarm);
    void highHumidityChanged(bool alarm);
    void lowOutletPressureChanged(bool alarm);
    void highOutletPressureChanged(bool alarm);
    void highFlowChanged(bool alarm);
    void outletPressureChanged(double pressure); // PSI
    void tankPressureChanged(double pressure);   // PSI
    void humidityChanged(double humidity);       // percent
    void flowChanged(double flow);               // SCFD
    void temperatureChanged(double temperature); // degrees Fahrenheit
    void runtimeChanged(double runtime);
    void lastRuntimeChanged(double runtime);

public slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onStatus(Veltrane::Norvastile::Proto::Dehydrator::Status status);

private:
    // Emits the change signal of every value that differs from the held
    // status (of every value with all), then holds status.
    void apply(Norvastile::Proto::Dehydrator::Status status, bool all);

    QScopedPointer<DehydratorModelPrivate> d_ptr;
};

} // namespace Veltrane
