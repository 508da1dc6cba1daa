/*
 * Checks a sun position calculator against published values, known calendar instants and simple
 * geometric limits, and checks the series tables behind it. A tracker takes date, time and place
 * through three setters, works out azimuth and elevation in calculate(), and is read through its
 * getters afterwards. ProbeTracker opens up the intermediate steps, so that a wrong position can
 * be traced to the Julian day, the angle reduction or one of the heliocentric series. The tests
 * also pin down that the heliocentric part is stored and reused while the instant stays the same.
 */
#include "math/suntracker.h"
#include "math/suntrackerterms_p.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>

using Veltrane::Common::SunTracker;
namespace Terms = Veltrane::Common::SunTrackerTerms;

namespace {

// Reaches the steps and the intermediate values.
class ProbeTracker : public SunTracker
{
public:
    using SunTracker::heliocentricLatitude;
    using SunTracker::heliocentricLongitude;
    using SunTracker::julianDay;
    using SunTracker::limitAngle;
    using SunTracker::radiusVector;

    double heliocentricL() const { return m_L; }
    void setHeliocentricL(double value) { m_L = value; }
    double radius() const { return m_R; }
};

// The template parameter lets the same setup return a ProbeTracker where a test needs the inner
// values. The caller still has to run calculate() before reading az() or el().
template <typename Tracker = SunTracker>
Tracker trackerAt(int year, int month, int day, int hour, int minute, double second,
                  double timezone, double latitude, double longitude, double elevation)
{
    Tracker tracker;
    tracker.setDate(year, month, day);
    tracker.setTime(hour, minute, second, timezone);
    tracker.setLocation(latitude, longitude, elevation);
    return tracker;
}

TEST(SunTracker, NewTrackerIsZero)
{
    SunTracker tracker;
    EXPECT_EQ(tracker.az(), 0.0);
    EXPECT_EQ(tracker.el(), 0.0);
}

TEST(SunTracker, MatchesReferenceInstant)
{
    // NREL's test instant: 17 October 2003, 12:30:30 at time zone -7, Golden, Colorado.
    SunTracker tracker = trackerAt(2003, 10, 17, 12, 30, 30.0, -7.0, 39.742476, -105.1786, 1830.14);
    tracker.calculate();
    // Published: azimuth 194.34024, zenith 50.11162 including refraction.
    EXPECT_NEAR(tracker.az(), 194.34024, 0.05);
    // The published zenith corresponds to a refracted elevation of 39.88838. The tracker may lie
    // up to 0.05 degrees below that, but not on or above it.
    EXPECT_NEAR(tracker.el(), 90.0 - 50.11162, 0.05);
    EXPECT_LT(tracker.el(), 90.0 - 50.11162); // no refraction lift
}

TEST(SunTracker, HeliocentricSeriesMatchReference)
{
    // Ephemeris millennium of the reference instant (Julian ephemeris day 2452930.313623).
    const double jme = (2452930.313623 - 2451545.0) / 365250.0;
    // The three series depend on the millennium alone, here about 0.0037928, so they are called
    // without a tracker.
    EXPECT_NEAR(ProbeTracker::heliocentricLongitude(jme), 24.0182616917, 1e-6);
    EXPECT_NEAR(ProbeTracker::heliocentricLatitude(jme), -0.0001011219, 1e-8);
    EXPECT_NEAR(ProbeTracker::radiusVector(jme), 0.9965422974, 1e-9);
}

TEST(SunTracker, JulianDay)
{
    EXPECT_EQ(ProbeTracker::julianDay(2000, 1, 1, 12, 0, 0.0, 0.0), 2451545.0);
    // 12:30:30 at zone -7 is 19:30:30 universal time. Julian days turn at noon, so the fraction is
    // 7 h 30 min 30 s of a day, 0.312847.
    EXPECT_NEAR(ProbeTracker::julianDay(2003, 10, 17, 12, 30, 30.0, -7.0), 2452930.312847, 1e-6);
    // Before the Gregorian reform no correction is added.
    EXPECT_EQ(ProbeTracker::julianDay(1000, 1, 1, 12, 0, 0.0, 0.0), 2086308.0);
    EXPECT_EQ(ProbeTracker::julianDay(1987, 1, 27, 0, 0, 0.0, 0.0), 2446822.5);
    // Local time ahead of universal time.
    EXPECT_EQ(ProbeTracker::julianDay(2000, 1, 1, 14, 0, 0.0, 2.0), 2451545.0);
}

TEST(SunTracker, LimitAngle)
{
    EXPECT_NEAR(ProbeTracker::limitAngle(370.0), 10.0, 1e-9);
    EXPECT_NEAR(ProbeTracker::limitAngle(-30.0), 330.0, 1e-9);
    // 725.5 holds two full turns, so more than one multiple of 360 has to be removed.
    EXPECT_NEAR(ProbeTracker::limitAngle(725.5), 5.5, 1e-9);
    EXPECT_EQ(ProbeTracker::limitAngle(0.0), 0.0);
}

// At 2000-01-01 12:00 UT the ephemeris millennium is exactly 0, which a new tracker must
// not mistake for an earlier calculation.
TEST(SunTracker, FirstCalculationAtEpochComputesEverything)
{
    ProbeTracker tracker = trackerAt<ProbeTracker>(2000, 1, 1, 12, 0, 0.0, 0.0, 51.5, 0.0, 0.0);
    tracker.calculate();
    EXPECT_NEAR(tracker.radius(), 0.9833, 0.001); // near perihelion
    ASSERT_TRUE(std::isfinite(tracker.az()));
    ASSERT_TRUE(std::isfinite(tracker.el()));
    // Winter noon in London: low in the south.
    EXPECT_NEAR(tracker.az(), 180.0, 2.0);
    // At latitude 51.5 with the sun about 23 degrees south of the equator, the noon elevation is
    // 15.5 degrees.
    EXPECT_NEAR(tracker.el(), 90.0 - 51.5 - 23.0, 0.5);
}

TEST(SunTracker, SameInstantReusesHeliocentricPart)
{
    ProbeTracker tracker = trackerAt<ProbeTracker>(2021, 6, 21, 10, 0, 0.0, 2.0, 48.1, 11.6, 520.0);
    tracker.calculate();
    const double az = tracker.az();
    const double el = tracker.el();
    const double l = tracker.heliocentricL();

    tracker.setHeliocentricL(-1.0); // recomputation would overwrite it
    tracker.calculate();
    EXPECT_EQ(tracker.heliocentricL(), -1.0);
    // Exact equality although m_L was altered means that the angles come from other stored values
    // and not from m_L itself.
    EXPECT_EQ(tracker.az(), az);
    EXPECT_EQ(tracker.el(), el);

    // Another site at the same instant moves the sun in the sky only.
    tracker.setLocation(-33.9, 18.4, 20.0);
    tracker.calculate();
    EXPECT_EQ(tracker.heliocentricL(), -1.0);
    EXPECT_NE(tracker.el(), el);

    // One second makes it a new instant, so the marker must be replaced. The longitude moves by
    // about one degree a day, or 0.00001 in a second, so the new value is still close to the first
    // one.
    tracker.setTime(10, 0, 1.0, 2.0);
    tracker.calculate();
    EXPECT_NEAR(tracker.heliocentricL(), l, 1e-3);

    ProbeTracker copy = tracker;
    copy.calculate();
    EXPECT_EQ(copy.az(), tracker.az());
    EXPECT_EQ(copy.el(), tracker.el());
}

TEST(SunTracker, AzimuthInRangeAndSouthAtSolarNoon)
{
    SunTracker tracker;
    tracker.setDate(2022, 3, 10);
    tracker.setLocation(47.0, 8.0, 400.0);
    double bestEl = -90.0;
    double azAtBest = 0.0;
    for (int minute = 0; minute < 24 * 60; ++minute) {
        // Minute 754 becomes 12:34. Near noon the azimuth moves by about a third of a degree per
        // minute here, so the highest sampled minute still lies within half a degree of south.
        tracker.setTime(minute / 60, minute % 60, 0.0, 1.0);
        tracker.calculate();
        ASSERT_GE(tracker.az(), 0.0);
        ASSERT_LT(tracker.az(), 360.0);
        ASSERT_GE(tracker.el(), -90.0);
        ASSERT_LE(tracker.el(), 90.0);
        // The strict comparison keeps the first minute if two have the same elevation.
        if (tracker.el() > bestEl) {
            bestEl = tracker.el();
            azAtBest = tracker.az();
        }
    }
    EXPECT_NEAR(azAtBest, 180.0, 0.5);
}

TEST(SunTrackerTerms, SeriesHaveTheTabulatedLengths)
{
    const int longitude[] = {64, 34, 20, 7, 3, 1};
    const int latitude[] = {5, 2};
    const int radius[] = {40, 10, 6, 2, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Terms::kLongitude[i].count, longitude[i]) << "L" << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Terms::kLatitude[i].count, latitude[i]) << "B" << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Terms::kRadius[i].count, radius[i]) << "R" << i;
    // First and last rows, by hand.
    EXPECT_EQ(Terms::kLongitude[0].terms[0][0], 175347046.0);
    // Row 63 is the last of 64 and column 2 the last of three; a table shifted by one row would
    // fail here.
    EXPECT_EQ(Terms::kLongitude[0].terms[63][2], 4690.48);
    EXPECT_EQ(Terms::kLongitude[1].terms[0][0], 628331966747.0);
    EXPECT_EQ(Terms::kLatitude[0].terms[0][2], 84334.662);
    EXPECT_EQ(Terms::kRadius[0].terms[39][1], 4.59);
    EXPECT_EQ(Terms::kRadius[4].terms[0][0], 4.0);
}

