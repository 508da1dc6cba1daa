/*
 * Exercises ControlWindow against a fake server, covering its layout, view switching, menu
 * signals, dialogs, and how meters and dials look without a status. Each test builds its own
 * window on the shared AppData, drives it through slots, actions or clicks, and reads the result
 * back from child widgets found by object name or type. Qt queues many widget deletions, so tests
 * flush them before counting children. Where a modal dialog will block the call under test, its
 * answers are scripted beforehand. Tests that need replies register services and canned answers
 * before connecting.
 */
#include "modalscript.h"
#include "statusfixture.h"

#include "dialogs/changepassworddialog.h"
#include "dialogs/inputtestdialogs.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/logsettingsdialog.h"
#include "dialogs/manageusersdialog.h"
#include "dialogs/timestatusdialog.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "services/trackclientservice.h"
#include "support/clienttest.h"
#include "ui/controlwindow.h"
#include "ui/standardview.h"
#include "widgets/agcmeterbutton.h"
#include "state/statusmodel.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/errordialog.h"
#include "widgets/gainwidget.h"
#include "widgets/switchbutton.h"
#include "widgets/valuelabel.h"
#include "ui/menubar.h"
#include "ui/scopeview.h"
#include "ui/statusbar.h"
#include "ui/statusview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Track = Veltrane::Norvastile::Proto::Track;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

const std::string restartPath = ClientTest::path("System", "Restart");
const std::string shutdownPath = ClientTest::path("System", "Shutdown");

// Runs the deletions that deleteLater() has queued. They are normally carried out by an event
// loop, which a test body does not return to, so without this call replaced views and closed
// dialogs would still be found as children.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Stand-ins for the operator views: labels named "view<index>".
QVector<ControlWindow::ViewType> standInViews()
{
    // Builds one view type whose factory ignores the AppData and names its label after the index,
    // so a test can tell from the object name which factory ran.
    auto type = [](int index, const char *name) {
        return ControlWindow::ViewType{index, QString::fromUtf8(name),
                                       [index](QSharedPointer<AppData>) -> QWidget * {
                                           auto *view = new QLabel(QString::number(index));
                                           view->setObjectName(QStringLiteral("view%1").arg(index));
                                           return view;
                                       }};
    };
    // The index is not the row in the list: type 3 has an empty name and gets no entry, so "Scope"
    // is row 3 but view 4, and "Motion Test" is row 4 but view 5.
    return {type(0, "Standard"),      type(1, "Tracking"),    type(2, "Motion Tuning"),
            type(3, ""),              type(4, "Scope"),       type(5, "Motion Test")};
}

// Reads the entries in row order. The combo box is looked up by object name, so the window must
// have a child called "viewComboBox".
QStringList listTexts(const ControlWindow &window)
{
    auto *list = window.findChild<QComboBox *>(QStringLiteral("viewComboBox"));
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// The view widgets still alive, by object name.
QStringList views(const ControlWindow &window)
{
    QStringList names;
    // The search is recursive and also finds the window's unrelated labels, hence the filter on
    // the name prefix. A replaced view can still be found here until its queued deletion has run.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->objectName().startsWith(QStringLiteral("view")))
            names << label->objectName();
    }
    return names;
}

// Adds nothing to ClientTest; it gives these tests a suite name of their own.
class ControlWindowTest : public ClientTest
{
};

} // namespace

TEST_F(ControlWindowTest, FormAndParts)
{
    ControlWindow window(appData, 0);
    EXPECT_EQ(window.objectName(), QStringLiteral("ControlWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Norvastile Control Window"));
    // Closing would make the window delete itself, which must not happen to an object on the
    // stack. Tests that close their window therefore create it with new.
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));

    // The cast gives null for another kind of layout, and the assertion then ends the test before
    // the pointer is used.
    auto *grid = qobject_cast<QGridLayout *>(window.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins());
    EXPECT_EQ(grid->spacing(), 0);
    auto *menu = qobject_cast<MenuBar *>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("MainMenuBar"));
    QWidget *viewArea = grid->itemAtPosition(1, 0)->widget();
    ASSERT_NE(viewArea, nullptr);
    EXPECT_NE(qobject_cast<QVBoxLayout *>(viewArea->layout()), nullptr);
    EXPECT_NE(qobject_cast<StatusBar *>(grid->itemAtPosition(2, 0)->widget()), nullptr);
    // Only the middle row stretches, so extra height goes to the view while the menu bar and the
    // status bar keep theirs.
    EXPECT_EQ(grid->rowStretch(0), 0);
    EXPECT_EQ(grid->rowStretch(1), 1);
    EXPECT_EQ(grid->rowStretch(2), 0);
}

