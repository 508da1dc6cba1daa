/*
 * Runs one firmware upload on a pool thread and turns its result into signals. The constructor
 * binds the upload to the present session and prepares the progress callback; run() fetches the
 * bound call, makes it and sorts the outcome. Success emits only finished(), a failure emits
 * error() or outcomeUnknown() before it. m_cancel is shared between the session binding and the
 * running call.
 */
#include "dialogs/updatefirmwaretask.h"

#include "dialogs/pooltask.h"
#include "rpc/callpattern.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"

namespace Veltrane {

namespace System = Norvastile::Proto::System;

namespace {

using Progress = std::function<void(const System::UpdateFirmwareReply &, int)>;
using Upload = std::function<Core::Status(const QString &, const Progress &, std::shared_ptr<Grpc::CallCancel>, bool *)>;

// The upload through the System service's stub now; none without the
// service.
Upload boundUpload(const QSharedPointer<AppData> &appData)
{
    return bindToStubNow<SystemClientService, Upload>(
        appData, SystemClientService::serviceId(),
        [](SystemClientService *system, const std::shared_ptr<SystemClientService::Stub> &stub, const QString &path,
           const Progress &progress, std::shared_ptr<Grpc::CallCancel> cancel, bool *imageSent) {
            return system ? system->updateFirmware(stub, path, progress, std::move(cancel), imageSent)
                          : Core::Status(ErrorUnknown, QStringLiteral("not connected to a controller"));
        });
}

} // namespace

// m_session is built from m_cancel, so m_cancel must stay declared before it in the class: members
// are initialized in declaration order.
UpdateFirmwareTask::UpdateFirmwareTask(QSharedPointer<AppData> appData, QString imagePath,
                                       QObject *parent)
    : QObject(parent), m_imagePath(std::move(imagePath)),
      m_cancel(std::make_shared<Grpc::CallCancel>()),
      m_session(new SessionBound<Upload>(appData, boundUpload(appData), m_cancel))
{
    m_progress = [this](const System::UpdateFirmwareReply &reply, int percent) {
        emit onProgress(static_cast<int>(reply.state()),
                        QString::fromStdString(reply.taskstatus()), percent);
    };
}

UpdateFirmwareTask::~UpdateFirmwareTask() = default;

void UpdateFirmwareTask::run()
{
    const Upload upload = m_session->call();
    Core::Status result;
    bool imageSent = false;
    const Grpc::CallOutcome transport;
    // Tested before the empty call, so that a session that has ended is reported as such and not
    // as a missing connection.
    if (m_session->ended())
        result = Core::Status(ErrorUnknown, sessionEndedText());
    else if (!upload)
        result = Core::Status(ErrorUnknown, QStringLiteral("not connected to a controller"));
    else
        result = upload(m_imagePath, m_progress, m_cancel, &imageSent);
    if (!result) {
        emit finished();
        return;
    }
    // Once the whole image was out, a call that ends without the
    // controller's word (the session's end, the link, a deadline) may have
    // had it installed all the same; a refusal says it failed.
    const bool unanswered = m_session->ended() || transport.answer(result) == Grpc::Answer::NotAnswered;
    // Both conditions are needed. A link lost halfway through the image is a plain error, as is a
    // refusal after the whole image; a link lost after the whole image leaves the outcome unknown.
    if (imageSent && unanswered)
        emit outcomeUnknown(m_session->ended() ? sessionEndedText()
                                               : QStringLiteral("no answer from the controller: %1")
                                                     .arg(result.message()));
    else if (m_session->ended())
        emit error(ErrorUnknown, sessionEndedText());
    else
        emit error(result.code(), result.message());
    emit finished();
}

} // namespace Veltrane
