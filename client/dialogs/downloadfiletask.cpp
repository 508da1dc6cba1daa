#include "dialogs/downloadfiletask.h"

#include "dialogs/downloadpaths.h"
#include "dialogs/pooltask.h"
#include "rpc/logclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/appdata.h"

#include <QFile>
#include <QFileInfo>

namespace Veltrane {

DownloadFileTask::DownloadFileTask(QSharedPointer<AppData> appData, QString fileId,
                                   QString localPath, QObject *parent)
    : QObject(parent), m_appData(std::move(appData)), m_fileId(std::move(fileId)),
      m_localPath(std::move(localPath))
{
    m_progress = [this](int percent) { emit onProgress(percent); };
    DownloadPaths::claim(m_localPath);
}

DownloadFileTask::~DownloadFileTask()
{
    DownloadPaths::release(m_localPath);
    releaseOnGuiThread(m_appData);
}

QString DownloadFileTask::incompleteText()
{
    return QStringLiteral("transfer incomplete");
}

void DownloadFileTask::download(const Transfer &transfer)
{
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
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            fail(ErrorUnknown, file.errorString());
            return;
        }
    }

    int lastPercent = -1;
    const StatusReply result = transfer(
        part,
        [this, &lastPercent](int percent) {
            lastPercent = percent;
            m_progress(percent);
        },
        m_cancel);

    if (m_cancel->isCancelled()) {
        QFile::remove(part);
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

void LogFileDownloadTask::run()
{
    QSharedPointer<LogClientService> log =
        appData() ? appData()->getService<LogClientService>(LogClientService::serviceId())
                  : QSharedPointer<LogClientService>();
    Transfer transfer;
    if (log) {
        transfer = [this, &log](const QString &part, const std::function<void(int)> &progress,
                                std::shared_ptr<Grpc::CallCancel> cancel) {
            return log->downloadFile(fileId(), part, progress, std::move(cancel));
        };
    }
    download(transfer);
    releaseOnGuiThread(log);
}

void SnapshotDownloadTask::run()
{
    QSharedPointer<ScopeRecorderClientService> recorder =
        appData() ? appData()->getService<ScopeRecorderClientService>(
                        ScopeRecorderClientService::serviceId())
                  : QSharedPointer<ScopeRecorderClientService>();
    Transfer transfer;
    if (recorder) {
        transfer = [this, &recorder](const QString &part,
                                     const std::function<void(int)> &progress,
                                     std::shared_ptr<Grpc::CallCancel> cancel) {
            return recorder->downloadSnapshot(fileId(), part, progress, std::move(cancel));
        };
    }
    download(transfer);
    releaseOnGuiThread(recorder);
}

} // namespace Veltrane
