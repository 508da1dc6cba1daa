#pragma once

#include "commonglobal.h"

#include <QPointF>
#include <QVector>

namespace Veltrane {
namespace Common {

// Least-squares line y = slope * x + intercept.
struct bestfit_line_s
{
    double sxy; // sum of (x - mean x)(y - mean y)
    double sxx; // sum of (x - mean x)^2
    double slope;
    double intercept;
};

// Ellipse in general position. The centre is given in the frame rotated by the
// orientation: u = x cos(angle) - y sin(angle), v = x sin(angle) + y cos(angle).
struct bestfit_ellipse_s
{
    double semiAxisX; // along the ellipse's own x (u) axis
    double semiAxisY; // along its y (v) axis
    double angle;     // orientation, radians
    double centerX;
    double centerY;
};

// Clears line, then fits; always 0. Fewer than two distinct x values give a non-finite fit.
VELTRANE_COMMON_EXPORT int bestfit_line(QVector<QPointF> &points, bestfit_line_s &line);

// Clears ellipse, then fits; 0 when an ellipse was found, else -1 with ellipse left cleared
// (fewer than five points, points on a line or otherwise no unique conic, a conic that
// is no ellipse).
VELTRANE_COMMON_EXPORT int bestfit_ellipse(QVector<QPointF> &points, bestfit_ellipse_s &ellipse);

} // namespace Common
} // namespace Veltrane
