#pragma once

#include "commonglobal.h"

namespace Veltrane {
namespace Common {

// Topocentric azimuth and elevation of the sun for a site and an instant, after NREL's
// Solar Position Algorithm without nutation, delta T or atmospheric refraction.
class VELTRANE_COMMON_EXPORT SunTracker
{
public:
    SunTracker();

    void setDate(int year, int month, int day);
    // timezone: hours added to universal time to give the local time given.
    void setTime(int hour, int minute, double second, double timezone);
    // Degrees (longitude east positive) and metres.
    void setLocation(double latitude, double longitude, double elevation);

    void calculate();

    double az() const; // degrees clockwise from north, 0 .. 360
    double el() const; // degrees, no refraction

protected:
    // Steps of the calculation; angles in degrees.
    static double julianDay(int year, int month, int day, int hour, int minute, double second,
                            double timezone);
    static double julianCentury(double jd);
    static double julianMillennium(double jc);
    static double earthValues(const double *sums, int count, double jme);
    static double periodicTermSummation(const double (*terms)[3], int count, double jme);
    static double heliocentricLongitude(double jme);
    static double heliocentricLatitude(double jme);
    static double radiusVector(double jme);
    static double geocentricLongitude(double L);
    static double geocentricLatitude(double B);
    static double eclipticMeanObliquity(double jme);
    static double geocentricRightAscension(double lambda, double epsilon, double beta);
    static double geocentricDeclination(double beta, double epsilon, double lambda);
    static double gmst(double jd, double jc);
    static void rightAscensionParallaxAndTopocentricDec(double latitude, double elevation,
                                                        double xi, double H, double delta,
                                                        double &deltaAlpha, double &deltaPrime);
    static double topocentricElevation(double latitude, double deltaPrime, double Hprime);
    static double topocentricAzimuth(double Hprime, double latitude, double deltaPrime);
    static double limitAngle(double x);

    // Results
    double m_az = 0.0;
    double m_el = 0.0;

    // Inputs
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    double m_second = 0.0;
    double m_timezone = 0.0;
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    double m_elevation = 0.0;

    // Intermediate values
    double m_jd = 0.0;          // Julian day
    double m_jc = 0.0;          // Julian century
    double m_jme = 0.0;         // Julian ephemeris millennium
    double m_L = 0.0;           // heliocentric longitude
    double m_B = 0.0;           // heliocentric latitude
    double m_R = 0.0;           // radius vector, astronomical units
    double m_epsilon = 0.0;     // obliquity of the ecliptic
    double m_deltaTau = 0.0;    // aberration correction
    double m_lambda = 0.0;      // apparent sun longitude
    double m_nu = 0.0;          // mean sidereal time
    double m_xi = 0.0;          // equatorial horizontal parallax
    double m_alpha = 0.0;       // geocentric right ascension
    double m_delta = 0.0;       // geocentric declination
    double m_theta = 0.0;       // geocentric longitude
    double m_beta = 0.0;        // geocentric latitude
    double m_H = 0.0;           // local hour angle
    double m_alphaPrime = 0.0;  // topocentric right ascension
    double m_Hprime = 0.0;      // topocentric hour angle
    double m_deltaAlpha = 0.0;  // parallax in right ascension
    double m_deltaPrime = 0.0;  // topocentric declination

    // Whether the heliocentric values above belong to m_jme.
    bool m_heliocentricComputed = false;
};

} // namespace Common
} // namespace Veltrane
