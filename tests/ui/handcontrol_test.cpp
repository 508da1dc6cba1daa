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
#include "widgets/errordialog.h"

#include "nv-motion.pb.h"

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
#include <thread>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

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

    // Logged in (the first time) with azimuth in Manual mode and in the
    // given input mode (none: as it is), each chosen with its button.
    void startInMode(const QString &inputButton)
    {
        if (!window) {
            ASSERT_NO_FATAL_FAILURE(startAndLogIn());
            ASSERT_NO_FATAL_FAILURE(chooseMode(QStringLiteral("Manual"), AOM_Manual));
        }
        if (inputButton.isEmpty())
            return;

        InputModePanel *panel = nullptr;
        for (QGroupBox *box : window->findChildren<QGroupBox *>()) {
            if (box->title() != QLatin1String("Azimuth Input Control"))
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

    // The azimuth's mode, chosen with its button in the axis mode panel.
    void chooseMode(const QString &text, AxisOpMode mode)
    {
        QPushButton *choice = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            choice = nullptr;
            for (QPushButton *button : window->findChildren<QPushButton *>()) {
                if (button->text() == text && button->property("axis").toInt() == Az && button->isEnabled() &&
                    button->isVisible())
                    choice = button;
            }
            return choice != nullptr;
        }));
        QTest::mouseClick(choice, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sim->status().axis(Az).modeactive() == mode; }));
    }

    int moveVelocityCalls() const { return sim->fake().callCount(path("Motion", "MoveVelocity")); }

    // The azimuth stops the controller was sent.
    int azimuthStops() const
    {
        int stops = 0;
        for (const auto &request :
             sim->fake().requests<Norvastile::Proto::Motion::MoveVelocityRequest>(path("Motion", "MoveVelocity")))
            stops += request.axis() == Az && request.velocity() == 0.0;
        return stops;
    }

    // The wheel turned to degrees, once the program has read it.
    void turn(int degrees)
    {
        devices.setAxis(wheel, 0, rawForAngle(degrees));
        ASSERT_TRUE(waitUntil([&] { return inputManager()->handWheelPosition(Az) == degrees; }));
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
    auto *power = window->findChild<NativeEventFilter *>();
    ASSERT_TRUE(power);
    NativeEventFilter::WindowsMessage suspend{nullptr, NativeEventFilter::WmPowerBroadcast,
                                              NativeEventFilter::PbtApmSuspend, 0, 0, 0, 0};
    long result = 0;
    power->nativeEventFilter("windows_generic_MSG", &suspend, &result);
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

    QList<ErrorDialog *> reports;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *report = qobject_cast<ErrorDialog *>(widget); report && report->isVisible())
            reports << report;
    }
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0]->findChild<QLabel *>(QStringLiteral("header"))->text().startsWith(
        QStringLiteral("Failed to move the azimuth")));
    EXPECT_TRUE(reports[0]->findChild<QLabel *>(QStringLiteral("message"))->text().contains(
        QStringLiteral("not in Manual mode")));
    QTest::mouseClick(reports[0]->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);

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

// A controller that stops answering without closing the link holds the
// stops of Change Server and of Exit: each leaves within the way out's
// deadline, and the stop that timed out is owed, so it goes out once the
// controller answers again in the next session.
TEST_F(HandControlTest, AControllerThatStopsAnsweringHoldsNeitherChangeServerNorExit)
{
    attachDevices();
    ASSERT_NO_FATAL_FAILURE(wheelAtSevenAndAHalf());
    const std::string moveVelocity = path("Motion", "MoveVelocity");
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
    QElapsedTimer leaving;
    leaving.start();
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    EXPECT_LT(leaving.elapsed(), 10000) << "change server";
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
    qint64 exitTook = -1;
    const int code = runEventLoop([&] {
        QTimer::singleShot(0, [] {
            QMessageBox *box = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); }));
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        leaving.start();
        window->close();
        exitTook = leaving.elapsed();
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(exitTook, 10000) << "exit";
}
