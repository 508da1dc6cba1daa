/*
 * Checks the least-squares fits of a line and an ellipse against point sets whose answer is known
 * beforehand. Small generators build the points, a fit call fills a record passed to it and
 * returns a status, and the tests compare both. Ellipses are covered axis-aligned, rotated and
 * slightly disturbed; sets that determine no ellipse must return -1 and leave a zeroed record.
 * Records are filled with non-zero values before several of the calls, so that a fit which forgets
 * to write a field is noticed.
 */
#include "math/bestfit.h"

#include <gtest/gtest.h>

#include <cmath>

using Veltrane::Common::bestfit_ellipse;
using Veltrane::Common::bestfit_ellipse_s;
using Veltrane::Common::bestfit_line;
using Veltrane::Common::bestfit_line_s;

namespace {

constexpr double kPi = 3.141592653589793;

// count points on the ellipse with semi-axes a and b, rotated by rotation (radians,
// counter-clockwise) around its centre (cx, cy).
QVector<QPointF> ellipsePoints(double a, double b, double rotation, double cx, double cy,
                               int count = 36)
{
    QVector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        // Dividing by count, not count - 1, keeps the last point from repeating the first: a count
        // of 4 gives 0, 90, 180 and 270 degrees, four distinct points.
        const double t = 2.0 * kPi * i / count;
        const double u = a * std::cos(t);
        const double v = b * std::sin(t);
        points.append(QPointF(cx + u * std::cos(rotation) - v * std::sin(rotation),
                              cy + u * std::sin(rotation) + v * std::cos(rotation)));
    }
    return points;
}

bestfit_ellipse_s garbage() { return bestfit_ellipse_s{1.0, 2.0, 3.0, 4.0, 5.0}; }

// Exact comparison is intended: a failed fit has to store zeros, not values that are merely small.
void expectCleared(const bestfit_ellipse_s &e)
{
    EXPECT_EQ(e.semiAxisX, 0.0);
    EXPECT_EQ(e.semiAxisY, 0.0);
    EXPECT_EQ(e.angle, 0.0);
    EXPECT_EQ(e.centerX, 0.0);
    EXPECT_EQ(e.centerY, 0.0);
}

// With means (1, 3), Sxy = (-1)(-2) + 0 + (1)(2) = 4 and Sxx = 1 + 0 + 1 = 2, so the slope is 2
// and the intercept 3 - 2 * 1 = 1.
TEST(BestfitLine, ExactLine)
{
    QVector<QPointF> points{{0, 1}, {1, 3}, {2, 5}};
    bestfit_line_s line{9, 9, 9, 9};
    EXPECT_EQ(bestfit_line(points, line), 0);
    EXPECT_DOUBLE_EQ(line.slope, 2.0);
    EXPECT_DOUBLE_EQ(line.intercept, 1.0);
    EXPECT_DOUBLE_EQ(line.sxy, 4.0);
    EXPECT_DOUBLE_EQ(line.sxx, 2.0);
}

TEST(BestfitLine, LeastSquaresThroughScatter)
{
    QVector<QPointF> points{{1, 1}, {2, 2}, {3, 1.3}, {4, 3.75}, {5, 2.25}};
    bestfit_line_s line;
    EXPECT_EQ(bestfit_line(points, line), 0);
    // mean (3, 2.06); Sxy = 4.25, Sxx = 10
    EXPECT_NEAR(line.sxy, 4.25, 1e-12);
    EXPECT_NEAR(line.sxx, 10.0, 1e-12);
    EXPECT_NEAR(line.slope, 0.425, 1e-12);
    EXPECT_NEAR(line.intercept, 0.785, 1e-12);
}

// Both x values equal their mean 2, so Sxx and Sxy are 0 and no finite slope exists. The status is
// still 0, so a caller has to test the slope itself.
TEST(BestfitLine, VerticalPointsGiveNonFiniteSlope)
{
    QVector<QPointF> points{{2, 1}, {2, 5}};
    bestfit_line_s line;
    EXPECT_EQ(bestfit_line(points, line), 0);
    EXPECT_FALSE(std::isfinite(line.slope));
}

struct AlignedCase
{
    double a;
    double b;
    double cx;
    double cy;
    int count;
};

class BestfitEllipseAligned : public ::testing::TestWithParam<AlignedCase>
{
};

