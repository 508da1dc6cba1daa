#pragma once

#include "common.pb.h"

#include <QSharedPointer>
#include <QWidget>

class QPushButton;

namespace Veltrane {

class AppData;

// Chooses which local device drives one axis in manual mode: the hand wheel
// by position or by velocity, or the joystick. Three exclusive buttons over
// the input manager's mode of the axis, enabled by the devices present.
class InputModePanel : public QWidget
{
    Q_OBJECT

public:
    InputModePanel(QSharedPointer<AppData> appData, Veltrane::Axis axis, QWidget *parent = nullptr);
    ~InputModePanel() override;

private slots:
    void changeInputMode(Veltrane::AxisInputMode mode);
    void inputModeChanged(Veltrane::Axis axis);
    void updatePanel();

private:
    QSharedPointer<AppData> m_appData;
    const Axis m_axis;
    AxisInputMode m_shownMode = AIM_InputNone;
    QPushButton *m_handwheelPosition;
    QPushButton *m_handwheelVelocity;
    QPushButton *m_joystickVelocity;
};

} // namespace Veltrane
