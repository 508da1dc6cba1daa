#pragma once

#include "core/status.h"
#include "state/streamgate.h"

#include <QSharedPointer>
#include <QWidget>

class QDoubleSpinBox;

namespace Veltrane {

class AppData;
class FormState;
class SwitchButton;

// The Track mode's page: switches the tracker's multipath clip (MPC) and
// sets its angle, then saves the change in the controller's configuration.
// Shows the controller's values without sending them back. The switch and
// angle go out together, so while the controller's MPC could not be read
// (or before it is, and while the link is down) both show no value and are
// disabled; a change of one sends the other as the controller gave it, not
// as its field rounds it. A refused change is put back and reported.
class TrackChannelPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TrackChannelPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~TrackChannelPanel() override;

private slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onMpcChanged(bool enable, double angle);
    void sendMpcUpdate();
    void onAngleEdited();

private:
    void showMpcUnread(const Core::Status &read);

    QSharedPointer<AppData> m_appData;
    SwitchButton *m_mpc;
    QDoubleSpinBox *m_angle;
    // What the controller gave for both.
    FormState *m_state;
    StreamGate m_events;
};

} // namespace Veltrane
