// A fake NI-DAQmx library: simulated devices and tasks behind the entry points
// that the NI-DAQ driver binds. Built twice: complete, and without
// "DAQmxGetDevAIPhysicalChans" (FAKE_NICAIU_PARTIAL).
#include "fakes/fakenicaiu.h"

#include "devicemanager/drivers/nidaq/nidaqmxlibrary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// Simulates NI-DAQmx devices and tasks so that a test can play the part of the hardware. The test
// scripts and inspects one shared Fake object through fakeNicaiu(), and the DAQmx functions act on
// that same object under its single mutex. A simulated call is logged first, then may be ended by
// a scripted failure, and only then changes state. A task is created, given channels, given
// callbacks and started, in that order; starting it launches a thread that turns events queued by
// acquire() and failTask() into callbacks. An analog block can be read only while its callback
// runs.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
// An entry point of the library, in its calling convention.
#define FAKE_ENTRY(type) FAKE_EXPORT type VELTRANE_STDCALL

using Library = Veltrane::Common::NiDaqmxLibrary;
using int32 = Library::int32;
using uInt32 = Library::uInt32;
using uInt64 = Library::uInt64;
using float64 = Library::float64;
using bool32 = Library::bool32;
using uInt8 = Library::uInt8;
using TaskHandle = Library::TaskHandle;

namespace {

// Status codes of the simulation.
constexpr int32 InvalidTask = -200088;
constexpr int32 InvalidChannel = -200170;
constexpr int32 InvalidDevice = -200220;
// The error codes are negative because text() returns a needed size as a positive number through
// the same int32.
constexpr int32 BufferTooSmall = -200228;
constexpr int32 NoChannels = -200478;
constexpr int32 NoData = -200284;
constexpr int32 TaskRunning = -200560;

// The channel list is kept twice: aiList is the text as given, handed back unchanged to the
// driver, and aiChannels is the same text split for looking up single names.
struct Device
{
    std::string productType;
    std::vector<std::string> aiChannels;
    std::string aiList;
};

// One callback still to be made by a task's thread. With done set, status goes to the done
// callback; otherwise block is what the every-N-samples callback may read.
struct Event
{
    bool done = false;
    int32 status = 0;
    std::vector<double> block;
};

// State of one task, guarded by Fake::mutex. It is held by shared_ptr because its thread may
// outlive its entry in the task map, as when a callback clears its own task.
struct Task
{
    // Serves as the key in Fake::tasks, as the value of the handle given to the driver, and as the
    // number in the logged "task1".
    int id = 0;
    bool started = false;
    std::vector<std::string> aiChannels;
    // The order of creation fixes each line's place in the buffers of the digital reads and
    // writes.
    std::vector<std::string> lines;
    Library::EveryNSamplesCallback everyN = nullptr;
    void *everyNData = nullptr;
    uInt32 everyNSamples = 0;
    Library::DoneCallback done = nullptr;
    void *doneData = nullptr;

    // Runs Fake::run(); not joinable when the task was started without a callback or has been
    // stopped.
    std::thread worker;
    // Waited on with Fake::mutex, and notified when an event is queued or quit is set.
    std::condition_variable wake;
    std::deque<Event> events;
    // Takes precedence over queued events: the thread leaves without delivering what is left.
    bool quit = false;
    // Lets waitIdle() see a callback whose event has already left the queue.
    bool inCallback = false;
    // The block the running every-N-samples callback may read.
    std::vector<double> block;
    // Kept apart from block so that an empty block still counts as readable during its callback.
    bool hasBlock = false;
};

// Splits at each ", ". For "Dev1/ai0, Dev1/ai1" the separator is found at 8, so the first part is
// characters 0 to 7 and the next search begins at 10; the last part runs to the end of the text. A
// text without a separator comes back as a single part.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(", ", begin);
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 2;
    }
}

// Null is logged without quotation marks, which keeps it apart from an empty string and from the
// text "null".
std::string quoted(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : std::string("null");
}

// Logs a fixed word in place of the address, which would differ from run to run and make the log
// impossible to compare.
const char *pointer(const void *p, const char *name)
{
    return p ? name : "null";
}

