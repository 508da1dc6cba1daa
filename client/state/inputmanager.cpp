#include "state/inputmanager.h"

#include "math/angles.h"
#include "math/filter.h"
#include "rpc/accesstokenholder.h"
#include "rpc/authclientservice.h"
#include "rpc/callpattern.h"
#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/guipacing.h"
#include "state/inputdevices.h"
#include "state/statusmodel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Veltrane {

namespace {

// The stick's low-pass filter runs at this rate whatever the poll's pace:
// a late poll steps it for every period missed, up to a second's worth.
constexpr int JoystickSamplePeriodMs = 20;
constexpr double JoystickSampleRate = 1000.0 / JoystickSamplePeriodMs;
constexpr qint64 JoystickCatchUpSteps = 1000 / JoystickSamplePeriodMs;
constexpr double JoystickFullScale = 32767.0;
constexpr int JogTimeoutMs = 1000;
constexpr int HandWheelTimeoutMs = 5000;
// An owed stop is tried again this often while a log-in is in force (one
// the controller did not answer; one refused for want of the token until the
// renewal's refusal shows). All the tries of one round share one deadline.
constexpr int OwedStopRetryMs = 1000;

// Azimuth and elevation only: AllAxes and anything else are refused.
bool isSingleAxis(Axis axis)
{
    return static_cast<unsigned>(axis) <= 1;
}

// The name of an axis for the operator: "azimuth", "elevation".
QString axisName(Axis axis)
{
    return axis == Az ? QStringLiteral("azimuth") : QStringLiteral("elevation");
}

const char JogWindowProperty[] = "arrowKeysJog";

// The axis and direction an arrow key jogs; false for any other key.
bool jogKey(int key, Axis *axis, double *direction)
{
    switch (key) {
    case Qt::Key_Left: *axis = Az; *direction = -1.0; return true;
    case Qt::Key_Right: *axis = Az; *direction = 1.0; return true;
    case Qt::Key_Up: *axis = El; *direction = 1.0; return true;
    case Qt::Key_Down: *axis = El; *direction = -1.0; return true;
    default: return false;
    }
}

// Widgets that move their cursor, value or selection with the arrow keys.
bool takesArrowKeys(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget) ||
           qobject_cast<const QAbstractSlider *>(widget);
}

// Whether an arrow key delivered to receiver jogs.
bool jogsIn(QWidget *receiver)
{
    if (QApplication::activeModalWidget())
        return false;
    // A key goes to the focused widget first and then up through its parents:
    // the focused widget decides for all of them.
    QWidget *origin = receiver;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == receiver || receiver->isAncestorOf(focus)))
        origin = focus;
    bool jogWindow = false;
    for (QWidget *widget = origin; widget; widget = widget->parentWidget()) {
        if (takesArrowKeys(widget))
            return false;
        jogWindow = jogWindow || widget->property(JogWindowProperty).toBool();
        if (widget->isWindow())
            break;
    }
    return jogWindow;
}

} // namespace

class InputManagerPrivate
{
public:
    using StopKind = InputManager::StopKind;

    // A stop a controller did not take: owed to that controller, by the
    // identity it proved (another one is owed nothing, whatever its
    // address), until it is taken there.
    struct OwedStop
    {
        QByteArray controller;
        QString target; // the address it was reached at, for the operator
        Axis axis = Az;
        StopKind kind = StopKind::Operator;
        quint64 session = 0; // the session it was sent in
        bool told = false;   // the operator knows of it
    };

    AppData *appData;
    QSharedPointer<AppSettings> settings;
    QSharedPointer<StatusModel> statusModel;
    QSharedPointer<MotionClientService> motion;
    QSharedPointer<AuthClientService> auth;
    mutable QMutex wheelMutex; // guards wheels

    // Indexed by Axis.
    AxisInputMode input[2] = {AIM_HandwheelPos, AIM_HandwheelPos};
    bool wheelHasPrevious[2] = {false, false};
    double wheelVelocity[2] = {0.0, 0.0};
    uint16_t wheelPrevious[2] = {0, 0};
    double joystickRaw[2] = {0.0, 0.0};
    double joystickVelocity[2] = {0.0, 0.0};
    filter_biquad_s *filter[2] = {nullptr, nullptr};
    // The filter's clock: when it started, and the steps made since.
    QElapsedTimer filterClock[2];
    qint64 filterSteps[2] = {0, 0};
    // The stick's last non-zero velocity was taken: the axis runs at it.
    bool stickDrives[2] = {false, false};
    // An arrow key's hold: from its press to the stop of its release; and
    // whether the controller took its jog (the axis runs at it).
    bool jogHeld[2] = {false, false};
    bool jogActive[2] = {false, false};
    // The key that holds the axis, and the stop of a release that waits to
    // see whether the key comes down again at once (an auto-repeat that the
    // window system sent as a release and a press), with when the release
    // came: by the window system's clock, and by ours.
    int heldKey[2] = {0, 0};
    QTimer jogReleases[2];
    ulong releaseTimestamp[2] = {0, 0};
    QElapsedTimer releasedAt[2];

