/*
 * Checks the menu bar on three levels: its form and signals without any application data, the
 * table of access rights by role, and its behaviour against a fake controller. In the last kind a
 * test sets the fake's replies, connects, logs in where the role matters, and restarts the streams
 * so that the bar reads role and logging state. Later changes arrive as pushed events, which need
 * an open stream and a wait before the widgets are checked. Modal windows block the call that
 * opens them, so their answers are scripted beforehand.
 */
#include "modalscript.h"
#include "uitest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"
#include "dialogs/helpdialog.h"
#include "ui/menubar.h"
#include "widgets/iconfont.h"
#include "widgets/notificationbutton.h"

#include "nv-auth.pb.h"
#include "nv-log.pb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <utility>
#include <QTest>
#include <QVBoxLayout>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Log = Veltrane::Norvastile::Proto::Log;
using Tool = MenuBar::Tool;

namespace {

// Method paths under which the fake controller is given its replies and asked for its call counts.
const std::string loginPath = ClientTest::path("Auth", "Login");
const std::string refreshPath = ClientTest::path("Auth", "RefreshAccessToken");
const std::string logEventsPath = ClientTest::path("Log", "GetEvents");
const std::string logEnablePath = ClientTest::path("Log", "GetEnable");
const std::string logStartPath = ClientTest::path("Log", "Start");
const std::string logStopPath = ClientTest::path("Log", "Stop");

// The tools menu as it reads, "-" for a separator.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QAction *toolAction(const MenuBar &bar, const char *name)
{
    return bar.findChild<QAction *>(QString::fromLatin1(name));
}

// Holds a fake controller that accepts a login, has a log event stream and reports no log running.
// A test overrides single replies, and the latest reply set for a path is the one given.
class MenuBarTest : public ClientTest
{
protected:
    MenuBarTest()
    {
            auth = addService<AuthClientService>();
        log = addService<LogClientService>();
        Auth::LoginReply login;
        login.mutable_token()->set_token("refresh");
        login.mutable_token()->set_username("op");
        fake.reply(loginPath, login);
        fake.eventStream(logEventsPath);
        fake.reply(logStartPath, StatusReply());
        fake.reply(logStopPath, StatusReply());
        setControllerLogging(false);
    }

    // Changes what the next read of the logging state returns and tells the bar nothing by itself.
    // The bar sees it when it is built while connected or when the streams restart; pushLogEnable
    // is the way to report a change on a running stream.
    void setControllerLogging(bool logging)
    {
        Log::GetEnableReply reply;
        reply.set_enable(logging);
        fake.reply(logEnablePath, reply);
    }

    // Logs in with an access token of the role, as the login dialog does.
    void loginAs(Auth::UserRole role)
    {
        // The role comes with the access token and not with the login reply, so login alone would
        // leave the old role in place. The refresh that follows fetches this token.
        Auth::AccessReply reply;
        reply.mutable_token()->set_token("access");
        reply.mutable_token()->set_username("op");
        reply.mutable_token()->set_role(role);
        fake.reply(refreshPath, reply);
        // The calls return an error that converts to true, so false means success.
        ASSERT_FALSE(bool(auth->login(QStringLiteral("op"), QStringLiteral("pw"))));
        ASSERT_FALSE(bool(auth->refreshAccessToken()));
        ASSERT_EQ(auth->accessToken().role(), role);
    }

    // Waits for the log event stream to be open again, since a push made earlier would find no
    // listener. Other streams are not waited for.
    void restartStreams()
    {
        ASSERT_TRUE(restartStreamsAndWait(logEventsPath));
    }

    void pushLogEnable(bool enable)
    {
        Log::Event event;
        event.set_type(Log::Event::EnableChanged);
        event.mutable_enable()->set_enable(enable);
        // push returns the number of streams it reached; exactly one must be open. The event has
        // then been sent but not yet handled by the bar, so callers wait for the widget to change.
        ASSERT_EQ(fake.push(logEventsPath, event), 1);
    }

