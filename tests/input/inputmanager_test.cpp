#include "math/angles.h"
#include "math/filter.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "settings/handwheelspanel.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "state/statusmodel.h"
#include "support/clientsession.h"
#include "support/clienttest.h"
#include "support/windows.h"
#include "virtualjoysticks.h"
#include "widgets/switchbutton.h"

#include "nv-auth.pb.h"
#include "nv-motion.pb.h"
#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

const std::string moveVelocityPath = ClientTest::path("Motion", "MoveVelocity");
const std::string movePositionPath = ClientTest::path("Motion", "MovePosition");

using Command = std::pair<Axis, double>; // axis, velocity or distance

void expectCommands(const std::vector<Command> &actual, const std::vector<Command> &expected);

// Counts the key events that reach it; a window in which the arrow keys jog.
class KeyTarget : public QWidget
{
public:
    KeyTarget() { InputManager::setJogWindow(this); }

    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
};

class InputManagerTest : public ClientTest
{
protected:
    InputManagerTest()
    {
        StatusReply ok;
        ok.set_code(Success);
        fake.reply(moveVelocityPath, ok);
        fake.reply(movePositionPath, ok);
        addService<MotionClientService>();
        auth = addService<AuthClientService>();
        manager = appData->inputManager();
        EXPECT_TRUE(connectAndWait());
        manager->onConnected(); // what the channel's connection queues
        logIn();

        prefs = appData->settings();
        setStatus(AOM_Manual, AOM_Manual);
        velocities();
    }

    // What the login dialog and the main window do; the access token holds
    // until the controller's clock passes 1e12 ms.
    void logIn()
    {
        EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_OPERATE));
        Auth::AccessReply lasting;
        lasting.mutable_token()->set_token("access");
        lasting.mutable_token()->set_username("op");
        lasting.mutable_token()->set_role(Auth::USER_ROLE_OPERATE);
        lasting.mutable_token()->set_notbefore(-1);
        lasting.mutable_token()->set_notafter(1000000000000);
        fake.reply(path("Auth", "RefreshAccessToken"), lasting);
        EXPECT_FALSE(auth->refreshAccessToken());
        appData->channel()->restartAsyncStreams();
    }

    void setStatus(AxisOpMode az, AxisOpMode el, bool softMin = false, bool softMax = false, qint64 time = 0)
    {
        StatusProto::Status status;
        status.set_time(time);
        for (const Axis axis : {Az, El}) {
            StatusProto::AxisStatus *entry = status.add_axis();
            entry->set_axis(axis);
            entry->set_modeactive(axis == Az ? az : el);
            entry->set_softlimitmin(softMin);
            entry->set_softlimitmax(softMax);
        }
        appData->statusModel()->onStatus(status);
    }

    // Velocity commands sent since the last call; every one without a ramp.
    std::vector<Command> velocities()
    {
        const auto all = fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath);
        std::vector<Command> fresh;
        for (size_t i = m_velocitiesSeen; i < all.size(); ++i) {
            EXPECT_EQ(all[i].accel(), 0.0);
            EXPECT_EQ(all[i].decel(), 0.0);
            fresh.emplace_back(all[i].axis(), all[i].velocity());
        }
        m_velocitiesSeen = all.size();
        return fresh;
    }

    // The next count velocity commands, once they came (a jog's stop waits
    // to see whether its key comes down again at once).
    std::vector<Command> velocitiesAfter(size_t count)
    {
        EXPECT_TRUE(waitUntil([&] {
            return fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath).size() >= m_velocitiesSeen + count;
        }));
        return velocities();
    }

    // Relative position moves sent since the last call.
    std::vector<Motion::MovePositionRequest> positionMoves()
    {
        const auto all = fake.requests<Motion::MovePositionRequest>(movePositionPath);
        std::vector<Motion::MovePositionRequest> fresh(all.begin() + m_positionsSeen, all.end());
        m_positionsSeen = all.size();
        return fresh;
    }

    void pollTimes(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->poll();
    }

    // A joystick "Test Stick" in use on azimuth.
    int attachStick(bool filter)
    {
        for (const Axis axis : {Az, El}) {
            prefs->setJoystickFilterEnabled(axis, filter);
            prefs->setJoystickFilterBw(axis, 5.0);
        }
        prefs->setJoystickEnabled(true);
        prefs->setJoystickName(QStringLiteral("Test Stick"));
        const int id = devices.attach("Test Stick");
        manager->joystickChanged();
        EXPECT_TRUE(manager->hasJoystick());
        manager->setInput(Az, AIM_JoystickVel);
        EXPECT_EQ(velocities(), (std::vector<Command>{{Az, 0.0}}));
        return id;
    }

    // The wheel of axis, found at the given angle; its first reading moves
    // nothing. (A wheel found at 0 degrees reads nothing until it turns.)
    int attachWheel(Axis axis, int degrees)
    {
        EXPECT_NE(degrees, 0);
        const int id =
            devices.attach(axis == Az ? "Veltrane Azimuth Hand Wheel" : "Elevation Hand Wheel");
        devices.setAxis(id, 0, rawForAngle(degrees));
        pollTimes(2);
        EXPECT_TRUE(manager->hasHandWheels(axis));
        EXPECT_EQ(manager->handWheelPosition(axis), degrees);
        EXPECT_TRUE(velocities().empty());
        EXPECT_TRUE(positionMoves().empty());
        return id;
    }

    // A stick in use on azimuth, deflected all the way: the axis runs.
    int driveWithStick()
    {
        const int stick = attachStick(false);
        devices.setAxis(stick, 0, 32767);
        pollTimes(3);
        expectCommands(velocities(), {{Az, 10.0}});
        return stick;
    }

    // The token runs out and the controller renews it no more, nor takes a
    // command without it: the clean-up stop is refused.
    void loseTheLogIn()
    {
        StatusReply refused;
        refused.set_code(ErrorPermissionDenied);
        Auth::AccessReply renewalRefused;
        *renewalRefused.mutable_status() = statusReply(ErrorPermissionDenied, "Refresh token expired");
        QSignalSpy lost(auth.data(), &AuthClientService::loginRequired);
        fake.reply(moveVelocityPath, refused);
        fake.reply(path("Auth", "RefreshAccessToken"), renewalRefused);
        setStatus(AOM_Manual, AOM_Manual, false, false, 2000000000000); // past the token's end
        ASSERT_TRUE(lost.wait(5000));
        ASSERT_TRUE(appData->channel()->inSession());
        EXPECT_FALSE(appData->channel()->mayCommand());
        expectCommands(velocities(), {{Az, 0.0}}); // the clean-up stop, refused
    }

    // Up pressed in target: the elevation jogs at 10 deg/s, taken.
    void jogElevation(KeyTarget &target)
    {
        fake.reply(moveVelocityPath, statusReply(Success));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
        expectCommands(velocities(), {{El, 10.0}});
    }

    void turnWheel(int id, int degrees)
    {
        devices.setAxis(id, 0, rawForAngle(degrees));
        manager->poll();
    }

    VirtualJoysticks devices;
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<InputManager> manager;
    QSharedPointer<AppSettings> prefs;

private:
    size_t m_velocitiesSeen = 0;
    size_t m_positionsSeen = 0;
};

// The stick's velocity by the formula, unfiltered.
double stickVelocity(double raw, double deadzonePercent, double max, bool inverted)
{
    double y = raw / 32767.0;
    const double d = deadzonePercent / 100;
    y = y < -d ? (y + d) / (1 - d) : y > d ? (y - d) / (1 - d) : 0.0;
    return max * (inverted ? -1 : 1) * y;
}

void expectCommands(const std::vector<Command> &actual, const std::vector<Command> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
    }
}

// A window with one widget of each kind that uses the arrow keys itself
// and a button, which does not; in a jog window or not.
class ArrowKeyWindow : public QWidget
{
public:
    explicit ArrowKeyWindow(bool jog)
    {
        if (jog)
            InputManager::setJogWindow(this);
        auto *layout = new QVBoxLayout(this);
        auto add = [layout](QWidget *widget, const char *name) {
            widget->setObjectName(QString::fromLatin1(name));
            layout->addWidget(widget);
        };
        add(new QLineEdit, "lineEdit");
        add(new QDoubleSpinBox, "spinBox");
        auto *combo = new QComboBox;
        for (int i = 0; i < 10; ++i)
            combo->addItem(QString::number(i));
        add(combo, "comboBox");
        add(new QTableWidget(10, 3), "table");
        add(new QSlider(Qt::Horizontal), "slider");
        add(new QPushButton(QStringLiteral("Button")), "button");
        reset();
    }

