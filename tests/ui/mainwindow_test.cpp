// The main window's connection life cycle against the simulated controller:
// server selection, connecting, log-in, streams, dropped connections, power
// suspend and the exit question.
#include "mainwindowtest.h"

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
#include "modalscript.h"

#include "dialogs/addedituserdialog.h"
#include "dialogs/changepassworddialog.h"
#include "dialogs/channeldialog.h"
#include "dialogs/designatedialog.h"
#include "dialogs/helpdialog.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/logsettingsdialog.h"
#include "dialogs/logstartdialog.h"
#include "dialogs/manageusersdialog.h"
#include "dialogs/receivercontroldialog.h"
#include "dialogs/receiverdialog.h"
#include "dialogs/resetpassworddialog.h"
#include "dialogs/scoperecorderdialog.h"
#include "dialogs/slavedialog.h"
#include "ui/statusdialog.h"
#include "settings/axismissionpanel.h"
#include "settings/settingsdialog.h"
#include "state/statusmodel.h"
#include "ui/connectingdialog.h"
#include "ui/controlwindow.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/nativeeventfilter.h"
#include "ui/serverselectiondialog.h"
#include "ui/standardview.h"
#include "ui/truenorthwizard.h"
#include "widgets/notificationbutton.h"
#include "widgets/switchbutton.h"

#include "nv-auth.pb.h"
#include "nv-track.pb.h"
#include "nv-scoperecorder.pb.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QThreadPool>
#include <QTcpServer>

#include <type_traits>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

const std::string StatusStream = UiTest::path("Status", "GetStatus");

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

