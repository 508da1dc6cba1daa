#pragma once

#include "rpc/callpattern.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace Veltrane {

namespace detail {
// Runs release on the application object's thread: by its event loop, or
// at the latest as the application object goes (before it drops its
// posted events, whose lock a release must not run under).
void releaseLater(std::function<void()> release);
} // namespace detail

// Lets go of a reference that a task on the thread pool holds (the
// application data, a client service), on the thread of the application
// object, where those are made and destroyed: a task may hold the last
// reference when the client shuts down. AppData::shutdown() waits for the
// tasks and lets go of what they handed back.
template <class T>
void releaseOnGuiThread(QSharedPointer<T> &ref)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!ref || !app || QThread::currentThread() == app->thread()) {
        ref.reset();
        return;
    }
    QSharedPointer<T> held;
    held.swap(ref);
    // Moved, not copied: a copy left here could be the last reference by
    // the time this returns, should the application's thread run the
    // release first.
    detail::releaseLater([held = std::move(held)]() mutable { held.reset(); });
}

// A call of the client service registered under id through its stub of
// now (stubNow), for a task to make later on a pool thread: it reaches this
// session's controller or none. call(service, stub, args...) gets the
// service held for the length of the call (null once the client is gone;
// call answers for it) and lets go of it on the GUI thread. Bound is the
// std::function the task keeps; an empty one without the service.
template <class Service, class Bound, class Call>
Bound bindToStubNow(const QSharedPointer<AppData> &appData, const QString &id, Call call)
{
    const QSharedPointer<Service> service = appData ? appData->getService<Service>(id) : QSharedPointer<Service>();
    if (!service)
        return Bound();
    return Bound([weak = service.toWeakRef(), stub = service->stubNow(), call](auto &&...args) {
        QSharedPointer<Service> held = weak.toStrongRef();
        auto result = call(held.data(), stub, std::forward<decltype(args)>(args)...);
        releaseOnGuiThread(held);
        return result;
    });
}

// The reason a background task gives when its session ended before it was
// done.
inline QString sessionEndedText()
{
    return QStringLiteral("cancelled: the session with the controller ended");
}

// The session a background task was made in (on the GUI thread) and what
// the task holds of it: its call, bound to that session's stub. When the
// session ends (ClientChannel::sessionEnded; for a task made outside any
// session, when one starts) the call is let go at once, so that no channel
// lives on for it, and cancel fires: a task that has not started never
// calls, and a running call ends. The one way the session's end reaches the
// tasks. Made on the GUI thread; call() and ended() from any thread, the
// destructor too.
template <class Call>
class SessionBound
{
public:
    SessionBound(const QSharedPointer<AppData> &appData, Call call,
                 std::shared_ptr<Grpc::CallCancel> cancel)
        : m_state(std::make_shared<State>())
    {
        m_state->call = std::move(call);
        m_state->cancel = std::move(cancel);
        const QSharedPointer<ClientChannel> channel =
            appData ? appData->channel() : QSharedPointer<ClientChannel>();
        if (!channel)
            return;
        const std::weak_ptr<State> weak = m_state;
        const auto end = [weak] {
            if (const std::shared_ptr<State> state = weak.lock())
                state->end();
        };
        m_connection = QObject::connect(channel.data(), &ClientChannel::sessionEnded, channel.data(), end);
        if (!channel->inSession())
            m_started = QObject::connect(channel.data(), &ClientChannel::sessionStarted, channel.data(), end);
    }

    ~SessionBound()
    {
        QObject::disconnect(m_connection);
        QObject::disconnect(m_started);
    }

    SessionBound(const SessionBound &) = delete;
    SessionBound &operator=(const SessionBound &) = delete;

    // The call while its session lasts, an empty one once it has ended.
    Call call() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->call;
    }

    bool ended() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->ended;
    }

private:
    struct State
    {
        std::mutex mutex;
        bool ended = false;
        Call call;
        std::shared_ptr<Grpc::CallCancel> cancel;

        void end()
        {
            Call gone; // released here, on the GUI thread, outside the lock
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (ended)
                    return;
                ended = true;
                std::swap(gone, call);
            }
            if (cancel)
                cancel->cancel();
        }
    };

    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_started;
};

} // namespace Veltrane