    QSharedPointer<AuthClientService> auth;
    QSharedPointer<LogClientService> log;
};

} // namespace

TEST(MenuBarForm, ButtonsMenusAndLogo)
{
    // Null application data is allowed: the form, its menus and its signals work without a channel
    // or models behind them.
    MenuBar bar{QSharedPointer<AppData>()};
    EXPECT_EQ(bar.objectName(), QStringLiteral("Veltrane__MenuBar"));
    EXPECT_STREQ(bar.metaObject()->className(), "Veltrane::MenuBar");

    struct Button
    {
        const char *name;
        IconFont::Glyph glyph;
        const char *toolTip;
    } buttons[] = {
        {"serverButton", IconFont::Server, "Disconnect/Change Server"},
        {"logButton", IconFont::ClipboardList, "Enable/Disable Logging"},
        {"statusButton", IconFont::ExclamationTriangle, "System Status"},
        {"settingsButton", IconFont::Cog, "System Settings"},
        {"toolsButton", IconFont::Tools, "System Tools"},
        {"helpButton", IconFont::Question, "Help"},
        {"newWindowButton", IconFont::Window, "Open New Window"},
    };
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.name);
        auto *button = bar.findChild<QPushButton *>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), IconFont::text(b.glyph));
        EXPECT_EQ(button->font().family(), QString::fromLatin1(IconFont::Family));
        EXPECT_EQ(button->font().pixelSize(), 16);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.toolTip));
        EXPECT_EQ(button->property("control").toString(), QStringLiteral("toolbutton"));
        // Wrapped in QByteArray to compare the characters; two bare const char pointers would be
        // compared by address.
        EXPECT_EQ(button->isCheckable(), QByteArray(b.name) == "logButton");
    }
    // The lookup by QPushButton would also find a plain button, so the cast proves the derived
    // type that the flashing depends on.
    EXPECT_NE(qobject_cast<NotificationButton *>(bar.findChild<QPushButton *>("statusButton")), nullptr);

    auto *logButton = bar.findChild<QPushButton *>("logButton");
    EXPECT_FALSE(logButton->isChecked());
    EXPECT_EQ(logButton->property("state").toString(), QStringLiteral("pass"));
    ASSERT_NE(logButton->menu(), nullptr);
    // A separator is an action too and takes an index: Enable is 0, Settings 2 and File Management
    // 3. Other tests fetch the Enable entry as action 0, so its place in the menu matters to them.
    EXPECT_EQ(menuTexts(logButton->menu()), (QStringList{"Enable", "-", "Settings", "File Management"}));
    EXPECT_EQ(logButton->menu()->actions().value(2)->toolTip(),
              "Configure log data items and rate. Logging must be stopped.");
    EXPECT_EQ(logButton->menu()->actions().value(3)->toolTip(), "Manage previously recorded log files.");
    QAction *enable = logButton->menu()->actions().value(0);
    EXPECT_TRUE(enable->isCheckable());
    EXPECT_FALSE(enable->isChecked());
    EXPECT_EQ(enable->toolTip(), QStringLiteral("Enable/Disable logging."));

    QMenu *tools = bar.findChild<QPushButton *>("toolsButton")->menu();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(menuTexts(tools), (QStringList{"True North", "-", "Handwheel Test", "Joystick Test", "-", "Save Window Layout", "Bring Windows to Front", "-",
                                             "Scope Recorder", "-", "Change Password", "Manage Users",
                                             "-", "Restart NVCU", "Shutdown NVCU"}));
    struct Entry
    {
        const char *action;
        const char *toolTip;
        QKeySequence shortcut;
        bool icon;
        // Defaults to true, so only the row for Manage Users has to say otherwise.
        bool enabled = true;
    } entries[] = {
        {"actionTrueNorth", "True North Wizard", QKeySequence(), true},
        {"actionHandwheelTest", "Hand Wheel Input Test", QKeySequence(), true},
        {"actionJoystickTest", "Jyostick Input Test", QKeySequence(), true},
        {"actionSaveWindowLayout", "Save current window layout", QKeySequence(Qt::ALT | Qt::Key_L), true},
        {"actionBringWindowsToFront", "Bring windows back to front, so they are visible",
         QKeySequence(Qt::ALT | Qt::Key_F), false},
        {"actionScopeRecorder", "Scope Snapshot Recorder", QKeySequence(), true},
        {"actionChangePassword", "Change current user's password", QKeySequence(), true},
        {"actionManageUsers", "Add, Edit, and Remove user accounts.", QKeySequence(), true, false},
        {"actionRestartNvcu", "Restart Norvastile Antenna Controller", QKeySequence(), true},
        {"actionShutdownNvcu", "Shutdown Norvastile Antenna Controller", QKeySequence(), true},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.action);
        QAction *action = toolAction(bar, e.action);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(e.toolTip));
        EXPECT_EQ(action->shortcut(), e.shortcut);
        // Works in both directions: an entry marked false, such as Bring Windows to Front, must
        // have no icon.
        EXPECT_EQ(!action->icon().isNull(), e.icon);
        // Before the streams first start, every entry but "Manage Users" is
        // there to use.
        EXPECT_TRUE(action->isVisible());
        EXPECT_EQ(action->isEnabled(), e.enabled);
    }

    auto *logo = bar.findChild<QLabel *>("labelLogo");
    ASSERT_NE(logo, nullptr);
    // The ReturnByValue argument picks the QLabel overload that returns a pixmap and not a pointer
    // to one.
    EXPECT_EQ(logo->pixmap(Qt::ReturnByValue).size(), QSize(220, 32));
    EXPECT_EQ(logo->minimumSize(), QSize(220, 32));
    EXPECT_EQ(bar.findChild<QLabel *>("labelView")->text(), QStringLiteral("View:"));
}

