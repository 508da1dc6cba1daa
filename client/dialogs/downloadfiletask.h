#pragma once

#include "common.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <functional>

namespace Veltrane {

class AppData;

// One file of the controller copied to the operator's computer on the global
// thread pool. The file is written as "<path>.part" and takes its name only
// when it came in whole: the controller's status 0 and the last chunk at
// 100 %. Otherwise the part is removed (a file already at the path stays as
// it was) and error comes before finished. The pool deletes the task when
// run returns.
class DownloadFileTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    DownloadFileTask(QSharedPointer<AppData> appData, QString fileId, QString localPath,
                     QObject *parent = nullptr);
    ~DownloadFileTask() override;

    QString fileId() const { return m_fileId; }
    QString localPath() const { return m_localPath; }

    // The reason given when a download ends without its last chunk.
    static QString incompleteText();

signals:
    void onProgress(int percentComplete);
    void finished();
    void error(int code, QString message);

public slots:
    void run() override = 0;

protected:
    // The service's download of the file into partPath, or an empty function
    // when the service is not registered.
    using Transfer = std::function<StatusReply(const QString &partPath,
                                               const std::function<void(int)> &progress)>;
    // The whole download around transfer, then finished.
    void download(const Transfer &transfer);

    QSharedPointer<AppData> appData() const { return m_appData; }

private:
    void fail(int code, const QString &message);

    QSharedPointer<AppData> m_appData;
    std::function<void(int)> m_progress;
    QString m_fileId;
    QString m_localPath;
};

// A data log file, through the Log client service.
class LogFileDownloadTask : public DownloadFileTask
{
    Q_OBJECT

public:
    using DownloadFileTask::DownloadFileTask;

public slots:
    void run() override;
};

// A scope recorder snapshot, through the ScopeRecorder client service.
class SnapshotDownloadTask : public DownloadFileTask
{
    Q_OBJECT

public:
    using DownloadFileTask::DownloadFileTask;

public slots:
    void run() override;
};

} // namespace Veltrane
