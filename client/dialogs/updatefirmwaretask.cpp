#include "dialogs/updatefirmwaretask.h"

#include "dialogs/pooltask.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"

namespace Veltrane {

namespace System = Norvastile::Proto::System;

UpdateFirmwareTask::UpdateFirmwareTask(QSharedPointer<AppData> appData, QString imagePath,
                                       QObject *parent)
    : QObject(parent), m_appData(std::move(appData)), m_imagePath(std::move(imagePath))
{
    m_progress = [this](const System::UpdateFirmwareReply &reply, int percent) {
        emit onProgress(static_cast<int>(reply.state()),
                        QString::fromStdString(reply.taskstatus()), percent);
    };
}

UpdateFirmwareTask::~UpdateFirmwareTask()
{
    releaseOnGuiThread(m_appData);
}

void UpdateFirmwareTask::run()
{
    QSharedPointer<SystemClientService> system =
        m_appData ? m_appData->getService<SystemClientService>(SystemClientService::serviceId())
                  : QSharedPointer<SystemClientService>();
    if (!system) {
        emit error(ErrorUnknown, QStringLiteral("not connected to a controller"));
        emit finished();
        return;
    }

    const Core::Status result = system->updateFirmware(m_imagePath, m_progress);
    releaseOnGuiThread(system);
    if (result)
        emit error(result.code(), result.message());
    emit finished();
}

} // namespace Veltrane
