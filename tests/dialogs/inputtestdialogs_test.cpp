/*
 * These tests open the joystick and handwheel test dialogs over an input manager that reads
 * virtual devices and sends its motion commands to a fake controller. Readings go from a device
 * through a poll of the manager to the dialog's dial or joystick widget, and what the controller
 * received shows whether an axis was commanded as well. While a dialog is open both axes must be
 * in no input mode, and closing it has to bring back the modes from before. The fixture therefore
 * connects and reports manual mode first, and each test sets its input modes before it opens a
 * dialog.
 */
#include "input/virtualjoysticks.h"
#include "support/clienttest.h"

#include "dialogs/inputtestdialogs.h"
#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "state/statusmodel.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/joystickwidget.h"

#include "nv-motion.pb.h"
#include "nv-status.pb.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

const std::string moveVelocityPath = ClientTest::path("Motion", "MoveVelocity");
const std::string movePositionPath = ClientTest::path("Motion", "MovePosition");

// The input manager against the fake controller, both axes in manual mode, so
// the devices would command motion in their input modes.
class InputTestDialogsTest : public ClientTest
{
protected:
    InputTestDialogsTest()
    {
        // Both commands are answered with success, so a command sent by mistake goes through and
        // is counted instead of failing on the way.
        StatusReply ok;
        ok.set_code(Success);
        fake.reply(moveVelocityPath, ok);
        fake.reply(movePositionPath, ok);
        addService<MotionClientService>();
        manager = appData->inputManager();
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed connection is
        // reported here but the rest of the set-up still runs.
        EXPECT_TRUE(connectAndWait());
        manager->onConnected();
        appData->channel()->startAsyncStreams(); // the log-in: a session
        prefs = appData->settings();

        StatusProto::Status status;
        for (const Axis axis : {Az, El}) {
            StatusProto::AxisStatus *entry = status.add_axis();
            entry->set_axis(axis);
            entry->set_modeactive(AOM_Manual);
        }
        appData->statusModel()->onStatus(status);
    }

    // Shown as the control window shows it: modal, without blocking.
    template <class D>
    QPointer<D> open()
    {
        // Created on the heap because it has to delete itself on closing, which closeAndWait
        // checks. The QPointer returned turns null once that has happened.
        auto *dialog = new D(appData, &owner);
        dialog->setModal(true);
        dialog->show();
        return dialog;
    }

    // Closes the dialog by its "Close" button or its window's close button
    // and waits until it is gone.
    static bool closeAndWait(QDialog *dialog, bool byButton)
    {
        // Both spies have to be in place before the close, since either signal may come while the
        // click or close() is still running.
        QSignalSpy finished(dialog, &QDialog::finished);
        QSignalSpy destroyed(dialog, &QObject::destroyed);
        if (byButton) {
            auto *close = dialog->findChild<QPushButton *>();
            EXPECT_TRUE(close);
            if (!close)
                return false;
            EXPECT_EQ(close->text(), "Close");
            EXPECT_EQ(close->property("style").toString(), "primary");
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            dialog->close();
        }
        // QSignalSpy::wait sees only signals that come after it is called, so one already recorded
        // has to be looked for first. The last line of this method does the same for destroyed.
        if (finished.isEmpty() && !finished.wait(5000))
            return false;
        // The delete-later posted inside the close event's dispatch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return destroyed.count() == 1 || destroyed.wait(5000);
    }

    // The device name is what tells the manager which axis the wheel belongs to. The checks at the
    // end compare whole degrees, so the angle must survive the way to a raw value and back: 30 in,
    // 30 out.
    int attachWheel(Axis axis, int degrees)
    {
        const int id =
            devices.attach(axis == Az ? "Veltrane Azimuth Hand Wheel" : "Elevation Hand Wheel");
        devices.setAxis(id, 0, rawForAngle(degrees));
        manager->poll();
        manager->poll();
        EXPECT_TRUE(manager->hasHandWheels(axis));
        EXPECT_EQ(manager->handWheelPosition(axis), degrees);
        return id;
    }