    template <class T = QWidget>
    T *child(const char *name) const
    {
        T *widget = findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void reset() const
    {
        child<QLineEdit>("lineEdit")->setText(QStringLiteral("abcdefghij"));
        child<QLineEdit>("lineEdit")->setCursorPosition(5);
        child<QDoubleSpinBox>("spinBox")->setValue(50);
        child<QComboBox>("comboBox")->setCurrentIndex(5);
        child<QTableWidget>("table")->setCurrentCell(5, 1);
        child<QSlider>("slider")->setRange(0, 100);
        child<QSlider>("slider")->setValue(50);
    }

    // What the keys change in the named widget: the line edit's cursor, the
    // value, the index, or the table's row * 10 + column.
    int state(const char *name) const
    {
        const QString which = QString::fromLatin1(name);
        if (which == QLatin1String("lineEdit"))
            return child<QLineEdit>(name)->cursorPosition();
        if (which == QLatin1String("spinBox"))
            return qRound(child<QDoubleSpinBox>(name)->value());
        if (which == QLatin1String("comboBox"))
            return child<QComboBox>(name)->currentIndex();
        if (which == QLatin1String("table")) {
            const QTableWidget *table = child<QTableWidget>(name);
            return table->currentRow() * 10 + table->currentColumn();
        }
        return child<QSlider>(name)->value();
    }
};

} // namespace

// --- joystick --------------------------------------------------------------------

TEST_F(InputManagerTest, JoystickSendsEachNewVelocityWithDeadZoneAndInversion)
{
    const int stick = attachStick(false);
    prefs->setJoystickMaxVelocity(Az, 8.0);
    std::vector<std::pair<Axis, double>> raw;
    QObject::connect(manager.data(), &InputManager::joystickRawChanged,
                     [&raw](Axis axis, double value) { raw.emplace_back(axis, value); });

    struct Step
    {
        short value;
        double deadzone;
        bool inverted;
        bool sends;
    };
    const Step steps[] = {
        {16384, 5, false, true},
        {16384, 5, false, false}, // held: nothing new
        {1000, 5, false, true},   // inside the dead zone: 0
        {1200, 5, false, false},  // still 0
        {32767, 5, false, true},  // full scale: the maximum
        {-32768, 5, false, true}, // unfiltered values are not limited
        {-32767, 5, true, true},  // inverted: +maximum
        {-16384, 0, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.value);
        prefs->setJoystickDeadzone(step.deadzone);
        prefs->setJoystickInverted(Az, step.inverted);
        devices.setAxis(stick, 0, step.value);
        pollTimes(3);
        const std::vector<Command> sent = velocities();
        if (step.sends)
            expectCommands(sent, {{Az, stickVelocity(step.value, step.deadzone, 8.0,
                                                     step.inverted)}});
        else
            EXPECT_TRUE(sent.empty());
    }
    EXPECT_DOUBLE_EQ(stickVelocity(32767, 5, 8.0, false), 8.0);
    EXPECT_DOUBLE_EQ(stickVelocity(-32767, 5, 8.0, true), 8.0);

    // Elevation is not in joystick mode: its raw value shows, nothing moves.
    raw.clear();
    devices.setAxis(stick, 1, -5000);
    pollTimes(3);
    EXPECT_TRUE(velocities().empty());
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], Command(El, -5000.0));
}

// The filtered stick: every velocity sent is the 5 Hz filter's (50 samples
// a second, the dead zone after it) after some step, in order. The filter
// runs with the time, so a late look may have stepped it more than once.
TEST_F(InputManagerTest, FilteredStickRampsUpAndBackToZero)
{
    const int stick = attachStick(true);
    filter_biquad_s *reference = filter_biquad_init_lpf(5.0, 50.0);
    ASSERT_NE(reference, nullptr);
    auto stepsOf = [reference](double raw, int steps) {
        std::vector<double> velocities;
        for (int i = 0; i < steps; ++i) {
            double y = clamp(-1.0, 1.0, filter_biquad_compute(reference, raw) / 32767.0);
            y = y < -0.05 ? (y + 0.05) / 0.95 : y > 0.05 ? (y - 0.05) / 0.95 : 0.0;
            velocities.push_back(10.0 * y);
        }
        return velocities;
    };
    auto expectStepsOf = [](const std::vector<Command> &sent, const std::vector<double> &steps) {
        size_t k = 0;
        for (const Command &command : sent) {
            EXPECT_EQ(command.first, Az);
            while (k < steps.size() && std::abs(steps[k] - command.second) > 1e-9)
                ++k;
            ASSERT_LT(k, steps.size()) << command.second << " is no step of the filter";
            ++k;
        }
    };

    devices.setAxis(stick, 0, 32767);
    pollTimes(60);
    const std::vector<Command> rising = velocities();
    expectStepsOf(rising, stepsOf(32767, 400));
    ASSERT_GE(rising.size(), 5u);
    EXPECT_LT(rising.front().second, 2.0); // smoothed, not a jump
    EXPECT_NEAR(rising.back().second, 10.0, 0.1);

    devices.setAxis(stick, 0, 0);
    pollTimes(40);
    const std::vector<Command> falling = velocities();
    expectStepsOf(falling, stepsOf(0, 400));
    ASSERT_FALSE(falling.empty());
    EXPECT_EQ(falling.back().second, 0.0);
    std::free(reference);
}

// A filtered stick let go while its filter still overshoots (just as it
// reaches full speed): the filter rings past the centre by more than the
// dead zone, and that ringing drives nothing after the stop, the other way
// least of all.
TEST_F(InputManagerTest, AFilteredStickLetGoDrivesNothingAfterItsStop)
{
    const int stick = attachStick(true);
    devices.setAxis(stick, 0, 32767);
    std::vector<Command> rising;
    for (int i = 0; i < 50 && (rising.empty() || rising.back().second != 10.0); ++i) {
        manager->poll();
        for (const Command &command : velocities())
            rising.push_back(command);
    }
    ASSERT_FALSE(rising.empty());
    ASSERT_EQ(rising.back().second, 10.0);

    devices.setAxis(stick, 0, 0);
    pollTimes(60);
    const std::vector<Command> falling = velocities();
    ASSERT_FALSE(falling.empty());
    EXPECT_EQ(falling.back(), Command(Az, 0.0));
    for (const Command &command : falling)
        EXPECT_GE(command.second, 0.0);
}

TEST_F(InputManagerTest, JoystickMovesTheAxisOnlyInManualMode)
{
    const int stick = attachStick(false);
    devices.setAxis(stick, 0, 32767);
    for (const AxisOpMode mode : {AOM_Track, AOM_Standby, AOM_Slave, AOM_Search}) {
        setStatus(mode, AOM_Manual);
        pollTimes(3);
        EXPECT_TRUE(velocities().empty()) << mode;
    }
    setStatus(AOM_Manual, AOM_Track);
    pollTimes(3);
    expectCommands(velocities(), {{Az, 10.0}});
}

TEST_F(InputManagerTest, FullDeadZoneStopsTheAxisInsteadOfDividingByZero)
{
    const int stick = attachStick(false);
    devices.setAxis(stick, 0, -32768);
    pollTimes(2);
    expectCommands(velocities(), {{Az, stickVelocity(-32768, 5, 10.0, false)}});

    for (const double deadzone : {100.0, 250.0}) {
        prefs->setJoystickDeadzone(deadzone);
        pollTimes(2);
    }
    const std::vector<Command> sent = velocities();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Command(Az, 0.0));

    // A negative dead zone counts as none: a centred stick stays still.
    prefs->setJoystickDeadzone(-10.0);
    devices.setAxis(stick, 0, 0);
    pollTimes(2);
    EXPECT_TRUE(velocities().empty());
}

