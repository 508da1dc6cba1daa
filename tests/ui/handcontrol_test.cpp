// The hand wheel, the stick and the arrow keys driving the simulated
// controller's azimuth through the program's own windows, across a log-in
// asked again after a refused renewal and the deliberate ends of the
// operator's control. What counts is the velocity the controller runs at.
#include "input/virtualjoysticks.h"
#include "mainwindowtest.h"

#include "state/inputmanager.h"
#include "ui/axismodepanel.h"
#include "ui/controlwindow.h"
#include "ui/inputmodepanel.h"
#include "ui/nativeeventfilter.h"
#include "services/motionclientservice.h"
#include "settings/arrowkeypanel.h"
#include "settings/handwheelspanel.h"
#include "settings/joystickpanel.h"
#include "widgets/switchbutton.h"
#include "widgets/errordialog.h"

#include "nv-motion.pb.h"

#include <grpcpp/support/status.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

using Clock = std::chrono::steady_clock;

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The window telling of stops owed (a question, or a report), open now.
QMessageBox *owedStopsBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("owedStops"))
            return box;
    }
    return nullptr;
}

// The one report open, if it is one whose header begins with header and
// whose message holds message; null (and a failure) otherwise.
ErrorDialog *theReport(const QString &header, const QString &message)
{
    QList<ErrorDialog *> reports;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *report = qobject_cast<ErrorDialog *>(widget); report && report->isVisible())
            reports << report;
    }
    EXPECT_EQ(reports.size(), 1);
    if (reports.size() != 1)
        return nullptr;
    EXPECT_TRUE(reports[0]->findChild<QLabel *>(QStringLiteral("header"))->text().startsWith(header));
    EXPECT_TRUE(reports[0]->findChild<QLabel *>(QStringLiteral("message"))->text().contains(message));
    return reports[0];
}

// Presses the button reading text (none: its OK) in the window telling of
// stops owed once one shows, from whatever event loop runs then (a
// question's own); keeps what it said and when it showed.
class OwedStopsAnswer
{
public:
    explicit OwedStopsAnswer(const QString &button = QString()) : m_button(button)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QMessageBox *box = owedStopsBox();
            if (!box)
                return;
            m_timer.stop();
            text = box->text();
            shownAt = Clock::now();
            QAbstractButton *press = m_button.isEmpty() ? box->button(QMessageBox::Ok) : buttonWithText(box, m_button);
            if (press)
                QTest::mouseClick(press, Qt::LeftButton);
        });
        m_timer.start();
    }

    bool shown() const { return !text.isEmpty(); }

    QString text;
    Clock::time_point shownAt;

private:
    QString m_button;
    QTimer m_timer;
};

class HandControlTest : public MainWindowTest
{
protected:
    // The controller's clock stands still until the test moves it, and the
    // refresh token runs out before the access token it gives.
    static ControllerSimOptions options()
    {
        ControllerSimOptions options = simOptions();
        options.clockRate = 0;
        options.accessTokenLifetime = std::chrono::minutes(1);
        options.refreshTokenLifetime = std::chrono::seconds(30);
        return options;
    }

    HandControlTest() : MainWindowTest(options())
    {
        QSettings store;
        store.setValue(QStringLiteral("Client/joystick/enabled"), true);
        store.setValue(QStringLiteral("Client/joystick/name"), QStringLiteral("Test Stick"));
        store.setValue(QStringLiteral("Client/joystick/filter_en_az"), false);
    }

    double azimuth() const { return sim->runVelocity(Az); }

    QPointer<InputManager> inputManager() const { return window->appData()->inputManager().data(); }

    // The azimuth wheel, found at 10 degrees, and the stick at rest.
    void attachDevices()
    {
        wheel = devices.attach("Veltrane Azimuth Hand Wheel");
        devices.setAxis(wheel, 0, rawForAngle(10));
        stick = devices.attach("Test Stick");
    }

