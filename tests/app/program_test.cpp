// The program as main() runs it (runClient, in this process, offscreen)
// against the simulated controller over TLS, in a fresh working directory
// with "ca.crt" and a private settings store: the operator chooses the saved
// controller, logs in (after a wrong password), the controller restarts, the
// operator connects again and ends the program.
#include "controllersim.h"
#include "support/clienttest.h"
#include "support/settingssandbox.h"
#include "support/windows.h"

#include "app/application.h"
#include "rpc/authclientservice.h"
#include "state/appdata.h"
#include "ui/connectingdialog.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/serverselectiondialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest/QTest>

#include <chrono>
#include <functional>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

constexpr char User[] = "operator";
constexpr char Password[] = "s3cret:pass";

std::string path(const char *service, const char *method)
{
    return ClientTest::path(service, method);
}

// The names of this process's threads.
QStringList threadNames()
{
    QStringList names;
    // On Linux this directory has one entry per thread of the process, and the entry's comm file
    // holds the thread's name with a newline at the end.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and the open; it is then left out.
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    // Sorted so that two lists compare equal whatever the order of the task entries. Threads that
    // share a name stay in the list as repeats.
    names.sort();
    return names;
}

// Records every window that shows: its class, and for the connecting
// dialog and question boxes their texts.
class WindowLog : public QObject
{
public:
    // A filter on the application object sees the events of every object in the main thread. The
    // application must therefore exist before the log does.
    WindowLog() { qApp->installEventFilter(this); }
    ~WindowLog() override { qApp->removeEventFilter(this); }

    QStringList entries;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(object);
        // Child widgets get show events too; isWindow() keeps top-level windows only.
        if (event->type() == QEvent::Show && widget && widget->isWindow()) {
            QString entry = QString::fromLatin1(widget->metaObject()->className());
            if (qobject_cast<ConnectingDialog *>(widget))
                entry += ": " + widget->findChild<QLabel *>()->text();
            else if (auto *box = qobject_cast<QMessageBox *>(widget))
                entry += ": " + box->windowTitle() + " / " + box->text();
            // The texts are taken at the moment of showing, so later changes to a window do not
            // alter its entry. A window shown twice is entered twice.
            entries << entry;
        }
        // False passes the event on, so the log does not disturb the program.
        return false;
    }
};

// Each test gets its own simulated controller, settings, working directory and window log. A test
// saves the controller, hands runProgram a script that plays the operator, then checks the exit
// code, the log and the remaining threads.
class ProgramTest : public ::testing::Test
{
protected:
    ProgramTest()
    {

        // Taken before the simulator starts, so that the list can be matched again once both the
        // program and the simulator are gone.
        baselineThreads = threadNames();
        ControllerSimOptions options;
        options.username = User;
        options.password = Password;
        options.channels = 2;
        options.rateHz = 10;
        sim = std::make_unique<ControllerSim>(options);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(sim->start());
        address = QString::fromStdString(sim->address());
    }

    // The controller saved in the program's own settings store.
    void saveController()
    {
        // Must come first: a QSettings built without arguments takes its location from the
        // application's identity.
        applyApplicationIdentity();
        QSettings store;
        store.beginGroup(QStringLiteral("Client/servers/") + QUuid::createUuid().toString());
        store.setValue("name", "Simulated");
        store.setValue("hardwareid", "");
        store.setValue("address", "127.0.0.1");
        // The port is that of the running simulator, which the constructor has already started.
        store.setValue("port", sim->fake().port());
    }

    // Runs the program with script driving it from inside its event loop;
    // a script that fails ends the program with 3, a stuck one with 4.
    int runProgram(std::function<void()> script)
    {
        // Queued before runClient(), which blocks until the program ends.
        whenTheLoopRuns([script] {
            script();
            // A failed ASSERT only returns from the script. Without this exit the program would
            // run on with nobody to operate it until the watchdog fired.
            if (::testing::Test::HasFatalFailure())
                QCoreApplication::exit(3);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            QCoreApplication::exit(4);
        });
        // Three minutes. The timer is a local, so it is gone when the program returns and cannot
        // end a later one.
        watchdog.start(180000);
        return runClient();
    }

    // Start-up may process events before its event loop runs: the script
    // waits for the loop, as an operator would.
    static void whenTheLoopRuns(std::function<void()> action)
    {
        QTimer::singleShot(10, [action] {
            // The level counts running event loops and stays 0 while start-up merely processes
            // events, so the check is repeated every 10 ms until a loop runs.
            if (QThread::currentThread()->loopLevel() == 0)
                whenTheLoopRuns(action);
            else
                action();
        });
    }

    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void chooseSaved()
    {
        ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->findChild<QPushButton *>(QStringLiteral("closeButton"))->text(), "Exit");
        auto *list = selection->findChild<QListWidget *>(QStringLiteral("savedList"));
        // Exactly the one entry that saveController() stored.
        ASSERT_EQ(list->count(), 1);
        QWidget *row = list->itemWidget(list->item(0));
        QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("labelName")), Qt::LeftButton);
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("connectButton")), Qt::LeftButton);
    }

    void logIn(LoginDialog *dialog, const QString &password)
    {
        auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("username"));
        auto *secret = dialog->findChild<QLineEdit *>(QStringLiteral("password"));
        // Key clicks add to the text already there, and the second attempt uses the same dialog as
        // the failed one.
        user->clear();
        secret->clear();
        QTest::keyClicks(user, User);
        QTest::keyClicks(secret, password);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    }

    // Members are built in this order before the constructor's body runs, so the settings and the
    // directory are in place before the simulator starts.
    SettingsSandbox settings;
    CaDirectory caDirectory;
    QStringList baselineThreads;
    std::unique_ptr<ControllerSim> sim;
    QString address;
    WindowLog windows;
};

} // namespace