TEST(MenuBarForm, ButtonsAndEntriesRaiseTheirSignals)
{
    MenuBar bar{QSharedPointer<AppData>()};
    // Exactly one of button and action is set in a row and the other is null; that decides below
    // whether a click or a trigger raises the signal. The signals share one pointer type because
    // none of them takes an argument.
    struct Case
    {
        const char *button;
        const char *action;
        void (MenuBar::*signal)();
    } cases[] = {
        {"serverButton", nullptr, &MenuBar::changeServer},
        {"statusButton", nullptr, &MenuBar::statusClicked},
        {"settingsButton", nullptr, &MenuBar::settingsClicked},
        {"newWindowButton", nullptr, &MenuBar::newWindowClicked},
        {nullptr, "actionTrueNorth", &MenuBar::trueNorthClicked},
        {nullptr, "actionHandwheelTest", &MenuBar::handwheelTestClicked},
        {nullptr, "actionJoystickTest", &MenuBar::joystickTestClicked},
        {nullptr, "actionSaveWindowLayout", &MenuBar::saveWindowLayout},
        {nullptr, "actionScopeRecorder", &MenuBar::scopeRecorderClicked},
        {nullptr, "actionChangePassword", &MenuBar::changePasswordClicked},
        {nullptr, "actionRestartNvcu", &MenuBar::restartNvcuClicked},
        {nullptr, "actionShutdownNvcu", &MenuBar::shutdownNvcuClicked},
    };
    QMenu *logMenu = bar.findChild<QPushButton *>("logButton")->menu();
    for (auto [name, signal] : {std::make_pair("actionLogSettings", &MenuBar::logSettings),
                                std::make_pair("actionLogFiles", &MenuBar::logFiles)}) {
        QSignalSpy spy(&bar, signal);
        logMenu->findChild<QAction *>(name)->trigger();
        EXPECT_EQ(spy.count(), 1) << name;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button ? c.button : c.action);
        // A new spy for each row, so the count of 1 covers this row's click or trigger alone and
        // also catches a signal connected twice.
        QSignalSpy spy(&bar, c.signal);
        if (c.button)
            QTest::mouseClick(bar.findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        else
            toolAction(bar, c.action)->trigger();
        EXPECT_EQ(spy.count(), 1);
    }
}

