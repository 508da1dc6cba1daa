/*
 * Fits a line or an ellipse to points by least squares, working from the points' mean in both
 * cases. The line comes straight from two sums. The ellipse solves the normal equations of a
 * general conic, rotates its cross term away and completes the squares. It is built in a local
 * result and copied to the caller only once each value is finite.
 */
#include "math/bestfit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace Veltrane {
namespace Common {

namespace {

// Coefficients A X^2 + B XY + C Y^2 + D X + E Y = 1 need five independent points.
constexpr int kConicUnknowns = 5;

// Reciprocal condition below which the normal equations are taken as singular. Judged on
// the matrix scaled to a unit diagonal, so that the size of the coordinates does not count.
constexpr double kSingularRcond = 1e-12;

bool isSingular(const Eigen::MatrixXd &normal)
{
    const Eigen::VectorXd diagonal = normal.diagonal();
    // A zero on the diagonal means a design column of zeros, as when x is the same for all points;
    // the scaling below would divide by it.
    if (!(diagonal.minCoeff() > 0.0))
        return true;
    const Eigen::VectorXd scale = diagonal.cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd scaled = scale.asDiagonal() * normal * scale.asDiagonal();
    // Written as a negated comparison so that a NaN condition number also counts as singular.
    return !(Eigen::PartialPivLU<Eigen::MatrixXd>(scaled).rcond() > kSingularRcond);
}

} // namespace

int bestfit_line(QVector<QPointF> &points, bestfit_line_s &line)
{
    line = bestfit_line_s{};
    const int n = points.size();
    double sumX = 0.0;
    double sumY = 0.0;
    for (const QPointF &point : qAsConst(points)) {
        sumX += point.x();
        sumY += point.y();
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;

    double sxy = 0.0;
    double sxx = 0.0;
    for (const QPointF &point : qAsConst(points)) {
        const double dx = point.x() - meanX;
        sxy += dx * (point.y() - meanY);
        sxx += dx * dx;
    }
    line.sxy = sxy;
    line.sxx = sxx;
    // For (0,1), (1,3), (2,5) the means are 1 and 3, sxy is 4 and sxx is 2, giving slope 2 and
    // intercept 1.
    line.slope = sxy / sxx;
    line.intercept = meanY - line.slope * meanX;
    return 0;
}

int bestfit_ellipse(QVector<QPointF> &points, bestfit_ellipse_s &ellipse)
{
    ellipse = bestfit_ellipse_s{};
    const int n = points.size();
    if (n < kConicUnknowns)
        return -1;

    // A conic whose constant is fixed at 1 cannot pass through the origin, so coordinates are
    // taken from the mean instead of from wherever the caller's origin lies.
    double meanX = 0.0;
    double meanY = 0.0;
    for (const QPointF &point : qAsConst(points)) {
        meanX += point.x();
        meanY += point.y();
    }
    meanX /= n;
    meanY /= n;

    Eigen::MatrixXd design(n, kConicUnknowns);
    for (int row = 0; row < n; ++row) {
        const double x = points.at(row).x() - meanX;
        const double y = points.at(row).y() - meanY;
        design.row(row) << x * x, x * y, y * y, x, y;
    }
    const Eigen::VectorXd sums = design.transpose() * Eigen::VectorXd::Ones(n);
    const Eigen::MatrixXd normal = design.transpose() * design;
    if (isSingular(normal))
        return -1;
    const Eigen::VectorXd conic = normal.inverse() * sums;

    double a = conic(0);
    const double b = conic(1);
    double c = conic(2);
    double d = conic(3);
    double e = conic(4);

    double theta = 0.0;
    if (std::min(std::fabs(b / a), std::fabs(b / c)) > 0.001) {
        // This angle makes the cross term vanish. With a = b = c = 1 the quotient is infinite,
        // theta becomes pi/4, and the squared terms turn into 0.5 and 1.5.
        theta = std::atan(b / (c - a)) / 2.0;
        const double cs = std::cos(theta);
        const double sn = std::sin(theta);
        const double rotatedA = a * cs * cs - b * cs * sn + c * sn * sn;
        const double rotatedC = a * sn * sn + b * cs * sn + c * cs * cs;
        const double rotatedD = d * cs - e * sn;
        const double rotatedE = d * sn + e * cs;
        // The mean has to turn with the coefficients, since the centre is reported in the rotated
        // frame.
        const double rotatedMeanX = meanX * cs - meanY * sn;
        const double rotatedMeanY = meanX * sn + meanY * cs;
        a = rotatedA;
        c = rotatedC;
        d = rotatedD;
        e = rotatedE;
        meanX = rotatedMeanX;
        meanY = rotatedMeanY;
    }

    // Squared terms of opposite sign, or one that is zero, belong to a hyperbola or parabola.
    if (!(a * c > 0.0))
        return -1;
    if (a < 0.0) {
        a = -a;
        c = -c;
        d = -d;
        e = -e;
    }

    const double f = 1.0 + d * d / (4.0 * a) + e * e / (4.0 * c);
    if (!(f > 0.0))
        return -1; // no real ellipse, or a single point
    bestfit_ellipse_s result;
    result.semiAxisX = std::sqrt(f / a);
    result.semiAxisY = std::sqrt(f / c);
    result.angle = theta;
    result.centerX = meanX - d / (2.0 * a);
    result.centerY = meanY - e / (2.0 * c);
    for (double value : {result.semiAxisX, result.semiAxisY, result.angle, result.centerX,
                         result.centerY}) {
        if (!std::isfinite(value))
            return -1;
    }
    ellipse = result;
    return 0;
}

} // namespace Common
} // namespace Veltrane