// Runs what the event loop holds now, and what that posts in turn: a marker
// posted behind it comes through, three rounds over. What the actions so far
// set going has had its turn.
bool drainEvents()
{
    for (int round = 0; round < 3; ++round) {
        bool ran = false;
        QObject marker;
        QMetaObject::invokeMethod(&marker, [&ran] { ran = true; }, Qt::QueuedConnection);
        if (!waitUntil([&] { return ran; }))
            return false;
    }
    return true;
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

// The controller refuses to load its stored bandwidth range back as the
// operator leaves with the wizard on the sun tracking page: the report, which
// names the controller, is in front of the server selection after Change
// Server, and is seen before the program ends at Exit.
TEST_F(MainWindowTest, ARestoreTheControllerRefusesIsSeenAtChangeServerAndAtExit)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const std::string load = path("Track", "LoadConfiguration");
    sim->fake().reply(load, statusReply(ErrorNotAllowed, "Not while tracking"));
    auto openOnTheSunTrackingPage = [&] {
        auto *control = window->findChild<ControlWindow *>();
        ASSERT_TRUE(control);
        QAction *trueNorth = control->findChild<QAction *>(QStringLiteral("actionTrueNorth"));
        ASSERT_TRUE(trueNorth);
        trueNorth->trigger();
        auto *wizard = control->findChild<TrueNorthWizard *>();
        ASSERT_TRUE(wizard && wizard->isVisible());
        while (wizard->currentId() != TrueNorthWizard::Page_TrackSun)
            wizard->next();
    };
    // The visible report of the restore, with its header and lines.
    auto restoreReport = [&]() -> ErrorDialog * {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *report = qobject_cast<ErrorDialog *>(widget);
            if (report && report->isVisible() &&
                report->findChild<QLabel *>(QStringLiteral("header"))->text().contains(QStringLiteral("restore")))
                return report;
        }
        return nullptr;
    };
    auto expectNamesTheController = [&](ErrorDialog *report) {
        const QString header = report->findChild<QLabel *>(QStringLiteral("header"))->text();
        EXPECT_TRUE(header.startsWith(QStringLiteral("Failed to restore the tracking bandwidth range of ") + address))
            << header.toStdString();
        const QString lines = report->findChild<QLabel *>(QStringLiteral("message"))->text();
        EXPECT_TRUE(lines.contains(QStringLiteral("Not while tracking"))) << lines.toStdString();
        EXPECT_TRUE(lines.contains(address + QStringLiteral(" keeps the narrowed range"))) << lines.toStdString();
    };

    ASSERT_NO_FATAL_FAILURE(openOnTheSunTrackingPage());
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>();
    ASSERT_TRUE(selection);
    QPointer<ErrorDialog> report = restoreReport();
    ASSERT_TRUE(report) << "not seen at Change Server";
    expectNamesTheController(report);
    EXPECT_EQ(QApplication::activeModalWidget(), report.data());
    QTest::mouseClick(report->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !report; }));
    EXPECT_EQ(QApplication::activeModalWidget(), selection.data());

    chooseSaved(selection);
    logIn(waitForWindow<LoginDialog>());
    ASSERT_TRUE(waitUntil([&] { return channel()->mayCommand(); }));
    ASSERT_NO_FATAL_FAILURE(openOnTheSunTrackingPage());
    const int loads = sim->fake().callCount(load);
    bool seenBeforeTheEnd = false;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (ErrorDialog *shown = restoreReport()) {
            reader.stop();
            seenBeforeTheEnd = true;
            expectNamesTheController(shown);
            QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        }
    });
    QStringList asked;
    const int code = runEventLoop([&] {
        answerNextQuestion(QMessageBox::Yes, &asked);
        reader.start(20);
        window->close();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sim->fake().callCount(load), loads + 1);
    EXPECT_TRUE(seenBeforeTheEnd) << "not seen at Exit";
    EXPECT_EQ(restoreReport(), nullptr);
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

namespace {

// The connection dialogs on screen, as "selection", "connecting", "login".
QStringList connectionDialogs()
{
    QStringList shown;
    for (int i = 0; i < visibleWindowCount<ServerSelectionDialog>(); ++i)
        shown << "selection";
    for (int i = 0; i < visibleWindowCount<ConnectingDialog>(); ++i)
        shown << "connecting";
    for (int i = 0; i < visibleWindowCount<LoginDialog>(); ++i)
        shown << "login";
    return shown;
}

} // namespace

// "Disconnect/Change Server" and a suspend cancel a connection still being
// made, as the connecting dialog's Cancel does; once offline they do nothing.
TEST_F(MainWindowTest, ChangeServerOrASuspendWhileConnectingIsCancel)
{
    const QString target = QStringLiteral("127.0.0.1:%1").arg(unusedTcpPort());
    createWindow(target);
    window->show();
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>();
    const std::function<void()> ways[] = {
        [&] {
            auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
            QTest::mouseClick(control->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
        },
        [&] { suspend(window); },
    };
    for (const auto &cancel : ways) {
        chooseSaved(selection);
        QPointer<ConnectingDialog> connecting = waitForWindow<ConnectingDialog>();
        ASSERT_TRUE(connecting);
        ASSERT_NO_FATAL_FAILURE(cancel());
        EXPECT_TRUE(waitUntil([&] { return connecting.isNull(); }));
        QPointer<ServerSelectionDialog> next = waitForWindow<ServerSelectionDialog>(selection);
        ASSERT_TRUE(next);
        EXPECT_EQ(connectionDialogs(), QStringList{"selection"});
        selection = next;
    }

    // Offline already: one selection stays, nothing else comes.
    ASSERT_NO_FATAL_FAILURE(suspend(window));
    auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
    QTest::mouseClick(control->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(connectionDialogs(), QStringList{"selection"});
    EXPECT_FALSE(selection.isNull());
    EXPECT_FALSE(channel()->isConnected());
}

namespace {

// What the connection life cycle did while "Confirm Exit" was open.
struct WhileAsked
{
    QStringList shown; // connection dialogs on screen before the answer
    bool asked = false;
    int code = -1; // of the event loop the window was closed in
};

} // namespace

class ConfirmExitTest : public MainWindowTest
{
protected:
    // Closes the window from inside the application's event loop, as the
    // program does; while the question is open runs meanwhile, notes what is
    // on screen, then answers. The loop ends with the exit code (0 after No).
    WhileAsked closeAnswering(QMessageBox::StandardButton answer, const std::function<void()> &meanwhile)
    {
        WhileAsked seen;
        seen.code = runEventLoop([&] {
            QTimer::singleShot(0, [&] {
                QPointer<QMessageBox> box;
                waitUntil([&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); });
                if (!box)
                    return;
                seen.asked = box->windowTitle() == "Confirm Exit";
                meanwhile();
                QCoreApplication::processEvents();
                seen.shown = connectionDialogs();
                // Answered whatever happened, so that the test goes on.
                if (box)
                    QTest::mouseClick(box->button(answer), Qt::LeftButton);
            });
            window->close();
            if (answer != QMessageBox::Yes)
                QCoreApplication::exit(0);
        });
        return seen;
    }

    // Offered the saved controller, connecting to it while it is down.
    void connectWhileTheControllerIsDown()
    {
        createWindow(address);
        sim->stop();
        window->show();
        chooseSaved(waitForWindow<ServerSelectionDialog>());
        ASSERT_TRUE(waitForWindow<ConnectingDialog>());
    }

    void linkComesUp()
    {
        ASSERT_TRUE(sim->start());
        ASSERT_TRUE(waitUntil([&] { return channel()->isConnected(); }, 15000));
    }

    void drop()
    {
        sim->fake().stop();
        ASSERT_TRUE(waitUntil([&] { return !channel()->isConnected(); }, 15000));
    }

    // No, after meanwhile: nothing opened before the answer, then after
    // alone (and nothing more).
    void expectNoOpens(const std::function<void()> &meanwhile, const QStringList &after)
    {
        const WhileAsked seen = closeAnswering(QMessageBox::No, meanwhile);
        EXPECT_EQ(seen.code, 0);
        EXPECT_TRUE(seen.asked);
        EXPECT_EQ(seen.shown, QStringList());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(waitUntil([&] { return connectionDialogs() == after; }))
            << connectionDialogs().join(',').toStdString();
        ASSERT_TRUE(drainEvents());
        EXPECT_EQ(connectionDialogs(), after);
    }
};

// Whatever happens while the question is open waits for its answer; No then
// opens the one dialog the latest state calls for.
TEST_F(ConfirmExitTest, TheLinkComingUpWaitsThenNoAsksForTheLogIn)
{
    ASSERT_NO_FATAL_FAILURE(connectWhileTheControllerIsDown());
    expectNoOpens([&] { linkComesUp(); }, {"login"});
}

TEST_F(ConfirmExitTest, TheLinkComingUpAndDroppingWaitsThenNoOffersTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(connectWhileTheControllerIsDown());
    expectNoOpens(
        [&] {
            linkComesUp();
            drop();
        },
        {"selection"});
}

TEST_F(ConfirmExitTest, ALogInAskedForWaitsThenNoAsksForIt)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    expectNoOpens([&] { emit auth()->loginRequired(); }, {"login"});
    EXPECT_TRUE(channel()->isConnected());
}

TEST_F(ConfirmExitTest, ADropWaitsThenNoOffersTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    expectNoOpens([&] { drop(); }, {"selection"});
    EXPECT_TRUE(auth()->accessToken().token().empty());
}

TEST_F(ConfirmExitTest, YesExitsWhateverCameMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const WhileAsked seen = closeAnswering(QMessageBox::Yes, [&] {
        emit auth()->loginRequired();
        drop();
    });
    EXPECT_EQ(seen.code, 0);
    EXPECT_TRUE(seen.asked);
    EXPECT_EQ(seen.shown, QStringList());
    QCoreApplication::processEvents();
    EXPECT_EQ(connectionDialogs(), QStringList());
    EXPECT_TRUE(window->appData()->isShutDown());
}

// A default status stands for no controller: "System Status" keeps quiet
// until a controller reports a fault.
TEST_F(MainWindowTest, SystemStatusIsQuietWithoutAControllersFault)
{
    createWindow(address);
    auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
    const QPointer<NotificationButton> status =
        qobject_cast<NotificationButton *>(control->findChild<QPushButton *>(QStringLiteral("statusButton")));
    ASSERT_TRUE(status);
    window->show();
    ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
    EXPECT_FALSE(status->isFlashing()) << "offline";
    chooseSaved(selection);
    LoginDialog *login = waitForWindow<LoginDialog>();
    EXPECT_FALSE(status->isFlashing()) << "awaiting the log-in";
    logIn(login);
    ASSERT_TRUE(sim->fake().waitForOpenStreams(StatusStream, 1));
    ASSERT_TRUE(waitUntil([&] { return window->appData()->statusModel()->status().time() != 0; }));
    EXPECT_FALSE(status->isFlashing()) << "a healthy controller";
    sim->fake().stop();
    ASSERT_TRUE(waitForWindow<ServerSelectionDialog>({}, 15000));
    EXPECT_FALSE(status->isFlashing()) << "after the drop";
}

TEST_F(MainWindowTest, ConnectingIsQuietToo)
{
    createWindow(QStringLiteral("127.0.0.1:%1").arg(unusedTcpPort()));
    auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
    auto *status = qobject_cast<NotificationButton *>(control->findChild<QPushButton *>(QStringLiteral("statusButton")));
    ASSERT_TRUE(status);
    window->show();
    chooseSaved(waitForWindow<ServerSelectionDialog>());
    ASSERT_TRUE(waitForWindow<ConnectingDialog>());
    EXPECT_FALSE(status->isFlashing());
}

// An IPv6 controller is reached through the bracketed target.
TEST_F(MainWindowTest, ConnectsToAnIPv6Controller)
{
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    const TestPki pki = TestPki::generate("Veltrane IPv6 Test", {"[::1]"});
    const CaDirectory ca(&pki);
    ControllerSimOptions options;
    options.host = "[::1]";
    options.username = User;
    options.password = Password;
    options.channels = 2;
    options.rateHz = 10;
    ControllerSim six(options, pki);
    ASSERT_TRUE(six.start());
    const quint16 port = quint16(QString::fromStdString(six.address()).section(':', -1).toUInt());
    const QString target = QStringLiteral("[::1]:%1").arg(port);

    window = new MainWindow;
    ServerEntry entry(QString(), QStringLiteral("::1"), port, "Six", QString());
    ASSERT_FALSE(window->appData()->serverModel()->addServer(entry));
    window->show();
    chooseSaved(waitForWindow<ServerSelectionDialog>(), target);
    auto *connecting = waitForWindow<ConnectingDialog>();
    ASSERT_TRUE(connecting);
    EXPECT_EQ(connecting->findChild<QLabel *>()->text(), "Connecting to " + target);
    logIn(waitForWindow<LoginDialog>());
    EXPECT_TRUE(six.fake().waitForOpenStreams(StatusStream, 1));
    EXPECT_TRUE(channel()->isConnected());
    delete window.data();
}

namespace {

// The windows of one session that tests open: a settings dialog on a gated
// page, Manage Users with its Add User child and Change Password, each with
// something typed.
struct SessionWindows
{
    QPointer<SettingsDialog> settings;
    QPointer<QDoubleSpinBox> settingsEdit;
    QPointer<ManageUsersDialog> users;
    QPointer<AddEditUserDialog> addUser;
    QPointer<ChangePasswordDialog> password;

    bool allGone() const { return !settings && !users && !addUser && !password; }
};

} // namespace

class SessionWindowsTest : public MainWindowTest
{
protected:
    SessionWindows open()
    {
        SessionWindows w;
        window->showSettingsDialog();
        w.settings = waitForWindow<SettingsDialog>();
        EXPECT_TRUE(w.settings);
        if (!w.settings)
            return w;
        w.settings->setCurrentIndex(SettingsView::PI_AzimuthMission);
        auto *page = qobject_cast<AxisMissionPanel *>(w.settings->view()->currentPanel());
        EXPECT_TRUE(page && page->isEditable());
        if (!page)
            return w;
        w.settingsEdit = page->findChild<QDoubleSpinBox *>();
        EXPECT_TRUE(w.settingsEdit);
        if (!w.settingsEdit)
            return w;
        w.settingsEdit->setFocus();
        QTest::keyClick(w.settingsEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.settingsEdit, QStringLiteral("7.25"));

        auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
        control->onManageUsers();
        w.users = waitForWindow<ManageUsersDialog>();
        EXPECT_TRUE(w.users);
        if (!w.users)
            return w;
        QTest::mouseClick(buttonWithText(w.users, QStringLiteral("Add")), Qt::LeftButton);
        w.addUser = waitForWindow<AddEditUserDialog>();
        EXPECT_TRUE(w.addUser);
        if (w.addUser)
            QTest::keyClicks(w.addUser->findChild<QLineEdit *>(QStringLiteral("username")), QStringLiteral("newbie"));
        control->onChangePassword();
        w.password = waitForWindow<ChangePasswordDialog>();
        EXPECT_TRUE(w.password);
        if (w.password)
            QTest::keyClicks(w.password->findChild<QLineEdit *>(QStringLiteral("currentPassword")),
                             QStringLiteral("old"));
        return w;
    }

};

TEST_F(SessionWindowsTest, AnotherUsersLogInClosesThemTheSameUserKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const SessionWindows w = open();
    ASSERT_TRUE(w.settingsEdit && w.addUser && w.password);
    const QString typed = w.settingsEdit->text();

    ASSERT_NO_FATAL_FAILURE(logInAgain(User, Password));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w.settings && w.users && w.addUser && w.password);
    EXPECT_TRUE(w.settings->isVisible() && w.users->isVisible() && w.addUser->isVisible() && w.password->isVisible());
    EXPECT_EQ(w.settingsEdit->text(), typed);
    EXPECT_EQ(w.addUser->findChild<QLineEdit *>(QStringLiteral("username"))->text(), "newbie");
    EXPECT_EQ(w.password->findChild<QLineEdit *>(QStringLiteral("currentPassword"))->text(), "old");

    // Closed by the operator, the settings dialog waits to be shown again;
    // a viewer's log-in ends all of them.
    w.settings->close();
    ASSERT_NO_FATAL_FAILURE(logInAgain(Viewer, ViewerPassword));
    EXPECT_TRUE(waitUntil([&] { return w.allGone(); }));
    EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);

    window->showSettingsDialog();
    QPointer<SettingsDialog> next = waitForWindow<SettingsDialog>();
    ASSERT_TRUE(next);
    next->setCurrentIndex(SettingsView::PI_AzimuthMission);
    auto *page = qobject_cast<AxisMissionPanel *>(next->view()->currentPanel());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isEditable());
    EXPECT_FALSE(page->applyButton()->isVisible());
}