// Who sees and may use each entry of the tools menu, built or not yet.
TEST(MenuBarRoles, AccessOfEveryToolForEveryRole)
{
    // The two flags are visible and enabled, so a greyed entry can be seen but not used.
    const MenuBar::Access shown{true, true}, greyed{true, false}, hidden{false, false};
    // The last value is given as a bare number, for a role the program does not know. Its column
    // equals those of the invalid and the view role in all rows: an unknown role gains no rights.
    const Auth::UserRole roles[] = {Auth::USER_ROLE_INVALID, Auth::USER_ROLE_VIEW,
                                    Auth::USER_ROLE_OPERATE, Auth::USER_ROLE_ADMIN,
                                    Auth::USER_ROLE_FACTORY, Auth::UserRole(7)};
    struct Row
    {
        Tool tool;
        MenuBar::Access access[6]; // in the order of roles
    } rows[] = {
        {Tool::TrueNorth, {greyed, greyed, shown, shown, shown, greyed}},
        {Tool::HandwheelTest, {greyed, greyed, shown, shown, shown, greyed}},
        {Tool::JoystickTest, {greyed, greyed, shown, shown, shown, greyed}},
        {Tool::SaveWindowLayout, {shown, shown, shown, shown, shown, shown}},
        {Tool::BringWindowsToFront, {shown, shown, shown, shown, shown, shown}},
        {Tool::ScopeRecorder, {greyed, greyed, shown, shown, shown, greyed}},
        {Tool::ChangePassword, {hidden, hidden, shown, shown, shown, hidden}},
        {Tool::ManageUsers, {hidden, hidden, hidden, shown, shown, hidden}},
        {Tool::RestartNvcu, {greyed, greyed, shown, shown, shown, greyed}},
        {Tool::ShutdownNvcu, {greyed, greyed, shown, shown, shown, greyed}},
    };
    for (const Row &row : rows) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "tool " << int(row.tool) << " role " << roles[i]);
            // The rule is a static function of tool and role, so the whole table of 10 tools by 6
            // roles is checked without a bar or a login.
            const MenuBar::Access access = MenuBar::access(row.tool, roles[i]);
            EXPECT_EQ(access.visible, row.access[i].visible);
            EXPECT_EQ(access.enabled, row.access[i].enabled);
        }
    }
}

TEST_F(MenuBarTest, EntriesFollowTheRoleOfEachLogin)
{
    ASSERT_TRUE(connectAndWait());
    MenuBar bar(appData);
    const char *const always[] = {"actionSaveWindowLayout", "actionBringWindowsToFront"};
    const char *const operating[] = {"actionTrueNorth", "actionScopeRecorder", "actionRestartNvcu", "actionShutdownNvcu"};
    // The order matters as one bar lives through all the logins: from view up to operate and
    // admin, back to view, then factory. Rights must be withdrawn as well as granted.
    struct Case
    {
        Auth::UserRole role;
        bool mayOperate;
    } cases[] = {
        {Auth::USER_ROLE_VIEW, false}, {Auth::USER_ROLE_OPERATE, true}, {Auth::USER_ROLE_ADMIN, true},
        {Auth::USER_ROLE_VIEW, false}, {Auth::USER_ROLE_FACTORY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role);
        loginAs(c.role);
        // The login changes the token; the entries are checked after the streams have started
        // again under it.
        restartStreams();
        for (const char *name : always) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(toolAction(bar, name)->isVisible());
            EXPECT_TRUE(toolAction(bar, name)->isEnabled());
        }
        for (const char *name : operating) {
            SCOPED_TRACE(name);
            // Without the right to operate these entries stay visible and are greyed, not hidden.
            EXPECT_TRUE(toolAction(bar, name)->isVisible());
            EXPECT_EQ(toolAction(bar, name)->isEnabled(), c.mayOperate);
        }
    }

    // Stopping the streams leaves the entries as the last role set them.
    loginAs(Auth::USER_ROLE_VIEW);
    restartStreams();
    appData->channel()->stopAsyncStreams();
    // A new bar has this entry enabled, so finding it disabled shows that stopping the streams did
    // not put the entries back to their first state.
    EXPECT_FALSE(toolAction(bar, "actionRestartNvcu")->isEnabled());
    EXPECT_TRUE(toolAction(bar, "actionSaveWindowLayout")->isEnabled());
}

