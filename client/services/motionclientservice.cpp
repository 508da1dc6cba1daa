/*
 * Turns each pedestal command or setting into a request message and sends it through call(), which
 * gives back a Core::Status. Getters also pass a lambda that copies the reply's fields into the
 * caller's variables. Changes reported by the controller come the other way: the event stream
 * added in the constructor feeds onEvent, which re-emits them as typed Qt signals. autoStow does
 * not use call(): it runs a blocking two-way stream itself, emits a signal for each progress reply
 * and ends with one final status.
 */
#include "services/motionclientservice.h"

#include <memory>

namespace Veltrane {

namespace Motion = Norvastile::Proto::Motion;
using Grpc::ReplyStatus;

MotionClientService::MotionClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Motion Client Service"), appData, parent)
{
    // Qt finds the argument types of a queued connection by the name spelled in the signal, so
    // these strings must match the qualified names in the header's signal declarations. Renaming a
    // type or namespace means changing them too.
    qRegisterMetaType<Axis>("Veltrane::Axis");
    // autoStowStatus is emitted on the thread that runs autoStow, so a receiver living in another
    // thread gets it queued and needs this type registered.
    qRegisterMetaType<StatusCode>("Veltrane::StatusCode");
    qRegisterMetaType<Motion::LimitType>("Veltrane::Norvastile::Proto::Motion::LimitType");
    // The handler captures this, so the stream must not outlive the object; the destructor sees to
    // that.
    addStream<Motion::EventRequest, Motion::Event>(
        QStringLiteral("Motion Event"), &Stub::AsyncGetEvents,
        [this](const Motion::Event &event) { onEvent(event); });
}

MotionClientService::~MotionClientService()
{
    // Has to run in this destructor: once its body has ended the derived part is gone, and a late
    // event would call onEvent on it.
    stopStreams();
}

Core::Status MotionClientService::clearFaults()
{
    return call(&Stub::ClearFaults, Motion::ClearFaultsRequest(), ReplyStatus::CodeAndDescription);
}

// The request carries no axis, unlike setOpMode and the moves: one flag is sent for the pedestal.
Core::Status MotionClientService::enableServoPower(bool enable)
{
    Motion::EnableServoPowerRequest request;
    request.set_enable(enable);
    return call(&Stub::EnableServoPower, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::setOpMode(Axis axis, AxisOpMode mode)
{
    Motion::SetOpModeRequest request;
    request.set_axis(axis);
    request.set_mode(mode);
    return call(&Stub::SetOpMode, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::setAutoAcquire(Axis axis, bool enable)
{
    Motion::SetAutoAcquireRequest request;
    request.set_axis(axis);
    request.set_enable(enable);
    return call(&Stub::SetAutoAcquire, request, ReplyStatus::CodeAndDescription);
}

namespace {

// Shared by both position moves, which use the same RPC and differ only in type. A position of 10
// sent as Absolute and as Relative gives two messages equal in all but that field. The last four
// arguments are all doubles, so the compiler will not notice a swapped accel and decel.
Motion::MovePositionRequest movePositionRequest(Motion::MovePositionRequest::MoveType type,
                                                Axis axis, double position, double velocity,
                                                double accel, double decel)
{
    Motion::MovePositionRequest request;
    request.set_type(type);
    request.set_axis(axis);
    request.set_position(position);
    request.set_velocity(velocity);
    request.set_accel(accel);
    request.set_decel(decel);
    return request;
}

} // namespace

Core::Status MotionClientService::movePositionAbsolute(Axis axis, double position,
                                                       double velocity, double accel,
                                                       double decel)
{
    return call(&Stub::MovePosition,
                movePositionRequest(Motion::MovePositionRequest::Absolute, axis, position,
                                    velocity, accel, decel),
                ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::movePositionRelative(Axis axis, double position,
                                                       double velocity, double accel,
                                                       double decel)
{
    // Same RPC as the absolute move; only the type tells the controller how to read position.
    return call(&Stub::MovePosition,
                movePositionRequest(Motion::MovePositionRequest::Relative, axis, position,
                                    velocity, accel, decel),
                ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::moveVelocity(Axis axis, double velocity, double accel,
                                               double decel)
{
    // A message of its own, since a velocity move has no target position and no move type.
    Motion::MoveVelocityRequest request;
    request.set_axis(axis);
    request.set_velocity(velocity);
    request.set_accel(accel);
    request.set_decel(decel);
    return call(&Stub::MoveVelocity, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::getGearRatio(Axis axis, double &inputRevs, double &outputRevs)
{
    Motion::GetGearRatioRequest request;
    request.set_axis(axis);
    // Both numbers come from the same reply, so the caller never gets a new input paired with an
    // old output. The lambda refers to the caller's variables and must not be kept after this
    // method returns.
    return call(&Stub::GetGearRatio, request, ReplyStatus::CodeAndDescription,
                [&](const Motion::GetGearRatioReply &reply) {
                    inputRevs = reply.inputrevs();
                    outputRevs = reply.outputrevs();
                });
}

// The ratio travels as its two terms and is not divided here: 100 and 1 go out as 100 and 1, and a
// getGearRatio reply has the same two fields.
Core::Status MotionClientService::setGearRatio(Axis axis, double inputRevs, double outputRevs)
{
    Motion::SetGearRatioRequest request;
    request.set_axis(axis);
    request.set_inputrevs(inputRevs);
    request.set_outputrevs(outputRevs);
    return call(&Stub::SetGearRatio, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::getOffset(Axis axis, double &offset)
{
    Motion::GetOffsetRequest request;
    request.set_axis(axis);
    return call(&Stub::GetOffset, request, ReplyStatus::CodeAndDescription,
                [&offset](const Motion::GetOffsetReply &reply) { offset = reply.offset(); });
}

Core::Status MotionClientService::setOffset(Axis axis, double offset)
{
    Motion::SetOffsetRequest request;
    request.set_axis(axis);
    request.set_offset(offset);
    return call(&Stub::SetOffset, request, ReplyStatus::CodeAndDescription);
}

// One flag per axis switches the limits; their values are read apart from it, one type at a time,
// with getLimit.
Core::Status MotionClientService::getPositionLimitsEnable(Axis axis, bool &enable)
{
    Motion::GetPositionLimitsEnableRequest request;
    request.set_axis(axis);
    return call(&Stub::GetPositionLimitsEnable, request, ReplyStatus::CodeAndDescription,
                [&enable](const Motion::GetPositionLimitsEnableReply &reply) {
                    enable = reply.enable();
                });
}

Core::Status MotionClientService::setPositionLimitsEnable(Axis axis, bool enable)
{
    Motion::SetPositionLimitsEnableRequest request;
    request.set_axis(axis);
    request.set_enable(enable);
    return call(&Stub::SetPositionLimitsEnable, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::getLimit(Axis axis, Motion::LimitType type, double &value)
{
    Motion::GetLimitRequest request;
    request.set_axis(axis);
    request.set_type(type);
    // The reply's type and axis are taken on trust.
    return call(&Stub::GetLimit, request, ReplyStatus::CodeAndDescription,
                [&value](const Motion::GetLimitReply &reply) { value = reply.value(); });
}

// Sends a single limit. Setting several takes one call each, so if a later one fails the earlier
// ones have already been sent.
Core::Status MotionClientService::setLimit(Axis axis, Motion::LimitType type, double value)
{
    Motion::SetLimitRequest request;
    request.set_axis(axis);
    request.set_type(type);
    request.set_value(value);
    return call(&Stub::SetLimit, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::getStowPosition(double &az, double &el)
{
    return call(&Stub::GetStowPosition, Motion::GetStowPositionRequest(), ReplyStatus::CodeAndDescription,
                [&](const Motion::GetStowPositionReply &reply) {
                    az = reply.az();
                    el = reply.el();
                });
}

// Both angles go out in each request. To change only one, pass the current value of the other, for
// instance from getStowPosition.
Core::Status MotionClientService::setStowPosition(double az, double el)
{
    Motion::SetStowPositionRequest request;
    request.set_az(az);
    request.set_el(el);
    return call(&Stub::SetStowPosition, request, ReplyStatus::CodeAndDescription);
}

// onEvent raises no signal for the auto-stow settings, so a caller that needs the present value
// has to ask again.
Core::Status MotionClientService::getAutoStowEnable(bool &enable)
{
    return call(&Stub::GetAutoStowEnable, Motion::GetAutoStowEnableRequest(),
                ReplyStatus::CodeAndDescription,
                [&enable](const Motion::GetAutoStowEnableReply &reply) {
                    enable = reply.enable();
                });
}

Core::Status MotionClientService::setAutoStowEnable(bool enable)
{
    Motion::SetAutoStowEnableRequest request;
    request.set_enable(enable);
    return call(&Stub::SetAutoStowEnable, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::getAutoStowPositionError(double &error)
{
    return call(&Stub::GetAutoStowPositionError, Motion::GetAutoStowPositionErrorRequest(),
                ReplyStatus::CodeAndDescription,
                [&error](const Motion::GetAutoStowPositionErrorReply &reply) {
                    error = reply.error();
                });
}

Core::Status MotionClientService::setAutoStowPositionError(double error)
{
    Motion::SetAutoStowPositionErrorRequest request;
    request.set_error(error);
    return call(&Stub::SetAutoStowPositionError, request, ReplyStatus::CodeAndDescription);
}

Core::Status MotionClientService::getAutoStowPinTimeout(int &timeout)
{
    return call(&Stub::GetAutoStowPinTimeout, Motion::GetAutoStowPinTimeoutRequest(),
                ReplyStatus::CodeAndDescription,
                [&timeout](const Motion::GetAutoStowPinTimeoutReply &reply) {
                    timeout = reply.timeout();
                });
}

// The number is sent unconverted and counts milliseconds, so five seconds is 5000.
Core::Status MotionClientService::setAutoStowPinTimeout(int timeout)
{
    Motion::SetAutoStowPinTimeoutRequest request;
    request.set_timeout(timeout);
    return call(&Stub::SetAutoStowPinTimeout, request, ReplyStatus::CodeAndDescription);
}

// Saves the listed items for one axis. The request names the items but holds no values.
Core::Status MotionClientService::saveConfiguration(QVector<Motion::ConfigItem> items, Axis axis)
{
    Motion::SaveConfigurationRequest request;
    // Order and duplicates are kept as given; an empty list still sends a request, with the axis
    // and no items.
    for (Motion::ConfigItem item : items)
        request.add_items(item);
    request.set_axis(axis);
    return call(&Stub::SaveConfiguration, request, ReplyStatus::CodeAndDescription);
}

// Picks the stub once, at the start: if the channel is replaced later, this call stays with the
// controller it began on.
Core::Status MotionClientService::autoStow(std::shared_ptr<Grpc::CallCancel> cancel)
{
    // Our own reference: the GUI thread may replace or drop the channel
    // while this runs.
    return autoStow(stub(), std::move(cancel));
}

// Takes the stub by reference, so the caller's pointer must keep it alive until this returns,
// which may take as long as the whole stow.
Core::Status MotionClientService::autoStow(const std::shared_ptr<Stub> &current,
                                          std::shared_ptr<Grpc::CallCancel> cancel)
{
    // A null stub means there is no connection; return before any signal is emitted.
    if (!current)
        return Grpc::detail::notConnected();

    // Stands as the outcome if the stream ends without a single reply, until Finish has its say.
    Core::Status result(Success, QString());
    // A ClientContext serves one call only, so each run makes its own. It is declared before the
    // two guards that refer to it and before the stream, so it is destroyed after them.
    grpc::ClientContext context;
    // Both guards are in place before the call opens, so it never runs without a way to cancel it.
    const ActiveCall active(*this, context); // a client shutdown cancels it
    const Grpc::CallCancel::Scope cancellable(std::move(cancel), context);
    // The controller begins the stow or the unstow when the call opens. We send
    // no request and keep our side open until the controller ends the call: a
    // controller may take an early half-close for a client gone away.
    std::unique_ptr<grpc::ClientReaderWriter<Motion::AutoStowRequest, StatusReply>> stream =
        current->AutoStow(&context);

    StatusReply reply;
    // Read blocks for the next reply and returns false once no more will come, whether the
    // controller ended the call, the connection broke or the call was cancelled. Only Finish tells
    // these apart.
    while (stream->Read(&reply)) {
        // Each reply overwrites the one before, so the last one decides: replies with codes 0, 0
        // and 7 leave 7. The signal below reads both parts back, which relies on setting the
        // message leaving the code as it is.
        result = static_cast<int>(reply.code());
        result = QString::fromStdString(reply.description());
        emit autoStowStatus(static_cast<StatusCode>(result.code()), result.message());
    }
    // Finish yields the RPC's own status, so a broken or cancelled stream is not taken for a
    // normal end just because the last reply was good.
    Grpc::toCoreStatus(stream->Finish(), result);
    return result;
}

// Translates one event into one signal. The payloads are the setters' request messages reused, so
// an offset event holds the same fields that setOffset sends. The type picks which payload is
// read; one that was not filled in reads as defaults, which gives an offset of 0.
void MotionClientService::onEvent(const Motion::Event &event)
{
    switch (event.type()) {
    case Motion::Event::OffsetChanged: {
        const Motion::SetOffsetRequest &offset = event.offset();
        emit offsetChanged(offset.axis(), offset.offset());
        break;
    }
    case Motion::Event::LimitChanged: {
        const Motion::SetLimitRequest &limit = event.limit();
        emit limitChanged(limit.axis(), limit.type(), limit.value());
        break;
    }
    case Motion::Event::LimitEnableChanged: {
        const Motion::SetPositionLimitsEnableRequest &limitsEnable = event.limitsenable();
        emit positionLimitsEnableChanged(limitsEnable.axis(), limitsEnable.enable());
        break;
    }
    case Motion::Event::GearRatioChanged: {
        // These references point into event and hold only during this call; the signal passes
        // plain values on.
        const Motion::SetGearRatioRequest &gearRatio = event.gearratio();
        emit gearRatioChanged(gearRatio.axis(), gearRatio.inputrevs(), gearRatio.outputrevs());
        break;
    }
    case Motion::Event::StowPositionChanged: {
        const Motion::SetStowPositionRequest &stow = event.stow();
        emit stowPositionChanged(stow.az(), stow.el());
        break;
    }
    default:
        // The auto-stow settings and unknown types raise nothing.
        break;
    }
}

} // namespace Veltrane
