#include "math/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

struct Case
{
    const char *name;
    std::function<double()> call;
    double expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class AngleCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(AngleCases, GivesExpectedValue)
{
    EXPECT_NEAR(GetParam().call(), GetParam().expected, 1e-9);
}

#define CASE(call, expected) Case{#call, [] { return static_cast<double>(call); }, expected}

INSTANTIATE_TEST_SUITE_P(
    AngleDelta, AngleCases,
    ::testing::Values(CASE(angleDelta(5, 5), 0.0), CASE(angleDelta(0, 90), -90.0),
                      CASE(angleDelta(359, 1), -2.0), CASE(angleDelta(10, 350), 20.0),
                      CASE(angleDelta(350, 10), -20.0), CASE(angleDelta(90, 0), 90.0),
                      CASE(angleDelta(730, 20), -10.0), CASE(angleDelta(-170, 170), 20.0)));

INSTANTIATE_TEST_SUITE_P(
    Clamp, AngleCases,
    ::testing::Values(CASE(clamp(-1, 1, 2), 1.0), CASE(clamp(-1, 1, -3), -1.0),
                      CASE(clamp(-1, 1, 0.5), 0.5), CASE(clamp(-1, 1, 1), 1.0),
                      // Bounds reversed: the lower one is tested first.
                      CASE(clamp(5, 1, 3), 5.0), CASE(clamp(5, 1, 7), 1.0)));

INSTANTIATE_TEST_SUITE_P(
    WrapTo, AngleCases,
    ::testing::Values(CASE(wrapTo(360, 0, 360), 0.0), CASE(wrapTo(-190, -180, 180), 170.0),
                      CASE(wrapTo(180, -180, 180), -180.0), CASE(wrapTo(-90, -90, 270), -90.0),
                      CASE(wrapTo(270, -90, 270), -90.0), CASE(wrapTo(-800, 0, 360), 280.0),
                      CASE(wrapTo(1085, 0, 360), 5.0), CASE(wrapTo(45.5, 0, 360), 45.5)));

INSTANTIATE_TEST_SUITE_P(
    IsInLimits, AngleCases,
    ::testing::Values(CASE(isInLimits(10, 350, 20), 1), CASE(isInLimits(180, 350, 20), 0),
                      CASE(isInLimits(123, 0, 360), 1), CASE(isInLimits(350, 350, 20), 1),
                      CASE(isInLimits(20, 350, 20), 1), CASE(isInLimits(20.01, 350, 20), 0),
                      CASE(isInLimits(349.99, 350, 20), 0), CASE(isInLimits(45, 0, 90), 1),
                      CASE(isInLimits(-10, 0, 90), 0), CASE(isInLimits(-10, -20, 0), 1),
                      CASE(isInLimits(400, 0, 90), 1)));

INSTANTIATE_TEST_SUITE_P(
    ClosestLimit, AngleCases,
    ::testing::Values(CASE(closestLimit(30, 350, 20), 20.0), CASE(closestLimit(340, 350, 20), 350.0),
                      // Exactly between the limits: the high one.
                      CASE(closestLimit(185, 350, 20), 20.0), CASE(closestLimit(45, 0, 90), 90.0),
                      // The arguments come back unchanged, not normalised.
                      CASE(closestLimit(100, -10, 30), 30.0), CASE(closestLimit(200, -10, 30), -10.0)));

INSTANTIATE_TEST_SUITE_P(
    ClampToLimits, AngleCases,
    ::testing::Values(CASE(clampToLimits(400, -270, 270), 270.0),
                      CASE(clampToLimits(-300, -270, 270), -270.0),
                      CASE(clampToLimits(100, 0, 90), 90.0), CASE(clampToLimits(300, 0, 90), 0.0),
                      CASE(clampToLimits(10, 350, 20), 10.0), CASE(clampToLimits(30, 350, 20), 20.0),
                      CASE(clampToLimits(370, 0, 90), 370.0)));

INSTANTIATE_TEST_SUITE_P(
    NormalizeElevation, AngleCases,
    ::testing::Values(CASE(normalizeElevation(100), 80.0), CASE(normalizeElevation(180), 0.0),
                      CASE(normalizeElevation(269), -89.0), CASE(normalizeElevation(-90), -90.0),
                      CASE(normalizeElevation(-100), -80.0), CASE(normalizeElevation(90), 90.0),
                      CASE(normalizeElevation(270), -90.0), CASE(normalizeElevation(450), 90.0)));

INSTANTIATE_TEST_SUITE_P(
    Units, AngleCases,
    ::testing::Values(CASE(degrees_to_radians(180), 3.141592653589793),
                      CASE(radians_to_degrees(3.141592653589793), 180.0),
                      CASE(feet_to_meters(10), 3.048), CASE(meters_to_feet(3.048), 10.0)));

#undef CASE

// Whatever the controller sends: every finite angle lands in [low, high) at
// once, the bounds' neighbours on the right side; an infinite one and NaN
// give NaN.
TEST(WrapTo, EveryFiniteAngleLandsInRangeAtOnce)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Range
    {
        double low, high;
    };
    struct Case
    {
        double angle;
        double expected; // NaN: NaN expected; else within 1e-9
    };
    for (const Range r : {Range{0, 360}, Range{-180, 180}, Range{-90, 270}}) {
        SCOPED_TRACE(testing::Message() << r.low << " .. " << r.high);
        const double belowLow = std::nextafter(r.low, -inf);
        const double aboveLow = std::nextafter(r.low, inf);
        const double belowHigh = std::nextafter(r.high, -inf);
        const Case cases[] = {
            {inf, nan},
            {-inf, nan},
            {nan, nan},
            {r.low, r.low},
            {aboveLow, aboveLow},
            {belowHigh, belowHigh},
            {r.high, r.low},
            {std::nextafter(r.high, inf), r.low},
            // A hair below low is a hair below high, which must not round
            // onto high itself.
            {belowLow, r.high},
            {r.low - 1e-20, r.low},
            {r.low - 360.0, r.low},
            {r.high + 360.0 * 1000, r.low},
            {r.low + 0.5 - 360.0 * 123456, r.low + 0.5},
            {1e300, nan},
            {-1e300, nan},
            {std::numeric_limits<double>::max(), nan},
            {-std::numeric_limits<double>::max(), nan},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "angle " << c.angle);
            // A wrap turn by turn would not end on the largest ones: the
            // test would run out of its time.
            const double wrapped = wrapTo(c.angle, r.low, r.high);
            if (!std::isfinite(c.angle)) {
                EXPECT_TRUE(std::isnan(wrapped));
                continue;
            }
            EXPECT_GE(wrapped, r.low);
            EXPECT_LT(wrapped, r.high);
            // The same direction (a hair below low may land on low itself);
            // a huge angle has no meaningful remainder left: in range is all.
            if (!std::isnan(c.expected))
                EXPECT_NEAR(std::remainder(wrapped - c.expected, 360.0), 0.0, 1e-9);
        }
    }
}