TEST_F(MenuBarTest, AMenuBarBuiltWhileConnectedTakesTheRoleAtOnce)
{
    ASSERT_TRUE(connectAndWait());
    loginAs(Auth::USER_ROLE_VIEW);
    setControllerLogging(true);
    // Role and logging state are set before the bar exists and no streams are restarted
    // afterwards, so what the two checks below see was read during construction.
    MenuBar bar(appData);
    EXPECT_FALSE(toolAction(bar, "actionShutdownNvcu")->isEnabled());
    EXPECT_TRUE(bar.findChild<QPushButton *>("logButton")->isChecked());
}

TEST_F(MenuBarTest, LoggingControlsFollowTheController)
{
    ASSERT_TRUE(connectAndWait());
    MenuBar bar(appData);
    auto *button = bar.findChild<QPushButton *>("logButton");
    QAction *enable = button->menu()->actions().value(0);

    QAction *settings = button->menu()->findChild<QAction *>("actionLogSettings");

    // Read when the streams start; a failed read shows no log running.
    setControllerLogging(true);
    restartStreams();
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(enable->isChecked());
    EXPECT_FALSE(settings->isEnabled()); // logging must be stopped first
    // The button is checked at this point, so the failed read has to clear it actively and may not
    // just keep the last known state.
    fake.fail(logEnablePath, grpc::StatusCode::UNAVAILABLE, "down");
    restartStreams();
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(enable->isChecked());

    // Then the Log events.
    pushLogEnable(true);
    ASSERT_TRUE(waitUntil([&] { return button->isChecked(); }));
    EXPECT_TRUE(enable->isChecked());
    pushLogEnable(false);
    ASSERT_TRUE(waitUntil([&] { return !button->isChecked(); }));
    EXPECT_FALSE(enable->isChecked());

    pushLogEnable(true);
    ASSERT_TRUE(waitUntil([&] { return button->isChecked(); }));
    EXPECT_FALSE(settings->isEnabled());
    // Checked without a wait: the controls go back to "no log running" within this call. Settings,
    // greyed while the log ran, become usable again.
    appData->channel()->stopAsyncStreams();
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(enable->isChecked());
    EXPECT_TRUE(settings->isEnabled());
}