    // Logged in (the first time) with azimuth in Manual mode and the axis
    // in the given input mode (none: as it is), each chosen with its button.
    void startInMode(const QString &inputButton, Axis axis = Az)
    {
        if (!window) {
            ASSERT_NO_FATAL_FAILURE(startAndLogIn());
            ASSERT_NO_FATAL_FAILURE(chooseMode(QStringLiteral("Manual"), AOM_Manual));
        }
        if (inputButton.isEmpty())
            return;

        const QString title = axis == Az ? QStringLiteral("Azimuth Input Control")
                                         : QStringLiteral("Elevation Input Control");
        InputModePanel *panel = nullptr;
        for (QGroupBox *box : window->findChildren<QGroupBox *>()) {
            if (box->title() != title)
                continue;
            for (QWidget *widget = box; widget && !panel; widget = widget->parentWidget())
                panel = qobject_cast<InputModePanel *>(widget);
            if (!panel)
                panel = box->findChild<InputModePanel *>();
        }
        ASSERT_TRUE(panel);
        QAbstractButton *mode = buttonWithText(panel, inputButton);
        ASSERT_TRUE(mode);
        ASSERT_TRUE(waitUntil([&] { return mode->isEnabled(); }));
        QTest::mouseClick(mode, Qt::LeftButton);
        ASSERT_TRUE(mode->isChecked());
    }

    // The axis's mode, chosen with its button in the axis mode panel.
    void chooseMode(const QString &text, AxisOpMode mode, Axis axis = Az)
    {
        QPushButton *choice = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            choice = nullptr;
            for (QPushButton *button : window->findChildren<QPushButton *>()) {
                if (button->text() == text && button->property("axis").toInt() == axis && button->isEnabled() &&
                    button->isVisible())
                    choice = button;
            }
            return choice != nullptr;
        }));
        QTest::mouseClick(choice, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sim->status().axis(axis).modeactive() == mode; }));
    }

    static std::string moveVelocityPath() { return path("Motion", "MoveVelocity"); }

    int moveVelocityCalls() const { return sim->fake().callCount(moveVelocityPath()); }

    // The azimuth stops the controller was sent.
    int azimuthStops() const
    {
        int stops = 0;
        for (const auto &request :
             sim->fake().requests<Norvastile::Proto::Motion::MoveVelocityRequest>(moveVelocityPath()))
            stops += request.axis() == Az && request.velocity() == 0.0;
        return stops;
    }

    // The wheel of the axis turned to degrees, once the program has read it.
    void turn(int degrees, Axis axis = Az)
    {
        devices.setAxis(axis == Az ? wheel : elevationWheel, 0, rawForAngle(degrees));
        ASSERT_TRUE(waitUntil([&] { return inputManager()->handWheelPosition(axis) == degrees; }));
        // The poll that read it has sent what it sends.
        QCoreApplication::processEvents();
    }

    // Azimuth at 7.5 deg/s: three quarter turns at 10 deg/s per turn, after
    // the reading that the new input mode only starts from; the wheel at 10.
    void wheelAtSevenAndAHalf()
    {
        ASSERT_NO_FATAL_FAILURE(startInMode(QStringLiteral("HW Velocity")));
        for (const int degrees : {100, 190, 280, 10})
            ASSERT_NO_FATAL_FAILURE(turn(degrees));
        ASSERT_DOUBLE_EQ(azimuth(), 7.5);
    }

    // The log-in dialog up because the controller refused the renewal with
    // the access token still in force: the controller's clock half a second
    // before the access token's end, past the refresh token's.
    LoginDialog *refuseRenewalWhileTheTokenHolds()
    {
        const qint64 end = auth()->accessToken().notafter();
        const qint64 now = sim->status().time();
        return refuseRenewal(*sim, std::chrono::milliseconds(end - 500 - now));
    }

    void logInAgainWith(LoginDialog *dialog)
    {
        ASSERT_TRUE(dialog);
        logIn(dialog);
        ASSERT_TRUE(waitUntil([&] { return visibleWindowCount<LoginDialog>() == 0 && channel()->mayCommand(); }));
    }

    VirtualJoysticks devices;
    int wheel = -1;
    int elevationWheel = -1;
    int stick = -1;
};

} // namespace