// The scope recorder's unsaved settings, marks and all, outlive the same
// user's log-in (the streams start again and the dialog reads again);
// arming then sends them.
TEST_F(SessionWindowsTest, TheScopeRecorderKeepsItsEditsThroughTheSameUsersLogIn)
{
    const std::string prePath = UiTest::path("ScopeRecorder", "GetPreTriggerTime");
    const std::string setPrePath = UiTest::path("ScopeRecorder", "SetPreTriggerTime");
    const std::string setChannelPath = UiTest::path("ScopeRecorder", "SetActiveChannel");
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    window->showScopeRecorderDialog();
    QPointer<ScopeRecorderDialog> dialog = waitForWindow<ScopeRecorderDialog>();
    ASSERT_TRUE(dialog);
    auto *state = dialog->findChild<FormState *>();
    auto *channel = dialog->findChild<QComboBox *>();
    const QList<QSpinBox *> times = dialog->findChildren<QSpinBox *>();
    ASSERT_TRUE(state && channel && times.size() == 2);
    QPointer<QSpinBox> pre = times[0]->minimum() == 0 ? times[0] : times[1];
    QPointer<QSpinBox> post = pre == times[0] ? times[1] : times[0];
    ASSERT_TRUE(waitUntil([&] { return pre->isEnabled() && channel->isEnabled() && channel->count() > 1; }));
    const int readPost = post->value();

    // The operator's edits: another channel, another pre-trigger time.
    const int picked = (channel->currentIndex() + 1) % channel->count();
    const QString pickedName = channel->itemText(picked);
    channel->setFocus();
    QTest::keyClick(channel, picked > channel->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(channel->currentIndex(), picked);
    const int typed = pre->value() == 3 ? 4 : 3;
    pre->setFocus();
    QTest::keyClick(pre, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pre, QString::number(typed));
    QTest::keyClick(pre, Qt::Key_Tab);
    ASSERT_EQ(pre->value(), typed);
    ASSERT_TRUE(state->isChanged(pre) && state->isChanged(channel));

    const int reads = sim->fake().callCount(prePath);
    ASSERT_NO_FATAL_FAILURE(logInAgain(User, Password));
    ASSERT_TRUE(waitUntil([&] { return sim->fake().callCount(prePath) > reads; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(pre->value(), typed);
    EXPECT_EQ(channel->currentText(), pickedName);
    EXPECT_TRUE(state->isChanged(pre));
    EXPECT_TRUE(state->isChanged(channel));
    EXPECT_FALSE(state->isChanged(post));
    EXPECT_EQ(post->value(), readPost);

    // Arming sends them.
    auto *recorder = buttonWithText(dialog, QStringLiteral("Recorder Disabled"));
    ASSERT_TRUE(recorder && recorder->isEnabled());
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(sim->fake().lastCall(setPrePath));
    EXPECT_EQ(int(sim->fake().lastRequest<Norvastile::Proto::ScopeRecorder::SetPreTriggerTimeRequest>(setPrePath).time()),
              typed);
    ASSERT_TRUE(sim->fake().lastCall(setChannelPath));
    EXPECT_EQ(sim->fake().lastRequest<Norvastile::Proto::ScopeRecorder::SetActiveChannelRequest>(setChannelPath).id(),
              channel->currentData().toInt());
}

// Log Settings' unsaved edits, marks and all, outlive the same user's
// log-in asked again after the controller refused the renewal; Apply then
// sets them on the controller.
TEST_F(SessionWindowsTest, LogSettingsKeepsItsEditsThroughTheSameUsersLogIn)
{
    const std::string itemsRead = UiTest::path("Log", "GetDataItems");
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
    ASSERT_TRUE(control);
    control->onLogSettings();
    QPointer<LogSettingsDialog> dialog = waitForWindow<LogSettingsDialog>();
    ASSERT_TRUE(dialog);
    QPointer<QComboBox> rates = dialog->findChild<QComboBox *>();
    QPointer<SwitchButton> item = dialog->findChild<SwitchButton *>(QStringLiteral("dataItem5"));
    QPointer<FormState> marks = dialog->findChild<FormState *>();
    ASSERT_TRUE(rates && item && marks);
    ASSERT_TRUE(waitUntil([&] { return item->isEnabled() && rates->isEnabled() && rates->count() > 2; }));
    const bool wasLogged = item->isChecked();
    // Neither the controller's rate nor the first offered (which a list
    // filled again would show by itself).
    const int rate = rates->itemData(rates->currentIndex() == 1 ? 2 : 1).toInt();
    rates->setCurrentIndex(rates->findData(rate));
    QTest::mouseClick(item, Qt::LeftButton);
    ASSERT_TRUE(marks->isChanged(rates) && marks->isChanged(item));

    const int reads = sim->fake().callCount(itemsRead);
    ASSERT_NO_FATAL_FAILURE(logInAgain(User, Password));
    ASSERT_TRUE(waitUntil([&] { return sim->fake().callCount(itemsRead) > reads; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible() && rates && item && marks);
    EXPECT_EQ(rates->currentData().toInt(), rate);
    EXPECT_EQ(item->isChecked(), !wasLogged);
    EXPECT_TRUE(marks->isChanged(rates));
    EXPECT_TRUE(marks->isChanged(item));

    QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Apply")), Qt::LeftButton);
    const auto log = window->appData()->getService<LogClientService>(LogClientService::serviceId());
    ASSERT_TRUE(log);
    int controllerRate = 0;
    ASSERT_FALSE(static_cast<bool>(log->getRate(controllerRate)));
    EXPECT_EQ(controllerRate, rate);
    QVector<bool> items;
    int count = 0;
    ASSERT_FALSE(static_cast<bool>(log->getDataItems(items, count)));
    ASSERT_GT(count, 5);
    EXPECT_EQ(items[5], !wasLogged);
}

TEST_F(SessionWindowsTest, ADropClosesThemAndNothingOfThemReachesTheNextController)
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const SessionWindows w = open();
    ASSERT_TRUE(w.addUser && w.password);

    sim->fake().stop();
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
    ASSERT_TRUE(selection);
    EXPECT_TRUE(waitUntil([&] { return w.allGone(); }));

    ControllerSimOptions options;
    options.username = User;
    options.password = Password;
    options.channels = 2;
    options.rateHz = 10;
    ControllerSim second(options);
    ASSERT_TRUE(second.start());
    const QString target = QString::fromStdString(second.address());
    ServerEntry entry(QString(), target.section(':', 0, 0), quint16(target.section(':', -1).toUInt()), "Second",
                      QString());
    ASSERT_FALSE(window->appData()->serverModel()->addServer(entry));
    chooseSaved(selection, target);
    logIn(waitForWindow<LoginDialog>());
    ASSERT_TRUE(second.fake().waitForOpenStreams(StatusStream, 1));

    // Whatever of them were left would act on the new session now.
    const std::pair<QPointer<QDialog>, const char *> confirms[] = {{w.addUser.data(), "Create"},
                                                                  {w.password.data(), "Apply"}};
    for (const auto &confirm : confirms) {
        if (!confirm.first)
            continue;
        for (QPushButton *button : confirm.first->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String(confirm.second)) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
    }
    for (const char *method : {"CreateUser", "ResetPassword", "ChangePassword", "UpdateUserName",
                               "UpdateUserRole", "DeleteUser"})
        EXPECT_EQ(second.fake().callCount(path("Auth", method)), 0) << method;

    // The same click in the same window of this session reaches it.
    auto *control = qobject_cast<ControlWindow *>(window->centralWidget());
    control->onChangePassword();
    QPointer<ChangePasswordDialog> password = waitForWindow<ChangePasswordDialog>();
    ASSERT_TRUE(password);
    QTest::keyClicks(password->findChild<QLineEdit *>(QStringLiteral("currentPassword")), QStringLiteral("old"));
    QTest::mouseClick(buttonWithText(password, QStringLiteral("Apply")), Qt::LeftButton);
    EXPECT_EQ(second.fake().callCount(path("Auth", "ChangePassword")), 1);
    delete window.data();
}

namespace {

const std::string RestartPath = UiTest::path("System", "Restart");

// The visible, enabled push button under root that shows text, or null.
QPushButton *shownButton(const QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

// The push button under root whose dynamic property name holds value (the
// one of channel 0, where the property "channel" is set).
QPushButton *buttonWithProperty(const QWidget *root, const char *name, const QString &value)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        const QVariant channel = button->property("channel");
        if (button->property(name).toString() == value && (!channel.isValid() || channel.toInt() == 0))
            return button;
    }
    return nullptr;
}

QAction *action(const QWidget *root, const char *name)
{
    QAction *found = root->findChild<QAction *>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

const std::string AutoStowPath = UiTest::path("Motion", "AutoStow");

// The visible auto-stow progress box, or null.
QMessageBox *autoStowBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->windowTitle() == QLatin1String("Auto Stow Status") && box->isVisible())
            return box;
    }
    return nullptr;
}

// The visible report of a failed auto-stow, or null. (Other reports may
// show meanwhile: a wizard open at a refused renewal reports the restore
// that the controller, the token run out, refused.)
ErrorDialog *autoStowReport()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *report = qobject_cast<ErrorDialog *>(widget);
        if (!report || !report->isVisible())
            continue;
        for (const QLabel *label : report->findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Failed to auto stow")))
                return report;
        }
    }
    return nullptr;
}

// The shown and enabled auto-stow button under root, waited for (it shows
// once a status has come), or null.
NotificationButton *autoStowButton(const QPointer<QWidget> &root)
{
    NotificationButton *found = nullptr;
    waitUntil([&] {
        found = nullptr;
        for (NotificationButton *button : root ? root->findChildren<NotificationButton *>() : QList<NotificationButton *>()) {
            if (button->property("control") == "autostow" && button->isVisible() && button->isEnabled())
                found = button;
        }
        return found != nullptr;
    });
    return found;
}

// A window opened in a session, with what its Accept would show.
struct SessionWindow
{
    QString name;
    QPointer<QWidget> window;
    std::shared_ptr<QSignalSpy> accepted;
};

// A second simulated controller, saved in window's server list.
struct SecondController
{
    std::unique_ptr<ControllerSim> sim;
    QString target;
};

} // namespace

