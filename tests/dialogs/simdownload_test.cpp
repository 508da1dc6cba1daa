// Downloads from the simulated controller through the log file and scope
// recorder dialogs: empty files, and names that are taken on disk.

#include "dialogtest.h"
#include "simclienttest.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/helpdialog.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/pooltask.h"
#include "dialogs/scoperecorderdialog.h"
#include "rpc/logclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/loglistmodel.h"
#include "widgets/errordialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The fixture's simulator and the second one in the last test are both built from these options,
// so one user and password work at either.
ControllerSimOptions frozenClock()
{
    ControllerSimOptions options;
    options.username = "operator";
    options.password = "pw:downloads";
    options.rateHz = 0;
    options.clockRate = 0; // a run started and stopped records nothing
    return options;
}

// The services are added before a test logs in. logIn() is left to the tests, since a fatal
// assertion cannot be used in a constructor.
class SimDownloadTest : public SimClientTest
{
protected:
    SimDownloadTest() : SimClientTest(frozenClock())
    {
        log = add<LogClientService>();
        recorder = add<ScopeRecorderClientService>();
        add<SystemClientService>();
    }

    // Runs before the members are destroyed, so the services, the answers and the temporary
    // directory still exist while outstanding work comes to its end.
    ~SimDownloadTest() override { EXPECT_TRUE(settle()); }

