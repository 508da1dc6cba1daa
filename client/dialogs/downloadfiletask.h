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

template <class Call>
class SessionBound;

// One file of the controller copied to the operator's computer on the global
// thread pool. The file is written as "<path>.part" and takes its name only
// when it came in whole: the controller's status 0 and the last chunk at
// 100 %, or a clean end without a byte (an empty file). It never replaces a
// file at the path. Otherwise the part is removed and error comes before
// finished. cancel() (any thread) ends it early, also before it starts: the
// part is removed and only finished comes. The pool deletes the task when
// run returns.
//
// The task belongs to the session it was made in (on the GUI thread): it
// holds that session's stub from the start, so it reaches that controller
// or none. When the session ends, a task that has not started never calls
// and a running one is cancelled; both report it as error
// (sessionEndedText()) before finished, and the stub is let go at once.
class DownloadFileTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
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
    void run() override;

protected:
    // The service's download of the file into partPath, cancelled through
    // cancel, or an empty function when the service is not registered.
    using Transfer = std::function<StatusReply(const QString &partPath,
                                               const std::function<void(int)> &progress,
                                               std::shared_ptr<Grpc::CallCancel> cancel)>;

    // transfer: bound to the stub of the session now (see stubNow).
    DownloadFileTask(const QSharedPointer<AppData> &appData, QString fileId, QString localPath,
                     Transfer transfer, QObject *parent);

private:
    // The whole download around transfer, then finished.
    void download(const Transfer &transfer);
    void fail(int code, const QString &message);

    std::function<void(int)> m_progress;
    std::shared_ptr<Grpc::CallCancel> m_cancel = std::make_shared<Grpc::CallCancel>();
    QString m_fileId;
    QString m_localPath;
    std::unique_ptr<SessionBound<Transfer>> m_session;
};

// A data log file, through the Log client service.
class LogFileDownloadTask : public DownloadFileTask
{
    Q_OBJECT

public:
    LogFileDownloadTask(QSharedPointer<AppData> appData, QString fileId, QString localPath,
                        QObject *parent = nullptr);
};

// A scope recorder snapshot, through the ScopeRecorder client service.
class SnapshotDownloadTask : public DownloadFileTask
{
    Q_OBJECT

public:
    SnapshotDownloadTask(QSharedPointer<AppData> appData, QString fileId, QString localPath,
                         QObject *parent = nullptr);
};

} // namespace Veltrane
