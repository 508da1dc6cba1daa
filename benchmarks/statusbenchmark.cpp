// Status stream throughput, in one run:
//   (a) a bare gRPC reader of GetStatus (the generated stub's blocking
//       reader): what the transport delivers here;
//   (b) the client's pipeline: StatusClientService's subscription on the
//       completion-queue thread, the batches AppData hands to the GUI
//       thread (at most one every 33 ms), and StatusModel::onStatus with
//       its history;
//   (c) StatusModel::onStatus alone, called in a loop.
// The simulated controller runs in a child process, so that the CPU time
// measured here (getrusage of this process) is the client side's only. It
// pushes full statuses (two axes, sixteen channels) as fast as the reader
// takes them: at most `window` statuses ahead of the last one consumed, so
// that a run measures throughput rather than a growing backlog (the client
// has no flow control beyond gRPC's, and its batches none at all). The
// window holds more than the transport delivers in two batches' time: a
// smaller one would have the producer wait for each batch.

#include "benchmarksupport.h"
#include "controllersim.h"

#include "nv-auth.grpc.pb.h"
#include "nv-status.grpc.pb.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "service/servicemanager.h"
#include "state/appdata.h"
#include "state/statusmodel.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>
#include <new>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace Veltrane;
using namespace Veltrane::Bench;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
using Clock = std::chrono::steady_clock;

namespace {

const char *const User = "bench";
const char *const Password = "bench-password";
constexpr int Channels = 16;
// The client's completion-queue thread, as the kernel names it (15 characters).
const char *const QueueThreadName = "Veltrane::Grpc:";

// Between this process and the controller's, in shared memory.
struct Shared
{
    enum State { Idle, Run, Quit };
    std::atomic<int> port{0};
    std::atomic<int> state{Idle};
    std::atomic<uint64_t> published{0}; // statuses that reached a stream
    std::atomic<uint64_t> consumed{0};  // statuses the measured reader took
    std::atomic<int64_t> controllerCpuUs{0};
    // The producer sleeps on wake (a futex) while the window is full, until
    // the reader has taken half of it.
    std::atomic<int> producerWaiting{0};
    std::atomic<uint32_t> wake{0};
    uint64_t window = 4096;

    uint64_t lowWater() const { return window / 2; }

    // The reader took one status.
    void took()
    {
        const uint64_t taken = consumed.fetch_add(1) + 1;
        if (producerWaiting.load() && published.load() - taken <= lowWater() && producerWaiting.exchange(0)) {
            wake.fetch_add(1);
            syscall(SYS_futex, &wake, FUTEX_WAKE, 1, nullptr, nullptr, 0);
        }
    }

    void waitForRoom()
    {
        const uint32_t seen = wake.load();
        producerWaiting = 1;
        if (published.load() - consumed.load() > lowWater()) {
            const timespec timeout{0, 10 * 1000 * 1000};
            syscall(SYS_futex, &wake, FUTEX_WAIT, seen, &timeout, nullptr, 0);
        }
        producerWaiting = 0;
    }
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex word");

struct Settings
{
    double seconds = 3;
    uint64_t window = 4096;
    double warmUp = 0.5;
};

int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// CPU time of this process's threads whose name starts with prefix, from
// /proc (clock ticks, so about 10 ms resolution).
int64_t threadsCpuUs(const std::string &prefix)
{
    const long ticks = sysconf(_SC_CLK_TCK);
    int64_t total = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream commFile(task + "/comm");
        std::string comm;
        std::getline(commFile, comm);
        if (comm.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::ifstream statFile(task + "/stat");
        std::string stat;
        std::getline(statFile, stat);
        // Fields after the ")" that ends the name: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        int64_t utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoll(field);
            else if (i == 15)
                stime = std::stoll(field);
        }
        total += (utime + stime) * 1000000 / ticks;
    }
    closedir(dir);
    return total;
}

// CPUs this process may run on, as nproc counts them.
int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- the controller's process -----------------------------------------------

[[noreturn]] void runController(Shared *shared, const Settings &settings)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    ControllerSimOptions options;
    options.username = User;
    options.password = Password;
    options.channels = Channels;
    options.rateHz = 0; // pushed below, as fast as the reader takes them
    ControllerSim sim(options);
    if (!sim.start())
        _exit(3);
    shared->port = std::stoi(sim.address().substr(sim.address().rfind(':') + 1));

    uint64_t loops = 0;
    int state = Shared::Idle;
    while ((state = shared->state.load()) != Shared::Quit) {
        if ((++loops & 255) == 0)
            shared->controllerCpuUs = processCpuUs();
        if (state != Shared::Run) {
            shared->controllerCpuUs = processCpuUs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (shared->published.load() - shared->consumed.load() >= settings.window) {
            shared->waitForRoom();
            shared->controllerCpuUs = processCpuUs();
        } else if (sim.publish() > 0) {
            shared->published.fetch_add(1);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100)); // no stream yet
        }
    }
    sim.stop();
    _exit(0);
}

// --- measurements -------------------------------------------------------------