TEST_F(InputManagerTest, JoystickThatDisappearsCountsAsCentred)
{
    const int stick = attachStick(false);
    QSignalSpy hasJoystick(manager.data(), &InputManager::hasJoystickChanged);
    devices.setAxis(stick, 0, 20000);
    pollTimes(2);
    expectCommands(velocities(), {{Az, stickVelocity(20000, 5, 10.0, false)}});

    devices.detach(stick);
    manager->poll();
    expectCommands(velocities(), {{Az, 0.0}});
    EXPECT_FALSE(manager->hasJoystick());
    EXPECT_GE(hasJoystick.count(), 1);

    // Back again: valid, and the stick drives once more.
    const int again = devices.attach("Test Stick");
    devices.setAxis(again, 0, 32767);
    pollTimes(2);
    EXPECT_TRUE(manager->hasJoystick());
    expectCommands(velocities(), {{Az, 10.0}});
}

// A stick with its default filter (5 Hz, 5 % dead zone) drives the azimuth
// at 10 deg/s on the manager's own poll. Unplugged, the axis stops at once:
// the stop is the next command, within 0.3 s, and nothing moves it after.
// Released while the GUI thread is held up, the filter has run on with the
// time meanwhile: the first command after the release is the stop.
TEST_F(InputManagerTest, AFilteredStickStopsOnTimeWhateverThePollsPace)
{
    int stick = attachStick(true);
    auto lastVelocity = [&] {
        const auto all = fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath);
        return all.empty() ? -1.0 : all.back().velocity();
    };
    auto driveAtTen = [&] {
        devices.setAxis(stick, 0, 32767);
        ASSERT_TRUE(waitUntil([&] { return lastVelocity() == 10.0; }));
        velocities();
    };
    // After the stop, a while of polls moves nothing.
    auto nothingAfterTheStop = [&] {
        const size_t sent = fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath).size();
        EXPECT_FALSE(waitUntil(
            [&] { return fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath).size() > sent; }, 500));
    };

    ASSERT_NO_FATAL_FAILURE(driveAtTen());
    QElapsedTimer unplugged;
    devices.detach(stick);
    unplugged.start();
    const std::vector<Command> stop = velocitiesAfter(1);
    const qint64 took = unplugged.elapsed();
    expectCommands(stop, {{Az, 0.0}});
    EXPECT_LE(took, 300);
    nothingAfterTheStop();

    stick = devices.attach("Test Stick");
    ASSERT_TRUE(waitUntil([&] { return manager->hasJoystick(); }));
    ASSERT_NO_FATAL_FAILURE(driveAtTen());
    devices.setAxis(stick, 0, 0);
    // Six filter periods and more without a look.
    QThread::msleep(200);
    expectCommands(velocitiesAfter(1), {{Az, 0.0}});
    nothingAfterTheStop();
}

TEST_F(InputManagerTest, DisabledJoystickIsRemoved)
{
    attachStick(false);
    prefs->setJoystickEnabled(false);
    QSignalSpy hasJoystick(manager.data(), &InputManager::hasJoystickChanged);
    manager->joystickChanged();
    EXPECT_FALSE(manager->hasJoystick());
    EXPECT_GE(hasJoystick.count(), 1);
    pollTimes(2);
    EXPECT_TRUE(velocities().empty());
}

TEST_F(InputManagerTest, StickDisabledOrChangedWhileDeflectedStopsTheAxesItDrove)
{
    const int stick = attachStick(false);
    manager->setInput(El, AIM_JoystickVel);
    velocities();
    for (const bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "disabled" : "another stick chosen");
        devices.setAxis(stick, 0, 32767);
        devices.setAxis(stick, 1, -32767);
        pollTimes(2);
        expectCommands(velocities(), {{Az, 10.0}, {El, -10.0}});

        if (disable)
            prefs->setJoystickEnabled(false);
        else
            prefs->setJoystickName(QStringLiteral("Other Stick"));
        manager->joystickChanged();
        expectCommands(velocities(), {{Az, 0.0}, {El, 0.0}});
        pollTimes(3);
        EXPECT_TRUE(velocities().empty());

        prefs->setJoystickEnabled(true);
        prefs->setJoystickName(QStringLiteral("Test Stick"));
        manager->joystickChanged();
        EXPECT_TRUE(manager->hasJoystick());
    }
}

TEST_F(InputManagerTest, StickGoingAwayLeavesAWheelDrivenAxisAlone)
{
    const int stick = attachStick(false);
    devices.setAxis(stick, 0, 32767);
    pollTimes(2);
    expectCommands(velocities(), {{Az, 10.0}});
    manager->setInput(Az, AIM_HandwheelVel);
    expectCommands(velocities(), {{Az, 0.0}});
    const int wheel = attachWheel(Az, 10);
    turnWheel(wheel, 100);
    expectCommands(velocities(), {{Az, 2.5}});

    prefs->setJoystickEnabled(false);
    manager->joystickChanged();
    EXPECT_TRUE(velocities().empty());
}

TEST_F(InputManagerTest, StoredFilterBandwidthAboveTheLimitGivesASteadyBoundedCommand)
{
    {
        QSettings store;
        store.setValue(QStringLiteral("Client/joystick/enabled"), true);
        store.setValue(QStringLiteral("Client/joystick/name"), QStringLiteral("Test Stick"));
        store.setValue(QStringLiteral("Client/joystick/filter_en_az"), true);
        store.setValue(QStringLiteral("Client/joystick/filter_bw_az"), 40.0);
    }
    prefs->load();
    EXPECT_EQ(prefs->joystickFilterBw(Az), AppSettings::MaxJoystickFilterBw);
    const int stick = devices.attach("Test Stick");
    manager->joystickChanged();
    manager->setInput(Az, AIM_JoystickVel); // builds the filters
    velocities();

    // Half deflection held for three seconds: the velocity after each poll.
    devices.setAxis(stick, 0, 16384);
    std::vector<double> command;
    double last = 0.0;
    for (int i = 0; i < 150; ++i) {
        manager->poll();
        const std::vector<Command> sent = velocities();
        if (!sent.empty())
            last = sent.back().second;
        command.push_back(last);
    }
    const double steady = stickVelocity(16384, 5, 10.0, false);
    for (size_t i = 0; i < command.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(command[i]), 10.0);
        // Settled within half a second, not swinging from poll to poll.
        if (i >= 25) {
            EXPECT_NEAR(command[i], steady, 0.01);
        }
    }
}

// --- hand wheels -------------------------------------------------------------------

TEST_F(InputManagerTest, WheelStepsTheAxisAcrossNorthInPositionMode)
{
    prefs->setHandwheelDpt(El, 36.0);
    prefs->setHandwheelAccel(El, 2.0);
    prefs->setHandwheelDecel(El, 4.0);
    for (const Axis axis : {Az, El}) {
        SCOPED_TRACE(axis);
        const double dpt = axis == Az ? 10.0 : 36.0;
        const int wheel = attachWheel(axis, 350);

        struct Step
        {
            int degrees;
            double turn;
        };
        const Step steps[] = {{10, 20}, {350, -20}, {355, 5}, {165, 170}, {164, -1}};
        for (const Step &step : steps) {
            turnWheel(wheel, step.degrees);
            const auto moves = positionMoves();
            ASSERT_EQ(moves.size(), 1u) << step.degrees;
            EXPECT_EQ(moves[0].type(), Motion::MovePositionRequest::Relative);
            EXPECT_EQ(moves[0].axis(), axis);
            EXPECT_NEAR(moves[0].position(), step.turn * dpt / 360, 1e-9);
            EXPECT_EQ(moves[0].velocity(), 0.0);
            EXPECT_EQ(moves[0].accel(), axis == Az ? 7.5 : 2.0);
            EXPECT_EQ(moves[0].decel(), axis == Az ? 30.0 : 4.0);
        }
        EXPECT_TRUE(velocities().empty());
    }
}

TEST_F(InputManagerTest, WheelActsOnlyInItsModesAndItsFirstReadingMovesNothing)
{
    const int wheel = attachWheel(Az, 5);
    manager->setInput(Az, AIM_JoystickVel);
    velocities();
    turnWheel(wheel, 30);
    turnWheel(wheel, 60);
    EXPECT_TRUE(positionMoves().empty());
    EXPECT_TRUE(velocities().empty());

    // Back in a wheel mode: the first reading only sets the start.
    manager->setInput(Az, AIM_HandwheelPos);
    velocities();
    turnWheel(wheel, 90);
    EXPECT_TRUE(positionMoves().empty());
    turnWheel(wheel, 100);
    ASSERT_EQ(positionMoves().size(), 1u);
}