// The overrides lock the mutex themselves, while the helpers from call() to stopWorker() expect it
// to be held already. The mutex is not recursive, so code that holds it must not call an override.
// The members are public because the exported C functions lock and use them directly.
class Fake final : public FakeNicaiu
{
public:
    void reset() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The first entry is looked up afresh each time because stopWorker() may release the mutex
        // while it joins, and a callback still running could change the map meanwhile.
        while (!tasks.empty()) {
            // This copy keeps the task alive once its map entry is erased.
            const std::shared_ptr<Task> task = tasks.begin()->second;
            tasks.erase(tasks.begin());
            stopWorker(lock, *task);
        }
        // Cleared only after the threads have ended, so that calls made by a last callback leave
        // nothing in the log. The echo setting is not reset.
        devices.clear();
        levels.clear();
        failures.clear();
        log.clear();
        // Numbering starts over, so each test sees the same task names in its log, and handle
        // values from before the reset are given out again.
        nextTask = 1;
    }

    // Adding a name that exists replaces that device's product type and channels.
    void addDevice(const std::string &name, const std::string &productType,
                   const std::string &aiChannels) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Device &device = devices[name];
        device.productType = productType;
        device.aiList = aiChannels;
        device.aiChannels = splitList(aiChannels);
    }

    // Affects later lookups only: tasks that already have channels of the device keep them, and
    // line levels stay.
    void removeDevice(const std::string &name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        devices.erase(name);
    }

    // Statuses queue up per entry point, one for each call. Queueing 0 and then -5 lets the next
    // call proceed normally and makes the one after it answer -5.
    void failNext(const std::string &entryPoint, int status) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failures[entryPoint].push_back(status);
    }

    std::vector<std::string> calls() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

    void clearCalls() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.clear();
    }

    void echoCalls(bool on) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        echo = on;
    }

    int openTasks() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(tasks.size());
    }

    // Queues the block for the started task with the lowest id that has an every-N-samples
    // callback, and answers false if there is none. It returns before the callback has run;
    // waitIdle() waits for that.
    bool acquire(const std::vector<double> &block) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &entry : tasks) {
            Task &task = *entry.second;
            if (task.started && task.everyN) {
                task.events.push_back(Event{false, 0, block});
                task.wake.notify_all();
                return true;
            }
        }
        return false;
    }

    // Picks the started task with the lowest id that has a done callback and is of the wanted
    // kind. With analogInput true, empty() must be false, so the task has analog channels; with
    // false, it must have none.
    bool failTask(bool analogInput, int status) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &entry : tasks) {
            Task &task = *entry.second;
            if (task.started && task.done && task.aiChannels.empty() != analogInput) {
                task.events.push_back(Event{true, status, {}});
                task.wake.notify_all();
                return true;
            }
        }
        return false;
    }

    // Idle means that no task in the map has a queued event or a running callback. Answers false
    // if that is not reached within the timeout.
    bool waitIdle(int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        return idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
            for (const auto &entry : tasks) {
                if (!entry.second->events.empty() || entry.second->inCallback)
                    return false;
            }
            return true;
        });
    }

    // Answers -1 for a line that was neither written nor set, whereas DAQmxReadDigitalLines gives
    // the driver 0 for it.
    int lineLevel(const std::string &line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = levels.find(line);
        return it == levels.end() ? -1 : it->second;
    }

    void setLineLevel(const std::string &line, int level) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        levels[line] = level;
    }

    // Logs a call and answers a scripted failure of it, else 0. The caller
    // holds the mutex.
    int32 call(const char *entryPoint, const char *format, ...)
    {
        char arguments[512];
        va_list list;
        va_start(list, format);
        // Arguments longer than 511 characters are cut off, so a very long write is logged
        // incompletely.
        std::vsnprintf(arguments, sizeof arguments, format, list);
        va_end(list);
        // Logged before the failure is looked up, so a call that is made to fail appears in the
        // log too.
        log.push_back(std::string(entryPoint) + "(" + arguments + ")");
        if (echo)
            std::fprintf(stderr, "nicaiu: %s\n", log.back().c_str());
        auto it = failures.find(entryPoint);
        if (it == failures.end() || it->second.empty())
            return 0;
        // A queued 0 is used up like any other status, but callers take it as no failure and carry
        // on.
        const int32 status = it->second.front();
        it->second.pop_front();
        return status;
    }

    // Needs no existing task, so calls with an unknown handle can be logged as well; a null handle
    // reads "task0".
    std::string taskName(TaskHandle handle) const
    {
        return "task" + std::to_string(reinterpret_cast<std::uintptr_t>(handle));
    }

    // Answers null for an unknown handle. The pointer is good only while the mutex is held, since
    // another thread may clear the task afterwards.
    Task *find(TaskHandle handle)
    {
        const auto it = tasks.find(int(reinterpret_cast<std::uintptr_t>(handle)));
        return it == tasks.end() ? nullptr : it->second.get();
    }

    bool knownAiChannel(const std::string &name) const
    {
        for (const auto &entry : devices) {
            for (const std::string &channel : entry.second.aiChannels) {
                if (channel == name)
                    return true;
            }
        }
        return false;
    }

    // Accepts names such as "Dev1/port0/line3": "/port" is found at 4, so "Dev1" must be a known
    // device, and "/line" must follow. Port and line numbers are not checked.
    bool knownLine(const std::string &name) const
    {
        const size_t slash = name.find("/port");
        return slash != std::string::npos && devices.count(name.substr(0, slash)) != 0
               && name.find("/line", slash) != std::string::npos;
    }

    // Answers a text in NI-DAQmx's two steps.
    static int32 text(const std::string &value, char *data, uInt32 size)
    {
        // Counts the terminating zero: "Dev1" needs 5. A null buffer or a size of 0 answers 5, a
        // size of 4 answers BufferTooSmall, and 5 or more copies the text and answers 0.
        const uInt32 needed = uInt32(value.size() + 1);
        if (!data || size == 0)
            return int32(needed);
        if (size < needed)
            return BufferTooSmall;
        std::memcpy(data, value.c_str(), needed);
        return 0;
    }

    // The caller holds the mutex, so the new thread waits in run() until the caller lets go. The
    // thread is made only if a callback is registered by now, which is why registration has to
    // come before the start.
    void start(const std::shared_ptr<Task> &task)
    {
        task->started = true;
        task->quit = false;
        if (task->everyN || task->done)
            task->worker = std::thread([this, task] { run(task); });
    }

    // Ends the task's thread, unless called from it; the caller holds the
    // mutex through `lock`.
    void stopWorker(std::unique_lock<std::mutex> &lock, Task &task)
    {
        task.started = false;
        task.quit = true;
        // Blocks not yet delivered are dropped; a callback already running is left to finish.
        task.events.clear();
        task.wake.notify_all();
        if (!task.worker.joinable())
            return;
        // A callback that stops its own task gets here on the task's thread, which cannot join
        // itself. Detached, it leaves run() after the callback returns, because quit is set.
        if (task.worker.get_id() == std::this_thread::get_id()) {
            task.worker.detach();
            return;
        }
        // Moved to a local first, so that while the mutex is released no other caller finds the
        // thread joinable and joins it a second time.
        std::thread worker = std::move(task.worker);
        // The thread needs the mutex to finish, so joining with it held would deadlock. The join
        // also waits for a running callback, so whoever stops a task must not hold a lock which
        // that callback needs.
        lock.unlock();
        worker.join();
        lock.lock();
    }

    // Body of a task's thread. It takes the shared_ptr by value so that the task outlives a clear
    // made during a callback. The mutex is held except while waiting and during the callbacks.
    void run(std::shared_ptr<Task> task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const TaskHandle handle = reinterpret_cast<TaskHandle>(std::uintptr_t(task->id));
        for (;;) {
            task->wake.wait(lock, [&] { return task->quit || !task->events.empty(); });
            if (task->quit)
                break;
            Event event = std::move(task->events.front());
            task->events.pop_front();
            // Set before the mutex is released; otherwise waitIdle() could find the queue empty
            // and report idle just before the callback starts.
            task->inCallback = true;
            if (event.done) {
                // The task counts as ended before its callback runs, so from there
                // DAQmxWaitUntilTaskDone answers 0 and acquire() passes the task over.
                task->started = false;
                const auto callback = task->done;
                void *data = task->doneData;
                lock.unlock();
                callback(handle, event.status, data);
                lock.lock();
            } else {
                task->block = std::move(event.block);
                task->hasBlock = true;
                // Callback, data and sample count are copied while the mutex is held, since they
                // may be registered anew once it is released.
                const auto callback = task->everyN;
                void *data = task->everyNData;
                const uInt32 samples = task->everyNSamples;
                // The callback calls back into the library, for example to read the block, and
                // those functions lock this same mutex.
                lock.unlock();
                callback(handle, Library::Val_Acquired_Into_Buffer, samples, data);
                lock.lock();
                // From here on DAQmxReadAnalogF64 answers NoData until the next block is
                // delivered.
                task->hasBlock = false;
                task->block.clear();
            }
            task->inCallback = false;
            idle.notify_all();
        }
        task->inCallback = false;
        idle.notify_all();
    }

    std::mutex mutex;
    // Notified after each callback and when a task's thread ends; waitIdle() then checks its
    // condition again.
    std::condition_variable idle;
    bool echo = false;
    std::map<std::string, Device> devices;
    // Ordered by id, which is what makes acquire() and failTask() choose the oldest matching task.
    std::map<int, std::shared_ptr<Task>> tasks;
    // Keyed by the full line name, not by task, so a level outlasts the task that wrote it and can
    // be read through another.
    std::map<std::string, int> levels;
    std::map<std::string, std::deque<int32>> failures;
    std::vector<std::string> log;
    int nextTask = 1;
};

