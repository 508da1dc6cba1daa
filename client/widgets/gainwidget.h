#pragma once

#include "state/streamgate.h"

#include "nv-system.pb.h"

#include <QSharedPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace Veltrane {

class AppData;
class FormState;
class SwitchButton;
class SystemClientService;

// The gain of one low-noise amplifier as a segmented Hi / Md / Lo switch,
// set through two of the controller's discrete outputs (bypass and low
// gain). Index 1 is the C-band amplifier, any other the L/S-band one.
//
// The widget reads the outputs when the streams start and follows the
// controller's reports of them; what it shows that way is never written
// back. Only the operator's press on another gain writes both outputs. An
// output that could not be read is unknown, and so is the gain: no button is
// checked, as before the first read and while the link is down. A refused write shows the outputs as read back and is reported.
class GainWidget : public QWidget
{
    Q_OBJECT

public:
    GainWidget(QSharedPointer<AppData> appData, int index, QWidget *parent = nullptr);

    Norvastile::Proto::System::DiscreteOutputId bypassOutput() const { return m_bypassId; }
    Norvastile::Proto::System::DiscreteOutputId lowGainOutput() const { return m_lowGainId; }
    // The outputs' last known states; none while unknown.
    std::optional<bool> bypass() const { return m_bypass; }
    std::optional<bool> lowGain() const { return m_lowGain; }

protected slots:
    void onStreamsStarted();
    void onDiscreteOutputChanged(Veltrane::Norvastile::Proto::System::DiscreteOutputId id,
                                 bool state);
    void setGain(bool checked);

private:
    void showRead(SystemClientService &system);
    // settled: the state is final (read), not one report of a pair.
    void showState(bool settled);

    QSharedPointer<AppData> m_appData;
    QString m_band; // "L/S" or "C"
    Norvastile::Proto::System::DiscreteOutputId m_bypassId;
    Norvastile::Proto::System::DiscreteOutputId m_lowGainId;
    std::optional<bool> m_bypass;
    std::optional<bool> m_lowGain;
    QLabel *m_label = nullptr;
    SwitchButton *m_hi = nullptr;
    SwitchButton *m_md = nullptr;
    SwitchButton *m_lo = nullptr;
    // The gain each button last showed as the controller's.
    FormState *m_state = nullptr;
    StreamGate m_events;
};

} // namespace Veltrane
