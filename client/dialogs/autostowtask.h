#pragma once

#include "common.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Veltrane {

namespace Grpc {
class CallCancel;
}

class AppData;

// One stow or unstow by the controller's auto-stow, on a thread pool (the
// panel uses AppData's command pool): every status the controller streams
// for this run comes out as statusChanged, a failed end as error, both
// emitted on the pool thread (so receivers connect queued). Several tasks
// may run at once; each reports only its own stream. Without the Motion
// service it emits nothing. The pool deletes the task when run returns.
// canceller() ends the call from any thread, before or while it runs; the
// call then reports its cancellation as error.
class AutoStowTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit AutoStowTask(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~AutoStowTask() override;

    std::shared_ptr<Grpc::CallCancel> canceller() const { return m_cancel; }

signals:
    void statusChanged(Veltrane::StatusCode code, QString message);
    void error(Veltrane::StatusCode code, QString message);

public slots:
    void run() override;

private:
    QSharedPointer<AppData> m_appData;
    std::shared_ptr<Grpc::CallCancel> m_cancel;
};

} // namespace Veltrane