// Never destroyed: task threads may still run while the process exits.
Fake &fake()
{
    static Fake *instance = new Fake;
    return *instance;
}

} // namespace

// The instance belongs to the loaded library, so the test must ask the same loaded copy that the
// driver uses.
FAKE_EXPORT FakeNicaiu *fakeNicaiu()
{
    return &fake();
}

FAKE_ENTRY(int32) DAQmxGetSysDevNames(char *data, uInt32 size)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxGetSysDevNames", "%s, %u", pointer(data, "buffer"), size))
        return status;
    // The map gives the names in sorted order, not in the order they were added. For "Dev1" and
    // "Dev2" the text is "Dev1, Dev2", and the size query answers 11.
    std::string names;
    for (const auto &entry : f.devices)
        names += (names.empty() ? "" : ", ") + entry.first;
    return Fake::text(names, data, size);
}

FAKE_ENTRY(int32) DAQmxGetDevProductType(const char device[], char *data, uInt32 size)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxGetDevProductType", "%s, %s, %u", quoted(device).c_str(),
                                    pointer(data, "buffer"), size))
        return status;
    const auto it = f.devices.find(device ? device : "");
    return it == f.devices.end() ? InvalidDevice : Fake::text(it->second.productType, data, size);
}

#ifndef FAKE_NICAIU_PARTIAL
// Left out of the partial build, where looking up this name in the library finds nothing.
FAKE_ENTRY(int32) DAQmxGetDevAIPhysicalChans(const char device[], char *data, uInt32 size)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxGetDevAIPhysicalChans", "%s, %s, %u",
                                    quoted(device).c_str(), pointer(data, "buffer"), size))
        return status;
    const auto it = f.devices.find(device ? device : "");
    return it == f.devices.end() ? InvalidDevice : Fake::text(it->second.aiList, data, size);
}
#endif

