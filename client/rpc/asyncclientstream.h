#pragma once

#include "rpc/completiontag.h"

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_stream.h>
#include <grpcpp/support/status.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Veltrane {
namespace Grpc {

// Common base, so that a service can keep subscriptions of different types.
class AsyncClientStreamBase
{
public:
    virtual ~AsyncClientStreamBase() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// One server-stream subscription, completed on an AsyncClientThread's queue.
// Each message read is handed to the handler on that thread, one at a time
// and in order. A call that ends on its own is not restarted.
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
        : m_name(std::move(name)), m_queue(queue), m_startCall(std::move(startCall)),
          m_handler(std::move(handler))
    {
    }

    ~AsyncClientStream() override { stop(); }

    QString name() const { return m_name; }

    void start() override
    {
        if (m_call)
            return;
        auto call = std::make_shared<Call>(m_handler);
        call->self = call;
        call->pending = 3; // started, finished, first read
        std::unique_lock<std::mutex> lock(call->mutex);
        call->reader = m_startCall(&call->context, call->request, m_queue, &call->startedTag);
        if (!call->reader) {
            // No stub: nothing was put on the queue.
            call->pending = 0;
            call->stopped = true;
            lock.unlock();
            call->self.reset();
            return;
        }
        call->stopped = false;
        call->reader->Finish(&call->status, &call->finishedTag);
        call->reader->Read(&call->reply, &call->readTag);
        m_call = call;
    }

    void stop() override
    {
        std::shared_ptr<Call> call = std::move(m_call);
        if (!call)
            return;
        std::unique_lock<std::mutex> lock(call->mutex);
        if (call->stopped)
            return;
        call->stopped = true;
        call->context.TryCancel();
        call->finishedCondition.wait_for(lock, std::chrono::milliseconds(100),
                                         [&call] { return call->finished; });
    }

private:
    // The call and everything the queue may still point at.
    struct Call
    {
        explicit Call(Handler h)
            : handler(std::move(h)),
              startedTag([] {}, [this] { return release(); }),
              readTag([this] { onRead(); }, [this] { return release(); }),
              finishedTag([this] { onFinished(); }, [this] { return release(); })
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

        void onRead()
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return;
            handler(reply);
            ++pending;
            reader->Read(&reply, &readTag);
        }

        void onFinished()
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            finishedCondition.notify_all();
        }

        Handler handler;
        std::mutex mutex;
        std::condition_variable finishedCondition;
        bool stopped = true;
        bool finished = false;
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

    QString m_name;
    grpc::CompletionQueue *m_queue;
    StartCall m_startCall;
    Handler m_handler;
    std::shared_ptr<Call> m_call;
};

} // namespace Grpc
} // namespace Veltrane
