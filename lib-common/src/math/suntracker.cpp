/*
 * Computes the sun's azimuth and elevation for an observer from a calendar date, a clock time and
 * a location. The setters only store their values; calculate does the work, and az and el return
 * what its last run left. It goes from Julian day to the earth's heliocentric position, turns that
 * into the sun's right ascension and declination, then corrects for the observer's place on the
 * earth. Angles pass between the steps in degrees. The heliocentric part is kept and reused while
 * the instant stays the same.
 */
#include "math/suntracker.h"

#include "math/angles.h"
#include "math/suntrackerterms_p.h"

#include <cmath>

namespace Veltrane {
namespace Common {

namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kEarthRadius = 6378140.0; // metres
constexpr double kPolarRatio = 0.99664719; // polar / equatorial radius

double sind(double x) { return std::sin(degrees_to_radians(x)); }
double cosd(double x) { return std::cos(degrees_to_radians(x)); }
double tand(double x) { return std::tan(degrees_to_radians(x)); }

// Sums each table of periodic terms, then uses the sums as coefficients of a polynomial in jme. N
// comes from the table array, so the number of powers follows the data.
template <int N>
double seriesValue(const SunTrackerTerms::Series (&series)[N], double jme,
                   double (*summation)(const double (*)[3], int, double),
                   double (*polynomial)(const double *, int, double))
{
    double sums[N];
    for (int i = 0; i < N; ++i)
        sums[i] = summation(series[i].terms, series[i].count, jme);
    return polynomial(sums, N, jme);
}

} // namespace

SunTracker::SunTracker() = default;

void SunTracker::setDate(int year, int month, int day)
{
    m_year = year;
    m_month = month;
    m_day = day;
}

void SunTracker::setTime(int hour, int minute, double second, double timezone)
{
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    m_timezone = timezone;
}

void SunTracker::setLocation(double latitude, double longitude, double elevation)
{
    m_latitude = latitude;
    m_longitude = longitude;
    m_elevation = elevation;
}

void SunTracker::calculate()
{
    m_jd = julianDay(m_year, m_month, m_day, m_hour, m_minute, m_second, m_timezone);
    m_jc = julianCentury(m_jd);
    const double jme = julianMillennium(m_jc);
    // Stays outside the block below because it depends on jd directly; it is the sidereal angle at
    // longitude 0.
    m_nu = gmst(m_jd, m_jc);

    // The heliocentric part changes only with the instant.
    if (!m_heliocentricComputed || jme != m_jme) {
        m_L = heliocentricLongitude(jme);
        m_B = heliocentricLatitude(jme);
        m_R = radiusVector(jme);
        m_theta = geocentricLongitude(m_L);
        m_beta = geocentricLatitude(m_B);
        // Aberration of sunlight, in arc seconds over 3600 to give degrees; at a distance of 1
        // astronomical unit it is about -0.0057 degrees.
        m_deltaTau = -20.4898 / (3600.0 * m_R);
        m_lambda = m_theta + m_deltaTau;
        m_epsilon = eclipticMeanObliquity(jme);
        m_alpha = geocentricRightAscension(m_lambda, m_epsilon, m_beta);
        m_delta = geocentricDeclination(m_beta, m_epsilon, m_lambda);
        // Equatorial horizontal parallax of the sun, about 0.0024 degrees at 1 astronomical unit.
        m_xi = 8.794 / (3600.0 * m_R);
        m_heliocentricComputed = true;
    }
    m_jme = jme;

    // Local hour angle. Longitude is added, so east counts as positive.
    m_H = limitAngle(m_nu + m_longitude - m_alpha);
    rightAscensionParallaxAndTopocentricDec(m_latitude, m_elevation, m_xi, m_H, m_delta,
                                            m_deltaAlpha, m_deltaPrime);
    m_alphaPrime = m_alpha + m_deltaAlpha;
    m_Hprime = m_H - m_deltaAlpha;
    m_el = topocentricElevation(m_latitude, m_deltaPrime, m_Hprime);
    m_az = topocentricAzimuth(m_Hprime, m_latitude, m_deltaPrime);
}

double SunTracker::az() const { return m_az; }

double SunTracker::el() const { return m_el; }

double SunTracker::julianDay(int year, int month, int day, int hour, int minute, double second,
                             double timezone)
{
    int y = year;
    int m = month;
    // January and February count as months 13 and 14 of the previous year, which puts the leap day
    // at the end of the counted year.
    if (month < 3) {
        y = year - 1;
        m = month + 12;
    }
    // Subtracting the timezone gives universal time. The fraction may leave the day: 01:00 at
    // timezone 2 becomes day - 1/24, and the sum below carries it correctly.
    const double d = day + (hour - timezone + (minute + second / 60.0) / 60.0) / 24.0;
    double jd = static_cast<int>(365.25 * (y + 4716)) + static_cast<int>(30.6001 * (m + 1)) + d
        - 1524.5;
    // Gregorian leap-year correction, left out for early dates, which count in the Julian
    // calendar. For noon on 1 January 2000, y is 1999 and m is 13, the sum before this is 2451558,
    // and the integer divisions give 2 - 19 + 4 = -13, hence 2451545, which is kJ2000.
    if (jd > 2299160.0)
        jd += 2 - y / 100 + y / 400;
    return jd;
}

double SunTracker::julianCentury(double jd) { return (jd - kJ2000) / 36525.0; }

double SunTracker::julianMillennium(double jc) { return jc / 10.0; }

double SunTracker::earthValues(const double *sums, int count, double jme)
{
    double value = 0.0;
    double power = 1.0;
    for (int i = 0; i < count; ++i) {
        value += sums[i] * power;
        power *= jme;
    }
    // The table amplitudes are scaled up by 1e8; this brings the result back to radians or
    // astronomical units.
    return value / 1.0e8;
}

double SunTracker::periodicTermSummation(const double (*terms)[3], int count, double jme)
{
    double sum = 0.0;
    // Each row holds amplitude, phase and frequency, with phase and frequency in radians, so
    // std::cos is used and not cosd.
    for (int i = 0; i < count; ++i)
        sum += terms[i][0] * std::cos(terms[i][1] + terms[i][2] * jme);
    return sum;
}

double SunTracker::heliocentricLongitude(double jme)
{
    const double radians = seriesValue(SunTrackerTerms::kLongitude, jme, periodicTermSummation,
                                       earthValues);
    return limitAngle(radians_to_degrees(radians));
}

double SunTracker::heliocentricLatitude(double jme)
{
    // Left unwrapped because latitude is signed; limitAngle would turn a small negative value into
    // nearly 360.
    return radians_to_degrees(
        seriesValue(SunTrackerTerms::kLatitude, jme, periodicTermSummation, earthValues));
}

double SunTracker::radiusVector(double jme)
{
    return seriesValue(SunTrackerTerms::kRadius, jme, periodicTermSummation, earthValues);
}

double SunTracker::geocentricLongitude(double L)
{
    // Seen from the earth the sun lies in the opposite direction. L is already within one turn, so
    // one subtraction is enough: 200 becomes 380, then 20.
    const double theta = L + 180.0;
    return theta >= 360.0 ? theta - 360.0 : theta;
}

double SunTracker::geocentricLatitude(double B) { return -B; }

double SunTracker::eclipticMeanObliquity(double jme)
{
    // Coefficients of U^0 .. U^10, arc seconds.
    static const double coefficients[] = {84381.448, -4680.93, -1.55,  1999.25, -51.38, -249.67,
                                          -39.05,    7.12,     27.87, 5.79,    2.45};
    const double u = jme / 10.0;
    double arcSeconds = 0.0;
    double power = 1.0;
    for (double coefficient : coefficients) {
        arcSeconds += coefficient * power;
        power *= u;
    }
    // At jme = 0 only the first coefficient counts, giving 84381.448 / 3600, about 23.44 degrees.
    return arcSeconds / 3600.0;
}

double SunTracker::geocentricRightAscension(double lambda, double epsilon, double beta)
{
    // atan2 keeps the quadrant, which a plain arctangent of the quotient would lose.
    const double alpha = std::atan2(sind(lambda) * cosd(epsilon) - tand(beta) * sind(epsilon),
                                    cosd(lambda));
    return limitAngle(radians_to_degrees(alpha));
}

double SunTracker::geocentricDeclination(double beta, double epsilon, double lambda)
{
    return radians_to_degrees(
        std::asin(sind(beta) * cosd(epsilon) + cosd(beta) * sind(epsilon) * sind(lambda)));
}

double SunTracker::gmst(double jd, double jc)
{
    // The earth turns about 360.99 degrees a day against the stars. jd carries the time of day, so
    // the rotation since midnight is already included.
    return limitAngle(280.46061837 + 360.98564736629 * (jd - kJ2000)
                      + jc * jc * (0.000387933 - jc / 3.871e7));
}

void SunTracker::rightAscensionParallaxAndTopocentricDec(double latitude, double elevation,
                                                         double xi, double H, double delta,
                                                         double &deltaAlpha, double &deltaPrime)
{
    // u is the latitude reduced for the earth's flattening. x and y are the observer's distances
    // from the axis and from the equatorial plane in equatorial radii; at sea level on the equator
    // they are 1 and 0.
    const double u = std::atan(kPolarRatio * tand(latitude));
    const double x = std::cos(u) + elevation / kEarthRadius * cosd(latitude);
    const double y = kPolarRatio * std::sin(u) + elevation / kEarthRadius * sind(latitude);
    const double denominator = cosd(delta) - x * sind(xi) * cosd(H);
    const double da = std::atan2(-x * sind(xi) * sind(H), denominator);
    deltaAlpha = radians_to_degrees(da);
    deltaPrime = radians_to_degrees(
        std::atan2((sind(delta) - y * sind(xi)) * std::cos(da), denominator));
}

double SunTracker::topocentricElevation(double latitude, double deltaPrime, double Hprime)
{
    // Purely geometric, with no term for atmospheric refraction. With latitude, declination and
    // hour angle all 0 the sun is overhead and the result is 90.
    return radians_to_degrees(std::asin(sind(latitude) * sind(deltaPrime)
                                        + cosd(latitude) * cosd(deltaPrime) * cosd(Hprime)));
}

double SunTracker::topocentricAzimuth(double Hprime, double latitude, double deltaPrime)
{
    const double gamma = std::atan2(sind(Hprime),
                                    cosd(Hprime) * sind(latitude) - tand(deltaPrime) * cosd(latitude));
    // gamma is measured westward from south, and adding 180 makes it clockwise from north. At
    // latitude 45 and declination 0, hour angle 0 gives 180 and hour angle 90 gives 270.
    return limitAngle(radians_to_degrees(gamma) + 180.0);
}

double SunTracker::limitAngle(double x)
{
    const double turns = x / 360.0;
    // floor rounds toward minus infinity, so negative angles wrap upward: -30 becomes 330, and 750
    // becomes 30.
    double limited = 360.0 * (turns - std::floor(turns));
    if (limited < 0.0)
        limited += 360.0;
    return limited;
}

} // namespace Common
} // namespace Veltrane