// Checking "Enable" runs the log start window; the controls change only
// when the controller reports the log running. Unchecking stops it.
TEST_F(MenuBarTest, StartingAndStoppingALog)
{
    ASSERT_TRUE(connectAndWait());
    MenuBar bar(appData);
    restartStreams();
    auto *button = bar.findChild<QPushButton *>("logButton");
    QAction *enable = button->menu()->actions().value(0);

    // Becomes null when the dialog is destroyed, which is how the test sees that the bar disposes
    // of the window it got from the factory.
    QPointer<QDialog> started;
    int built = 0;
    bar.setLogStartDialogFactory([&](QSharedPointer<AppData> data) {
        ++built;
        EXPECT_EQ(data, appData);
        started = new QDialog;
        return started.data();
    });
    bool applicationModal = false;
    ModalScript script;
    // Scripted before the trigger, because the trigger does not return until the modal window is
    // closed.
    script.then([&](QWidget *modal) {
        EXPECT_EQ(modal, started.data());
        applicationModal = modal->windowModality() == Qt::ApplicationModal && started->isModal();
        // The action follows the controller, not the click.
        EXPECT_FALSE(enable->isChecked());
        // The window here is an empty QDialog, so the test sends the start request in its place.
        // The single Start call counted later shows that the bar adds none of its own when the
        // window is accepted.
        EXPECT_FALSE(static_cast<bool>(log->startLog(QStringLiteral("Pass 12"), QStringLiteral("Sun calibration"))));
        started->accept();
    });
    enable->trigger();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_TRUE(applicationModal);
    // Even after an accepted window the entry stays unchecked, as the controller has not yet
    // reported the log running.
    EXPECT_FALSE(enable->isChecked());
    ASSERT_EQ(fake.callCount(logStartPath), 1);
    EXPECT_EQ(fake.lastRequest<Log::StartRequest>(logStartPath).name(), "Pass 12");
    // A widget given to deleteLater goes only when its deferred delete event is handled. Sending
    // those events here makes the check for null independent of a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(started.isNull());

    pushLogEnable(true);
    ASSERT_TRUE(waitUntil([&] { return button->isChecked(); }));
    EXPECT_TRUE(enable->isChecked());

    // The entry is checked now, so the same trigger means stop: one Stop call, no second window
    // and no further Start.
    enable->trigger();
    EXPECT_EQ(fake.callCount(logStopPath), 1);
    EXPECT_EQ(fake.callCount(logStartPath), 1);
    EXPECT_EQ(built, 1);
}

TEST_F(MenuBarTest, WithoutALogStartWindowEnableStaysOff)
{
    ASSERT_TRUE(connectAndWait());
    MenuBar bar(appData);
    // An empty factory leaves the bar with no window to run.
    bar.setLogStartDialogFactory({});
    restartStreams();
    QAction *enable = bar.findChild<QPushButton *>("logButton")->menu()->actions().value(0);
    enable->trigger();
    // Triggering a checkable action toggles it first, so the bar has to take the check mark back
    // when no log gets started.
    EXPECT_FALSE(enable->isChecked());
    EXPECT_EQ(fake.callCount(logStartPath), 0);
    EXPECT_EQ(fake.callCount(logStopPath), 0);
}

TEST_F(MenuBarTest, StatusButtonFlashesWhileTheControllerReportsAFault)
{
    // No connection is made; the statuses are handed straight to the model, which isolates the
    // path from model to button.
    MenuBar bar(appData);
    auto *button = qobject_cast<NotificationButton *>(bar.findChild<QPushButton *>("statusButton"));
    ASSERT_NE(button, nullptr);
    // The button takes each change of the model.
    appData->statusModel()->onStatus(statusWithFault(false));
    EXPECT_FALSE(button->isFlashing());
    appData->statusModel()->onStatus(statusWithFault(true));
    EXPECT_TRUE(button->isFlashing());
    EXPECT_EQ(button->level(), QStringLiteral("error"));
    appData->statusModel()->onStatus(statusWithFault(false));
    EXPECT_FALSE(button->isFlashing());
    EXPECT_EQ(button->property("flash").toString(), QString());
}

