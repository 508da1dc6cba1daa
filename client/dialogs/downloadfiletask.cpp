#include "dialogs/downloadfiletask.h"

#include "dialogs/downloadpaths.h"
#include "dialogs/pooltask.h"
#include "rpc/logclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/appdata.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace Veltrane {

namespace {

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Puts from in the place of to, replacing a file there in one step.
bool replaceFile(const QString &from, const QString &to, QString *reason)
{
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error)
        *reason = QString::fromLocal8Bit(error.message().c_str());
    return !error;
}

} // namespace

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
    if (!transfer) {
        fail(ErrorUnknown, QStringLiteral("not connected to a controller"));
        return;
    }
    const QString part = DownloadPaths::partPath(m_localPath);
    {
        // Created here first: a folder that cannot take the file tells why.
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly)) {
            fail(ErrorUnknown, file.errorString());
            return;
        }
    }

    int lastPercent = -1;
    const StatusReply result = transfer(part, [this, &lastPercent](int percent) {
        lastPercent = percent;
        m_progress(percent);
    });

    if (result.code() != Success) {
        QFile::remove(part);
        fail(result.code(), QString::fromStdString(result.description()));
        return;
    }
    if (lastPercent != 100) {
        QFile::remove(part);
        fail(ErrorUnknown, incompleteText());
        return;
    }
    QString reason;
    if (!replaceFile(part, m_localPath, &reason)) {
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
        transfer = [this, &log](const QString &part, const std::function<void(int)> &progress) {
            return log->downloadFile(fileId(), part, progress);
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
                                     const std::function<void(int)> &progress) {
            return recorder->downloadSnapshot(fileId(), part, progress);
        };
    }
    download(transfer);
    releaseOnGuiThread(recorder);
}

} // namespace Veltrane
