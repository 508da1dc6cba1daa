/*
 * Replaces doubles that are out of bounds, infinite or NaN with NaN inside protobuf messages,
 * through reflection. The first message of a type makes a plan listing its double fields with
 * their limits and the message fields that can lead to more doubles; apply() then walks messages
 * by that plan. Plans sit in one process-wide map filled under a mutex and are not changed or
 * removed once made, so callers may keep the pointer and read it without the lock.
 */
#include "rpc/controllervalue.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Veltrane {
namespace ControllerValue {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace detail {

// What of a message type holds doubles: its double fields with their
// bounds, and its message fields whose types hold some, with their plans.
struct Plan
{
    struct Value
    {
        const FieldDescriptor *field;
        double bound;
    };
    struct Nested
    {
        const FieldDescriptor *field;
        // Not owned: it points into the Plans map, and for a recursive type it can lead back to
        // the enclosing plan.
        const Plan *plan;
    };
    std::vector<Value> values;
    std::vector<Nested> nested;
    // True only while planOf() fills the plan, when empty lists do not yet mean that the type
    // holds no doubles.
    bool building = false;
};

} // namespace detail

namespace {

using detail::Plan;

// A sorted copy of angleFields() for lookup by name while plans are made.
const std::set<std::string> &angleFieldSet()
{
    static const std::set<std::string> names(angleFields().cbegin(), angleFields().cend());
    return names;
}

struct Plans
{
    std::mutex mutex;
    // The unique_ptr keeps each plan at a fixed address while the recursion adds more types to the
    // map.
    std::map<const Descriptor *, std::unique_ptr<Plan>> byType;

    // Under mutex. A type met again while its own plan is being made
    // (a recursive type) counts as holding doubles.
    const Plan *planOf(const Descriptor *type)
    {
        std::unique_ptr<Plan> &slot = byType[type];
        if (slot)
            return slot.get();
        // Stored before the fields are visited, so that a recursive type finds this entry instead
        // of recursing without end.
        slot = std::make_unique<Plan>();
        Plan *plan = slot.get();
        plan->building = true;
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor *field = type->field(i);
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
                // The limit is settled here, once per field: 2e6 in Veltrane.CoordHcs.az exceeds
                // MaxDegrees and becomes NaN, while 2e6 in an unlisted field stays below
                // MaxMagnitude and is kept.
                const bool angle = angleFieldSet().count(field->full_name()) > 0;
                plan->values.push_back({field, angle ? MaxDegrees : MaxMagnitude});
            } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                const Plan *nested = planOf(field->message_type());
                // Say A holds a B and, further down, a double, and B holds an A. B's plan is made
                // while A's lists are still empty; without the building test B would drop its A
                // field and the doubles below it would go unchecked.
                if (nested->building || !nested->values.empty() || !nested->nested.empty())
                    plan->nested.push_back({field, nested});
            }
        }
        plan->building = false;
        return plan;
    }
};

Plans &plans()
{
    static Plans all;
    return all;
}

bool ok(double value, double bound)
{
    // False for NaN too.
    return std::fabs(value) <= bound;
}

} // namespace

double checked(double value, double bound)
{
    return ok(value, bound) ? value : std::numeric_limits<double>::quiet_NaN();
}

// Names must equal FieldDescriptor::full_name() exactly; a double field not matched here gets
// MaxMagnitude instead.
const std::vector<std::string> &angleFields()
{
    static const std::vector<std::string> names{
        "Veltrane.CoordHcs.az",
        "Veltrane.CoordHcs.el",
        "Veltrane.CoordGps.lat",
        "Veltrane.CoordGps.lon",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.positionCommand",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.positionActual",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.velocityCommand",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.velocityActual",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.positionEncoder",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.positionOffset",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.positionStabilized",
        "Veltrane.Norvastile.Proto.Status.AxisStatus.slavePosition",
        "Veltrane.Norvastile.Proto.Status.TrackChannelStatus.beamWidth",
        "Veltrane.Norvastile.Proto.Status.MultiPathClipStatus.angle",
        "Veltrane.Norvastile.Proto.Motion.GetOffsetReply.offset",
        "Veltrane.Norvastile.Proto.Motion.SetOffsetRequest.offset",
        "Veltrane.Norvastile.Proto.Motion.GetStowPositionReply.az",
        "Veltrane.Norvastile.Proto.Motion.GetStowPositionReply.el",
        "Veltrane.Norvastile.Proto.Motion.SetStowPositionRequest.az",
        "Veltrane.Norvastile.Proto.Motion.SetStowPositionRequest.el",
        "Veltrane.Norvastile.Proto.Motion.GetLimitReply.value",
        "Veltrane.Norvastile.Proto.Motion.SetLimitRequest.value",
        "Veltrane.Norvastile.Proto.Motion.GetAutoStowPositionErrorReply.error",
        "Veltrane.Norvastile.Proto.Motion.SetAutoStowPositionErrorRequest.error",
        "Veltrane.Norvastile.Proto.Track.GetMpcReply.angle",
        "Veltrane.Norvastile.Proto.Track.SetMpcRequest.angle",
        "Veltrane.Norvastile.Proto.Feed.GetFrequencyBandsReply.alignmentAngle",
        "Veltrane.Norvastile.Proto.Feed.AddFrequencyBandRequest.alignmentAngle",
        "Veltrane.Norvastile.Proto.Feed.UpdateFrequencyBandRequest.alignmentAngle",
    };
    return names;
}

namespace detail {

// The lock is taken here and not in Plans::planOf(), which calls itself and would deadlock on a
// std::mutex. It covers the whole build, so no other thread gets a half-made plan.
const Plan *planOf(const Descriptor *type)
{
    Plans &all = plans();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.planOf(type);
}

// Recursion follows the messages present, so it ends even where plans form a cycle.
void apply(const Plan &plan, Message &message)
{
    if (plan.values.empty() && plan.nested.empty())
        return;
    const Reflection *reflection = message.GetReflection();
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    for (const Plan::Value &value : plan.values) {
        if (value.field->is_repeated()) {
            const int count = reflection->FieldSize(message, value.field);
            for (int i = 0; i < count; ++i) {
                if (!ok(reflection->GetRepeatedDouble(message, value.field, i), value.bound))
                    reflection->SetRepeatedDouble(&message, value.field, i, unknown);
            }
        } else if (!ok(reflection->GetDouble(message, value.field), value.bound)) {
            // Written only on failure: an unset field reads as its default, normally 0, and so is
            // not marked as set, nor does it displace the active member of a oneof.
            reflection->SetDouble(&message, value.field, unknown);
        }
    }
    for (const Plan::Nested &nested : plan.nested) {
        if (nested.field->is_repeated()) {
            const int count = reflection->FieldSize(message, nested.field);
            for (int i = 0; i < count; ++i)
                apply(*nested.plan, *reflection->MutableRepeatedMessage(&message, nested.field, i));
        } else if (reflection->HasField(message, nested.field)) {
            // Reached only for a field that is present, because MutableMessage() would create an
            // absent one and change the message.
            apply(*nested.plan, *reflection->MutableMessage(&message, nested.field));
        }
    }
}

} // namespace detail

void check(Message &message)
{
    detail::apply(*detail::planOf(message.GetDescriptor()), message);
}

} // namespace ControllerValue
} // namespace Veltrane
