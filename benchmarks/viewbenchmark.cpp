// Two control windows against a controller streaming status at 100 Hz: one
// on the window's default view, one on the tracking view, both shown. The
// simulated controller runs in a child process, so the CPU time measured
// here (getrusage of this process, all threads) is the client's alone. It
// reports the client's CPU per second of wall time and the longest
// GUI-thread stall: the longest single event the GUI thread handled, and the
// longest of those that replotted (a view's 30 ms timer tick).

#include "benchmarksupport.h"
#include "controllersim.h"

#include "resources/clientresources.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "service/servicemanager.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "ui/controlwindow.h"
#include "widgets/iconfont.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

using namespace Veltrane;
using namespace Veltrane::Bench;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

const char *const User = "bench";
const char *const Password = "bench-password";

// Between this process and the controller's, in shared memory.
struct Shared
{
    std::atomic<int> port{0};
    std::atomic<bool> quit{false};
};

struct Settings
{
    double seconds = 10;
    double warmUp = 31; // the 30 s history fills first
    double rate = 100;
    int windows = 2; // how many of the two windows are shown
};

[[noreturn]] void runController(Shared *shared, const Settings &settings)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    ControllerSimOptions options;
    options.username = User;
    options.password = Password;
    options.role = Auth::USER_ROLE_ADMIN;
    options.rateHz = settings.rate;
    ControllerSim sim(options);
    if (!sim.start())
        _exit(1);
    const std::string address = sim.address();
    shared->port = std::atoi(address.substr(address.rfind(':') + 1).c_str());
    while (!shared->quit.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.stop();
    _exit(0);
}

// Times every event the GUI thread handles at the top level.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_measuring)
            return nestedNotify(receiver, event);
        const int replotsBefore = replots;
        QElapsedTimer timer;
        timer.start();
        const bool result = nestedNotify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        longestEventNs = std::max(longestEventNs, ns);
        if (replots != replotsBefore) {
            longestReplotEventNs = std::max(longestReplotEventNs, ns);
            ++replotEvents;
        }
        return result;
    }

    // Starts the figures afresh.
    void startMeasuring()
    {
        m_measuring = true;
        longestEventNs = longestReplotEventNs = 0;
        replots = replotEvents = 0;
    }

    void stopMeasuring() { m_measuring = false; }

    int replots = 0;
    int replotEvents = 0;
    qint64 longestEventNs = 0;
    qint64 longestReplotEventNs = 0;

private:
    bool nestedNotify(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    int m_depth = 0;
    bool m_measuring = false;
};

