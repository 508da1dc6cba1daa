#pragma once

#include <QString>

namespace Veltrane {

// The texts of the read-outs that show the controller's values (dials,
// track error, RSSI, status view, status bar, the true-north pages, the
// tables of designates, bands and receivers): one
// text for a value not known, and one rule for numbers, under which nothing
// that rounds to zero reads with a minus.
namespace ReadoutText {

// What a read-out shows for a value it does not have.
QString noValue();

// value with that many decimals, rounded; a value that is not finite shows
// as noValue().
QString number(double value, int decimals);

// The same followed by a blank and unit ("2250.1 MHz"); noValue() alone for
// a value that is not finite.
QString number(double value, int decimals, const QString &unit);

// The same, truncated toward zero to that many decimals (1.239 reads 1.23).
QString truncated(double value, int decimals);

// An angle as it reads with that many decimals, moved by whole turns into
// [low, high): rounded first, so 359.9996 with 3 decimals reads 0.000 as
// 0.0004 does, never 360.000. NaN for an angle that is not finite.
double angle(double angle, double low, double high, int decimals);

} // namespace ReadoutText

} // namespace Veltrane
