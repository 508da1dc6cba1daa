#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QVector>

class QComboBox;

namespace Veltrane {

class AppData;
class FormState;
class SwitchButton;

// "Log Settings": the controller's logging rate and which of its 36 data
// items are logged. It loads when the channel's streams start (and at once
// when connected); a control is live only when its values were read (an
// unread one says why in its tool tip), and Apply sends only what was read.
// A failed Apply is reported and the dialog stays open. Modeless; its owner
// keeps it and shows it again on each use.
class LogSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    LogSettingsDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~LogSettingsDialog() override;

private slots:
    void onApply();
    void onStreamsStarted();
    void onStreamsStopped();

private:
    QSharedPointer<AppData> m_appData;
    QComboBox *m_rate = nullptr;
    QVector<SwitchButton *> m_items; // by data item
    FormState *m_state = nullptr;
    bool m_live = false;    // between the streams' start and stop
    int m_itemsLoaded = 0; // the first items read
};

} // namespace Veltrane
