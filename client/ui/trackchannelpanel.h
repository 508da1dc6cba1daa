#pragma once

#include "core/status.h"

#include <QSharedPointer>
#include <QWidget>

#include <optional>

class QDoubleSpinBox;

namespace Veltrane {

class AppData;
class SwitchButton;

// The Track mode's page: switches the tracker's multipath clip (MPC) and
// sets its angle, then saves the change in the controller's configuration.
// Shows the controller's values without sending them back. The switch and
// angle go out together, so while the controller's MPC could not be read
// both are empty and disabled; a refused change is put back and reported.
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
    // The MPC as the controller has it (none while unknown), and the angle
    // last sent or shown: an edit that ends on it sends nothing.
    std::optional<bool> m_knownEnable;
    double m_knownAngle = 0.0;
};

} // namespace Veltrane