    int attachStick()
    {
        // The joystick is enabled and named in the settings before the device appears under the
        // same name; joystickChanged() then makes the manager look again.
        prefs->setJoystickEnabled(true);
        prefs->setJoystickName(QStringLiteral("Test Stick"));
        const int id = devices.attach("Test Stick");
        manager->joystickChanged();
        EXPECT_TRUE(manager->hasJoystick());
        return id;
    }

    // Every motion command sent so far; a change of input mode itself stops
    // the axis with a velocity command.
    size_t moves() const { return positionMoves() + velocityMoves(); }
    // Counts from the start of the test, not since the last call, so callers keep an earlier count
    // and compare with it.
    size_t positionMoves() const
    {
        return fake.requests<Motion::MovePositionRequest>(movePositionPath).size();
    }
    size_t velocityMoves() const
    {
        return fake.requests<Motion::MoveVelocityRequest>(moveVelocityPath).size();
    }

    // Members are destroyed in reverse order: the owner window goes first and the virtual devices
    // last, after this fixture has let go of the manager.
    VirtualJoysticks devices;
    QSharedPointer<InputManager> manager;
    QSharedPointer<AppSettings> prefs;
    QWidget owner;
};

} // namespace

TEST_F(InputTestDialogsTest, HoldBothAxesInNoInputAndPutBackTheModesFoundAtOpening)
{
    struct Case
    {
        const char *name;
        std::function<QPointer<QDialog>()> open;
        bool byButton;
    };
    const Case cases[] = {
        {"joystick, Close", [this] { return QPointer<QDialog>(open<JoystickTestDialog>().data()); }, true},
        {"joystick, window", [this] { return QPointer<QDialog>(open<JoystickTestDialog>().data()); }, false},
        {"handwheel, Close", [this] { return QPointer<QDialog>(open<HandwheelTestDialog>().data()); }, true},
        {"handwheel, window", [this] { return QPointer<QDialog>(open<HandwheelTestDialog>().data()); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two axes get different modes, so swapping them or putting one mode back on both
        // would fail. They are set again in each round because the round before has changed them.
        manager->setInput(Az, AIM_HandwheelPos);
        manager->setInput(El, AIM_JoystickVel);

        const QPointer<QDialog> dialog = c.open();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(manager->input(Az), AIM_InputNone);
        EXPECT_EQ(manager->input(El), AIM_InputNone);

        // Changed by other means while open: the stored modes still win.
        manager->setInput(Az, AIM_HandwheelVel);
        ASSERT_TRUE(closeAndWait(dialog, c.byButton));
        EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);
        EXPECT_EQ(manager->input(El), AIM_JoystickVel);
    }
}

TEST_F(InputTestDialogsTest, HandwheelDialsFollowEachWheelWithoutMovingThePedestal)
{
    const int azWheel = attachWheel(Az, 30);
    attachWheel(El, 70);
    manager->setInput(Az, AIM_HandwheelPos);
    manager->setInput(El, AIM_HandwheelPos);

    const QPointer<HandwheelTestDialog> dialog = open<HandwheelTestDialog>();
    // Counted after opening, because the switch to no input may itself send a stop. From here on
    // the number must not grow.
    const size_t before = moves();
    EXPECT_EQ(dialog->windowTitle(), "Handwheel Test");
    EXPECT_EQ(dialog->minimumSize(), QSize(640, 480));
    EXPECT_EQ(dialog->dial(AllAxes), nullptr);
    // The wheels already stood at 30 and 70 when the dialog opened, so the needles must show these
    // angles without a further poll.
    const struct
    {
        Axis axis;
        QString label;
        double angle;
    } dials[] = {{Az, "Azimuth", 30}, {El, "Elevation", 70}};
    for (const auto &expected : dials) {
        Dial *dial = dialog->dial(expected.axis);
        ASSERT_TRUE(dial);
        EXPECT_EQ(dial->label(), expected.label);
        EXPECT_EQ(dial->subLabel(), QString());
        EXPECT_FALSE(dial->hasLimitIndicators());
        ASSERT_TRUE(dial->needle(0));
        EXPECT_EQ(dial->needle(1), nullptr);
        EXPECT_EQ(dial->needle(0)->color(), QColor(255, 0, 0, 255));
        EXPECT_EQ(dial->needle(0)->angle(), expected.angle) << expected.label.toStdString();
    }

    // A turn of 170 degrees, from 30 to 200, moves the azimuth needle alone. The elevation needle
    // keeps its 70 and no command goes out.
    devices.setAxis(azWheel, 0, rawForAngle(200));
    manager->poll();
    EXPECT_EQ(dialog->dial(Az)->needle(0)->angle(), 200);
    EXPECT_EQ(dialog->dial(El)->needle(0)->angle(), 70);
    EXPECT_EQ(moves(), before);

    // Another axis is not one of the dials.
    emit manager->handWheelRawChanged(AllAxes, 5);
    EXPECT_EQ(dialog->dial(Az)->needle(0)->angle(), 200);
    EXPECT_EQ(dialog->dial(El)->needle(0)->angle(), 70);

    ASSERT_TRUE(closeAndWait(dialog, true));
    EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);
    // Back in position mode the wheel steps from where it stands, not from
    // where it stood when the dialog opened.
    const size_t positionsBefore = positionMoves();
    // The wheel stood at 200 on closing. The first change, to 210, sends nothing, and the next, to
    // 220, sends exactly one position command. Measured from the 30 at opening, 210 would have
    // been a step of 180 degrees.
    devices.setAxis(azWheel, 0, rawForAngle(210));
    manager->poll();
    EXPECT_EQ(positionMoves(), positionsBefore);
    devices.setAxis(azWheel, 0, rawForAngle(220));
    manager->poll();
    EXPECT_EQ(positionMoves(), positionsBefore + 1);
}

