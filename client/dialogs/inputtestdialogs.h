#pragma once

#include "common.pb.h"

#include <QDialog>
#include <QSharedPointer>

class QPushButton;

namespace Veltrane {

class AppData;
class Dial;
class InputManager;
class JoystickWidget;

// Holds both axes of the input manager in AIM_InputNone while it lives, so the
// devices under test command no motion; puts back the modes it found.
class InputTestDialog : public QDialog
{
    Q_OBJECT

public:
    ~InputTestDialog() override;

protected:
    InputTestDialog(QSharedPointer<AppData> appData, QWidget *parent);

    // "Close" (style=primary): accepts and closes; accepted or rejected, the
    // dialog deletes itself later.
    QPushButton *addCloseButton();

    QSharedPointer<AppData> m_appData;
    QSharedPointer<InputManager> m_inputManager;
    AxisInputMode m_azMode = AIM_InputNone;
    AxisInputMode m_elMode = AIM_InputNone;
};

// The joystick's raw deflection with the configured dead zone.
class JoystickTestDialog : public InputTestDialog
{
    Q_OBJECT

public:
    JoystickTestDialog(QSharedPointer<AppData> appData, QWidget *parent);

    JoystickWidget *joystickWidget() const { return m_joystick; }

private:
    JoystickWidget *m_joystick = nullptr;
    QPushButton *m_close = nullptr;
};

// The raw angles of the azimuth and elevation hand wheels on two dials.
class HandwheelTestDialog : public InputTestDialog
{
    Q_OBJECT

public:
    HandwheelTestDialog(QSharedPointer<AppData> appData, QWidget *parent);

    // Az or El; null for any other axis.
    Dial *dial(Axis axis) const;

private slots:
    void onHandwheelRawChanged(Veltrane::Axis axis, short position);

private:
    Dial *m_dials[2] = {nullptr, nullptr};
    QPushButton *m_close = nullptr;
};

} // namespace Veltrane