    // The stops owed, to this controller and to others; at most one per
    // controller and axis.
    QVector<OwedStop> owed;
    QElapsedTimer owedTried;
    // A refusal of the axis's moves, and one of its stops, was reported; no
    // other of the same is until a command of the axis is taken.
    bool refusalReported[2][2] = {{false, false}, {false, false}};
    // A command of the axis went unanswered since its last stop: it may run.
    bool unanswered[2] = {false, false};
    // Whether the client could command at the last look.
    bool couldCommand = false;
    // Stopping the axes as the log-in or the link ends on purpose.
    bool leaving = false;
    Handwheel *wheels[2] = {nullptr, nullptr};
    Joystick *joystick = nullptr;

    QTimer *pollTimer = nullptr;
    // Never started: a jog ends with its key, and a wheel's time-out would
    // drive its axis to 0 degrees.
    QTimer jogTimers[2];
    QTimer wheelTimers[2];

    ClientChannel *channel() const { return appData->channel().data(); }

    void takeServices()
    {
        statusModel = appData->statusModel();
        motion = appData->getService<MotionClientService>(MotionClientService::serviceId());
        auth = appData->getService<AuthClientService>(AuthClientService::serviceId());
    }

    // The Motion service, looked up again while none is held: a connection
    // whose onConnected has not reached this object yet must not leave the
    // devices dead.
    MotionClientService *motionService()
    {
        if (!motion)
            motion = appData->getService<MotionClientService>(MotionClientService::serviceId());
        return motion.data();
    }

    bool mayCommand() const
    {
        const ClientChannel *link = channel();
        return link && link->mayCommand();
    }

    // Whether the controller surely takes the session's token now, as far
    // as this client knows: a log-in in force, and the token's end not
    // within reach of the controller's clock, which may run ahead of the
    // one known here by its lag.
    bool tokenTaken() const
    {
        const ClientChannel *link = channel();
        if (!link || !link->mayCommand())
            return false;
        const qint64 end = link->accessTokenHolder()->get().notafter();
        const qint64 now = link->controllerTimeNow();
        return end == 0 || now == 0 || now + link->controllerClockLag() < end;
    }

    // The controller of the connection: the identity it proved at the
    // log-in, or its address before it proved one.
    QByteArray controller() const
    {
        const ClientChannel *link = channel();
        return link ? link->controller() : QByteArray();
    }

    // The stop owed to the controller of the connection on axis, if any.
    OwedStop *owedHere(Axis axis)
    {
        const QByteArray here = controller();
        for (OwedStop &stop : owed) {
            if (stop.axis == axis && stop.controller == here)
                return &stop;
        }
        return nullptr;
    }
    const OwedStop *owedHere(Axis axis) const { return const_cast<InputManagerPrivate *>(this)->owedHere(axis); }
    bool owesHere() const { return owedHere(Az) || owedHere(El); }

    // Drops the stops owed here that forget(stop) picks.
    template <class Pick>
    void forgetOwedHere(Pick forget)
    {
        const QByteArray here = controller();
        owed.erase(std::remove_if(owed.begin(), owed.end(),
                                  [&](const OwedStop &stop) { return stop.controller == here && forget(stop); }),
                   owed.end());
    }
    void forgetOwedHere(Axis axis)
    {
        forgetOwedHere([axis](const OwedStop &stop) { return stop.axis == axis; });
    }

    // Whether the axis runs at a velocity a device of this client gave it.
    bool deviceDrives(Axis axis) const
    {
        return (input[axis] == AIM_HandwheelVel && wheelVelocity[axis] != 0.0) ||
               (input[axis] == AIM_JoystickVel && stickDrives[axis]) || jogActive[axis];
    }

    // Whether the axis may be running at a velocity this client gave it.
    bool driven(Axis axis) const { return deviceDrives(axis) || unanswered[axis] || owedHere(axis); }

    // Nothing of this client drives the axis any more.
    void stopped(Axis axis)
    {
        wheelVelocity[axis] = 0.0;
        joystickVelocity[axis] = 0.0;
        stickDrives[axis] = false;
        jogActive[axis] = false;
        unanswered[axis] = false;
        forgetOwedHere(axis);
    }

    void owe(Axis axis, StopKind why)
    {
        const ClientChannel *link = channel();
        const quint64 session = link ? link->sessionNumber() : 0;
        // Owed to the controller that drove the axis: a try on the way out
        // of another connection does not hand the debt to it.
        OwedStop *stop = owedHere(axis);
        if (!stop) {
            owed.append({controller(), link ? link->target() : QString(), axis, why, session, false});
        } else if (stop->kind != StopKind::Operator || why == StopKind::Operator) {
            // An operator's stop stays one.
            stop->kind = why;
            stop->session = session;
        }
        // What went unanswered is in the stop owed now; tried just now.
        unanswered[axis] = false;
        owedTried.start();
        pacePoll();
    }