class SessionTourTest : public SessionWindowsTest
{
protected:
    ControlWindow *control() const { return qobject_cast<ControlWindow *>(window->centralWidget()); }

    // Runs body inside the application's event loop, as the program runs
    // its questions: an exit that ended an earlier loop does not end theirs.
    void inEventLoop(const std::function<void()> &body)
    {
        EXPECT_EQ(runEventLoop([&] {
                      body();
                      QCoreApplication::exit(0);
                  }, 240000),
                  0);
    }

    SecondController secondController()
    {
        ControllerSimOptions options;
        options.username = User;
        options.password = Password;
        options.channels = 2;
        options.rateHz = 10;
        SecondController second{std::make_unique<ControllerSim>(options), QString()};
        EXPECT_TRUE(second.sim->start());
        second.target = QString::fromStdString(second.sim->address());
        ServerEntry entry(QString(), second.target.section(':', 0, 0),
                          quint16(second.target.section(':', -1).toUInt()), "Second", QString());
        EXPECT_FALSE(window->appData()->serverModel()->addServer(entry));
        return second;
    }

    // Back at the selection after a session ended: connects to the first
    // controller again and logs in.
    void comeBack()
    {
        QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
        ASSERT_TRUE(selection);
        chooseSaved(selection, address);
        logIn(waitForWindow<LoginDialog>());
        ASSERT_TRUE(waitUntil([&] { return visibleWindowCount<LoginDialog>() == 0 && channel()->inSession(); }));
    }