struct Result
{
    uint64_t statuses = 0;
    double seconds = 0;
    int64_t cpuUs = 0;
    int64_t controllerCpuUs = 0;
    int64_t mainThreadCpuUs = 0;  // the reader (a) or the GUI thread (b)
    int64_t queueThreadCpuUs = 0; // the client's completion-queue thread (b)

    double busy(int64_t threadCpuUs) const { return threadCpuUs / (seconds * 1e6); }

    double rate() const { return statuses / seconds; }
    double cpuPerStatus() const { return double(cpuUs) / statuses; }
    double controllerCpuPerStatus() const { return double(controllerCpuUs) / statuses; }
};

// Measures from here on: call begin() after the warm-up, end() after the run.
struct Meter
{
    explicit Meter(Shared *s) : shared(s) {}

    void begin(uint64_t statuses)
    {
        startCount = statuses;
        startTime = Clock::now();
        startCpu = processCpuUs();
        startControllerCpu = shared->controllerCpuUs.load();
        startMainCpu = threadCpuNs() / 1000;
        startQueueCpu = threadsCpuUs(QueueThreadName);
    }

    Result end(uint64_t statuses)
    {
        Result result;
        result.seconds = since(startTime);
        result.cpuUs = processCpuUs() - startCpu;
        result.mainThreadCpuUs = threadCpuNs() / 1000 - startMainCpu;
        result.queueThreadCpuUs = threadsCpuUs(QueueThreadName) - startQueueCpu;
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // its next sample
        result.controllerCpuUs = shared->controllerCpuUs.load() - startControllerCpu;
        result.statuses = statuses - startCount;
        return result;
    }

    Shared *shared;
    uint64_t startCount = 0;
    Clock::time_point startTime;
    int64_t startCpu = 0;
    int64_t startControllerCpu = 0;
    int64_t startMainCpu = 0;
    int64_t startQueueCpu = 0;
};

// Starts a run: the controller is idle, so nothing is in flight.
void startRun(Shared *shared)
{
    shared->consumed = shared->published.load();
    shared->state = Shared::Run;
}

grpc::ChannelArguments clientArguments()
{
    // As the client's channel sets them.
    grpc::ChannelArguments arguments;
    arguments.SetInt("grpc.keepalive_time_ms", 1000);
    arguments.SetInt("grpc.keepalive_timeout_ms", 5000);
    arguments.SetInt("grpc.max_reconnect_backoff_ms", 1000);
    return arguments;
}

bool bareReader(Shared *shared, const Settings &settings, const std::string &address, Result *result,
                size_t *messageBytes)
{
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = TestPki::trusted().caCertPem();
    const auto channel = grpc::CreateCustomChannel(address, grpc::SslCredentials(tls), clientArguments());
    const auto auth = Auth::GrpcService::NewStub(channel);
    const auto status = StatusProto::GrpcService::NewStub(channel);

    Auth::LoginRequest login;
    login.set_username(User);
    login.set_password(Password);
    Auth::LoginReply loginReply;
    grpc::ClientContext loginContext;
    if (!auth->Login(&loginContext, login, &loginReply).ok() || loginReply.status().code() != Success)
        return false;
    Auth::AccessReply access;
    grpc::ClientContext accessContext;
    if (!auth->RefreshAccessToken(&accessContext, loginReply.token(), &access).ok())
        return false;

    grpc::ClientContext context;
    context.AddMetadata("accesstoken", access.token().token());
    const auto reader = status->GetStatus(&context, StatusProto::StatusRequest());

    StatusProto::Status message;
    uint64_t count = 0;
    Meter meter(shared);
    startRun(shared);
    const Clock::time_point start = Clock::now();
    while (since(start) < settings.warmUp && reader->Read(&message)) {
        shared->took();
        ++count;
    }
    meter.begin(count);
    const Clock::time_point measured = Clock::now();
    while (since(measured) < settings.seconds && reader->Read(&message)) {
        shared->took();
        ++count;
    }
    *result = meter.end(count);
    *messageBytes = message.ByteSizeLong();

    shared->state = Shared::Idle;
    context.TryCancel();
    while (reader->Read(&message)) {
    }
    reader->Finish();
    return result->statuses > 0;
}

// The GUI thread as in the application: asleep in its event loop until
// something arrives.
bool clientPipeline(Shared *shared, const Settings &settings, const std::string &address, Result *result)
{
    // The client reads "ca.crt" from its working directory.
    QTemporaryDir dir;
    TestPki::trusted().writeCaCert(dir.filePath(QStringLiteral("ca.crt")).toStdString());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    auto appData = QSharedPointer<AppData>::create();
    auto auth = QSharedPointer<AuthClientService>::create(appData);
    auto status = QSharedPointer<StatusClientService>::create(appData);
    appData->serviceManager().toStrongRef()->registerService(auth);
    appData->serviceManager().toStrongRef()->registerService(status);

    bool ok = false;
    appData->channel()->connectToHost(QString::fromStdString(address));
    if (waitFor([&] { return appData->channel()->isConnected(); }, 10) && !auth->login(User, Password)
        && !auth->refreshAccessToken()) {
        uint64_t count = 0;
        // The count's connection ends with this block: the disconnection
        // after it resets the status model, which emits statusReceived.
        QObject counting;
        QObject::connect(appData->statusModel().data(), &StatusModel::statusReceived, &counting, [&] {
            shared->took();
            ++count;
        });
        appData->channel()->restartAsyncStreams(); // as after a log-in
        count = 0; // the reset's own default status

        Meter meter(shared);
        startRun(shared);
        runEventsFor(settings.warmUp);
        meter.begin(count);
        runEventsFor(settings.seconds);
        *result = meter.end(count);
        shared->state = Shared::Idle;
        appData->channel()->stopAsyncStreams();
        runEventsFor(0.2);
        ok = result->statuses > 0;
    }
    appData->channel()->disconnectFromHost();
    status.reset();
    auth.reset();
    appData.reset();
    QDir::setCurrent(previous);
    return ok;
}