    // How the operator is told of a stop owed.
    static QString describe(const OwedStop &stop)
    {
        return QStringLiteral("the %1 of %2").arg(axisName(stop.axis), stop.target);
    }

    // The stops owed, for the operator; those to this controller or to
    // others.
    QStringList owedStops(bool here) const
    {
        const QByteArray current = controller();
        QStringList stops;
        for (const OwedStop &stop : owed) {
            if ((stop.controller == current) == here)
                stops << describe(stop);
        }
        return stops;
    }

    void tellAll(bool here)
    {
        const QByteArray current = controller();
        for (OwedStop &stop : owed) {
            if ((stop.controller == current) == here)
                stop.told = true;
        }
    }

    // Whether the stick's filter of axis has settled: no velocity of it
    // left to send.
    bool stickAtRest(Axis axis) const { return joystickVelocity[axis] == 0.0 && !stickDrives[axis]; }

    // The devices are read every GuiPacing::DevicePollMs while one is
    // attached, one drives an axis or its filter has not settled, or a stop
    // is owed here (it goes out as soon as the controller takes one again).
    void pacePoll()
    {
        bool busy = (joystick && joystick->isValid()) || (wheels[Az] && wheels[Az]->isOpen())
            || (wheels[El] && wheels[El]->isOpen()) || owesHere();
        for (const Axis axis : {Az, El})
            busy = busy || deviceDrives(axis) || !stickAtRest(axis);
        const int interval = busy ? GuiPacing::DevicePollMs : GuiPacing::IdleDevicePollMs;
        if (pollTimer && pollTimer->interval() != interval)
            pollTimer->setInterval(interval);
    }

    // The stick's value x through the axis's filter: one step for every
    // sample period since the filter started, at least one per look.
    double filtered(Axis axis, double x)
    {
        filter_biquad_s *state = filter[axis];
        if (!filterClock[axis].isValid()) {
            filterClock[axis].start();
            filterSteps[axis] = 0;
        }
        const qint64 due = filterClock[axis].elapsed() / JoystickSamplePeriodMs + 1;
        qint64 steps = qMax<qint64>(1, due - filterSteps[axis]);
        if (steps > JoystickCatchUpSteps) {
            // Held up for long: the filter has settled on x meanwhile.
            filterSteps[axis] = due - JoystickCatchUpSteps;
            steps = JoystickCatchUpSteps;
        }
        double y = 0.0;
        for (qint64 i = 0; i < steps; ++i)
            y = filter_biquad_compute(state, x);
        filterSteps[axis] += steps;
        return y;
    }

    // The stick's filters from the settings, settled at rest.
    void buildFilters()
    {
        freeFilters();
        for (const Axis axis : {Az, El}) {
            if (settings->joystickFilterEnabled(axis))
                filter[axis] = filter_biquad_init_lpf(
                    AppSettings::boundedJoystickFilterBw(settings->joystickFilterBw(axis)), JoystickSampleRate);
        }
    }

    // The filter of axis back at rest, as if the stick had stood centred.
    void settleFilter(Axis axis)
    {
        if (filter_biquad_s *state = filter[axis])
            state->x1 = state->x2 = state->y1 = state->y2 = 0.0;
        filterClock[axis].invalidate();
    }

    // The wheels count from where they stand now.
    void rereadWheels()
    {
        QMutexLocker lock(&wheelMutex);
        for (int i = 0; i < 2; ++i) {
            wheelHasPrevious[i] = wheels[i] && wheels[i]->isOpen();
            if (wheelHasPrevious[i])
                wheelPrevious[i] = wheels[i]->position();
        }
    }

    // The wheels start afresh: no velocity built up, and the next turn
    // counts from where each wheel stands now.
    void restartWheels()
    {
        for (double &velocity : wheelVelocity)
            velocity = 0.0;
        rereadWheels();
    }

    void freeFilters()
    {
        for (const Axis axis : {Az, El}) {
            std::free(filter[axis]);
            filter[axis] = nullptr;
            filterClock[axis].invalidate();
        }
    }

    // Takes the wheels out under the lock; the caller deletes them.
    void takeWheels(Handwheel *taken[2])
    {
        QMutexLocker lock(&wheelMutex);
        for (int i = 0; i < 2; ++i) {
            taken[i] = wheels[i];
            wheels[i] = nullptr;
        }
    }
};

