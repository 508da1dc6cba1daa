#pragma once

#include "settings/settingspanelbase.h"

#include "common.pb.h"

class QDoubleSpinBox;

namespace Veltrane {

// One axis's drive train: the gear ratio between motor and axis and the
// system limits of velocity, acceleration and deceleration.
class AxisHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    AxisHardwarePanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent = nullptr);
    ~AxisHardwarePanel() override;

    Axis axis() const { return m_axis; }
    QDoubleSpinBox *inputRevsEditor() const { return m_inputRevs; }
    QDoubleSpinBox *outputRevsEditor() const { return m_outputRevs; }
    QDoubleSpinBox *velocityEditor() const { return m_velocity; }
    QDoubleSpinBox *accelEditor() const { return m_accel; }
    QDoubleSpinBox *decelEditor() const { return m_decel; }

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    Axis m_axis;
    QDoubleSpinBox *m_inputRevs;
    QDoubleSpinBox *m_outputRevs;
    QDoubleSpinBox *m_velocity;
    QDoubleSpinBox *m_accel;
    QDoubleSpinBox *m_decel;
};

} // namespace Veltrane
