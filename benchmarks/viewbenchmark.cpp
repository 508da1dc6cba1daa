// The operator's views against a controller streaming status at 100 Hz. The
// simulated controller runs in a child process, so the CPU time measured
// here (getrusage of this process, all threads) is the client's alone.
//
// Measuring (the default): after a warm-up that fills the status history,
// each set of views in turn gets its control windows, shown side by side,
// and is measured for a while: how often the GUI thread woke, the statuses
// the views received and the client's CPU per second of wall time. The
// chart views are measured again with QCustomPlot's own graphs drawing the
// same data (and with --floor with no graph drawn), in an order that
// alternates from run to run. Last, a counting pass replays the chart
// views' replots over the status history they drew, under callgrind, with
// their own graphs, the library's and none: the instructions of each.
//
// The targets are what the machine does not change: the instructions per
// replot of the charts' own graphs at most half those of the library's
// graphs (with their adaptive sampling), the GUI thread's wake-ups (the
// standard view at most 90 a second, the chart views at most 110) and the
// statuses received (at least 90 % of those the controller sends at its
// rate, in every run: views that were not fed cost nothing). The CPU shares
// are printed as measured, for information. With --runs N all of it is
// repeated N times after the one warm-up, and each target is judged on the
// median of the runs. The program exits with 1 when any target was missed
// (2 for wrong arguments, 3 when it cannot start).
//
// --compare BUILD runs this benchmark and the one of another build tree
// (BUILD/benchmarks/veltrane-view-benchmark) in turn, alternating which
// goes first, with the same views and times, and prints the ratio of their
// CPU shares: whether a change costs more than the tree before it.
//
// Soak (--soak [MINUTES], 60 without a number): two control windows
// (standard and tracking) and a third that goes through the other views in
// turn, for the given time; every 30 s the process's RSS, threads, CPU and
// the statuses received are printed. It fails (exit 1) when RSS grows by
// more than 10 MB after the first 5 minutes, when the thread count grows,
// when fewer than 90 % of the statuses sent arrived in any sample, or when
// the client logged a warning or an error.
//
// --stop-stream S: the controller stops sending statuses S seconds after it
// started (the link stays up), to see the status checks fail.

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
#include "widgets/scrollplot.h"

#include <qcustomplot.h>
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/prctl.h>
#include <sys/syscall.h>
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
    double cycleSeconds = 60;      // the soak's third window: time on each view
    int runs = 1;                  // measuring: targets judged on the median of the runs
    double stopStreamAfter = -1;   // the controller stops its statuses then (s); < 0 never
    bool library = true;           // the chart views with the library's graphs too, and counted
    bool floor = false;            // and with no graph drawn at all
    QString compareWith;           // another build's benchmark, run in turn with this one
    QString countFrom;             // the counting pass over this history file (under callgrind)
};

// A set of views, one control window each.
struct ViewSet
{
    std::string name;
    std::vector<int> views;
    double wakeUpTarget; // per second, at most; 0: none
    bool charts;         // measured again with the library's own graphs
};

const double StatusShareTarget = 0.9;      // of the statuses sent while measured
const double InstructionRatioTarget = 0.5; // per replot, the charts' own graphs against the library's

// The views the control window lists (each alone), the stream alone and
// the standard view beside the tracking view.
std::vector<ViewSet> viewSets()
{
    std::vector<ViewSet> sets{{"none", {}, 0, false}};
    for (const ControlWindow::ViewType &type : ControlWindow::viewTypes()) {
        if (type.name.isEmpty())
            continue;
        const std::string name = type.name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')).toStdString();
        const bool charts = type.index == ControlWindow::VI_Tracking || type.index == ControlWindow::VI_MotionTuning;
        const double wakeUps = type.index == ControlWindow::VI_Standard ? 90 : charts ? 110 : 0;
        sets.push_back({name, {type.index}, wakeUps, charts});
    }
    sets.push_back({"standard+tracking", {ControlWindow::VI_Standard, ControlWindow::VI_Tracking}, 0, false});
    return sets;
}

