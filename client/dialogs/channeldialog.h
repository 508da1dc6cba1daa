#pragma once

#include "state/streamgate.h"
#include "widgets/formstate.h"

#include <QDialog>
#include <QSharedPointer>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Veltrane {

class AppData;
class SwitchButton;

// The settings of one tracking channel (0 to 15, shown from 1): name, input,
// frequency, thresholds, loop bandwidths, strobe timing and the AGC and AM
// input calibration, read once through the Track service. Apply sends only
// the editors the operator changed and has the controller store them; a
// value it could not read stays disabled and is not sent. While the
// channel's receiver is connected it governs frequency, AGC scale and AGC
// zero: they are shown read-only, follow the controller, and "Open Rx
// Control" opens the receiver's own settings.
//
// Deletes itself once closed; closes when the controller connection drops.
class ChannelDialog : public QDialog
{
    Q_OBJECT

public:
    ChannelDialog(QSharedPointer<AppData> appData, int channel, QWidget *parent = nullptr);
    ~ChannelDialog() override;

    int channel() const { return m_channel; }

protected slots:
    void onSave();
    void onCancel();
    void onReceiverConnectedChanged(int channel, bool connected);
    void onChannelFrequencyChanged(int channel, double frequency);
    void onChannelAgcScaleChanged(int channel, double scale);
    void onChannelAgcZeroChanged(int channel, double value);
    void onReceiverControlClicked();

private:
    void setupUi();
    void load();
    QDoubleSpinBox *addDoubleSpinBox(const char *name, double minimum, double maximum,
                                     double value, int decimals, double step, const QString &suffix);
    QComboBox *addComboBox(const char *name);
    void track(QWidget *editor);
    // The dialog's own rule: the receiver's values are its while connected.
    bool mayEdit(const QWidget *editor) const;
    bool isGoverned(const QWidget *editor) const;

    QSharedPointer<AppData> m_appData;
    FormState m_state;
    StreamGate m_events;
    const int m_channel;
    bool m_receiverConnected = false;

    QLineEdit *m_name = nullptr;
    QDoubleSpinBox *m_frequency = nullptr;
    QComboBox *m_inputType = nullptr;
    QComboBox *m_source = nullptr;
    QDoubleSpinBox *m_saturationThreshold = nullptr;
    QDoubleSpinBox *m_acquireThreshold = nullptr;
    QDoubleSpinBox *m_acquireHysteresis = nullptr;
    SwitchButton *m_dynamicBw = nullptr;
    QDoubleSpinBox *m_noiseBandwidthAz = nullptr;
    QDoubleSpinBox *m_noiseBandwidthEl = nullptr;
    QSpinBox *m_strobeDelay = nullptr;
    QComboBox *m_sampleDiscard = nullptr;
    QDoubleSpinBox *m_agcScale = nullptr;
    QDoubleSpinBox *m_agcZero = nullptr;
    QDoubleSpinBox *m_amImpedance = nullptr;
    QDoubleSpinBox *m_amOffset = nullptr;
    QDoubleSpinBox *m_agcImpedance = nullptr;
    QDoubleSpinBox *m_agcOffset = nullptr;
    QPushButton *m_receiverControl = nullptr;
};

} // namespace Veltrane