// Without a controller the model holds a default status, which is no fault:
// the button keeps quiet until a status reports one, and again once the
// connection is gone.
TEST_F(MenuBarTest, StatusButtonIsQuietWithoutAController)
{
    const std::string statusPath = path("Status", "GetStatus");
    // The fixture has no status service, so it is added here together with its stream, before the
    // connection is made.
    addService<StatusClientService>();
    fake.eventStream(statusPath);
    MenuBar bar(appData);
    auto *button = qobject_cast<NotificationButton *>(bar.findChild<QPushButton *>("statusButton"));
    ASSERT_NE(button, nullptr);

    // Offline the main window stops the streams, which resets the model.
    appData->channel()->stopAsyncStreams();
    EXPECT_FALSE(button->isFlashing());
    ASSERT_TRUE(connectAndWait());
    EXPECT_FALSE(button->isFlashing());
    // An ASSERT inside a helper ends only that helper. This macro ends the test as well, so it
    // does not go on without a login or streams.
    ASSERT_NO_FATAL_FAILURE(loginAs(Auth::USER_ROLE_OPERATE));
    ASSERT_NO_FATAL_FAILURE(restartStreams());
    // restartStreams waits for the log stream alone; the status stream needs its own wait before
    // anything is pushed on it.
    ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));
    EXPECT_FALSE(button->isFlashing());
    // A window built meanwhile agrees.
    MenuBar later(appData);
    EXPECT_FALSE(later.findChild<NotificationButton *>("statusButton")->isFlashing());

    // One stream is reached although two bars exist, as they share the status model of the same
    // application data.
    ASSERT_EQ(fake.push(statusPath, statusWithFault(true)), 1);
    ASSERT_TRUE(waitUntil([&] { return button->isFlashing(); }));
    EXPECT_EQ(button->level(), QStringLiteral("error"));
    ASSERT_EQ(fake.push(statusPath, statusWithFault(false)), 1);
    ASSERT_TRUE(waitUntil([&] { return !button->isFlashing(); }));

    // The fault is raised again so that the button is flashing when the connection goes; otherwise
    // the quiet button afterwards would prove nothing.
    ASSERT_EQ(fake.push(statusPath, statusWithFault(true)), 1);
    ASSERT_TRUE(waitUntil([&] { return button->isFlashing(); }));
    fake.stop();
    // The channel finds out about the stopped server by itself, so the test waits with an explicit
    // time limit. Once it reports no connection, both bars must already be quiet.
    ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }, 15000));
    EXPECT_FALSE(button->isFlashing());
    EXPECT_FALSE(later.findChild<NotificationButton *>("statusButton")->isFlashing());
}

TEST(MenuBarViews, ListSelectionAndSignal)
{
    MenuBar bar{QSharedPointer<AppData>()};
    auto *list = bar.findChild<QComboBox *>("viewComboBox");
    QSignalSpy changed(&bar, &MenuBar::viewChanged);

    bar.addView(QStringLiteral("Standard"), 0);
    ASSERT_EQ(changed.count(), 1); // the first entry becomes current
    // The signal carries the position in the list and then the view's own number. They are equal
    // here but differ further down.
    EXPECT_EQ(changed.last(), (QVariantList{0, QVariant(0)}));
    bar.addView(QStringLiteral("Tracking"), 1);
    bar.addView(QStringLiteral("Scope"), 4);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list->currentIndex(), 0);

    // setView takes the view's number and not its position: 4 belongs to Scope, the third entry,
    // so the signal carries 2 and 4.
    bar.setView(4);
    EXPECT_EQ(changed.last(), (QVariantList{2, QVariant(4)}));
    bar.setView(3); // no entry carries it: the first
    EXPECT_EQ(changed.last(), (QVariantList{0, QVariant(0)}));
    bar.setView(1);
    EXPECT_EQ(list->currentText(), QStringLiteral("Tracking"));
    list->setCurrentIndex(2);
    EXPECT_EQ(changed.last(), (QVariantList{2, QVariant(4)}));
    // One signal from the first addView, three from the setView calls and one from the direct
    // change of the index make 5; adding the other two views raised none.
    EXPECT_EQ(changed.count(), 5);
}

TEST(MenuBarWindows, ShortcutsOfTheWindowCommands)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new MenuBar(QSharedPointer<AppData>());
    // The layout makes the bar a child of the window, which then deletes it; the bar is therefore
    // created with new and not on the stack.
    layout->addWidget(bar);
    window.show();
    // Window shortcuts act only in the active window, so the key clicks below would do nothing
    // before activation is complete.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QSignalSpy save(bar, &MenuBar::saveWindowLayout);
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(save.count(), 1);

    QWidget other;
    other.show();
    other.showMinimized();
    ASSERT_TRUE(other.isMinimized());
    // No signal is spied on here: the bar handles Alt+F itself, and the restored window is the
    // visible effect.
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    EXPECT_FALSE(other.isMinimized());
    EXPECT_TRUE(other.isVisible());
}

