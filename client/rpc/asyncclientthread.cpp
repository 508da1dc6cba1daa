#include "rpc/asyncclientthread.h"

#include "rpc/completiontag.h"

#include <grpcpp/completion_queue.h>

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

namespace Veltrane {
namespace Grpc {

class AsyncClientThreadPrivate
{
public:
    QMutex mutex;
    QWaitCondition finished;
    bool running = false;
    bool shutDown = false;
    grpc::CompletionQueue queue;
};

AsyncClientThread::AsyncClientThread(QObject *parent)
    : QThread(parent), d_ptr(new AsyncClientThreadPrivate)
{
}

AsyncClientThread::~AsyncClientThread()
{
    // The queue must be shut down and drained before it is destroyed.
    stop();
}

grpc::CompletionQueue *AsyncClientThread::queue() const
{
    Q_D(const AsyncClientThread);
    return const_cast<grpc::CompletionQueue *>(&d->queue);
}

void AsyncClientThread::stop()
{
    Q_D(AsyncClientThread);
    {
        QMutexLocker lock(&d->mutex);
        if (!d->shutDown) {
            d->shutDown = true;
            d->queue.Shutdown();
        }
        while (d->running)
            d->finished.wait(&d->mutex);
    }
    // Covers a thread that was started but has not reached its loop yet.
    wait();

    if (!isFinished() && !isRunning()) {
        // Never started: drain the queue here, running nothing.
        void *tag = nullptr;
        bool ok = false;
        while (d->queue.Next(&tag, &ok)) {
            if (tag)
                static_cast<CompletionTag *>(tag)->complete(false);
        }
    }
}

void AsyncClientThread::run()
{
    Q_D(AsyncClientThread);
    {
        QMutexLocker lock(&d->mutex);
        d->running = true;
    }

    void *tag = nullptr;
    bool ok = false;
    while (d->queue.Next(&tag, &ok)) {
        if (!tag)
            continue;
        // Dropped only after complete() has returned: it may free the tag itself.
        std::shared_ptr<void> release = static_cast<CompletionTag *>(tag)->complete(ok);
    }

    QMutexLocker lock(&d->mutex);
    d->running = false;
    d->finished.wakeAll();
}

} // namespace Grpc
} // namespace Veltrane
