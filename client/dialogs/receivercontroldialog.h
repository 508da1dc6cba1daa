#pragma once

#include "widgets/formstate.h"

#include <QDialog>
#include <QMap>
#include <QSharedPointer>

class QComboBox;
class QDoubleSpinBox;

namespace Veltrane {

class AppData;

// The settings of the tracking receiver connected to one tracking channel
// (0-based, shown from 1): frequency, modulation, bit rate, AGC scale and IF
// filter, read once through the Receiver service. Apply writes the values
// the operator changed and has the receiver apply them; "Zero AGC" zeroes
// its AGC. A value that could not be read stays disabled and is not sent.
//
// Rejects itself when the channel's receiver or the controller disconnects.
// Its opener deletes it once finished.
class ReceiverControlDialog : public QDialog
{
    Q_OBJECT

public:
    ReceiverControlDialog(QSharedPointer<AppData> appData, int channel, QWidget *parent = nullptr);
    ~ReceiverControlDialog() override;

    int channel() const { return m_channel; }

    // Item texts of the modulation and IF filter mode boxes, by enum value.
    static const QMap<int, QString> modulationNames;
    static const QMap<int, QString> ifFilterModeNames;

    // "500 Hz", "12.5 kHz", "1.5 MHz".
    static QString bandwidthText(double hertz);

protected slots:
    void onSave();
    void onCancel();
    void onZeroAgc();
    void onReceiverConnectedChanged(int channel, bool connected);
    void onIfFilterModeChanged(int index);

private:
    void setupUi();
    void load();
    bool isAutoFilter() const;
    // The dialog's own rule: the IF filter is the receiver's in auto mode.
    bool mayEdit(const QWidget *editor) const;

    QSharedPointer<AppData> m_appData;
    FormState m_state;
    const int m_channel;

    QDoubleSpinBox *m_frequency = nullptr;
    QComboBox *m_modulation = nullptr;
    QDoubleSpinBox *m_bitRate = nullptr;
    QDoubleSpinBox *m_agcScale = nullptr;
    QComboBox *m_ifFilterMode = nullptr;
    QComboBox *m_ifFilter = nullptr;
};

} // namespace Veltrane