FAKE_ENTRY(int32) DAQmxCreateTask(const char name[], TaskHandle *handle)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxCreateTask", "%s", quoted(name).c_str()))
        return status;
    auto task = std::make_shared<Task>();
    // Ids start at 1, so a handle is never null. A scripted failure returns earlier and uses up no
    // id.
    task->id = f.nextTask++;
    f.tasks[task->id] = task;
    *handle = reinterpret_cast<TaskHandle>(std::uintptr_t(task->id));
    return 0;
}

FAKE_ENTRY(int32) DAQmxCreateAIVoltageChan(TaskHandle handle, const char physicalChannel[],
                                           const char name[], int32 terminalConfig,
                                           float64 minimum, float64 maximum, int32 units,
                                           const char customScale[])
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxCreateAIVoltageChan", "%s, %s, %s, %d, %g, %g, %d, %s",
                                    f.taskName(handle).c_str(), quoted(physicalChannel).c_str(),
                                    quoted(name).c_str(), terminalConfig, minimum, maximum, units,
                                    quoted(customScale).c_str()))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    // The name must match one channel of a device exactly; a list or a range of channels is not
    // split up here.
    if (!physicalChannel || !f.knownAiChannel(physicalChannel))
        return InvalidChannel;
    task->aiChannels.push_back(physicalChannel);
    return 0;
}

