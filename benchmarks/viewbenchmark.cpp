// The operator's views against a controller streaming status at 100 Hz. The
// simulated controller runs in a child process, so the CPU time measured
// here (getrusage of this process, all threads) is the client's alone.
//
// Measuring (the default): after a warm-up that fills the status history,
// each set of views in turn gets its control windows, shown side by side,
// and is measured for a while: the client's CPU per second of wall time and
// the longest event the GUI thread handled. Then a standard view is
// resized step by step, and each dial's first paint at each new size is
// timed (the target holds for the median). Each figure is printed with its
// target and "met" or "MISSED". With --runs N all of it is repeated N times
// after the one warm-up, and each target is judged on the median of the
// runs. The statuses the views received while measured are counted too: a
// set that got fewer than 90 % of those the controller sends at its rate,
// in any run, is a miss whatever its CPU figures (a stream that stopped or
// never started costs nothing). The program exits with 1 when any target
// was missed (2 for wrong arguments, 3 when it cannot start).
//
// Soak (--soak [MINUTES], 60 without a number): two control windows
// (standard and tracking) and a third that goes through the other views in
// turn, for the given time; every 30 s the process's RSS, threads and CPU
// are printed. It fails (exit 1) when RSS grows by more than 10 MB after
// the first 5 minutes, when the thread count grows, or when the client
// logged a warning or an error.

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
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "ui/controlwindow.h"
#include "widgets/iconfont.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include <sys/prctl.h>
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
    double settle = 3;  // after the windows show, before measuring
    double rate = 100;
    std::vector<std::string> sets; // empty: every set
    double soakMinutes = 0;        // 0: measure instead
    double sampleSeconds = 30;
    double cycleSeconds = 60; // the soak's third window: time on each view
    int runs = 1;             // measuring: targets judged on the median of the runs
};

// A set of views, one control window each.
struct ViewSet
{
    std::string name;
    std::vector<int> views;
    double cpuTarget; // % of one core
};

const double StallTargetMs = 20;
const double DialPaintTargetMs = 2;
const double StatusShareTarget = 0.9; // of the statuses sent while measured

// The views the control window lists (each alone), the stream alone and
// the standard view beside the tracking view.
std::vector<ViewSet> viewSets()
{
    std::vector<ViewSet> sets{{"none", {}, 15}};
    for (const ControlWindow::ViewType &type : ControlWindow::viewTypes()) {
        if (type.name.isEmpty())
            continue;
        const std::string name = type.name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')).toStdString();
        sets.push_back({name, {type.index}, type.index == ControlWindow::VI_Standard ? 8.0 : 15.0});
    }
    sets.push_back({"standard+tracking", {ControlWindow::VI_Standard, ControlWindow::VI_Tracking}, 18});
    return sets;
}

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

int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Times every event the GUI thread handles at the top level.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Other threads' event loops (D-Bus) are not the GUI thread's work.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // A dial's first paint after its resize, nested in the window's,
        // while the resize step times them.
        if (m_timeDialPaints && event->type() == QEvent::Resize && receiver->inherits("Veltrane::Dial"))
            m_resizedDials.insert(receiver);
        if (event->type() == QEvent::Paint && m_resizedDials.remove(receiver)) {
            const int64_t cpu0 = threadCpuNs();
            const bool result = nestedNotify(receiver, event);
            dialPaintsNs.push_back(threadCpuNs() - cpu0);
            return result;
        }
        if (m_depth > 0 || !m_measuring)
            return nestedNotify(receiver, event);
        // Taken before the event, which may delete its receiver.
        const char *className = receiver->metaObject()->className();
        const QEvent::Type type = event->type();
        const int64_t cpu0 = threadCpuNs();
        QElapsedTimer timer;
        timer.start();
        const bool result = nestedNotify(receiver, event);
        const qint64 wallNs = timer.nsecsElapsed();
        longestWallNs = std::max(longestWallNs, wallNs);
        // An event's CPU time is at most its wall time: the clock, a system
        // call, is read again only for an event that may be the longest.
        if (wallNs + kClockSlackNs > longestCpuNs) {
            const int64_t cpuNs = threadCpuNs() - cpu0;
            if (cpuNs > longestCpuNs) {
                longestCpuNs = cpuNs;
                longestEventName = describe(className, type);
            }
        }
        return result;
    }

    // Starts the figures afresh.
    void startMeasuring()
    {
        m_measuring = true;
        longestCpuNs = 0;
        longestWallNs = 0;
        longestEventName.clear();
    }

    void stopMeasuring() { m_measuring = false; }

    // The longest event by the GUI thread's own CPU time, and by wall time
    // (which on a busy machine also counts the time the thread waited for a
    // CPU).
    int64_t longestCpuNs = 0;
    qint64 longestWallNs = 0;
    std::string longestEventName;
    // The CPU time of each dial's first paint after a resize, taken while
    // the resize step turns them on.
    std::vector<int64_t> dialPaintsNs;
    void setTimeDialPaints(bool on)
    {
        m_timeDialPaints = on;
        m_resizedDials.clear();
    }

