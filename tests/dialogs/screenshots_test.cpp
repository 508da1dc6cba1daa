// The dialogs of this folder rendered offscreen against the simulated
// controller, each with a drawn title bar (offscreen windows have none).
// With VELTRANE_SCREENSHOT_DIR set, the pictures are saved there (docs/
// keeps copies).

#include "dialogtest.h"

#include "controllersim.h"
#include "support/clienttest.h"
#include "widgets/theme.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/helpdialog.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/logsettingsdialog.h"
#include "dialogs/logstartdialog.h"
#include "dialogs/scoperecorderdialog.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/appsettings.h"
#include "state/loglistmodel.h"
#include "widgets/iconfont.h"

#include <algorithm>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// The window with a title bar drawn above it.
QImage framed(QWidget *window)
{
    // Lets pending layout and style events run first, so that the picture shows the window in its
    // final state.
    QCoreApplication::processEvents();
    const QImage body = window->grab().toImage();
    // The bar adds 28 pixels on top: at a pixel ratio of 1, a 360 by 240 dialog becomes a picture
    // of 360 by 268.
    const int bar = 28;
    QImage image(body.width(), body.height() + bar, QImage::Format_ARGB32);
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, body.width() - 8, bar), Qt::AlignVCenter, window->windowTitle());
    painter.drawImage(0, bar, body);
    return image;
}

// The picture is checked for being empty in every run and written only when the variable is set.
// The folder must already exist, as saving does not create it.
void save(const QImage &image, const char *name)
{
    EXPECT_FALSE(image.isNull());
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
}

// Works against a running ControllerSim with the real client services, not against scripted
// replies. The constructor returns once the client is logged in and the log list has loaded, so
// tests can open dialogs at once.
class Screenshots : public ::testing::Test
{
protected:
    Screenshots()
    {
        // Fonts and style sheet come before any dialog. The style sheet applies to the whole
        // application, so the destructor takes it off again for the tests that follow.
        EXPECT_TRUE(IconFont::registerFonts());
        qApp->setStyleSheet(standardStyleSheet());
        ControllerSimOptions options;
        options.username = "operator";
        options.password = "screenshots";
        options.rateHz = 0;
        sim = std::make_unique<ControllerSim>(options);
        EXPECT_TRUE(sim->start());
        appData = QSharedPointer<AppData>::create();
        // The services are registered before the connection is made. Only the login service is
        // kept in the fixture; a test gets the others through appData.
        auth = add<AuthClientService>();
        add<StatusClientService>();
        add<LogClientService>();
        add<SystemClientService>();
        add<ScopeRecorderClientService>();
        appData->channel()->connectToHost(QString::fromStdString(sim->address()));
        EXPECT_TRUE(waitUntil([this] { return appData->channel()->isConnected(); }));
        // These calls return an error that converts to true, so false means success.
        EXPECT_FALSE(static_cast<bool>(auth->login("operator", "screenshots")));
        EXPECT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
        // Started after the login and the token refresh. The three log rows are the sign that the
        // streams deliver, and tests rely on them by using rows 1 and 2.
        appData->channel()->restartAsyncStreams();
        EXPECT_TRUE(waitUntil([this] { return appData->logListModel()->rowCount() == 3; }));
    }

    // Work in progress ends first, then the client shuts down, and the simulated controller goes
    // last so that the client never loses it midway.
    ~Screenshots() override
    {
        EXPECT_TRUE(settle());
        qApp->setStyleSheet(QString());
        appData->shutdown();
        appData.reset();
        sim.reset();
    }

    template <class T>
    QSharedPointer<T> add()
    {
        auto service = QSharedPointer<T>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(service);
        return service;
    }

    // Grabs window once its progress bar stands between 20 and 80.
    static QImage grabMidway(QWidget *window, QProgressBar *bar)
    {
        QImage image;
        // The picture is taken inside the signal, at the moment the bar is in range; checking from
        // time to time could miss a quick transfer. The first hit counts and later values are
        // ignored.
        const QMetaObject::Connection grab = QObject::connect(
            bar, &QProgressBar::valueChanged, window, [&image, window](int value) {
                if (image.isNull() && value >= 20 && value <= 80)
                    image = framed(window);
            });
        EXPECT_TRUE(waitUntil([&image] { return !image.isNull(); }, 60000));
        // The connected function refers to the local image, so it must be gone before this method
        // returns, while the window lives on.
        QObject::disconnect(grab);
        return image;
    }

