#pragma once

#include <QSharedPointer>
#include <QWidget>

class QDoubleSpinBox;

namespace Veltrane {

class AppData;
class SwitchButton;

// The Track mode's page: switches the tracker's multipath clip (MPC) and
// sets its angle, then saves the change in the controller's configuration.
// Shows the controller's values without sending them back.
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
    QSharedPointer<AppData> m_appData;
    SwitchButton *m_mpc;
    QDoubleSpinBox *m_angle;
    // The angle last sent or shown: an edit that ends on it sends nothing.
    double m_knownAngle = 0.0;
};

} // namespace Veltrane