TEST_F(InputManagerTest, WheelVelocityAccumulatesWithinTheMaximumAndStopsAtSoftLimits)
{
    prefs->setHandwheelMaxVelocity(Az, 6.0);
    manager->setInput(Az, AIM_HandwheelVel);
    velocities();
    const int wheel = attachWheel(Az, 10);

    struct Step
    {
        int degrees;
        bool softMin, softMax;
        double velocity;
    };
    const Step steps[] = {
        {100, false, false, 2.5}, // a quarter turn at 10 per turn
        {190, false, false, 5.0},
        {280, false, false, 6.0}, // limited to the maximum
        {10, false, false, 6.0},  // across north, still limited
        {100, false, true, 0.0},  // at the upper soft limit while moving up
        {10, false, true, -2.5},  // away from it
        {280, true, false, 0.0},  // at the lower soft limit while moving down
        {10, true, false, 2.5},
        {189, false, false, 6.0},
        {10, false, false, 6.0 - 179.0 / 36}, // the short way back: -179 degrees
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.degrees);
        setStatus(AOM_Manual, AOM_Manual, step.softMin, step.softMax);
        turnWheel(wheel, step.degrees);
        expectCommands(velocities(), {{Az, step.velocity}});
    }
    // A still wheel keeps the last velocity: nothing more is sent.
    pollTimes(3);
    EXPECT_TRUE(velocities().empty());
    EXPECT_TRUE(positionMoves().empty());
}

TEST_F(InputManagerTest, WheelVelocityLastsAsLongAsTheSession)
{
    prefs->setHandwheelMaxVelocity(Az, 100.0);
    manager->setInput(Az, AIM_HandwheelVel);
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    velocities();
    int wheel = attachWheel(Az, 10);
    turnWheel(wheel, 100); // quarter turns at 10 per turn
    turnWheel(wheel, 190);
    expectCommands(velocities(), {{Az, 2.5}, {Az, 5.0}});

    // The same user logs in again: the streams restart and the session goes
    // on, with the axis at the 5 the controller took. A quarter turn back
    // slows it; the wheel that goes stops it.
    appData->channel()->restartAsyncStreams();
    ASSERT_TRUE(appData->channel()->inSession());
    turnWheel(wheel, 100);
    expectCommands(velocities(), {{Az, 2.5}});
    devices.detach(wheel);
    manager->poll();
    expectCommands(velocities(), {{Az, 0.0}});
    wheel = attachWheel(Az, 120);
    turnWheel(wheel, 210);
    expectCommands(velocities(), {{Az, 2.5}});

    // The link goes: a turn before the client notices reaches nothing, and
    // turns while it is down build nothing up.
    fake.stop();
    turnWheel(wheel, 280);
    ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }));
    turnWheel(wheel, 10);
    turnWheel(wheel, 100);
    // Nor while connected again before the log-in.
    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    QCoreApplication::processEvents(); // the queued connection reaches the manager
    turnWheel(wheel, 190);
    EXPECT_TRUE(velocities().empty());

    // Logged in: a new session. The axis ran at 2.5 when the link went: its
    // stop goes first, then the first quarter turn sends a quarter turn's
    // velocity, nothing of the session before.
    appData->channel()->startAsyncStreams();
    turnWheel(wheel, 280);
    expectCommands(velocities(), {{Az, 0.0}, {Az, 2.5}});
    turnWheel(wheel, 10);
    expectCommands(velocities(), {{Az, 5.0}});
}

// The token runs out and the controller renews it no more, nor takes a
// command without it: the clean-up stop and the stick's release are
// refused. Until the next log-in the stick sets nothing moving; once the same
// user is back the release's stop goes out first, and the stick drives from
// there. A clean-up stop alone that was refused is let go when the same user
// comes back: the controller still runs what the stick holds.
TEST_F(InputManagerTest, AStopNotTakenWhileTheLogInIsAskedGoesOutFirstOnceItIsBack)
{
    const int stick = driveWithStick();
    StatusReply ok;
    ok.set_code(Success);
    ASSERT_NO_FATAL_FAILURE(loseTheLogIn());
    devices.setAxis(stick, 0, 0);
    pollTimes(3);
    expectCommands(velocities(), {{Az, 0.0}}); // refused too
    devices.setAxis(stick, 0, -32767);
    pollTimes(3);
    EXPECT_TRUE(velocities().empty());

    fake.reply(moveVelocityPath, ok);
    logIn();
    EXPECT_TRUE(appData->channel()->mayCommand());
    setStatus(AOM_Manual, AOM_Manual);
    pollTimes(3);
    expectCommands(velocities(), {{Az, 0.0}, {Az, -10.0}});

    ASSERT_NO_FATAL_FAILURE(loseTheLogIn());
    fake.reply(moveVelocityPath, ok);
    logIn();
    setStatus(AOM_Manual, AOM_Manual);
    pollTimes(3);
    EXPECT_TRUE(velocities().empty());
}

// The devices are read every 20 ms while one is attached or a stop is owed;
// with none, the manager only looks for one coming, twice a second, and
// finds it.
TEST_F(InputManagerTest, DevicesAreReadOftenOnlyWhileOneIsAttachedOrAStopIsOwed)
{
    // The manager's only timer of its own.
    const QPointer<QTimer> poll = manager->findChild<QTimer *>();
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->interval(), 500);

    // A wheel plugged in: found by the manager's own looking, then read often.
    const int wheel = devices.attach("Veltrane Azimuth Hand Wheel");
    devices.setAxis(wheel, 0, rawForAngle(30));
    ASSERT_TRUE(waitUntil([&] { return manager->hasHandWheels(Az); }, 3000));
    EXPECT_EQ(poll->interval(), 20);
    devices.detach(wheel);
    ASSERT_TRUE(waitUntil([&] { return !manager->hasHandWheels(Az); }, 3000));
    EXPECT_EQ(poll->interval(), 500);

    // A stick's stop refused while the log-in is asked again: owed, and
    // looked for often even once the stick is gone, so that it goes out as
    // soon as the log-in is back.
    const int stick = driveWithStick();
    ASSERT_NO_FATAL_FAILURE(loseTheLogIn());
    devices.detach(stick);
    pollTimes(2);
    EXPECT_FALSE(manager->hasJoystick());
    EXPECT_EQ(poll->interval(), 20);

    StatusReply ok;
    ok.set_code(Success);
    fake.reply(moveVelocityPath, ok);
    logIn();
    setStatus(AOM_Manual, AOM_Manual);
    ASSERT_TRUE(waitUntil([&] { return poll->interval() == 500; }, 3000));
    // The stop went out, and nothing else.
    const std::vector<Command> sent = velocities();
    ASSERT_FALSE(sent.empty());
    for (const Command &command : sent)
        EXPECT_EQ(command, Command(Az, 0.0));

    // An arrow key's jog, no device attached: read often while it drives.
    KeyTarget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    expectCommands(velocities(), {{Az, 10.0}});
    EXPECT_TRUE(waitUntil([&] { return poll->interval() == 20; }, 3000));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    expectCommands(velocitiesAfter(1), {{Az, 0.0}});
    EXPECT_TRUE(waitUntil([&] { return poll->interval() == 500; }, 3000));
}

// The owed stops of both axes are tried again in one round under one
// deadline: a controller that stops answering holds the window for the way
// out's 2 s a round, not for 2 s an axis.
TEST_F(InputManagerTest, ARetryRoundOfOwedStopsSharesOneDeadline)
{
    KeyTarget target;
    for (const int key : {Qt::Key_Right, Qt::Key_Up}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
    }
    expectCommands(velocities(), {{Az, 10.0}, {El, 10.0}});
    fake.fail(moveVelocityPath, grpc::StatusCode::UNAVAILABLE, "link lost");
    for (const int key : {Qt::Key_Right, Qt::Key_Up}) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&target, &release);
    }
    expectCommands(velocitiesAfter(2), {{Az, 0.0}, {El, 0.0}});

    using Clock = std::chrono::steady_clock;
    std::atomic<qint64> heldAt{0};
    const auto sinceEpoch = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    };
    fake.setCallHook([&](const RecordedCall &call) {
        qint64 none = 0;
        if (call.method == moveVelocityPath)
            heldAt.compare_exchange_strong(none, sinceEpoch());
        return grpc::Status::OK;
    });
    fake.hold(moveVelocityPath);
    // The next round is held from its first stop until the window is free.
    ASSERT_TRUE(waitUntil([&] { return heldAt != 0; }, 10000));
    const qint64 held = sinceEpoch() - heldAt;
    EXPECT_LT(held, 2500);

    // Answered again: both are paid, nothing is owed.
    fake.setCallHook(nullptr);
    fake.hold(moveVelocityPath, false);
    fake.reply(moveVelocityPath, statusReply(Success));
    const QPointer<QTimer> poll = manager->findChild<QTimer *>();
    ASSERT_TRUE(poll);
    EXPECT_TRUE(waitUntil([&] { return poll->interval() == 500; }, 5000));
}