TEST_F(ControlWindowTest, ViewListAndIndexRules)
{
    ControlWindow window(appData, 0, standInViews());
    EXPECT_EQ(listTexts(window),
              (QStringList{"Standard", "Tracking", "Motion Tuning", "Scope", "Motion Test"}));
    EXPECT_EQ(window.view(), 0);
    EXPECT_EQ(views(window), QStringList{"view0"});

    // Pairs the index given to the constructor with the view that must appear. Index 3 exists but
    // has no name, and 42 and -1 match no type, so these three all fall back to view 0.
    struct Case
    {
        int requested;
        int shown;
    } cases[] = {{4, 4}, {5, 5}, {1, 1}, {3, 0}, {42, 0}, {-1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        ControlWindow other(appData, c.requested, standInViews());
        // A view replaced while the window was being set up would still be a child until now, and
        // would add a second name to the list.
        flushDeletes();
        EXPECT_EQ(other.view(), c.shown);
        EXPECT_EQ(views(other), QStringList{QStringLiteral("view%1").arg(c.shown)});
    }
}

TEST_F(ControlWindowTest, ChoosingAViewReplacesTheOldOne)
{
    ControlWindow window(appData, 0, standInViews());
    QPointer<QWidget> standard = window.findChild<QLabel *>(QStringLiteral("view0"));
    ASSERT_FALSE(standard.isNull());

    // Selecting an entry by its text changes the current row, and that change is what makes the
    // window switch views, as it would for a user.
    window.findChild<QComboBox *>(QStringLiteral("viewComboBox"))->setCurrentText(QStringLiteral("Tracking"));
    EXPECT_EQ(window.view(), 1);
    flushDeletes();
    // The QPointer becomes null only when the object is really destroyed, so this shows that the
    // old view is deleted and not merely hidden.
    EXPECT_TRUE(standard.isNull());
    EXPECT_EQ(views(window), QStringList{"view1"});

    // The status view is built on request though the list does not offer it.
    window.onViewChanged(0, 3);
    flushDeletes();
    // The second argument of the slot is the view index, 3 here, and not a row of the list.
    EXPECT_EQ(window.view(), 3);
    EXPECT_EQ(views(window), QStringList{"view3"});

    // A number without a view is recorded; the view on screen stays.
    window.onViewChanged(0, 9);
    flushDeletes();
    // This differs from construction, where an unknown number such as 42 is turned into 0. Here
    // view() returns 9 although view 3 is still displayed, so it tells what was last requested and
    // not always what is on screen.
    EXPECT_EQ(window.view(), 9);
    EXPECT_EQ(views(window), QStringList{"view3"});
}

TEST_F(ControlWindowTest, TheClientsOwnViews)
{
    ControlWindow window(appData, ControlWindow::VI_Scope);
    EXPECT_EQ(listTexts(window),
              (QStringList{"Standard", "Tracking", "Motion Tuning", "Scope", "Motion Test"}));
    EXPECT_EQ(window.view(), 4);
    EXPECT_EQ(window.findChildren<ScopeView *>().size(), 1);

    // The order matters: the window opens on Scope, so Scope comes last and each step selects an
    // entry other than the current one. Selecting the current entry again would change nothing and
    // would not test the switch.
    struct Case
    {
        const char *entry;
        int index;
        const char *viewClass;
    } cases[] = {
        {"Standard", 0, "Veltrane::StandardView"},
        {"Tracking", 1, "Veltrane::TrackingView"},
        {"Motion Tuning", 2, "Veltrane::MotionTuningView"},
        {"Motion Test", 5, "Veltrane::MotionTestView"},
        {"Scope", 4, "Veltrane::ScopeView"},
    };
    auto *list = window.findChild<QComboBox *>(QStringLiteral("viewComboBox"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        list->setCurrentText(QString::fromLatin1(c.entry));
        flushDeletes();
        EXPECT_EQ(window.view(), c.index);
        QWidget *area = window.findChild<QWidget *>(QStringLiteral("viewArea"));
        // A single item shows that the old view has left the layout and that the new one is not
        // stacked below it.
        ASSERT_EQ(area->layout()->count(), 1);
        // Compares the exact runtime class, namespace included, where a qobject_cast would also
        // accept a subclass.
        EXPECT_STREQ(area->layout()->itemAt(0)->widget()->metaObject()->className(), c.viewClass);
    }

    // The status view is built on request only.
    window.onViewChanged(0, ControlWindow::VI_Status);
    flushDeletes();
    EXPECT_EQ(window.findChildren<StatusView *>().size(), 1);
    EXPECT_EQ(window.findChildren<ScopeView *>().size(), 0);
}

TEST_F(ControlWindowTest, AViewTheListDoesNotOfferShowsTheStandardView)
{
    ControlWindow window(appData, 7);
    EXPECT_EQ(listTexts(window).value(0), "Standard");
    EXPECT_EQ(window.findChildren<StandardView *>().size(), 1);
    // The index is corrected along with the view: 7 was requested, but view() reports the standard
    // view that is shown.
    EXPECT_EQ(window.view(), ControlWindow::VI_Standard);
}

TEST_F(ControlWindowTest, MenuRequestsBecomeWindowSignals)
{
    ControlWindow window(appData, 0);
    // Each case sets either the button or the action and leaves the other null; the loop clicks or
    // triggers accordingly. The member pointer names the signal that must follow.
    struct Case
    {
        const char *button;
        const char *action;
        void (ControlWindow::*signal)();
    } cases[] = {
        {"statusButton", nullptr, &ControlWindow::statusClicked},
        {"settingsButton", nullptr, &ControlWindow::settingsClicked},
        {"newWindowButton", nullptr, &ControlWindow::newWindowClicked},
        {nullptr, "actionScopeRecorder", &ControlWindow::scopeRecorderClicked},
        {nullptr, "actionSaveWindowLayout", &ControlWindow::saveWindowLayout},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button ? c.button : c.action);
        // A new spy for each case starts from zero, so emissions from earlier cases are not
        // counted.
        QSignalSpy spy(&window, c.signal);
        if (c.button)
            QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        else
            window.findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(ControlWindowTest, ChangeServerDisconnects)
{
    ASSERT_TRUE(connectAndWait());
    ControlWindow window(appData, 0);
    QSignalSpy disconnected(appData->channel().data(), &ClientChannel::onDisconnected);
    // Told afterwards, so that a connection still being made is dropped too.
    QStringList order;
    // Both handlers append to the same list while the signals are being emitted, so the list keeps
    // the order in which the two objects emitted them.
    QObject::connect(appData->channel().data(), &ClientChannel::onDisconnected, [&] { order << "disconnected"; });
    QObject::connect(&window, &ControlWindow::changeServerClicked, [&] { order << "changeServerClicked"; });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(appData->channel()->isConnected());
    EXPECT_EQ(order, (QStringList{"disconnected", "changeServerClicked"}));

    // Not connected: the channel has nothing to say.
    window.onChangeServer();
    // The count still stems from the click above, so the second request caused no new disconnect.
    // The window signal is emitted all the same, which makes two in total.
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(order.count("changeServerClicked"), 2);
}

TEST_F(ControlWindowTest, ClosingAnnouncesAndDeletesTheWindow)
{
    // Allocated with new because closing deletes the window; the QPointer lets the test see that
    // happen.
    QPointer<ControlWindow> window = new ControlWindow(appData, 0);
    window->show();
    QSignalSpy closing(window.data(), &ControlWindow::windowClosing);
    EXPECT_TRUE(window->close());
    // Checked before the queued deletion runs, so the signal must come from close() itself and not
    // from the destructor.
    EXPECT_EQ(closing.count(), 1);
    flushDeletes();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ControlWindowTest, PlacedBesideTheMainWindow)
{
    QWidget main;
    main.setGeometry(100, 120, 640, 400);
    {
        // The inner scope ends the QSettings object, and so writes the value out, before the
        // window is constructed.
        QSettings settings;
        settings.setValue(QStringLiteral("Client/window/main/geometry"), main.saveGeometry());
    }
    ControlWindow window(appData, 0);
    EXPECT_EQ(window.size(), QSize(640, 400));
    // The size is taken over unchanged and the position is shifted by 10 in both directions, so a
    // main window whose pos() is (100, 120) gives (110, 130).
    EXPECT_EQ(window.pos(), main.pos() + QPoint(10, 10));
}

// Restart and shutdown: a question, then the call, then an error report
// only when the call failed.
TEST_F(ControlWindowTest, RestartAndShutdownOfTheController)
{
    addService<SystemClientService>();
    ASSERT_TRUE(connectAndWait());
    ControlWindow window(appData, 0);
    window.show();

    // Describes a menu action by its object name, the call it must make, the question it asks
    // first and the heading of the error report.
    struct Command
    {
        const char *action;
        const std::string &path;
        const char *question;
        const char *header;
    } commands[] = {
        {"actionRestartNvcu", restartPath, "You are about to restart the NVCU.",
         "Failed to restart NVCU. The following errors occurred: <br>"},
        {"actionShutdownNvcu", shutdownPath, "You are about to shutdown the NVCU.",
         "Failed to shutdown NVCU. The following errors occurred: <br>"},
    };
    enum class Controller { Accepts, Refuses, DeniesPermission, Unreachable };
    // The "No" case uses a controller that would accept, so only the answer can explain why no
    // call is made. The expected lines also show how errors are worded: a denied permission
    // replaces the server's text "no" with a fixed message, while an unreachable controller has
    // its own text, "link down", passed on.
    struct Case
    {
        QMessageBox::StandardButton answer;
        Controller controller;
        const char *lines; // null: no error dialog
    } cases[] = {
        {QMessageBox::No, Controller::Accepts, nullptr},
        {QMessageBox::Yes, Controller::Accepts, nullptr},
        {QMessageBox::Yes, Controller::Refuses, " Not allowed while the axes move"},
        {QMessageBox::Yes, Controller::DeniesPermission, " Permission Denied!"},
        {QMessageBox::Yes, Controller::Unreachable, " link down"},
    };
    for (const Command &command : commands) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << command.action << " answer " << c.answer << " controller "
                                            << int(c.controller));
            // Clears the call count of the previous case; otherwise the check for exactly one call
            // would fail from the second "Yes" onwards.
            fake.reset();
            switch (c.controller) {
            case Controller::Accepts:
                fake.reply(command.path, statusReply(Success, ""));
                break;
            case Controller::Refuses:
                fake.reply(command.path, statusReply(ErrorNotAllowed, "Not allowed while the axes move"));
                break;
            case Controller::DeniesPermission:
                fake.fail(command.path, grpc::StatusCode::PERMISSION_DENIED, "no");
                break;
            case Controller::Unreachable:
                fake.fail(command.path, grpc::StatusCode::UNAVAILABLE, "link down");
                break;
            }
            Question asked;
            ErrorReport report;
            ModalScript script;
            // The script has to be in place before the action is triggered, because the question
            // is modal and trigger() returns only after it was answered. When no error dialog
            // follows, the second step finds nothing to close and report.seen stays false.
            script.then(answer(c.answer, &asked)).then(closeErrorDialog(&report));
            window.findChild<QAction *>(QString::fromLatin1(command.action))->trigger();

            EXPECT_TRUE(asked.seen);
            EXPECT_EQ(asked.text, QString::fromUtf8(command.question));
            EXPECT_EQ(asked.informativeText, QStringLiteral("Do you want to continue?"));
            EXPECT_EQ(asked.defaultButton, QMessageBox::No);
            EXPECT_EQ(fake.callCount(command.path), c.answer == QMessageBox::Yes ? 1 : 0);
            EXPECT_EQ(report.seen, c.lines != nullptr);
            if (c.lines) {
                EXPECT_EQ(report.title, QStringLiteral("Error Occurred"));
                EXPECT_EQ(report.header, QString::fromUtf8(command.header));
                EXPECT_EQ(report.lines, QString::fromUtf8(c.lines));
            }
            // The error dialog must be gone before the next case, so that each report comes from a
            // dialog of its own.
            flushDeletes();
            EXPECT_TRUE(window.findChildren<ErrorDialog *>().isEmpty());
        }
    }
}

