/*
 * Converts positions and directions between geodetic, earth-centred and local frames, with degrees
 * at the interface and radians inside. Relative positions take one path: both points go to ECEF,
 * are subtracted there, and the difference is rotated into the axes at the reference. Range,
 * azimuth and elevation are then read from the ENU vector. The NED functions reuse the ENU
 * results, swapping the order of the axes and the sign of the vertical. The functions keep no
 * state between calls.
 */
#include "math/nav.h"

#include "math/angles.h"

#include <cmath>

namespace {

// WGS-84
constexpr double kA = 6378137.0;           // semi-major axis
constexpr double kB = 6356752.31424518;    // semi-minor axis
constexpr double kE2 = 0.00669437999014;   // first eccentricity squared
// Equals 1 - kE2. This and the two products below are derived from the ellipsoid constants above
// and must change together with them.
constexpr double kOneMinusE2 = 0.99330562000986;
constexpr double kAE2 = 42697.672707171565;          // a * e2
constexpr double kBEp2 = 42841.311513336244;         // b * e2 / (1 - e2)
constexpr double kHalfPi = 1.5707963267948966;

// Below this |cos(latitude)| the altitude is taken from z: p / cos(latitude) loses
// all precision on the polar axis.
constexpr double kPolarCosine = 1e-3;

// Only rotates; the reference's altitude plays no part, and positions must be subtracted
// beforehand. At latitude 0 and longitude 0 east is y, north is z and up is x.
nav_enu_s rotateToEnu(double x, double y, double z, const nav_gps_s &reference)
{
    const double phi = degrees_to_radians(reference.latitude);
    const double lambda = degrees_to_radians(reference.longitude);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    nav_enu_s enu;
    enu.east = -x * sinLambda + y * cosLambda;
    enu.north = -x * sinPhi * cosLambda - y * sinPhi * sinLambda + z * cosPhi;
    enu.up = x * cosPhi * cosLambda + y * cosPhi * sinLambda + z * sinPhi;
    return enu;
}

// Range and the direction of the unit vector (east, north, up).
nav_rae_s pointing(double range, double east, double north, double up)
{
    nav_rae_s rae;
    rae.range = range;
    // Taking east as the first argument makes the angle run clockwise from north. Due west gives
    // -90 from atan2, which becomes 270.
    rae.azimuth = wrapTo(radians_to_degrees(std::atan2(east, north)), 0.0, 360.0);
    rae.elevation = wrapTo(radians_to_degrees(std::asin(up)), -90.0, 270.0);
    return rae;
}

nav_enu_s relativeEnu(const nav_gps_s &point, const nav_gps_s &reference)
{
    const nav_ecef_s p = nav_gps_to_ecef(point);
    const nav_ecef_s r = nav_gps_to_ecef(reference);
    return rotateToEnu(p.x - r.x, p.y - r.y, p.z - r.z, reference);
}

} // namespace

