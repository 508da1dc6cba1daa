#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace google {
namespace protobuf {
class Descriptor;
class Message;
} // namespace protobuf
} // namespace google

namespace Veltrane {

// The one rule for the numbers the controller gives. A value that no
// pedestal, receiver or clock can have (not finite, or beyond its bound) is
// kept as unknown (NaN) where it enters the client: every reply, every
// message of a list read and every stream message goes through check()
// before anyone reads it (Grpc::unaryCall, Grpc::listCall and
// Grpc::AsyncClientStream do it). Readers therefore see known values or NaN
// and keep no checks of their own: they show no number for NaN, draw
// nothing of it and send none of it back.
namespace ControllerValue {

// Angles and angular rates (degrees, degrees per second): no pedestal
// points or moves beyond a million degrees.
constexpr double MaxDegrees = 1e6;
// Everything else: well above any real quantity the controller reports
// (ECEF and ranges in metres up to ~4e8, frequencies in MHz or Hz, bit
// rates in bits per second, run times, scope samples), far below what no
// instrument can mean (1e300).
constexpr double MaxMagnitude = 1e12;

// value, or NaN when it is not finite or its magnitude exceeds bound.
double checked(double value, double bound);

// Every double of message, in nested and repeated fields too, checked in
// place: the angle fields against MaxDegrees, the others against
// MaxMagnitude. Allocates nothing once the message type was seen.
void check(google::protobuf::Message &message);

// The same for a message of a generated type, without looking its plan up.
template <class M>
void check(M &message);

// Whether a value that went through the check is known.
inline bool isKnown(double value)
{
    return !std::isnan(value);
}

// The value when it is known.
inline std::optional<double> known(double value)
{
    return isKnown(value) ? std::optional<double>(value) : std::nullopt;
}

// A value read (none when the read failed) when it is known.
inline std::optional<double> known(std::optional<double> value)
{
    return value ? known(*value) : std::nullopt;
}

// The full names of the fields checked as angles ("Veltrane.CoordHcs.az").
const std::vector<std::string> &angleFields();

namespace detail {

struct Plan;
// The plan of a message type, made at its first use.
const Plan *planOf(const google::protobuf::Descriptor *type);
void apply(const Plan &plan, google::protobuf::Message &message);

} // namespace detail

template <class M>
void check(M &message)
{
    static const detail::Plan *const plan = detail::planOf(M::descriptor());
    detail::apply(*plan, message);
}

} // namespace ControllerValue

} // namespace Veltrane
