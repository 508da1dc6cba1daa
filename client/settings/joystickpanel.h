#pragma once

#include "settings/settingspanelbase.h"
#include "state/inputdevices.h"

#include <QList>

class QComboBox;
class QDoubleSpinBox;
class QTimer;

namespace Veltrane {

class SwitchButton;

// The joystick: which device, and per axis its direction, top speed and
// low-pass filter, and the dead zone. The device list follows the attached
// joysticks while the page is shown.
class JoystickPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit JoystickPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~JoystickPanel() override;

    QComboBox *joystickList() const { return m_name; }

public slots:
    void onApply() override;
    // Rebuilds the device list; without force only when the attached devices
    // (count or names) changed since the last rebuild.
    void refreshJoysticks(bool force);
    // Enables the editors that the switches allow.
    void updateControls();

protected:
    void load() override;

private:
    SwitchButton *m_enabled = nullptr;
    QComboBox *m_name = nullptr;
    SwitchButton *m_inverted[2] = {};
    QDoubleSpinBox *m_maxVelocity[2] = {};
    SwitchButton *m_filterEnabled[2] = {};
    QDoubleSpinBox *m_filterBw[2] = {};
    QDoubleSpinBox *m_deadzone = nullptr;
    QList<JoystickInfo> m_joysticks;
    QTimer *m_timer = nullptr;
};

} // namespace Veltrane
