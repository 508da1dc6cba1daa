#pragma once

#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Veltrane {
namespace Common {

// NI-DAQmx calls a task's callbacks from threads of its own with the device
// as their data pointer. The gate lets a callback reach a device only while
// the device is open, and lets the device wait for the callbacks under way,
// so that no callback touches a device being stopped or destroyed.
class NiDaqCallbackGate
{
public:
    // Marks one callback under way on the calling thread; entered() tells
    // whether it may use the device.
    class Scope
    {
    public:
        explicit Scope(const void *device);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

        bool entered() const { return m_entered; }

    private:
        const void *m_device;
        const void *m_outer;
        bool m_entered;
    };

    static NiDaqCallbackGate &instance();

    void open(const void *device);
    // Lets no further callback reach the device, then waits for those under
    // way (except one running on the calling thread).
    void close(const void *device);
    // Waits for the device's callbacks under way (except one running on the
    // calling thread).
    void drain(const void *device);

private:
    bool enter(const void *device);
    void leave(const void *device);
    void waitIdle(std::unique_lock<std::mutex> &lock, const void *device);

    std::mutex m_mutex;
    std::condition_variable m_left;
    std::unordered_set<const void *> m_open;
    // Callbacks under way, by device.
    std::unordered_map<const void *, int> m_busy;
};

} // namespace Common
} // namespace Veltrane