TEST_F(ControlWindowTest, RestartWithoutTheSystemService)
{
    // No service is added and no connection made, so the confirmed restart fails before any call.
    // The error is still reported in the usual dialog.
    ControlWindow window(appData, 0);
    window.show();
    ErrorReport report;
    ModalScript script;
    script.then(answer(QMessageBox::Yes)).then(closeErrorDialog(&report));
    window.onRestartNvcu();
    EXPECT_TRUE(report.seen);
    EXPECT_EQ(report.lines, QStringLiteral("Failed to get system service."));
}

// The log menu's dialogs: one of each per window, shown again on later
// requests; the time status and user dialogs: a new one per request.
TEST_F(ControlWindowTest, MenuEntriesOpenTheirDialogs)
{
    ControlWindow first(appData, 0, standInViews());
    ControlWindow second(appData, 0, standInViews());
    auto *logMenu = first.findChild<QPushButton *>("logButton")->menu();
    QAction *settings = logMenu->findChild<QAction *>("actionLogSettings");
    QAction *files = logMenu->findChild<QAction *>("actionLogFiles");
    ASSERT_TRUE(settings && files);
    EXPECT_EQ(settings->text(), "Settings");
    EXPECT_EQ(files->text(), "File Management");

    settings->trigger();
    settings->trigger();
    // The second window opens its own dialog even though the first already has one, so the single
    // instance belongs to a window and is not shared by the program.
    second.onLogSettings();
    EXPECT_EQ(first.findChildren<LogSettingsDialog *>().size(), 1);
    EXPECT_EQ(second.findChildren<LogSettingsDialog *>().size(), 1);
    EXPECT_TRUE(first.findChild<LogSettingsDialog *>()->isVisible());
    files->trigger();
    files->trigger();
    EXPECT_EQ(first.findChildren<LogFileDialog *>().size(), 1);

    first.onTimeStatus();
    first.onTimeStatus();
    // Holds copies of the pointers. Closing a dialog only queues its deletion, so the loop below
    // can go on to the next one.
    const QList<TimeStatusDialog *> times = first.findChildren<TimeStatusDialog *>();
    ASSERT_EQ(times.size(), 2);
    EXPECT_TRUE(times[0]->isModal());
    EXPECT_TRUE(times[0]->testAttribute(Qt::WA_DeleteOnClose));
    for (TimeStatusDialog *dialog : times)
        dialog->close();

    first.onChangePassword();
    auto *password = first.findChild<ChangePasswordDialog *>();
    ASSERT_TRUE(password);
    EXPECT_EQ(password->windowModality(), Qt::ApplicationModal);
    QPointer<ChangePasswordDialog> watched(password);
    password->reject();
    flushDeletes();
    EXPECT_TRUE(watched.isNull());

    first.onHandwheelTest();
    // Both slots return while their dialogs are open, even though the joystick dialog is modal.
    // Neither may wait for its dialog to close, or this test would hang.
    first.onJoystickTest();
    ASSERT_TRUE(first.findChild<HandwheelTestDialog *>());
    auto *joystick = first.findChild<JoystickTestDialog *>();
    ASSERT_TRUE(joystick);
    EXPECT_TRUE(joystick->isModal());
    QPointer<JoystickTestDialog> watchedJoystick(joystick);
    joystick->reject();
    first.findChild<HandwheelTestDialog *>()->reject();
    flushDeletes();
    EXPECT_TRUE(watchedJoystick.isNull());

    first.onManageUsers();
    auto *users = first.findChild<ManageUsersDialog *>();
    ASSERT_TRUE(users);
    EXPECT_EQ(users->windowModality(), Qt::ApplicationModal);
    users->reject();
    flushDeletes();
}