    void note(QVector<SessionWindow> &opened, const QString &name, QWidget *shown)
    {
        EXPECT_TRUE(shown && shown->isVisible()) << name.toStdString() << " did not open";
        SessionWindow entry{name, shown, nullptr};
        if (auto *dialog = qobject_cast<QDialog *>(shown))
            entry.accepted = std::make_shared<QSignalSpy>(dialog, &QDialog::accepted);
        opened << entry;
    }

    void tour();
    void restartQuestion();
    void wizardCleanUp();
    void autoStowAcrossControllers();

    // The logged-in controller's auto-stow crawls towards a stow position
    // far away: a run outlasts the test, sending progress every step.
    void slowAutoStow()
    {
        const QSharedPointer<AppData> appData = window->appData();
        const auto motion = appData->getService<MotionClientService>(MotionClientService::serviceId());
        ASSERT_TRUE(motion);
        ASSERT_TRUE(waitUntil([&] { return appData->statusModel()->hasControllerStatus(); }));
        // From stowed the run would be a short unstow.
        if (appData->statusModel()->status().autostow() == AS_Stowed) {
            ASSERT_FALSE(motion->autoStow());
            ASSERT_TRUE(waitUntil([&] { return appData->statusModel()->status().autostow() == AS_Unstowed; }));
        }
        const auto &status = appData->statusModel()->status();
        const double az = status.axis(0).positionstabilized();
        ASSERT_FALSE(motion->setLimit(Az, Norvastile::Proto::Motion::SystemMaxVelocity, 0.5));
        ASSERT_FALSE(motion->setStowPosition(az > 0 ? az - 60 : az + 60, status.axis(1).positionstabilized()));
    }