InputManager::InputManager(AppData *appData, QObject *parent)
    : QObject(parent), d_ptr(new InputManagerPrivate)
{
    Q_D(InputManager);
    qRegisterMetaType<Axis>("Veltrane::Axis");
    qRegisterMetaType<AxisInputMode>("Veltrane::AxisInputMode");
    d->appData = appData;
    d->settings = appData->settings();
    handWheelsChanged();
    joystickChanged();

    d->pollTimer = new QTimer(this);
    d->pollTimer->setInterval(GuiPacing::DevicePollMs);
    connect(d->pollTimer, &QTimer::timeout, this, &InputManager::poll);
    d->pacePoll();
    d->pollTimer->start();

    for (const Axis axis : {Az, El}) {
        d->jogTimers[axis].setInterval(JogTimeoutMs);
        connect(&d->jogTimers[axis], &QTimer::timeout, this, [this, axis] { stopJog(axis); });
        d->wheelTimers[axis].setInterval(HandWheelTimeoutMs);
        connect(&d->wheelTimers[axis], &QTimer::timeout, this,
                [this, axis] { handWheelTimeout(axis); });
        d->jogReleases[axis].setSingleShot(true);
        d->jogReleases[axis].setTimerType(Qt::PreciseTimer);
        d->jogReleases[axis].setInterval(JogReleaseWindowMs);
        connect(&d->jogReleases[axis], &QTimer::timeout, this, [this, axis] { stopJog(axis); });
    }

    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);

    ClientChannel *channel = d->channel();
    connect(channel, &ClientChannel::onConnected, this, &InputManager::onConnected,
            Qt::QueuedConnection);
    // A deliberate disconnect: the last moment the controller takes a stop.
    connect(channel, &ClientChannel::aboutToDisconnect, this, &InputManager::releaseAxes);
    // What the wheels built up belongs to the session: a new one (another
    // user, role or controller, or the same after a lost link or a
    // disconnect) starts them afresh; a stream restart within one does not,
    // as the controller keeps the velocity it took.
    connect(channel, &ClientChannel::sessionEnded, this, &InputManager::onSessionEnded);
    connect(channel, &ClientChannel::sessionStarted, this, &InputManager::onSessionStarted);
    // Arrow keys switched off while one is held: its axis stops at once.
    connect(d->settings.data(), &AppSettings::onArrowKeysEnabledChanged, this, [this](bool enabled) {
        if (enabled)
            return;
        stopJog(Az);
        stopJog(El);
    });

    onConnected();
}

InputManager::~InputManager()
{
    Q_D(InputManager);
    d->freeFilters();
    for (int i = 0; i < 2; ++i) {
        d->jogTimers[i].stop();
        d->wheelTimers[i].stop();
        d->jogReleases[i].stop();
    }
    d->pollTimer->stop();
    delete d->pollTimer;
    d->pollTimer = nullptr;

    // Closed outside the lock: onClosed reaches hasHandWheels' callers.
    Handwheel *wheels[2];
    d->takeWheels(wheels);
    for (Handwheel *wheel : wheels) {
        if (wheel)
            wheel->close();
        delete wheel;
    }

    Joystick *joystick = d->joystick;
    d->joystick = nullptr;
    if (joystick)
        joystick->close();
    delete joystick;

    d->motion.reset();
    d->auth.reset();
    d->statusModel.reset();
}

void InputManager::onConnected()
{
    Q_D(InputManager);
    d->takeServices();
    // A refused renewal: the last moment the controller takes the token.
    if (d->auth)
        connect(d->auth.data(), &AuthClientService::aboutToLoseLogin, this, &InputManager::releaseAxes,
                Qt::UniqueConnection);
}

template <class Call>
InputManager::Outcome InputManager::send(Axis axis, Verb verb, Call call)
{
    Q_D(InputManager);
    const Grpc::CallOutcome transport;
    const Core::Status result = call();
    Outcome outcome = Outcome::Refused;
    switch (transport.answer(result)) {
    case Grpc::Answer::Taken:
        outcome = Outcome::Taken;
        break;
    case Grpc::Answer::NotAnswered:
    case Grpc::Answer::TokenRefused:
        outcome = Outcome::NotTaken;
        break;
    case Grpc::Answer::Denied:
        // The controller does not say why: for want of the token when this
        // client cannot be sure the controller still takes it, else for the
        // user's role.
        outcome = d->tokenTaken() ? Outcome::Refused : Outcome::NotTaken;
        break;
    case Grpc::Answer::Refused:
        outcome = Outcome::Refused;
        break;
    }

    switch (outcome) {
    case Outcome::Taken:
        d->refusalReported[axis][Move] = false;
        d->refusalReported[axis][Stop] = false;
        break;
    case Outcome::Refused:
        if (!std::exchange(d->refusalReported[axis][verb], true))
            emit commandRefused(QStringLiteral("%1 the %2").arg(verb == Move ? QStringLiteral("move")
                                                                             : QStringLiteral("stop"),
                                                                axisName(axis)),
                                result.code(), result.message(), d->leaving);
        break;
    case Outcome::NotTaken:
        // Not answered, it may have been taken all the same: a stop is due.
        d->unanswered[axis] = true;
        break;
    }
    return outcome;
}

bool InputManager::hasJoystick() const
{
    Q_D(const InputManager);
    return d->joystick && d->joystick->isValid();
}

bool InputManager::hasHandWheels(Axis axis) const
{
    Q_D(const InputManager);
    QMutexLocker lock(&d->wheelMutex);
    return isSingleAxis(axis) && d->wheels[axis] && d->wheels[axis]->isOpen();
}

double InputManager::handWheelPosition(Axis axis) const
{
    Q_D(const InputManager);
    QMutexLocker lock(&d->wheelMutex);
    if (!isSingleAxis(axis) || !d->wheels[axis])
        return 0.0;
    return d->wheels[axis]->position();
}

