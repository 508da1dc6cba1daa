// The log file dialog: the controller's log files, downloaded into one
// folder with names of their own, or deleted.

#include "dialogtest.h"

#include "dialogs/desktopservices.h"
#include "dialogs/downloaddialog.h"
#include "dialogs/logfiledialog.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/appsettings.h"
#include "state/loglistmodel.h"
#include "support/clienttest.h"
#include "ui/modalscript.h"

#include "nv-log.pb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Log = Veltrane::Norvastile::Proto::Log;

namespace {

const std::string filesPath = ClientTest::path("Log", "GetFiles");
const std::string eventsPath = ClientTest::path("Log", "GetEvents");
const std::string downloadPath = ClientTest::path("Log", "DownloadFile");
const std::string deletePath = ClientTest::path("Log", "DeleteFile");

// Local time, as is the QDateTime that stem() makes from it, so the expected names do not depend
// on the machine's time zone. The 123 ms are found again in the file name, as "-123 ".
const qint64 Jan31 = QDateTime(QDate(2024, 1, 31), QTime(14, 25, 1, 123)).toMSecsSinceEpoch();

Log::GetFilesReply fileRecord(const std::string &id, const std::string &name, qint64 datetime)
{
    Log::GetFilesReply file;
    file.set_id(id);
    file.set_name(name);
    file.set_description("about " + id);
    file.set_size(100);
    file.set_datetime(datetime);
    return file;
}

QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

class LogFileDialogTest : public ClientTest
{
protected:
    // Scripts the controller first, then connects and restarts the streams, which fills the log
    // list model from the GetFiles stream. The dialog is made only when the model has its three
    // rows, so a test can select rows at once.
    LogFileDialogTest()
    {
        log = addService<LogClientService>();
        fake.eventStream(eventsPath);
        // l2 and l3 share their time, and their names differ only in case, so both come to the
        // same file stem; l1 brings two characters that the file name loses, ':' and '/'.
        fake.stream(filesPath, std::vector<Log::GetFilesReply>{
                                   fileRecord("l1", "Pass 12: East/West", Jan31),
                                   fileRecord("l2", "Run 3", Jan31 + 1000),
                                   fileRecord("l3", "RUN 3", Jan31 + 1000)});
        // Each file's content names it.
        fake.onEachRequest<Log::DownloadFileRequest, Log::DownloadFileReply>(
            downloadPath,
            [](const Log::DownloadFileRequest &request, std::vector<Log::DownloadFileReply> *replies)
                -> std::optional<grpc::Status> {
                Log::DownloadFileReply reply;
                reply.set_number(1);
                reply.set_total(1);
                reply.set_data("content of " + request.id());
                replies->push_back(reply);
                return grpc::Status::OK;
            });
        StatusReply ok;
        fake.reply(deletePath, ok);
        EXPECT_TRUE(connectAndWait());
        appData->channel()->restartAsyncStreams();
        EXPECT_TRUE(waitUntil([this] { return appData->logListModel()->rowCount() == 3; }));
        dialog = new LogFileDialog(appData);
        dialog->show();
        table = dialog->findChild<QTableView *>();
    }

    ~LogFileDialogTest() override
    {
        // Download tasks run on the global pool and may still be writing to the folder, so they
        // end first, within 30 s. What they queued for this thread is delivered next, and only
        // then do the dialog and the streams go. The members, dir among them, and the base class
        // are destroyed after this body.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        delete dialog;
        appData->channel()->stopAsyncStreams();
    }

    // Takes the expected name from the dialog's own fileStem(), so the tests check which stem is
    // used and what follows it; ThreeRowsOneQuestionThreeFiles also compares a part of it with a
    // literal.
    QString stem(qint64 datetime, const QString &name) const
    {
        return LogFileDialog::fileStem(QDateTime::fromMSecsSinceEpoch(datetime), name);
    }

    DesktopAnswers answers;
    QSharedPointer<LogClientService> log;
    LogFileDialog *dialog = nullptr;
    QTableView *table = nullptr;
    QTemporaryDir dir;
};

} // namespace

TEST_F(LogFileDialogTest, ButtonsFollowTheSelection)
{
    EXPECT_EQ(dialog->windowTitle(), "Log File Management");
    EXPECT_TRUE(table->isColumnHidden(LogListModel::IdColumn));
    EXPECT_FALSE(button(dialog, "Download")->isEnabled());
    EXPECT_FALSE(button(dialog, "Delete")->isEnabled());
    table->selectRow(1);
    EXPECT_TRUE(button(dialog, "Download")->isEnabled());
    EXPECT_TRUE(button(dialog, "Delete")->isEnabled());
    table->clearSelection();
    EXPECT_FALSE(button(dialog, "Download")->isEnabled());
    EXPECT_FALSE(button(dialog, "Delete")->isEnabled());
}