bool parseArguments(int argc, char **argv, Settings *settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds" && i + 1 < argc)
            settings->seconds = std::atof(argv[++i]);
        else if (option == "--warmup" && i + 1 < argc)
            settings->warmUp = std::atof(argv[++i]);
        else if (option == "--rate" && i + 1 < argc)
            settings->rate = std::atof(argv[++i]);
        else if (option == "--windows" && i + 1 < argc)
            settings->windows = std::atoi(argv[++i]);
        else
            return false;
    }
    return settings->seconds > 0 && settings->warmUp >= 0 && settings->rate > 0 && settings->windows >= 0
        && settings->windows <= 2;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, &settings)) {
        std::fprintf(stderr, "Usage: veltrane-view-benchmark [--seconds S (10)] [--warmup S (31)] [--rate HZ (100)] "
                             "[--windows 0-2 (2)]\n");
        return 2;
    }

    // Certificates first (both processes use them), then the fork, before
    // either side starts gRPC or any thread.
    TestPki::trusted();
    Shared *shared = sharedWithChild<Shared>();
    if (!shared)
        return 3;
    const pid_t controller = fork();
    if (controller < 0)
        return 3;
    if (controller == 0)
        runController(shared, settings);

    TimedApplication app(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    initClientResources();
    IconFont::registerFonts();
    QFile theme(QStringLiteral(":/themes/standard/standard.qss"));
    if (theme.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(theme.readAll()));

    for (int i = 0; i < 1000 && shared->port.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(shared->port.load());

    // The client reads "ca.crt" from its working directory.
    QTemporaryDir dir;
    TestPki::trusted().writeCaCert(dir.filePath(QStringLiteral("ca.crt")).toStdString());
    QDir::setCurrent(dir.path());

    auto appData = QSharedPointer<AppData>::create();
    auto auth = QSharedPointer<AuthClientService>::create(appData);
    const QSharedPointer<Common::ServiceManager> services = appData->serviceManager().toStrongRef();
    services->registerService(auth);
    services->registerService(QSharedPointer<StatusClientService>::create(appData));
    services->registerService(QSharedPointer<SystemClientService>::create(appData));
    services->registerService(QSharedPointer<LogClientService>::create(appData));
    services->registerService(QSharedPointer<DehydratorClientService>::create(appData));
    services->registerService(QSharedPointer<MotionClientService>::create(appData));

    appData->channel()->connectToHost(address);
    if (!waitFor([&] { return appData->channel()->isConnected(); }, 10) || auth->login(User, Password)
        || auth->refreshAccessToken()) {
        std::fprintf(stderr, "veltrane-view-benchmark: cannot log in to the controller at %s\n",
                     qPrintable(address));
        shared->quit = true;
        waitpid(controller, nullptr, 0);
        return 1;
    }
    appData->channel()->restartAsyncStreams();

    int statuses = 0;
    QObject::connect(appData->statusModel().data(), &StatusModel::statusReceived, [&] { ++statuses; });

    ControlWindow standard(appData, ControlWindow::VI_Standard);
    ControlWindow tracking(appData, ControlWindow::VI_Tracking);
    int shown = 0;
    for (ControlWindow *window : {&standard, &tracking}) {
        window->resize(1000, 760);
        if (shown++ < settings.windows)
            window->show();
        for (QCustomPlot *plot : window->findChildren<QCustomPlot *>())
            QObject::connect(plot, &QCustomPlot::afterReplot, [&app] { ++app.replots; });
    }
    runEventsFor(settings.warmUp);
    // The views the windows replaced are gone by now.
    int plots = 0;
    for (ControlWindow *window : {&standard, &tracking}) {
        for (QCustomPlot *plot : window->findChildren<QCustomPlot *>())
            plots += plot->isVisible() ? 1 : 0;
    }
    app.startMeasuring();
    statuses = 0;
    const int64_t cpu0 = processCpuUs();
    QElapsedTimer wall;
    wall.start();
    runEventsFor(settings.seconds);
    const double cpuSeconds = (processCpuUs() - cpu0) / 1e6;
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    app.stopMeasuring();
    const int replots = app.replots;
    const int replotEvents = app.replotEvents;
    const double longestEventMs = app.longestEventNs / 1e6;
    const double longestReplotMs = app.longestReplotEventNs / 1e6;

    appData->shutdown();
    shared->quit = true;
    waitpid(controller, nullptr, 0);

    const double cpuShare = 100 * cpuSeconds / wallSeconds;
    const double stall = std::max(longestEventMs, longestReplotMs);
    std::printf("Views: %s, %d plots shown, statuses at %.0f Hz, %.1f s warm-up, %.1f s measured (%s)\n",
                standard.view() == ControlWindow::VI_Standard ? "standard + tracking" : "default view + tracking",
                plots, settings.rate, settings.warmUp, wallSeconds, qPrintable(QGuiApplication::platformName()));
    std::printf("statuses received: %.0f /s; replots: %.0f /s in %.0f timer ticks /s\n", statuses / wallSeconds,
                replots / wallSeconds, replotEvents / wallSeconds);
    std::printf("client CPU: %.1f %% of one core (target < 15): %s\n", cpuShare, cpuShare < 15 ? "met" : "MISSED");
    std::printf("longest GUI-thread event: %.2f ms; longest replot tick: %.2f ms (target <= 20): %s\n",
                longestEventMs, longestReplotMs, stall <= 20 ? "met" : "MISSED");
    return 0;
}