namespace {

// What the standard view's meters, gains and switches show, in one line:
// "rssi <labels with a digit> checked <meters checked> gains <checked gain
// buttons> | <switch texts>".
std::string instruments(const QWidget *window)
{
    int numbers = 0;
    for (const ValueLabel *label : window->findChildren<ValueLabel *>()) {
        // Only labels carrying a "channel" property count. Looking for a digit tells a reading
        // from a placeholder such as a dash.
        if (label->property("channel").isValid() && label->text().contains(QRegularExpression(QStringLiteral("\\d"))))
            ++numbers;
    }
    int meters = 0;
    for (const AgcMeterButton *meter : window->findChildren<AgcMeterButton *>())
        meters += meter->isChecked() ? 1 : 0;
    QStringList gains;
    for (const GainWidget *gain : window->findChildren<GainWidget *>()) {
        // Lists the checked buttons of each gain widget, so "Md,Md" stands for two checked buttons
        // labelled "Md", and an empty text means no gain is selected.
        for (const SwitchButton *button : gain->findChildren<SwitchButton *>()) {
            if (button->isChecked())
                gains << button->text();
        }
    }
    QStringList switches;
    for (const SwitchButton *button : window->findChildren<SwitchButton *>()) {
        const QString on = button->onText();
        // The switches are recognised by their "on" text, which stays the same while the displayed
        // text changes with the state. A checked switch gets a trailing asterisk.
        if (on == QLatin1String("MPC On") || on == QLatin1String("Auto Rx On") || on == QLatin1String("Camera Power On"))
            switches << button->text() + (button->isChecked() ? QStringLiteral("*") : QString());
    }
    // Sorting makes the line independent of the order in which the child widgets were created.
    switches.sort();
    return QStringLiteral("rssi %1 checked %2 gains %3 | %4")
        .arg(numbers)
        .arg(meters)
        .arg(gains.join(QLatin1Char(',')), switches.join(QLatin1Char(',')))
        .toStdString();
}

} // namespace

