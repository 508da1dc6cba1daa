/*
 * Converts single NMEA field texts into numbers, enum values, times, dates and signed degrees. The
 * converters share one pattern: they work out a value and a verdict, and pass both to store(),
 * which tolerates a null output. The composite ones build on the simple ones, so a position relies
 * on the number and direction converters. Whether an empty field is valid, and what the output
 * holds after a failure, differs between converters.
 */
#include "nmea/nmeafields.h"

#include <cmath>

namespace Veltrane {
namespace Nmea {

namespace {

// Answers the null character for an empty field; it matches no letter or digit, so converters
// without their own test for empty text report failure.
QChar firstCharacter(const QString &field)
{
    return field.isEmpty() ? QChar() : field.at(0);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Writes the value even when the verdict is false, which is how callers receive the fallback value
// of a failed conversion.
template <typename T>
bool store(T *out, T value, bool valid)
{
    if (out)
        *out = value;
    return valid;
}

// One part of a time or date: empty counts as 0.
bool partToInt(const QString &part, int *value)
{
    // QString::mid() answers an empty string beyond the end, so a short time such as "12" reads as
    // 12 hours and 0 minutes.
    if (part.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = part.toInt(&ok, 10);
    return ok;
}

// The seconds of a time: an unsigned decimal below 256, read digit by digit
// so that the milliseconds are exact ("59.123" is 123 ms, not 122).
bool secondsToTime(const QString &text, int *seconds, int *milliseconds)
{
    *seconds = 0;
    *milliseconds = 0;
    if (text.isEmpty())
        return true;

    // Digits may be absent on one side of the dot: ".5" is 0 s and 500 ms, "5." is 5 s.
    const int dot = text.indexOf(QLatin1Char('.'));
    const int wholeEnd = dot < 0 ? text.size() : dot;
    if (wholeEnd == 0 && text.size() <= 1)
        return false; // "." alone

    int whole = 0;
    for (int i = 0; i < wholeEnd; ++i) {
        if (!isAsciiDigit(text.at(i)))
            return false;
        whole = whole * 10 + (text.at(i).unicode() - '0');
        // Checked after each digit, so a long run of digits cannot overflow the int.
        if (whole > 255)
            return false;
    }
    int fraction = 0;
    int digits = 0;
    // Without a dot this starts beyond the end and does nothing. Digits after the third are
    // checked but not rounded in: "59.1239" gives 123 ms.
    for (int i = wholeEnd + 1; i < text.size(); ++i) {
        if (!isAsciiDigit(text.at(i)))
            return false;
        if (digits < 3) {
            fraction = fraction * 10 + (text.at(i).unicode() - '0');
            ++digits;
        }
    }
    // Scales short fractions to milliseconds: "5" becomes 500, "25" becomes 250.
    for (; digits < 3; ++digits)
        fraction *= 10;

    *seconds = whole;
    *milliseconds = fraction;
    return true;
}

} // namespace

bool nmeaFieldToGpsInt(const QString &field, int *value)
{
    if (field.isEmpty())
        return store(value, 0, true);
    bool ok = false;
    const int parsed = field.toInt(&ok, 10);
    return store(value, ok ? parsed : 0, ok);
}

bool nmeaFieldToGpsDouble(const QString &field, double *value)
{
    if (field.isEmpty())
        return store(value, 0.0, true);
    bool ok = false;
    const double parsed = field.toDouble(&ok);
    // "nan" and "inf" parse but are no NMEA number.
    ok = ok && std::isfinite(parsed);
    return store(value, ok ? parsed : 0.0, ok);
}

bool nmeaFieldToGpsDirection(const QString &field, NmeaGpsDirection *value)
{
    // Empty is valid here, but nmeaFieldToGpsPosition() refuses the resulting "none".
    if (field.isEmpty())
        return store(value, NmeaGpsDirectionNone, true);
    switch (firstCharacter(field).unicode()) {
    case 'N':
        return store(value, NmeaGpsDirectionNorth, true);
    case 'E':
        return store(value, NmeaGpsDirectionEast, true);
    case 'S':
        return store(value, NmeaGpsDirectionSouth, true);
    case 'W':
        return store(value, NmeaGpsDirectionWest, true);
    default:
        return store(value, NmeaGpsDirectionNone, false);
    }
}

bool nmeaFieldToGpsFix(const QString &field, NmeaGpsFix *value)
{
    switch (firstCharacter(field).unicode()) {
    case '1':
        return store(value, NmeaGpsFixNone, true);
    case '2':
        return store(value, NmeaGpsFix2D, true);
    case '3':
        return store(value, NmeaGpsFix3D, true);
    default:
        return store(value, NmeaGpsFixNone, false);
    }
}

bool nmeaFieldToGpsFixQuality(const QString &field, NmeaGpsFixQuality *value)
{
    const QChar c = firstCharacter(field);
    // The digit itself becomes the enum value, so '4' gives the enumerator numbered 4.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('8'))
        return store(value, static_cast<NmeaGpsFixQuality>(c.unicode() - '0'), true);
    return store(value, NmeaGpsFixQualityInvalid, false);
}

bool nmeaFieldToGpsFixStatus(const QString &field, NmeaGpsFixStatus *value)
{
    const QChar c = firstCharacter(field);
    if (c == QLatin1Char('A'))
        return store(value, NmeaGpsFixStatusValid, true);
    // "V" converts successfully to "not valid", so this field does not cause a sentence to be
    // rejected for lack of a fix.
    return store(value, NmeaGpsFixStatusNotValid, c == QLatin1Char('V'));
}

bool nmeaFieldToGpsHdgType(const QString &field, NmeaGpsHeadingType *value)
{
    const bool isTrue = firstCharacter(field) == QLatin1Char('T');
    return store(value, isTrue ? NmeaGpsHeadingTrue : NmeaGpsHeadingOther, isTrue);
}

bool nmeaFieldToGpsMode(const QString &field, NmeaGpsMode *value)
{
    switch (firstCharacter(field).unicode()) {
    case 'M':
        return store(value, NmeaGpsModeManual, true);
    case 'A':
        return store(value, NmeaGpsModeAutomatic, true);
    case 'D':
        return store(value, NmeaGpsModeDifferential, true);
    case 'E':
        return store(value, NmeaGpsModeEstimated, true);
    default:
        return store(value, NmeaGpsModeNone, false);
    }
}

bool nmeaFieldToGpsUnits(const QString &field, NmeaGpsUnit *value)
{
    const bool metres = firstCharacter(field) == QLatin1Char('M');
    return store(value, metres ? NmeaGpsUnitMetres : NmeaGpsUnitOther, metres);
}

bool nmeaFieldToGpsTime(const QString &field, NmeaGpsTime *value)
{
    // Parts are collected in a local copy, so after a failure the caller sees the cleared time and
    // not a half-filled one. "123519.5" gives 12 h, 35 min, 19 s and 500 ms.
    NmeaGpsTime time{};
    if (value)
        *value = time;
    if (!partToInt(field.mid(0, 2), &time.hours) || !partToInt(field.mid(2, 2), &time.minutes)
        || !secondsToTime(field.mid(4), &time.seconds, &time.milliseconds))
        return false;
    return store(value, time, true);
}

bool nmeaFieldToGpsDate(const QString &field, NmeaGpsDate *value)
{
    // Unlike the time, the output keeps its old content on failure. "230394" gives day 23, month 3
    // and year 94; no century is added.
    NmeaGpsDate date{};
    if (!partToInt(field.mid(0, 2), &date.day) || !partToInt(field.mid(2, 2), &date.month)
        || !partToInt(field.mid(4, 2), &date.year))
        return false;
    return store(value, date, true);
}

bool nmeaFieldToGpsPosition(const QString &field, const QString &hemisphere, double *value)
{
    // The minutes take the two digits before the dot, so a dot at 4 leaves two digits for degrees
    // and a dot at 5 leaves three. "4807.038" with "N" is 48 + 7.038 / 60 = 48.1173. An empty
    // field fails here.
    const int dot = field.indexOf(QLatin1Char('.'));
    if (field.size() < 6 || (dot != 4 && dot != 5))
        return store(value, 0.0, false);

    double degrees = 0.0;
    double minutes = 0.0;
    NmeaGpsDirection direction = NmeaGpsDirectionNone;
    if (!nmeaFieldToGpsDouble(field.left(dot - 2), &degrees)
        || !nmeaFieldToGpsDouble(field.mid(dot - 2), &minutes)
        || !nmeaFieldToGpsDirection(hemisphere, &direction))
        return store(value, 0.0, false);

    double sign = 0.0;
    switch (direction) {
    case NmeaGpsDirectionNorth:
    case NmeaGpsDirectionEast:
        sign = 1.0;
        break;
    case NmeaGpsDirectionSouth:
    case NmeaGpsDirectionWest:
        sign = -1.0;
        break;
    // A missing hemisphere leaves the sign unknown, so the position is refused.
    case NmeaGpsDirectionNone:
        return store(value, 0.0, false);
    }
    return store(value, (minutes / 60.0 + degrees) * sign, true);
}

bool nmeaFieldToGpsMagVar(const QString &field, const QString &direction, double *value)
{
    // The number must convert even when the direction is empty and the magnitude is then
    // discarded. "3.1" with "W" gives -3.1, and an empty number with "E" gives 0.
    double magnitude = 0.0;
    if (!nmeaFieldToGpsDouble(field, &magnitude))
        return false;
    if (direction.isEmpty())
        return store(value, 0.0, true);
    switch (firstCharacter(direction).unicode()) {
    case 'E':
        return store(value, magnitude, true);
    case 'W':
        return store(value, -magnitude, true);
    default:
        return false;
    }
}

NmeaTalkerId nmeaGetTalkerId(const QString &talker)
{
    if (talker.size() < 2 || talker.at(0).unicode() > 0xFF || talker.at(1).unicode() > 0xFF)
        return NmeaTalkerUnknown;
    // Packs the two characters, the first in the high byte: "GP" becomes 0x4750. The check above
    // keeps each within its byte, and the enum values have to be packed the same way to match.
    // Characters after the second are ignored.
    const quint16 id = static_cast<quint16>((talker.at(0).unicode() << 8) | talker.at(1).unicode());
    switch (id) {
    case NmeaTalkerBD:
    case NmeaTalkerGA:
    case NmeaTalkerGB:
    case NmeaTalkerGL:
    case NmeaTalkerGN:
    case NmeaTalkerGP:
    case NmeaTalkerHC:
    case NmeaTalkerHE:
    case NmeaTalkerHN:
    case NmeaTalkerQZ:
        return static_cast<NmeaTalkerId>(id);
    default:
        return NmeaTalkerUnknown;
    }
}

} // namespace Nmea
} // namespace Veltrane