// The renewal is refused with both tokens run out (the controller's clock
// 13 hours on): nothing stops the axis then. A quarter turn back while the
// dialog asks is not applied, and the turns after the same user's log-in
// slow the axis from where the controller kept it.
TEST_F(HandControlTest, WheelTurnsAcrossALogInAskedAgainSlowTheAxisAndNeverReverseIt)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());

    LoginDialog *dialog = refuseRenewal(*sim);
    ASSERT_TRUE(dialog);
    EXPECT_DOUBLE_EQ(azimuth(), 7.5);
    ASSERT_NO_FATAL_FAILURE(turn(280));
    EXPECT_DOUBLE_EQ(azimuth(), 7.5);

    ASSERT_NO_FATAL_FAILURE(logInAgainWith(dialog));
    ASSERT_NO_FATAL_FAILURE(turn(190));
    EXPECT_DOUBLE_EQ(azimuth(), 5.0);
    ASSERT_NO_FATAL_FAILURE(turn(100));
    EXPECT_DOUBLE_EQ(azimuth(), 2.5);

    const std::vector<double> taken = sim->runVelocities(Az);
    ASSERT_FALSE(taken.empty());
    EXPECT_GE(*std::min_element(taken.begin(), taken.end()), 0.0);
    EXPECT_LE(*std::max_element(taken.begin(), taken.end()), 7.5 + 1e-9);
    const std::vector<double> expected{0.0, 2.5, 5.0, 7.5, 5.0, 2.5};
    ASSERT_EQ(taken.size(), expected.size());
    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_NEAR(taken[i], expected[i], 1e-9) << i;
}

// What lets go of the axis while the dialog asks (the wheel unplugged, the
// stick released, the arrow key released) is refused for want of a token;
// the stop goes out once the same user is back.
TEST_F(HandControlTest, AStopWhileTheLogInIsAskedAgainReachesTheControllerOnceItIsBack)
{
    attachDevices();
    const struct
    {
        const char *name;
        QString mode;
        std::function<void()> drive;
        std::function<void(LoginDialog *)> letGo;
    } cases[] = {
        {"wheel unplugged", QStringLiteral("HW Velocity"),
         [&] {
             for (const int degrees : {100, 190, 280, 10})
                 turn(degrees);
         },
         [&](LoginDialog *) { devices.detach(wheel); }},
        {"stick released", QStringLiteral("JS Velocity"),
         [&] {
             devices.setAxis(stick, 0, 24000);
             EXPECT_TRUE(waitUntil([&] { return azimuth() > 5.0; }));
         },
         [&](LoginDialog *) { devices.setAxis(stick, 0, 0); }},
        {"arrow key released", QString(),
         [&] {
             ASSERT_TRUE(showActive(window));
             window->setFocus();
             sendKey(window, QEvent::KeyPress, Qt::Key_Right);
             EXPECT_DOUBLE_EQ(azimuth(), 10.0);
         },
         [&](LoginDialog *dialog) { sendKey(dialog, QEvent::KeyRelease, Qt::Key_Right); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startInMode(c.mode));
        ASSERT_NO_FATAL_FAILURE(c.drive());
        const double driven = azimuth();
        ASSERT_GT(driven, 0.0);

        LoginDialog *dialog = refuseRenewal(*sim);
        ASSERT_TRUE(dialog);
        const int calls = moveVelocityCalls();
        ASSERT_NO_FATAL_FAILURE(c.letGo(dialog));
        // The stop goes out, and is refused: no token.
        EXPECT_TRUE(waitUntil([&] { return moveVelocityCalls() > calls; }));
        EXPECT_EQ(azimuth(), driven);

        ASSERT_NO_FATAL_FAILURE(logInAgainWith(dialog));
        EXPECT_TRUE(waitUntil([&] { return azimuth() == 0.0; })) << azimuth();
    }
}

// Every deliberate end of the operator's control stops the axis the wheel
// drives while the controller still takes the session's token: Change
// Server, a power suspend, a renewal refused while the access token holds
// (the refresh token ran out first) followed by a cancelled log-in, and Exit.
TEST_F(HandControlTest, EveryDeliberateEndOfControlStopsTheAxisTheWheelDrives)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    int degrees = 10;
    auto backAtSevenAndAHalf = [&] {
        chooseSaved(waitForWindow<ServerSelectionDialog>());
        logIn(waitForWindow<LoginDialog>());
        ASSERT_TRUE(waitUntil([&] { return channel()->mayCommand(); }));
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(turn(degrees = (degrees + 90) % 360));
        ASSERT_DOUBLE_EQ(azimuth(), 7.5);
    };

    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    EXPECT_EQ(azimuth(), 0.0) << "change server";

    ASSERT_NO_FATAL_FAILURE(backAtSevenAndAHalf());
    ASSERT_NO_FATAL_FAILURE(suspend(window));
    EXPECT_EQ(azimuth(), 0.0) << "power suspend";

    ASSERT_NO_FATAL_FAILURE(backAtSevenAndAHalf());
    LoginDialog *dialog = refuseRenewalWhileTheTokenHolds();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(azimuth(), 0.0) << "renewal refused";
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_EQ(azimuth(), 0.0) << "log-in cancelled";

    ASSERT_NO_FATAL_FAILURE(backAtSevenAndAHalf());
    const int code = runEventLoop([&] {
        QTimer::singleShot(0, [] {
            QMessageBox *box = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); }));
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(azimuth(), 0.0) << "exit";
    const std::vector<double> taken = sim->runVelocities(Az);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 7.5), 4);
}

