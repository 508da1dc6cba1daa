#pragma once

#include <QScopedPointer>
#include <QThread>

namespace grpc {
class CompletionQueue;
}

namespace Veltrane {
namespace Grpc {

class AsyncClientThreadPrivate;

// Drives the completion queue of one client channel's stream subscriptions.
// Every tag put on the queue is a CompletionTag; a completion whose success
// flag is false runs no action. Call stop() before destroying the object.
class AsyncClientThread : public QThread
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(AsyncClientThread)

public:
    explicit AsyncClientThread(QObject *parent = nullptr);
    ~AsyncClientThread() override;

    grpc::CompletionQueue *queue() const;

    // Shuts the queue down and returns once the thread has taken every pending
    // event and left run(), whether or not the loop had started. A stopped
    // thread cannot be restarted.
    void stop();

protected:
    void run() override;

private:
    QScopedPointer<AsyncClientThreadPrivate> d_ptr;
};

} // namespace Grpc
} // namespace Veltrane