TEST_F(LogFileDialogTest, ThreeRowsOneQuestionThreeFiles)
{
    const QString startedAt = appData->settings()->logDir();
    answers.directory = dir.path();
    table->selectAll();
    QTest::mouseClick(button(dialog, "Download"), Qt::LeftButton);

    EXPECT_EQ(answers.directoryQuestions, QStringList({"Download Directory @ " + startedAt}));
    EXPECT_EQ(appData->settings()->logDir(), dir.path());
    // The record says "Pass 12: East/West"; the file name has it in lower case without ':' and
    // '/'.
    const QString first = dir.filePath(stem(Jan31, "pass 12 eastwest") + ".csv");
    const QString second = dir.filePath(stem(Jan31 + 1000, "run 3") + ".csv");
    // "Run 3" and "RUN 3" both become "run 3" with the same time, so the second one to be named
    // gets " (2)" before the extension and overwrites nothing.
    const QString third = dir.filePath(stem(Jan31 + 1000, "run 3") + " (2).csv");
    EXPECT_TRUE(first.endsWith("-123 pass 12 eastwest.csv"));
    // Three calls show that each row was asked for, and no visible window that the downloads are
    // over; the files are read only after both.
    ASSERT_TRUE(waitUntil([&] {
        return fake.callCount(downloadPath) == 3 && visibleWindows<DownloadDialog>().isEmpty();
    }));
    QStringList contents;
    for (const QString &path : {first, second, third}) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        contents << QString::fromUtf8(file.readAll());
    }
    // The two files of equal time may stand in either order in the table, so either can have got
    // the plain name; sorting takes that out of the comparison.
    contents.sort();
    EXPECT_EQ(contents, QStringList({"content of l1", "content of l2", "content of l3"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(LogFileDialogTest, ACancelledQuestionDownloadsNothing)
{
    appData->settings()->setLogDir(dir.path());
    answers.directory.clear();
    table->selectRow(0);
    QTest::mouseClick(button(dialog, "Download"), Qt::LeftButton);
    EXPECT_EQ(answers.directoryQuestions.size(), 1);
    EXPECT_EQ(appData->settings()->logDir(), dir.path());
    EXPECT_TRUE(visibleWindows<DownloadDialog>().isEmpty());
    // A download started by mistake would run on the pool; draining it first makes the count of 0
    // mean something.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(fake.callCount(downloadPath), 0);
}

TEST_F(LogFileDialogTest, DeleteAsksTheControllerForEachRow)
{
    // By time, l1 is row 0, and l2 and l3 share rows 1 and 2 in an order the tie leaves open,
    // which is why the second id may be either.
    table->sortByColumn(LogListModel::DateTimeColumn, Qt::AscendingOrder);
    table->selectRow(0);
    // selectRow() replaces the selection, so the second row is added through the selection model;
    // row 1 between them stays out.
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(button(dialog, "Delete"), Qt::LeftButton);
    std::vector<std::string> ids;
    for (const auto &request : fake.requests<Log::DeleteFileRequest>(deletePath))
        ids.push_back(request.id());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], "l1");
    EXPECT_TRUE(ids[1] == "l2" || ids[1] == "l3");
    EXPECT_EQ(appData->logListModel()->rowCount(), 3); // until the controller's events
}

// Each file the controller refuses to delete is one line of one report,
// named as the table names it; the others go.
TEST_F(LogFileDialogTest, RefusedDeletionsAreReportedOneLineEach)
{
    // Replaces the constructor's success reply. The refusal travels inside the reply while the
    // call itself ends with OK; for l2 the reply stays as it came, which counts as success.
    fake.onUnary<Log::DeleteFileRequest, StatusReply>(deletePath,
                                                       [](const Log::DeleteFileRequest &request, StatusReply *reply) {
                                                           if (request.id() != "l2")
                                                               *reply = statusReply(ErrorNotAllowed, "Logging to it");
                                                           return grpc::Status::OK;
                                                       });
    // The id column is hidden but still sorts, and it fixes the order of the report: l1 before l3.
    table->sortByColumn(LogListModel::IdColumn, Qt::AscendingOrder);
    table->selectAll();
    const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(button(dialog, "Delete"), Qt::LeftButton); });
    EXPECT_EQ(fake.callCount(deletePath), 3);
    ASSERT_TRUE(report.seen);
    EXPECT_EQ(report.header, "Failed to delete log files. The following errors occurred: <br>");
    EXPECT_EQ(report.lines, "Pass 12: East/West - Logging to it<br/>RUN 3 - Logging to it");
    EXPECT_EQ(appData->logListModel()->rowCount(), 3);
}

