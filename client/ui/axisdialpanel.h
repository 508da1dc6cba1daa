#pragma once

#include "state/streamgate.h"

#include "common.pb.h"
#include "nv-motion.pb.h"

#include <QSharedPointer>
#include <QWidget>

#include <optional>

namespace Veltrane {

class AppData;
class Dial;
class DialNeedle;
class DialReadout;

// One axis of the pedestal on a dial: command, actual and slave needles, the
// soft-limit arc with its lamps, the velocity and slave read-outs and, for
// elevation, the multipath-clip arc. Shows only; sends nothing. The limit
// arc is drawn only from limits the controller gave. While no status of the
// controller is known (before the first, after the link went down) the
// command and actual needles and the velocity show no value.
class AxisDialPanel : public QWidget
{
    Q_OBJECT

public:
    AxisDialPanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent = nullptr);
    ~AxisDialPanel() override;

    Dial *dial() const { return m_dial; }

public slots:
    void onStreamsStarted();
    void onPositionChanged(Veltrane::Axis axis, double position);
    void onPositionCommandChanged(Veltrane::Axis axis, double position);
    void onVelocityChanged(Veltrane::Axis axis, double velocity);
    void onSlaveChanged(Veltrane::Axis axis, bool valid, double angle);
    void onSoftLimitMinChanged(Veltrane::Axis axis, bool atlimit);
    void onSoftLimitMaxChanged(Veltrane::Axis axis, bool atlimit);
    void onHardLimitMinChanged(Veltrane::Axis axis, bool atlimit);
    void onHardLimitMaxChanged(Veltrane::Axis axis, bool atlimit);
    void onLimitsEnableChanged(Veltrane::Axis axis, bool enable);
    void onLimitsChanged(Veltrane::Axis axis, Veltrane::Norvastile::Proto::Motion::LimitType type,
                         double value);
    void onMpcChanged();

private slots:
    // The status's needles and read-outs, or no number for them while no
    // status has come from the controller; when that changes.
    void showStatus();

private:
    bool statusKnown() const;
    void showAngle(DialNeedle *needle, double angle);
    void showVelocity(double velocity);
    // The soft limits as known: drawn when enabled and both ends are known.
    void showLimits();
    // The angle in the axis's display range as it reads with that many
    // decimals; NaN when it is not known.
    double wrapped(double angle, int decimals) const;

    QSharedPointer<AppData> m_appData;
    Axis m_axis;
    Dial *m_dial;
    DialNeedle *m_command;
    DialNeedle *m_actual;
    DialNeedle *m_slave;
    DialReadout *m_velocity;
    double m_velocityHundredths = 0; // the value m_velocityText reads
    QString m_velocityText;
    DialReadout *m_slaveReadout;
    std::optional<bool> m_limitsEnabled;
    std::optional<double> m_minLimit;
    std::optional<double> m_maxLimit;
    StreamGate m_events;
};

} // namespace Veltrane