    // Waits through two progress steps of a controller's auto-stow, timed by
    // the clock of the controller logged in to; true when nothing of an
    // auto-stow (progress or its report) showed meanwhile.
    bool noAutoStowShowsForTwoSteps()
    {
        const QSharedPointer<StatusModel> model = window->appData()->statusModel();
        if (!waitUntil([&] { return model->hasControllerStatus(); }))
            return false;
        const qint64 until = qint64(model->status().time()) + 1200; // the controller steps every 500 ms
        bool shown = false;
        waitUntil([&] {
            shown = shown || autoStowBox() || autoStowReport();
            return shown || qint64(model->status().time()) >= until;
        });
        return !shown;
    }

    // The windows not run with exec that act on the controller, each opened
    // as the operator opens it.
    QVector<SessionWindow> openEveryWindow()
    {
        QVector<SessionWindow> opened;
        // Windows open and close across the waits below: held guarded.
        const QPointer<ControlWindow> control = this->control();
        if (!control) {
            ADD_FAILURE() << "no control window";
            return opened;
        }

        // The auto-stow progress, before any modal window opens.
        if (NotificationButton *stow = autoStowButton(control.data())) {
            QTest::mouseClick(stow, Qt::LeftButton);
            // A status sent before the run began closes the box (it is
            // opened again by the next progress): the box of the run is the
            // one shown once the controller reports it moving.
            const QSharedPointer<StatusModel> model = window->appData()->statusModel();
            EXPECT_TRUE(waitUntil([&] { return autoStowBox() && model->status().autostow() == AS_Moving; }));
            note(opened, "auto-stow status", autoStowBox());
        } else {
            ADD_FAILURE() << "no auto-stow button";
        }

        window->showSettingsDialog();
        QPointer<SettingsDialog> settings = waitForWindow<SettingsDialog>();
        note(opened, "settings", settings);
        const struct
        {
            SettingsView::PanelIndex page;
            const char *button;
            const char *name;
        } edits[] = {{SettingsView::PI_Designates, "Add", "designate"},
                     {SettingsView::PI_Receivers, "Add Receiver", "receiver"},
                     {SettingsView::PI_Slaving, "Add Source", "slave source"}};
        for (const auto &edit : edits) {
            if (!settings)
                break;
            settings->setCurrentIndex(edit.page);
            QWidget *page = settings->view()->currentPanel();
            QPushButton *add = page ? shownButton(page, QLatin1String(edit.button)) : nullptr;
            EXPECT_TRUE(add) << edit.name;
            if (!add)
                continue;
            QTest::mouseClick(add, Qt::LeftButton);
            QWidget *dialog = nullptr;
            for (QDialog *candidate : page->findChildren<QDialog *>()) {
                if (candidate->isVisible())
                    dialog = candidate;
            }
            note(opened, edit.name, dialog);
        }

        control->onManageUsers();
        QPointer<ManageUsersDialog> users = waitForWindow<ManageUsersDialog>();
        note(opened, "manage users", users);
        if (users) {
            QTest::mouseClick(buttonWithText(users, QStringLiteral("Add")), Qt::LeftButton);
            note(opened, "add user", waitForWindow<AddEditUserDialog>());
            const QPointer<QTableView> table = users->findChild<QTableView *>();
            EXPECT_TRUE(waitUntil([&] { return table && table->model()->rowCount() > 0; }));
            if (table)
                table->selectRow(0);
            QTest::mouseClick(buttonWithText(users, QStringLiteral("Reset Password")), Qt::LeftButton);
            note(opened, "reset password", waitForWindow<ResetPasswordDialog>());
        }
        control->onChangePassword();
        note(opened, "change password", waitForWindow<ChangePasswordDialog>());

        QPushButton *channelSettings = buttonWithProperty(control, "control", QStringLiteral("channel-settings"));
        EXPECT_TRUE(channelSettings);
        if (channelSettings) {
            QTest::mouseClick(channelSettings, Qt::LeftButton);
            QPointer<ChannelDialog> channelDialog = waitForWindow<ChannelDialog>();
            note(opened, "channel settings", channelDialog);
            const QPointer<QPushButton> rx =
                channelDialog ? channelDialog->findChild<QPushButton *>(QStringLiteral("openRxControl")) : nullptr;
            EXPECT_TRUE(rx && waitUntil([&] { return rx && rx->isVisible(); }));
            if (rx) {
                QTest::mouseClick(rx, Qt::LeftButton);
                note(opened, "receiver control", waitForWindow<ReceiverControlDialog>());
            }
        }

        control->onLogSettings();
        note(opened, "log settings", control->findChild<LogSettingsDialog *>());
        control->onLogFiles();
        note(opened, "log files", control->findChild<LogFileDialog *>());
        QTest::mouseClick(control->findChild<QPushButton *>(QStringLiteral("helpButton")), Qt::LeftButton);
        note(opened, "help", waitForWindow<HelpDialog>());

        // The wizard, and the settings dialog of its site page.
        control->onTrueNorth();
        QPointer<TrueNorthWizard> wizard = control->findChild<TrueNorthWizard *>();
        note(opened, "true-north wizard", wizard);
        if (wizard) {
            wizard->next();
            wizard->next();
            EXPECT_EQ(wizard->currentId(), TrueNorthWizard::Page_Settings);
            QTest::mouseClick(buttonWithText(wizard->currentPage(), QStringLiteral("Open Location Settings")),
                              Qt::LeftButton);
            SettingsDialog *site = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *candidate = qobject_cast<SettingsDialog *>(widget);
                if (candidate && candidate != settings.data() && candidate->isVisible())
                    site = candidate;
            }
            note(opened, "true-north site settings", site);
        }