void InputManager::setJogWindow(QWidget *window)
{
    window->setProperty(JogWindowProperty, true);
}

void InputManager::onHandwheelsOpened()
{
    Q_D(InputManager);
    // A wheel's first reading after it came or went moves nothing.
    for (int i = 0; i < 2; ++i) {
        d->wheelHasPrevious[i] = false;
        d->wheelTimers[i].stop();
    }
}

AxisInputMode InputManager::input(Axis axis) const
{
    Q_D(const InputManager);
    return isSingleAxis(axis) ? d->input[axis] : AIM_InputNone;
}

void InputManager::setInput(Axis axis, AxisInputMode input)
{
    Q_D(InputManager);
    if (!isSingleAxis(axis) || d->input[axis] == input)
        return;
    const bool driven = d->driven(axis);
    d->input[axis] = input;

    // Filter settings take effect here only.
    d->buildFilters();

    d->wheelHasPrevious[axis] = false;
    d->wheelVelocity[axis] = 0.0;
    if (driven) {
        stopAxis(axis, StopKind::Operator);
    } else if (MotionClientService *motion = d->motionService()) {
        // Nothing of ours to stop: sent as ever, owed by no one, and a
        // refusal (an axis not in Manual mode) tells nothing.
        static_cast<void>(motion->moveVelocity(axis, 0.0, 0.0, 0.0));
    }
    emit inputModeChanged(axis);
}

void InputManager::joystickChanged()
{
    Q_D(InputManager);
    if (Joystick *old = d->joystick) {
        d->joystick = nullptr;
        old->close();
        delete old;
    }
    // Whatever comes next, the stick that was deflected drives no more.
    joystickLost();
    if (d->settings->joystickEnabled()) {
        Joystick *stick = new Joystick(JoystickInfo(d->settings->joystickName()));
        d->joystick = stick;
        connect(stick, &Joystick::onValidChanged, this, &InputManager::hasJoystickChanged);
        connect(stick, &Joystick::onValidChanged, this, [this, stick](bool valid) {
            Q_D(InputManager);
            if (!valid && d->joystick == stick)
                joystickLost();
        });
        stick->open();
    }
    d->pacePoll();
    emit hasJoystickChanged();
}

void InputManager::handWheelsChanged()
{
    Q_D(InputManager);
    Handwheel *old[2];
    d->takeWheels(old);
    for (Handwheel *wheel : old)
        delete wheel; // onClosed when it held a device

    if (d->settings->handwheelEnabled()) {
        Handwheel *created[2] = {new Handwheel(Az), new Handwheel(El)};
        for (Handwheel *wheel : created) {
            wheel->checkForHandwheel();
            const Axis axis = wheel->axis();
            connect(wheel, &Handwheel::onValueChanged, this, &InputManager::handWheelChanged);
            connect(wheel, &Handwheel::onValueChanged, this, &InputManager::handWheelRawChanged);
            connect(wheel, &Handwheel::onOpened, this, &InputManager::onHandwheelsOpened);
            connect(wheel, &Handwheel::onOpened, this, &InputManager::hasHandWheelsChanged);
            connect(wheel, &Handwheel::onClosed, this, [this, axis] { handWheelClosed(axis); });
            connect(wheel, &Handwheel::onClosed, this, &InputManager::onHandwheelsOpened);
            connect(wheel, &Handwheel::onClosed, this, &InputManager::hasHandWheelsChanged);
        }
        QMutexLocker lock(&d->wheelMutex);
        for (int i = 0; i < 2; ++i) {
            d->wheels[i] = created[i];
            d->wheelHasPrevious[i] = false;
        }
    }
    d->pacePoll();
    emit hasHandWheelsChanged();
}

