#include "devicemanager/drivers/nidaq/nidaqcallbackgate_p.h"

namespace Veltrane {
namespace Common {

namespace {

// The device whose callback runs on this thread, if any.
thread_local const void *t_current = nullptr;

} // namespace

NiDaqCallbackGate::Scope::Scope(const void *device)
    : m_device(device), m_outer(t_current), m_entered(instance().enter(device))
{
    if (m_entered)
        t_current = device;
}

NiDaqCallbackGate::Scope::~Scope()
{
    if (m_entered) {
        t_current = m_outer;
        instance().leave(m_device);
    }
}

NiDaqCallbackGate &NiDaqCallbackGate::instance()
{
    // Never destroyed: vendor threads may still call in while the process exits.
    static NiDaqCallbackGate *gate = new NiDaqCallbackGate;
    return *gate;
}

void NiDaqCallbackGate::open(const void *device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open.insert(device);
}

void NiDaqCallbackGate::close(const void *device)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_open.erase(device);
    waitIdle(lock, device);
}

void NiDaqCallbackGate::drain(const void *device)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitIdle(lock, device);
}

bool NiDaqCallbackGate::enter(const void *device)
{
    if (!device)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open.count(device) == 0)
        return false;
    ++m_busy[device];
    return true;
}

void NiDaqCallbackGate::leave(const void *device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_busy.find(device);
    if (it != m_busy.end() && --it->second == 0)
        m_busy.erase(it);
    m_left.notify_all();
}

void NiDaqCallbackGate::waitIdle(std::unique_lock<std::mutex> &lock, const void *device)
{
    // A device stopped or destroyed from inside its own callback cannot wait
    // for that one.
    const int own = t_current == device ? 1 : 0;
    m_left.wait(lock, [&] {
        const auto it = m_busy.find(device);
        return it == m_busy.end() || it->second <= own;
    });
}

} // namespace Common
} // namespace Veltrane
