// Downloads from the simulated controller through the log file and scope
// recorder dialogs: empty files, and names that are taken on disk.

#include "dialogtest.h"
#include "simclienttest.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/scoperecorderdialog.h"
#include "rpc/logclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/loglistmodel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

ControllerSimOptions frozenClock()
{
    ControllerSimOptions options;
    options.username = "operator";
    options.password = "pw:downloads";
    options.rateHz = 0;
    options.clockRate = 0; // a run started and stopped records nothing
    return options;
}

class SimDownloadTest : public SimClientTest
{
protected:
    SimDownloadTest() : SimClientTest(frozenClock())
    {
        log = add<LogClientService>();
        recorder = add<ScopeRecorderClientService>();
    }

    ~SimDownloadTest() override { EXPECT_TRUE(settle()); }

    // Selects the row of dialog's table whose column shows text and presses
    // Download; returns once every download has ended.
    static void download(QDialog &dialog, int column, const QString &text)
    {
        auto *table = dialog.findChild<QTableView *>();
        ASSERT_TRUE(table);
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
        EXPECT_TRUE(visibleWindows<DownloadDialog>().isEmpty());
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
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
    ASSERT_TRUE(QFile::exists(path)) << QDir(dir.path()).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(SimDownloadTest, AnEmptySnapshotArrivesBesideTheFileOfItsName)
{
    ASSERT_TRUE(logIn());
    ASSERT_FALSE(static_cast<bool>(recorder->setPreTriggerTime(0)));
    ASSERT_FALSE(static_cast<bool>(recorder->setPostTriggerTime(0)));
    ASSERT_FALSE(static_cast<bool>(recorder->startRecorder()));
    ASSERT_FALSE(static_cast<bool>(recorder->trigger()));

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
