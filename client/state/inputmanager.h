#pragma once

#include "common.pb.h"

#include <QObject>
#include <QScopedPointer>

class QKeyEvent;
class QWidget;

namespace Veltrane {

class AppData;
class InputManagerPrivate;

// Turns the manual pointing devices into Motion commands: the joystick
// (velocity), the two hand wheels (relative position steps or velocity) and
// the arrow keys (fixed-velocity jog). The joystick and the wheels act only in
// their axis's input mode, the arrow keys in every mode but only in the
// windows marked with setJogWindow. Polls the devices every 20 ms; commands
// are blocking calls whose results are ignored. The wheels act only within a
// session of the client channel, and what their velocity built up lasts as
// long as it (and the input mode). GUI thread only.
class InputManager : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(InputManager)

public:
    // A release of an arrow key followed within this time by a press of the
    // same key is one hold; a release alone stops its jog after it.
    static constexpr int JogReleaseWindowMs = 40;

    // Installs itself as event filter of the application (arrow keys).
    explicit InputManager(AppData *appData, QObject *parent = nullptr);
    ~InputManager() override;

    // The last angle of the axis's wheel; 0.0 without one.
    double handWheelPosition(Axis axis) const;

    // The arrow keys jog the pedestal in window (a top-level window, or a
    // widget inside one that stands for a window of its own): when the
    // focused widget is not one that takes arrow keys itself (text and
    // number editors, combo boxes, item views and other scroll areas,
    // sliders), and while no modal dialog is open. There the arrow keys
    // never reach the widgets, jogging enabled or not. Everywhere else they
    // are left to the widgets; their release still ends a jog.
    static void setJogWindow(QWidget *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void hasHandWheelsChanged();
    void hasJoystickChanged();
    void handWheelRawChanged(Veltrane::Axis axis, ushort position);
    void joystickRawChanged(Veltrane::Axis axis, double position);
    void inputModeChanged(Veltrane::Axis axis);

public slots:
    // Takes the status model and the Motion service again.
    void onConnected();
    bool hasJoystick() const;
    bool hasHandWheels(Veltrane::Axis axis) const;
    void onHandwheelsOpened();
    Veltrane::AxisInputMode input(Veltrane::Axis axis) const;
    // A new mode stops the axis and rebuilds the joystick filters from the
    // settings.
    void setInput(Veltrane::Axis axis, Veltrane::AxisInputMode input);
    // Rebuild the devices from the settings.
    void joystickChanged();
    void handWheelsChanged();
    void joystickAxisChanged(Veltrane::Axis axis, short value);
    void handWheelChanged(Veltrane::Axis axis, short position);
    void poll();
    void handWheelTimeout(Veltrane::Axis axis);

private:
    bool arrowKey(QObject *watched, QKeyEvent *key);
    void handWheelClosed(Axis axis);
    void jog(Axis axis, double direction, int key);
    void releaseJog(Axis axis, int key);
    void stopJog(Axis axis);
    bool moveVelocity(Axis axis, double velocity);
    AxisOpMode activeMode(Axis axis) const;

    QScopedPointer<InputManagerPrivate> d_ptr;
};

} // namespace Veltrane