// An arrow key pressed and released with the azimuth in Standby: the
// controller refuses the jog, so nothing is owed for it. The refusal is
// reported once, no stop follows in the next seconds, and a move begun by
// other means once the azimuth is in Manual mode again keeps going.
TEST_F(HandControlTest, AnArrowKeyTheControllerRefusesIsReportedOnceAndOwesNoStop)
{
    ASSERT_NO_FATAL_FAILURE(startInMode(QString()));
    ASSERT_NO_FATAL_FAILURE(chooseMode(QStringLiteral("Standby"), AOM_Standby));
    ASSERT_TRUE(showActive(window));
    window->setFocus();
    const int calls = moveVelocityCalls();
    const int stops = azimuthStops();
    sendKey(window, QEvent::KeyPress, Qt::Key_Right);
    sendKey(window, QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(moveVelocityCalls(), calls + 1);
    EXPECT_FALSE(waitUntil([&] { return azimuthStops() > stops; }, 5000));

    ErrorDialog *report = theReport(QStringLiteral("Failed to move the azimuth"), QStringLiteral("not in Manual mode"));
    ASSERT_TRUE(report);
    QTest::mouseClick(report->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);

    ASSERT_NO_FATAL_FAILURE(chooseMode(QStringLiteral("Manual"), AOM_Manual));
    const auto motion = window->appData()->getService<MotionClientService>(MotionClientService::serviceId());
    ASSERT_FALSE(motion->moveVelocity(Az, 3.0, 0.0, 0.0));
    EXPECT_FALSE(waitUntil([&] { return azimuth() != 3.0; }, 3000)) << "stopped by a stale stop";
    EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);
}

// The link goes while the wheel drives the azimuth at 7.5 deg/s, and the
// operator comes back to the same controller under another address (it
// listens on another port now): the stop owed to it goes out first.
TEST_F(HandControlTest, TheStopOwedAsTheLinkWentReachesTheSameControllerUnderAnotherAddress)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    sim->stop();
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
    ASSERT_TRUE(selection);
    {
        OwedStopsAnswer told;
        ASSERT_TRUE(waitUntil([&] { return told.shown(); }));
    }
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ASSERT_TRUE(sim->start(port));
    ASSERT_DOUBLE_EQ(azimuth(), 7.5);
    const QString elsewhere = QStringLiteral("127.0.0.1:%1").arg(port);
    ServerEntry entry(QString(), QStringLiteral("127.0.0.1"), port, "Simulated elsewhere", QString());
    ASSERT_FALSE(window->appData()->serverModel()->addServer(entry));
    chooseSaved(selection, elsewhere);
    logIn(waitForWindow<LoginDialog>());
    EXPECT_TRUE(waitUntil([&] { return azimuth() == 0.0; })) << azimuth();
    EXPECT_EQ(channel()->target(), elsewhere);
}

