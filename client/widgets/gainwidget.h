#pragma once

#include "nv-system.pb.h"

#include <QSharedPointer>
#include <QWidget>

class QLabel;

namespace Veltrane {

class AppData;
class SwitchButton;
class SystemClientService;

// The gain of one low-noise amplifier as a segmented Hi / Md / Lo switch,
// set through two of the controller's discrete outputs (bypass and low
// gain). Index 1 is the C-band amplifier, any other the L/S-band one.
//
// The widget reads the outputs when the streams start and follows the
// controller's reports of them; what it shows that way is never written
// back. Only the operator's press on another gain writes both outputs.
class GainWidget : public QWidget
{
    Q_OBJECT

public:
    GainWidget(QSharedPointer<AppData> appData, int index, QWidget *parent = nullptr);

    Norvastile::Proto::System::DiscreteOutputId bypassOutput() const { return m_bypassId; }
    Norvastile::Proto::System::DiscreteOutputId lowGainOutput() const { return m_lowGainId; }
    bool bypass() const { return m_bypass; }
    bool lowGain() const { return m_lowGain; }

protected slots:
    void onStreamsStarted();
    void onDiscreteOutputChanged(Veltrane::Norvastile::Proto::System::DiscreteOutputId id,
                                 bool state);
    void setGain(bool checked);

private:
    void showRead(SystemClientService &system);
    void showState();

    QSharedPointer<AppData> m_appData;
    Norvastile::Proto::System::DiscreteOutputId m_bypassId;
    Norvastile::Proto::System::DiscreteOutputId m_lowGainId;
    bool m_bypass = false;
    bool m_lowGain = false;
    QLabel *m_label = nullptr;
    SwitchButton *m_hi = nullptr;
    SwitchButton *m_md = nullptr;
    SwitchButton *m_lo = nullptr;
};

} // namespace Veltrane
