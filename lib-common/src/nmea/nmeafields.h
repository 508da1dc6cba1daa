#pragma once

#include "commonglobal.h"
#include "nmea/nmeatypes.h"

#include <QString>

namespace Veltrane {
namespace Nmea {

// Converters of one NMEA field text. Each writes through the output pointer
// when it is not null and answers whether the text was valid. The letter
// converters look at the first character only.

// Empty: 0 and true; otherwise a decimal integer.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsInt(const QString &field, int *value);
// Empty: 0.0 and true; otherwise a finite floating-point number.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsDouble(const QString &field, double *value);
// Empty: none and true; "N", "E", "S", "W"; any other letter: none and false.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsDirection(const QString &field, NmeaGpsDirection *value);
// "1", "2", "3"; otherwise 0 and false.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsFix(const QString &field, NmeaGpsFix *value);
// "0" to "8"; otherwise 0 and false.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsFixQuality(const QString &field, NmeaGpsFixQuality *value);
// "A" valid, anything else not valid; true only for "A" and "V".
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsFixStatus(const QString &field, NmeaGpsFixStatus *value);
// "T" true heading and true; anything else 0 and false.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsHdgType(const QString &field, NmeaGpsHeadingType *value);
// "M", "A", "D", "E"; otherwise none and false.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsMode(const QString &field, NmeaGpsMode *value);
// "M" metres and true; anything else 0 and false.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsUnits(const QString &field, NmeaGpsUnit *value);
// hhmmss.sss: hours and minutes are integers (an empty part counts as 0), the
// rest the seconds as an unsigned decimal below 256 whose first three
// fraction digits are the milliseconds. The output is cleared first.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsTime(const QString &field, NmeaGpsTime *value);
// ddmmyy, each part an integer (an empty part counts as 0); written only when
// all three parse.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsDate(const QString &field, NmeaGpsDate *value);
// (d)ddmm.mmm with a hemisphere: degrees, north and east positive. On failure
// the output receives 0.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsPosition(const QString &field, const QString &hemisphere,
                                                   double *value);
// A value with the direction "E" (positive) or "W" (negative); an empty
// direction gives 0.0. On failure the output is left untouched.
VELTRANE_COMMON_EXPORT bool nmeaFieldToGpsMagVar(const QString &field, const QString &direction,
                                                 double *value);
// The id of a two-letter talker; unknown or shorter talkers give 0.
VELTRANE_COMMON_EXPORT NmeaTalkerId nmeaGetTalkerId(const QString &talker);

} // namespace Nmea
} // namespace Veltrane