// A controller that stops answering without closing the link holds
// neither Change Server nor Exit: the stop of each has the way out's 2 s,
// the operator is told within 2.5 s that it did not get through, naming the
// axis and the controller, and leaves; the stop that timed out is owed, so
// it goes out once the controller answers again in the next session.
TEST_F(HandControlTest, AControllerThatStopsAnsweringHoldsNeitherChangeServerNorExit)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    const std::string moveVelocity = moveVelocityPath();
    const QString naming = QStringLiteral("the azimuth of %1").arg(address);
    // Should the way out wait for ever, the held calls end after 30 s.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (i >= 300)
                sim->fake().endStreams(moveVelocity);
        }
    });
    struct Ender
    {
        std::atomic<bool> &done;
        std::thread &thread;
        ~Ender()
        {
            done = true;
            thread.join();
        }
    } ender{done, unblock};

    sim->fake().hold(moveVelocity);
    {
        // In the application's own loop, as the question runs one of its own.
        OwedStopsAnswer answer(QStringLiteral("Change Server Anyway"));
        Clock::time_point clicked;
        qint64 left = -1;
        ASSERT_EQ(runEventLoop([&] {
            clicked = Clock::now();
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
            left = msBetween(clicked, Clock::now());
            QCoreApplication::exit(0);
        }), 0);
        ASSERT_TRUE(answer.shown());
        EXPECT_TRUE(answer.text.contains(naming)) << answer.text.toStdString();
        EXPECT_LT(msBetween(clicked, answer.shownAt), 2500) << "told";
        EXPECT_LT(left, 2500) << "change server";
    }
    EXPECT_FALSE(channel()->isConnected());
    EXPECT_DOUBLE_EQ(azimuth(), 7.5);

    sim->fake().hold(moveVelocity, false);
    chooseSaved(waitForWindow<ServerSelectionDialog>());
    logIn(waitForWindow<LoginDialog>());
    EXPECT_TRUE(waitUntil([&] { return azimuth() == 0.0; })) << "the stop that timed out";

    int degrees = 10;
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(turn(degrees = (degrees + 90) % 360));
    ASSERT_DOUBLE_EQ(azimuth(), 7.5);
    sim->fake().hold(moveVelocity);
    OwedStopsAnswer answer(QStringLiteral("Exit Anyway"));
    Clock::time_point confirmed;
    const int code = runEventLoop([&] {
        QTimer::singleShot(0, [&] {
            QMessageBox *box = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); }));
            confirmed = Clock::now();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        window->close();
    });
    const qint64 exitTook = msBetween(confirmed, Clock::now());
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(answer.shown());
    EXPECT_TRUE(answer.text.contains(naming)) << answer.text.toStdString();
    EXPECT_LT(msBetween(confirmed, answer.shownAt), 2500) << "told";
    EXPECT_LT(exitTook, 2500) << "exit";
}

// A stop owed as the link went is told at once, in front of the server
// selection; Exit then names it again before the program ends, and the
// operator may stay.
TEST_F(HandControlTest, AStopOwedIsToldBeforeTheProgramEnds)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    const QString naming = QStringLiteral("the azimuth of %1").arg(address);
    sim->stop();
    {
        OwedStopsAnswer told;
        ASSERT_TRUE(waitForWindow<ServerSelectionDialog>({}, 15000));
        ASSERT_TRUE(waitUntil([&] { return told.shown(); }));
        EXPECT_TRUE(told.text.contains(naming)) << told.text.toStdString();
    }

    const int code = runEventLoop([&] {
        auto pressExit = [] {
            ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
            ASSERT_TRUE(selection);
            QAbstractButton *exit = buttonWithText(selection, QStringLiteral("Exit"));
            ASSERT_TRUE(exit);
            QTest::mouseClick(exit, Qt::LeftButton);
        };
        {
            OwedStopsAnswer stay(QStringLiteral("Stay"));
            ASSERT_NO_FATAL_FAILURE(pressExit());
            ASSERT_TRUE(stay.shown());
            EXPECT_TRUE(stay.text.contains(naming)) << stay.text.toStdString();
        }
        // Still running: the server selection is offered again.
        OwedStopsAnswer leave(QStringLiteral("Exit Anyway"));
        ASSERT_NO_FATAL_FAILURE(pressExit());
        ASSERT_TRUE(leave.shown());
    });
    EXPECT_EQ(code, 0);
}

