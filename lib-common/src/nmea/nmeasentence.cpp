/*
 * Fills each sentence class from its data fields and keeps the table that maps an identifier to
 * its prototype. Each read() wraps the list in Fields and names a position, a converter and a
 * target for each value; the first failure ends the reading, while values already written stay in
 * the object. A sentence is therefore usable only when read() answers true. Fields beyond those
 * named are ignored.
 */
#include "nmea/nmeasentence.h"
#include "nmea/nmearegistry_p.h"

#include <QHash>

#include <algorithm>

namespace Veltrane {
namespace Nmea {

namespace {

// Bounds-checked access to the data fields: a field that is not there fails
// like one that does not convert.
class Fields
{
public:
    // Keeps a reference, so the list must outlive this object; each read() uses it only within the
    // call.
    explicit Fields(const QStringList &fields) : m_fields(fields) {}

    // The converter's signature selects the overload: one text goes here, two texts go to the
    // overload below. The bounds test comes first because at() must not be called beyond the end.
    template <typename T>
    bool get(int index, bool (*convert)(const QString &, T *), T *value) const
    {
        return index < m_fields.size() && convert(m_fields.at(index), value);
    }

    // A value and its direction or hemisphere in two fields.
    bool get(int index, bool (*convert)(const QString &, const QString &, double *),
             double *value) const
    {
        return index + 1 < m_fields.size()
               && convert(m_fields.at(index), m_fields.at(index + 1), value);
    }

private:
    const QStringList &m_fields;
};

} // namespace

INmeaSentence::INmeaSentence() = default;

INmeaSentence::~INmeaSentence() = default;

// A position takes two fields, its value and its hemisphere, hence the step from 0 to 2 to 4.
bool NmeaGllSentence::read(QStringList &fields)
{
    const Fields f(fields);
    NmeaGpsGll &gll = *data();
    return f.get(0, nmeaFieldToGpsPosition, &gll.latitude)
           && f.get(2, nmeaFieldToGpsPosition, &gll.longitude)
           && f.get(4, nmeaFieldToGpsTime, &gll.time)
           && f.get(5, nmeaFieldToGpsFixStatus, &gll.status);
}

bool NmeaGsaSentence::read(QStringList &fields)
{
    const Fields f(fields);
    NmeaGpsGsa &gsa = *data();
    // The three dilution values are read before the satellite slots 2 to 13, so a sentence with
    // fewer than 17 fields fails before any slot is read.
    if (!f.get(0, nmeaFieldToGpsMode, &gsa.mode) || !f.get(1, nmeaFieldToGpsFix, &gsa.fix)
        || !f.get(14, nmeaFieldToGpsDouble, &gsa.pdop)
        || !f.get(15, nmeaFieldToGpsDouble, &gsa.hdop)
        || !f.get(16, nmeaFieldToGpsDouble, &gsa.vdop))
        return false;
    gsa.satellitesUsed = 0;
    for (int i = 0; i < 12; ++i) {
        if (!f.get(2 + i, nmeaFieldToGpsInt, &gsa.prn[i]))
            return false;
        // An unused slot is empty and converts to 0. It keeps its place in prn, so used entries
        // need not be contiguous.
        if (gsa.prn[i] != 0)
            ++gsa.satellitesUsed;
    }
    return true;
}

bool NmeaGsvSentence::read(QStringList &fields)
{
    const Fields f(fields);
    NmeaGpsGsv &gsv = *data();
    if (!f.get(0, nmeaFieldToGpsInt, &gsv.numberOfSentences)
        || !f.get(1, nmeaFieldToGpsInt, &gsv.sentenceNumber)
        || !f.get(2, nmeaFieldToGpsInt, &gsv.satellitesInView))
        return false;

    // The satellites not told in the sentences before this one, at most four;
    // 64-bit, as the counts come from the wire.
    const qint64 remaining =
        qint64(gsv.satellitesInView) - 4 * (qint64(gsv.sentenceNumber) - 1);
    // With 11 satellites in view, sentence 3 has 11 - 4 * 2 = 3 entries. The clamp keeps the index
    // within four entries, and counts that make no sense give 0 to 4 instead of running past them.
    const int entries = int(std::max<qint64>(0, std::min<qint64>(4, remaining)));
    gsv.satellitesInSentence = 0;
    for (int i = 0; i < entries; ++i) {
        NmeaGpsSatellite &satellite = gsv.satellites[i];
        // Three counts come first, then four fields per satellite: the second one starts at field
        // 7.
        const int first = 3 + 4 * i;
        if (!f.get(first, nmeaFieldToGpsInt, &satellite.prn)
            || !f.get(first + 1, nmeaFieldToGpsDouble, &satellite.elevation)
            || !f.get(first + 2, nmeaFieldToGpsDouble, &satellite.azimuth)
            || !f.get(first + 3, nmeaFieldToGpsInt, &satellite.snr))
            return false;
        // An entry with number 0 is not counted but stays in its slot, so the count may be lower
        // than the index of the last used slot suggests.
        if (satellite.prn != 0)
            ++gsv.satellitesInSentence;
    }
    return true;
}

// Deviation and variation each take a value and a direction: fields 1 and 2, then 3 and 4.
bool NmeaHdgSentence::read(QStringList &fields)
{
    const Fields f(fields);
    NmeaGpsHdg &hdg = *data();
    return f.get(0, nmeaFieldToGpsDouble, &hdg.heading)
           && f.get(1, nmeaFieldToGpsMagVar, &hdg.deviation)
           && f.get(3, nmeaFieldToGpsMagVar, &hdg.variation);
}

bool NmeaHdtSentence::read(QStringList &fields)
{
    const Fields f(fields);
    // Only checks that the heading is marked "T"; the type itself is not stored.
    NmeaGpsHeadingType type = NmeaGpsHeadingOther;
    return f.get(0, nmeaFieldToGpsDouble, &data()->heading)
           && f.get(1, nmeaFieldToGpsHdgType, &type);
}

// The two positions and the magnetic variation span two fields each, so at least 11 fields are
// needed. An empty speed, course or date converts to zeros, but an empty latitude or longitude
// fails the sentence.
bool NmeaRmcSentence::read(QStringList &fields)
{
    const Fields f(fields);
    NmeaGpsRmc &rmc = *data();
    return f.get(0, nmeaFieldToGpsTime, &rmc.time)
           && f.get(1, nmeaFieldToGpsFixStatus, &rmc.status)
           && f.get(2, nmeaFieldToGpsPosition, &rmc.latitude)
           && f.get(4, nmeaFieldToGpsPosition, &rmc.longitude)
           && f.get(6, nmeaFieldToGpsDouble, &rmc.speed)
           && f.get(7, nmeaFieldToGpsDouble, &rmc.course)
           && f.get(8, nmeaFieldToGpsDate, &rmc.date)
           && f.get(9, nmeaFieldToGpsMagVar, &rmc.magneticVariation);
}

// Empty fields become 0, and the zone hours may carry a minus sign.
bool NmeaZdaSentence::read(QStringList &fields)
{
    const Fields f(fields);
    NmeaGpsZda &zda = *data();
    return f.get(0, nmeaFieldToGpsTime, &zda.time) && f.get(1, nmeaFieldToGpsInt, &zda.day)
           && f.get(2, nmeaFieldToGpsInt, &zda.month) && f.get(3, nmeaFieldToGpsInt, &zda.year)
           && f.get(4, nmeaFieldToGpsInt, &zda.localZoneHours)
           && f.get(5, nmeaFieldToGpsInt, &zda.localZoneMinutes);
}

const INmeaSentence *nmeaSentencePrototype(const QString &id)
{
    // Made once, read-only afterwards, kept for the whole process.
    static const NmeaGllSentence gll;
    static const NmeaGsaSentence gsa;
    static const NmeaGsvSentence gsv;
    static const NmeaHdgSentence hdg;
    static const NmeaHdtSentence hdt;
    static const NmeaRmcSentence rmc;
    static const NmeaZdaSentence zda;
    // Holds the addresses of the prototypes above. Being built last, it is also destroyed before
    // them. A new sentence class needs a prototype and an entry here to be parsed.
    static const QHash<QString, const INmeaSentence *> registry = {
        {QStringLiteral("GLL"), &gll}, {QStringLiteral("GSA"), &gsa},
        {QStringLiteral("GSV"), &gsv}, {QStringLiteral("HDG"), &hdg},
        {QStringLiteral("HDT"), &hdt}, {QStringLiteral("RMC"), &rmc},
        {QStringLiteral("ZDA"), &zda},
    };
    // QHash::value() answers a null pointer for an absent key, which makes parseLine() reject the
    // line.
    return registry.value(id);
}

} // namespace Nmea
} // namespace Veltrane
