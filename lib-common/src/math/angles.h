#pragma once

/* Pointing arithmetic on angles in degrees. Callable from C. */

#include "commonglobal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Signed difference a - b reduced to -180 .. +180. */
VELTRANE_COMMON_EXPORT double angleDelta(double a, double b);
/* value limited to min .. max (min is tested first). */
VELTRANE_COMMON_EXPORT double clamp(double min, double max, double value);
/* angle moved by whole turns into low <= result < high (a range one turn
 * wide), in constant time; NaN for an infinite angle or NaN. */
VELTRANE_COMMON_EXPORT double wrapTo(double angle, double low, double high);
/* 1 when the angle lies on the arc from low up to high (ends included), else 0;
 * equal limits mean the full circle. */
VELTRANE_COMMON_EXPORT int isInLimits(double angle, double low, double high);
/* The angle, or the nearer limit when it lies outside the arc. */
VELTRANE_COMMON_EXPORT double clampToLimits(double angle, double low, double high);
/* low or high, whichever is angularly nearer (a tie gives high). */
VELTRANE_COMMON_EXPORT double closestLimit(double angle, double low, double high);
/* Elevation folded over the zenith into -90 .. 90. */
VELTRANE_COMMON_EXPORT double normalizeElevation(double elevation);

VELTRANE_COMMON_EXPORT double degrees_to_radians(double x);
VELTRANE_COMMON_EXPORT double radians_to_degrees(double x);
VELTRANE_COMMON_EXPORT double feet_to_meters(double x);
VELTRANE_COMMON_EXPORT double meters_to_feet(double x);

#ifdef __cplusplus
}
#endif
