#pragma once

#include "common.pb.h"
#include "core/status.h"
#include "state/streamgate.h"

#include <QSharedPointer>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace Veltrane {

class AgcMeterButton;
class AppData;
class FormState;
class SwitchButton;
class ValueLabel;

// The tracker's sixteen channels as signal-strength meters in four banks of
// four: pick the active channel, switch automatic receiver selection with
// its threshold and each channel's part in it, set the receiver gains, and
// open a channel's settings dialog. A value that could not be read shows
// as unknown (no number, no mark) and is never sent back; one that was read
// goes back as the controller gave it, not as its field rounds it. Before
// the first status and while the link is down the meters show no level and
// none is checked. A refused command is put back on screen and reported.
class RssiPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ChannelCount = 16;
    static constexpr int BankCount = 4;

    explicit RssiPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~RssiPanel() override;

private slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onAutoAcquireEnableChanged(Veltrane::Axis axis, bool enabled);
    void onChannelEnableChanged(int channel, bool enable);
    void onChannelNameChanged(int channel, QString name);
    void onActiveChannelChanged(int channel);
    void onChannelFrequencyChanged(int channel, double frequency);
    void onChannelRssiChanged(int channel, double rssi);
    void onAutoRxSelectChanged(bool enable, double threshold);
    void onChannelAutoRxEnableChanged(int channel, bool enable);
    void onChannelSaturatedChanged(int channel, bool saturated);
    void onChannelAcquiredChanged(int channel, bool acquired);
    void onChannelInHysteresisChanged(int channel, bool hysteresis);
    void onChannelRxConnectedChanged(int channel, bool connected);
    void onBankChanged();
    void onRssiMeterClicked();
    void sendAutoRxUpdate();
    void sendAutoRxEnableUpdate();
    void openSettings();
    void onThresholdEdited();
    // The meters as the controller's status has them, or none as unknown:
    // no level, no mark, no number, no meter checked.
    void showStatus();

private:
    struct Channel
    {
        SwitchButton *autoRx;
        AgcMeterButton *meter;
        ValueLabel *value;
        QPushButton *settings;
        // The latest RSSI, and whether the value label shows it yet.
        double rssi = 0;
        bool rssiShown = true;
    };

    QWidget *buildBank(int bank);
    QWidget *buildLeftColumn();
    void showChannelEnabled(int channel, bool enable);
    void showChannelAutoRx(int channel, bool enable, const Core::Status &read = Core::Status());
    void showFrequency(int channel, std::optional<double> frequency);
    // Automatic receiver selection could not be read: nothing to send it
    // with, so its switch and threshold are off, empty and disabled.
    void showAutoRxSelectUnread(const Core::Status &read);
    void showValues();
    bool statusKnown() const;
    void checkActiveMeter();

    QSharedPointer<AppData> m_appData;
    int m_activeChannel = 0;
    bool m_acquire[2] = {false, false};
    QStackedWidget *m_banks;
    QPushButton *m_bankButtons[BankCount];
    QButtonGroup *m_meters;
    Channel m_channels[ChannelCount];
    SwitchButton *m_autoRx;
    QDoubleSpinBox *m_threshold;
    QLineEdit *m_frequency;
    // What the controller gave for the switches and the threshold.
    FormState *m_state;
    StreamGate m_events;
    // The active channel's frequency as last read or announced.
    std::optional<double> m_activeFrequency;
};

} // namespace Veltrane
