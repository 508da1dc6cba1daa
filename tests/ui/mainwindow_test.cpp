// The main window's connection life cycle against the simulated controller:
// server selection, connecting, log-in, streams, dropped connections, power
// suspend and the exit question.
#include "uitest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/gsaclientservice.h"
#include "services/motionclientservice.h"
#include "services/receiverclientservice.h"
#include "services/scopeclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "services/trackclientservice.h"
#include "dialogs/scoperecorderdialog.h"
#include "dialogs/statusdialog.h"
#include "ui/connectingdialog.h"
#include "ui/controlwindow.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/nativeeventfilter.h"
#include "ui/serverselectiondialog.h"
#include "ui/standardview.h"
#include "ui/truenorthwizard.h"

#include "nv-track.pb.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>

#include <type_traits>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

const std::string StatusStream = UiTest::path("Status", "GetStatus");

class MainWindowTest : public UiTest
{
protected:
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

    // Picks the saved controller in the offered server selection.
    void chooseSaved(ServerSelectionDialog *selection)
    {
        ASSERT_TRUE(selection);
        auto *list = selection->findChild<QListWidget *>(QStringLiteral("savedList"));
        ASSERT_EQ(list->count(), 1);
        QWidget *row = list->itemWidget(list->item(0));
        QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("connectButton")), Qt::LeftButton);
    }

    // Types the credentials into the open login dialog and presses Login.
    void logIn(LoginDialog *dialog, const QString &password = Password)
    {
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("username")), User);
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
        ASSERT_TRUE(sim->fake().waitForOpenStreams(StatusStream, 1));
    }

    QPointer<MainWindow> window;
};

// Answers the next question box; its title and text go to *asked.
void answerNextQuestion(QMessageBox::StandardButton answer, QStringList *asked)
{
    QTimer::singleShot(0, [answer, asked] {
        QMessageBox *box = nullptr;
        waitUntil([&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); });
        ASSERT_TRUE(box);
        *asked << box->windowTitle() << box->text();
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

quint16 unusedTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

template <class T>
bool registered(const MainWindow &window)
{
    return !window.appData()->getService<T>(T::serviceId()).isNull();
}

} // namespace

TEST_F(MainWindowTest, StartsOfflineAndExitEndsWithoutAQuestion)
{
    createWindow(address);
    EXPECT_EQ(window->objectName(), "Veltrane__MainWindow");
    const bool services[] = {
        registered<AuthClientService>(*window),      registered<DehydratorClientService>(*window),
        registered<DesignateClientService>(*window), registered<FeedClientService>(*window),
        registered<GsaClientService>(*window),       registered<LogClientService>(*window),
        registered<MotionClientService>(*window),    registered<ReceiverClientService>(*window),
        registered<SearchClientService>(*window),    registered<ScopeClientService>(*window),
        registered<ScopeRecorderClientService>(*window), registered<SlaveClientService>(*window),
        registered<StatusClientService>(*window),    registered<SystemClientService>(*window),
        registered<TrackClientService>(*window)};
    for (std::size_t i = 0; i < std::size(services); ++i)
        EXPECT_TRUE(services[i]) << "client service " << i + 1 << " of 15 is not registered";
    EXPECT_EQ(window->windowTitle(), "Norvastile Client (Version 1.3.2-NVC2000)");
    window->show();

    ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection->exitMode());
    EXPECT_EQ(selection->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(selection->parentWidget(), window.data());
    EXPECT_EQ(selection->findChild<QPushButton *>(QStringLiteral("closeButton"))->text(), "Exit");

    // The event loop ends with 0 at once: an exit question would hold it.
    EXPECT_EQ(runEventLoop([&] {
        QTest::mouseClick(selection->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    }), 0);
    EXPECT_TRUE(window->appData()->isShutDown());
    EXPECT_EQ(window->appData()->getService<AuthClientService>(AuthClientService::serviceId()), nullptr);
}

TEST_F(MainWindowTest, ConnectsLogsInAndRestartsTheStreams)
{
    createWindow(address);
    window->show();
    chooseSaved(waitForWindow<ServerSelectionDialog>());

    auto *connecting = waitForWindow<ConnectingDialog>();
    ASSERT_TRUE(connecting);
    EXPECT_EQ(connecting->findChild<QLabel *>()->text(), "Connecting to " + address);
    QPointer<ConnectingDialog> connectingAlive = connecting;

    LoginDialog *login = waitForWindow<LoginDialog>();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(login->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(waitUntil([&] { return connectingAlive.isNull(); }));

    SignalJournal journal(channel().data());
    QPointer<LoginDialog> loginAlive = login;
    logIn(login);
    EXPECT_EQ(journal.names(), (QStringList{"stopped", "started"}));
    EXPECT_TRUE(waitUntil([&] { return loginAlive.isNull(); }));
    ASSERT_TRUE(sim->fake().waitForOpenStreams(StatusStream, 1));
    const std::optional<std::string> token = sim->fake().lastCall(StatusStream)->metadataValue("accesstoken");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, auth()->accessToken().token());
    EXPECT_EQ(visibleWindow<ServerSelectionDialog>(), nullptr);
}

TEST_F(MainWindowTest, CancellingAConnectionThatNeverComesOffersTheSelectionAgain)
{
    createWindow(QStringLiteral("127.0.0.1:%1").arg(unusedTcpPort()));
    window->show();
    QPointer<ServerSelectionDialog> first = waitForWindow<ServerSelectionDialog>();
    chooseSaved(first);
    QPointer<ConnectingDialog> connecting = waitForWindow<ConnectingDialog>();
    ASSERT_TRUE(connecting);
    // Several polls later it still stands: there is no time-out.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !connecting->isVisible(); }, 2500));

    QTest::mouseClick(connecting->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ServerSelectionDialog *second = waitForWindow<ServerSelectionDialog>();
    ASSERT_TRUE(second);
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(visibleWindowCount<ServerSelectionDialog>(), 1);
    EXPECT_FALSE(channel()->isConnected());
}

TEST_F(MainWindowTest, CancellingTheLoginDisconnectsAndOffersTheSelection)
{
    createWindow(address);
    window->show();
    QPointer<ServerSelectionDialog> first = waitForWindow<ServerSelectionDialog>();
    chooseSaved(first);
    LoginDialog *login = waitForWindow<LoginDialog>();
    ASSERT_TRUE(login);
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_FALSE(channel()->isConnected());
    EXPECT_TRUE(waitForWindow<ServerSelectionDialog>(first));
    EXPECT_EQ(visibleWindowCount<ServerSelectionDialog>(), 1);
}

TEST_F(MainWindowTest, ALostConnectionLogsOutAndOffersTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const QSharedPointer<AuthClientService> service = auth();
    ASSERT_FALSE(service->accessToken().token().empty());

    sim->fake().stop();
    ASSERT_TRUE(waitForWindow<ServerSelectionDialog>({}, 15000));
    EXPECT_TRUE(service->accessToken().token().empty());
    EXPECT_FALSE(channel()->isConnected());

    // The old log-in's refresh failure no longer reaches the window.
    emit service->loginRequired();
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleWindowCount<LoginDialog>(), 0);
}

TEST_F(MainWindowTest, LoginRequiredWhileOnlineAsksForTheLoginAgain)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    emit auth()->loginRequired();
    EXPECT_TRUE(waitForWindow<LoginDialog>());
    EXPECT_TRUE(channel()->isConnected());
    emit auth()->loginRequired();
    EXPECT_EQ(visibleWindowCount<LoginDialog>(), 2);
}

TEST_F(MainWindowTest, PowerSuspendDisconnects)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    auto *filter = window->findChild<NativeEventFilter *>();
    ASSERT_TRUE(filter);
    NativeEventFilter::WindowsMessage suspend{nullptr, NativeEventFilter::WmPowerBroadcast,
                                              NativeEventFilter::PbtApmSuspend, 0, 0, 0, 0};
    long result = 0;
    EXPECT_FALSE(filter->nativeEventFilter("windows_generic_MSG", &suspend, &result));
    EXPECT_FALSE(channel()->isConnected());
    EXPECT_TRUE(waitForWindow<ServerSelectionDialog>());
}

