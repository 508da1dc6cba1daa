#pragma once

#include <QDialog>
#include <QSharedPointer>

class QDateTime;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace Veltrane {

class AppData;

// "Log File Management": the controller's data log files (the shared log
// list model), downloaded as CSV files into a folder of the operator's
// choice or deleted on the controller. Modeless; its owner keeps it and
// shows it again on each use. It hides when the channel's streams stop.
class LogFileDialog : public QDialog
{
    Q_OBJECT

public:
    LogFileDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~LogFileDialog() override;

    // The file name a log file gets before ".csv": its local date and time
    // ("yyyyMMdd-hhmmss-zzz"), a blank and its cleaned name.
    static QString fileStem(const QDateTime &dateTime, const QString &name);

private slots:
    void onSelectionChanged();
    void downloadLogs();
    void deleteLogs();

private:
    QSharedPointer<AppData> m_appData;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace Veltrane
