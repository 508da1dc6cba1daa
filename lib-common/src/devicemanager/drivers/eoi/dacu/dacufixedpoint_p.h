#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace Veltrane {
namespace Dacu {

// `value` as a whole count of 1/`scale` units, truncated toward zero and kept
// within [min, max], computed in the precision of F. A product that binary
// rounding left a hair off a whole count (0.000003 x 1e6 gives
// 2.9999999999999996) is taken as that count, so a value that has an exact
// decimal form within the resolution travels unchanged. Out-of-range values
// saturate; NaN gives 0.
template <typename F>
qint64 toFixedPoint(F value, F scale, qint64 min, qint64 max)
{
    if (std::isnan(value))
        return 0;
    F product = value * scale;
    const F nearest = std::round(product);
    if (std::abs(product - nearest) <= std::abs(product) * 2 * std::numeric_limits<F>::epsilon())
        product = nearest;
    if (product >= F(max))
        return max;
    if (product <= F(min))
        return min;
    return qint64(std::trunc(product));
}

} // namespace Dacu
} // namespace Veltrane
