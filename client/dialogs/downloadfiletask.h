#pragma once

#include "rpc/callpattern.h"

#include "common.pb.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Veltrane {

class AppData;

// One file of the controller copied to the operator's computer on the global
// thread pool. The file is written as "<path>.part" and takes its name only
// when it came in whole: the controller's status 0 and the last chunk at
// 100 %, or a clean end without a byte (an empty file). It never replaces a
// file at the path. Otherwise the part is removed and error comes before
// finished. cancel() (any thread) ends it early, also before it starts: the
// part is removed and only finished comes. The pool deletes the task when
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
    // What cancels the download; it outlives the task.
    std::shared_ptr<Grpc::CallCancel> cancellation() const { return m_cancel; }

    // The reason given when a download ends without its last chunk.
    static QString incompleteText();

signals:
    void onProgress(int percentComplete);
    void finished();
    void error(int code, QString message);

public slots:
    void run() override = 0;

protected:
    // The service's download of the file into partPath, cancelled through
    // cancel, or an empty function when the service is not registered.
    using Transfer = std::function<StatusReply(const QString &partPath,
                                               const std::function<void(int)> &progress,
                                               std::shared_ptr<Grpc::CallCancel> cancel)>;
    // The whole download around transfer, then finished.
    void download(const Transfer &transfer);

    QSharedPointer<AppData> appData() const { return m_appData; }

private:
    void fail(int code, const QString &message);

    QSharedPointer<AppData> m_appData;
    std::function<void(int)> m_progress;
    std::shared_ptr<Grpc::CallCancel> m_cancel = std::make_shared<Grpc::CallCancel>();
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
