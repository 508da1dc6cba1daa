#pragma once

#include "state/streamgate.h"

#include <QDialog>
#include <QFont>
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

    // The family asked for, with style hint typewriter, when its characters
    // have equal advances; otherwise the system's fixed font or the first
    // installed family that has them, so the columns line up whatever the
    // machine's font set resolves the family to.
    static QFont monospaceFont(const QString &family = QStringLiteral("Monospace"));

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
    StreamGate m_events;
};

} // namespace Veltrane