TEST_F(ProgramTest, ConnectsLogsInFollowsARestartAndExits)
{
    saveController();
    const std::string login = path("Auth", "Login");
    const std::string refresh = path("Auth", "RefreshAccessToken");
    const std::string status = path("Status", "GetStatus");
    const std::string motionEvents = path("Motion", "GetEvents");

    const int code = runProgram([&] {
        auto *mainWindow = waitForWindow<MainWindow>();
        ASSERT_TRUE(mainWindow);
        ASSERT_NO_FATAL_FAILURE(chooseSaved());

        LoginDialog *dialog = waitForWindow<LoginDialog>();
        ASSERT_TRUE(dialog);
        logIn(dialog, "wrong");
        // Read straight after the click, without waiting: the refusal must be on display by the
        // time the click has been handled.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("labelError"))->text(),
                  "<b>Error:</b> Username or password invalid!");
        ASSERT_TRUE(dialog->isVisible());
        logIn(dialog, Password);
        // An open status stream and an open motion stream show that the log-in went through and
        // the client is at work.
        ASSERT_TRUE(sim->fake().waitForOpenStreams(status, 1));
        ASSERT_TRUE(sim->fake().waitForOpenStreams(motionEvents, 1));

        // Log-in and the first token without a token; then every call with it.
        const std::string token =
            mainWindow->appData()->getService<AuthClientService>(AuthClientService::serviceId())->accessToken().token();
        ASSERT_FALSE(token.empty());
        std::vector<std::string> authCalls;
        // Set by the first refresh call. Calls recorded before it are not checked for a token, as
        // the client had none yet.
        bool refreshed = false;
        for (const RecordedCall &call : sim->fake().calls()) {
            if (call.method == login || call.method == refresh) {
                authCalls.push_back(call.method);
                EXPECT_FALSE(call.metadataValue("accesstoken").has_value()) << call.method;
                refreshed = refreshed || call.method == refresh;
            } else if (refreshed) {
                // A call without the entry compares as "none" and fails, naming its method.
                EXPECT_EQ(call.metadataValue("accesstoken").value_or("none"), token) << call.method;
            }
        }
        // The wrong password, the right one, then a single refresh, in that order.
        EXPECT_EQ(authCalls, (std::vector<std::string>{login, login, refresh}));
        EXPECT_EQ(sim->fake().lastCall(status)->metadataValue("accesstoken").value_or("none"), token);

        // The controller restarts: the program offers the selection again
        // and connects anew.
        sim->stop();
        // Up to 20 seconds for the client to notice the loss and offer the selection again.
        ASSERT_TRUE(waitForWindow<ServerSelectionDialog>({}, 20000));
        bool restarted = false;
        // Up to 30 attempts with half a second between them, about 15 seconds; the loop ends at
        // the first start that succeeds.
        for (int attempt = 0; attempt < 30 && !(restarted = sim->start()); ++attempt)
            QTest::qWait(500); // the port may be held for a moment by someone else
        ASSERT_TRUE(restarted);
        ASSERT_NO_FATAL_FAILURE(chooseSaved());
        dialog = waitForWindow<LoginDialog>();
        ASSERT_TRUE(dialog);
        logIn(dialog, Password);
        ASSERT_TRUE(sim->fake().waitForOpenStreams(status, 1));

        // Queued before close(), which does not return until the question box is answered; the
        // timer fires in the box's own event loop.
        QTimer::singleShot(0, [] {
            QMessageBox *box = nullptr;
            waitUntil([&] { return (box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); });
            ASSERT_TRUE(box);
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        mainWindow->close();
    });

    // Neither the 3 of a failed script nor the 4 of the watchdog.
    EXPECT_EQ(code, 0);
    const QString question = "QMessageBox: Confirm Exit / Exit Norvastile Client?";
    // Once for the first connection and once after the restart.
    EXPECT_EQ(windows.entries.count("Veltrane::ConnectingDialog: Connecting to " + address), 2)
        << windows.entries.join('\n').toStdString();
    ASSERT_TRUE(windows.entries.contains(question)) << windows.entries.join('\n').toStdString();
    // Nothing shows on the way out.
    EXPECT_EQ(windows.entries.last(), question) << windows.entries.join('\n').toStdString();
    EXPECT_EQ(windows.entries.count("Veltrane::ServerSelectionDialog"), 2);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    // The simulator still runs here, so it can confirm that the client closed its status stream.
    EXPECT_TRUE(sim->fake().waitForOpenStreams(status, 0));

    // The client's threads are gone with it; so are the controller's.
    sim.reset();
    // Polled, because threads may take a moment to disappear from the process's list.
    EXPECT_TRUE(waitUntil([&] { return threadNames() == baselineThreads; }, 20000))
        << threadNames().join(", ").toStdString() << " instead of " << baselineThreads.join(", ").toStdString();
}

// Leaving from the first dialog, before any connection, must end the program with 0 and without
// the exit question.
TEST_F(ProgramTest, ExitInTheServerSelectionEndsWithoutAQuestion)
{
    saveController();
    const int code = runProgram([&] {
        ServerSelectionDialog *selection = waitForWindow<ServerSelectionDialog>();
        ASSERT_TRUE(selection);
        QTest::mouseClick(selection->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    });
    EXPECT_EQ(code, 0);
    // The filter matches part of an entry, so a message box with any text would count.
    EXPECT_EQ(windows.entries.filter("QMessageBox").size(), 0) << windows.entries.join('\n').toStdString();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    sim.reset();
    EXPECT_TRUE(waitUntil([&] { return threadNames() == baselineThreads; }, 20000))
        << threadNames().join(", ").toStdString() << " instead of " << baselineThreads.join(", ").toStdString();
}