// The controller publishes the statuses itself here, so that they can stop
// while the link stays up.
[[noreturn]] void runController(Shared *shared, const Settings &settings)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    ControllerSimOptions options;
    options.username = User;
    options.password = Password;
    options.role = Auth::USER_ROLE_ADMIN;
    options.rateHz = 0;
    ControllerSim sim(options);
    if (!sim.start())
        _exit(1);
    const std::string address = sim.address();
    shared->port = std::atoi(address.substr(address.rfind(':') + 1).c_str());
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / settings.rate));
    const Clock::time_point started = Clock::now();
    const Clock::time_point stopAt = settings.stopStreamAfter < 0
        ? Clock::time_point::max()
        : started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.stopStreamAfter));
    Clock::time_point next = started;
    while (!shared->quit.load()) {
        const Clock::time_point now = Clock::now();
        if (now >= next) {
            if (now < stopAt)
                sim.publish();
            next += period;
            if (next < now - period)
                next = now; // fell behind: no burst to catch up
        }
        std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(50)));
    }
    sim.stop();
    _exit(0);
}

// How many times the calling thread went to sleep and was woken: its
// voluntary context switches (-1 when they cannot be read).
long wakeUps()
{
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(static_cast<long>(syscall(SYS_gettid))));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix("voluntary_ctxt_switches:");
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toLong();
    }
    return -1;
}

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
        } else if (option == "--stop-stream" && hasValue) {
            settings->stopStreamAfter = std::atof(argv[++i]);
            if (!(settings->stopStreamAfter >= 0))
                return false;
        } else if (option == "--without-library") {
            settings->library = false;
        } else if (option == "--floor") {
            settings->floor = true;
        } else if (option == "--compare" && hasValue) {
            settings->compareWith = QString::fromLocal8Bit(argv[++i]);
            if (QFileInfo(settings->compareWith).isDir())
                settings->compareWith += QStringLiteral("/benchmarks/veltrane-view-benchmark");
        } else if (option == "--count-replots" && hasValue) {
            settings->countFrom = QString::fromLocal8Bit(argv[++i]);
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
                 "[--rate HZ (100)] [--views SET]... [--runs N (1)] [--stop-stream S] [--without-library] [--floor]\n"
                 "       veltrane-view-benchmark --compare BUILD [--views SET]... [--runs N (1)] [--seconds S] "
                 "[--warmup S] [--settle S] [--rate HZ]\n"
                 "       veltrane-view-benchmark --soak [MINUTES (60)] [--sample S (30)] [--cycle S (60)] [--rate HZ] "
                 "[--stop-stream S]\n"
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

// The client's settings in a folder of their own, its resources, icon fonts
// and style sheet, as the program sets them up.
void setUpClient(QApplication &app, const QTemporaryDir &settingsDir)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    initClientResources();
    IconFont::registerFonts();
    QFile theme(QStringLiteral(":/themes/standard/standard.qss"));
    if (theme.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(theme.readAll()));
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

// The plots of the strip charts in the windows.
std::vector<QCustomPlot *> chartPlots(const std::vector<std::unique_ptr<ControlWindow>> &windows)
{
    std::vector<QCustomPlot *> plots;
    for (const auto &window : windows) {
        for (ScrollPlot *chart : window->findChildren<ScrollPlot *>())
            plots.push_back(chart->findChild<QCustomPlot *>());
    }
    return plots;
}

// What draws the chart views' lines: their own graphs; QCustomPlot's own
// graphs of the same data in the same pens (with the library's adaptive
// sampling and line), the charts' hidden; or nothing, the charts' hidden.
// Hidden graphs go on setting the time window and the value range.
enum class Graphs { Charts, Library, None };

const char *describe(Graphs graphs)
{
    return graphs == Graphs::Charts ? "" : graphs == Graphs::Library ? ", library's graphs" : ", no graph drawn";
}

void drawWith(const std::vector<std::unique_ptr<ControlWindow>> &windows, Graphs graphs)
{
    if (graphs == Graphs::Charts)
        return;
    for (QCustomPlot *plot : chartPlots(windows)) {
        const int count = plot->graphCount();
        for (int i = 0; i < count; ++i) {
            QCPGraph *chart = plot->graph(i);
            chart->setVisible(false);
            if (graphs != Graphs::Library)
                continue;
            QCPGraph *library = plot->addGraph(chart->keyAxis(), chart->valueAxis());
            library->setPen(chart->pen());
            library->setAntialiased(chart->antialiased());
            library->setData(chart->data());
        }
    }
}

// The statuses from the controller that reached the status model (not the
// model's own reset), counted from the last take().
class StatusCount
{
public:
    explicit StatusCount(const QSharedPointer<AppData> &appData)
    {
        StatusModel *model = appData->statusModel().data();
        QObject::connect(model, &StatusModel::statusReceived, &m_context, [this, model] {
            if (model->hasControllerStatus())
                ++m_count;
        });
    }

    // The count so far, starting afresh.
    int take() { return std::exchange(m_count, 0); }

private:
    QObject m_context;
    int m_count = 0;
};

struct Figures
{
    double cpuShare = 0; // % of one core
    double wakeUps = 0;  // of the GUI thread, per second
    int statuses = 0;    // received while measured
    double sent = 0;     // what the controller sends at its rate meanwhile
    bool statusesMet() const { return statuses >= StatusShareTarget * sent; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// One set of views, measured.
Figures measureSet(const QSharedPointer<AppData> &appData, const Settings &settings, const ViewSet &set,
                   Graphs graphs, StatusCount &statuses)
{
    Figures f;
    std::vector<std::unique_ptr<ControlWindow>> windows = openWindows(appData, set.views);
    drawWith(windows, graphs);
    runEventsFor(settings.settle);

    statuses.take();
    const long wakeUps0 = wakeUps();
    const int64_t cpu0 = processCpuUs();
    QElapsedTimer wall;
    wall.start();
    runEventsFor(settings.seconds);
    const double cpuSeconds = (processCpuUs() - cpu0) / 1e6;
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    // What arrived within the measured time alone.
    f.statuses = statuses.take();
    f.wakeUps = (wakeUps() - wakeUps0) / wallSeconds;
    f.cpuShare = 100 * cpuSeconds / wallSeconds;
    f.sent = settings.rate * wallSeconds;
    closeWindows(windows);
    return f;
}

// The set's line starts with its name and "CPU <share> %" (what --compare
// reads, of this build and of the one before).
void printSet(const ViewSet &set, Graphs graphs, const Figures &f)
{
    std::printf("%-30s CPU %5.1f %%  wake-ups %5.1f/s", (set.name + describe(graphs)).c_str(), f.cpuShare,
                f.wakeUps);
    if (set.wakeUpTarget > 0 && graphs == Graphs::Charts)
        std::printf(" (target <= %.0f): %-6s", set.wakeUpTarget, verdict(f.wakeUps <= set.wakeUpTarget));
    std::printf("  statuses %d of %.0f sent (target >= %.0f %%): %s\n", f.statuses, f.sent,
                100 * StatusShareTarget, verdict(f.statusesMet()));
    std::fflush(stdout);
}

// The sets of views chosen (all when none was).
std::vector<ViewSet> chosenSets(const Settings &settings)
{
    std::vector<ViewSet> sets;
    for (const ViewSet &set : viewSets()) {
        if (settings.sets.empty()
            || std::find(settings.sets.begin(), settings.sets.end(), set.name) != settings.sets.end())
            sets.push_back(set);
    }
    return sets;
}

// The status history the chart views draw, series by series, as points of
// key and value.
using History = QVector<QVector<QPointF>>;

const int CountedFrames = 20;

// The counting pass, run under callgrind (--count-replots): the chart views
// of the chosen sets, each drawn with its own graphs, the library's and
// none, over the same history growing as it grew, a frame of 30 ms at a
// time (the views' timer). The instructions of the frames' replots are
// dumped as "<set>/<graphs>/<replots>".
int countReplots(const Settings &settings)
{
    History history;
    QFile file(settings.countFrom);
    QDataStream in(&file);
    if (file.open(QIODevice::ReadOnly))
        in >> history;
    if (history.isEmpty() || history.front().size() < 2)
        return 3;
    auto appData = QSharedPointer<AppData>::create();
    const QSharedPointer<StatusModel> model = appData->statusModel();
    const double step = history.front()[1].x() - history.front()[0].x();
    const double period = history.front().back().x() - history.front().front().x() + step;
    const int perFrame = std::max(1, qRound(0.03 / step));
    for (const ViewSet &set : chosenSets(settings)) {
        if (!set.charts)
            continue;
        for (const auto &[graphs, name] : {std::make_pair(Graphs::Charts, "charts"),
                                           std::make_pair(Graphs::Library, "library"),
                                           std::make_pair(Graphs::None, "none")}) {
            // The same history for each, then the points after it.
            for (int i = 0; i < history.size(); ++i) {
                model->historyData(i)->clear();
                for (const QPointF &point : history[i])
                    model->historyData(i)->add(QCPGraphData(point.x(), point.y()));
            }
            int next = 0;
            std::vector<ScrollPlot *> plots;
            auto frame = [&] {
                for (int n = 0; n < perFrame; ++n, ++next) {
                    for (int i = 0; i < history.size(); ++i) {
                        if (history[i].isEmpty())
                            continue;
                        const QPointF &point = history[i][next % history[i].size()];
                        const double key = point.x() + period * (next / history[i].size() + 1);
                        model->historyData(i)->add(QCPGraphData(key, point.y()));
                        model->historyData(i)->removeBefore(key - 30);
                    }
                }
                for (ScrollPlot *plot : plots)
                    plot->plot();
            };
            std::vector<std::unique_ptr<ControlWindow>> windows = openWindows(appData, set.views);
            waitFor([&] { return windows.front()->windowHandle() && windows.front()->windowHandle()->isExposed(); },
                    30);
            runEventsFor(0.5);
            drawWith(windows, graphs);
            for (const auto &window : windows) {
                for (ScrollPlot *plot : window->findChildren<ScrollPlot *>())
                    plots.push_back(plot);
            }
            // Layout and kept pictures as after the first frame of any.
            frame();
            const std::string dump = set.name + "/" + name + "/" + std::to_string(CountedFrames * plots.size());
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_ZERO_STATS;
            for (int i = 0; i < CountedFrames; ++i)
                frame();
            CALLGRIND_DUMP_STATS_AT(dump.c_str());
            CALLGRIND_STOP_INSTRUMENTATION;
            closeWindows(windows);
        }
    }
    return 0;
}

// Instructions per replot of a chart view, by what draws its graphs.
struct Instructions
{
    double charts = 0;
    double library = 0;
    double none = 0;
    double ratio() const { return library > 0 ? charts / library : 0; }
};

// The counting pass over the history the views draw now, in a child
// process under callgrind, while this one goes on taking the statuses.
// Empty, with the reason, when it could not count.
std::map<std::string, Instructions> countInstructions(const QSharedPointer<AppData> &appData,
                                                      const Settings &settings, std::string *problem)
{
    std::map<std::string, Instructions> counted;
    QTemporaryDir dir;
    const QString historyFile = dir.filePath(QStringLiteral("history"));
    History history;
    for (int i = 0; appData->statusModel()->historyData(i); ++i) {
        history.append(QVector<QPointF>());
        for (const QCPGraphData &point : *appData->statusModel()->historyData(i))
            history.back().append(QPointF(point.key, point.value));
    }
    QFile file(historyFile);
    QDataStream out(&file);
    if (!file.open(QIODevice::WriteOnly) || (out << history, !file.flush())) {
        *problem = "the history could not be written";
        return counted;
    }
    QStringList arguments{QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                          QStringLiteral("--collect-atstart=no"), QStringLiteral("--toggle-collect=QCustomPlot::replot*"),
                          QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("callgrind.out")),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--count-replots"), historyFile};
    for (const std::string &set : settings.sets)
        arguments << QStringLiteral("--views") << QString::fromStdString(set);
    QProcess valgrind;
    valgrind.start(QStringLiteral("valgrind"), arguments);
    if (!valgrind.waitForStarted(10000)) {
        *problem = "valgrind could not be started: " + valgrind.errorString().toStdString();
        return counted;
    }
    waitFor([&] { return valgrind.state() == QProcess::NotRunning; }, 1800);
    if (valgrind.state() != QProcess::NotRunning || valgrind.exitCode() != 0) {
        valgrind.kill();
        valgrind.waitForFinished();
        *problem = "the counting pass failed: " + valgrind.readAllStandardError().right(2000).toStdString();
        return counted;
    }
    // Each dump: "desc: Trigger: Client Request: <set>/<graphs>/<replots>"
    // and its instructions, "summary: <n>".
    for (const QFileInfo &info : QDir(dir.path()).entryInfoList({QStringLiteral("callgrind.out.*")}, QDir::Files)) {
        QFile dump(info.filePath());
        if (!dump.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> name;
        double total = 0;
        for (const QByteArray &line : dump.readAll().split('\n')) {
            if (line.startsWith("desc: Trigger: Client Request: "))
                name = line.mid(31).split('/');
            else if (line.startsWith("summary: "))
                total = line.mid(9).toDouble();
        }
        if (name.size() != 3 || name[2].toInt() <= 0)
            continue;
        Instructions &view = counted[name[0].toStdString()];
        (name[1] == "charts" ? view.charts : name[1] == "library" ? view.library : view.none) =
            total / name[2].toInt();
    }
    if (counted.empty())
        *problem = "the counting pass counted nothing";
    return counted;
}

int measure(const QSharedPointer<AppData> &appData, const Settings &settings)
{
    StatusCount statusCount(appData);
    const std::vector<ViewSet> sets = chosenSets(settings);
    const bool counting =
        settings.library && std::any_of(sets.begin(), sets.end(), [](const ViewSet &set) { return set.charts; });

    std::printf("Statuses at %.0f Hz, %.1f s warm-up; per set of views %.1f s to settle, %.1f s measured, %d run(s) "
                "(%s, %u CPUs)\n",
                settings.rate, settings.warmUp, settings.settle, settings.seconds, settings.runs,
                qPrintable(QGuiApplication::platformName()), std::thread::hardware_concurrency());
    runEventsFor(settings.warmUp);

    // Per set and way of drawing the graphs, the figures of each run; per
    // chart view the instructions of each run.
    std::vector<std::map<Graphs, std::vector<Figures>>> figures(sets.size());
    std::map<std::string, std::vector<Instructions>> instructions;
    bool allMet = true;
    for (int run = 1; run <= settings.runs; ++run) {
        if (settings.runs > 1)
            std::printf("Run %d\n", run);
        for (size_t s = 0; s < sets.size(); ++s) {
            const ViewSet &set = sets[s];
            std::vector<Graphs> ways{Graphs::Charts};
            if (set.charts && settings.library)
                ways.push_back(Graphs::Library);
            if (set.charts && settings.library && settings.floor)
                ways.push_back(Graphs::None);
            // Each way first in one run, last in the next.
            if (run % 2 == 0)
                std::reverse(ways.begin(), ways.end());
            for (const Graphs graphs : ways) {
                figures[s][graphs].push_back(measureSet(appData, settings, set, graphs, statusCount));
                printSet(set, graphs, figures[s][graphs].back());
            }
            if (ways.size() > 1) {
                const double library = figures[s][Graphs::Library].back().cpuShare;
                std::printf("%-30s CPU %.2f of that with the library's graphs", set.name.c_str(),
                            figures[s][Graphs::Charts].back().cpuShare / library);
                if (settings.floor)
                    std::printf(", with no graph drawn %.2f", figures[s][Graphs::None].back().cpuShare / library);
                std::printf("\n");
            }
        }

        if (counting) {
            std::string problem;
            const std::map<std::string, Instructions> counted = countInstructions(appData, settings, &problem);
            if (counted.empty()) {
                allMet = false;
                std::printf("instructions per replot: MISSED: %s\n", problem.c_str());
            }
            for (const auto &[view, count] : counted) {
                instructions[view].push_back(count);
                std::printf("%-18s instructions per replot: %.2f M with its own graphs, %.2f M with the library's: "
                            "%.2f (target <= %.1f): %-6s  [with no graph drawn %.2f M: the graphs' drawing alone "
                            "%.2f of the library's]\n",
                            view.c_str(), count.charts / 1e6, count.library / 1e6, count.ratio(),
                            InstructionRatioTarget, verdict(count.ratio() <= InstructionRatioTarget), count.none / 1e6,
                            (count.charts - count.none) / (count.library - count.none));
            }
        }
        std::fflush(stdout);
    }

    // Each target judged on the median of the runs; the statuses in every
    // run.
    std::printf("Median of %d run(s)\n", settings.runs);
    for (size_t s = 0; s < sets.size(); ++s) {
        const ViewSet &set = sets[s];
        std::vector<double> cpu;
        std::vector<double> wakes;
        for (const Figures &f : figures[s][Graphs::Charts]) {
            cpu.push_back(f.cpuShare);
            wakes.push_back(f.wakeUps);
        }
        std::printf("%-18s wake-ups %5.1f/s", set.name.c_str(), median(wakes));
        if (set.wakeUpTarget > 0) {
            const bool met = median(wakes) <= set.wakeUpTarget;
            allMet = allMet && met;
            std::printf(" (target <= %.0f): %-6s", set.wakeUpTarget, verdict(met));
        }
        std::printf("  client CPU %5.1f %% of one core", median(cpu));
        if (figures[s].count(Graphs::Library)) {
            std::vector<double> ratios;
            std::vector<double> floorRatios;
            for (size_t run = 0; run < figures[s][Graphs::Library].size(); ++run) {
                const double library = figures[s][Graphs::Library][run].cpuShare;
                ratios.push_back(figures[s][Graphs::Charts][run].cpuShare / library);
                if (figures[s].count(Graphs::None))
                    floorRatios.push_back(figures[s][Graphs::None][run].cpuShare / library);
            }
            std::printf("; CPU %.2f of that with the library's graphs", median(ratios));
            if (!floorRatios.empty())
                std::printf(" (with no graph drawn %.2f)", median(floorRatios));
        }
        std::printf("\n");
        // CPU figures mean nothing for views that were not fed.
        for (const auto &[graphs, runs] : figures[s]) {
            for (size_t run = 0; run < runs.size(); ++run) {
                const Figures &f = runs[run];
                if (f.statusesMet())
                    continue;
                allMet = false;
                std::printf("%s%s MISSED in run %zu: the views received %d statuses where the controller sends %.0f "
                            "at %.0f Hz (%.0f %%, target >= %.0f %%): the status stream stopped or fell behind\n",
                            set.name.c_str(), describe(graphs), run + 1, f.statuses, f.sent, settings.rate,
                            f.sent > 0 ? 100 * f.statuses / f.sent : 0.0, 100 * StatusShareTarget);
            }
        }
    }
    for (const auto &[view, runs] : instructions) {
        std::vector<double> ratios;
        std::vector<double> charts;
        std::vector<double> library;
        for (const Instructions &count : runs) {
            ratios.push_back(count.ratio());
            charts.push_back(count.charts);
            library.push_back(count.library);
        }
        const bool met = median(ratios) <= InstructionRatioTarget;
        allMet = allMet && met;
        std::printf("%-18s instructions per replot %.2f M, with the library's graphs %.2f M: %.2f (target <= %.1f): "
                    "%s\n",
                    view.c_str(), median(charts) / 1e6, median(library) / 1e6, median(ratios),
                    InstructionRatioTarget, verdict(met));
    }
    std::printf("%s\n", allMet ? "All targets met." : "Some targets MISSED.");
    std::fflush(stdout);
    return allMet ? 0 : 1;
}

// This build's benchmark and another's, in turn, each with the same views
// and times and without the library's graphs; the order alternates from run
// to run. Each prints a line per set that starts with its name and "CPU
// <share> %".
int compare(const Settings &settings)
{
    QStringList arguments{QStringLiteral("--runs"), QStringLiteral("1"), QStringLiteral("--without-library")};
    for (const std::string &set : settings.sets)
        arguments << QStringLiteral("--views") << QString::fromStdString(set);
    for (const auto &[option, value] : {std::make_pair("--seconds", settings.seconds),
                                        std::make_pair("--warmup", settings.warmUp),
                                        std::make_pair("--settle", settings.settle),
                                        std::make_pair("--rate", settings.rate)})
        arguments << QString::fromLatin1(option) << QString::number(value);
    const QString builds[2] = {QCoreApplication::applicationFilePath(), settings.compareWith};
    const char *const names[2] = {"this build", "the other"};
    std::printf("%s against %s, %d run(s) each, in turn: %s\n", qPrintable(builds[0]), qPrintable(builds[1]),
                settings.runs, qPrintable(arguments.join(QLatin1Char(' '))));
    std::fflush(stdout);

    const QRegularExpression setLine(QStringLiteral("^(\\S+)\\s+CPU\\s+([0-9.]+) %"));
    std::vector<std::string> order; // of the sets, as printed
    std::map<std::string, std::vector<double>> shares[2];
    for (int run = 1; run <= settings.runs; ++run) {
        for (const int b : {run % 2 ? 0 : 1, run % 2 ? 1 : 0}) {
            QProcess benchmark;
            benchmark.setProcessChannelMode(QProcess::MergedChannels);
            benchmark.start(builds[b], arguments);
            benchmark.waitForFinished(-1);
            const QString output = QString::fromLocal8Bit(benchmark.readAll());
            std::printf("run %d, %s:", run, names[b]);
            int found = 0;
            for (const QString &line : output.split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch match = setLine.match(line);
                if (!match.hasMatch())
                    continue;
                const std::string set = match.captured(1).toStdString();
                if (std::find(order.begin(), order.end(), set) == order.end())
                    order.push_back(set);
                shares[b][set].push_back(match.captured(2).toDouble());
                std::printf(" %s %s %%", set.c_str(), qPrintable(match.captured(2)));
                ++found;
            }
            std::printf("\n");
            std::fflush(stdout);
            if (found == 0) {
                std::fprintf(stderr, "veltrane-view-benchmark: %s measured nothing:\n%s\n", qPrintable(builds[b]),
                             qPrintable(output.right(4000)));
                return 3;
            }
        }
    }
    std::printf("%-18s %-24s %-24s %s\n", "set", "this build: median", "the other: median", "ratio of the medians");
    for (const std::string &set : order) {
        const double mine = median(shares[0][set]);
        const double theirs = median(shares[1][set]);
        std::printf("%-18s %5.1f %%                  %5.1f %%                  %.2f\n", set.c_str(), mine, theirs,
                    theirs > 0 ? mine / theirs : 0.0);
    }
    std::fflush(stdout);
    return 0;
}

int soak(const QSharedPointer<AppData> &appData, const Settings &settings)
{
    const double duration = settings.soakMinutes * 60;
    // Growth counts from the first 5 minutes on (from half-way in a
    // shorter run).
    const double baselineAt = std::min(300.0, duration / 2);
    StatusCount statusCount(appData);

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
    std::printf("%8s %10s %8s %10s %10s %s\n", "time s", "RSS MB", "threads", "CPU %", "statuses %", "third window");
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    double nextSample = 0;
    double nextCycle = settings.cycleSeconds;
    int64_t lastCpu = processCpuUs();
    double lastSampleAt = 0;
    long baselineRss = -1, baselineThreads = -1, maxRss = -1, maxThreads = -1;
    long firstRss = -1;
    double fewestStatuses = 100; // % of those sent, in a sample
    double fewestAt = -1;
    statusCount.take();
    while (true) {
        const double now = clock.nsecsElapsed() / 1e9;
        if (now >= nextSample) {
            const int64_t cpu = processCpuUs();
            const double share = now > lastSampleAt ? 100 * (cpu - lastCpu) / 1e6 / (now - lastSampleAt) : 0;
            const int statuses = statusCount.take();
            // The first sample ends no interval.
            const bool judged = now - lastSampleAt >= settings.sampleSeconds / 2;
            const double sent = settings.rate * (now - lastSampleAt);
            const double statusShare = judged ? 100 * statuses / sent : 100;
            if (judged && statusShare < fewestStatuses) {
                fewestStatuses = statusShare;
                fewestAt = now;
            }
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
            std::printf("%8.0f %10.1f %8ld %10.1f %10s %d\n", now, rss / 1024.0, threads, share,
                        judged ? QByteArray::number(statusShare, 'f', 0).constData() : "-",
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
    const bool statusesMet = fewestStatuses >= 100 * StatusShareTarget;
    const int problems = loggedProblems.load();
    std::printf("RSS: %.1f MB at the start, %.1f MB after %.0f s, at most %.1f MB later: growth %.1f MB "
                "(target <= 10): %s\n",
                firstRss / 1024.0, baselineRss / 1024.0, baselineAt, maxRss / 1024.0, growthMb, verdict(rssMet));
    std::printf("threads: %ld after %.0f s, at most %ld later (target: no growth): %s\n", baselineThreads,
                baselineAt, maxThreads, verdict(threadsMet));
    if (statusesMet)
        std::printf("statuses: at least %.0f %% of those sent in every sample (target >= %.0f %%): met\n",
                    fewestStatuses, 100 * StatusShareTarget);
    else
        std::printf("statuses: %.0f %% of those sent in the sample at %.0f s (target >= %.0f %% in every sample): "
                    "MISSED: the status stream stopped or fell behind\n",
                    fewestStatuses, fewestAt, 100 * StatusShareTarget);
    std::printf("warnings and errors logged: %d (target 0): %s\n", problems, verdict(problems == 0));
    return rssMet && threadsMet && statusesMet && problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, &settings)) {
        usage();
        return 2;
    }
    if (!settings.compareWith.isEmpty()) {
        QCoreApplication app(argc, argv);
        return compare(settings);
    }
    QTemporaryDir settingsDir;
    if (!settings.countFrom.isEmpty()) {
        QApplication app(argc, argv);
        setUpClient(app, settingsDir);
        return countReplots(settings);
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

    QApplication app(argc, argv);
    // Counted from here: what the platform says while it starts (such as
    // Qt's note on an unset XDG_RUNTIME_DIR) is the machine's, not the
    // client's.
    defaultHandler = qInstallMessageHandler(countingHandler);
    setUpClient(app, settingsDir);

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

    const int result = settings.soakMinutes > 0 ? soak(appData, settings) : measure(appData, settings);

    appData->shutdown();
    shared->quit = true;
    waitpid(controller, nullptr, 0);
    return result;
}
