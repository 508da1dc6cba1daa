// A client that quits while a download streams on without end, torn down as
// the main window does it: AppData::shutdown() (which cancels the tasks'
// calls and waits for the global thread pool), then AppData released on
// this thread. Prints "teardown <ms> ms" and exits 0 when all went well.
//
// With --last-reference-on-a-pool-thread: a task of the global pool lets go
// of the last reference to AppData after the event loop has ended, and the
// program ends without AppData::shutdown(). Prints "released" and exits 0.

#include "support/clienttest.h"
#include "support/lsansuppressions.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/pooltask.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "state/appdata.h"

#include "nv-log.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

using namespace Veltrane;
using namespace Veltrane::Test;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QApplication::setApplicationName(QStringLiteral("NorvastileTests"));

    SettingsSandbox settings;
    CaDirectory ca;
    if (app.arguments().contains(QStringLiteral("--last-reference-on-a-pool-thread"))) {
        auto appData = QSharedPointer<AppData>::create();
        AppData *const data = appData.data();
        QSemaphore go;
        QThreadPool::globalInstance()->start(QRunnable::create([held = appData, &go]() mutable {
            go.acquire();
            releaseOnGuiThread(held);
        }));
        appData.reset();
        go.release();
        if (!QThreadPool::globalInstance()->waitForDone(30000))
            return 4;
        // An event for it still waits too (a queued signal).
        QCoreApplication::postEvent(data, new QEvent(QEvent::User));
        std::printf("released\n");
        std::fflush(stdout);
        return 0; // the application object goes with the release still to run
    }
    FakeController fake;
    const std::string download = ClientTest::path("Log", "DownloadFile");
    fake.eventStream(download); // open until the client goes
    if (!fake.start())
        return 2;

    auto appData = QSharedPointer<AppData>::create();
    QThread *serviceDestroyedOn = nullptr;
    {
        auto log = QSharedPointer<LogClientService>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(log);
        QObject::connect(log.data(), &QObject::destroyed,
                         [&serviceDestroyedOn] { serviceDestroyedOn = QThread::currentThread(); });
    }
    appData->serviceManager().toStrongRef()->startServices();
    appData->channel()->connectToHost(QString::fromStdString(fake.address()));

    QTemporaryDir dir;
    auto *window = new QWidget; // stands in for the main window
    auto *dialog = new DownloadDialog(
        appData,
        new LogFileDownloadTask(appData, QStringLiteral("endless"), dir.filePath("endless.csv")),
        window);
    dialog->show();

    // Once the first chunk showed, the operator quits.
    QTimer push;
    QObject::connect(&push, &QTimer::timeout, [&] {
        if (fake.openStreams(download) != 1)
            return;
        push.stop();
        Veltrane::Norvastile::Proto::Log::DownloadFileReply chunk;
        chunk.set_number(1);
        chunk.set_total(2); // 50 %: the bar moves; the rest never comes
        chunk.set_data("first chunk of many\n");
        fake.push(download, chunk);
    });
    push.start(10);
    qint64 teardownMs = -1;
    bool drained = false;
    QObject::connect(dialog->findChild<QProgressBar *>(QStringLiteral("progressBar")),
                     &QProgressBar::valueChanged, &app, [&] {
                         if (teardownMs >= 0)
                             return;
                         QElapsedTimer clock;
                         clock.start();
                         appData->shutdown();
                         drained = QThreadPool::globalInstance()->waitForDone(30000);
                         teardownMs = clock.elapsed();
                         app.quit();
                     });
    QTimer::singleShot(60000, &app, [&app] { app.exit(3); }); // never got going
    const int result = app.exec();

    delete window;
    QWeakPointer<AppData> weak = appData;
    QThread *destroyedOn = nullptr;
    QObject::connect(appData.data(), &QObject::destroyed,
                     [&destroyedOn] { destroyedOn = QThread::currentThread(); });
    appData.reset();
    std::printf("teardown %lld ms\n", static_cast<long long>(teardownMs));
    if (result != 0)
        return result;
    if (!drained || teardownMs < 0)
        return 4;
    if (!weak.isNull() || destroyedOn != QThread::currentThread()
        || serviceDestroyedOn != QThread::currentThread())
        return 5;
    return 0;
}
