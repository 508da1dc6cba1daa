#pragma once

#include "settings/settingspanelbase.h"

class QDoubleSpinBox;

namespace Veltrane {

class SwitchButton;

// The two hand wheels: on or off, velocity mode, and per axis the degrees and
// velocity per turn, the ramps and the top speed.
class HandwheelsPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit HandwheelsPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~HandwheelsPanel() override;

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    SwitchButton *m_enabled = nullptr;
    SwitchButton *m_velocityMode = nullptr;
    QDoubleSpinBox *m_dpt[2] = {};
    QDoubleSpinBox *m_accel[2] = {};
    QDoubleSpinBox *m_decel[2] = {};
    QDoubleSpinBox *m_vpt[2] = {};
    QDoubleSpinBox *m_maxVelocity[2] = {};
};

} // namespace Veltrane