    // Selects the row of dialog's table whose column shows text and presses
    // Download; returns once every download has ended.
    static void download(QDialog &dialog, int column, const QString &text)
    {
        auto *table = dialog.findChild<QTableView *>();
        ASSERT_TRUE(table);
        // Declared outside the lambda because it carries the hit out: with the text in the second
        // row the search returns with row at 1, and that row is selected below. The search is
        // repeated, since rows can arrive after the dialog opens.
        int row = -1;
        ASSERT_TRUE(waitUntil([&] {
            for (row = 0; row < table->model()->rowCount(); ++row) {
                if (table->model()->index(row, column).data().toString() == text)
                    return true;
            }
            return false;
        }));
        table->selectRow(row);
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Download")) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
        ASSERT_TRUE(settle());
        // The cancelled download in the last test leaves its window up with a failure title, so
        // finding none here also speaks for success.
        EXPECT_TRUE(visibleWindows<DownloadDialog>().isEmpty());
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened gives a text of its own, since an empty array would look
        // the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QSharedPointer<LogClientService> log;
    QSharedPointer<ScopeRecorderClientService> recorder;
    DesktopAnswers answers;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SimDownloadTest, AnEmptyLogArrivesAsAnEmptyFile)
{
    ASSERT_TRUE(logIn());
    LogListModel *files = appData->logListModel().data();
    // The new log must become the fourth row, so the three the simulator starts with have to be
    // listed first; index 3 below relies on it.
    ASSERT_TRUE(waitUntil([&] { return files->rowCount() == 3; }));
    ASSERT_FALSE(static_cast<bool>(log->startLog("Empty run", "nothing recorded")));
    ASSERT_FALSE(static_cast<bool>(log->stopLog()));
    ASSERT_TRUE(waitUntil([&] { return files->rowCount() == 4; }));
    const QDateTime when = files->index(3, LogListModel::DateTimeColumn).data().toDateTime();

    answers.directory = dir.path();
    LogFileDialog dialog(appData, nullptr);
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(download(dialog, LogListModel::NameColumn, "Empty run"));
    const QString path = dir.filePath(LogFileDialog::fileStem(when, "Empty run") + ".csv");
    // Existence is asserted first because QFileInfo also reports size 0 for a file that is not
    // there. On failure the directory's files are printed.
    ASSERT_TRUE(QFile::exists(path)) << QDir(dir.path()).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(SimDownloadTest, AnEmptySnapshotArrivesBesideTheFileOfItsName)
{
    ASSERT_TRUE(logIn());
    // With no time before or after the trigger and a stopped clock, the snapshot has nothing to
    // hold, yet it still reaches the finished state that the download waits for.
    ASSERT_FALSE(static_cast<bool>(recorder->setPreTriggerTime(0)));
    ASSERT_FALSE(static_cast<bool>(recorder->setPostTriggerTime(0)));
    ASSERT_FALSE(static_cast<bool>(recorder->startRecorder()));
    ASSERT_FALSE(static_cast<bool>(recorder->trigger()));

    // Takes the name the snapshot would get, so the download has to move on to "snapshot 1
    // (2).cdf" and leave these four bytes alone.
    QFile existing(dir.filePath("snapshot 1.cdf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    answers.directory = dir.path();
    ScopeRecorderDialog dialog(appData, nullptr);
    dialog.show();
    // Finished snapshots only: "Finished" in the status column.
    ASSERT_NO_FATAL_FAILURE(download(dialog, 5, "Finished"));
    EXPECT_EQ(contents(dir.filePath("snapshot 1.cdf")), "kept");
    const QString path = dir.filePath("snapshot 1 (2).cdf");
    ASSERT_TRUE(QFile::exists(path)) << QDir(dir.path()).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 0);
    ASSERT_FALSE(static_cast<bool>(recorder->stopRecorder()));
}

// A download and a firmware update belong to the session they were started
// in: queued behind a full pool when the operator changes to another
// controller, neither reaches it (nor, never started, the first one), and
// the operator is told they were cancelled.
TEST_F(SimDownloadTest, QueuedWorkOfASessionNeverReachesTheNextController)
{
    ControllerSim other(frozenClock());
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(logIn());
    LogListModel *files = appData->logListModel().data();
    ASSERT_TRUE(waitUntil([&] { return files->rowCount() == 3; }));
    // The two controllers' files have the same ids.
    const QString id = files->index(0, LogListModel::IdColumn).data().toString();

    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore release;
    // One blocker per thread, each waiting for a permit: with a maximum of 4 threads, 4 blockers
    // fill the pool and whatever is started next stays queued until release(4).
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start(QRunnable::create([&release] { release.acquire(); }));

    const QString path = dir.filePath("queued.csv");
    QPointer<DownloadDialog> download =
        new DownloadDialog(appData, new LogFileDownloadTask(appData, id, path));
    download->show();
    QFile image(dir.filePath("update.img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(40000, 'f'));
    image.close();
    answers.file = image.fileName();
    QPointer<HelpDialog> help = new HelpDialog(appData);
    help->show();
    // The order matters: Browse takes the image path from the prepared answer, and Update then has
    // a file to send.
    for (const char *text : {"Browse", "Update"}) {
        for (QPushButton *button : help->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String(text))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    ASSERT_TRUE(logIn(other)); // Change Server, the same user
    // Released after the session has changed, so the queued tasks get their first chance to run
    // with the other controller connected.
    release.release(pool->maxThreadCount());
    ASSERT_TRUE(settle());

    const std::string downloadPath = ClientTest::path("Log", "DownloadFile");
    const std::string firmwarePath = ClientTest::path("System", "UpdateFirmware");
    for (ControllerSim *controller : {&other, sim.get()}) {
        EXPECT_TRUE(controller->fake().calls(downloadPath).empty());
        EXPECT_TRUE(controller->fake().calls(firmwarePath).empty());
    }
    EXPECT_FALSE(QFile::exists(path));
    // The trailing wildcard also catches a partial file whose name adds something after ".csv".
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.csv*"}, QDir::Files).isEmpty());

    ASSERT_TRUE(download);
    EXPECT_EQ(download->windowTitle(), QStringLiteral("Download Failed"));
    EXPECT_TRUE(download->findChild<QLabel *>("labelDownload")->text().endsWith(sessionEndedText()));
    delete download.data();
    EXPECT_TRUE(!help || !help->isVisible());
    delete help.data();
    const QList<ErrorDialog *> reports = visibleWindows<ErrorDialog>();
    // One report and not two: the download tells of its end in its own window, so just the
    // firmware update opens an error window.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0]->findChild<QLabel *>("header")->text().startsWith("Failed to update the firmware"));
    EXPECT_TRUE(reports[0]->findChild<QLabel *>("message")->text().contains(sessionEndedText()));
    delete reports[0];
}
