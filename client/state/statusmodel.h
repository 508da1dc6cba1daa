#pragma once

#include "common.pb.h"
#include "nv-status.pb.h"

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <cstdint>

class QCPGraphData;
template <class DataType>
class QCPDataContainer;
typedef QCPDataContainer<QCPGraphData> QCPGraphDataContainer;

namespace Veltrane {

class StatusModelPrivate;

// The latest and the previous message of the controller's status stream,
// turned into one change signal per value, a faults flag and 30 s history
// series for the plots. It takes the statuses as the status stream checked
// them (ControllerValue::check): a value no pedestal can have reads as NaN,
// unknown. GUI thread only.
class StatusModel : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(StatusModel)

public:
    static constexpr int HistorySeriesCount = 18;

    explicit StatusModel(QObject *parent = nullptr);
    ~StatusModel() override;

    // Always holds at least two axis entries (0 azimuth, 1 elevation).
    const Norvastile::Proto::Status::Status &status() const;
    bool warnings() const;
    // False while no status has come since the last reset.
    bool faults() const;
    // True once a status has come from the controller since the last reset
    // (the current status is then the controller's, not the default). The
    // streams' start and stop reset the model, and a status queued before
    // they stopped is dropped: while this is false, what shows the
    // controller's status shows no number and no state.
    bool hasControllerStatus() const;

    // The controller's clock now, in ms since 1970: the time of the last
    // status plus the monotonic time elapsed here since it arrived. 0 while
    // no status has come since the last reset.
    qint64 controllerTimeNow() const;

    // Series 0 to 17; an index outside that range gives a null pointer.
    const QSharedPointer<QCPGraphDataContainer> &historyData(int index) const;

    // Back to the default status with empty history. The flags fall to false
    // (announced when they were set); the default status raises none.
    void reset();

signals:
    // hasControllerStatus() changed: emitted before the change signals of
    // the status that brought the change.
    void controllerStatusChanged(bool known);
    void statusReceived();
    void timeTick(int64_t time);
    void timeChanged(int64_t time);
    void timeSynchronizedChanged(bool synced);
    void timeValidChanged(bool valid);
    void warningsChanged(bool warnings);
    void faultsChanged(bool faults);

    void safetyControllerOkayChanged(bool okay);
    void feedControllerOkayChanged(bool okay);
    void servoPowerEnableChanged(bool enabled);
    void autoStowEnabledChanged(bool enabled);
    void ethercatEnabledChanged(bool enabled);
    void externalInterlocksChanged(bool good);
    void manOnPlatformChanged(bool mop);
    void runSwitchChanged(bool run);
    void servoBoxClosedChanged(bool closed);
    void shortingPlugChanged(bool installed);
    void stowPinInHolderChanged(bool inHolder);
    void systemOkayChanged(bool okay);
    void servoModeChanged(ServoMode mode);

    void activeModeChanged(Axis axis, AxisOpMode mode);
    void modeStateChanged(Axis axis, AxisOpMode mode, AxisOpModeState state);
    void positionCommandChanged(Axis axis, double position);
    void positionActualChanged(Axis axis, double position);
    void positionEncoderChanged(Axis axis, double position);
    void velocityCommandChanged(Axis axis, double velocity);
    void velocityActualChanged(Axis axis, double velocity);
    void currentActualChanged(Axis axis, double current);
    void slaveChanged(Axis axis, bool valid, double position);
    void softLimitMinChanged(Axis axis, bool atLimit);
    void softLimitMaxChanged(Axis axis, bool atLimit);
    void hardLimitMinChanged(Axis axis, bool atLimit);
    void hardLimitMaxChanged(Axis axis, bool atLimit);
    void autoAcquireEnableChanged(Axis axis, bool enabled);
    void safeTorqueOnChanged(Axis axis, bool on);
    void servoHardwareEnabledChanged(Axis axis, bool enabled);
    void servoOkayChanged(Axis axis, bool okay);
    void servoPowerEnabledChanged(Axis axis, bool enabled);
    void servoReadyChanged(Axis axis, bool ready);
    void faultCodesChanged(Axis axis, QVector<int> codes);

    void autoStowStatusChanged(AutoStowStatus status);

    void autoChannelSelectChanged(bool enabled);
    void autoGainSelectChanged(bool enabled);
    void mpcChanged();
    void rateMemoryChanged();
    void positionMemoryChanged();
    void overheadPassChanged();
    void activeChannelChanged(int channel);
    void channelCountChanged(int count);

    // channel: the index in the status's track channels.
    void channelFrequencyBandChanged(int channel, QString band);
    void channelFrequencyChanged(int channel, double frequency);
    void channelBeamwidthChanged(int channel, double beamwidth);
    void channelRssiChanged(int channel, double rssi);
    void channelDqmChanged(int channel, double dqm);
    void channelErrorChanged(int channel, double az, double el);
    void channelSaturatedChanged(int channel, bool saturated);
    void channelAcquiredChanged(int channel, bool aboveThreshold);
    void channelHysteresisActiveChanged(int channel, bool saturated);
    void channelStrobesActiveChanged(int channel, bool active);
    void channelReceiverConnectedChanged(int channel, bool connected);

public slots:
    void onStatus(const Veltrane::Norvastile::Proto::Status::Status &status);

private:
    void compareAxis(int index);
    void compareTrack();
    void compareChannels();
    void emitChannel(int index);
    void updateFlags();
    void appendHistory();

    QScopedPointer<StatusModelPrivate> d_ptr;
};

} // namespace Veltrane
