#include "dialogs/autostowtask.h"

#include "dialogs/pooltask.h"
#include "rpc/callpattern.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"

#include <QThread>

namespace Veltrane {

namespace {

using Relay = std::function<void(StatusCode, const QString &)>;
using Stow = std::function<Core::Status(const Relay &, std::shared_ptr<Grpc::CallCancel>)>;

// The auto-stow through the Motion service's stub now; none without the
// service. The call holds the service, not the client: a client closed
// meanwhile goes, and its services' stop cancels the call.
Stow boundStow(const QSharedPointer<AppData> &appData)
{
    return bindToStubNow<MotionClientService, Stow>(
        appData, MotionClientService::serviceId(),
        [](MotionClientService *motion, const std::shared_ptr<MotionClientService::Stub> &stub, const Relay &relay,
           std::shared_ptr<Grpc::CallCancel> cancel) {
            if (!motion)
                return Core::Status(ErrorUnknown, QStringLiteral("not connected to a controller"));
            // The service's signal is shared by every run: each passes on
            // only what its own call emits, on its own thread, before it
            // returns.
            QThread *const runThread = QThread::currentThread();
            const QMetaObject::Connection relayed =
                QObject::connect(motion, &MotionClientService::autoStowStatus,
                                 [&relay, runThread](StatusCode code, const QString &message) {
                                     if (QThread::currentThread() == runThread)
                                         relay(code, message);
                                 });
            const Core::Status result = motion->autoStow(stub, std::move(cancel));
            QObject::disconnect(relayed);
            return result;
        });
}

} // namespace

AutoStowTask::AutoStowTask(QSharedPointer<AppData> appData, QObject *parent)
    : QObject(parent), m_cancel(std::make_shared<Grpc::CallCancel>()),
      m_session(new SessionBound<Stow>(appData, boundStow(appData), m_cancel))
{
    qRegisterMetaType<StatusCode>("Veltrane::StatusCode");
}

AutoStowTask::~AutoStowTask() = default;

void AutoStowTask::run()
{
    const Stow stow = m_session->call();
    if (m_session->ended()) {
        emit error(ErrorUnknown, sessionEndedText());
        return;
    }
    if (!stow)
        return;
    Core::Status result = stow([this](StatusCode code, const QString &message) { emit statusChanged(code, message); },
                               m_cancel);
    // A call cut short by the session's end says why.
    if (result && m_session->ended())
        result = Core::Status(ErrorUnknown, sessionEndedText());
    if (result)
        emit error(static_cast<StatusCode>(result.code()), result.message());
}

} // namespace Veltrane