TEST(SunTrackerTerms, EveryRowEqualsTheReferenceTable)
{
    QFile file(QStringLiteral(VELTRANE_SUN_TERMS_CSV));
    // The path is fixed at build time. Without the file the test is skipped, not failed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        GTEST_SKIP() << "reference table not found: " << VELTRANE_SUN_TERMS_CSV;

    int rows = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("series")))
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 5) << line.toStdString();
        // The first field joins the table letter and the series number: a row starting with "B1,0"
        // is compared with kLatitude[1].terms[0]. The three coefficients follow from the third
        // field on.
        const QChar kind = fields[0].at(0);
        const int series = fields[0].mid(1).toInt();
        const int index = fields[1].toInt();
        const Terms::Series *table = kind == QLatin1Char('L') ? Terms::kLongitude
            : kind == QLatin1Char('B')                        ? Terms::kLatitude
                                                              : Terms::kRadius;
        // The row index has to be checked before terms is read with it, and ASSERT leaves the test
        // if it is too large.
        ASSERT_LT(index, table[series].count) << line.toStdString();
        for (int column = 0; column < 3; ++column) {
            // Exact comparison works because the same decimal text is rounded to the same double
            // on both sides.
            EXPECT_EQ(table[series].terms[index][column], fields[2 + column].toDouble())
                << line.toStdString();
        }
        ++rows;
    }
    // The lengths add up to 195. Without this check a reference file that had lost rows would
    // still pass.
    EXPECT_EQ(rows, 64 + 34 + 20 + 7 + 3 + 1 + 5 + 2 + 40 + 10 + 6 + 2 + 1);
}

} // namespace