// The semi-axes belong to x and y, not to longer and shorter: the case with 1 and 4 expects
// semiAxisX to stay the smaller one.
TEST_P(BestfitEllipseAligned, GivesAxesAndCentre)
{
    const AlignedCase c = GetParam();
    QVector<QPointF> points = ellipsePoints(c.a, c.b, 0.0, c.cx, c.cy, c.count);
    bestfit_ellipse_s e = garbage();
    ASSERT_EQ(bestfit_ellipse(points, e), 0);
    EXPECT_NEAR(e.semiAxisX, c.a, 1e-9);
    EXPECT_NEAR(e.semiAxisY, c.b, 1e-9);
    EXPECT_NEAR(e.angle, 0.0, 1e-12);
    EXPECT_NEAR(e.centerX, c.cx, 1e-9);
    EXPECT_NEAR(e.centerY, c.cy, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Ellipses, BestfitEllipseAligned,
                         ::testing::Values(AlignedCase{2.0, 1.0, 0.0, 0.0, 36}, // x^2 / 4 + y^2 = 1
                                           AlignedCase{3.0, 3.0, 5.0, -2.0, 12}, // circle
                                           AlignedCase{1.0, 4.0, -7.5, 3.0, 5})); // just enough points

// The result describes the input in the frame rotated by the orientation angle.
TEST(BestfitEllipse, RotatedEllipsePassesThroughItsPoints)
{
    for (double rotation : {0.3, -0.6, 1.2}) {
        QVector<QPointF> points = ellipsePoints(40.0, 15.0, rotation, 1000.0, 250.0, 25);
        bestfit_ellipse_s e;
        ASSERT_EQ(bestfit_ellipse(points, e), 0) << rotation;
        EXPECT_NE(e.angle, 0.0);
        const double c = std::cos(e.angle);
        const double s = std::sin(e.angle);
        for (const QPointF &p : points) {
            // The point is turned by e.angle first and the centre subtracted afterwards, because
            // the record holds the centre in the turned frame. An ellipse tilted by 0.3 lines up
            // with the axes at an angle of -0.3, or a quarter turn away from that.
            const double u = p.x() * c - p.y() * s - e.centerX;
            const double v = p.x() * s + p.y() * c - e.centerY;
            EXPECT_NEAR(u * u / (e.semiAxisX * e.semiAxisX) + v * v / (e.semiAxisY * e.semiAxisY),
                        1.0, 1e-6)
                << rotation;
        }
        // Quarter turns of the frame swap the two axes, so they are compared by size.
        const double major = std::max(e.semiAxisX, e.semiAxisY);
        const double minor = std::min(e.semiAxisX, e.semiAxisY);
        EXPECT_NEAR(major, 40.0, 1e-6);
        EXPECT_NEAR(minor, 15.0, 1e-6);
        // Rotated back, the centre is the true one.
        EXPECT_NEAR(e.centerX * c + e.centerY * s, 1000.0, 1e-6);
        EXPECT_NEAR(-e.centerX * s + e.centerY * c, 250.0, 1e-6);
    }
}

TEST(BestfitEllipse, NoisyPointsStillFit)
{
    // The disturbance is at most 0.01 per coordinate and built from sines, so each run sees the
    // same points.
    QVector<QPointF> points = ellipsePoints(5.0, 3.0, 0.0, 1.0, 2.0, 60);
    for (int i = 0; i < points.size(); ++i)
        points[i] += QPointF(0.01 * std::sin(7.0 * i), 0.01 * std::cos(11.0 * i));
    bestfit_ellipse_s e;
    ASSERT_EQ(bestfit_ellipse(points, e), 0);
    EXPECT_NEAR(e.centerX, 1.0, 0.02);
    EXPECT_NEAR(e.centerY, 2.0, 0.02);
    EXPECT_NEAR(e.semiAxisX, 5.0, 0.05);
    EXPECT_NEAR(e.semiAxisY, 3.0, 0.05);
}

struct DegenerateCase
{
    const char *name;
    QVector<QPointF> points;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case
// instead of the raw bytes.
void PrintTo(const DegenerateCase &c, std::ostream *os) { *os << c.name; }

class BestfitEllipseDegenerate : public ::testing::TestWithParam<DegenerateCase>
{
};

TEST_P(BestfitEllipseDegenerate, FailsWithClearedRecord)
{
    QVector<QPointF> points = GetParam().points;
    bestfit_ellipse_s e = garbage();
    EXPECT_EQ(bestfit_ellipse(points, e), -1);
    expectCleared(e);
}

// Since 0.7 has no exact binary form, points with slope 3 are collinear only up to rounding,
// whereas slope 2 with intercept 0 doubles x exactly. The two cases thus reach the fit as nearly
// and exactly degenerate input.
QVector<QPointF> linePoints(double slope, double intercept, int count)
{
    QVector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(i * 0.7 - 3.0, slope * (i * 0.7 - 3.0) + intercept));
    return points;
}

// Both branches of x^2 - y^2 / 4 = 1, 13 points each: plenty of points on a proper conic, so only
// its kind rules out an ellipse.
QVector<QPointF> hyperbolaPoints()
{
    QVector<QPointF> points;
    for (double t = -1.5; t <= 1.5; t += 0.25) {
        points.append(QPointF(std::cosh(t), 2.0 * std::sinh(t)));
        points.append(QPointF(-std::cosh(t), 2.0 * std::sinh(t)));
    }
    return points;
}

// Raises the number of points without adding distinct ones, so a check of the size alone would not
// reject the set.
QVector<QPointF> repeated(const QVector<QPointF> &pattern, int times)
{
    QVector<QPointF> points;
    for (int i = 0; i < times; ++i)
        points += pattern;
    return points;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, BestfitEllipseDegenerate,
    ::testing::Values(DegenerateCase{"empty", {}}, DegenerateCase{"one point", {{1, 2}}},
                      DegenerateCase{"four points", ellipsePoints(2.0, 1.0, 0.0, 0.0, 0.0, 4)},
                      DegenerateCase{"collinear", linePoints(3.0, 1.0, 20)},
                      DegenerateCase{"collinear, power of two slope", linePoints(2.0, 0.0, 20)},
                      DegenerateCase{"horizontal", linePoints(0.0, 4.0, 10)},
                      DegenerateCase{"vertical", {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}},
                      DegenerateCase{"same point", repeated({{2.5, -1.0}}, 8)},
                      DegenerateCase{"two points repeated", repeated({{0, 0}, {1, 1}}, 5)},
                      DegenerateCase{"hyperbola", hyperbolaPoints()}));

} // namespace
