// The main window's settings dialog against the simulated controller: one
// application-modal dialog per connection, gone when the connection ends,
// and the next one built for the user then logged in.
#include "ui/uitest.h"

#include "rpc/clientchannel.h"
#include "settings/axismissionpanel.h"
#include "settings/settingsdialog.h"
#include "state/appsettings.h"
#include "ui/axismodepanel.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "state/appdata.h"
#include "ui/serverselectiondialog.h"
#include "ui/trackchannelpanel.h"
#include "widgets/errordialog.h"

#include "nv-motion.pb.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

const std::string StatusStream = UiTest::path("Status", "GetStatus");

class SettingsWindowTest : public UiTest
{
protected:
    ~SettingsWindowTest() override { delete window.data(); }

    // A main window that knows the simulated controller, connected and
    // logged in.
    void openAndLogIn()
    {
        window = new MainWindow;
        ServerEntry entry(QString(), address.section(':', 0, 0), quint16(address.section(':', -1).toUInt()),
                          "Simulated", QString());
        ASSERT_FALSE(window->appData()->serverModel()->addServer(entry));
        window->show();
        ASSERT_NO_FATAL_FAILURE(connectAndLogIn());
    }

    // Picks the one saved controller and logs in.
    void connectAndLogIn()
    {
        ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
        ASSERT_TRUE(selection);
        auto *list = selection->findChild<QListWidget *>(QStringLiteral("savedList"));
        ASSERT_EQ(list->count(), 1);
        QWidget *row = list->itemWidget(list->item(0));
        QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("connectButton")), Qt::LeftButton);
        LoginDialog *login = waitForWindow<LoginDialog>();
        ASSERT_TRUE(login);
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("username")), User);
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("password")), Password);
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        ASSERT_TRUE(sim->fake().waitForOpenStreams(StatusStream, 1));
    }

    // The controller goes away and comes back on the same port, now
    // logging the user in with role.
    void restartControllerAs(Auth::UserRole role)
    {
        const QString target = address;
        ControllerSimOptions options;
        options.username = User;
        options.password = Password;
        options.channels = 2;
        options.rateHz = 10;
        options.role = role;
        options.port = target.section(':', -1).toInt();
        sim.reset();
        // A new server back on the port before the client's next poll would
        // hide the drop: wait until the client has seen it.
        ASSERT_TRUE(waitUntil([&] { return !window->appData()->channel()->isConnected(); }, 15000));
        sim = std::make_unique<ControllerSim>(options);
        ASSERT_TRUE(sim->start());
    }

    QList<SettingsDialog *> settingsDialogs() const
    {
        QList<SettingsDialog *> dialogs;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<SettingsDialog *>(widget))
                dialogs << dialog;
        }
        return dialogs;
    }

    // Presses the menu bar's settings button; the dialog it shows.
    SettingsDialog *pressSettings()
    {
        auto *button = window->findChild<QPushButton *>(QStringLiteral("settingsButton"));
        EXPECT_TRUE(button);
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        return waitForWindow<SettingsDialog>();
    }

    QPointer<MainWindow> window;
};

} // namespace

TEST_F(SettingsWindowTest, OneDialogPerConnectionFollowingTheRoleOfItsUser)
{
    ASSERT_NO_FATAL_FAILURE(openAndLogIn());

    QPointer<SettingsDialog> first = pressSettings();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(first->view()->headerText(), "Client Preferences - Error Meter");
    window->showSettingsDialog();
    EXPECT_EQ(settingsDialogs().size(), 1);
    first->setCurrentIndex(SettingsView::PI_AzimuthMission);
    auto *operatorPage = qobject_cast<AxisMissionPanel *>(first->view()->currentPanel());
    ASSERT_TRUE(operatorPage);
    EXPECT_TRUE(operatorPage->isEditable());
    EXPECT_TRUE(operatorPage->applyButton()->isVisible());

    // The connection ends: the dialog goes with it.
    ASSERT_NO_FATAL_FAILURE(restartControllerAs(Auth::USER_ROLE_VIEW));
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, 15000));
    ASSERT_NO_FATAL_FAILURE(connectAndLogIn());

    QPointer<SettingsDialog> second = pressSettings();
    ASSERT_TRUE(second);
    EXPECT_EQ(settingsDialogs().size(), 1);
    // The client's own preferences stay open to every user.
    auto *preferences = qobject_cast<SettingsPanelBase *>(second->view()->currentPanel());
    ASSERT_TRUE(preferences);
    EXPECT_TRUE(preferences->applyButton()->isVisible());
    EXPECT_FALSE(preferences->notice());
    second->setCurrentIndex(SettingsView::PI_AzimuthMission);
    auto *viewerPage = qobject_cast<AxisMissionPanel *>(second->view()->currentPanel());
    ASSERT_TRUE(viewerPage);
    EXPECT_FALSE(viewerPage->isEditable());
    ASSERT_TRUE(viewerPage->notice());
    EXPECT_TRUE(viewerPage->notice()->isVisible());
    EXPECT_FALSE(viewerPage->applyButton()->isVisible());
}