// Before the first status, and while the link is down, the meters, gains and
// switches show nothing nobody read: no number, no gain, no switch state.
TEST_F(ControlWindowTest, NothingUnreadIsShownBeforeTheFirstStatusOrAfterTheLinkDrops)
{
    addService<TrackClientService>();
    addService<SystemClientService>();
    // Marks a reply as successful. It is generic so that it fits each reply type that has a status
    // field.
    const auto ok = [](auto *reply) { reply->mutable_status()->set_code(Success); };
    fake.onUnary<Track::GetEnableRequest, Track::GetEnableReply>(
        ClientTest::path("Track", "GetEnable"), [ok](const Track::GetEnableRequest &, Track::GetEnableReply *reply) {
            ok(reply);
            reply->set_enable(true);
            return grpc::Status::OK;
        });
    Track::GetAutoRxSelectReply select;
    ok(&select);
    select.set_enable(false);
    select.set_threshold(3.25);
    fake.reply(ClientTest::path("Track", "GetAutoRxSelect"), select);
    Track::GetMpcReply mpc;
    ok(&mpc);
    mpc.set_enable(true);
    mpc.set_angle(12);
    fake.reply(ClientTest::path("Track", "GetMpc"), mpc);
    // Bypass on, low gain off: "Md"; the camera on.
    fake.onUnary<System::GetDiscreteOutputRequest, System::GetDiscreteOutputReply>(
        ClientTest::path("System", "GetDiscreteOutput"),
        [ok](const System::GetDiscreteOutputRequest &request, System::GetDiscreteOutputReply *reply) {
            ok(reply);
            reply->set_id(request.id());
            // Every output reads as on except the two low gain ones. This yields "Md" for the
            // gains and the checked camera switch in the expected line.
            reply->set_state(request.id() != System::DO_LnaLsLoGain && request.id() != System::DO_LnaCLoGain);
            return grpc::Status::OK;
        });

    ControlWindow window(appData, 0);
    // The empty gain list leaves two spaces before the bar. The three dashes are the switches with
    // an unknown state, and none has an asterisk because none is checked.
    const std::string unknown = "rssi 0 checked 0 gains  | \u2013,\u2013,\u2013";
    EXPECT_EQ(instruments(&window), unknown);

    fake.eventStream(ClientTest::path("Track", "GetEvents"));
    fake.eventStream(ClientTest::path("System", "GetEvents"));
    ASSERT_TRUE(connectAndWait());
    appData->channel()->startAsyncStreams();
    // Waits until the client has really opened the stream, as starting the streams is
    // asynchronous.
    ASSERT_TRUE(fake.waitForOpenStreams(ClientTest::path("Track", "GetEvents"), 1));
    ASSERT_TRUE(waitUntil([&] { return instruments(&window) != unknown; }));
    // Read, but no status yet: the switches and gains, no meter.
    EXPECT_EQ(instruments(&window), "rssi 0 checked 0 gains Md,Md | Auto Rx Off,Camera Power On*,MPC On*");

    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->mutable_channels(1)->set_rssi(42); }, 16);
    // Waits for the beginning of the line only, so that the exact comparison below can report a
    // difference in the rest. The 16 is the number of labels showing a digit, not a signal value;
    // the 42 fed in never appears in this line.
    ASSERT_TRUE(waitUntil([&] { return instruments(&window).rfind("rssi 16", 0) == 0; }))
        << instruments(&window);
    EXPECT_EQ(instruments(&window), "rssi 16 checked 1 gains Md,Md | Auto Rx Off,Camera Power On*,MPC On*");

    // Stopping the streams is enough: without disconnecting the channel, the window must return to
    // exactly the line it showed before the first status.
    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(waitUntil([&] { return instruments(&window) == unknown; })) << instruments(&window);
}

