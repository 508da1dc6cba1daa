#pragma once

#include "settings/settingspanelbase.h"

#include "common.pb.h"

class QDoubleSpinBox;

namespace Veltrane {

class SwitchButton;

// The mission settings of one axis on the controller: the position offset,
// the soft position limits with their switch and the motion profile.
class AxisMissionPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    AxisMissionPanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent = nullptr);
    ~AxisMissionPanel() override;

    Axis axis() const { return m_axis; }

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    const Axis m_axis;
    QDoubleSpinBox *m_offset = nullptr;
    SwitchButton *m_limitsEnable = nullptr;
    QDoubleSpinBox *m_negativeLimit = nullptr;
    QDoubleSpinBox *m_positiveLimit = nullptr;
    QDoubleSpinBox *m_velocity = nullptr;
    QDoubleSpinBox *m_accel = nullptr;
    QDoubleSpinBox *m_decel = nullptr;
};

} // namespace Veltrane