TEST_F(LogFileDialogTest, WithoutTheServiceDownloadAndDeleteDoNothing)
{
    // The service goes after the dialog was built, so the dialog has to look it up when a button
    // is pressed. The fixture's log still holds the object itself; only the registration ends.
    appData->serviceManager().toStrongRef()->unregisterService(LogClientService::serviceId());
    answers.directory = dir.path();
    table->selectAll();
    QTest::mouseClick(button(dialog, "Download"), Qt::LeftButton);
    QTest::mouseClick(button(dialog, "Delete"), Qt::LeftButton);
    EXPECT_TRUE(answers.directoryQuestions.isEmpty());
    EXPECT_EQ(fake.callCount(deletePath), 0);
}

TEST_F(LogFileDialogTest, ClosesWithItsSessionNotWithTheStreamsAndCloseHides)
{
    // New streams within the same session leave the dialog open; the end of the session closes it
    // before disconnectFromHost() returns, as no event is processed in between.
    appData->channel()->restartAsyncStreams();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    appData->channel()->disconnectFromHost();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    dialog->show();
    QTest::mouseClick(button(dialog, "Close"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

// Enter in the list of files downloads nothing (nor deletes or closes).
TEST_F(LogFileDialogTest, EnterInTheListPressesNoButton)
{
    answers.directory = dir.path();
    table->selectRow(1);
    ASSERT_TRUE(button(dialog, "Download")->isEnabled());
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    // QDialog takes the keypad's Enter for its default button too, but only with this modifier.
    QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(answers.directoryQuestions.isEmpty());
    EXPECT_EQ(fake.callCount(downloadPath), 0);
    EXPECT_EQ(fake.callCount(deletePath), 0);
    EXPECT_TRUE(dialog->isVisible());
}

// The files are the controller's of the session the folder was asked in:
// a session that ended meanwhile fetches nothing, from whatever comes next.
TEST_F(LogFileDialogTest, ASessionEndedWhileTheFolderIsAskedForDownloadsNothing)
{
    appData->settings()->setLogDir(dir.path());
    // By the time the folder is returned the client is connected again, so asking whether there is
    // a connection is not enough: the dialog has to notice that the session is another one than at
    // the click.
    DesktopServices::setDirectoryQuestion([this](QWidget *, const QString &, const QString &) {
        appData->channel()->disconnectFromHost();
        EXPECT_TRUE(connectAndWait());
        appData->channel()->restartAsyncStreams();
        return dir.path();
    });
    table->selectRow(0);
    QTest::mouseClick(button(dialog, "Download"), Qt::LeftButton);
    EXPECT_TRUE(visibleWindows<DownloadDialog>().isEmpty());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(fake.callCount(downloadPath), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A download belongs to its own window, not to the one it was started from:
// a second control window closed while the file streams in leaves it
// running, and the file arrives whole.
TEST_F(LogFileDialogTest, ADownloadOutlivesTheWindowItWasStartedFrom)
{
    fake.eventStream(downloadPath); // open until the test ends it
    answers.directory = dir.path();
    // Stands in for a second control window: the log file dialog is its
    // child, as there.
    QPointer<QWidget> control = new QWidget;
    // Closing then deletes the window and with it its child, the log file dialog; the QPointers
    // turn null and show it.
    control->setAttribute(Qt::WA_DeleteOnClose);
    control->show();
    QPointer<LogFileDialog> files = new LogFileDialog(appData, control);
    files->show();
    auto *view = files->findChild<QTableView *>();
    view->sortByColumn(LogListModel::DateTimeColumn, Qt::AscendingOrder);
    view->selectRow(0);
    QTest::mouseClick(button(files, "Download"), Qt::LeftButton);
    // The window is closed only once the call has reached the controller, so the download is
    // certainly under way.
    ASSERT_TRUE(fake.waitForOpenStreams(downloadPath, 1));
    ASSERT_EQ(visibleWindows<DownloadDialog>().size(), 1);

    control->close();
    // WA_DeleteOnClose posts a deferred delete, which no event loop is there to run; it is sent by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(control.isNull());
    EXPECT_TRUE(files.isNull());
    EXPECT_EQ(fake.openStreams(downloadPath), 1);
    ASSERT_EQ(visibleWindows<DownloadDialog>().size(), 1);

    Log::DownloadFileReply chunk;
    chunk.set_number(1);
    chunk.set_total(1);
    chunk.set_data("content of l1");
    EXPECT_EQ(fake.push(downloadPath, chunk), 1);
    EXPECT_EQ(fake.endStreams(downloadPath), 1);
    ASSERT_TRUE(waitUntil([] { return visibleWindows<DownloadDialog>().isEmpty(); }));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    QFile file(dir.filePath(stem(Jan31, "pass 12 eastwest") + ".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("content of l1"));
}
