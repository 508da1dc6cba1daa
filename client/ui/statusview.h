#pragma once

#include "common.pb.h"

#include <QScopedPointer>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

namespace Veltrane {

class AppData;
class StatusViewPrivate;

// The controller's health board: one lamp per interlock, controller, servo
// and dehydrator condition, the servo fault codes of each axis, the
// dehydrator's measured values and a "Clear Faults" button. Takes the
// models' current values when built and follows their change signals.
class StatusView : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(StatusView)

public:
    StatusView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~StatusView() override;

private slots:
    void onClearFaultsClicked();
    void onFaultCodesChanged(Veltrane::Axis axis, QVector<int> codes);
    void setTankPressure(double pressure);
    void setOutletPressure(double pressure);
    void setFlowRate(double rate);
    void setTemp(double temp);
    void setHumidity(double percent);

private:
    QScopedPointer<StatusViewPrivate> d_ptr;
};

} // namespace Veltrane