namespace {

// Every key of the client's settings store with its value, window
// geometries left out.
QStringList storedPreferences()
{
    QSettings store;
    store.beginGroup(QStringLiteral("Client"));
    QStringList lines;
    for (const QString &key : store.allKeys()) {
        if (!key.contains(QStringLiteral("geometry")) && !key.startsWith(QStringLiteral("window/")))
            lines << key + QLatin1Char('=') + store.value(key).toString();
    }
    return lines;
}

// The calls of the controller's fake from index first on that may change
// something: all but the reads, log-in and token renewal.
QStringList writesFrom(const FakeController &fake, size_t first)
{
    QStringList writes;
    const std::vector<RecordedCall> calls = fake.calls();
    for (size_t i = first; i < calls.size(); ++i) {
        const QString method = QString::fromStdString(calls[i].method).section(QLatin1Char('/'), -1);
        if (!method.startsWith(QStringLiteral("Get")) && !method.startsWith(QStringLiteral("List")) &&
            method != QStringLiteral("Login") && method != QStringLiteral("RefreshAccessToken"))
            writes << QString::fromStdString(calls[i].method);
    }
    return writes;
}

// The fields of page that the operator types into.
QList<QPointer<QWidget>> editableFields(QWidget *page)
{
    QList<QPointer<QWidget>> fields;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        const bool field = qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget) ||
                           (qobject_cast<QLineEdit *>(widget) &&
                            !qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) &&
                            !qobject_cast<QComboBox *>(widget->parentWidget()));
        if (field && widget->isVisible() && widget->isEnabled())
            fields << widget;
    }
    return fields;
}

} // namespace

TEST_F(SettingsWindowTest, KeysStayInTheFieldsTheyAreTypedInAndMoveNothingThere)
{
    ASSERT_NO_FATAL_FAILURE(openAndLogIn());
    FakeController &fake = sim->fake();
    const std::string moveVelocity = path("Motion", "MoveVelocity");
    auto moves = [&] {
        QStringList lines;
        for (const auto &request : fake.requests<Norvastile::Proto::Motion::MoveVelocityRequest>(moveVelocity))
            lines << QStringLiteral("%1 %2").arg(request.axis()).arg(request.velocity());
        return lines;
    };

    // The standard view: the MPC angle keeps the arrow keys and their repeats.
    ASSERT_TRUE(showActive(window));
    auto angle = [this] { return window->findChild<TrackChannelPanel *>()->findChild<QDoubleSpinBox *>(); };
    ASSERT_TRUE(giveFocus(angle()));
    // (An angle the controller takes: the edit is sent when the focus leaves.)
    angle()->setValue(50.0);
    holdKey(window, Qt::Key_Down);
    holdKey(window, Qt::Key_Left);
    holdKey(window, Qt::Key_Right);
    EXPECT_EQ(angle()->value(), 45.0); // the spin box steps once more as its repeat starts
    EXPECT_EQ(moves(), QStringList());

    // Its buttons leave them to the pedestal: a jog, which the controller
    // refuses (its axes track). That sets nothing moving, so no stop follows;
    // the refusal is reported.
    auto closeReports = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *report = qobject_cast<ErrorDialog *>(widget); report && report->isVisible())
                report->close();
        }
    };
    auto modeSetting = [this]() -> QWidget * {
        for (QPushButton *button : window->findChild<AxisModePanel *>()->findChildren<QPushButton *>())
            if (button->property("control") == QStringLiteral("modesetting") && button->isVisible())
                return button;
        return nullptr;
    };
    ASSERT_TRUE(modeSetting());
    ASSERT_TRUE(giveFocus(modeSetting()));
    holdKey(window, Qt::Key_Right);
    // The simulated controller may note a call just after answering it.
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(moveVelocity) >= 1; }));
    EXPECT_EQ(moves(), QStringList({"0 10"}));
    ASSERT_TRUE(waitUntil([] { return visibleWindowCount<ErrorDialog>() == 1; }));
    closeReports();
    // With nothing focused the keys go to the main window: the same.
    ASSERT_TRUE(showActive(window));
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    holdKey(window, Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(moveVelocity) >= 2; }));
    EXPECT_EQ(moves(), QStringList({"0 10", "1 10"}));
    ASSERT_TRUE(waitUntil([] { return visibleWindowCount<ErrorDialog>() == 1; }));
    closeReports();

    // The settings dialog, on each of its pages: arrows and Enter in every
    // field edit that field only; nothing is applied, nothing moves.
    window->appData()->settings()->save();
    const QStringList preferences = storedPreferences();
    QPointer<SettingsDialog> dialog = pressSettings();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const size_t first = fake.calls().size();
    int fields = 0;
    for (int index = SettingsView::PI_ErrorMeter; index <= SettingsView::PI_Dehydrator; ++index) {
        SCOPED_TRACE(index);
        dialog->setCurrentIndex(static_cast<SettingsView::PanelIndex>(index));
        QCoreApplication::processEvents();
        for (const QPointer<QWidget> &field : editableFields(dialog->view()->currentPanel())) {
            if (!field)
                continue;
            SCOPED_TRACE(field->metaObject()->className());
            ++fields;
            ASSERT_TRUE(giveFocus(field));
            holdKey(dialog, Qt::Key_Up);
            holdKey(dialog, Qt::Key_Left);
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
        }
        // Tables keep the arrow keys too.
        QList<QPointer<QAbstractItemView>> tables;
        for (QAbstractItemView *table : dialog->view()->currentPanel()->findChildren<QAbstractItemView *>())
            tables << table;
        for (const QPointer<QAbstractItemView> &table : tables) {
            if (table && table->isVisible() && table->isEnabled() && giveFocus(table))
                holdKey(dialog, Qt::Key_Down);
        }
    }
    EXPECT_GT(fields, 12);
    EXPECT_EQ(writesFrom(fake, first), QStringList());
    EXPECT_EQ(storedPreferences(), preferences);
    EXPECT_EQ(moves(), QStringList({"0 10", "1 10"}));
}