TEST_F(MainWindowTest, ClosingAsksFirstAndYesTearsDown)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    // No keeps everything; Yes ends the event loop with 0 and tears down.
    QStringList asked;
    const QSharedPointer<AppData> appData = window->appData();
    const int code = runEventLoop([&] {
        answerNextQuestion(QMessageBox::No, &asked);
        window->close();
        EXPECT_EQ(asked, (QStringList{"Confirm Exit", "Exit Norvastile Client?"}));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(channel()->isConnected());
        EXPECT_FALSE(appData->isShutDown());

        asked.clear();
        answerNextQuestion(QMessageBox::Yes, &asked);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(appData->isShutDown());
    EXPECT_FALSE(appData->channel()->isConnected());
    EXPECT_TRUE(sim->fake().waitForOpenStreams(StatusStream, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleWindow<ServerSelectionDialog>(), nullptr);

    const QByteArray geometry = window->saveGeometry();
    delete window.data();
    QSettings store;
    EXPECT_EQ(store.value("Client/window/main/geometry").toByteArray(), geometry);
    EXPECT_TRUE(store.contains("Client/window/main/state"));
}

TEST_F(MainWindowTest, ExitRestoresTheTrueNorthBandwidthRangeFirst)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const std::string range = path("Track", "SetDynamicBwRange");
    const std::string load = path("Track", "LoadConfiguration");
    auto *control = window->findChild<ControlWindow *>();
    ASSERT_TRUE(control);
    control->onTrueNorth();
    auto *wizard = control->findChild<TrueNorthWizard *>();
    ASSERT_TRUE(wizard);
    while (wizard->currentId() != TrueNorthWizard::Page_TrackSun)
        wizard->next();
    ASSERT_EQ(sim->fake().callCount(range), 1);

    QStringList asked;
    const int code = runEventLoop([&] {
        answerNextQuestion(QMessageBox::Yes, &asked);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(asked.size(), 2);
    // Reached the controller, so before the link went down.
    ASSERT_EQ(sim->fake().callCount(load), 1);
    EXPECT_EQ(sim->fake().lastRequest<Norvastile::Proto::Track::LoadConfigurationRequest>(load).items(0),
              Norvastile::Proto::Track::CI_DynamicBwRange);
    EXPECT_FALSE(window->appData()->channel()->isConnected());
}

TEST_F(MainWindowTest, AppliesTheThemeUpToItsFirstNul)
{
    createWindow(address);
    EXPECT_TRUE(qApp->styleSheet().contains("Veltrane--ServerSelectionDialog"));

    QTemporaryDir dir;
    const QString path = dir.filePath("theme.qss");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("QLabel { color: red; }\0QLabel { color: blue; }", 46));
    file.close();
    window->onThemeChanged(path);
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: red; }");
    window->onThemeChanged(dir.filePath("missing.qss"));
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: red; }");
}