// After a link lost, the new session stops the axis the stick drove, and its
// first status finds the stick where it was held all along: it drives again.
TEST_F(InputManagerTest, AStickHeldThroughALostLinkDrivesInTheNextSession)
{
    const int stick = attachStick(false);
    devices.setAxis(stick, 0, 32767);
    pollTimes(3);
    expectCommands(velocities(), {{Az, 10.0}});

    fake.stop();
    ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }));
    EXPECT_FALSE(appData->channel()->inSession());
    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    QCoreApplication::processEvents(); // the queued connection reaches the manager
    pollTimes(3);
    EXPECT_TRUE(velocities().empty()); // no status, no mode: nothing

    logIn();
    setStatus(AOM_Manual, AOM_Manual); // the new session's first status
    pollTimes(3);
    expectCommands(velocities(), {{Az, 0.0}, {Az, 10.0}});
}

// A stop the controller did not answer goes before any move of its axis,
// tried again at its own pace: a stick held over the polls neither moves the
// axis nor sends a stop at every poll.
TEST_F(InputManagerTest, AMoveWhileAStopIsOwedWaitsForThePacedRetry)
{
    const int stick = attachStick(false);
    devices.setAxis(stick, 0, 32767);
    pollTimes(3);
    expectCommands(velocities(), {{Az, 10.0}});

    fake.fail(moveVelocityPath, grpc::StatusCode::UNAVAILABLE, "link lost");
    devices.setAxis(stick, 0, 0);
    pollTimes(1);
    expectCommands(velocities(), {{Az, 0.0}});

    devices.setAxis(stick, 0, 32767);
    pollTimes(10);
    const std::vector<Command> meanwhile = velocities();
    EXPECT_LE(meanwhile.size(), 1u);
    for (const Command &command : meanwhile)
        expectCommands({command}, {{Az, 0.0}});

    // Answered again: the stop, then the stick's move.
    fake.reply(moveVelocityPath, statusReply(Success));
    std::vector<Command> sent;
    ASSERT_TRUE(waitUntil([&] {
        manager->poll();
        for (const Command &command : velocities())
            sent.push_back(command);
        return !sent.empty() && std::abs(sent.back().second - 10.0) < 1e-9;
    }, 3000));
    expectCommands(sent, {{Az, 0.0}, {Az, 10.0}});
}

// A jog the controller refuses (the axis not in Manual mode) sets nothing
// moving: the repeats of its hold and its release send nothing, and the
// refusal is reported once, until a command of the axis is taken again.
TEST_F(InputManagerTest, AJogTheControllerRefusesStartsNothingAndIsReportedOnce)
{
    QSignalSpy refused(manager.data(), &InputManager::commandRefused);
    KeyTarget target;
    ulong time = 1000;
    auto send = [&](QEvent::Type type, ulong after) {
        QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier);
        event.setTimestamp(time += after);
        QApplication::sendEvent(&target, &event);
    };
    // A hold whose repeats come as release and press pairs, then its
    // release.
    auto hold = [&] {
        send(QEvent::KeyPress, 500);
        for (int i = 0; i < 3; ++i) {
            send(QEvent::KeyRelease, 30);
            send(QEvent::KeyPress, 3);
        }
        send(QEvent::KeyRelease, 30);
    };

    fake.reply(moveVelocityPath, statusReply(ErrorNotAllowed, "Azimuth is not in Manual mode"));
    hold();
    expectCommands(velocities(), {{Az, 10.0}});
    // Nothing owed: no stop, now or later.
    EXPECT_FALSE(waitUntil([&] { return fake.callCount(moveVelocityPath) > 1; }, 2500));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused[0], (QList<QVariant>{QStringLiteral("move the azimuth"), int(ErrorNotAllowed),
                                           QStringLiteral("Azimuth is not in Manual mode"), false}));
    hold();
    expectCommands(velocitiesAfter(1), {{Az, 10.0}});
    EXPECT_EQ(refused.count(), 1);

    // Taken: the next refusal is told again.
    fake.reply(moveVelocityPath, statusReply(Success));
    hold();
    expectCommands(velocitiesAfter(2), {{Az, 10.0}, {Az, 0.0}});
    fake.reply(moveVelocityPath, statusReply(ErrorNotAllowed, "Azimuth is not in Manual mode"));
    hold();
    expectCommands(velocitiesAfter(1), {{Az, 10.0}});
    EXPECT_EQ(refused.count(), 2);
}

// What becomes of a stop the controller does not take is read from its
// answer: not answered (UNAVAILABLE, DEADLINE_EXCEEDED, CANCELLED), or
// refused for want of the token (UNAUTHENTICATED, or the controller saying
// so), it is owed and goes out again; refused for any other reason (the
// axis left Manual mode, the user's role with the token in force, any other
// code) it is reported once and never sent again.
TEST_F(InputManagerTest, AStopIsOwedOnlyWhenALogInOrAnAnswerCouldStillMendIt)
{
    auto failWith = [&](grpc::StatusCode code, const char *text) {
        return [this, code, text] { fake.fail(moveVelocityPath, code, text); };
    };
    const struct
    {
        const char *name;
        std::function<void()> refuse;
        bool owed;
        int watchMs; // how long a refused one is watched for a stop sent again
    } cases[] = {
        {"not in Manual mode",
         [&] { fake.reply(moveVelocityPath, statusReply(ErrorNotAllowed, "Azimuth is not in Manual mode")); }, false,
         2500},
        {"the user's role", failWith(grpc::StatusCode::PERMISSION_DENIED, "role"), false, 2500},
        {"failed precondition", failWith(grpc::StatusCode::FAILED_PRECONDITION, "interlock"), false, 5000},
        {"invalid argument", failWith(grpc::StatusCode::INVALID_ARGUMENT, "axis"), false, 5000},
        {"unimplemented", failWith(grpc::StatusCode::UNIMPLEMENTED, "no motion"), false, 5000},
        {"not answered", failWith(grpc::StatusCode::UNAVAILABLE, "link lost"), true, 0},
        {"deadline exceeded", failWith(grpc::StatusCode::DEADLINE_EXCEEDED, "late"), true, 0},
        {"cancelled", failWith(grpc::StatusCode::CANCELLED, "gone"), true, 0},
        {"unauthenticated", failWith(grpc::StatusCode::UNAUTHENTICATED, "who are you"), true, 0},
        {"token expired", failWith(grpc::StatusCode::PERMISSION_DENIED, "Access token missing or expired"), true, 0},
    };
    KeyTarget target;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy refused(manager.data(), &InputManager::commandRefused);
        jogElevation(target);

        c.refuse();
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(&target, &release);
        expectCommands(velocitiesAfter(1), {{El, 0.0}});
        const int sent = fake.callCount(moveVelocityPath);
        if (c.owed) {
            // Owed, it is tried again within a second or so, untold.
            EXPECT_TRUE(waitUntil([&] { return fake.callCount(moveVelocityPath) > sent; }, 2500));
            EXPECT_EQ(refused.count(), 0);
        } else {
            EXPECT_FALSE(waitUntil([&] { return fake.callCount(moveVelocityPath) > sent; }, c.watchMs));
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused[0].value(0).toString(), QStringLiteral("stop the elevation"));
        }

        // Answered at last: what was owed is paid, and that is all.
        fake.reply(moveVelocityPath, statusReply(Success));
        if (c.owed) {
            EXPECT_TRUE(waitUntil([&] { return fake.callCount(moveVelocityPath) > sent + 1; }, 2500));
        }
        const int paid = fake.callCount(moveVelocityPath);
        EXPECT_FALSE(waitUntil([&] { return fake.callCount(moveVelocityPath) > paid; }, 1500));
        velocities();
    }
}

