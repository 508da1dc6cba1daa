#pragma once

// Helpers shared by the benchmark programs.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <new>

#include <sys/mman.h>
#include <sys/resource.h>

namespace Veltrane {
namespace Bench {

// CPU time of this process, all threads, user and system, in µs.
inline int64_t processCpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

// Runs the event loop for the given time.
inline void runEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until condition holds (true) or the time is up (false).
inline bool waitFor(const std::function<bool()> &condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        runEventsFor(0.01);
    }
    return true;
}

// A T in memory that a child forked afterwards shares with this process;
// null when none can be mapped.
template <class T>
T *sharedWithChild()
{
    void *memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) T;
}

} // namespace Bench
} // namespace Veltrane
