#pragma once

#include <QtGlobal>

namespace Veltrane {
namespace Nmea {

// The talker's two characters, the first in the high byte. Any talker not
// listed here is NmeaTalkerUnknown.
enum NmeaTalkerId : quint16 {
    NmeaTalkerUnknown = 0,
    NmeaTalkerBD = 0x4244, // BeiDou
    NmeaTalkerGA = 0x4741, // Galileo
    NmeaTalkerGB = 0x4742, // BeiDou
    NmeaTalkerGL = 0x474C, // GLONASS
    NmeaTalkerGN = 0x474E, // combined GNSS
    NmeaTalkerGP = 0x4750, // GPS
    NmeaTalkerHC = 0x4843, // magnetic compass
    NmeaTalkerHE = 0x4845, // north-seeking gyro
    NmeaTalkerHN = 0x484E, // non north-seeking gyro
    NmeaTalkerQZ = 0x515A, // QZSS
};

// The validity of a sentence; the reader delivers valid sentences only.
enum NmeaStatus : int {
    NmeaStatusValid = 0,
    NmeaStatusInvalid = 1,
};

enum NmeaGpsDirection : int {
    NmeaGpsDirectionNone = 0, // empty field
    NmeaGpsDirectionNorth = 1,
    NmeaGpsDirectionEast = 2,
    NmeaGpsDirectionSouth = 3,
    NmeaGpsDirectionWest = 4,
};

enum NmeaGpsFix : int {
    NmeaGpsFixNone = 0, // "1"
    NmeaGpsFix2D = 1,   // "2"
    NmeaGpsFix3D = 2,   // "3"
};

enum NmeaGpsFixQuality : int {
    NmeaGpsFixQualityInvalid = 0,
    NmeaGpsFixQualityGps = 1,
    NmeaGpsFixQualityDgps = 2,
    NmeaGpsFixQualityPps = 3,
    NmeaGpsFixQualityRtk = 4,
    NmeaGpsFixQualityFloatRtk = 5,
    NmeaGpsFixQualityEstimated = 6,
    NmeaGpsFixQualityManual = 7,
    NmeaGpsFixQualitySimulation = 8,
};

enum NmeaGpsFixStatus : int {
    NmeaGpsFixStatusValid = 1,    // "A"
    NmeaGpsFixStatusNotValid = 2, // "V"
};

enum NmeaGpsHeadingType : int {
    NmeaGpsHeadingOther = 0,
    NmeaGpsHeadingTrue = 1, // "T"
};

enum NmeaGpsMode : int {
    NmeaGpsModeNone = 0,
    NmeaGpsModeManual = 1,       // "M"
    NmeaGpsModeAutomatic = 2,    // "A"
    NmeaGpsModeDifferential = 3, // "D"
    NmeaGpsModeEstimated = 4,    // "E"
};

enum NmeaGpsUnit : int {
    NmeaGpsUnitOther = 0,
    NmeaGpsUnitMetres = 1, // "M"
};

struct NmeaGpsTime
{
    int hours;
    int minutes;
    int seconds;
    int milliseconds;
};

// The year as its two digits.
struct NmeaGpsDate
{
    int day;
    int month;
    int year;
};

// Latitudes and longitudes are in degrees, north and east positive; headings,
// courses and variations in degrees, variations east positive.

struct NmeaGpsGll
{
    double latitude;
    double longitude;
    NmeaGpsTime time;
    NmeaGpsFixStatus status;
};

struct NmeaGpsGsa
{
    NmeaGpsMode mode;
    NmeaGpsFix fix;
    int satellitesUsed; // the count of non-zero PRNs
    int prn[12];
    double pdop;
    double hdop;
    double vdop;
};

struct NmeaGpsSatellite
{
    int prn;
    int snr;
    double azimuth;
    double elevation;
};

struct NmeaGpsGsv
{
    int numberOfSentences;
    int sentenceNumber;
    int satellitesInView;
    int satellitesInSentence; // the count of entries with a non-zero PRN
    NmeaGpsSatellite satellites[4];
};

struct NmeaGpsHdg
{
    double heading;
    double deviation;
    double variation;
};

struct NmeaGpsHdt
{
    double heading;
};

struct NmeaGpsRmc
{
    double latitude;
    double longitude;
    NmeaGpsTime time;
    NmeaGpsDate date;
    NmeaGpsFixStatus status;
    double speed;  // over ground, knots
    double course; // over ground, degrees
    double magneticVariation;
};

struct NmeaGpsZda
{
    NmeaGpsTime time;
    int month;
    int day;
    int year;
    int localZoneHours;
    int localZoneMinutes;
};

} // namespace Nmea
} // namespace Veltrane
