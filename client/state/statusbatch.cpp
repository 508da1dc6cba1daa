#include "state/statusbatch.h"

#include "rpc/statusclientservice.h"
#include "state/guipacing.h"
#include "state/statusmodel.h"

#include <QObject>
#include <QTimer>

#include <mutex>
#include <utility>
#include <vector>

namespace Veltrane {

using Status = Norvastile::Proto::Status::Status;

// The statuses taken and not yet handed over. Nothing is posted to the
// receiver once closed, and the receiver goes only after that: what was
// posted goes with it.
class StatusBatch::Queue : public std::enable_shared_from_this<Queue>
{
public:
    Queue(QObject *receiver, StatusModel *model) : m_receiver(receiver), m_model(model) {}

    // On the completion-queue thread.
    void add(const Status &status)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        m_pending.push_back(status);
        if (m_handing)
            return;
        m_handing = true;
        QMetaObject::invokeMethod(m_receiver, [queue = weak_from_this()] { handOver(queue); },
                                  Qt::QueuedConnection);
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_pending.clear();
    }

private:
    // On the model's thread: what came meanwhile, then a hold.
    static void handOver(const std::weak_ptr<Queue> &weak)
    {
        const std::shared_ptr<Queue> queue = weak.lock();
        if (!queue)
            return;
        std::vector<Status> taken;
        {
            std::lock_guard<std::mutex> lock(queue->m_mutex);
            taken.swap(queue->m_pending);
            if (taken.empty())
                queue->m_handing = false;
        }
        if (taken.empty())
            return;
        for (const Status &status : taken) {
            // A status may end the streams, and the rest is dropped.
            if (queue->closed())
                return;
            queue->m_model->onStatus(status);
        }
        if (!queue->closed())
            QTimer::singleShot(GuiPacing::StatusBatchMs, queue->m_receiver, [weak] { handOver(weak); });
    }

    bool closed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

    QObject *const m_receiver;
    StatusModel *const m_model;
    mutable std::mutex m_mutex;
    std::vector<Status> m_pending; // under m_mutex
    bool m_handing = false;        // a handover or a hold is under way; under m_mutex
    bool m_closed = false;         // under m_mutex
};

StatusBatch::StatusBatch() = default;

StatusBatch::~StatusBatch()
{
    close();
}

void StatusBatch::open(const StatusClientService *service, StatusModel *model)
{
    close();
    m_receiver = std::make_unique<QObject>();
    if (!service || !model)
        return;
    m_queue = std::make_shared<Queue>(m_receiver.get(), model);
    // On the service's thread; the connection ends with the receiver.
    QObject::connect(
        service, &StatusClientService::statusReceived, m_receiver.get(),
        [queue = m_queue](const Status &status) { queue->add(status); }, Qt::DirectConnection);
}

void StatusBatch::close()
{
    if (m_queue)
        m_queue->close();
    m_queue.reset();
    m_receiver.reset();
}

bool StatusBatch::isOpen() const
{
    return bool(m_receiver);
}

} // namespace Veltrane
