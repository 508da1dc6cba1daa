#pragma once

#include "core/status.h"

#include "common.pb.h"

#include <QObject>
#include <QScopedPointer>
#include <QStringList>

class QKeyEvent;
class QWidget;

namespace Veltrane {

class AppData;
class InputManagerPrivate;
class MotionClientService;

// Turns the manual pointing devices into Motion commands: the joystick
// (velocity), the two hand wheels (relative position steps or velocity) and
// the arrow keys (fixed-velocity jog). The joystick and the wheels act only in
// their axis's input mode, the arrow keys in every mode but only in the
// windows marked with setJogWindow. Polls the devices every 20 ms while one
// is attached, one drives an axis, the stick's filter has not settled or a
// stop is owed, else every 500 ms for one that comes; the stick's filter
// steps with the time, not with the polls. Commands are blocking calls.
//
// Moves go out only while the client channel says the client may command
// (ClientChannel::mayCommand). While a log-in is asked again nothing that
// moves is sent and nothing remembered changes: the wheel velocity stays what
// the controller last took, and once the log-in is back the wheels count
// from where they stand then. Stops go out whenever the link is up, and at
// once when a device that drives an axis is unplugged or switched off. What
// the answer says decides what a stop not taken becomes: not answered, or
// refused for want of the token, it is owed to that controller (by the
// identity it proved, whatever address reaches it next), kept across
// sessions on other controllers, and goes out again once a log-in to it is
// in force, before any move of its axis; refused for any other reason (the
// axis's mode, the user's role), it is reported and not sent again. A move
// the controller refused sets nothing moving that a stop would be owed for.
// Before the log-in or the link ends on purpose (a refused renewal, a
// deliberate disconnect) every axis this client drives gets a stop, within
// the way out's deadline. What the wheels built up lasts as long as the
// session (and the input mode). GUI thread only.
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

    // Which stops owed: those to the controller of the connection, or
    // those to any controller.
    enum class Owed { Here, Anywhere };
    // The stops owed (sent, not taken): "the azimuth of <address>", one for
    // each controller and axis, the address the one it was reached at.
    QStringList owedStops(Owed which) const;
    // The operator has been told of those stops: the end of the session
    // does not tell of them again, nor does the way out send them again.
    void owedStopsTold(Owed which);

signals:
    void hasHandWheelsChanged();
    void hasJoystickChanged();
    void handWheelRawChanged(Veltrane::Axis axis, ushort position);
    void joystickRawChanged(Veltrane::Axis axis, double position);
    void inputModeChanged(Veltrane::Axis axis);
    // The controller refused a move or a stop of the devices or the arrow
    // keys for a reason a log-in cannot mend: "Failed to <action>" with the
    // refusal's code and text, for the windows to report. Moves and stops
    // each once for an axis until a command of it is taken or another
    // session starts. wayOut: refused as the log-in or the link ends on
    // purpose, so the report must outlive the session.
    void commandRefused(QString action, int code, QString message, bool wayOut);
    // Stops owed that the operator must know of (see owedStops): those of
    // the controller whose session ended with the link (sessionEnded), or,
    // when a session starts, those of other controllers.
    void stopsOwed(QStringList stops, bool sessionEnded);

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
    // Every axis this client drives on the controller of the connection
    // gets a stop now, within the way out's deadline; one not taken is
    // owed (owedStops). Before the operator leaves that controller.
    void stopAll();
    // The operator stays after all: what stopAll left owed here is let go,
    // and the devices' control goes on.
    void resume();

private:
    // Why a stop is sent, which says what is owed while the controller has
    // not taken it. An operator's stop (a release, a device gone) always
    // goes out again; a stop of this client's own as its control ends
    // (CleanUp) is let go when the same user's log-in comes back within the
    // session, as the devices then still hold what the controller runs.
    enum class StopKind { Operator, CleanUp };
    // What became of a command.
    enum class Outcome {
        Taken,
        // Not answered (the link, a deadline), or refused for want of the
        // session's token: a stop of it is owed.
        NotTaken,
        // Refused for a reason a log-in cannot mend (the axis's mode, the
        // user's role): reported, and a stop of it is not sent again.
        Refused,
    };
    enum Verb { Move, Stop };

    bool arrowKey(QObject *watched, QKeyEvent *key);
    void handWheelClosed(Axis axis);
    void jog(Axis axis, double direction, int key, ulong timestamp);
    void releaseJog(Axis axis, int key, ulong timestamp);
    void stopJog(Axis axis);
    // A stop of the axis; true when nothing of this client drives the axis
    // afterwards (the controller took the stop, or refused it for good),
    // false when it is owed.
    bool stopAxis(Axis axis, StopKind kind);
    // The command sent (call), and what became of it, a refusal reported.
    template <class Call>
    Outcome send(Axis axis, Verb verb, Call call);
    // The stop owed to this controller on the axis, if any, sent (or let
    // go: back, the log-in came back); true when none is owed afterwards.
    bool payOwedStop(Axis axis, bool back);
    // The joystick went (unplugged): the axes it drove stop at once.
    void joystickLost();
    // Whether the client may command now; the first time after it could
    // not, the owed stops go out and the wheels are read afresh.
    bool catchUp();
    // The Motion service for a move of axis: none without a log-in in force
    // or while a stop of the axis is owed and not taken.
    MotionClientService *motionForMove(Axis axis);
    // Every axis this client drives gets a stop: the log-in or the link is
    // about to end.
    void releaseAxes();
    void onSessionEnded();
    void onSessionStarted();
    AxisOpMode activeMode(Axis axis) const;

    QScopedPointer<InputManagerPrivate> d_ptr;
};

} // namespace Veltrane
