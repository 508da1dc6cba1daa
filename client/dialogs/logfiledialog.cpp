/*
 * Lists the controller's log files in a sortable table and downloads or deletes the selected ones.
 * The table looks at the shared log list model through a proxy, so a selected row has to be mapped
 * back to the model before its id or name is read. The selection switches the two action buttons
 * on and off. Both actions first collect what they need from the model into a list of their own
 * and then act on that list.
 */
#include "dialogs/logfiledialog.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/downloadpaths.h"
#include "dialogs/formguard.h"
#include "rpc/logclientservice.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/loglistmodel.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/listread.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace Veltrane {

LogFileDialog::LogFileDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__LogFileDialog"));
    setWindowTitle(QStringLiteral("Log File Management"));

    // Sorting happens in this dialog's own proxy, so the order of the shared model stays the same
    // for its other users.
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_appData->logListModel().data());

    m_download = new QPushButton(QStringLiteral("Download"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *button : {m_download, m_delete, m_close})
        button->setProperty("style", QStringLiteral("primary"));
    // Nothing is selected at first; onSelectionChanged() takes over from here.
    m_download->setEnabled(false);
    m_delete->setEnabled(false);

    m_table = new QTableView(this);
    // Must come before the header and column settings below, which need the model's columns to
    // exist.
    m_table->setModel(m_proxy);
    followListRead(m_table, m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    m_table->resizeColumnsToContents();
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(LogListModel::DateTimeColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(LogListModel::NameColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(LogListModel::DescriptionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(LogListModel::SizeColumn, QHeaderView::ResizeToContents);
    // Hidden from the operator, but still in the model, where both actions read the id they pass
    // on.
    m_table->hideColumn(LogListModel::IdColumn);

    auto *top = new QHBoxLayout;
    top->addWidget(m_download);
    top->addWidget(m_delete);
    top->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    resize(640, 480);

    connect(m_download, &QPushButton::clicked, this, &LogFileDialog::downloadLogs);
    connect(m_delete, &QPushButton::clicked, this, &LogFileDialog::deleteLogs);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(this, &QDialog::rejected, this, &QWidget::close);
    // Enter in the list downloads nothing.
    DialogButtons::enterPresses(this, nullptr);
    // setModel() created this selection model. Setting another model later would bring a new one,
    // and this connect would have to be made again.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LogFileDialog::onSelectionChanged);
    closeWithSession(this, m_appData);
}

LogFileDialog::~LogFileDialog() = default;

// Uses local time on a 24-hour clock with milliseconds, so 14:03:07.250 ends the time part with
// "140307-250", and logs of the same name from one second still differ. Both texts go into one
// arg() call, so a percent marker in the name is left as it is.
QString LogFileDialog::fileStem(const QDateTime &dateTime, const QString &name)
{
    return QStringLiteral("%1 %2").arg(dateTime.toLocalTime().toString(
                                           QStringLiteral("yyyyMMdd-hhmmss-zzz")),
                                       DownloadPaths::cleanName(name));
}

void LogFileDialog::onSelectionChanged()
{
    const bool selected = !m_table->selectionModel()->selectedRows().isEmpty();
    m_download->setEnabled(selected);
    m_delete->setEnabled(selected);
}

// Turns the selection into pairs of id and file stem and passes them to DownloadDialog. Without
// the log service it returns before any window opens.
void LogFileDialog::downloadLogs()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const QSharedPointer<LogListModel> model = m_appData->logListModel();
    if (!m_appData->getService<LogClientService>(LogClientService::serviceId()))
        return;

    QVector<DownloadDialog::File> files;
    for (const QModelIndex &row : rows) {
        // The row on screen depends on the sorting: the first row shown may be row 7 of the model.
        // Using the proxy's number directly would fetch another file's id.
        const int source = m_proxy->mapToSource(row).row();
        const QString id =
            model->data(model->index(source, LogListModel::IdColumn)).toString();
        const QString name =
            model->data(model->index(source, LogListModel::NameColumn)).toString();
        const QDateTime dateTime =
            model->data(model->index(source, LogListModel::DateTimeColumn)).toDateTime();
        files.append({id, fileStem(dateTime, name)});
    }

    const QSharedPointer<AppSettings> settings = m_appData->settings();
    // The lambda makes the task for one file from its id and target path.
    const QString folder = DownloadDialog::downloadFiles(
        m_appData, this, settings->logDir(), files, QStringLiteral(".csv"),
        [this](const QString &id, const QString &path) {
            return new LogFileDownloadTask(m_appData, id, path);
        });
    // An empty result leaves the remembered folder as it was; any other becomes the starting
    // folder next time.
    if (!folder.isEmpty())
        settings->setLogDir(folder);
}

// Asks for each selected file to be deleted, one call after another, and leaves the model alone.
void LogFileDialog::deleteLogs()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const auto log = m_appData->getService<LogClientService>(LogClientService::serviceId());
    if (!log)
        return;
    const QSharedPointer<LogListModel> model = m_appData->logListModel();
    // Ids and names are copied out before the first deletion. Once rows start to go, the remaining
    // ones move up, and a row number taken earlier could mean another file.
    QVector<QPair<QString, QString>> files; // id, name
    for (const QModelIndex &row : rows) {
        const int source = m_proxy->mapToSource(row).row();
        files.append({model->data(model->index(source, LogListModel::IdColumn)).toString(),
                      model->data(model->index(source, LogListModel::NameColumn)).toString()});
    }
    // The rows go when the controller's deletion events come in; each file
    // refused is one line of one report.
    CommandReport report(m_appData, QStringLiteral("delete log files"), this);
    // A refusal does not stop the loop; the files after it are still tried. The name is escaped so
    // that characters such as < or & in it are not read as markup.
    for (const auto &[id, name] : qAsConst(files))
        report.add(QStringLiteral("%1 -").arg(name.toHtmlEscaped()), log->deleteFile(id));
    report.finish();
}

} // namespace Veltrane
