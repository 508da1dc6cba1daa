#pragma once

// The main window against the simulated controller: started, connected and
// logged in through its own dialogs.

#include "uitest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/nativeeventfilter.h"
#include "ui/serverselectiondialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <chrono>

namespace Veltrane {
namespace Test {

// A power-suspend message to window as the operating system sends it.
inline void suspend(MainWindow *window)
{
    auto *filter = window->findChild<NativeEventFilter *>();
    ASSERT_TRUE(filter);
    NativeEventFilter::WindowsMessage message{nullptr, NativeEventFilter::WmPowerBroadcast,
                                              NativeEventFilter::PbtApmSuspend, 0, 0, 0, 0};
    long result = 0;
    filter->nativeEventFilter("windows_generic_MSG", &message, &result);
}

class MainWindowTest : public UiTest
{
protected:
    explicit MainWindowTest(const ControllerSimOptions &options = simOptions()) : UiTest(options) {}
    ~MainWindowTest() override { delete window.data(); }

    // The window with the simulated controller saved, before it shows.
    void createWindow(const QString &target)
    {
        window = new MainWindow;
        const QStringList parts = target.split(':');
        ServerEntry entry(QString(), parts.value(0), quint16(parts.value(1).toUInt()), "Simulated", QString());
        EXPECT_FALSE(window->appData()->serverModel()->addServer(entry));
    }

    QSharedPointer<ClientChannel> channel() const { return window->appData()->channel(); }
    QSharedPointer<AuthClientService> auth() const
    {
        return window->appData()->getService<AuthClientService>(AuthClientService::serviceId());
    }

    // Picks the saved controller in the offered server selection (the one
    // saved, or the one whose row reads target).
    void chooseSaved(ServerSelectionDialog *selection, const QString &target = QString())
    {
        ASSERT_TRUE(selection);
        auto *list = selection->findChild<QListWidget *>(QStringLiteral("savedList"));
        if (target.isEmpty()) {
            ASSERT_EQ(list->count(), 1);
        }
        QWidget *row = nullptr;
        for (int i = 0; i < list->count() && !row; ++i) {
            QWidget *candidate = list->itemWidget(list->item(i));
            if (target.isEmpty() || candidate->findChild<QLabel *>(QStringLiteral("labelAddress"))->text() == target) {
                row = candidate;
                list->scrollToItem(list->item(i));
            }
        }
        ASSERT_TRUE(row) << target.toStdString();
        // A row added to an open dialog is clicked once the list shows it.
        ASSERT_TRUE(waitUntil([&] {
            return row->isVisible() && list->viewport()->rect().contains(row->geometry().center());
        }));
        QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
        auto *connect = row->findChild<QPushButton *>(QStringLiteral("connectButton"));
        ASSERT_TRUE(waitUntil([&] { return !connect->isHidden(); }));
        QTest::mouseClick(connect, Qt::LeftButton);
    }

    // Types the credentials into the open login dialog and presses Login.
    void logIn(LoginDialog *dialog, const QString &password = Password, const QString &user = User)
    {
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("username")), user);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("password")), password);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    }

    // From start to a logged-in window with its streams running.
    void startAndLogIn()
    {
        createWindow(address);
        window->show();
        chooseSaved(waitForWindow<ServerSelectionDialog>());
        logIn(waitForWindow<LoginDialog>());
        ASSERT_TRUE(sim->fake().waitForOpenStreams(path("Status", "GetStatus"), 1));
    }

    // The controller's clock moved on by `by` (by default past the refresh
    // token's end): the program's next renewal of the access token is
    // refused and it asks for the log-in again. The login dialog that asks,
    // or null.
    LoginDialog *refuseRenewal(ControllerSim &controller,
                               std::chrono::milliseconds by = std::chrono::hours(13))
    {
        const QPointer<LoginDialog> before = visibleWindow<LoginDialog>();
        controller.moveClock(by);
        return waitForWindow<LoginDialog>(before);
    }

    // The log-in asked for again after a refused renewal, answered by user.
    void logInAgain(const QString &user, const QString &password, ControllerSim *controller = nullptr)
    {
        LoginDialog *dialog = refuseRenewal(controller ? *controller : *sim);
        ASSERT_TRUE(dialog) << "the log-in was not asked for again";
        logIn(dialog, password, user);
        ASSERT_TRUE(waitUntil([] { return visibleWindowCount<LoginDialog>() == 0; }));
        ASSERT_EQ(QString::fromStdString(auth()->accessToken().username()), user);
    }

    QPointer<MainWindow> window;
};

} // namespace Test
} // namespace Veltrane