FAKE_ENTRY(int32) DAQmxCreateDOChan(TaskHandle handle, const char lines[], const char name[],
                                    int32 grouping)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxCreateDOChan", "%s, %s, %s, %d", f.taskName(handle).c_str(),
                                    quoted(lines).c_str(), quoted(name).c_str(), grouping))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    if (!lines || !f.knownLine(lines))
        return InvalidChannel;
    // The text is stored whole, so each successful call adds one line, which takes one place in
    // the read and write buffers.
    task->lines.push_back(lines);
    return 0;
}

FAKE_ENTRY(int32) DAQmxCfgSampClkTiming(TaskHandle handle, const char source[], float64 rate,
                                        int32 edge, int32 mode, uInt64 samplesPerChannel)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxCfgSampClkTiming", "%s, %s, %g, %d, %d, %llu",
                                    f.taskName(handle).c_str(), quoted(source).c_str(), rate, edge,
                                    mode, static_cast<unsigned long long>(samplesPerChannel)))
        return status;
    // The settings are only logged for the test to check; they have no effect on when or how
    // blocks arrive.
    return f.find(handle) ? 0 : InvalidTask;
}

FAKE_ENTRY(int32) DAQmxCfgInputBuffer(TaskHandle handle, uInt32 samplesPerChannel)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxCfgInputBuffer", "%s, %u", f.taskName(handle).c_str(),
                                    samplesPerChannel))
        return status;
    return f.find(handle) ? 0 : InvalidTask;
}

FAKE_ENTRY(int32) DAQmxSetWriteRegenMode(TaskHandle handle, int32 mode)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxSetWriteRegenMode", "%s, %d", f.taskName(handle).c_str(),
                                    mode))
        return status;
    return f.find(handle) ? 0 : InvalidTask;
}

FAKE_ENTRY(int32) DAQmxCfgDigEdgeStartTrig(TaskHandle handle, const char source[], int32 edge)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxCfgDigEdgeStartTrig", "%s, %s, %d",
                                    f.taskName(handle).c_str(), quoted(source).c_str(), edge))
        return status;
    return f.find(handle) ? 0 : InvalidTask;
}

FAKE_ENTRY(int32) DAQmxRegisterEveryNSamplesEvent(TaskHandle handle, int32 eventType,
                                                  uInt32 samples, uInt32 options,
                                                  Library::EveryNSamplesCallback callback,
                                                  void *data)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxRegisterEveryNSamplesEvent", "%s, %d, %u, %u, %s, %s",
                                    f.taskName(handle).c_str(), eventType, samples, options,
                                    pointer(reinterpret_cast<void *>(callback), "callback"),
                                    pointer(data, "data")))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    // Takes the place of an earlier registration. The sample count is just passed on to the
    // callback; the size of a block is up to acquire().
    task->everyN = callback;
    task->everyNData = data;
    task->everyNSamples = samples;
    return 0;
}

FAKE_ENTRY(int32) DAQmxRegisterDoneEvent(TaskHandle handle, uInt32 options,
                                         Library::DoneCallback callback, void *data)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxRegisterDoneEvent", "%s, %u, %s, %s",
                                    f.taskName(handle).c_str(), options,
                                    pointer(reinterpret_cast<void *>(callback), "callback"),
                                    pointer(data, "data")))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    task->done = callback;
    task->doneData = data;
    return 0;
}

FAKE_ENTRY(int32) DAQmxStartTask(TaskHandle handle)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxStartTask", "%s", f.taskName(handle).c_str()))
        return status;
    const auto it = f.tasks.find(int(reinterpret_cast<std::uintptr_t>(handle)));
    if (it == f.tasks.end())
        return InvalidTask;
    // A task needs at least one analog channel or digital line before it can start.
    if (it->second->aiChannels.empty() && it->second->lines.empty())
        return NoChannels;
    // Starting a running task answers 0 and leaves its thread alone.
    if (!it->second->started)
        f.start(it->second);
    return 0;
}

FAKE_ENTRY(int32) DAQmxStopTask(TaskHandle handle)
{
    Fake &f = fake();
    std::unique_lock<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxStopTask", "%s", f.taskName(handle).c_str()))
        return status;
    const auto it = f.tasks.find(int(reinterpret_cast<std::uintptr_t>(handle)));
    if (it == f.tasks.end())
        return InvalidTask;
    // Keeps the task alive while stopWorker() has the mutex released, when another thread might
    // clear it.
    const std::shared_ptr<Task> task = it->second;
    f.stopWorker(lock, *task);
    return 0;
}