extern "C" {

nav_ecef_s nav_gps_to_ecef(nav_gps_s point)
{
    const double phi = degrees_to_radians(point.latitude);
    const double lambda = degrees_to_radians(point.longitude);
    const double sinPhi = std::sin(phi);
    // Radius of curvature in the prime vertical: the length of the ellipsoid normal from the
    // surface to the polar axis. It equals kA at the equator. At a pole, n * kOneMinusE2 comes to
    // kB, so z there is the semi-minor axis plus the altitude.
    const double n = kA / std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
    nav_ecef_s ecef;
    ecef.x = (n + point.altitude) * std::cos(phi) * std::cos(lambda);
    ecef.y = (n + point.altitude) * std::cos(phi) * std::sin(lambda);
    ecef.z = (n * kOneMinusE2 + point.altitude) * sinPhi;
    return ecef;
}

nav_gps_s nav_ecef_to_gps(nav_ecef_s point)
{
    // Bowring's single-step formula.
    const double p = std::sqrt(point.x * point.x + point.y * point.y);
    // Parametric latitude, the starting value of the formula. With p = 0 and a nonzero z the
    // division gives an infinity, which atan turns into plus or minus 90 degrees.
    const double theta = std::atan(point.z * kA / (p * kB));
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    const double lambda = std::atan2(point.y, point.x);
    const double numerator = point.z + kBEp2 * sinTheta * sinTheta * sinTheta;
    const double denominator = p - kAE2 * cosTheta * cosTheta * cosTheta;
    // On the polar axis the denominator can come out a hair below zero; the point is then
    // at a pole, not flipped to the other one.
    const double phi = denominator > 0.0 ? std::atan(numerator / denominator)
                                         : std::copysign(kHalfPi, numerator);
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double n = kA / std::sqrt(1.0 - kE2 * sinPhi * sinPhi);

    nav_gps_s gps;
    gps.latitude = radians_to_degrees(phi);
    gps.longitude = radians_to_degrees(lambda);
    // The limit is reached about 0.057 degrees from a pole. On the axis with z 100 m beyond kB,
    // the second branch gives an altitude of 100.
    if (std::fabs(cosPhi) >= kPolarCosine)
        gps.altitude = p / cosPhi - n;
    else
        gps.altitude = point.z / sinPhi - n * kOneMinusE2;
    return gps;
}

nav_enu_s nav_ecef_to_enu(nav_ecef_s vector, nav_gps_s reference)
{
    return rotateToEnu(vector.x, vector.y, vector.z, reference);
}

nav_ned_s nav_ecef_to_ned(nav_ecef_s vector, nav_gps_s reference)
{
    return nav_enu_to_ned(nav_ecef_to_enu(vector, reference));
}

nav_rae_s nav_ecef_to_rae(nav_ecef_s target, nav_gps_s site)
{
    // The target is a position, not an offset, so it goes through geodetic coordinates to reach
    // the function that subtracts the site.
    return nav_gps_to_rae(nav_ecef_to_gps(target), site);
}

nav_enu_s nav_gps_to_enu(nav_gps_s point, nav_gps_s reference)
{
    return relativeEnu(point, reference);
}

nav_ned_s nav_gps_to_ned(nav_gps_s point, nav_gps_s reference)
{
    return nav_enu_to_ned(relativeEnu(point, reference));
}

nav_rae_s nav_gps_to_rae(nav_gps_s target, nav_gps_s site)
{
    const nav_enu_s enu = relativeEnu(target, site);
    const double h = std::sqrt(enu.east * enu.east + enu.north * enu.north + enu.up * enu.up);
    // Dividing by the distance yields the unit vector that pointing needs, since it takes the
    // arcsine of up.
    return pointing(h, enu.east / h, enu.north / h, enu.up / h);
}

nav_ned_s nav_enu_to_ned(nav_enu_s enu)
{
    nav_ned_s ned;
    ned.north = enu.north;
    ned.east = enu.east;
    ned.down = -enu.up;
    return ned;
}

nav_enu_s nav_ned_to_enu(nav_ned_s ned)
{
    nav_enu_s enu;
    enu.east = ned.east;
    enu.north = ned.north;
    enu.up = -ned.down;
    return enu;
}

nav_rae_s nav_enu_to_rae(nav_enu_s unit)
{
    // The range is set to 1 rather than measured, so a vector of another length would give a wrong
    // elevation.
    return pointing(1.0, unit.east, unit.north, unit.up);
}

nav_rae_s nav_ned_to_rae(nav_ned_s unit)
{
    return pointing(1.0, unit.east, unit.north, -unit.down);
}

nav_enu_s nav_rae_to_enu(nav_rae_s rae)
{
    const double az = degrees_to_radians(rae.azimuth);
    const double el = degrees_to_radians(rae.elevation);
    nav_enu_s enu;
    // Azimuth starts at north, so east takes the sine and north the cosine: range 10, azimuth 90
    // and elevation 0 give east 10.
    enu.east = rae.range * std::cos(el) * std::sin(az);
    enu.north = rae.range * std::cos(el) * std::cos(az);
    enu.up = rae.range * std::sin(el);
    return enu;
}

nav_ned_s nav_rae_to_ned(nav_rae_s rae)
{
    return nav_enu_to_ned(nav_rae_to_enu(rae));
}

} // extern "C"
