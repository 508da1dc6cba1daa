#include "math/angles.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr double kFoot = 0.3048;

// Moved by whole turns into from .. from + 360, the end excluded, in
// constant time: an infinite angle gives NaN, NaN stays NaN.
double turnFrom(double x, double from)
{
    if (x >= from && x < from + 360.0)
        return x;
    if (std::isnan(x))
        return x;
    if (std::isinf(x))
        return std::numeric_limits<double>::quiet_NaN();
    double r = std::fmod(x - from, 360.0);
    if (r < 0.0)
        r += 360.0;
    r += from;
    // A remainder a hair below a whole turn rounds onto the end.
    if (r >= from + 360.0)
        r = from;
    return r;
}

// Into 0 .. 360, 360 excluded.
double normalize(double x)
{
    return turnFrom(x, 0.0);
}

} // namespace

extern "C" {

double angleDelta(double a, double b)
{
    if (a == b)
        return 0.0;
    const double ar = a * kDegreesToRadians;
    const double br = b * kDegreesToRadians;
    // Rounding can push the cosine of nearly equal or opposite directions just past +-1.
    const double cosine = clamp(-1.0, 1.0, std::cos(ar) * std::cos(br) + std::sin(ar) * std::sin(br));
    const double d = std::acos(cosine) * 180.0 / kPi;
    const double s = std::cos(br) * std::sin(ar) - std::sin(br) * std::cos(ar);
    if (s > 0.0)
        return d;
    if (s < 0.0)
        return -d;
    return 0.0;
}

double clamp(double min, double max, double value)
{
    if (min > value)
        return min;
    if (max < value)
        return max;
    return value;
}

double wrapTo(double angle, double low, double high)
{
    if (angle >= low && angle < high)
        return angle;
    // Ranges are one turn wide; a wider one keeps what lies above low.
    const double wrapped = turnFrom(angle, low);
    return wrapped >= high && wrapped - 360.0 >= low ? wrapped - 360.0 : wrapped;
}

int isInLimits(double angle, double low, double high)
{
    angle = normalize(angle);
    low = normalize(low);
    high = normalize(high);
    if (std::fabs(low - high) <= 0.001)
        return 1;
    const double d = normalize(angle - low);
    const double e = normalize(high - angle);
    const double c = normalize(high - low);
    return std::fabs(d + e - c) <= 0.001 ? 1 : 0;
}

double closestLimit(double angle, double low, double high)
{
    const double a = normalize(angle);
    double dl = normalize(low) - a;
    double dh = normalize(high) - a;
    if (dl < -180.0)
        dl += 360.0;
    if (dh < -180.0)
        dh += 360.0;
    if (dl > 180.0)
        dl -= 360.0;
    if (dh > 180.0)
        dh -= 360.0;
    return std::fabs(dh) > std::fabs(dl) ? low : high;
}

double clampToLimits(double angle, double low, double high)
{
    if (high - low >= 360.0)
        return clamp(low, high, angle);
    if (isInLimits(angle, low, high))
        return angle;
    return closestLimit(angle, low, high);
}

double normalizeElevation(double x)
{
    x = turnFrom(x, -90.0);
    return x > 90.0 ? 180.0 - x : x;
}

double degrees_to_radians(double x) { return x * kDegreesToRadians; }

double radians_to_degrees(double x) { return x / kDegreesToRadians; }

double feet_to_meters(double x) { return x * kFoot; }

double meters_to_feet(double x) { return x / kFoot; }

} // extern "C"