// A refusal that does not say why (PERMISSION_DENIED without a word of the
// token) is for want of the token when the token ends within the lag of the
// controller's clock as known here (the statuses come in batches): owed, not
// reported. Well before its end, it is for the user's role.
TEST_F(InputManagerTest, ARefusalNearTheTokensEndAllowsForTheClocksLag)
{
    const qint64 end = 5000000;
    const struct
    {
        const char *name;
        qint64 before; // the controller's time as known here, before the end
        bool owed;
    } cases[] = {
        {"within the lag", 10, true},
        {"well before", 2000, false},
    };
    KeyTarget target;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy refused(manager.data(), &InputManager::commandRefused);
        jogElevation(target);

        Auth::AccessReply ending;
        *ending.mutable_token() = auth->accessToken();
        ending.mutable_token()->set_notafter(end);
        fake.reply(path("Auth", "RefreshAccessToken"), ending);
        ASSERT_FALSE(auth->refreshAccessToken());
        setStatus(AOM_Manual, AOM_Manual, false, false, end - c.before);
        fake.fail(moveVelocityPath, grpc::StatusCode::PERMISSION_DENIED, "Permission denied");
        // The mode's change stops the jog at once.
        manager->setInput(El, AIM_HandwheelVel);
        expectCommands(velocities(), {{El, 0.0}});
        EXPECT_EQ(refused.count(), c.owed ? 0 : 1);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(&target, &release);

        // Renewed, the controller takes it: an owed stop goes out again.
        fake.reply(moveVelocityPath, statusReply(Success));
        EXPECT_EQ(waitUntil([&] { return !velocities().empty(); }, 2500), c.owed);
        manager->setInput(El, AIM_HandwheelPos);
        velocities();
        logIn();
        setStatus(AOM_Manual, AOM_Manual);
    }
}

// Moves and stops are reported each on their own: a stop refused after a
// reported move refusal is told too.
TEST_F(InputManagerTest, MoveAndStopRefusalsAreReportedEachOnTheirOwn)
{
    QSignalSpy refused(manager.data(), &InputManager::commandRefused);
    prefs->setHandwheelMaxVelocity(Az, 100.0);
    manager->setInput(Az, AIM_HandwheelVel);
    velocities();
    const int wheel = attachWheel(Az, 10);
    turnWheel(wheel, 100);
    expectCommands(velocities(), {{Az, 2.5}});

    fake.reply(moveVelocityPath, statusReply(ErrorNotAllowed, "Azimuth is not in Manual mode"));
    turnWheel(wheel, 190);
    turnWheel(wheel, 280);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused[0].value(0).toString(), QStringLiteral("move the azimuth"));

    devices.detach(wheel);
    manager->poll();
    ASSERT_EQ(refused.count(), 2);
    EXPECT_EQ(refused[1].value(0).toString(), QStringLiteral("stop the azimuth"));
}

// A stop owed as the link went is owed to the controller that drove the
// axis, by the identity it proved (its certificate), not by the address
// typed: the same controller reached under another address gets it first;
// another controller gets nothing, and the operator is told that the stop
// still waits for the first one, which gets it when it is reached again.
TEST_F(InputManagerTest, AStopOwedGoesToItsControllerUnderAnyAddressAndToNoOther)
{
    QSignalSpy told(manager.data(), &InputManager::stopsOwed);
    prefs->setHandwheelMaxVelocity(Az, 100.0);
    manager->setInput(Az, AIM_HandwheelVel);
    velocities();
    const int wheel = attachWheel(Az, 10);
    // The wheel drives, the link goes, and the client stops trying that
    // address (as the main window does).
    auto driveThenLoseTheLink = [&](int degrees) {
        turnWheel(wheel, degrees); // a quarter turn on
        expectCommands(velocities(), {{Az, 2.5}});
        fake.stop();
        ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }));
        appData->channel()->disconnectFromHost();
    };
    auto reach = [&](const QString &target) {
        appData->channel()->connectToHost(target);
        ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
        QCoreApplication::processEvents(); // the queued onConnected
    };

    // Back under another address: the same controller listens on another
    // port now.
    ASSERT_NO_FATAL_FAILURE(driveThenLoseTheLink(100));
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ASSERT_TRUE(fake.start(port));
    ASSERT_NO_FATAL_FAILURE(reach(QStringLiteral("127.0.0.1:%1").arg(port)));
    // A log-in cancelled first: nothing goes to a controller that has not
    // proved which one it is, and the stop stays owed.
    appData->channel()->disconnectFromHost();
    EXPECT_TRUE(velocities().empty());
    ASSERT_NO_FATAL_FAILURE(reach(QStringLiteral("127.0.0.1:%1").arg(port)));
    logIn();
    setStatus(AOM_Manual, AOM_Manual);
    pollTimes(1);
    expectCommands(velocities(), {{Az, 0.0}});

    told.clear();
    ASSERT_NO_FATAL_FAILURE(driveThenLoseTheLink(190));
    const QStringList owedToFirst{QStringLiteral("the azimuth of 127.0.0.1:%1").arg(port)};
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0], (QList<QVariant>{owedToFirst, true}));
    FakeController other(FakeController::Transport::Tls, TestPki::trustedSecond());
    other.reply(moveVelocityPath, statusReply(Success));
    ASSERT_TRUE(other.start());
    ASSERT_NO_FATAL_FAILURE(reach(QStringLiteral("127.0.0.1:%1").arg(other.port())));
    ASSERT_TRUE(loginAs(other, *auth, Auth::USER_ROLE_OPERATE));
    appData->channel()->restartAsyncStreams();
    setStatus(AOM_Manual, AOM_Manual);
    pollTimes(3);
    EXPECT_EQ(other.callCount(moveVelocityPath), 0);
    EXPECT_TRUE(velocities().empty());
    ASSERT_EQ(told.count(), 2);
    EXPECT_EQ(told[1], (QList<QVariant>{owedToFirst, false}));
    EXPECT_EQ(manager->owedStops(InputManager::Owed::Anywhere), owedToFirst);
    appData->channel()->disconnectFromHost();

    // The first controller again: its stop goes out before anything moves.
    ASSERT_TRUE(fake.start(port));
    ASSERT_NO_FATAL_FAILURE(reach(QStringLiteral("127.0.0.1:%1").arg(port)));
    logIn();
    setStatus(AOM_Manual, AOM_Manual);
    pollTimes(1);
    expectCommands(velocities(), {{Az, 0.0}});
    turnWheel(wheel, 280);
    expectCommands(velocities(), {{Az, 2.5}});
    EXPECT_EQ(other.callCount(moveVelocityPath), 0);
    EXPECT_TRUE(manager->owedStops(InputManager::Owed::Anywhere).isEmpty());
    EXPECT_EQ(told.count(), 2);
}

TEST_F(InputManagerTest, ARefusedWheelVelocityIsNotBuiltUpon)
{
    prefs->setHandwheelMaxVelocity(Az, 100.0);
    manager->setInput(Az, AIM_HandwheelVel);
    velocities();
    const int wheel = attachWheel(Az, 10);
    turnWheel(wheel, 100); // quarter turns at 10 per turn
    expectCommands(velocities(), {{Az, 2.5}});

    // Refused (the axis is not the operator's now): the turns are not kept.
    StatusReply refused;
    refused.set_code(ErrorNotAllowed);
    fake.reply(moveVelocityPath, refused);
    turnWheel(wheel, 190);
    turnWheel(wheel, 280);
    turnWheel(wheel, 10);
    velocities();

    // Taken again: a quarter turn adds a quarter turn's velocity to the one
    // the controller kept, nothing of what was refused.
    StatusReply ok;
    ok.set_code(Success);
    fake.reply(moveVelocityPath, ok);
    turnWheel(wheel, 100);
    turnWheel(wheel, 190);
    expectCommands(velocities(), {{Az, 5.0}});

    // Refused again, then the wheel goes: the axis still runs at what the
    // controller took last, and is stopped.
    fake.reply(moveVelocityPath, refused);
    turnWheel(wheel, 280);
    velocities();
    fake.reply(moveVelocityPath, ok);
    devices.detach(wheel);
    manager->poll();
    expectCommands(velocities(), {{Az, 0.0}});
}

