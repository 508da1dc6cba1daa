#pragma once

#include <memory>

class QObject;

namespace Veltrane {

class StatusClientService;
class StatusModel;

// The controller's statuses from the Status service's stream into the
// status model, in batches: taken on the completion-queue thread, handed
// over on the model's, the first after a quiet spell at once, those that
// come within GuiPacing::StatusBatchMs of a handover together when that
// time is over; each status to StatusModel::onStatus, in order. The GUI
// thread wakes once a batch, not once a status.
//
// A stream gate of its own: open() when the link comes up (before the
// streams start, so that none of their first statuses is missed), close()
// when they stop: what is still queued then is dropped, so that nothing of
// an ended stream shows as the controller's now.
class StatusBatch
{
public:
    StatusBatch();
    StatusBatch(const StatusBatch &) = delete;
    StatusBatch &operator=(const StatusBatch &) = delete;
    ~StatusBatch();

    // From now on the service's statuses go to the model; what an earlier
    // open() queued is dropped.
    void open(const StatusClientService *service, StatusModel *model);
    void close();
    bool isOpen() const;

private:
    class Queue;
    std::shared_ptr<Queue> m_queue;
    std::unique_ptr<QObject> m_receiver; // on the model's thread
};

} // namespace Veltrane