TEST_F(InputTestDialogsTest, HandwheelNeedlesStayAtZeroWithoutWheels)
{
    // No device is attached, so polling has nothing to report, and the needles must rest at
    // exactly 0 instead of at an undefined angle.
    const QPointer<HandwheelTestDialog> dialog = open<HandwheelTestDialog>();
    for (int i = 0; i < 3; ++i)
        manager->poll();
    for (const Axis axis : {Az, El})
        EXPECT_EQ(dialog->dial(axis)->needle(0)->angle(), 0.0) << axis;
    ASSERT_TRUE(closeAndWait(dialog, false));
}

TEST_F(InputTestDialogsTest, JoystickShowsRawDeflectionAndTheLiveDeadZone)
{
    prefs->setJoystickDeadzone(12);
    const int stick = attachStick();
    manager->setInput(Az, AIM_JoystickVel);
    manager->setInput(El, AIM_JoystickVel);

    const QPointer<JoystickTestDialog> dialog = open<JoystickTestDialog>();
    const size_t before = moves();
    EXPECT_EQ(dialog->windowTitle(), "Joystick Test");
    JoystickWidget *widget = dialog->joystickWidget();
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->deadzone(), 12);
    // Changed while the dialog is open: the widget has to follow the setting at once, not keep the
    // 12 it read on opening.
    prefs->setJoystickDeadzone(25);
    EXPECT_EQ(widget->deadzone(), 25);

    // Different sizes and signs on the two axes would show a swap or a lost sign. The widget must
    // give back 20000 and -7000 unchanged, with neither scaling nor the dead zone applied.
    devices.setAxis(stick, 0, 20000);
    devices.setAxis(stick, 1, -7000);
    for (int i = 0; i < 3; ++i)
        manager->poll();
    EXPECT_EQ(widget->xPosition(), 20000);
    EXPECT_EQ(widget->yPosition(), -7000);
    EXPECT_EQ(moves(), before);

    ASSERT_TRUE(closeAndWait(dialog, true));
    EXPECT_EQ(manager->input(Az), AIM_JoystickVel);
    EXPECT_EQ(manager->input(El), AIM_JoystickVel);
}