TEST_F(InputManagerTest, WheelThatGoesWhileDrivingStopsItsAxis)
{
    manager->setInput(Az, AIM_HandwheelVel);
    velocities();
    int wheel = attachWheel(Az, 10);
    QSignalSpy hasWheels(manager.data(), &InputManager::hasHandWheelsChanged);
    turnWheel(wheel, 172);
    expectCommands(velocities(), {{Az, 4.5}});

    devices.detach(wheel);
    manager->poll();
    expectCommands(velocities(), {{Az, 0.0}});
    EXPECT_FALSE(manager->hasHandWheels(Az));
    EXPECT_EQ(hasWheels.count(), 1);

    // Plugged in again: found, its first reading moves nothing, and the
    // velocity starts again from 0.
    wheel = attachWheel(Az, 90);
    EXPECT_EQ(hasWheels.count(), 2);
    turnWheel(wheel, 126);
    expectCommands(velocities(), {{Az, 1.0}});

    // Disabled in the settings while driving: both wheels go, the axis stops.
    prefs->setHandwheelEnabled(false);
    manager->handWheelsChanged();
    expectCommands(velocities(), {{Az, 0.0}});
    EXPECT_FALSE(manager->hasHandWheels(Az));
    EXPECT_FALSE(manager->hasHandWheels(El));
    EXPECT_EQ(manager->handWheelPosition(Az), 0.0);
    turnWheel(wheel, 200);
    EXPECT_TRUE(velocities().empty());
}

TEST_F(InputManagerTest, WheelThatGoesInPositionModeSendsNothing)
{
    const int wheel = attachWheel(El, 10);
    std::vector<std::pair<Axis, int>> raw;
    QObject::connect(manager.data(), &InputManager::handWheelRawChanged,
                     [&raw](Axis axis, ushort value) { raw.emplace_back(axis, value); });
    turnWheel(wheel, 20);
    EXPECT_EQ(positionMoves().size(), 1u);
    EXPECT_EQ(raw, (std::vector<std::pair<Axis, int>>{{El, 20}}));

    devices.detach(wheel);
    manager->poll();
    EXPECT_FALSE(manager->hasHandWheels(El));
    EXPECT_TRUE(velocities().empty());
    EXPECT_TRUE(positionMoves().empty());
}

TEST_F(InputManagerTest, WheelsSwitchedOffInTheirPageStopAtApply)
{
    manager->setInput(Az, AIM_HandwheelVel);
    velocities();
    const int wheel = attachWheel(Az, 10);
    turnWheel(wheel, 100);
    expectCommands(velocities(), {{Az, 2.5}});

    HandwheelsPanel page(appData);
    page.show(); // loads the settings
    auto enable = [&page] { return page.findChildren<SwitchButton *>().value(0); };
    auto apply = [&page]() -> QPushButton * {
        for (QPushButton *button : page.findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Apply"))
                return button;
        return nullptr;
    };
    ASSERT_TRUE(enable() && enable()->isChecked());
    ASSERT_NE(apply(), nullptr);
    QTest::mouseClick(enable(), Qt::LeftButton);
    QTest::mouseClick(apply(), Qt::LeftButton);
    expectCommands(velocities(), {{Az, 0.0}});
    EXPECT_FALSE(manager->hasHandWheels(Az));
    turnWheel(wheel, 190);
    pollTimes(3);
    EXPECT_TRUE(velocities().empty());
    EXPECT_TRUE(positionMoves().empty());

    // On again: the wheel is found, and its first reading moves nothing.
    QTest::mouseClick(enable(), Qt::LeftButton);
    QTest::mouseClick(apply(), Qt::LeftButton);
    pollTimes(2);
    EXPECT_TRUE(manager->hasHandWheels(Az));
    EXPECT_TRUE(velocities().empty());
    turnWheel(wheel, 280);
    expectCommands(velocities(), {{Az, 2.5}});
}

// --- arrow keys and modes ------------------------------------------------------------

TEST_F(InputManagerTest, HeldArrowKeySendsOneMoveAndOneStop)
{
    prefs->setArrowKeysVelocity(Az, 3.5);
    prefs->setArrowKeysVelocity(El, 2.0);
    manager->setInput(Az, AIM_JoystickVel); // the arrow keys jog in every mode
    velocities();
    KeyTarget target;

    struct Case
    {
        Qt::Key key;
        Command move;
    };
    const Case cases[] = {
        {Qt::Key_Right, {Az, 3.5}},
        {Qt::Key_Left, {Az, -3.5}},
        {Qt::Key_Up, {El, 2.0}},
        {Qt::Key_Down, {El, -2.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
        for (int i = 0; i < 5; ++i) {
            QKeyEvent repeat(i % 2 ? QEvent::KeyRelease : QEvent::KeyPress, c.key,
                             Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&target, &repeat);
        }
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
        QApplication::sendEvent(&target, &release);
        expectCommands(velocitiesAfter(2), {c.move, {c.move.first, 0.0}});
    }
    EXPECT_EQ(target.keys, 0);

    // Other keys reach the widget, their auto-repeats too.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent aRepeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QApplication::sendEvent(&target, &a);
    QApplication::sendEvent(&target, &aRepeat);
    EXPECT_EQ(target.keys, 2);
    EXPECT_TRUE(velocities().empty());
}

// Some window systems send a held key's auto-repeat as a release and a
// press without the repeat flag, a few ms apart: such pairs are one hold. A
// release alone stops the axis once the window has passed, and a press after
// it starts a second hold; the window is measured, by the events' times when
// they carry them, else by the elapsed time.
TEST_F(InputManagerTest, ReleaseAndPressPairsOfAHeldKeyAreOneHold)
{
    KeyTarget target;
    const int window = InputManager::JogReleaseWindowMs;
    ulong time = 1000;
    // A key event at the window system's time stamp (0: none).
    auto sendAt = [&](QEvent::Type type, Qt::Key key, ulong timestamp) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setTimestamp(timestamp);
        QApplication::sendEvent(&target, &event);
    };
    auto send = [&](QEvent::Type type, Qt::Key key, ulong after) { sendAt(type, key, time += after); };
    send(QEvent::KeyPress, Qt::Key_Right, 0);
    for (int i = 0; i < 10; ++i) {
        send(QEvent::KeyRelease, Qt::Key_Right, 30);
        send(QEvent::KeyPress, Qt::Key_Right, 3);
        QCoreApplication::processEvents();
    }
    expectCommands(velocities(), {{Az, 10.0}});

    // A release alone: no stop before the window has passed, and the first
    // turn of the event loop that begins after it sends the stop.
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    send(QEvent::KeyRelease, Qt::Key_Right, 30);
    QElapsedTimer afterRelease;
    afterRelease.start();
    const int sent = fake.callCount(moveVelocityPath);
    for (;;) {
        const bool due = afterRelease.elapsed() >= window;
        QCoreApplication::processEvents();
        if (fake.callCount(moveVelocityPath) > sent) {
            EXPECT_GE(sinceRelease.elapsed(), window) << "stopped within the window";
            break;
        }
        ASSERT_FALSE(due) << "not stopped in the first turn after the window, "
                          << afterRelease.elapsed() << " ms after the release";
    }
    expectCommands(velocities(), {{Az, 0.0}});

    // A press 60 ms after a release: the first hold ends, a second begins,
    // even with no turn of the event loop in between.
    for (const bool stamped : {true, false}) {
        SCOPED_TRACE(stamped ? "the events' times" : "the elapsed time");
        send(QEvent::KeyPress, Qt::Key_Right, 500);
        expectCommands(velocities(), {{Az, 10.0}});
        QElapsedTimer released;
        released.start();
        if (stamped) {
            send(QEvent::KeyRelease, Qt::Key_Right, 30);
            send(QEvent::KeyPress, Qt::Key_Right, 60);
        } else {
            sendAt(QEvent::KeyRelease, Qt::Key_Right, 0);
            while (released.elapsed() < 60) {
            }
            sendAt(QEvent::KeyPress, Qt::Key_Right, 0);
        }
        expectCommands(velocities(), {{Az, 0.0}, {Az, 10.0}});
        sendAt(QEvent::KeyRelease, Qt::Key_Right, 0);
        expectCommands(velocitiesAfter(1), {{Az, 0.0}});
    }

    // Another key of the axis pressed as one goes up: the axis turns round.
    send(QEvent::KeyPress, Qt::Key_Left, 500);
    send(QEvent::KeyRelease, Qt::Key_Left, 300);
    send(QEvent::KeyPress, Qt::Key_Right, 3);
    send(QEvent::KeyRelease, Qt::Key_Right, 300);
    expectCommands(velocitiesAfter(4), {{Az, -10.0}, {Az, 0.0}, {Az, 10.0}, {Az, 0.0}});
    pollTimes(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(velocities().empty());
    EXPECT_EQ(target.keys, 0);
}

TEST_F(InputManagerTest, SwitchingAwayStopsTheJog)
{
    KeyTarget target;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&target, &up);
    expectCommands(velocities(), {{El, 10.0}});

    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    expectCommands(velocities(), {{El, 0.0}});

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    QCoreApplication::sendEvent(qApp, &deactivate);
    EXPECT_TRUE(velocities().empty());
}

TEST_F(InputManagerTest, DisabledArrowKeysSendNothingAndStillDoNotReachWidgets)
{
    prefs->setArrowKeysEnabled(false);
    KeyTarget target;
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
        QApplication::sendEvent(&target, &release);
    }
    EXPECT_EQ(target.keys, 0);
    EXPECT_TRUE(velocities().empty());
}

TEST_F(InputManagerTest, EditorsKeepTheArrowKeysAndTheirRepeatsInEveryWindow)
{
    // Each key held with three repeats: four steps (a spin box takes a fifth
    // as its own repeat starts).
    struct Case
    {
        const char *widget;
        Qt::Key key;
        int state;
    };
    const Case cases[] = {
        {"lineEdit", Qt::Key_Left, 1},   {"lineEdit", Qt::Key_Right, 9},  {"lineEdit", Qt::Key_Up, 5},
        {"lineEdit", Qt::Key_Down, 5},   {"lineEdit", Qt::Key_Backspace, 1},
        {"spinBox", Qt::Key_Up, 55},     {"spinBox", Qt::Key_Down, 45},   {"spinBox", Qt::Key_Left, 50},
        {"spinBox", Qt::Key_Right, 50},  {"comboBox", Qt::Key_Down, 9},   {"comboBox", Qt::Key_Up, 1},
        {"comboBox", Qt::Key_Left, 5},   {"comboBox", Qt::Key_Right, 5},  {"table", Qt::Key_Down, 91},
        {"table", Qt::Key_Up, 11},       {"table", Qt::Key_Right, 52},    {"table", Qt::Key_Left, 50},
        {"slider", Qt::Key_Right, 54},   {"slider", Qt::Key_Left, 46},    {"slider", Qt::Key_Up, 54},
        {"slider", Qt::Key_Down, 46},
    };
    for (const bool jog : {true, false}) {
        SCOPED_TRACE(jog ? "jog window" : "other window");
        ArrowKeyWindow window(jog);
        ASSERT_TRUE(showActive(&window));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.widget) + " " + std::to_string(int(c.key)));
            window.reset();
            ASSERT_TRUE(giveFocus(window.child(c.widget)));
            holdKey(&window, c.key);
            EXPECT_EQ(window.state(c.widget), c.state);
            EXPECT_TRUE(velocities().empty());
        }
    }
}

