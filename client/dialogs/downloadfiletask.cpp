/*
 * Runs one download on a pool thread and turns its outcome into signals. The constructor claims
 * the target path and binds the transfer to the session; run() fetches that transfer for
 * download(), which writes a part file and renames it at the end. Every path through download()
 * emits finished, and failures go through fail() so that error comes first. The subclasses only
 * supply the service call, wrapped by boundTransfer().
 */
#include "dialogs/downloadfiletask.h"

#include "dialogs/downloadpaths.h"
#include "dialogs/pooltask.h"
#include "rpc/logclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/appdata.h"

#include <QFile>
#include <QFileInfo>

namespace Veltrane {

DownloadFileTask::DownloadFileTask(const QSharedPointer<AppData> &appData, QString fileId,
                                   QString localPath, Transfer transfer, QObject *parent)
    : QObject(parent), m_fileId(std::move(fileId)), m_localPath(std::move(localPath)),
      m_session(new SessionBound<Transfer>(appData, std::move(transfer), m_cancel))
{
    m_progress = [this](int percent) { emit onProgress(percent); };
    // Claimed here and not in run(), so that a task still queued in the pool already keeps
    // DownloadPaths::take() from giving its path away. The member is read because the parameter
    // has been moved from.
    DownloadPaths::claim(m_localPath);
}

DownloadFileTask::~DownloadFileTask()
{
    DownloadPaths::release(m_localPath);
}

QString DownloadFileTask::incompleteText()
{
    return QStringLiteral("transfer incomplete");
}

void DownloadFileTask::run()
{
    download(m_session->call());
}

void DownloadFileTask::download(const Transfer &transfer)
{
    // Asked before isCancelled(): a session's end cancels a running call too, and has to come out
    // as an error, not as a quiet finish.
    if (m_session->ended()) {
        fail(ErrorUnknown, sessionEndedText());
        return;
    }
    if (m_cancel->isCancelled()) {
        emit finished();
        return;
    }
    if (!transfer) {
        fail(ErrorUnknown, QStringLiteral("not connected to a controller"));
        return;
    }
    const QString part = DownloadPaths::partPath(m_localPath);
    {
        // Created here first: a folder that cannot take the file tells why,
        // and a part that is not ours is left alone.
        QFile file(part);
        // NewOnly makes open() fail when the part exists. The braces close the file before
        // transfer gets its path.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            fail(ErrorUnknown, file.errorString());
            return;
        }
    }

    // -1 means no progress was reported. The lambda refers to this local, so transfer must not
    // call it after returning.
    int lastPercent = -1;
    const StatusReply result = transfer(
        part,
        [this, &lastPercent](int percent) {
            lastPercent = percent;
            m_progress(percent);
        },
        m_cancel);

    // Judged before the result, so that the status of a call broken off on request is not reported
    // as a failure.
    if (m_cancel->isCancelled()) {
        QFile::remove(part);
        if (m_session->ended())
            fail(ErrorUnknown, sessionEndedText());
        else
            emit finished();
        return;
    }
    if (result.code() != Success) {
        QFile::remove(part);
        fail(result.code(), QString::fromStdString(result.description()));
        return;
    }
    // A clean end that carried no byte is an empty file.
    if (lastPercent != 100 && QFileInfo(part).size() != 0) {
        // A last report of 60 with bytes on disk ends here; -1 with size 0 goes on to the rename.
        QFile::remove(part);
        fail(ErrorUnknown, incompleteText());
        return;
    }
    // QFile does not replace a file that is there by now.
    QFile done(part);
    if (!done.rename(m_localPath)) {
        const QString reason = done.errorString();
        QFile::remove(part);
        fail(ErrorUnknown, reason);
        return;
    }
    emit finished();
}

void DownloadFileTask::fail(int code, const QString &message)
{
    emit error(code, message);
    emit finished();
}

namespace {

using Transfer =
    std::function<StatusReply(const QString &, const std::function<void(int)> &, std::shared_ptr<Grpc::CallCancel>)>;

// service's download through its stub now, or none without the service.
template <class Service, class Download>
Transfer boundTransfer(const QSharedPointer<AppData> &appData, const QString &serviceId, const QString &fileId,
                       Download download)
{
    // fileId and the member pointer are captured by value because the function runs later, on a
    // pool thread. Without held the caller gets an error reply, which download() passes to fail().
    return bindToStubNow<Service, Transfer>(
        appData, serviceId,
        [fileId, download](Service *held, const std::shared_ptr<typename Service::Stub> &stub, const QString &part,
                           const std::function<void(int)> &progress, std::shared_ptr<Grpc::CallCancel> cancel) {
            if (held)
                return ((*held).*download)(stub, fileId, part, progress, std::move(cancel));
            StatusReply result;
            result.set_code(ErrorUnknown);
            result.set_description("not connected to a controller");
            return result;
        });
}

} // namespace

// appData and fileId are each used twice among these arguments, whose evaluation order is
// unspecified, so neither is moved; localPath is used once and can be. The cast names the exact
// signature, since Download cannot be deduced from an overloaded member.
LogFileDownloadTask::LogFileDownloadTask(QSharedPointer<AppData> appData, QString fileId,
                                         QString localPath, QObject *parent)
    : DownloadFileTask(appData, fileId, std::move(localPath),
                       boundTransfer<LogClientService>(
                           appData, LogClientService::serviceId(), fileId,
                           static_cast<StatusReply (LogClientService::*)(
                               const std::shared_ptr<LogClientService::Stub> &, QString, QString,
                               LogClientService::DownloadProgress,
                               std::shared_ptr<Grpc::CallCancel>)>(&LogClientService::downloadFile)),
                       parent)
{
}

SnapshotDownloadTask::SnapshotDownloadTask(QSharedPointer<AppData> appData, QString fileId,
                                           QString localPath, QObject *parent)
    : DownloadFileTask(appData, fileId, std::move(localPath),
                       boundTransfer<ScopeRecorderClientService>(
                           appData, ScopeRecorderClientService::serviceId(), fileId,
                           static_cast<StatusReply (ScopeRecorderClientService::*)(
                               const std::shared_ptr<ScopeRecorderClientService::Stub> &, QString,
                               QString, std::function<void(int)>,
                               std::shared_ptr<Grpc::CallCancel>)>(
                               &ScopeRecorderClientService::downloadSnapshot)),
                       parent)
{
}

} // namespace Veltrane