private:
    // Covers any drift between the monotonic clock and the thread's CPU clock.
    static constexpr int64_t kClockSlackNs = 100000;

    static std::string describe(const char *className, QEvent::Type type)
    {
        return std::string(className) + " / event " + std::to_string(static_cast<int>(type));
    }

    bool nestedNotify(QObject *receiver, QEvent *event)
    {
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        return result;
    }

    int m_depth = 0;
    bool m_measuring = false;
    bool m_timeDialPaints = false;
    QSet<QObject *> m_resizedDials;
};

// Warnings and errors the client logs (the soak fails on any).
std::atomic<int> loggedProblems{0};
QtMessageHandler defaultHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ++loggedProblems;
    if (defaultHandler)
        defaultHandler(type, context, message);
}

bool parseArguments(int argc, char **argv, Settings *settings)
{
    const std::vector<ViewSet> known = viewSets();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--seconds" && hasValue) {
            settings->seconds = std::atof(argv[++i]);
        } else if (option == "--warmup" && hasValue) {
            settings->warmUp = std::atof(argv[++i]);
        } else if (option == "--settle" && hasValue) {
            settings->settle = std::atof(argv[++i]);
        } else if (option == "--rate" && hasValue) {
            settings->rate = std::atof(argv[++i]);
        } else if (option == "--views" && hasValue) {
            const std::string name = argv[++i];
            if (std::none_of(known.begin(), known.end(), [&](const ViewSet &set) { return set.name == name; }))
                return false;
            settings->sets.push_back(name);
        } else if (option == "--soak") {
            settings->soakMinutes = 60;
            if (hasValue && std::string(argv[i + 1]).rfind("--", 0) != 0)
                settings->soakMinutes = std::atof(argv[++i]);
            if (!(settings->soakMinutes > 0))
                return false;
        } else if (option == "--sample" && hasValue) {
            settings->sampleSeconds = std::atof(argv[++i]);
        } else if (option == "--cycle" && hasValue) {
            settings->cycleSeconds = std::atof(argv[++i]);
        } else if (option == "--runs" && hasValue) {
            settings->runs = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return settings->seconds > 0 && settings->warmUp >= 0 && settings->settle >= 0 && settings->rate > 0
        && settings->sampleSeconds > 0 && settings->cycleSeconds > 0 && settings->runs > 0;
}

void usage()
{
    std::string names;
    for (const ViewSet &set : viewSets())
        names += (names.empty() ? "" : ", ") + set.name;
    std::fprintf(stderr,
                 "Usage: veltrane-view-benchmark [--seconds S (10)] [--warmup S (31)] [--settle S (3)] "
                 "[--rate HZ (100)] [--views SET]... [--runs N (1)]\n"
                 "       veltrane-view-benchmark --soak [MINUTES (60)] [--sample S (30)] [--cycle S (60)] [--rate HZ]\n"
                 "Sets of views (default: all, in this order): %s\n",
                 names.c_str());
}