FAKE_ENTRY(int32) DAQmxWaitUntilTaskDone(TaskHandle handle, float64 timeout)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    // The timeout is only logged: the function answers at once from the present state and never
    // waits.
    if (const int32 status = f.call("DAQmxWaitUntilTaskDone", "%s, %g", f.taskName(handle).c_str(),
                                    timeout))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    // A continuous task only ends when stopped.
    return task->started ? TaskRunning : 0;
}

FAKE_ENTRY(int32) DAQmxClearTask(TaskHandle handle)
{
    Fake &f = fake();
    std::unique_lock<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxClearTask", "%s", f.taskName(handle).c_str()))
        return status;
    const auto it = f.tasks.find(int(reinterpret_cast<std::uintptr_t>(handle)));
    if (it == f.tasks.end())
        return InvalidTask;
    const std::shared_ptr<Task> task = it->second;
    // Removed before the thread is joined, so a callback still running gets InvalidTask from its
    // further calls on this handle. A scripted failure returns earlier and leaves the task counted
    // by openTasks().
    f.tasks.erase(it);
    f.stopWorker(lock, *task);
    return 0;
}

FAKE_ENTRY(int32) DAQmxReadAnalogF64(TaskHandle handle, int32 samplesPerChannel, float64 timeout,
                                     bool32 fillMode, float64 buffer[], uInt32 bufferSamples,
                                     int32 *samplesRead, bool32 *reserved)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxReadAnalogF64", "%s, %d, %g, %u, %s, %u, %s, %s",
                                    f.taskName(handle).c_str(), samplesPerChannel, timeout,
                                    fillMode, pointer(buffer, "buffer"), bufferSamples,
                                    pointer(samplesRead, "read"), pointer(reserved, "reserved")))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    // True only during the every-N-samples callback, so a read at another time answers NoData
    // instead of waiting for the timeout.
    if (!task->hasBlock)
        return NoData;
    if (bufferSamples < task->block.size())
        return BufferTooSmall;
    // The block is copied, not used up: a second read in the same callback gives the same samples.
    std::copy(task->block.begin(), task->block.end(), buffer);
    if (samplesRead)
        *samplesRead = samplesPerChannel;
    return 0;
}

FAKE_ENTRY(int32) DAQmxWriteDigitalLines(TaskHandle handle, int32 samplesPerChannel,
                                         bool32 autoStart, float64 timeout, bool32 layout,
                                         const uInt8 buffer[], int32 *samplesWritten,
                                         bool32 *reserved)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    Task *task = f.find(handle);
    // Worked out before the call is logged, because the log shows the values written. An unknown
    // task or a negative sample count gives 0 bytes and logs "[]".
    const size_t bytes = task ? task->lines.size() * size_t(std::max(samplesPerChannel, 0)) : 0;
    std::string values;
    for (size_t i = 0; i < bytes && buffer; ++i)
        values += char('0' + buffer[i]);
    if (const int32 status = f.call("DAQmxWriteDigitalLines", "%s, %d, %u, %g, %u, [%s], %s, %s",
                                    f.taskName(handle).c_str(), samplesPerChannel, autoStart,
                                    timeout, layout, values.c_str(),
                                    pointer(samplesWritten, "written"),
                                    pointer(reserved, "reserved")))
        return status;
    if (!task)
        return InvalidTask;
    // A started task drives its lines at once: each ends at its last sample.
    if (task->started && samplesPerChannel > 0) {
        // The buffer holds all samples of the first line, then those of the second. With 2 lines
        // of 3 samples, the final levels are at index 2 and index 5.
        for (size_t line = 0; line < task->lines.size(); ++line)
            f.levels[task->lines[line]] = buffer[(line + 1) * size_t(samplesPerChannel) - 1];
    }
    if (samplesWritten)
        *samplesWritten = samplesPerChannel;
    return 0;
}

