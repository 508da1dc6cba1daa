/*
 * Checks the conversions between geodetic coordinates, earth-centred ECEF, the local ENU and NED
 * axes, and range, azimuth and elevation. Expected values come from ellipsoid formulas, from
 * points where the axes are simple, or from going there and back. Latitude, longitude and angles
 * are in degrees, distances in metres. Local results are relative to a reference site given as the
 * second argument, and NED is ENU with north and east swapped and up negated.
 */
#include "math/nav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Semi-major axis, semi-minor axis and squared eccentricity of the ellipsoid. They belong
// together, as kB = kA * sqrt(1 - kE2), so changing one alone would break the expected values.
constexpr double kA = 6378137.0;
constexpr double kB = 6356752.31424518;
constexpr double kE2 = 0.00669437999014;
constexpr double kDeg = 0.017453292519943295;

nav_gps_s gps(double latitude, double longitude, double altitude)
{
    return nav_gps_s{latitude, longitude, altitude};
}

// Smallest difference of two longitudes in degrees.
double longitudeError(double a, double b)
{
    // Longitudes a full turn apart are the same: 180 and -180 differ by 360, which fmod reduces to
    // 0. A remainder of 359 becomes 1 in the next line.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(NavEcef, KnownPoints)
{
    // ECEF x points to latitude 0 and longitude 0, y to longitude 90 on the equator and z to the
    // north pole, so each of these points lies on one axis.
    const nav_ecef_s origin = nav_gps_to_ecef(gps(0, 0, 0));
    EXPECT_NEAR(origin.x, kA, 1e-3);
    EXPECT_NEAR(origin.y, 0.0, 1e-3);
    EXPECT_NEAR(origin.z, 0.0, 1e-3);

    const nav_ecef_s north = nav_gps_to_ecef(gps(90, 0, 0));
    EXPECT_NEAR(north.x, 0.0, 1e-3);
    EXPECT_NEAR(north.y, 0.0, 1e-3);
    EXPECT_NEAR(north.z, kB, 1e-3);

    const nav_ecef_s east = nav_gps_to_ecef(gps(0, 90, 100));
    EXPECT_NEAR(east.x, 0.0, 1e-3);
    EXPECT_NEAR(east.y, kA + 100.0, 1e-3);

    // N = a / sqrt(1 - e2 sin^2 phi) at 45 degrees, altitude 100.
    const double n = kA / std::sqrt(1.0 - kE2 * 0.5);
    const nav_ecef_s mid = nav_gps_to_ecef(gps(45, 0, 100));
    EXPECT_NEAR(mid.x, (n + 100.0) * std::sqrt(0.5), 1e-6);
    // The factor 1 - e2 applies to N only, not to the altitude, because the flattening shortens
    // the ellipsoid along z.
    EXPECT_NEAR(mid.z, (n * (1.0 - kE2) + 100.0) * std::sqrt(0.5), 1e-6);
}

class NavRoundTrip : public ::testing::TestWithParam<nav_gps_s>
{
};

TEST_P(NavRoundTrip, GeodeticToEcefAndBack)
{
    const nav_gps_s in = GetParam();
    const nav_gps_s out = nav_ecef_to_gps(nav_gps_to_ecef(in));
    EXPECT_NEAR(out.latitude, in.latitude, 1e-9);
    EXPECT_NEAR(out.altitude, in.altitude, 1e-3);
    // Longitude has no meaning at a pole and is poorly determined close to it. The comparison is
    // strict, so the point at exactly 89.9 is left out too.
    if (std::fabs(in.latitude) < 89.9) {
        EXPECT_LT(longitudeError(out.longitude, in.longitude), 1e-9);
    }
}

// The points cover the equator, a longitude beside the 180 degree line, a negative altitude, both
// hemispheres, and latitudes at and very near both poles.
INSTANTIATE_TEST_SUITE_P(
    Points, NavRoundTrip,
    ::testing::Values(gps(0, 0, 0), gps(0, 123.4, 500), gps(0, -179.9, -50), gps(45, 10, 100),
                      gps(-33.9, 18.4, 20), gps(39.742476, -105.1786, 1830.14),
                      gps(60, -150, 8000), gps(89.9, 10, 100), gps(89.9999, 45, 100),
                      gps(90, 0, 0), gps(90, 45, 1000), gps(-90, 0, 0), gps(-90, -120, 250),
                      gps(-89.99999, 30, 10)));

TEST(NavEcef, PointsOnThePolarAxisKeepTheirPoleAndAltitude)
{
    // With x and y both zero, the distance from the axis and the cosine of the latitude vanish, so
    // a formula dividing by either has no usable result here.
    for (double altitude : {0.0, 100.0, -20.0, 35786000.0}) {
        const nav_gps_s north = nav_ecef_to_gps(nav_ecef_s{0.0, 0.0, kB + altitude});
        EXPECT_DOUBLE_EQ(north.latitude, 90.0) << altitude;
        EXPECT_NEAR(north.altitude, altitude, 1e-3);
        // Altitude counts outward from the surface, so in the south it makes z more negative.
        const nav_gps_s south = nav_ecef_to_gps(nav_ecef_s{0.0, 0.0, -kB - altitude});
        EXPECT_DOUBLE_EQ(south.latitude, -90.0) << altitude;
        EXPECT_NEAR(south.altitude, altitude, 1e-3);
    }
    // A hair off the axis.
    const nav_gps_s near = nav_ecef_to_gps(nav_ecef_s{1e-6, -2e-6, kB + 5.0});
    // An offset of about 2e-6 m at this radius is some 2e-11 degrees, well inside the tolerance.
    EXPECT_NEAR(near.latitude, 90.0, 1e-9);
    EXPECT_NEAR(near.altitude, 5.0, 1e-3);
}

TEST(NavLocal, ReferenceIsTheOrigin)
{
    const nav_gps_s site = gps(39.742476, -105.1786, 1830.14);
    const nav_enu_s enu = nav_gps_to_enu(site, site);
    EXPECT_NEAR(enu.east, 0.0, 1e-6);
    EXPECT_NEAR(enu.north, 0.0, 1e-6);
    EXPECT_NEAR(enu.up, 0.0, 1e-6);
    const nav_ned_s ned = nav_gps_to_ned(site, site);
    EXPECT_NEAR(ned.north, 0.0, 1e-6);
    EXPECT_NEAR(ned.east, 0.0, 1e-6);
    EXPECT_NEAR(ned.down, 0.0, 1e-6);
}

TEST(NavLocal, PointAboveAndBesideTheReference)
{
    const nav_gps_s site = gps(45, 10, 100);
    const nav_enu_s above = nav_gps_to_enu(gps(45, 10, 350), site);
    EXPECT_NEAR(above.east, 0.0, 1e-6);
    EXPECT_NEAR(above.north, 0.0, 1e-6);
    EXPECT_NEAR(above.up, 250.0, 1e-6);
    const nav_ned_s aboveNed = nav_gps_to_ned(gps(45, 10, 350), site);
    EXPECT_NEAR(aboveNed.down, -250.0, 1e-6);

    // 0.01 degree of longitude east along the parallel: N cos(phi) * 0.01 degree.
    const double n = kA / std::sqrt(1.0 - kE2 * 0.5);
    // The parallel's radius is (N + altitude) * cos(45), which makes the arc about 788 m. Over so
    // small an angle the arc and the straight east component agree within the tolerance.
    const double arc = (n + 100.0) * std::sqrt(0.5) * 0.01 * kDeg;
    const nav_enu_s east = nav_gps_to_enu(gps(45, 10.01, 100), site);
    EXPECT_NEAR(east.east, arc, 1e-3);
    EXPECT_NEAR(east.north, 0.0, 1.0); // the parallel curves toward the pole
    EXPECT_LT(east.up, 0.0);           // the earth falls away
    const nav_ned_s eastNed = nav_gps_to_ned(gps(45, 10.01, 100), site);
    EXPECT_DOUBLE_EQ(eastNed.east, east.east);
    EXPECT_DOUBLE_EQ(eastNed.north, east.north);
    EXPECT_DOUBLE_EQ(eastNed.down, -east.up);
}

TEST(NavLocal, EcefVectorsAreRotatedOnly)
{
    // At (0, 0) east is +y, north is +z, up is +x; nothing is subtracted.
    const nav_enu_s enu = nav_ecef_to_enu(nav_ecef_s{1.0, 2.0, 3.0}, gps(0, 0, 12345));
    EXPECT_NEAR(enu.east, 2.0, 1e-12);
    EXPECT_NEAR(enu.north, 3.0, 1e-12);
    EXPECT_NEAR(enu.up, 1.0, 1e-12);
    const nav_ned_s ned = nav_ecef_to_ned(nav_ecef_s{1.0, 2.0, 3.0}, gps(90, 0, 0));
    // At the north pole (longitude 0): north is -x, east is +y, down is -z.
    EXPECT_NEAR(ned.north, -1.0, 1e-12);
    EXPECT_NEAR(ned.east, 2.0, 1e-12);
    EXPECT_NEAR(ned.down, -3.0, 1e-12);
}

TEST(NavRae, TargetDueNorthOfSite)
{
    const nav_gps_s site = gps(45, 10, 100);
    // Meridian radius of curvature turns 1000 m into a latitude step.
    const double m = kA * (1.0 - kE2) / std::pow(1.0 - kE2 * 0.5, 1.5);
    // Arc length over radius gives radians, and dividing by kDeg turns them into degrees.
    const nav_gps_s target = gps(45 + 1000.0 / (m + 100.0) / kDeg, 10, 100);
    const nav_rae_s rae = nav_gps_to_rae(target, site);
    // Rounding may put a due-north azimuth just above 0 or just below 360, so the nearer distance
    // to either end is tested.
    EXPECT_LT(std::min(rae.azimuth, 360.0 - rae.azimuth), 1e-6);
    EXPECT_GE(rae.azimuth, 0.0);
    EXPECT_LT(rae.azimuth, 360.0);
    // The target has the same altitude, but the earth curves away below the site's horizontal
    // plane. The drop angle is half the arc, 1000 / 6367482 / 2 rad, or about 0.0045 degrees.
    EXPECT_NEAR(rae.elevation, -0.0045, 0.0001);
    EXPECT_NEAR(rae.range, 1000.0, 1e-3);
}

TEST(NavRae, RangeIsTheDistanceAndAnglesMatchLocalAxes)
{
    const nav_gps_s site = gps(-33.9, 18.4, 20);
    const nav_gps_s targets[] = {gps(-33.8, 18.5, 2000), gps(-34.2, 18.1, 0),
                                 gps(-33.0, 20.0, 35000), gps(-33.9001, 18.4, 20)};
    for (const nav_gps_s &target : targets) {
        const nav_ecef_s t = nav_gps_to_ecef(target);
        const nav_ecef_s s = nav_gps_to_ecef(site);
        // Turning the axes keeps lengths, so the range must equal the plain distance between the
        // two ECEF positions.
        const double distance = std::sqrt((t.x - s.x) * (t.x - s.x) + (t.y - s.y) * (t.y - s.y)
                                          + (t.z - s.z) * (t.z - s.z));
        const nav_rae_s rae = nav_gps_to_rae(target, site);
        EXPECT_NEAR(rae.range, distance, 1e-6);
        EXPECT_GE(rae.azimuth, 0.0);
        EXPECT_LT(rae.azimuth, 360.0);

        const nav_enu_s back = nav_rae_to_enu(rae);
        const nav_enu_s enu = nav_gps_to_enu(target, site);
        EXPECT_NEAR(back.east, enu.east, 1e-6);
        EXPECT_NEAR(back.north, enu.north, 1e-6);
        EXPECT_NEAR(back.up, enu.up, 1e-6);

        // Unlike nav_ecef_to_enu, this call takes the target's absolute ECEF position and accounts
        // for the site's own position itself.
        const nav_rae_s fromEcef = nav_ecef_to_rae(t, site);
        EXPECT_NEAR(fromEcef.range, rae.range, 1e-3);
        EXPECT_NEAR(fromEcef.azimuth, rae.azimuth, 1e-6);
        EXPECT_NEAR(fromEcef.elevation, rae.elevation, 1e-6);
    }
    // Straight overhead the azimuth is undefined, so only elevation and range are tested.
    const nav_rae_s up = nav_gps_to_rae(gps(-33.9, 18.4, 1020), site);
    EXPECT_NEAR(up.elevation, 90.0, 1e-6);
    EXPECT_NEAR(up.range, 1000.0, 1e-6);
}

struct UnitCase
{
    // A vector of length 1; the conversions tested with it return a direction with a range of 1.
    nav_enu_s enu;
    double azimuth;
    double elevation;
};

class NavUnitVector : public ::testing::TestWithParam<UnitCase>
{
};

TEST_P(NavUnitVector, DirectionOfEnuAndNed)
{
    const UnitCase c = GetParam();
    const nav_rae_s fromEnu = nav_enu_to_rae(c.enu);
    // Going through NED must give the same angles, which ties the sign of down and the order of
    // the axes to the ENU result.
    const nav_rae_s fromNed = nav_ned_to_rae(nav_enu_to_ned(c.enu));
    for (const nav_rae_s &rae : {fromEnu, fromNed}) {
        EXPECT_EQ(rae.range, 1.0);
        EXPECT_NEAR(rae.azimuth, c.azimuth, 1e-12);
        EXPECT_NEAR(rae.elevation, c.elevation, 1e-12);
    }
}

// Azimuth runs clockwise from north and stays non-negative, so west is 270 and not -90. Straight
// up and down are expected to report azimuth 0.
INSTANTIATE_TEST_SUITE_P(Directions, NavUnitVector,
                         ::testing::Values(UnitCase{{0, 1, 0}, 0, 0}, UnitCase{{1, 0, 0}, 90, 0},
                                           UnitCase{{0, 0, 1}, 0, 90}, UnitCase{{-1, 0, 0}, 270, 0},
                                           UnitCase{{0, -1, 0}, 180, 0},
                                           UnitCase{{0, 0, -1}, 0, -90},
                                           UnitCase{{0.5, 0.5, 0.7071067811865476}, 45, 45}));

TEST(NavUnitVector, NedStraightUp)
{
    EXPECT_NEAR(nav_ned_to_rae(nav_ned_s{0, 0, -1}).elevation, 90.0, 1e-12);
}

TEST(NavRaeToLocal, ConvertsAndRoundTrips)
{
    // Azimuth 90 with elevation 0 puts the whole range of 2 on the east axis.
    const nav_enu_s east = nav_rae_to_enu(nav_rae_s{2, 90, 0});
    EXPECT_NEAR(east.east, 2.0, 1e-12);
    EXPECT_NEAR(east.north, 0.0, 1e-12);
    EXPECT_NEAR(east.up, 0.0, 1e-12);

    const nav_rae_s rae{500.0, 123.0, 17.5};
    const nav_ned_s ned = nav_rae_to_ned(rae);
    const nav_enu_s enu = nav_rae_to_enu(rae);
    EXPECT_DOUBLE_EQ(ned.north, enu.north);
    EXPECT_DOUBLE_EQ(ned.east, enu.east);
    EXPECT_DOUBLE_EQ(ned.down, -enu.up);
    const nav_enu_s back = nav_ned_to_enu(ned);
    EXPECT_DOUBLE_EQ(back.east, enu.east);
    EXPECT_DOUBLE_EQ(back.north, enu.north);
    EXPECT_DOUBLE_EQ(back.up, enu.up);

    // Dividing by the range of 500 makes a unit vector first, since this conversion yields the
    // direction and not the length.
    const nav_rae_s direction = nav_enu_to_rae(nav_enu_s{enu.east / 500.0, enu.north / 500.0,
                                                         enu.up / 500.0});
    EXPECT_NEAR(direction.azimuth, 123.0, 1e-9);
    EXPECT_NEAR(direction.elevation, 17.5, 1e-9);
}

} // namespace