// Windows the operator has open come to the front, the commanding one last;
// closed dialogs and menus stay out of sight.
TEST(MenuBarWindows, BringWindowsToFrontShowsOnlyOpenWindows)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new MenuBar(QSharedPointer<AppData>());
    layout->addWidget(bar);
    window.show();

    QWidget minimized;
    minimized.showMinimized();
    // Shown and then closed, the dialog still exists as a hidden top-level widget. A command that
    // simply showed all top-level widgets would bring it back, and the menu below likewise.
    QDialog closed;
    closed.show();
    closed.close();
    QMenu *tools = bar->findChild<QPushButton *>("toolsButton")->menu();
    tools->popup(QPoint(0, 0));
    tools->hide();
    QWidget other;
    other.show();
    // Another window is made active first, so that the activation of the commanding window at the
    // end is a real change.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    bar->bringWindowsToFront();
    EXPECT_FALSE(minimized.isMinimized());
    EXPECT_TRUE(minimized.isVisible());
    EXPECT_FALSE(closed.isVisible());
    EXPECT_FALSE(tools->isVisible());
    // Activation goes through the window system and may come later than the call, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
}

TEST_F(MenuBarTest, HelpOpensAModalHelpWindowThatGoesWhenClosed)
{
    MenuBar bar(appData);
    // The click returns while the help window is open, so the window is modal without a nested
    // event loop and needs no script, unlike the log start and error windows.
    QTest::mouseClick(bar.findChild<QPushButton *>("helpButton"), Qt::LeftButton);
    QPointer<HelpDialog> help = bar.findChild<HelpDialog *>();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isModal());
    EXPECT_TRUE(help->isVisible());
    help->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull());
}

// A refused stop leaves logging on: the entry is checked again, from the
// controller's word or, without it, as it was, and the refusal is reported.
TEST_F(MenuBarTest, ARefusedStopChecksTheEntryAgainAndIsReported)
{
    ASSERT_TRUE(connectAndWait());
    // Replaces the fixture's successful stop reply; the rest of the test runs with the refusal.
    fake.reply(logStopPath, statusReply(ErrorNotAllowed, "Download in progress"));
    MenuBar bar(appData);
    restartStreams();
    auto *button = bar.findChild<QPushButton *>("logButton");
    QAction *enable = button->menu()->actions().value(0);
    pushLogEnable(true);
    ASSERT_TRUE(waitUntil([&] { return enable->isChecked(); }));

    // The first round lets the bar read the logging state back as on. In the second that read
    // fails too, and the bar must fall back on the state before the click.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "read back" : "read failed");
        if (answered)
            setControllerLogging(true);
        else
            fake.fail(logEnablePath, grpc::StatusCode::UNAVAILABLE, "down");
        QString title, lines;
        ModalScript script;
        script.then([&](QWidget *modal) {
            // The texts are copied while the window is open, as it may be gone once the trigger
            // returns.
            title = modal->windowTitle();
            lines = modal->findChild<QLabel *>("message")->text();
            modal->close();
        });
        // The fake's counter keeps running over both rounds, so each compares with its own
        // starting value.
        const int stops = fake.callCount(logStopPath);
        enable->trigger();
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(title, "Error Occurred");
        // The line joins the name of the refused action and the controller's own text from the
        // reply.
        EXPECT_EQ(lines, "Stop - Download in progress");
        EXPECT_TRUE(enable->isChecked());
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(fake.callCount(logStopPath), stops + 1);
        // Putting the check mark back must not pass for the operator checking the entry, which
        // would begin a new log.
        EXPECT_EQ(fake.callCount(logStartPath), 0);
    }
}