void InputManager::joystickAxisChanged(Axis axis, short value)
{
    Q_D(InputManager);
    if (!d->settings->joystickEnabled() || !d->joystick || !isSingleAxis(axis))
        return;

    const double x = value;
    if (x != d->joystickRaw[axis]) {
        d->joystickRaw[axis] = x;
        emit joystickRawChanged(axis, x);
    }
    if (d->input[axis] != AIM_JoystickVel)
        return;

    // The filter runs at 50 samples per second, however late the look.
    double y = d->filter[axis] ? clamp(-1.0, 1.0, d->filtered(axis, x) / JoystickFullScale) : x / JoystickFullScale;

    // A dead zone of the whole travel leaves nothing to move with; a
    // negative one counts as none, so that a centred stick stays still.
    const double deadzone = qMax(0.0, d->settings->joystickDeadzone() / 100);
    if (deadzone >= 1.0)
        y = 0.0;
    else if (y < -deadzone)
        y = (y + deadzone) / (1 - deadzone);
    else if (y > deadzone)
        y = (y - deadzone) / (1 - deadzone);
    else
        y = 0.0;

    const double sign = d->settings->joystickInverted(axis) ? -1.0 : 1.0;
    double velocity = d->settings->joystickMaxVelocity(axis) * sign * y;
    // The filter smooths, it does not reverse: once the stick is back in
    // its dead zone, its ringing never drives the axis the other way.
    if (d->filter[axis] && std::abs(x / JoystickFullScale) <= deadzone && velocity * d->joystickVelocity[axis] <= 0.0)
        velocity = 0.0;
    if (activeMode(axis) != AOM_Manual || velocity == d->joystickVelocity[axis])
        return;
    if (velocity == 0.0) {
        // Let go: the stick drives no more, whether or not the stop is taken
        // now (else it is owed). With no velocity of it taken there is
        // nothing to stop.
        if (d->stickDrives[axis])
            stopAxis(axis, StopKind::Operator);
        d->joystickVelocity[axis] = 0.0;
        d->stickDrives[axis] = false;
        return;
    }
    // Not sent (no log-in in force): the last velocity sent stays what a
    // change is measured against.
    MotionClientService *motion = motionForMove(axis);
    if (!motion)
        return;
    // Sent once for each change, taken or not; one refused leaves the axis
    // at the last velocity taken.
    if (send(axis, Move, [&] { return motion->moveVelocity(axis, velocity, 0.0, 0.0); }) != Outcome::Refused)
        d->stickDrives[axis] = true;
    d->joystickVelocity[axis] = velocity;
}

void InputManager::joystickLost()
{
    Q_D(InputManager);
    for (const Axis axis : {Az, El}) {
        const bool driving = d->stickDrives[axis] && d->input[axis] == AIM_JoystickVel;
        d->joystickVelocity[axis] = 0.0;
        d->stickDrives[axis] = false;
        // A stick that comes back starts from rest.
        d->settleFilter(axis);
        if (driving)
            stopAxis(axis, StopKind::Operator);
    }
    d->pacePoll();
}

void InputManager::handWheelChanged(Axis axis, short position)
{
    Q_D(InputManager);
    if (!isSingleAxis(axis))
        return;
    const AxisInputMode mode = d->input[axis];
    if (mode != AIM_HandwheelPos && mode != AIM_HandwheelVel) {
        d->wheelHasPrevious[axis] = false;
        return;
    }
    const auto angle = static_cast<uint16_t>(position);
    if (!catchUp()) {
        // No log-in in force: nothing is sent and nothing remembered
        // changes; once it is back the wheel counts from where it stands.
        return;
    }
    MotionClientService *motion = motionForMove(axis);
    if (!motion) {
        // A stop still owed: the turn counts for nothing.
        d->wheelHasPrevious[axis] = false;
        return;
    }
    if (!d->wheelHasPrevious[axis]) {
        d->wheelHasPrevious[axis] = true;
        d->wheelPrevious[axis] = angle;
        return;
    }

    // The turn since the last reading, across north: -180 .. 180 degrees.
    const double delta = angleDelta(angle, d->wheelPrevious[axis]);
    if (mode == AIM_HandwheelPos) {
        const double distance = delta * d->settings->handwheelDpt(axis) / 360;
        // A step refused is not made up for: the wheel counts on from here.
        send(axis, Move, [&] {
            return motion->movePositionRelative(axis, distance, 0.0, d->settings->handwheelAccel(axis),
                                                d->settings->handwheelDecel(axis));
        });
    } else {
        const double max = d->settings->handwheelMaxVelocity(axis);
        double velocity = clamp(-max, max,
                                d->wheelVelocity[axis] +
                                    delta * d->settings->handwheelVpt(axis) / 360);
        const auto &status = d->statusModel->status().axis(axis);
        if ((velocity < 0 && status.softlimitmin()) || (velocity > 0 && status.softlimitmax()))
            velocity = 0.0;
        if (send(axis, Move, [&] { return motion->moveVelocity(axis, velocity, 0.0, 0.0); }) != Outcome::Taken) {
            // Refused, or the controller was not reached: the velocity did
            // not take. The controller keeps the last one it took, which the
            // next turn builds on and a wheel that goes stops; the turns
            // while refused count for nothing.
            d->wheelHasPrevious[axis] = false;
            return;
        }
        d->wheelVelocity[axis] = velocity;
    }
    d->wheelPrevious[axis] = angle;
}

void InputManager::handWheelClosed(Axis axis)
{
    Q_D(InputManager);
    // A wheel that goes while it drives its axis must not leave it moving,
    // logged in or not (the stop is owed then).
    if (d->input[axis] != AIM_HandwheelVel || d->wheelVelocity[axis] == 0.0)
        return;
    d->wheelVelocity[axis] = 0.0;
    stopAxis(axis, StopKind::Operator);
}

void InputManager::poll()
{
    Q_D(InputManager);
    catchUp();
    Joystick::pollEvents();

    // Handlers of the devices' signals may rebuild them: re-read each time.
    if (d->joystick)
        d->joystick->update();
    for (const Axis axis : {Az, El}) {
        if (d->joystick)
            joystickAxisChanged(axis, d->joystick->axis(axis));
    }
    for (const Axis axis : {Az, El}) {
        if (d->wheels[axis])
            d->wheels[axis]->checkForHandwheel();
        if (d->wheels[axis])
            d->wheels[axis]->update();
    }
    d->pacePoll();
}

