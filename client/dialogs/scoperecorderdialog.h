#pragma once

#include "state/streamgate.h"

#include <QDialog>
#include <QSharedPointer>

class QComboBox;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

namespace Veltrane {

class AppData;
class FormState;
class ScopeRecorderModel;
class SwitchButton;

// "Scope Recorder": the recorded channel and trigger times, arming and
// triggering the controller's scope recorder, and its snapshots, downloaded
// as ".cdf" files or deleted on the controller. Modeless; its owner keeps
// one for the whole session. Every call blocks the GUI thread. A channel or
// trigger time that could not be read is not sent; while the recorder's
// state is unknown, nothing that arms or triggers it is offered. A refused
// step of arming stops it there and is reported, as is a refused disarming.
class ScopeRecorderDialog : public QDialog
{
    Q_OBJECT

public:
    ScopeRecorderDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ScopeRecorderDialog() override;

    // The file name of a snapshot before ".cdf": its cleaned name, else its
    // cleaned id, else "snapshot".
    static QString fileStem(const QString &id, const QString &name);

private slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onEnable();
    void onTrigger();
    void onSelectionChanged();
    void downloadSnapshots();
    void deleteSnapshots();
    void updateControls();

private:
    // The dialog's own rule for its settings and switches.
    bool mayUse(const QWidget *control) const;

    QSharedPointer<AppData> m_appData;
    FormState *m_state = nullptr;
    bool m_live = false;    // between the streams' start and stop
    ScopeRecorderModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_table = nullptr;
    QComboBox *m_channel = nullptr;
    QSpinBox *m_preTrigger = nullptr;
    QSpinBox *m_postTrigger = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_delete = nullptr;
    SwitchButton *m_recorder = nullptr;
    SwitchButton *m_trigger = nullptr;
    StreamGate m_events;
};

} // namespace Veltrane
