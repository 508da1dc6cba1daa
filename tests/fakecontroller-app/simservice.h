#pragma once

// Helpers for a SimModule that simulates one controller service: its state
// under one lock, scripts that run under that lock, the events they collect
// announced on the service's GetEvents stream afterwards, and a pacing
// thread.
//
// Plain C++17, no Qt.

#include "controllersim.h"
#include "simmodule.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Veltrane {
namespace Test {

// Calls tick every period on a thread of its own, from start() to stop().
class SimTicker
{
public:
    SimTicker() = default;
    SimTicker(const SimTicker &) = delete;
    SimTicker &operator=(const SimTicker &) = delete;
    ~SimTicker() { stop(); }

    void start(std::chrono::milliseconds period, std::function<void()> tick)
    {
        stop();
        m_stopping = false;
        m_thread = std::thread([this, period, tick = std::move(tick)] {
            auto next = std::chrono::steady_clock::now();
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stopping) {
                lock.unlock();
                tick();
                lock.lock();
                next += period;
                const auto now = std::chrono::steady_clock::now();
                if (next < now - period)
                    next = now; // fell behind: no burst to catch up
                m_wake.wait_until(lock, next, [this] { return m_stopping; });
            }
        });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = true;
    std::thread m_thread;
};

// Base of a module simulating the service "<service>" whose event message is
// Event.
template <class Event>
class SimService : public SimModule
{
protected:
    using Events = std::vector<Event>;

    // service: the package's last name ("Designate").
    SimService(SimHost &host, const char *service) : m_host(host), m_service(service) {}

    SimHost &host() const { return m_host; }
    std::string path(const char *method) const { return simPath(m_service, method); }

    // GetEvents stays open; changes are announced on it.
    void serveEvents() { m_host.fake().eventStream(path("GetEvents")); }

    // A unary script: fn(const Request &, Reply *, Events &) runs under the
    // lock; the events it collected go out, in order, after it.
    template <class Request, class Reply, class Fn>
    void unary(const char *method, Fn fn)
    {
        m_host.fake().template onUnary<Request, Reply>(
            path(method), [this, fn](const Request &request, Reply *reply) {
                Events events;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    fn(request, reply, events);
                }
                announce(events);
                return grpc::Status::OK;
            });
    }

    // A server-stream script: fn(const Request &, std::vector<Reply> *) runs
    // under the lock and gives the status that ends the stream.
    template <class Request, class Reply, class Fn>
    void serverStream(const char *method, Fn fn)
    {
        m_host.fake().template onEachRequest<Request, Reply>(
            path(method), [this, fn](const Request &request, std::vector<Reply> *replies) {
                std::lock_guard<std::mutex> lock(m_mutex);
                return std::optional<grpc::Status>(fn(request, replies));
            });
    }

    // A list: fn(const Request &) runs under the lock and gives the
    // messages; the call ends after them.
    template <class Request, class Reply, class Fn>
    void list(const char *method, Fn fn)
    {
        serverStream<Request, Reply>(method,
                                     [fn](const Request &request, std::vector<Reply> *replies) {
                                         *replies = fn(request);
                                         return grpc::Status::OK;
                                     });
    }

    // Pushes the events to every open GetEvents stream. Outside the lock.
    void announce(const Events &events)
    {
        for (const Event &event : events)
            m_host.fake().push(path("GetEvents"), event);
    }

    // Guards the module's state.
    std::mutex &mutex() const { return m_mutex; }

private:
    SimHost &m_host;
    const char *const m_service;
    mutable std::mutex m_mutex;
};

} // namespace Test
} // namespace Veltrane