void InputManager::handWheelTimeout(Axis axis)
{
    Q_D(InputManager);
    if (!isSingleAxis(axis))
        return;
    d->wheelTimers[axis].stop();
    if (d->input[axis] != AIM_HandwheelPos || activeMode(axis) != AOM_Manual)
        return;
    MotionClientService *motion = motionForMove(axis);
    if (!motion)
        return;
    send(axis, Move, [&] {
        return motion->movePositionAbsolute(axis, 0.0, 0.0, d->settings->handwheelAccel(axis),
                                            d->settings->handwheelDecel(axis));
    });
}

bool InputManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationDeactivate:
        stopJog(Az);
        stopJog(El);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (arrowKey(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool InputManager::arrowKey(QObject *watched, QKeyEvent *key)
{
    Axis axis = Az;
    double direction = 0.0;
    // A key reaches its window's QWindow before its widgets: the widgets
    // decide.
    if (!jogKey(key->key(), &axis, &direction) || !watched->isWidgetType())
        return false;
    const bool press = key->type() == QEvent::KeyPress;
    if (!jogsIn(static_cast<QWidget *>(watched))) {
        // Wherever it goes, letting go of the key ends its jog.
        if (!press && !key->isAutoRepeat())
            releaseJog(axis, key->key(), key->timestamp());
        return false;
    }
    if (!key->isAutoRepeat()) {
        if (press)
            jog(axis, direction, key->key(), key->timestamp());
        else
            releaseJog(axis, key->key(), key->timestamp());
    }
    return true;
}

void InputManager::jog(Axis axis, double direction, int key, ulong timestamp)
{
    Q_D(InputManager);
    QTimer &release = d->jogReleases[axis];
    if (release.isActive()) {
        release.stop();
        // The same key down again at once: an auto-repeat, the hold goes on.
        // How long it was up is told by the window system's clock when both
        // events carry its time, else by ours.
        const ulong releasedOn = d->releaseTimestamp[axis];
        const qint64 up = timestamp && releasedOn && timestamp >= releasedOn ? qint64(timestamp - releasedOn)
                                                                           : d->releasedAt[axis].elapsed();
        if (key == d->heldKey[axis] && d->jogHeld[axis] && up < JogReleaseWindowMs)
            return;
        stopJog(axis);
    }
    if (!d->settings->arrowKeysEnabled() || d->jogHeld[axis])
        return;
    // Without a log-in in force the key jogs nothing, and its release
    // stops nothing.
    MotionClientService *motion = motionForMove(axis);
    if (!motion)
        return;
    const Outcome sent = send(axis, Move, [&] {
        return motion->moveVelocity(axis, d->settings->arrowKeysVelocity(axis) * direction, 0.0, 0.0);
    });
    // Refused, the hold sets nothing moving and its release owes nothing;
    // its repeats send nothing more.
    d->heldKey[axis] = key;
    d->jogHeld[axis] = true;
    d->jogActive[axis] = sent != Outcome::Refused;
}

void InputManager::releaseJog(Axis axis, int key, ulong timestamp)
{
    Q_D(InputManager);
    if (!d->jogHeld[axis])
        return;
    // Some window systems deliver a held key's auto-repeat as a release and
    // a press without the repeat flag: the stop waits for the press that
    // would follow at once.
    if (key == d->heldKey[axis]) {
        d->releaseTimestamp[axis] = timestamp;
        d->releasedAt[axis].start();
        d->jogReleases[axis].start();
    } else {
        stopJog(axis);
    }
}

void InputManager::stopJog(Axis axis)
{
    Q_D(InputManager);
    d->jogReleases[axis].stop();
    d->jogHeld[axis] = false;
    if (!d->jogActive[axis])
        return;
    d->jogActive[axis] = false;
    stopAxis(axis, StopKind::Operator);
}

bool InputManager::stopAxis(Axis axis, StopKind kind)
{
    Q_D(InputManager);
    const ClientChannel *link = d->channel();
    MotionClientService *motion = d->motionService();
    // Not while the link is down: the call could wait for it.
    if (link && link->isConnected() && motion &&
        send(axis, Stop, [&] { return motion->moveVelocity(axis, 0.0, 0.0, 0.0); }) != Outcome::NotTaken) {
        // Taken, or refused for good (reported): not sent again.
        d->stopped(axis);
        return true;
    }
    d->owe(axis, kind);
    return false;
}

bool InputManager::payOwedStop(Axis axis, bool back)
{
    Q_D(InputManager);
    const InputManagerPrivate::OwedStop *owed = d->owedHere(axis);
    if (!owed)
        return true;
    const ClientChannel *link = d->channel();
    if (owed->kind == StopKind::CleanUp && link && owed->session == link->sessionNumber()) {
        // The stop of a way out of this session. The same user is back in
        // it: the controller runs what the devices remember, and their
        // control goes on. Else the way out settles it (resume()).
        if (!back)
            return false;
        d->forgetOwedHere(axis);
        return true;
    }
    return stopAxis(axis, owed->kind);
}

bool InputManager::catchUp()
{
    Q_D(InputManager);
    const bool may = d->mayCommand();
    const bool back = may && !d->couldCommand;
    d->couldCommand = may;
    if (!may)
        return false;
    if (back || (d->owesHere() && (!d->owedTried.isValid() || d->owedTried.elapsed() >= OwedStopRetryMs))) {
        d->owedTried.start();
        // A link that no longer answers must not hold the window at every
        // try: one deadline for the round.
        const Grpc::CallDeadline round(Grpc::WayOutDeadline);
        for (const Axis axis : {Az, El})
            payOwedStop(axis, back);
    }
    // A turn made while the log-in was asked for is not applied.
    if (back)
        d->rereadWheels();
    return true;
}

MotionClientService *InputManager::motionForMove(Axis axis)
{
    Q_D(InputManager);
    // A stop still owed goes first: catchUp tries it again, paced.
    if (!catchUp() || d->owedHere(axis))
        return nullptr;
    return d->motionService();
}

void InputManager::releaseAxes()
{
    Q_D(InputManager);
    const bool wasLeaving = std::exchange(d->leaving, true);
    const bool retry = !d->owedTried.isValid() || d->owedTried.elapsed() >= OwedStopRetryMs;
    for (const Axis axis : {Az, El}) {
        if (const InputManagerPrivate::OwedStop *owed = d->owedHere(axis)) {
            // Owed already: once more, unless it was just tried or the
            // operator has been told of it.
            if (retry && !owed->told)
                stopAxis(axis, owed->kind);
            continue;
        }
        // Not taken: the devices keep what the controller still runs.
        if (d->driven(axis))
            stopAxis(axis, StopKind::CleanUp);
    }
    d->leaving = wasLeaving;
}

void InputManager::stopAll()
{
    const Grpc::CallDeadline wayOut(Grpc::WayOutDeadline);
    releaseAxes();
}

void InputManager::resume()
{
    Q_D(InputManager);
    const ClientChannel *link = d->channel();
    // Without a session nothing of stopAll's is left to let go.
    if (!link || !link->inSession())
        return;
    const quint64 session = link->sessionNumber();
    // The devices still hold what the controller runs: their control goes on.
    d->forgetOwedHere([session](const InputManagerPrivate::OwedStop &stop) {
        return stop.kind == StopKind::CleanUp && stop.session == session;
    });
}

QStringList InputManager::owedStops(Owed which) const
{
    Q_D(const InputManager);
    QStringList stops = d->owedStops(true);
    if (which == Owed::Anywhere)
        stops += d->owedStops(false);
    return stops;
}

void InputManager::owedStopsTold(Owed which)
{
    Q_D(InputManager);
    d->tellAll(true);
    if (which == Owed::Anywhere)
        d->tellAll(false);
}

void InputManager::onSessionEnded()
{
    Q_D(InputManager);
    // The link went without a word: what still drives an axis is owed a
    // stop, sent in the next session on this controller.
    for (const Axis axis : {Az, El}) {
        if (d->driven(axis) && !d->owedHere(axis))
            d->owe(axis, StopKind::CleanUp);
        d->joystickVelocity[axis] = 0.0;
        d->stickDrives[axis] = false;
        d->jogHeld[axis] = false;
        d->jogActive[axis] = false;
        d->jogReleases[axis].stop();
    }
    d->restartWheels();
    d->couldCommand = false;
    // Without the link, what it leaves owed is told now (another user's
    // log-in on the same link pays it at once).
    const ClientChannel *link = d->channel();
    if (link && link->isConnected())
        return;
    QStringList untold;
    const QByteArray here = d->controller();
    for (InputManagerPrivate::OwedStop &stop : d->owed) {
        if (stop.controller == here && !std::exchange(stop.told, true))
            untold << InputManagerPrivate::describe(stop);
    }
    if (!untold.isEmpty())
        emit stopsOwed(untold, true);
}

void InputManager::onSessionStarted()
{
    Q_D(InputManager);
    // A new session starts from a stick at rest: where it stands goes out
    // at the next poll.
    d->restartWheels();
    for (const Axis axis : {Az, El}) {
        d->joystickVelocity[axis] = 0.0;
        d->stickDrives[axis] = false;
        d->refusalReported[axis][Move] = false;
        d->refusalReported[axis][Stop] = false;
    }
    // The stops owed to other controllers wait for them.
    const QStringList elsewhere = d->owedStops(false);
    d->tellAll(false);
    if (!elsewhere.isEmpty())
        emit stopsOwed(elsewhere, false);
}

AxisOpMode InputManager::activeMode(Axis axis) const
{
    Q_D(const InputManager);
    const auto &status = d->statusModel->status();
    return axis < status.axis_size() ? status.axis(axis).modeactive() : AOM_Invalid;
}

} // namespace Veltrane