        return opened;
    }
};

// Every window that acts on the controller belongs to the session it was
// opened in: whichever way the session ends, each closes unanswered, and the
// questions run with exec close too; a Yes given all the same sends nothing.
TEST_F(SessionTourTest, EveryWindowThatActsOnTheControllerClosesUnansweredWithItsSession)
{
    inEventLoop([&] { tour(); });
}

void SessionTourTest::tour()
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_NO_FATAL_FAILURE(slowAutoStow());
    const struct
    {
        const char *name;
        std::function<void()> end;
        bool comesBack; // to the server selection, to be connected again
    } ways[] = {
        {"another user logs in", [&] { logInAgain(Viewer, ViewerPassword); }, false},
        {"link lost",
         [&] {
             sim->fake().stop();
             ASSERT_TRUE(waitUntil([&] { return !channel()->isConnected(); }, 15000));
             ASSERT_TRUE(sim->fake().start());
         },
         true},
        {"change server",
         [&] { QTest::mouseClick(control()->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton); },
         true},
        {"power suspend", [&] { suspend(window); }, true},
        {"cancelled log-in",
         [&] {
             LoginDialog *login = refuseRenewal(*sim);
             ASSERT_TRUE(login);
             QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
         },
         true},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        const QVector<SessionWindow> opened = openEveryWindow();

        // The same user logging in again continues the session: every
        // window stays open.
        ASSERT_NO_FATAL_FAILURE(logInAgain(User, Password));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const SessionWindow &entry : opened)
            EXPECT_TRUE(entry.window && entry.window->isVisible()) << entry.name.toStdString() << " closed";

        // The questions run with exec, one over the other, and the session
        // ends under both.
        QPointer<QMessageBox> question;
        QPointer<QDialog> logStart;
        bool asked = false;
        bool questionClosed = false;
        bool logStartClosed = false;
        // A script answers from its timer, which does not run again inside
        // its own step: the inner question has a script of its own.
        ModalScript script;
        script.then([&](QWidget *modal) {
            question = qobject_cast<QMessageBox *>(modal);
            ModalScript inner;
            inner.then([&](QWidget *modal) {
                logStart = qobject_cast<LogStartDialog *>(modal);
                if (!question || !logStart)
                    return;
                asked = true;
                way.end();
                questionClosed = question && !question->isVisible();
                logStartClosed = !logStart || !logStart->isVisible();
                // An answer that comes after all finds another session.
                if (question)
                    question->button(QMessageBox::Yes)->click();
            });
            action(control(), "actionLogEnable")->trigger();
        });
        action(control(), "actionRestartNvcu")->trigger();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(asked) << "the questions did not come";
        EXPECT_TRUE(questionClosed);
        EXPECT_TRUE(logStartClosed);
        for (const SessionWindow &entry : opened) {
            EXPECT_TRUE(!entry.window || !entry.window->isVisible()) << entry.name.toStdString() << " stayed open";
            if (entry.accepted) {
                EXPECT_EQ(entry.accepted->count(), 0) << entry.name.toStdString() << " was answered";
            }
        }
        EXPECT_EQ(sim->fake().callCount(RestartPath), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (way.comesBack)
            ASSERT_NO_FATAL_FAILURE(comeBack());
        else
            ASSERT_NO_FATAL_FAILURE(logInAgain(User, Password));
        // The controller's run goes on; the call of the session that ended
        // does not.
        EXPECT_TRUE(noAutoStowShowsForTwoSteps());
    }
    EXPECT_EQ(sim->fake().callCount(RestartPath), 0);
}

// The restart question is about the controller it was asked for: open across
// a drop and a log-in to a second controller, it closes unanswered with its
// session, and a Yes given all the same reaches neither controller.
TEST_F(SessionTourTest, TheRestartQuestionActsOnlyInTheSessionItWasAskedIn)
{
    inEventLoop([&] { restartQuestion(); });
}

void SessionTourTest::restartQuestion()
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const SecondController second = secondController();
    QPointer<QMessageBox> question;
    bool closedWithTheLink = false;
    bool secondLoggedIn = false;
    ModalScript script;
    script.then([&](QWidget *modal) {
        question = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(question);
        sim->fake().stop();
        QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
        ASSERT_TRUE(selection);
        closedWithTheLink = question && !question->isVisible();
        chooseSaved(selection, second.target);
        logIn(waitForWindow<LoginDialog>());
        secondLoggedIn = second.sim->fake().waitForOpenStreams(StatusStream, 1);
        if (question)
            question->button(QMessageBox::Yes)->click();
    });
    action(control(), "actionRestartNvcu")->trigger();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(closedWithTheLink);
    EXPECT_TRUE(secondLoggedIn);
    EXPECT_EQ(sim->fake().callCount(RestartPath), 0);
    EXPECT_EQ(second.sim->fake().callCount(RestartPath), 0);
    EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);

    // Asked in the second controller's session, it restarts that one.
    ModalScript yes;
    yes.then(answer(QMessageBox::Yes));
    action(control(), "actionRestartNvcu")->trigger();
    EXPECT_EQ(second.sim->fake().callCount(RestartPath), 1);
    delete window.data();
}

// The true-north wizard's clean-up (the controller's own bandwidth range
// loaded back) is taken by the controller before each deliberate disconnect:
// power suspend, Change Server, and a log-in that could not be renewed and
// whose dialog was cancelled.
TEST_F(SessionTourTest, TheWizardCleansUpBeforeEveryDeliberateDisconnect)
{
    inEventLoop([&] { wizardCleanUp(); });
}

