// The main window's settings dialog against the simulated controller: one
// application-modal dialog per connection, gone when the connection ends,
// and the next one built for the user then logged in.
#include "ui/uitest.h"

#include "rpc/clientchannel.h"
#include "settings/axismissionpanel.h"
#include "settings/settingsdialog.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "state/appdata.h"
#include "ui/serverselectiondialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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
    window = new MainWindow;
    ServerEntry entry(QString(), address.section(':', 0, 0), quint16(address.section(':', -1).toUInt()),
                            "Simulated", QString());
    ASSERT_FALSE(window->appData()->serverModel()->addServer(entry));
    window->show();
    ASSERT_NO_FATAL_FAILURE(connectAndLogIn());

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
