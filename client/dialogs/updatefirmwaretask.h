#pragma once

#include "core/status.h"
#include "nv-system.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Veltrane {

class AppData;
namespace Grpc {
class CallCancel;
}
template <class Call>
class SessionBound;

// Uploads a firmware image to the controller on the global thread pool and
// passes on the controller's progress (state, status text, percentage of
// the image sent), once per reply. error comes before finished when the
// upload failed (see SystemClientService::updateFirmware). finished always
// comes. The pool deletes the task when run returns.
//
// The task belongs to the session it was made in (on the GUI thread): it
// holds that session's stub from the start, so the image goes to that
// controller or none. When the session ends, a task that has not started
// never calls and a running upload is cancelled; both report it as error
// (sessionEndedText()), and the stub is let go at once. An upload that ends
// without an answer after the whole image went out (cancelled so, the link
// lost, a deadline) is not known to have failed (the controller may install
// it all the same): outcomeUnknown comes in place of error.
class UpdateFirmwareTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    UpdateFirmwareTask(QSharedPointer<AppData> appData, QString imagePath,
                       QObject *parent = nullptr);
    ~UpdateFirmwareTask() override;

signals:
    void onProgress(int state, QString msg, int percentComplete);
    void finished();
    void error(int code, QString msg);
    // Why the upload ended before the controller said how it went, after
    // the whole image was sent.
    void outcomeUnknown(QString reason);

public slots:
    void run() override;

private:
    using Upload = std::function<Core::Status(
        const QString &path,
        const std::function<void(const Norvastile::Proto::System::UpdateFirmwareReply &, int)> &progress,
        std::shared_ptr<Grpc::CallCancel> cancel, bool *imageSent)>;

    std::function<void(const Norvastile::Proto::System::UpdateFirmwareReply &, int)> m_progress;
    QString m_imagePath;
    std::shared_ptr<Grpc::CallCancel> m_cancel;
    std::unique_ptr<SessionBound<Upload>> m_session;
};

} // namespace Veltrane
