#pragma once

#include "rpc/clientservice.h"

#include "nv-motion.grpc.pb.h"

#include <QVector>

namespace Veltrane {

// The pedestal's command path: servo power, axis modes, moves, the per-axis
// mechanical settings, stow and auto-stow, and the setting-change events of
// the Motion service.
class MotionClientService : public ClientServiceT<Norvastile::Proto::Motion::GrpcService>
{
    Q_OBJECT

public:
    static QString serviceId() { return QStringLiteral("{234DA63F-BEB1-458B-BBEF-E0F53662CE39}"); }

    explicit MotionClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~MotionClientService() override;

    Core::Status clearFaults();
    Core::Status enableServoPower(bool enable);
    Core::Status setOpMode(Axis axis, AxisOpMode mode);
    Core::Status setAutoAcquire(Axis axis, bool enable);

    Core::Status movePositionAbsolute(Axis axis, double position, double velocity, double accel,
                                      double decel);
    Core::Status movePositionRelative(Axis axis, double position, double velocity, double accel,
                                      double decel);
    // Velocity, accel and decel 0 stop the axis.
    Core::Status moveVelocity(Axis axis, double velocity, double accel, double decel);

    Core::Status getGearRatio(Axis axis, double &inputRevs, double &outputRevs);
    Core::Status setGearRatio(Axis axis, double inputRevs, double outputRevs);
    Core::Status getOffset(Axis axis, double &offset);
    Core::Status setOffset(Axis axis, double offset);
    Core::Status getPositionLimitsEnable(Axis axis, bool &enable);
    Core::Status setPositionLimitsEnable(Axis axis, bool enable);
    Core::Status getLimit(Axis axis, Norvastile::Proto::Motion::LimitType type, double &value);
    Core::Status setLimit(Axis axis, Norvastile::Proto::Motion::LimitType type, double value);

    // Degrees; used only on code 0, as every out-value here.
    Core::Status getStowPosition(double &az, double &el);
    Core::Status setStowPosition(double az, double el);

    Core::Status getAutoStowEnable(bool &enable);
    Core::Status setAutoStowEnable(bool enable);
    Core::Status getAutoStowPositionError(double &error);
    Core::Status setAutoStowPositionError(double error);
    Core::Status getAutoStowPinTimeout(int &timeout); // milliseconds
    Core::Status setAutoStowPinTimeout(int timeout);  // milliseconds

    Core::Status saveConfiguration(QVector<Norvastile::Proto::Motion::ConfigItem> items,
                                   Axis axis);

    // Stows or unstows, as the controller decides when the call opens, and
    // blocks until the controller ends the stream; the client writes nothing
    // and keeps its side open. Each progress reply is emitted as
    // autoStowStatus on the calling thread. Safe to run on a worker thread
    // while the channel is replaced or dropped; stop() (the client's
    // shutdown) cancels it, and so does cancel (when given) from any thread.
    Core::Status autoStow(std::shared_ptr<Grpc::CallCancel> cancel = nullptr);
    // The same through stub (see stubNow): that controller or none.
    Core::Status autoStow(const std::shared_ptr<Stub> &stub, std::shared_ptr<Grpc::CallCancel> cancel);

signals:
    void offsetChanged(Veltrane::Axis axis, double offset);
    void gearRatioChanged(Veltrane::Axis axis, double inputRevs, double outputRevs);
    void positionLimitsEnableChanged(Veltrane::Axis axis, bool enable);
    void limitChanged(Veltrane::Axis axis, Veltrane::Norvastile::Proto::Motion::LimitType type,
                      double value);
    void stowPositionChanged(double az, double el);
    void autoStowStatus(Veltrane::StatusCode code, QString message);

private slots:
    void onEvent(const Veltrane::Norvastile::Proto::Motion::Event &event);
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Motion::LimitType)
