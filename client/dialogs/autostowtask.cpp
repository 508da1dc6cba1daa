#include "dialogs/autostowtask.h"

#include "dialogs/pooltask.h"
#include "rpc/callpattern.h"
#include "services/motionclientservice.h"
#include "state/appdata.h"

#include <QThread>

namespace Veltrane {

AutoStowTask::AutoStowTask(QSharedPointer<AppData> appData, QObject *parent)
    : QObject(parent), m_appData(std::move(appData)), m_cancel(std::make_shared<Grpc::CallCancel>())
{
    qRegisterMetaType<StatusCode>("Veltrane::StatusCode");
}

AutoStowTask::~AutoStowTask()
{
    releaseOnGuiThread(m_appData);
}

void AutoStowTask::run()
{
    QSharedPointer<MotionClientService> motion =
        m_appData ? m_appData->getService<MotionClientService>(MotionClientService::serviceId())
                  : QSharedPointer<MotionClientService>();
    // The call holds the service, not the client: a client closed meanwhile
    // goes, and its services' stop cancels the call.
    releaseOnGuiThread(m_appData);
    if (!motion)
        return;

    // The service's signal is shared by every run: each task passes on only
    // what its own call emits, on its own thread, before run returns.
    QThread *const runThread = QThread::currentThread();
    const QMetaObject::Connection relay = connect(
        motion.data(), &MotionClientService::autoStowStatus, this,
        [this, runThread](StatusCode code, const QString &message) {
            if (QThread::currentThread() == runThread)
                emit statusChanged(code, message);
        },
        Qt::DirectConnection);
    const Core::Status result = motion->autoStow(m_cancel);
    disconnect(relay);

    if (result)
        emit error(static_cast<StatusCode>(result.code()), result.message());
    releaseOnGuiThread(motion);
}

} // namespace Veltrane
