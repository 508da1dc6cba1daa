#pragma once

#include <QDialog>
#include <QSharedPointer>

class QLabel;
class QTabWidget;

namespace Veltrane {

class AppData;

// The controller's three time synchronization reports (tracking, source
// statistics, sources) on three tabs, as plain monospace text. Loaded each
// time the streams start, replaced by each time-status event; the last texts
// stay after a disconnect.
class TimeStatusDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TimeStatusDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~TimeStatusDialog() override;

private slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onTimeStatusChanged(QString sources, QString stats, QString tracking);

private:
    QLabel *addPage(const QString &title, const char *name);

    QSharedPointer<AppData> m_appData;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_tracking = nullptr;
    QLabel *m_sourceStats = nullptr;
    QLabel *m_sources = nullptr;
};

} // namespace Veltrane