    // Declared before appData, so the sandbox exists before the settings are first used and
    // outlasts them.
    SettingsSandbox settings;
    CaDirectory caDirectory;
    DesktopAnswers answers;
    QTemporaryDir dir;
    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AppData> appData;
    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(Screenshots, LogDialogs)
{
    {
        LogFileDialog dialog(appData);
        dialog.show();
        QTableView *table = dialog.findChild<QTableView *>();
        // A fixed order, so that row 1 is the same log in each run.
        table->sortByColumn(LogListModel::DateTimeColumn, Qt::AscendingOrder);
        table->selectRow(1);
        save(framed(&dialog), "log-file-dialog.png");
    }
    {
        // Stored before the dialog is created, so that it opens with its fields filled.
        appData->settings()->setLogName("Pass 0414");
        appData->settings()->setLogDescription("LEO pass, S-band, autotrack on channel 1");
        LogStartDialog dialog(appData);
        dialog.resize(360, 240);
        dialog.show();
        save(framed(&dialog), "log-start-dialog.png");
    }
    {
        LogSettingsDialog dialog(appData);
        dialog.show();
        save(framed(&dialog), "log-settings-dialog.png");
    }
}

TEST_F(Screenshots, Downloads)
{
    {
        // The longest of the simulation's files, so the bar has a way to go.
        const QString id = appData->logListModel()->index(2, LogListModel::IdColumn).data().toString();
        // Created on the heap and not deleted here, unlike the failed download below, whose dialog
        // stays open.
        auto *dialog = new DownloadDialog(
            appData, new LogFileDownloadTask(appData, id, dir.filePath("20240131-142501-123 pass 0413.csv")));
        dialog->show();
        save(grabMidway(dialog, dialog->findChild<QProgressBar *>()), "download-running.png");
        // Lets the rest of the download finish before the next one begins.
        EXPECT_TRUE(settle());
    }
    {
        // The pointer turns null if the dialog deletes itself. A failed download has to stay open
        // with its message, so the test checks this, takes the picture and deletes the dialog
        // itself.
        QPointer<DownloadDialog> dialog = new DownloadDialog(
            appData, new LogFileDownloadTask(appData, "log-99", dir.filePath("20240131-142501-123 pass 0099.csv")));
        dialog->show();
        ASSERT_TRUE(settle());
        ASSERT_FALSE(dialog.isNull());
        save(framed(dialog), "download-failed.png");
        delete dialog;
    }
}

TEST_F(Screenshots, Help)
{
    HelpDialog dialog(appData);
    dialog.show();
    QTabWidget *tabs = dialog.findChild<QTabWidget *>();
    tabs->setCurrentIndex(1);
    save(framed(&dialog), "help-version.png");

    tabs->setCurrentIndex(2);
    const QString image = dir.filePath("nvcu-2.2.0.img");
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 40 times 16384 gives 655360 bytes, enough for the progress bar to be caught between 20
        // and 80. The block closes the file, so the data is written out before the dialog reads
        // it.
        file.write(QByteArray(40 * 16384, 'f'));
    }
    // The answer to the file question that Browse asks, so it is set before the clicks.
    answers.file = image;
    // The order counts: Browse picks the file that Update then sends. The button is searched for
    // in each round, and a missing one ends the test before it is used.
    for (const char *text : {"Browse", "Update"}) {
        const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
        const auto button = std::find_if(buttons.begin(), buttons.end(),
                                         [&](QPushButton *b) { return b->text() == QLatin1String(text); });
        ASSERT_NE(button, buttons.end()) << text;
        QTest::mouseClick(*button, Qt::LeftButton);
    }
    // The bar is watched only after the click has returned, so the upload has to be still running
    // then.
    save(grabMidway(&dialog, dialog.findChild<QProgressBar *>()), "help-firmware-upload.png");
    EXPECT_TRUE(settle());
}

TEST_F(Screenshots, ScopeRecorder)
{
    // One snapshot recorded, the recorder armed again.
    const auto recorder = appData->getService<ScopeRecorderClientService>(
        ScopeRecorderClientService::serviceId());
    // The time is set before the start because settings are fixed while recording, and the trigger
    // comes last because it needs a running recorder.
    EXPECT_FALSE(static_cast<bool>(recorder->setPostTriggerTime(1)));
    EXPECT_FALSE(static_cast<bool>(recorder->startRecorder()));
    EXPECT_FALSE(static_cast<bool>(recorder->trigger()));
    ScopeRecorderDialog dialog(appData);
    dialog.show();
    QTableView *table = dialog.findChild<QTableView *>();
    // The row can appear before the recording is complete, so the status in column 5 is awaited
    // too. The row count is tested first, so an empty table is never asked for that cell.
    ASSERT_TRUE(waitUntil([table] {
        return table->model()->rowCount() > 0
               && table->model()->index(0, 5).data().toString() == "Finished";
    }));
    table->selectRow(0);
    save(framed(&dialog), "scope-recorder-dialog.png");
}