FAKE_ENTRY(int32) DAQmxReadDigitalLines(TaskHandle handle, int32 samplesPerChannel,
                                        float64 timeout, bool32 fillMode, uInt8 buffer[],
                                        uInt32 bufferBytes, int32 *samplesRead,
                                        int32 *bytesPerSample, bool32 *reserved)
{
    Fake &f = fake();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (const int32 status = f.call("DAQmxReadDigitalLines", "%s, %d, %g, %u, %s, %u, %s, %s, %s",
                                    f.taskName(handle).c_str(), samplesPerChannel, timeout,
                                    fillMode, pointer(buffer, "buffer"), bufferBytes,
                                    pointer(samplesRead, "read"),
                                    pointer(bytesPerSample, "bytes"),
                                    pointer(reserved, "reserved")))
        return status;
    Task *task = f.find(handle);
    if (!task)
        return InvalidTask;
    // Lines can be read only while the task is started.
    if (!task->started)
        return NoData;
    if (bufferBytes < task->lines.size())
        return BufferTooSmall;
    // Gives the present level of each line, one byte per line in order of creation, whatever
    // number of samples was asked for.
    for (size_t line = 0; line < task->lines.size(); ++line) {
        const auto level = f.levels.find(task->lines[line]);
        buffer[line] = uInt8(level == f.levels.end() ? 0 : level->second);
    }
    if (samplesRead)
        *samplesRead = 1;
    if (bytesPerSample)
        *bytesPerSample = 1;
    return 0;
}

// Bound by the driver and never called.
FAKE_ENTRY(int32) DAQmxGetErrorString(int32, char *, uInt32)
{
    // Like the stubs below, this neither logs the call nor writes to its output, and failNext()
    // has no effect on it.
    return 0;
}

FAKE_ENTRY(int32) DAQmxGetExtendedErrorInfo(char *, uInt32)
{
    return 0;
}

FAKE_ENTRY(int32) DAQmxGetDevAOPhysicalChans(const char[], char *, uInt32)
{
    return 0;
}

FAKE_ENTRY(int32) DAQmxCreateAOVoltageChan(TaskHandle, const char[], const char[], float64,
                                           float64, int32, const char[])
{
    return 0;
}

FAKE_ENTRY(int32) DAQmxWriteAnalogF64(TaskHandle, int32, bool32, float64, bool32, const float64[],
                                      int32 *, bool32 *)
{
    return 0;
}

// The driver calls what it binds with the types it binds.
#define FAKE_SIGNATURE(function, type) \
    static_assert(std::is_same<decltype(&function), Library::type>::value, #function)
// Names exported as extern "C" carry no parameter types, so a wrong signature would still be found
// by name and fail only when called. Comparing the types here stops the build instead.
FAKE_SIGNATURE(DAQmxGetSysDevNames, GetSysDevNamesFunction);
FAKE_SIGNATURE(DAQmxGetDevProductType, DeviceTextFunction);
FAKE_SIGNATURE(DAQmxCreateTask, CreateTaskFunction);
FAKE_SIGNATURE(DAQmxCreateAIVoltageChan, CreateAIVoltageChanFunction);
FAKE_SIGNATURE(DAQmxCreateDOChan, CreateDOChanFunction);
FAKE_SIGNATURE(DAQmxCfgSampClkTiming, CfgSampClkTimingFunction);
FAKE_SIGNATURE(DAQmxCfgInputBuffer, CfgInputBufferFunction);
FAKE_SIGNATURE(DAQmxSetWriteRegenMode, SetWriteRegenModeFunction);
FAKE_SIGNATURE(DAQmxCfgDigEdgeStartTrig, CfgDigEdgeStartTrigFunction);
FAKE_SIGNATURE(DAQmxRegisterEveryNSamplesEvent, RegisterEveryNSamplesEventFunction);
FAKE_SIGNATURE(DAQmxRegisterDoneEvent, RegisterDoneEventFunction);
// Start, stop and clear share one function type, since each takes just the handle.
FAKE_SIGNATURE(DAQmxStartTask, TaskFunction);
FAKE_SIGNATURE(DAQmxStopTask, TaskFunction);
FAKE_SIGNATURE(DAQmxClearTask, TaskFunction);
FAKE_SIGNATURE(DAQmxWaitUntilTaskDone, WaitUntilTaskDoneFunction);
FAKE_SIGNATURE(DAQmxReadAnalogF64, ReadAnalogF64Function);
FAKE_SIGNATURE(DAQmxWriteDigitalLines, WriteDigitalLinesFunction);
FAKE_SIGNATURE(DAQmxReadDigitalLines, ReadDigitalLinesFunction);