// Before the first status and once the link is down, no dial of the window
// shows a number (nobody read one); the next status brings them back.
TEST_F(ControlWindowTest, DialsShowNoNumberWithoutAStatus)
{
    ASSERT_TRUE(connectAndWait());
    QPointer<ControlWindow> window = new ControlWindow(appData, 0);
    // Names every needle and readout that shows something, so an empty list means that no dial
    // gives a number and a failure tells which one did.
    auto numbers = [&] {
        QStringList shown;
        for (const Dial *dial : window->findChildren<Dial *>()) {
            for (int i : {0, 1}) {
                const DialNeedle *needle = dial->needle(i);
                // A dial may lack the second needle, hence the null check. A needle counts if it
                // has a value or is merely visible, since a visible needle without a value would
                // still point at a number.
                if (needle && (needle->isKnown() || needle->isVisible()))
                    shown << QStringLiteral("%1 needle %2").arg(dial->label()).arg(i);
            }
        }
        for (const DialReadout *r : window->findChildren<DialReadout *>()) {
            if (std::any_of(r->value().cbegin(), r->value().cend(), [](QChar c) { return c.isDigit(); }))
                shown << r->label() + r->value();
        }
        return shown;
    };
    // Without this check the test would pass for a window with no dials, as the list would be
    // empty for the wrong reason.
    ASSERT_EQ(window->findChildren<Dial *>().size(), 2);
    EXPECT_EQ(numbers(), QStringList()) << "before any status";

    feedStatus(appData, nullptr);
    // Shows that the empty lists before and after are meaningful: with a status, needles and
    // readouts of the two dials together give six entries.
    EXPECT_EQ(numbers().size(), 6) << numbers().join(QLatin1String(", ")).toStdString();

    appData->channel()->disconnectFromHost();
    EXPECT_FALSE(appData->statusModel()->hasControllerStatus());
    // The list is read right after disconnecting, without waiting, so the dials must be cleared
    // before disconnectFromHost() returns.
    EXPECT_EQ(numbers(), QStringList()) << "after the link went down";
    delete window.data();
}
