#include "state/readouttext.h"

#include "math/angles.h"

#include <cmath>
#include <limits>

namespace Veltrane {

namespace ReadoutText {

namespace {

// A value a read-out shows as a number: the controller's unknown (NaN) is
// not one, nor is anything else that is not finite.
bool isNumber(double value)
{
    return std::isfinite(value);
}

double scale(int decimals)
{
    return std::pow(10.0, decimals);
}

QString fixed(double value, int decimals)
{
    if (!isNumber(value))
        return noValue();
    QString text = QString::number(value, 'f', decimals);
    // "-0.00" and the like: nothing but zeros after the sign.
    if (text.startsWith(QLatin1Char('-'))) {
        bool zero = true;
        for (auto it = text.cbegin() + 1; it != text.cend() && zero; ++it)
            zero = *it == QLatin1Char('0') || *it == QLatin1Char('.');
        if (zero)
            text.remove(0, 1);
    }
    return text;
}

} // namespace

QString noValue()
{
    return QStringLiteral("--.--");
}

QString number(double value, int decimals)
{
    return fixed(value, decimals);
}

QString number(double value, int decimals, const QString &unit)
{
    return isNumber(value) ? fixed(value, decimals) + QLatin1Char(' ') + unit : noValue();
}

QString truncated(double value, int decimals)
{
    if (!isNumber(value))
        return noValue();
    const double s = scale(decimals);
    const double cut = std::trunc(value * s) / s;
    // Too large to carry that many decimals: as it is.
    return fixed(std::isfinite(cut) ? cut : value, decimals);
}

double angle(double value, double low, double high, int decimals)
{
    if (!isNumber(value))
        return std::numeric_limits<double>::quiet_NaN();
    const double s = scale(decimals);
    const double rounded = std::round(value * s) / s;
    return wrapTo(std::isfinite(rounded) ? rounded : value, low, high);
}

} // namespace ReadoutText

} // namespace Veltrane
