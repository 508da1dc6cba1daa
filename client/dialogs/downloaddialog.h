#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace Veltrane {

class AppData;
class DownloadFileTask;
namespace Grpc {
class CallCancel;
}

// The small window of one download: the file, its progress, and the reason
// when it fails. It starts its task on the global thread pool, closes itself
// when the file came in whole and stays open, titled "Download Failed",
// when not. Modeless; deleted when closed. Closing it (or deleting it) while
// the download runs cancels the download, and no file is left.
class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    // task: new, not yet started; the pool owns it from here on.
    DownloadDialog(QSharedPointer<AppData> appData, DownloadFileTask *task,
                   QWidget *parent = nullptr);
    ~DownloadDialog() override;

    bool hasFailed() const { return m_failed; }

    // One file to fetch: its id on the controller and the name it gets
    // before its extension (see DownloadPaths::take).
    struct File
    {
        QString id;
        QString stem;
    };
    using TaskFactory = std::function<DownloadFileTask *(const QString &id, const QString &path)>;

    // Asks for a folder (caption "Download Directory", starting at start)
    // and downloads every file into it, each through a task from makeTask and
    // a download dialog of its own: a top-level window, over parent's, that
    // outlives parent. Returns the folder, or an
    // empty text when the operator cancelled or the session ended while the
    // folder was asked for (nothing is downloaded).
    static QString downloadFiles(QSharedPointer<AppData> appData, QWidget *parent,
                                 const QString &start, const QVector<File> &files,
                                 const QString &extension, const TaskFactory &makeTask);

private slots:
    void onFinished();
    void onError(int code, QString message);

private:
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *labelDownload = nullptr;
        QProgressBar *progressBar = nullptr;
    };

    Form m_form;
    QSharedPointer<AppData> m_appData;
    QString m_fileId;
    QString m_localPath;
    std::shared_ptr<Grpc::CallCancel> m_cancel;
    bool m_failed = false;
};

} // namespace Veltrane
