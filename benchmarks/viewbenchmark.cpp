// The operator's views against a controller streaming status at 100 Hz. The
// simulated controller runs in a child process, so the CPU time measured
// here (getrusage of this process, all threads) is the client's alone.
//
// Measuring (the default): after a warm-up that fills the status history,
// each set of views in turn gets its control windows, shown side by side,
// and is measured for a while: the client's CPU per second of wall time,
// the longest event the GUI thread handled and how often the GUI thread
// woke. Then a standard view is resized step by step, and each dial's first
// paint at each new size is timed (the target holds for the median).
//
// Every figure holds on any machine through ratios measured in the same
// run. A fixed single-thread workload is timed before and after each set;
// each time and share is printed as measured and scaled to the reference
// speed (the workload's time on the reference machine), and the targets are
// judged on the scaled figures. The chart views are measured once more with
// QCustomPlot's own graphs drawing the same data at the same sizes, and
// judged on their share against that.
//
// With --runs N all of it is repeated N times after the one warm-up, and
// each target is judged on the median of the runs. The statuses the views
// received while measured are counted too: a set that got fewer than 90 %
// of those the controller sends at its rate, in any run, is a miss whatever
// its CPU figures (a stream that stopped or never started costs nothing).
// The program exits with 1 when any target was missed (2 for wrong
// arguments, 3 when it cannot start).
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

#include "nv-status.pb.h"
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

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

const char *const User = "bench";
const char *const Password = "bench-password";

// The reference workload's CPU time on the reference machine: one whose
// speed check (benchmarks/README.md) gives 0.093 s. Shares and times are
// scaled by it over the workload's time in the same run.
constexpr double ReferenceWorkloadMs = 24.0;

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
    bool workloadOnly = false;     // print the reference workload's time and end
    bool library = true;           // the chart views measured with the library's graphs too
    bool floor = false;            // and with no graph drawn at all
};

// A set of views, one control window each.
struct ViewSet
{
    std::string name;
    std::vector<int> views;
    double cpuTarget; // % of one core, scaled to the reference speed
    bool charts;      // measured again with the library's own graphs
};

const double StallTargetMs = 20;
const double DialPaintTargetMs = 2;
const double StatusShareTarget = 0.9;  // of the statuses sent while measured
const double LibraryShareTarget = 0.6; // the chart views' share against the library's graphs