namespace {

QList<ControlWindow *> topLevelControlWindows()
{
    QList<ControlWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<ControlWindow *>(widget); window && window->isVisible())
            windows << window;
    }
    return windows;
}

} // namespace

TEST_F(MainWindowTest, RestoresSavedControlWindowsUpToTheFirstGap)
{
    {
        QSettings store;
        store.beginGroup("Client/window/control");
        QWidget probe;
        probe.setGeometry(40, 50, 300, 200);
        store.setValue("0/geometry", probe.saveGeometry());
        store.setValue("0/view", 3); // not offered: the standard view
        store.setValue("2/geometry", probe.saveGeometry());
        store.setValue("2/view", 0);
    }
    createWindow(address);
    const QList<ControlWindow *> restored = topLevelControlWindows();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored[0]->view(), ControlWindow::VI_Standard);
    EXPECT_EQ(restored[0]->findChildren<StandardView *>().size(), 1);
    // The central control window is not top-level and never counted.
    EXPECT_TRUE(qobject_cast<ControlWindow *>(window->centralWidget()));
}

TEST_F(MainWindowTest, SavingTheLayoutReplacesTheEarlierOne)
{
    {
        QSettings store;
        store.beginGroup("Client/window");
        for (int n = 0; n < 5; ++n)
            store.setValue(QString("control/%1/geometry").arg(n), QByteArray("stale"));
        store.setValue("status/is_open", true);
    }
    createWindow(address);
    ASSERT_EQ(topLevelControlWindows().size(), 5);
    // Closing a window deletes it later; it leaves the layout at once.
    for (ControlWindow *restored : topLevelControlWindows())
        restored->close();

    window->onNewWindow();
    ASSERT_EQ(topLevelControlWindows().size(), 1);
    ControlWindow *opened = topLevelControlWindows()[0];
    opened->onViewChanged(0, 2);
    // The menu bar's "Save Window Layout" reaches the main window.
    emit opened->saveWindowLayout();

    QSettings store;
    store.beginGroup("Client/window");
    EXPECT_FALSE(store.value("main/geometry").toByteArray().isEmpty());
    EXPECT_TRUE(store.contains("main/state"));
    // The status dialog reopened from the earlier layout is still up.
    EXPECT_TRUE(store.value("status/is_open").toBool());
    EXPECT_FALSE(store.contains("scoperecorder/is_open"));
    store.beginGroup("control");
    EXPECT_EQ(store.childGroups(), QStringList{"0"});
    EXPECT_EQ(store.value("0/view").toInt(), 2);
    EXPECT_EQ(store.value("0/geometry").toByteArray(), opened->saveGeometry());
}

TEST_F(MainWindowTest, TheStatusAndScopeRecorderDialogsAreOneEachAndPartOfTheLayout)
{
    createWindow(address);
    window->showStatusDialog();
    window->showStatusDialog();
    window->showScopeRecorderDialog();
    window->showScopeRecorderDialog();
    auto count = [](auto *type) {
        int n = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            n += qobject_cast<std::remove_pointer_t<decltype(type)> *>(widget) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(static_cast<StatusDialog *>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<ScopeRecorderDialog *>(nullptr)), 1);

    // A hidden scope recorder dialog is saved as closed.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<ScopeRecorderDialog *>(widget))
            widget->hide();
    }
    window->saveWindowLayout();
    {
        QSettings store;
        EXPECT_TRUE(store.value("Client/window/status/is_open").toBool());
        EXPECT_FALSE(store.value("Client/window/scoperecorder/is_open", true).toBool());
    }

    // Closing the status dialog lets it go; the next request builds a new one.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<StatusDialog *>(widget))
            dialog->reject();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count(static_cast<StatusDialog *>(nullptr)), 0);
    window->showStatusDialog();
    EXPECT_EQ(count(static_cast<StatusDialog *>(nullptr)), 1);
}
