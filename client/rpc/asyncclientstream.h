#pragma once

#include "rpc/completiontag.h"
#include "rpc/controllervalue.h"

#include <grpcpp/alarm.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_stream.h>
#include <grpcpp/support/status.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Veltrane {
namespace Grpc {

// Common base, so that a service can keep subscriptions of different types.
class AsyncClientStreamBase
{
public:
    virtual ~AsyncClientStreamBase() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // True from a start() that opened a call until stop(), also while a call
    // that ended waits to be started again. False when start() found no stub.
    virtual bool isActive() const = 0;
};

namespace detail {

// Back-off before a subscription that ended on its own is opened again: the
// first wait, doubled after every end without a message in between, up to
// the last. A message received starts the back-off over.
constexpr int FirstRestartDelayMs = 500;
constexpr int LastRestartDelayMs = 8000;

// The debug line of a subscription that ended without being stopped.
void logStreamEnded(const QString &name, const grpc::Status &status, int restartDelayMs);

} // namespace detail

// One server-stream subscription, completed on an AsyncClientThread's queue.
//
// Each message read is checked (ControllerValue::check) and handed to the
// handler on that thread, one at a time and in order. The handler runs outside the subscription's lock: it may call
// stop() on its own subscription (the call then ends after the handler has
// returned), but it must never block on another thread, in particular not on
// the GUI thread: stop() from another thread waits for a running handler.
//
// A call that ends while the subscription was not stopped (the controller
// ended it, with whatever status, or the connection failed) is opened again
// after a back-off (detail::FirstRestartDelayMs, doubling up to
// detail::LastRestartDelayMs) until stop().
//
// The call's state outlives this object until every operation it put on the
// queue has come back, so that stop() may return (after at most 100 ms)
// before the cancelled call has finished.
template <class Request, class Reply>
class AsyncClientStream : public AsyncClientStreamBase
{
public:
    using Reader = grpc::ClientAsyncReader<Reply>;
    using StartCall = std::function<std::unique_ptr<Reader>(
        grpc::ClientContext *, const Request &, grpc::CompletionQueue *, void *)>;
    using Handler = std::function<void(const Reply &)>;

    AsyncClientStream(grpc::CompletionQueue *queue, StartCall startCall, Handler handler,
                      QString name)
        : m_state(std::make_shared<State>(queue, std::move(startCall), std::move(handler),
                                          std::move(name)))
    {
    }

    ~AsyncClientStream() override { stop(); }

    QString name() const { return m_state->name; }

    void start() override { m_state->start(); }
    void stop() override { m_state->stop(); }
    bool isActive() const override { return m_state->isActive(); }

private:
    struct State;

    // One call and everything the queue may still point at; alive until the
    // last of its operations has come back from the queue.
    struct Call
    {
        explicit Call(std::shared_ptr<State> s)
            : state(std::move(s)),
              startedTag([] {}, [this] { return release(); }),
              readTag([this] { state->onRead(*this); }, [this] { return release(); }),
              finishedTag([this] { state->onFinished(*this); }, [this] { return release(); })
        {
        }

        // Runs on the queue's thread after every completion; once the last
        // pending operation is back, hands the call to the thread to drop.
        std::shared_ptr<void> release()
        {
            if (--pending == 0)
                return std::move(self);
            return nullptr;
        }

        const std::shared_ptr<State> state;
        bool stopped = false;  // under state->mutex
        bool finished = false; // under state->mutex
        grpc::ClientContext context;
        Request request;
        Reply reply;
        grpc::Status status;
        std::unique_ptr<Reader> reader;
        std::atomic<int> pending{0};
        std::shared_ptr<Call> self;
        CompletionTag startedTag;
        CompletionTag readTag;
        CompletionTag finishedTag;
    };

    // What the subscription's calls share, on both threads.
    struct State : std::enable_shared_from_this<State>
    {
        State(grpc::CompletionQueue *q, StartCall s, Handler h, QString n)
            : name(std::move(n)), queue(q), startCall(std::move(s)), handler(std::move(h)),
              restartTag([this] { onRestart(); }, [this] { return std::move(alarmHold); })
        {
        }

        void start()
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!stopped)
                return;
            stopped = false;
            nextDelayMs = detail::FirstRestartDelayMs;
            openLocked();
        }

        void stop()
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (stopped)
                return;
            stopped = true;
            if (alarm)
                alarm->Cancel();
            const std::shared_ptr<Call> current = std::move(call);
            if (current) {
                current->stopped = true;
                current->context.TryCancel();
            }
            // From inside the handler: the call ends once the handler returns.
            if (inHandler && handlerThread == std::this_thread::get_id())
                return;
            changed.wait(lock, [this] { return !inHandler; });
            if (current)
                changed.wait_for(lock, std::chrono::milliseconds(100),
                                 [&current] { return current->finished; });
        }

        bool isActive() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return !stopped;
        }

        // Opens a call; without a stub the subscription stays inactive.
        void openLocked()
        {
            auto opened = std::make_shared<Call>(this->shared_from_this());
            opened->self = opened;
            opened->pending = 3; // started, finished, first read
            opened->reader =
                startCall(&opened->context, opened->request, queue, &opened->startedTag);
            if (!opened->reader) {
                // Nothing was put on the queue.
                opened->pending = 0;
                opened->self.reset();
                stopped = true;
                return;
            }
            opened->reader->Finish(&opened->status, &opened->finishedTag);
            opened->reader->Read(&opened->reply, &opened->readTag);
            call = std::move(opened);
        }

        // A message of a call that ended meanwhile is still handed over.
        void onRead(Call &c)
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (c.stopped)
                return;
            nextDelayMs = detail::FirstRestartDelayMs;
            inHandler = true;
            handlerThread = std::this_thread::get_id();
            lock.unlock();

            ControllerValue::check(c.reply);
            handler(c.reply);

            lock.lock();
            inHandler = false;
            changed.notify_all();
            if (c.stopped)
                return;
            ++c.pending;
            c.reader->Read(&c.reply, &c.readTag);
        }

        void onFinished(Call &c)
        {
            std::lock_guard<std::mutex> lock(mutex);
            c.finished = true;
            changed.notify_all();
            if (call.get() != &c)
                return;
            call.reset();
            if (c.stopped)
                return;

            const int delay = nextDelayMs;
            nextDelayMs = std::min(2 * nextDelayMs, detail::LastRestartDelayMs);
            detail::logStreamEnded(name, c.status, delay);
            alarm.reset(new grpc::Alarm);
            alarmHold = this->shared_from_this();
            alarm->Set(queue, std::chrono::system_clock::now() + std::chrono::milliseconds(delay),
                       &restartTag);
        }

        // The back-off is over (a cancelled alarm runs nothing).
        void onRestart()
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!stopped && !call)
                openLocked();
        }

        const QString name;
        grpc::CompletionQueue *const queue;
        const StartCall startCall;
        const Handler handler;

        mutable std::mutex mutex;
        std::condition_variable changed;
        bool stopped = true;
        std::shared_ptr<Call> call; // the open call, if any
        int nextDelayMs = detail::FirstRestartDelayMs;
        bool inHandler = false;
        std::thread::id handlerThread;
        std::unique_ptr<grpc::Alarm> alarm;
        std::shared_ptr<State> alarmHold; // queue thread only: set with the alarm, dropped when it is back
        CompletionTag restartTag;
    };

    std::shared_ptr<State> m_state;
};

} // namespace Grpc
} // namespace Veltrane
