#pragma once

#include "core/status.h"

#include "common.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Veltrane {

namespace Grpc {
class CallCancel;
}

class AppData;
template <class Call>
class SessionBound;

// One stow or unstow by the controller's auto-stow, on a thread pool (the
// panel uses AppData's command pool): every status the controller streams
// for this run comes out as statusChanged, a failed end as error, both
// emitted on the pool thread (so receivers connect queued). Several tasks
// may run at once; each reports only its own stream. Without the Motion
// service it emits nothing. The pool deletes the task when run returns.
// canceller() ends the call from any thread, before or while it runs; the
// call then reports its cancellation as error.
//
// The task belongs to the session it was made in (on the GUI thread), as
// the downloads do: it holds that session's stub from the start, so it
// stows that controller or none. When the session ends (or, for a task made
// outside any, when one starts), a task that has not started never calls
// and a running call is cancelled; both report it as error
// (sessionEndedText()).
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
    // The run's statuses, as they come.
    using Relay = std::function<void(StatusCode code, const QString &message)>;
    using Stow = std::function<Core::Status(const Relay &relay, std::shared_ptr<Grpc::CallCancel> cancel)>;

    std::shared_ptr<Grpc::CallCancel> m_cancel;
    std::unique_ptr<SessionBound<Stow>> m_session;
};

} // namespace Veltrane