// A field of /proc/self/status ("VmRSS", "Threads"), as a number (kB for
// sizes); -1 when it cannot be read.
long procStatus(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void registerServices(const QSharedPointer<AppData> &appData)
{
    const QSharedPointer<Common::ServiceManager> services = appData->serviceManager().toStrongRef();
    services->registerService(QSharedPointer<AuthClientService>::create(appData));
    services->registerService(QSharedPointer<DehydratorClientService>::create(appData));
    services->registerService(QSharedPointer<DesignateClientService>::create(appData));
    services->registerService(QSharedPointer<FeedClientService>::create(appData));
    services->registerService(QSharedPointer<GsaClientService>::create(appData));
    services->registerService(QSharedPointer<LogClientService>::create(appData));
    services->registerService(QSharedPointer<MotionClientService>::create(appData));
    services->registerService(QSharedPointer<ReceiverClientService>::create(appData));
    services->registerService(QSharedPointer<SearchClientService>::create(appData));
    services->registerService(QSharedPointer<ScopeClientService>::create(appData));
    services->registerService(QSharedPointer<ScopeRecorderClientService>::create(appData));
    services->registerService(QSharedPointer<SlaveClientService>::create(appData));
    services->registerService(QSharedPointer<StatusClientService>::create(appData));
    services->registerService(QSharedPointer<SystemClientService>::create(appData));
    services->registerService(QSharedPointer<TrackClientService>::create(appData));
    services->startServices();
}

// Control windows on the given views, 1000 x 760 each, side by side.
std::vector<std::unique_ptr<ControlWindow>> openWindows(const QSharedPointer<AppData> &appData,
                                                        const std::vector<int> &views)
{
    std::vector<std::unique_ptr<ControlWindow>> windows;
    for (const int view : views) {
        windows.push_back(std::make_unique<ControlWindow>(appData, view));
        ControlWindow *window = windows.back().get();
        window->resize(1000, 760);
        window->move(static_cast<int>(windows.size() - 1) * 1010, 0);
        window->show();
    }
    return windows;
}

void closeWindows(std::vector<std::unique_ptr<ControlWindow>> &windows)
{
    windows.clear();
    // The deferred deletions of the views go now.
    runEventsFor(0.2);
}

struct Figures
{
    double cpuShare = 0;
    double longestEventMs = 0;
    double longestWallMs = 0;
    std::string longestEvent;
    double statusRate = 0;
    int statuses = 0;      // received while measured
    double sent = 0;       // what the controller sends at its rate meanwhile
    bool statusesMet() const { return statuses >= StatusShareTarget * sent; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int measure(TimedApplication &app, const QSharedPointer<AppData> &appData, const Settings &settings)
{
    int statuses = 0;
    // The count's connection ends with this function: the shutdown after it
    // resets the status model, which emits statusReceived once more.
    QObject counting;
    QObject::connect(appData->statusModel().data(), &StatusModel::statusReceived, &counting, [&] { ++statuses; });

    std::vector<ViewSet> sets;
    for (const ViewSet &set : viewSets()) {
        if (settings.sets.empty()
            || std::find(settings.sets.begin(), settings.sets.end(), set.name) != settings.sets.end())
            sets.push_back(set);
    }

    std::printf("Statuses at %.0f Hz, %.1f s warm-up; per set of views %.1f s to settle, %.1f s measured, %d run(s) "
                "(%s, %u CPUs)\n",
                settings.rate, settings.warmUp, settings.settle, settings.seconds, settings.runs,
                qPrintable(QGuiApplication::platformName()), std::thread::hardware_concurrency());
    runEventsFor(settings.warmUp);

    // Per set, the figures of each run; the dial paints' median of each run.
    std::vector<std::vector<Figures>> figures(sets.size());
    std::vector<double> paintMedians;
    for (int run = 1; run <= settings.runs; ++run) {
        if (settings.runs > 1)
            std::printf("Run %d\n", run);
        for (size_t s = 0; s < sets.size(); ++s) {
            const ViewSet &set = sets[s];
            std::vector<std::unique_ptr<ControlWindow>> windows = openWindows(appData, set.views);
            runEventsFor(settings.settle);
            app.startMeasuring();
            statuses = 0;
            const int64_t cpu0 = processCpuUs();
            QElapsedTimer wall;
            wall.start();
            runEventsFor(settings.seconds);
            const double cpuSeconds = (processCpuUs() - cpu0) / 1e6;
            const double wallSeconds = wall.nsecsElapsed() / 1e9;
            app.stopMeasuring();
            const long rssKb = procStatus("VmRSS");
            closeWindows(windows);

            Figures f;
            f.cpuShare = 100 * cpuSeconds / wallSeconds;
            f.longestEventMs = app.longestCpuNs / 1e6;
            f.longestWallMs = app.longestWallNs / 1e6;
            f.longestEvent = app.longestEventName;
            f.statusRate = statuses / wallSeconds;
            f.statuses = statuses;
            f.sent = settings.rate * wallSeconds;
            figures[s].push_back(f);
            const bool cpuMet = f.cpuShare < set.cpuTarget;
            const bool stallMet = f.longestEventMs < StallTargetMs;
            std::printf("%-18s client CPU %5.1f %% of one core (target < %.0f): %-6s  longest GUI-thread event "
                        "%5.2f ms CPU (target < %.0f): %-6s  statuses %d of %.0f sent (target >= %.0f %%): %-6s  "
                        "[%s; %.1f ms wall; %.0f statuses/s; RSS %.0f MB]\n",
                        set.name.c_str(), f.cpuShare, set.cpuTarget, cpuMet ? "met" : "MISSED", f.longestEventMs,
                        StallTargetMs, stallMet ? "met" : "MISSED", f.statuses, f.sent, 100 * StatusShareTarget,
                        f.statusesMet() ? "met" : "MISSED", f.longestEvent.c_str(), f.longestWallMs, f.statusRate,
                        rssKb / 1024.0);
            std::fflush(stdout);
        }

        // A standard view resized step by step, as the operator drags its
        // edge: each dial's first paint at each new size.
        {
            std::vector<std::unique_ptr<ControlWindow>> windows =
                openWindows(appData, {ControlWindow::VI_Standard});
            runEventsFor(settings.settle);
            app.dialPaintsNs.clear();
            app.setTimeDialPaints(true);
            for (int i = 1; i <= 20; ++i) {
                windows.front()->resize(1000 + 10 * i, 760 + 6 * i);
                runEventsFor(0.2);
            }
            app.setTimeDialPaints(false);
            closeWindows(windows);
        }
        std::vector<int64_t> paints = app.dialPaintsNs;
        std::sort(paints.begin(), paints.end());
        const double longestPaintMs = paints.empty() ? 0 : paints.back() / 1e6;
        const double medianPaintMs = paints.empty() ? 2 * DialPaintTargetMs : paints[paints.size() / 2] / 1e6;
        paintMedians.push_back(medianPaintMs);
        std::printf("dial's first paint after a resize: median %.2f ms CPU (target < %.0f): %-6s  [longest %.2f ms; "
                    "%zu paints]\n",
                    medianPaintMs, DialPaintTargetMs, medianPaintMs < DialPaintTargetMs ? "met" : "MISSED",
                    longestPaintMs, paints.size());
        std::fflush(stdout);
    }

    // Each target judged on the median of the runs.
    bool allMet = true;
    if (settings.runs > 1)
        std::printf("Median of %d runs\n", settings.runs);
    for (size_t s = 0; s < sets.size(); ++s) {
        std::vector<double> cpu;
        std::vector<double> longest;
        for (const Figures &f : figures[s]) {
            cpu.push_back(f.cpuShare);
            longest.push_back(f.longestEventMs);
        }
        const double cpuMedian = median(cpu);
        const double longestMedian = median(longest);
        const bool cpuMet = cpuMedian < sets[s].cpuTarget;
        const bool stallMet = longestMedian < StallTargetMs;
        allMet = allMet && cpuMet && stallMet;
        if (settings.runs > 1)
            std::printf("%-18s client CPU %5.1f %% of one core (target < %.0f): %-6s  longest GUI-thread event "
                        "%5.2f ms CPU (target < %.0f): %s\n",
                        sets[s].name.c_str(), cpuMedian, sets[s].cpuTarget, cpuMet ? "met" : "MISSED", longestMedian,
                        StallTargetMs, stallMet ? "met" : "MISSED");
    }
    const double paintMedian = median(paintMedians);
    const bool paintMet = paintMedian < DialPaintTargetMs;
    allMet = allMet && paintMet;
    if (settings.runs > 1)
        std::printf("dial's first paint after a resize: median %.2f ms CPU (target < %.0f): %s\n", paintMedian,
                    DialPaintTargetMs, paintMet ? "met" : "MISSED");
    // CPU figures mean nothing for views that were not fed: every run
    // counts.
    for (size_t s = 0; s < sets.size(); ++s) {
        for (size_t run = 0; run < figures[s].size(); ++run) {
            const Figures &f = figures[s][run];
            if (f.statusesMet())
                continue;
            allMet = false;
            std::printf("%-18s MISSED in run %zu: the views received %d statuses where the controller sends %.0f "
                        "at %.0f Hz (%.0f %%, target >= %.0f %%): the status stream stopped or fell behind\n",
                        sets[s].name.c_str(), run + 1, f.statuses, f.sent, settings.rate,
                        f.sent > 0 ? 100 * f.statuses / f.sent : 0.0, 100 * StatusShareTarget);
        }
    }
    std::printf("%s\n", allMet ? "All targets met." : "Some targets MISSED.");
    std::fflush(stdout);
    return allMet ? 0 : 1;
}

int soak(const QSharedPointer<AppData> &appData, const Settings &settings)
{
    const double duration = settings.soakMinutes * 60;
    // Growth counts from the first 5 minutes on (from half-way in a
    // shorter run).
    const double baselineAt = std::min(300.0, duration / 2);

    std::vector<int> others;
    for (const ControlWindow::ViewType &type : ControlWindow::viewTypes()) {
        if (!type.name.isEmpty() && type.index != ControlWindow::VI_Standard
            && type.index != ControlWindow::VI_Tracking)
            others.push_back(type.index);
    }
    std::vector<std::unique_ptr<ControlWindow>> windows =
        openWindows(appData, {ControlWindow::VI_Standard, ControlWindow::VI_Tracking});
    std::vector<std::unique_ptr<ControlWindow>> third;
    size_t next = 0;
    auto nextView = [&] {
        // A window of its own for each view, as an operator opens one.
        closeWindows(third);
        if (others.empty())
            return;
        third.push_back(std::make_unique<ControlWindow>(appData, others[next % others.size()]));
        third.back()->resize(1000, 760);
        third.back()->move(0, 0);
        third.back()->show();
        ++next;
    };
    nextView();

    std::printf("Soak: statuses at %.0f Hz for %.0f min; standard and tracking windows, a third on each other "
                "view in turn for %.0f s; a sample every %.0f s (%u CPUs)\n",
                settings.rate, settings.soakMinutes, settings.cycleSeconds, settings.sampleSeconds,
                std::thread::hardware_concurrency());
    std::printf("%8s %10s %8s %10s %s\n", "time s", "RSS MB", "threads", "CPU %", "third window");
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    double nextSample = 0;
    double nextCycle = settings.cycleSeconds;
    int64_t lastCpu = processCpuUs();
    double lastSampleAt = 0;
    long baselineRss = -1, baselineThreads = -1, maxRss = -1, maxThreads = -1;
    long firstRss = -1;
    while (true) {
        const double now = clock.nsecsElapsed() / 1e9;
        if (now >= nextSample) {
            const int64_t cpu = processCpuUs();
            const double share = now > lastSampleAt ? 100 * (cpu - lastCpu) / 1e6 / (now - lastSampleAt) : 0;
            lastCpu = cpu;
            lastSampleAt = now;
            const long rss = procStatus("VmRSS");
            const long threads = procStatus("Threads");
            if (firstRss < 0)
                firstRss = rss;
            if (baselineRss < 0 && now >= baselineAt) {
                baselineRss = rss;
                baselineThreads = threads;
            }
            if (baselineRss >= 0) {
                maxRss = std::max(maxRss, rss);
                maxThreads = std::max(maxThreads, threads);
            }
            std::printf("%8.0f %10.1f %8ld %10.1f %d\n", now, rss / 1024.0, threads, share,
                        third.empty() ? -1 : third.back()->view());
            std::fflush(stdout);
            nextSample += settings.sampleSeconds;
        }
        if (now >= duration)
            break;
        if (now >= nextCycle) {
            nextView();
            nextCycle += settings.cycleSeconds;
        }
        runEventsFor(std::min({nextSample, nextCycle, duration}) - now + 0.001);
    }
    closeWindows(third);
    closeWindows(windows);

    const double growthMb = (maxRss - baselineRss) / 1024.0;
    const bool rssMet = baselineRss >= 0 && growthMb <= 10;
    const bool threadsMet = baselineThreads >= 0 && maxThreads <= baselineThreads;
    const int problems = loggedProblems.load();
    std::printf("RSS: %.1f MB at the start, %.1f MB after %.0f s, at most %.1f MB later: growth %.1f MB "
                "(target <= 10): %s\n",
                firstRss / 1024.0, baselineRss / 1024.0, baselineAt, maxRss / 1024.0, growthMb,
                rssMet ? "met" : "MISSED");
    std::printf("threads: %ld after %.0f s, at most %ld later (target: no growth): %s\n", baselineThreads,
                baselineAt, maxThreads, threadsMet ? "met" : "MISSED");
    std::printf("warnings and errors logged: %d (target 0): %s\n", problems, problems == 0 ? "met" : "MISSED");
    return rssMet && threadsMet && problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, &settings)) {
        usage();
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
    // Counted from here: what the platform says while it starts (such as
    // Qt's note on an unset XDG_RUNTIME_DIR) is the machine's, not the
    // client's.
    defaultHandler = qInstallMessageHandler(countingHandler);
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
    registerServices(appData);
    const auto auth = appData->getService<AuthClientService>(AuthClientService::serviceId());

    appData->channel()->connectToHost(address);
    if (!auth || !waitFor([&] { return appData->channel()->isConnected(); }, 10) || auth->login(User, Password)
        || auth->refreshAccessToken()) {
        std::fprintf(stderr, "veltrane-view-benchmark: cannot log in to the controller at %s\n",
                     qPrintable(address));
        shared->quit = true;
        waitpid(controller, nullptr, 0);
        return 3;
    }
    appData->channel()->restartAsyncStreams();

    const int result = settings.soakMinutes > 0 ? soak(appData, settings) : measure(app, appData, settings);

    appData->shutdown();
    shared->quit = true;
    waitpid(controller, nullptr, 0);
    return result;
}