// (c): the model alone, on statuses 1 ms apart (a 1 kHz stream), long enough
// for the 30 s history window to fill and slide.
double modelAlone(int calls)
{
    ControllerSimOptions options;
    options.channels = Channels;
    options.rateHz = 0;
    ControllerSim sim(options); // not started: only its statuses
    std::vector<StatusProto::Status> statuses;
    for (int i = 0; i < 1024; ++i)
        statuses.push_back(sim.status());

    StatusModel model;
    const int64_t t0 = statuses.front().time();
    const int64_t cpu = threadCpuNs();
    for (int i = 0; i < calls; ++i) {
        StatusProto::Status &status = statuses[static_cast<size_t>(i) & 1023];
        status.set_time(t0 + i);
        model.onStatus(status);
    }
    return (threadCpuNs() - cpu) / 1000.0 / calls;
}

bool parseArguments(int argc, char **argv, Settings *settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds" && i + 1 < argc)
            settings->seconds = std::atof(argv[++i]);
        else if (option == "--window" && i + 1 < argc)
            settings->window = std::strtoull(argv[++i], nullptr, 10);
        else
            return false;
    }
    return settings->seconds > 0 && settings->window > 1;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, &settings)) {
        std::fprintf(stderr, "Usage: veltrane-status-benchmark [--seconds S (3)] [--window N (4096)]\n");
        return 2;
    }

    // Certificates first (both processes use them), then the fork, before
    // either side starts gRPC or any thread.
    TestPki::trusted();
    Shared *shared = sharedWithChild<Shared>();
    if (!shared)
        return 3;
    shared->window = settings.window;
    const pid_t controller = fork();
    if (controller < 0)
        return 3;
    if (controller == 0)
        runController(shared, settings);

    QCoreApplication app(argc, argv);
    // A private settings store: the benchmark leaves the user's alone.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    for (int i = 0; i < 1000 && shared->port.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string address = "127.0.0.1:" + std::to_string(shared->port.load());

    Result bare, pipeline;
    size_t bytes = 0;
    const bool bareOk = bareReader(shared, settings, address, &bare, &bytes);
    const bool pipelineOk = bareOk && clientPipeline(shared, settings, address, &pipeline);

    shared->state = Shared::Quit;
    int exitStatus = 0;
    waitpid(controller, &exitStatus, 0);
    if (!bareOk || !pipelineOk) {
        std::fprintf(stderr, "veltrane-status-benchmark: %s run failed\n", bareOk ? "pipeline" : "bare reader");
        return 1;
    }

    const double model = modelAlone(200000);
    const double ratio = pipeline.rate() / bare.rate();

    std::printf("Status stream, %d channels, %zu-byte statuses, window %llu, %.1f s per run, nproc %d\n", Channels,
                bytes, static_cast<unsigned long long>(settings.window), settings.seconds,
                usableCpus());
    std::printf("                          statuses/s   client CPU us/status   controller CPU us/status\n");
    std::printf("(a) bare gRPC reader    %12.0f   %20.2f   %24.2f\n", bare.rate(), bare.cpuPerStatus(),
                bare.controllerCpuPerStatus());
    std::printf("(b) client pipeline     %12.0f   %20.2f   %24.2f\n", pipeline.rate(), pipeline.cpuPerStatus(),
                pipeline.controllerCpuPerStatus());
    std::printf("busiest client thread: (a) reader %.0f%%; (b) GUI thread %.0f%% (%.2f us/status), "
                "completion-queue thread %.0f%% (%.2f us/status)\n",
                100 * bare.busy(bare.mainThreadCpuUs), 100 * pipeline.busy(pipeline.mainThreadCpuUs),
                double(pipeline.mainThreadCpuUs) / pipeline.statuses, 100 * pipeline.busy(pipeline.queueThreadCpuUs),
                double(pipeline.queueThreadCpuUs) / pipeline.statuses);
    std::printf("pipeline / transport rate: %.2f (target >= 0.50): %s\n", ratio, ratio >= 0.5 ? "met" : "MISSED");
    std::printf("(c) StatusModel::onStatus alone: %.2f us CPU per status (target < 50): %s\n", model,
                model < 50 ? "met" : "MISSED");
    return 0;
}