// The helpers built on the same whole-turn step return for any input: an
// angle with no direction is in no arc.
TEST(AngleLimits, UnboundedInputsReturn)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(isInLimits(bad, 350, 20), 0);
        EXPECT_TRUE(std::isnan(normalizeElevation(bad)));
        EXPECT_EQ(isInLimits(10, bad, 20), 0);
    }
    for (const double huge : {1e300, -1e300}) {
        const double e = normalizeElevation(huge);
        EXPECT_TRUE(e >= -90.0 && e <= 90.0) << huge;
        const double limit = closestLimit(huge, 0, 90);
        EXPECT_TRUE(limit == 0.0 || limit == 90.0) << huge;
    }
}

TEST(AngleDelta, OppositeDirectionsGiveHalfTurn)
{
    EXPECT_NEAR(std::fabs(angleDelta(0, 180)), 180.0, 1e-9);
    EXPECT_NEAR(std::fabs(angleDelta(45, 225)), 180.0, 1e-9);
}

// The cosine of nearly equal or opposite directions can round past +-1; acos would give NaN.
TEST(AngleDelta, NearlyEqualOrOppositeDirectionsStayFinite)
{
    for (double a = -720.0; a <= 720.0; a += 0.37) {
        for (double offset : {1e-7, -1e-7, 3e-8, 360.0 + 1e-7, 180.0 + 1e-7, 180.0 - 1e-7}) {
            const double delta = angleDelta(a, a + offset);
            ASSERT_TRUE(std::isfinite(delta)) << a << " " << offset;
            ASSERT_LE(std::fabs(delta), 180.0);
        }
    }
    // A pair whose cosine rounds to 1.0000000000000002.
    EXPECT_NEAR(angleDelta(283.6600356191607, 283.66003581552366), 0.0, 1e-5);
}

TEST(AngleDelta, NeverExceedsHalfTurnAndMatchesWrappedDifference)
{
    for (double a = -400.0; a <= 400.0; a += 7.3) {
        for (double b = -400.0; b <= 400.0; b += 11.1) {
            const double expected = wrapTo(a - b, -180.0, 180.0);
            const double delta = angleDelta(a, b);
            if (std::fabs(std::fabs(expected) - 180.0) < 1e-6)
                continue; // the sign of a half turn is the rounding's choice
            ASSERT_NEAR(delta, expected, 1e-6) << a << " " << b;
        }
    }
}

} // namespace
