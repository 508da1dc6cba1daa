#pragma once

// The common frame of a simulated service with an event stream: its state
// under one lock, unary methods that may announce changes, and list methods.

#include "simmodule.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane {
namespace Test {

template <class Event>
class SimService : public SimModule
{
protected:
    using Events = std::vector<Event>;

    // service: the package's last name ("Designate").
    SimService(SimHost &host, const char *service) : m_host(host), m_service(service) {}

    SimHost &host() const { return m_host; }
    std::string path(const char *method) const { return simPath(m_service, method); }

    // GetEvents stays open; changes are pushed to it.
    void serveEvents() { m_host.fake().eventStream(path("GetEvents")); }

    // fn(request, reply, events) runs under the lock; the events it collects
    // go out, in order, after the lock is released.
    template <class Request, class Reply, class Fn>
    void unary(const char *method, Fn fn)
    {
        m_host.fake().onUnary<Request, Reply>(path(method), [this, fn](const Request &request, Reply *reply) {
            Events events;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                fn(request, reply, events);
            }
            announce(events);
            return grpc::Status::OK;
        });
    }

    // A server-streaming list: fn(request) runs under the lock and gives the
    // messages; the call ends after them.
    template <class Request, class Reply, class Fn>
    void list(const char *method, Fn fn)
    {
        m_host.fake().onEachRequest<Request, Reply>(
            path(method), [this, fn](const Request &request, std::vector<Reply> *replies) {
                std::lock_guard<std::mutex> lock(m_mutex);
                *replies = fn(request);
                return std::optional<grpc::Status>(grpc::Status::OK);
            });
    }

    void announce(const Events &events)
    {
        for (const Event &event : events)
            m_host.fake().push(path("GetEvents"), event);
    }

    std::mutex &mutex() const { return m_mutex; }

private:
    SimHost &m_host;
    const char *const m_service;
    mutable std::mutex m_mutex;
};

} // namespace Test
} // namespace Veltrane