void SessionTourTest::wizardCleanUp()
{
    // A controller whose access tokens the client renews every two seconds,
    // each with some 800 ms left.
    ControllerSimOptions options;
    options.username = User;
    options.password = Password;
    options.channels = 2;
    options.rateHz = 10;
    options.accessTokenLifetime = std::chrono::milliseconds(2800);
    sim = std::make_unique<ControllerSim>(options);
    ASSERT_TRUE(sim->start());
    address = QString::fromStdString(sim->address());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    const std::string load = path("Track", "LoadConfiguration");
    auto track = [this] { return window->appData()->getService<TrackClientService>(TrackClientService::serviceId()); };
    // The range the controller holds now; its stored maximum is 5.
    auto rangeMax = [&] {
        double min = 0.0;
        double max = 0.0;
        EXPECT_FALSE(track()->getDynamicBwRange(min, max));
        return max;
    };
    const struct
    {
        const char *name;
        std::function<void()> leave;
    } ways[] = {
        {"power suspend", [&] { suspend(window); }},
        {"change server",
         [&] { QTest::mouseClick(control()->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton); }},
        // Last: the controller renews no log-in any more.
        {"cancelled log-in",
         [&] {
             QSignalSpy ranges(track().data(), &TrackClientService::onDynamicBwRangeChanged);
             Norvastile::Proto::Auth::AccessReply refused;
             *refused.mutable_status() = statusReply(ErrorPermissionDenied, "Refresh token expired");
             sim->fake().reply(path("Auth", "RefreshAccessToken"), refused);
             LoginDialog *login = waitForWindow<LoginDialog>();
             ASSERT_TRUE(login);
             // The controller loaded its range back, and says so.
             EXPECT_TRUE(waitUntil([&] {
                 for (const QList<QVariant> &range : ranges)
                     if (range.value(1).toDouble() == 5.0)
                         return true;
                 return false;
             }));
             QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        control()->onTrueNorth();
        QPointer<TrueNorthWizard> wizard = control()->findChild<TrueNorthWizard *>();
        ASSERT_TRUE(wizard && wizard->isVisible());
        // What the sun tracking page does.
        ASSERT_FALSE(track()->setDynamicBnRange(0.5, 0.75));
        ASSERT_EQ(rangeMax(), 0.75);
        const int before = sim->fake().callCount(load);
        int whenDown = -1;
        const QMetaObject::Connection down = QObject::connect(
            channel().data(), &ClientChannel::onDisconnected, [&] { whenDown = sim->fake().callCount(load); });
        way.leave();
        QObject::disconnect(down);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(channel()->isConnected());
        EXPECT_EQ(whenDown, before + 1);
        EXPECT_TRUE(!wizard || !wizard->isVisible());
        EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);
        if (std::string(way.name) == "cancelled log-in")
            break;
        ASSERT_NO_FATAL_FAILURE(comeBack());
        EXPECT_EQ(rangeMax(), 5.0) << "the controller did not take the range loaded back";
    }
    delete window.data();
}

// An auto-stow call belongs to the session it was started in. A press in a
// second control window shows the running call's progress; Change Server
// and a log-in to a second controller cancel it: nothing of it shows there,
// the second controller's Auto Stow opens a call there, and nothing keeps
// the first controller's channel (the window closes, the program ends).
TEST_F(SessionTourTest, AutoStowEndsWithTheSessionItWasStartedIn)
{
    inEventLoop([&] { autoStowAcrossControllers(); });
}

void SessionTourTest::autoStowAcrossControllers()
{
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const SecondController second = secondController();
    ASSERT_NO_FATAL_FAILURE(slowAutoStow());
    window->onNewWindow();
    QPointer<ControlWindow> other;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<ControlWindow *>(widget); candidate && candidate->isVisible())
            other = candidate;
    }
    ASSERT_TRUE(other);

    NotificationButton *stow = autoStowButton(control());
    ASSERT_TRUE(stow);
    QTest::mouseClick(stow, Qt::LeftButton);
    const QSharedPointer<StatusModel> model = window->appData()->statusModel();
    ASSERT_TRUE(waitUntil([&] { return autoStowBox() && model->status().autostow() == AS_Moving; }));
    QPointer<QMessageBox> box = autoStowBox();
    box->close();
    stow = autoStowButton(other.data());
    ASSERT_TRUE(stow);
    QTest::mouseClick(stow, Qt::LeftButton);
    EXPECT_TRUE(box && box->isVisible());
    EXPECT_EQ(sim->fake().callCount(AutoStowPath), 1);

    QTest::mouseClick(control()->findChild<QPushButton *>(QStringLiteral("serverButton")), Qt::LeftButton);
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>({}, 15000);
    ASSERT_TRUE(selection);
    EXPECT_TRUE(waitUntil([&] { return box.isNull(); }));
    chooseSaved(selection, second.target);
    logIn(waitForWindow<LoginDialog>());
    ASSERT_TRUE(second.sim->fake().waitForOpenStreams(StatusStream, 1));
    ASSERT_TRUE(waitUntil([&] { return channel()->inSession(); }));

    // The first controller's call is closed, and its run goes on without it.
    EXPECT_TRUE(waitUntil([&] { return sim->fake().openStreams(AutoStowPath) == 0; }));
    EXPECT_TRUE(window->appData()->commandPool()->waitForDone(10000));
    EXPECT_TRUE(noAutoStowShowsForTwoSteps());

    ASSERT_NO_FATAL_FAILURE(slowAutoStow());
    stow = autoStowButton(control());
    ASSERT_TRUE(stow);
    QTest::mouseClick(stow, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return second.sim->fake().callCount(AutoStowPath) == 1; }));
    EXPECT_TRUE(waitUntil([] { return autoStowBox(); }));
    EXPECT_EQ(sim->fake().callCount(AutoStowPath), 1);

    // Closing the window during the run ends the client: the call holds it
    // not, and goes with it.
    const QPointer<AppData> client = window->appData().data();
    delete window.data();
    EXPECT_TRUE(waitUntil([&] { return client.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return second.sim->fake().openStreams(AutoStowPath) == 0; }));
}