// A stop owed to one controller (the link lost while the wheel drove it)
// waits through a log-in to another: that one receives nothing and the
// operator is told which axis of which controller still owes a stop. Back on
// the first, its stop goes out before anything moves.
TEST_F(HandControlTest, AStopOwedToOneControllerWaitsThroughALogInToAnother)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    const QString naming = QStringLiteral("the azimuth of %1").arg(address);
    sim->stop();
    {
        OwedStopsAnswer told;
        ASSERT_TRUE(waitUntil([&] { return told.shown(); }, 15000));
    }

    ControllerSim other(options(), TestPki::trustedSecond());
    ASSERT_TRUE(other.start());
    const QString otherAddress = QString::fromStdString(other.address());
    const QStringList parts = otherAddress.split(':');
    ServerEntry entry(QString(), parts.value(0), quint16(parts.value(1).toUInt()), "Other", QString());
    ASSERT_FALSE(window->appData()->serverModel()->addServer(entry));
    {
        OwedStopsAnswer told;
        chooseSaved(waitForWindow<ServerSelectionDialog>(), otherAddress);
        logIn(waitForWindow<LoginDialog>());
        ASSERT_TRUE(waitUntil([&] { return told.shown(); }));
        EXPECT_TRUE(told.text.contains(naming)) << told.text.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return channel()->mayCommand(); }));
    EXPECT_FALSE(waitUntil([&] { return other.fake().callCount(moveVelocityPath()) > 0; }, 1500));

    // Nothing owed to this one: Change Server asks nothing.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    EXPECT_FALSE(owedStopsBox());
    ASSERT_TRUE(sim->start());
    const size_t before = sim->fake().requests<Norvastile::Proto::Motion::MoveVelocityRequest>(moveVelocityPath()).size();
    chooseSaved(waitForWindow<ServerSelectionDialog>(), address);
    logIn(waitForWindow<LoginDialog>());
    EXPECT_TRUE(waitUntil([&] { return azimuth() == 0.0; })) << azimuth();
    const auto sent = sim->fake().requests<Norvastile::Proto::Motion::MoveVelocityRequest>(moveVelocityPath());
    ASSERT_GT(sent.size(), before);
    EXPECT_EQ(sent[before].axis(), Az);
    EXPECT_EQ(sent[before].velocity(), 0.0);
    EXPECT_EQ(other.fake().callCount(moveVelocityPath()), 0);
    EXPECT_FALSE(owedStopsBox());
}

// A stop the controller refuses for good on the way out (here a power
// suspend) is reported past the session: the report stays in front of the
// server selection.
TEST_F(HandControlTest, AStopRefusedOnTheWayOutIsReportedPastTheSession)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    sim->fake().fail(moveVelocityPath(), grpc::StatusCode::FAILED_PRECONDITION, "Interlock open");
    ASSERT_NO_FATAL_FAILURE(suspend(window));
    ASSERT_TRUE(waitForWindow<ServerSelectionDialog>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ErrorDialog *report = theReport(QStringLiteral("Failed to stop the azimuth"), QStringLiteral("Interlock open"));
    ASSERT_TRUE(report);
    EXPECT_EQ(QApplication::activeModalWidget(), report);
}