TEST_F(InputManagerTest, OtherWidgetsOfAJogWindowJogAndNeverGetTheArrowKeys)
{
    ArrowKeyWindow window(true);
    ASSERT_TRUE(showActive(&window));
    ASSERT_TRUE(giveFocus(window.child("button")));
    struct Case
    {
        Qt::Key key;
        Command move;
    };
    const Case cases[] = {
        {Qt::Key_Right, {Az, 10.0}},
        {Qt::Key_Left, {Az, -10.0}},
        {Qt::Key_Up, {El, 10.0}},
        {Qt::Key_Down, {El, -10.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        holdKey(&window, c.key);
        expectCommands(velocitiesAfter(2), {c.move, {c.move.first, 0.0}});
        EXPECT_TRUE(window.child("button")->hasFocus()); // the focus stayed
    }

    // Disabled: nothing moves, and still the keys do not reach the button.
    prefs->setArrowKeysEnabled(false);
    holdKey(&window, Qt::Key_Right);
    EXPECT_TRUE(velocities().empty());
    EXPECT_TRUE(window.child("button")->hasFocus());

    // Elsewhere the button has them: they move the focus, nothing is sent.
    prefs->setArrowKeysEnabled(true);
    ArrowKeyWindow other(false);
    ASSERT_TRUE(showActive(&other));
    ASSERT_TRUE(giveFocus(other.child("button")));
    holdKey(&other, Qt::Key_Right);
    EXPECT_TRUE(velocities().empty());
    EXPECT_FALSE(other.child("button")->hasFocus());
}

TEST_F(InputManagerTest, NothingJogsWhileAModalDialogIsOpenAndAReleaseAnywhereStops)
{
    ArrowKeyWindow window(true);
    ASSERT_TRUE(showActive(&window));
    ASSERT_TRUE(giveFocus(window.child("button")));
    sendKey(&window, QEvent::KeyPress, Qt::Key_Right);
    expectCommands(velocities(), {{Az, 10.0}});

    // A modal dialog comes up while the key is held: the release, which goes
    // to the dialog, still stops the axis.
    QDialog dialog(&window);
    dialog.setModal(true);
    ASSERT_TRUE(showActive(&dialog));
    sendKey(&dialog, QEvent::KeyRelease, Qt::Key_Right);
    expectCommands(velocitiesAfter(1), {{Az, 0.0}});

    // While it is open no arrow key jogs, in the dialog or sent straight to
    // the button behind it.
    holdKey(&dialog, Qt::Key_Up);
    QWidget *button = window.child("button");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    EXPECT_TRUE(velocities().empty());

    dialog.close();
    ASSERT_TRUE(showActive(&window));
    ASSERT_TRUE(giveFocus(window.child("button")));
    holdKey(&window, Qt::Key_Up);
    expectCommands(velocitiesAfter(2), {{El, 10.0}, {El, 0.0}});
}

TEST_F(InputManagerTest, NewInputModeStopsTheAxisAndIsAnnounced)
{
    EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);
    EXPECT_EQ(manager->input(El), AIM_HandwheelPos);
    EXPECT_EQ(manager->input(AllAxes), AIM_InputNone);
    std::vector<Axis> announced;
    QObject::connect(manager.data(), &InputManager::inputModeChanged,
                     [&announced](Axis axis) { announced.push_back(axis); });

    manager->setInput(El, AIM_HandwheelPos);
    manager->setInput(AllAxes, AIM_JoystickVel);
    EXPECT_TRUE(velocities().empty());
    EXPECT_TRUE(announced.empty());

    manager->setInput(El, AIM_DesignatePos);
    expectCommands(velocities(), {{El, 0.0}});
    EXPECT_EQ(announced, std::vector<Axis>{El});
    EXPECT_EQ(manager->input(El), AIM_DesignatePos);
    EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);
}

TEST_F(ClientTest, InputManagerTakesTheMotionServiceWhenTheChannelConnects)
{
    StatusReply ok;
    ok.set_code(Success);
    fake.reply(moveVelocityPath, ok);
    addService<MotionClientService>(); // registered after the manager was built
    KeyTarget target;
    auto jog = [&target] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
        QApplication::sendEvent(&target, &release);
    };
    jog();
    // (Leaving the program ends the jog at once: its stop goes nowhere.)
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    EXPECT_EQ(fake.callCount(moveVelocityPath), 0);

    ASSERT_TRUE(connectAndWait());
    QCoreApplication::processEvents(); // the queued onConnected
    appData->channel()->startAsyncStreams(); // the log-in
    jog();
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(moveVelocityPath) == 2; }));
    const auto sent = fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].axis(), El);
    EXPECT_EQ(sent[0].velocity(), -10.0);
    EXPECT_EQ(sent[1].velocity(), 0.0);
}

// --- ownership -------------------------------------------------------------------------

TEST(InputManagerOwnership, AppDataOwnsOneThatFiltersTheApplication)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    const QSharedPointer<InputManager> manager = appData->inputManager();
    ASSERT_FALSE(manager.isNull());
    EXPECT_EQ(appData->inputManager(), manager);

    // No Motion service yet: the keys are taken and nothing is sent.
    KeyTarget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    EXPECT_EQ(target.keys, 0);
    EXPECT_FALSE(manager->hasJoystick());
}
