#include "dialogs/downloaddialog.h"

#include "dialogs/desktopservices.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/downloadpaths.h"
#include "dialogs/formguard.h"
#include "widgets/errordialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QThreadPool>
#include <QVBoxLayout>

namespace Veltrane {

DownloadDialog::DownloadDialog(QSharedPointer<AppData> appData, DownloadFileTask *task,
                               QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_fileId(task->fileId()),
      m_localPath(task->localPath()), m_cancel(task->cancellation())
{
    setObjectName(QStringLiteral("Veltrane__DownloadDialog"));
    resize(391, 69);
    setWindowTitle(QStringLiteral("Downloading"));
    m_form.verticalLayout = new QVBoxLayout(this);
    m_form.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_form.labelDownload = new QLabel(this);
    m_form.labelDownload->setObjectName(QStringLiteral("labelDownload"));
    m_form.labelDownload->setAlignment(Qt::AlignCenter);
    m_form.labelDownload->setTextFormat(Qt::PlainText);
    m_form.labelDownload->setWordWrap(true);
    m_form.verticalLayout->addWidget(m_form.labelDownload);
    m_form.progressBar = new QProgressBar(this);
    m_form.progressBar->setObjectName(QStringLiteral("progressBar"));
    m_form.verticalLayout->addWidget(m_form.progressBar);
    setAttribute(Qt::WA_DeleteOnClose);

    m_form.labelDownload->setText(QStringLiteral("Downloading %1 to %2").arg(m_fileId, m_localPath));
    m_form.progressBar->setRange(0, 100);
    m_form.progressBar->setValue(0);
    // A long path wraps: as high as its lines need at the form's width.
    resize(width(), qMax(height(), heightForWidth(width())));

    // The task reports from a pool thread: these arrive queued.
    connect(task, &DownloadFileTask::onProgress, m_form.progressBar, &QProgressBar::setValue);
    connect(task, &DownloadFileTask::error, this, &DownloadDialog::onError);
    connect(task, &DownloadFileTask::finished, this, &DownloadDialog::onFinished);
    QThreadPool::globalInstance()->start(task, 0);
}

DownloadDialog::~DownloadDialog()
{
    // After the task's end this changes nothing.
    m_cancel->cancel();
}

void DownloadDialog::onFinished()
{
    if (!m_failed)
        close();
}

void DownloadDialog::onError(int code, QString message)
{
    m_failed = true;
    setWindowTitle(QStringLiteral("Download Failed"));
    m_form.labelDownload->setText(
        QStringLiteral("Download of %1 to %2 failed: %3")
            .arg(m_fileId, m_localPath, ErrorDialog::statusText(Core::Status(code, message))));
    adjustSize();
}

QString DownloadDialog::downloadFiles(QSharedPointer<AppData> appData, QWidget *parent,
                                      const QString &start, const QVector<File> &files,
                                      const QString &extension, const TaskFactory &makeTask)
{
    // The files are the controller's of this session: once the folder is
    // chosen, they are fetched only if it still is.
    const SessionCheck asked(appData);
    const QString folder =
        DesktopServices::existingDirectory(parent, QStringLiteral("Download Directory"), start);
    if (folder.isEmpty() || !asked.holds())
        return QString();
    DownloadPaths paths(folder);
    for (const File &file : files) {
        const QString path = paths.take(file.stem, extension);
        if (path.isEmpty())
            continue;
        // A window of its own: the download outlives the window it was
        // started from, and ends only by finishing, failing or being closed.
        auto *dialog = new DownloadDialog(appData, makeTask(file.id, path), nullptr);
        if (parent)
            dialog->move(parent->window()->geometry().center() - dialog->rect().center());
        dialog->show();
    }
    return folder;
}

} // namespace Veltrane