// The views the control window lists (each alone), the stream alone and
// the standard view beside the tracking view.
std::vector<ViewSet> viewSets()
{
    std::vector<ViewSet> sets{{"none", {}, 15, false}};
    for (const ControlWindow::ViewType &type : ControlWindow::viewTypes()) {
        if (type.name.isEmpty())
            continue;
        const std::string name = type.name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')).toStdString();
        const bool charts = type.index == ControlWindow::VI_Tracking || type.index == ControlWindow::VI_MotionTuning;
        const double target = type.index == ControlWindow::VI_Standard ? 7.5 : charts ? 12 : 15;
        sets.push_back({name, {type.index}, target, charts});
    }
    sets.push_back({"standard+tracking", {ControlWindow::VI_Standard, ControlWindow::VI_Tracking}, 16, false});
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

int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A fixed piece of single-thread work of the kinds the client does: a
// picture drawn with antialiasing (discs, lines, text), numbers formatted,
// a full status written and read. Its CPU time (the median of five) tells
// how fast this machine runs such work now.
double workloadMs()
{
    StatusProto::Status status;
    status.set_time(1700000000000);
    for (int a = 0; a < 2; ++a) {
        StatusProto::AxisStatus *axis = status.add_axis();
        axis->set_positionactual(12.5 + a);
        axis->set_velocityactual(0.25);
        axis->set_currentactual(1.5);
    }
    for (int c = 0; c < 16; ++c) {
        StatusProto::TrackChannelStatus *channel = status.mutable_track()->add_channels();
        channel->set_channel(c);
        channel->set_frequencyband("S-Band");
        channel->set_frequency(2250.5 + c);
        channel->set_rssi(-60.25 + c);
        channel->mutable_error()->set_az(0.01 * c);
        channel->mutable_error()->set_el(-0.02 * c);
    }
    QImage image(320, 320, QImage::Format_ARGB32_Premultiplied);
    auto once = [&] {
        const int64_t start = threadCpuNs();
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::darkBlue, 1.5));
            for (int i = 0; i < 120; ++i) {
                painter.setBrush(QColor::fromHsv(i * 3, 200, 220, 160));
                painter.drawEllipse(QPointF(160 + 90 * std::cos(i * 0.3), 160 + 90 * std::sin(i * 0.3)), 30, 30);
            }
            for (int i = 0; i < 800; ++i)
                painter.drawLine(QPointF(i % 320, 0), QPointF(320 - i % 320, 320));
            for (int i = 0; i < 80; ++i)
                painter.drawText(QPointF(10 + 150 * (i % 2), 8 * (i / 2)), QString::number(i * 1.25, 'f', 3));
        }
        double sum = 0;
        for (int i = 0; i < 8000; ++i)
            sum += QString::number(i * 0.001, 'f', 3).size();
        std::string bytes;
        StatusProto::Status read;
        for (int i = 0; i < 600; ++i) {
            status.mutable_axis(0)->set_positionactual(i * 0.1);
            status.SerializeToString(&bytes);
            read.ParseFromString(bytes);
            sum += read.axis(0).positionactual();
        }
        volatile double keep = sum;
        (void)keep;
        return (threadCpuNs() - start) / 1e6;
    };
    once();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    return times[2];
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
        } else if (option == "--stop-stream" && hasValue) {
            settings->stopStreamAfter = std::atof(argv[++i]);
            if (!(settings->stopStreamAfter >= 0))
                return false;
        } else if (option == "--workload") {
            settings->workloadOnly = true;
        } else if (option == "--without-library") {
            settings->library = false;
        } else if (option == "--floor") {
            settings->floor = true;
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
                 "       veltrane-view-benchmark --soak [MINUTES (60)] [--sample S (30)] [--cycle S (60)] [--rate HZ] "
                 "[--stop-stream S]\n"
                 "       veltrane-view-benchmark --workload\n"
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

// Each strip chart draws its lines with QCustomPlot's own graphs (adaptive
// sampling, the library's line) of the same data in the same pens; the
// charts' graphs are hidden and go on setting the time window and the value
// range (which then also looks at the library's graphs, the same data).
void drawWithLibraryGraphs(const std::vector<std::unique_ptr<ControlWindow>> &windows)
{
    for (QCustomPlot *plot : chartPlots(windows)) {
        const int count = plot->graphCount();
        for (int i = 0; i < count; ++i) {
            QCPGraph *chart = plot->graph(i);
            QCPGraph *library = plot->addGraph(chart->keyAxis(), chart->valueAxis());
            library->setPen(chart->pen());
            library->setAntialiased(chart->antialiased());
            library->setData(chart->data());
            chart->setVisible(false);
        }
    }
}

// Nothing of the strip charts' lines is drawn: what the chart views cost
// whatever draws their graphs (the graphs hidden still set the time window
// and the value range).
void drawNoGraphs(const std::vector<std::unique_ptr<ControlWindow>> &windows)
{
    for (QCustomPlot *plot : chartPlots(windows)) {
        for (int i = 0; i < plot->graphCount(); ++i)
            plot->graph(i)->setVisible(false);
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
    double cpuShare = 0;       // measured
    double workloadMs = 0;     // the reference workload before and after, the mean
    double longestEventMs = 0; // CPU
    double longestWallMs = 0;
    std::string longestEvent;
    int statuses = 0; // received while measured
    double sent = 0;  // what the controller sends at its rate meanwhile
    double wakeUps = 0;   // of the GUI thread, per second
    double replots = 0;   // of the strip charts, per second measured
    int replotsTotal = 0; // from the windows' opening to their closing
    double drawingShare = 0; // the GUI thread's CPU in the charts' replots, % of wall time
    bool statusesMet() const { return statuses >= StatusShareTarget * sent; }
    // To the reference speed.
    double scale() const { return workloadMs > 0 ? ReferenceWorkloadMs / workloadMs : 1; }
    double scaledShare() const { return cpuShare * scale(); }
    double scaledLongestMs() const { return longestEventMs * scale(); }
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

// What draws the chart views' lines.
enum class Graphs { Charts, Library, None };

// One set of views, measured.
Figures measureSet(TimedApplication &app, const QSharedPointer<AppData> &appData, const Settings &settings,
                   const ViewSet &set, Graphs graphs, StatusCount &statuses)
{
    Figures f;
    const double workloadBefore = workloadMs();
    std::vector<std::unique_ptr<ControlWindow>> windows = openWindows(appData, set.views);
    if (graphs == Graphs::Library)
        drawWithLibraryGraphs(windows);
    else if (graphs == Graphs::None)
        drawNoGraphs(windows);
    // The charts' replots: how many, and the GUI thread's CPU time in them
    // (drawing the plots into their buffers; the repaints that show the
    // buffers follow apart).
    int replots = 0;
    int64_t replotStartNs = 0;
    int64_t replotNs = 0;
    QObject counting;
    for (QCustomPlot *plot : chartPlots(windows)) {
        QObject::connect(plot, &QCustomPlot::beforeReplot, &counting,
                         [&replotStartNs] { replotStartNs = threadCpuNs(); });
        QObject::connect(plot, &QCustomPlot::afterReplot, &counting, [&] {
            ++replots;
            replotNs += threadCpuNs() - replotStartNs;
        });
    }
    runEventsFor(settings.settle);

    app.startMeasuring();
    statuses.take();
    const int replots0 = replots;
    const int64_t replotNs0 = replotNs;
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
    f.replots = (replots - replots0) / wallSeconds;
    f.drawingShare = 100 * (replotNs - replotNs0) / 1e9 / wallSeconds;
    app.stopMeasuring();
    f.replotsTotal = replots;
    closeWindows(windows);
    f.workloadMs = (workloadBefore + workloadMs()) / 2;

    f.cpuShare = 100 * cpuSeconds / wallSeconds;
    f.longestEventMs = app.longestCpuNs / 1e6;
    f.longestWallMs = app.longestWallNs / 1e6;
    f.longestEvent = app.longestEventName;
    f.sent = settings.rate * wallSeconds;
    return f;
}

void printSet(const std::string &name, const ViewSet &set, const Figures &f, const Figures *library)
{
    std::printf("%-30s CPU %5.1f %% measured, %5.1f %% scaled (target < %.1f): %-6s  longest GUI-thread event "
                "%5.2f ms CPU, %5.2f ms scaled (target < %.0f): %-6s  statuses %d of %.0f sent (target >= %.0f %%): "
                "%-6s  [workload %.1f ms, reference %.1f ms; %.0f wake-ups/s; ",
                name.c_str(), f.cpuShare, f.scaledShare(), set.cpuTarget, library ? "" : verdict(f.scaledShare() < set.cpuTarget),
                f.longestEventMs, f.scaledLongestMs(), StallTargetMs, verdict(f.scaledLongestMs() < StallTargetMs),
                f.statuses, f.sent, 100 * StatusShareTarget, verdict(f.statusesMet()), f.workloadMs,
                ReferenceWorkloadMs, f.wakeUps);
    if (f.replots > 0)
        std::printf("charts' drawing %.1f %% scaled, %.0f replots/s, %d in all; ", f.drawingShare * f.scale(),
                    f.replots, f.replotsTotal);
    std::printf("%s; %.1f ms wall]\n", f.longestEvent.c_str(), f.longestWallMs);
    std::fflush(stdout);
}

int measure(TimedApplication &app, const QSharedPointer<AppData> &appData, const Settings &settings)
{
    StatusCount statusCount(appData);

    std::vector<ViewSet> sets;
    for (const ViewSet &set : viewSets()) {
        if (settings.sets.empty()
            || std::find(settings.sets.begin(), settings.sets.end(), set.name) != settings.sets.end())
            sets.push_back(set);
    }

    std::printf("Statuses at %.0f Hz, %.1f s warm-up; per set of views %.1f s to settle, %.1f s measured, %d run(s) "
                "(%s, %u CPUs); reference workload %.1f ms\n",
                settings.rate, settings.warmUp, settings.settle, settings.seconds, settings.runs,
                qPrintable(QGuiApplication::platformName()), std::thread::hardware_concurrency(),
                ReferenceWorkloadMs);
    runEventsFor(settings.warmUp);

    // Per set, the figures of each run (and of the library's graphs for the
    // chart views); the dial paints' scaled median of each run.
    std::vector<std::vector<Figures>> figures(sets.size());
    std::vector<std::vector<Figures>> libraryFigures(sets.size());
    std::vector<std::vector<Figures>> floorFigures(sets.size());
    std::vector<double> paintMedians;
    for (int run = 1; run <= settings.runs; ++run) {
        if (settings.runs > 1)
            std::printf("Run %d\n", run);
        for (size_t s = 0; s < sets.size(); ++s) {
            const ViewSet &set = sets[s];
            figures[s].push_back(measureSet(app, appData, settings, set, Graphs::Charts, statusCount));
            printSet(set.name, set, figures[s].back(), nullptr);
            if (!set.charts || !settings.library)
                continue;
            libraryFigures[s].push_back(measureSet(app, appData, settings, set, Graphs::Library, statusCount));
            const Figures &charts = figures[s].back();
            const Figures &library = libraryFigures[s].back();
            printSet(set.name + ", library's graphs", set, library, &library);
            const double ratio = charts.scaledShare() / library.scaledShare();
            std::printf("%-30s %.2f of the CPU with the library's graphs (target <= %.1f): %s  [the charts' drawing "
                        "%.2f of the library's]\n",
                        set.name.c_str(), ratio, LibraryShareTarget, verdict(ratio <= LibraryShareTarget),
                        charts.drawingShare * charts.scale() / (library.drawingShare * library.scale()));
            if (!settings.floor)
                continue;
            floorFigures[s].push_back(measureSet(app, appData, settings, set, Graphs::None, statusCount));
            const Figures &none = floorFigures[s].back();
            printSet(set.name + ", no graph drawn", set, none, &none);
            std::printf("%-30s with no graph drawn %.2f of the CPU with the library's graphs: the least any drawing "
                        "of the graphs reaches\n",
                        set.name.c_str(), none.scaledShare() / library.scaledShare());
        }

        // A standard view resized step by step, as the operator drags its
        // edge: each dial's first paint at each new size.
        const double workloadBefore = workloadMs();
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
        const double workload = (workloadBefore + workloadMs()) / 2;
        std::vector<int64_t> paints = app.dialPaintsNs;
        std::sort(paints.begin(), paints.end());
        const double longestPaintMs = paints.empty() ? 0 : paints.back() / 1e6;
        const double medianPaintMs = paints.empty() ? 2 * DialPaintTargetMs : paints[paints.size() / 2] / 1e6;
        const double scaledPaintMs = medianPaintMs * ReferenceWorkloadMs / workload;
        paintMedians.push_back(scaledPaintMs);
        std::printf("dial's first paint after a resize: median %.2f ms CPU measured, %.2f ms scaled (target < %.0f): "
                    "%-6s  [workload %.1f ms; longest %.2f ms; %zu paints]\n",
                    medianPaintMs, scaledPaintMs, DialPaintTargetMs, verdict(scaledPaintMs < DialPaintTargetMs),
                    workload, longestPaintMs, paints.size());
        std::fflush(stdout);
    }

    // Each target judged on the median of the runs.
    bool allMet = true;
    std::printf("Median of %d run(s), scaled to the reference speed\n", settings.runs);
    for (size_t s = 0; s < sets.size(); ++s) {
        std::vector<double> cpu;
        std::vector<double> longest;
        std::vector<double> ratios;
        std::vector<double> floorRatios;
        for (size_t run = 0; run < figures[s].size(); ++run) {
            cpu.push_back(figures[s][run].scaledShare());
            longest.push_back(figures[s][run].scaledLongestMs());
            if (run < libraryFigures[s].size())
                ratios.push_back(figures[s][run].scaledShare() / libraryFigures[s][run].scaledShare());
            if (run < floorFigures[s].size())
                floorRatios.push_back(floorFigures[s][run].scaledShare() / libraryFigures[s][run].scaledShare());
        }
        const double cpuMedian = median(cpu);
        const double longestMedian = median(longest);
        const bool cpuMet = cpuMedian < sets[s].cpuTarget;
        const bool stallMet = longestMedian < StallTargetMs;
        allMet = allMet && cpuMet && stallMet;
        std::printf("%-18s client CPU %5.1f %% of one core (target < %.1f): %-6s  longest GUI-thread event "
                    "%5.2f ms CPU (target < %.0f): %s",
                    sets[s].name.c_str(), cpuMedian, sets[s].cpuTarget, verdict(cpuMet), longestMedian,
                    StallTargetMs, verdict(stallMet));
        if (!ratios.empty()) {
            const double ratio = median(ratios);
            const bool ratioMet = ratio <= LibraryShareTarget;
            allMet = allMet && ratioMet;
            std::printf("  against the library's graphs %.2f (target <= %.1f): %s", ratio, LibraryShareTarget,
                        verdict(ratioMet));
        }
        if (!floorRatios.empty())
            std::printf(" (with no graph drawn %.2f)", median(floorRatios));
        std::printf("\n");
    }
    const double paintMedian = median(paintMedians);
    const bool paintMet = paintMedian < DialPaintTargetMs;
    allMet = allMet && paintMet;
    std::printf("dial's first paint after a resize: median %.2f ms CPU (target < %.0f): %s\n", paintMedian,
                DialPaintTargetMs, verdict(paintMet));
    // CPU figures mean nothing for views that were not fed: every run
    // counts.
    for (size_t s = 0; s < sets.size(); ++s) {
        for (const std::vector<Figures> *measured : {&figures[s], &libraryFigures[s], &floorFigures[s]}) {
            for (size_t run = 0; run < measured->size(); ++run) {
                const Figures &f = (*measured)[run];
                if (f.statusesMet())
                    continue;
                allMet = false;
                std::printf("%s%s MISSED in run %zu: the views received %d statuses where the controller sends %.0f "
                            "at %.0f Hz (%.0f %%, target >= %.0f %%): the status stream stopped or fell behind\n",
                            sets[s].name.c_str(),
                            measured == &figures[s]          ? ""
                            : measured == &libraryFigures[s] ? " (library's graphs)"
                                                             : " (no graph drawn)",
                            run + 1,
                            f.statuses, f.sent, settings.rate, f.sent > 0 ? 100 * f.statuses / f.sent : 0.0,
                            100 * StatusShareTarget);
            }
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
    if (settings.workloadOnly) {
        QApplication app(argc, argv);
        std::printf("reference workload: %.2f ms (reference machine %.1f ms)\n", workloadMs(), ReferenceWorkloadMs);
        return 0;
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
