// The sentence readers and field converters over arbitrary fields, beyond the
// 82 characters a line may hold. The input is a sentence's data part with its
// identifier first ("RMC,123519,A,..."); an unknown identifier tries them all.

#include "nmea/nmeafields.h"
#include "nmea/nmeasentence.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Veltrane::Nmea;

// Apart from the range of the milliseconds, no result is checked here: a run fails when a reader
// or converter crashes, or when a sanitizer built in stops it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The length goes along because the bytes carry no terminating zero; Latin-1 turns each byte
    // into one character, so no input is rejected.
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    // Empty parts hold their places: "RMC,,A" leaves an empty field and "A" after the identifier.
    // They also give an empty input one part, so takeFirst() has something to take.
    QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QString id = fields.takeFirst();

    std::vector<std::unique_ptr<INmeaSentence>> sentences;
    const std::pair<const char *, INmeaSentence *> all[] = {
        {"GLL", new NmeaGllSentence}, {"GSA", new NmeaGsaSentence}, {"GSV", new NmeaGsvSentence},
        {"HDG", new NmeaHdgSentence}, {"HDT", new NmeaHdtSentence}, {"RMC", new NmeaRmcSentence},
        {"ZDA", new NmeaZdaSentence},
    };
    bool known = false;
    // This needs a pass of its own: whether to try them all must be settled before the first
    // sentence is read.
    for (const auto &entry : all)
        known = known || id == QLatin1String(entry.first);
    for (const auto &entry : all) {
        // Ownership is taken before the identifier is compared, so the sentences passed over are
        // deleted too. Leaving this loop early would leak the rest of the table.
        std::unique_ptr<INmeaSentence> sentence(entry.second);
        if (!known || id == QLatin1String(entry.first)) {
            QStringList copy = fields;
            sentence->read(copy);
            // Cloned after the first read, so the copy starts from a filled sentence and then
            // reads over that state.
            std::unique_ptr<INmeaSentence> clone(sentence->clone());
            clone->read(copy);
        }
    }

    // Every converter on every field, and on neighbouring pairs.
    for (int i = 0; i < fields.size(); ++i) {
        const QString &field = fields.at(i);
        // The last field is paired with a null string: three fields give the pairs 0-1, 1-2 and
        // 2-null.
        const QString &next = i + 1 < fields.size() ? fields.at(i + 1) : QString();
        int integer;
        double real;
        NmeaGpsDirection direction;
        NmeaGpsFix fix;
        NmeaGpsFixQuality quality;
        NmeaGpsFixStatus status;
        NmeaGpsHeadingType heading;
        NmeaGpsMode mode;
        NmeaGpsUnit unit;
        NmeaGpsTime time;
        NmeaGpsDate date;
        nmeaFieldToGpsInt(field, &integer);
        nmeaFieldToGpsDouble(field, &real);
        nmeaFieldToGpsDirection(field, &direction);
        nmeaFieldToGpsFix(field, &fix);
        nmeaFieldToGpsFixQuality(field, &quality);
        nmeaFieldToGpsFixStatus(field, &status);
        nmeaFieldToGpsHdgType(field, &heading);
        nmeaFieldToGpsMode(field, &mode);
        nmeaFieldToGpsUnits(field, &unit);
        // The time is looked at only when the converter reports success, since it may be unset
        // otherwise. 0 and 999 pass; 1000 aborts, which the fuzzer records as a crash.
        if (nmeaFieldToGpsTime(field, &time) && (time.milliseconds < 0 || time.milliseconds > 999))
            std::abort();
        nmeaFieldToGpsDate(field, &date);
        nmeaFieldToGpsPosition(field, next, &real);
        nmeaFieldToGpsMagVar(field, next, &real);
        nmeaGetTalkerId(field);
    }
    return 0;
}