// Every device that can drive an axis (the stick, each wheel, the arrow
// keys), with its default filter and dead zone, driving at 10 deg/s, and
// every way its control ends: the stop reaches the controller within 0.3 s
// of the end and no velocity but 0 follows it; with no link, the stop is
// owed and told, and goes out at the next log-in. A wheel has no release (a
// still wheel keeps its velocity), and the arrow keys go as the program is
// left. The guard every change to the input path runs against.
TEST_F(HandControlTest, EveryWayADevicesControlEndsStopsItsAxisOnTime)
{
    {
        QSettings store;
        store.remove(QStringLiteral("Client/joystick/filter_en_az")); // the default filter, 5 Hz
    }
    enum Device { Stick, AzimuthWheel, ElevationWheel, ArrowKeys };
    enum Ending { Released, Unplugged, Disabled, LinkLost, Exit, ChangeServer, LogInAskedAgain };
    const char *const deviceNames[] = {"stick", "azimuth wheel", "elevation wheel", "arrow keys"};
    const char *const endingNames[] = {"released", "unplugged", "disabled", "link lost",
                                       "Exit", "Change Server", "log-in asked again"};
    using Motion = Norvastile::Proto::Motion::MoveVelocityRequest;

    auto plugIn = [&] {
        if (stick < 0)
            stick = devices.attach("Test Stick");
        if (wheel < 0) {
            wheel = devices.attach("Veltrane Azimuth Hand Wheel");
            devices.setAxis(wheel, 0, rawForAngle(10));
        }
        if (elevationWheel < 0) {
            elevationWheel = devices.attach("Veltrane Elevation Hand Wheel");
            devices.setAxis(elevationWheel, 0, rawForAngle(10));
        }
    };
    // A window (a new one after Exit) logged in, both axes in Manual mode.
    bool started = false;
    auto openWindow = [&] {
        if (window)
            return;
        if (!std::exchange(started, true)) {
            ASSERT_NO_FATAL_FAILURE(startAndLogIn());
            return;
        }
        window = new MainWindow;
        window->show();
        chooseSaved(waitForWindow<ServerSelectionDialog>());
        logIn(waitForWindow<LoginDialog>());
    };
    auto loggedIn = [&] {
        ASSERT_TRUE(waitUntil([&] { return channel()->mayCommand(); }));
        ASSERT_NO_FATAL_FAILURE(chooseMode(QStringLiteral("Manual"), AOM_Manual, Az));
        ASSERT_NO_FATAL_FAILURE(chooseMode(QStringLiteral("Manual"), AOM_Manual, El));
    };
    auto logInAgain = [&] {
        chooseSaved(waitForWindow<ServerSelectionDialog>());
        logIn(waitForWindow<LoginDialog>());
    };
    // The device's page switches it off, or on again, with Apply. Inside
    // the window, so that the program stays the active one.
    auto switchInPage = [&](Device device) {
        std::unique_ptr<QWidget> page;
        if (device == Stick)
            page.reset(new JoystickPanel(window->appData(), window));
        else if (device == ArrowKeys)
            page.reset(new ArrowKeyPanel(window->appData(), window));
        else
            page.reset(new HandwheelsPanel(window->appData(), window));
        page->adjustSize();
        page->show();
        page->raise();
        SwitchButton *enable = page->findChildren<SwitchButton *>().value(0);
        ASSERT_TRUE(enable);
        QTest::mouseClick(enable, Qt::LeftButton);
        QTest::mouseClick(buttonWithText(page.get(), QStringLiteral("Apply")), Qt::LeftButton);
    };
    // The control window's view, picked in its menu bar.
    auto showView = [&](const QString &name) {
        QComboBox *views = window->findChild<QComboBox *>(QStringLiteral("viewComboBox"));
        ASSERT_TRUE(views);
        const int row = views->findText(name);
        ASSERT_GE(row, 0);
        if (views->currentIndex() != row)
            ASSERT_TRUE(pickInList(views, row));
    };
    auto drive = [&](Device device, Axis axis) {
        switch (device) {
        case Stick:
            ASSERT_NO_FATAL_FAILURE(startInMode(QStringLiteral("JS Velocity"), Az));
            devices.setAxis(stick, 0, 32767);
            break;
        case AzimuthWheel:
        case ElevationWheel: {
            ASSERT_NO_FATAL_FAILURE(startInMode(QStringLiteral("HW Velocity"), axis));
            // Five quarter turns: the first may only be where counting
            // starts; the velocity is held to the wheels' maximum, 10.
            int degrees = int(inputManager()->handWheelPosition(axis));
            for (int i = 0; i < 5; ++i)
                ASSERT_NO_FATAL_FAILURE(turn(degrees = (degrees + 90) % 360, axis));
            break;
        }
        case ArrowKeys:
            ASSERT_TRUE(showActive(window));
            window->setFocus();
            sendKey(window, QEvent::KeyPress, Qt::Key_Right);
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return sim->runVelocity(axis) == 10.0; })) << sim->runVelocity(axis);
    };

    for (const Device device : {Stick, AzimuthWheel, ElevationWheel, ArrowKeys}) {
        const Axis axis = device == ElevationWheel ? El : Az;
        for (const Ending ending : {Released, Unplugged, Disabled, LinkLost, Exit, ChangeServer, LogInAskedAgain}) {
            if (ending == Released && (device == AzimuthWheel || device == ElevationWheel))
                continue;
            SCOPED_TRACE(std::string(deviceNames[device]) + ", " + endingNames[ending]);
            plugIn();
            ASSERT_NO_FATAL_FAILURE(openWindow());
            ASSERT_NO_FATAL_FAILURE(showView(QStringLiteral("Standard")));
            ASSERT_NO_FATAL_FAILURE(loggedIn());
            ASSERT_NO_FATAL_FAILURE(drive(device, axis));
            // A view without the input mode panels, which would change the
            // input mode of an axis whose device went.
            ASSERT_NO_FATAL_FAILURE(showView(QStringLiteral("Tracking")));

            Clock::time_point endAt = Clock::now();
            switch (ending) {
            case Released:
                if (device == Stick)
                    devices.setAxis(stick, 0, 0);
                else
                    sendKey(window, QEvent::KeyRelease, Qt::Key_Right);
                break;
            case Unplugged:
                if (device == Stick) {
                    devices.detach(std::exchange(stick, -1));
                } else if (device == ArrowKeys) {
                    QEvent leave(QEvent::ApplicationDeactivate);
                    QCoreApplication::sendEvent(qApp, &leave);
                } else {
                    devices.detach(std::exchange(device == AzimuthWheel ? wheel : elevationWheel, -1));
                }
                break;
            case Disabled:
                ASSERT_NO_FATAL_FAILURE(switchInPage(device));
                break;
            case LinkLost:
                sim->stop();
                break;
            case Exit: {
                const int code = runEventLoop([&] {
                    QTimer::singleShot(0, [&] {
                        QMessageBox *box = nullptr;
                        ASSERT_TRUE(waitUntil(
                            [&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); }));
                        endAt = Clock::now();
                        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                    });
                    window->close();
                });
                ASSERT_EQ(code, 0);
                break;
            }
            case ChangeServer:
                QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
                break;
            case LogInAskedAgain: {
                LoginDialog *dialog = refuseRenewalWhileTheTokenHolds();
                ASSERT_TRUE(dialog);
                const std::optional<RecordedCall> refused = sim->fake().lastCall(path("Auth", "RefreshAccessToken"));
                ASSERT_TRUE(refused);
                endAt = refused->recordedAt;
                break;
            }
            }

            if (ending == LinkLost) {
                // No link: owed, and told; it goes out at the next log-in.
                OwedStopsAnswer told;
                ASSERT_TRUE(waitUntil([&] { return told.shown(); }, 15000));
                EXPECT_TRUE(told.text.contains(QStringLiteral("the %1 of %2")
                                                   .arg(axis == Az ? QStringLiteral("azimuth")
                                                                   : QStringLiteral("elevation"),
                                                        address)))
                    << told.text.toStdString();
                if (stick >= 0)
                    devices.setAxis(stick, 0, 0);
                ASSERT_TRUE(sim->start());
                logInAgain();
                EXPECT_TRUE(waitUntil([&] { return sim->runVelocity(axis) == 0.0; }));
                continue;
            }

            // The stop, on time, and nothing but stops after it.
            std::optional<RecordedCall> stop;
            auto afterTheEnd = [&] {
                std::vector<RecordedCall> calls;
                for (const RecordedCall &call : sim->fake().calls(moveVelocityPath())) {
                    if (call.recordedAt >= endAt && call.request<Motion>().axis() == axis)
                        calls.push_back(call);
                }
                return calls;
            };
            ASSERT_TRUE(waitUntil([&] {
                for (const RecordedCall &call : afterTheEnd()) {
                    if (call.request<Motion>().velocity() == 0.0) {
                        stop = call;
                        return true;
                    }
                }
                return false;
            }, 3000));
            EXPECT_LE(msBetween(endAt, stop->recordedAt), 300);
            EXPECT_EQ(sim->runVelocity(axis), 0.0);
            EXPECT_FALSE(waitUntil([&] {
                for (const RecordedCall &call : afterTheEnd()) {
                    if (call.recordedAt >= stop->recordedAt && call.request<Motion>().velocity() != 0.0)
                        return true;
                }
                return false;
            }, ending == Exit ? 0 : 500));

            // Back to where the next case starts.
            if (stick >= 0)
                devices.setAxis(stick, 0, 0);
            switch (ending) {
            case Disabled:
                ASSERT_NO_FATAL_FAILURE(switchInPage(device));
                break;
            case Exit:
                // Gone in the application's loop, which its end leaves as it
                // was for the questions that run loops of their own.
                ASSERT_EQ(runEventLoop([&] {
                    delete window.data();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    QCoreApplication::exit(0);
                }), 0);
                break;
            case ChangeServer:
                logInAgain();
                break;
            case LogInAskedAgain:
                ASSERT_NO_FATAL_FAILURE(logInAgainWith(visibleWindow<LoginDialog>()));
                break;
            default:
                break;
            }
        }
    }
}
