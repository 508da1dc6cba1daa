/*
 * Feeds raw bytes through a BytePipe into an NmeaDevice and checks which sentences come out of its
 * onSentence signal, and with what contents. The reader cuts its input at "$", so a line is judged
 * only when the next "$" arrives; the tests therefore close their input with "$" or "$\r\n".
 * Delivered sentences collect in the fixture's list, which is cleared between cases. The last
 * tests cover a change of device, listeners that delete the reader, and delivery to another
 * thread.
 */
#include "nmea/nmeadevice.h"
#include "support/bytepipe.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

using namespace Veltrane::Nmea;
using Veltrane::Test::BytePipe;

namespace {

// "$" + body + "*hh\r\n" with the right checksum.
QByteArray line(const QByteArray &body)
{
    // The checksum is the XOR of the characters between "$" and "*"; neither mark is part of it.
    // For GPHDT,123.4,T it comes to 0x31.
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    // number() writes no leading zero, so a sum of 5 has to be padded to 05; a single digit is
    // refused.
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

class NmeaDeviceTest : public ::testing::Test
{
protected:
    NmeaDeviceTest()
    {
        // The connection ends with this reader object. A test that puts a new reader in its place
        // has to connect again, or nothing is recorded.
        QObject::connect(reader.get(), &NmeaDevice::onSentence,
                         [this](NmeaSentencePointer sentence) { received << sentence; });
    }

    QStringList texts() const
    {
        QStringList result;
        for (const NmeaSentencePointer &sentence : received)
            result << sentence->sentence();
        return result;
    }

    // Null when the index is out of range, as value() then gives a null pointer, and also when the
    // sentence is of another class. The sentence still belongs to the list, so the result must not
    // be used after received.clear().
    template <class T>
    const T *as(int index) const
    {
        return received.value(index).dynamicCast<const T>().data();
    }

    // Declared before the reader, which takes its address on construction; members are destroyed
    // in reverse order, so the pipe also outlives the reader.
    BytePipe pipe;
    std::unique_ptr<NmeaDevice> reader = std::make_unique<NmeaDevice>(&pipe);
    QVector<NmeaSentencePointer> received;
};

// The line is written without its line end, which the loop adds; check then makes the comparisons
// specific to its kind.
struct RealWorldCase
{
    const char *line;
    const char *talker;
    NmeaTalkerId talkerId;
    std::function<void(const INmeaSentence &)> check;
};

// The cast also tests that the reader built the class belonging to the sentence identifier. The
// reference points into the sentence and lives no longer than it.
template <class T>
const auto &dataOf(const INmeaSentence &sentence)
{
    const auto *typed = dynamic_cast<const T *>(&sentence);
    EXPECT_NE(typed, nullptr);
    return *typed->data();
}

} // namespace

TEST_F(NmeaDeviceTest, RealWorldSentencesOfEachKind)
{
    // The checksum is optional: the last two lines of the table have none and must still be
    // delivered.
    const RealWorldCase cases[] = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", "GP",
         NmeaTalkerGP,
         [](const INmeaSentence &s) {
             const NmeaGpsRmc &rmc = dataOf<NmeaRmcSentence>(s);
             EXPECT_EQ(rmc.time.hours, 12);
             EXPECT_EQ(rmc.time.minutes, 35);
             EXPECT_EQ(rmc.time.seconds, 19);
             EXPECT_EQ(rmc.status, NmeaGpsFixStatusValid);
             // The last two digits before the point are minutes: 4807.038 is 48 degrees and 7.038
             // minutes, and 7.038 / 60 = 0.1173.
             EXPECT_NEAR(rmc.latitude, 48.1173, 1e-9);
             EXPECT_NEAR(rmc.longitude, 11.5166667, 1e-7);
             EXPECT_DOUBLE_EQ(rmc.speed, 22.4);
             EXPECT_DOUBLE_EQ(rmc.course, 84.4);
             EXPECT_EQ(rmc.date.day, 23);
             EXPECT_EQ(rmc.date.month, 3);
             EXPECT_EQ(rmc.date.year, 94);
             EXPECT_DOUBLE_EQ(rmc.magneticVariation, -3.1);
         }},
        {"$GNRMC,083559.00,A,4717.11437,N,00833.91522,E,0.004,77.52,091202,,,A*49", "GN",
         NmeaTalkerGN,
         [](const INmeaSentence &s) {
             const NmeaGpsRmc &rmc = dataOf<NmeaRmcSentence>(s);
             EXPECT_EQ(rmc.time.seconds, 59);
             EXPECT_EQ(rmc.time.milliseconds, 0);
             EXPECT_NEAR(rmc.latitude, 47.2852395, 1e-7);
             EXPECT_NEAR(rmc.longitude, 8.565253667, 1e-9);
             EXPECT_EQ(rmc.magneticVariation, 0.0);
         }},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A,*1D", "GP", NmeaTalkerGP,
         [](const INmeaSentence &s) {
             const NmeaGpsGll &gll = dataOf<NmeaGllSentence>(s);
             EXPECT_NEAR(gll.latitude, 49.274166667, 1e-9);
             EXPECT_NEAR(gll.longitude, -123.185333333, 1e-9);
             EXPECT_EQ(gll.time.hours, 22);
             EXPECT_EQ(gll.time.minutes, 54);
             EXPECT_EQ(gll.time.seconds, 44);
             EXPECT_EQ(gll.status, NmeaGpsFixStatusValid);
         }},
        {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39", "GP", NmeaTalkerGP,
         [](const INmeaSentence &s) {
             const NmeaGpsGsa &gsa = dataOf<NmeaGsaSentence>(s);
             EXPECT_EQ(gsa.mode, NmeaGpsModeAutomatic);
             EXPECT_EQ(gsa.fix, NmeaGpsFix3D);
             // Counts the filled slots, not the twelve fields: 04, 05, 09, 12 and 24.
             EXPECT_EQ(gsa.satellitesUsed, 5);
             // An empty field keeps its place and reads as 0, so 09 stays at index 3 instead of
             // moving up.
             const int prns[12] = {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0};
             for (int i = 0; i < 12; ++i)
                 EXPECT_EQ(gsa.prn[i], prns[i]) << i;
             EXPECT_DOUBLE_EQ(gsa.pdop, 2.5);
             EXPECT_DOUBLE_EQ(gsa.hdop, 1.3);
             EXPECT_DOUBLE_EQ(gsa.vdop, 2.1);
         }},
        {"$GNGSA,A,3,80,71,73,79,69,,,,,,,,1.83,1.09,1.47*17", "GN", NmeaTalkerGN,
         [](const INmeaSentence &s) {
             const NmeaGpsGsa &gsa = dataOf<NmeaGsaSentence>(s);
             EXPECT_EQ(gsa.satellitesUsed, 5);
             EXPECT_EQ(gsa.prn[4], 69);
             EXPECT_DOUBLE_EQ(gsa.vdop, 1.47);
         }},
        {"$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75", "GP",
         NmeaTalkerGP,
         [](const INmeaSentence &s) {
             const NmeaGpsGsv &gsv = dataOf<NmeaGsvSentence>(s);
             EXPECT_EQ(gsv.numberOfSentences, 2);
             EXPECT_EQ(gsv.sentenceNumber, 1);
             EXPECT_EQ(gsv.satellitesInView, 8);
             EXPECT_EQ(gsv.satellitesInSentence, 4);
             EXPECT_EQ(gsv.satellites[0].prn, 1);
             EXPECT_EQ(gsv.satellites[0].elevation, 40.0);
             EXPECT_EQ(gsv.satellites[0].azimuth, 83.0);
             EXPECT_EQ(gsv.satellites[0].snr, 46);
             EXPECT_EQ(gsv.satellites[3].prn, 14);
             EXPECT_EQ(gsv.satellites[3].snr, 45);
         }},
        {"$GLGSV,3,1,09,65,14,038,,66,60,060,23,67,50,167,31,74,15,112,*61", "GL", NmeaTalkerGL,
         [](const INmeaSentence &s) {
             const NmeaGpsGsv &gsv = dataOf<NmeaGsvSentence>(s);
             EXPECT_EQ(gsv.satellitesInSentence, 4);
             EXPECT_EQ(gsv.satellites[0].snr, 0);
             EXPECT_EQ(gsv.satellites[1].snr, 23);
             EXPECT_EQ(gsv.satellites[3].azimuth, 112.0);
         }},
        {"$HEHDT,274.07,T*19", "HE", NmeaTalkerHE,
         [](const INmeaSentence &s) { EXPECT_DOUBLE_EQ(dataOf<NmeaHdtSentence>(s).heading, 274.07); }},
        {"$HCHDG,98.3,0.0,E,12.6,W*57", "HC", NmeaTalkerHC,
         [](const INmeaSentence &s) {
             const NmeaGpsHdg &hdg = dataOf<NmeaHdgSentence>(s);
             EXPECT_DOUBLE_EQ(hdg.heading, 98.3);
             EXPECT_EQ(hdg.deviation, 0.0);
             EXPECT_DOUBLE_EQ(hdg.variation, -12.6);
         }},
        {"$GPZDA,201530.00,04,07,2002,00,00*60", "GP", NmeaTalkerGP,
         [](const INmeaSentence &s) {
             const NmeaGpsZda &zda = dataOf<NmeaZdaSentence>(s);
             EXPECT_EQ(zda.time.hours, 20);
             EXPECT_EQ(zda.time.minutes, 15);
             EXPECT_EQ(zda.time.seconds, 30);
             EXPECT_EQ(zda.day, 4);
             EXPECT_EQ(zda.month, 7);
             EXPECT_EQ(zda.year, 2002);
             EXPECT_EQ(zda.localZoneHours, 0);
         }},
        {"$GPZDA,050306.123,29,02,2024,-05,30", "GP", NmeaTalkerGP,
         [](const INmeaSentence &s) {
             const NmeaGpsZda &zda = dataOf<NmeaZdaSentence>(s);
             EXPECT_EQ(zda.time.milliseconds, 123);
             // The sign belongs to the hours alone; -05,30 gives -5 and a positive 30.
             EXPECT_EQ(zda.localZoneHours, -5);
             EXPECT_EQ(zda.localZoneMinutes, 30);
         }},
        {"$IIHDT,0.5,T", "II", NmeaTalkerUnknown,
         [](const INmeaSentence &s) { EXPECT_EQ(dataOf<NmeaHdtSentence>(s).heading, 0.5); }},
    };

    for (const RealWorldCase &c : cases) {
        SCOPED_TRACE(c.line);
        received.clear();
        const QByteArray text = QByteArray(c.line) + "\r\n";
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        pipe.feed(text);
        EXPECT_TRUE(received.isEmpty()); // handled when the next "$" arrives
        pipe.feed("$");
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        ASSERT_EQ(received.size(), 1);
        const INmeaSentence &sentence = *received.first();
        EXPECT_EQ(sentence.sentence(), QString::fromLatin1(text));
        // Skips "$" and the two talker letters: in $GPRMC the three characters from index 3 are
        // RMC.
        EXPECT_EQ(sentence.id(), QString::fromLatin1(c.line + 3, 3));
        EXPECT_EQ(sentence.talker(), QString::fromLatin1(c.talker));
        // For II the text is kept while the id is NmeaTalkerUnknown; an unlisted talker does not
        // get the line dropped.
        EXPECT_EQ(sentence.talkerId(), c.talkerId);
        EXPECT_EQ(sentence.status(), NmeaStatusValid);
        EXPECT_GE(sentence.receiveTime(), before);
        EXPECT_LE(sentence.receiveTime(), after);
        c.check(sentence);
        // The "$" of the next line is waiting; a bare "$" line is dropped.
        pipe.feed("\r\n");
    }
}

TEST_F(NmeaDeviceTest, HeadingWithComputedChecksum)
{
    pipe.feed(line("GPHDT,123.4,T") + "$");
    ASSERT_EQ(received.size(), 1);
    const NmeaHdtSentence *hdt = as<NmeaHdtSentence>(0);
    ASSERT_NE(hdt, nullptr);
    EXPECT_DOUBLE_EQ(hdt->data()->heading, 123.4);
    EXPECT_EQ(hdt->talker(), QStringLiteral("GP"));
    EXPECT_EQ(int(hdt->talkerId()), 0x4750);
    EXPECT_EQ(hdt->id(), QStringLiteral("HDT"));
}

TEST_F(NmeaDeviceTest, LineRules)
{
    const QByteArray good = line("GPHDT,123.4,T");
    QByteArray wrongChecksum = good;
    // The text ends in two digits, carriage return and line feed, so size - 3 is the second digit.
    // Any other digit will do; here *31 becomes *30.
    wrongChecksum[good.size() - 3] = wrongChecksum[good.size() - 3] == '0' ? '1' : '0';
    QByteArray lowerCase = good;
    lowerCase.replace(good.size() - 4, 2, good.mid(good.size() - 4, 2).toLower());

    // 82 characters with "$" and the line end, and one more.
    const QByteArray longest = line("GPHDT,1" + QByteArray(65, '0') + ".5,T");
    const QByteArray tooLong = line("GPHDT,1" + QByteArray(66, '0') + ".5,T");
    // The body has 7 + 65 + 4 = 76 characters, and "$", "*", two digits and the line end add 6.
    // The checks keep both rows exactly at the limit if the helper changes.
    ASSERT_EQ(longest.size(), 82);
    ASSERT_EQ(tooLong.size(), 83);

    // Rows with a faulty address, identifier or field are built with line(), so a wrong checksum
    // cannot be what gets them refused.
    const struct
    {
        const char *what;
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"good", good, true},
        {"no checksum", "$GPHDT,123.4,T\r\n", true},
        {"lower-case checksum", lowerCase, true},
        {"82 characters", longest, true},
        {"wrong checksum", wrongChecksum, false},
        {"one checksum digit", "$GPHDT,123.4,T*5\r\n", false},
        {"checksum not hexadecimal", "$GPHDT,123.4,T*G1\r\n", false},
        {"checksum with sign", "$GPHDT,123.4,T*+5\r\n", false},
        {"asterisk inside", "$GPHDT,123.4*1A,T\r\n", false},
        {"83 characters", tooLong, false},
        {"7 characters", "$GPHD\r\n", false},
        {"no line end", "$GPHDT,123.4,T", false},
        {"line feed only", "$GPHDT,123.4,T\n", false},
        {"carriage return only", "$GPHDT,123.4,T\r", false},
        {"lower-case address", line("gpHDT,123.4,T"), false},
        {"digit in address", line("G1HDT,123.4,T"), false},
        {"unknown identifier", line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"proprietary", line("PGRME,15.0,M,45.0,M,25.0,M"), false},
        {"field that does not convert", line("GPHDT,123.4,M"), false},
        {"too few fields", line("GPHDT,123.4"), false},
        {"heading nan", line("GPHDT,nan,T"), false},
        {"junk after the line end", "$GPHDT,123.4,T\r\nxyz", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        pipe.feed(c.text);
        // The "$" completes the line under test; with "\r\n" it is a bare line itself, dropped
        // when the "$" of the next case arrives.
        pipe.feed("$\r\n");
        EXPECT_EQ(received.size(), c.accepted ? 1 : 0);
    }
}

TEST_F(NmeaDeviceTest, LinesSplitAcrossReadsAndRunTogether)
{
    const QByteArray stream = line("GPHDT,1.0,T") + line("GPZDA,201530.00,04,07,2002,00,00")
                              + "garbage" + line("GPHDT,2.0,T") + "$";
    // All at once: every sentence but the pending last "$" line.
    pipe.feed(stream);
    const QStringList expected = texts();
    // The ZDA line is lost with the garbage behind it.
    ASSERT_EQ(expected.size(), 2);
    EXPECT_TRUE(expected.first().startsWith("$GPHDT,1.0"));
    EXPECT_TRUE(expected.last().startsWith("$GPHDT,2.0"));

    // Split at every position into two reads, and byte by byte.
    for (int split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE(split);
        // A new reader starts with an empty line, whereas the old one still holds the "$" of the
        // previous round.
        reader = std::make_unique<NmeaDevice>(&pipe);
        QObject::connect(reader.get(), &NmeaDevice::onSentence,
                         [this](NmeaSentencePointer sentence) { received << sentence; });
        received.clear();
        pipe.feed(stream.left(split));
        pipe.feed(stream.mid(split));
        EXPECT_EQ(texts(), expected);
    }
    reader = std::make_unique<NmeaDevice>(&pipe);
    QObject::connect(reader.get(), &NmeaDevice::onSentence,
                     [this](NmeaSentencePointer sentence) { received << sentence; });
    received.clear();
    for (char c : stream)
        pipe.feed(QByteArray(1, c));
    EXPECT_EQ(texts(), expected);
}

TEST_F(NmeaDeviceTest, RunsWithoutDollarAreFlushed)
{
    // Far more than a line may hold; the reader keeps at most 255 characters.
    pipe.feed(QByteArray(100000, 'x'));
    pipe.feed(QByteArray(300, 'y') + line("GPHDT,7.0,T") + "$");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(as<NmeaHdtSentence>(0)->data()->heading, 7.0);

    // A good line followed by a long run before the next "$" is lost with it.
    received.clear();
    // The "\r\n" ends the bare "$" left by the feed above.
    pipe.feed("\r\n" + line("GPHDT,8.0,T") + QByteArray(300, 'z') + "$");
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(NmeaDeviceTest, BytesAfterAZeroByteInOneReadAreIgnored)
{
    // The "$" that would complete the first sentence lies behind the zero byte, in the ignored
    // part, so that sentence stays pending until the next feed.
    pipe.feed(line("GPHDT,1.0,T") + QByteArray(1, '\0') + line("GPHDT,2.0,T") + "$");
    EXPECT_TRUE(received.isEmpty());
    pipe.feed("$");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(as<NmeaHdtSentence>(0)->data()->heading, 1.0);

    // A zero byte at the start of a read drops the whole read.
    received.clear();
    pipe.feed(QByteArray(1, '\0') + "\r\n$");
    pipe.feed("\r\n" + line("GPHDT,3.0,T") + "$");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(as<NmeaHdtSentence>(0)->data()->heading, 3.0);
}

// The number of entries to read follows from the satellites in view and the sentence number: four
// for each earlier sentence are taken off, and the rest is held between 0 and 4. With 10 in view,
// sentence 3 has 10 - 8 = 2 entries, and sentence 4 would have -2, thus none. Empty fields beyond
// that count do no harm, while missing ones make the line fail. The rows with 2147483647 put the
// same sum at the edge of the int range.
TEST_F(NmeaDeviceTest, SatellitesInViewEntryCounts)
{
    const struct
    {
        QByteArray body;
        bool accepted;
        int satellitesInSentence;
        int lastPrn; // of the last entry read
    } cases[] = {
        // 10 in view: four, four, then two.
        {"GPGSV,3,1,10,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", true, 4, 14},
        {"GPGSV,3,3,10,22,42,067,42,24,14,311,43", true, 2, 24},
        {"GPGSV,3,3,10,22,42,067,42,24,14,311,43,,,,,,,,", true, 2, 24},
        // The real-world last sentence of eleven, with an empty fourth group.
        {"GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,", true, 3, 27},
        // A zero PRN is read but not counted.
        {"GPGSV,1,1,02,00,00,000,00,07,10,100,20", true, 1, 7},
        {"GPGSV,1,1,00", true, 0, 0},
        {"GPGSV,3,4,10", true, 0, 0},
        {"GPGSV,1,2147483647,2147483647", true, 0, 0},
        {"GPGSV,1,-2147483647,4", false, 0, 0}, // asks for four entries
        // An entry short of its fields.
        {"GPGSV,3,3,10,22,42,067,42,24,14,311", false, 0, 0},
        {"GPGSV,3,1,10,01,40,083,46", false, 0, 0},
        {"GPGSV,3,1", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.constData());
        received.clear();
        pipe.feed(line(c.body) + "$\r\n");
        ASSERT_EQ(received.size(), c.accepted ? 1 : 0);
        if (!c.accepted)
            continue;
        const NmeaGpsGsv &gsv = *as<NmeaGsvSentence>(0)->data();
        EXPECT_EQ(gsv.satellitesInSentence, c.satellitesInSentence);
        // Goes through the unused slots too, so a leftover non-zero PRN behind the last entry
        // would show up here.
        int last = 0;
        for (const NmeaGpsSatellite &satellite : gsv.satellites) {
            if (satellite.prn)
                last = satellite.prn;
        }
        EXPECT_EQ(last, c.lastPrn);
    }
}

TEST_F(NmeaDeviceTest, ShortOrBadSentencesOfEachKindAreDropped)
{
    // The checksums are right, as line() computes them, so each body has to fail on its contents:
    // a missing field, a letter not allowed in its place, or a number that does not parse. N is a
    // direction, for example, but not one for a deviation. The last two do not even hold a full
    // address.
    const QByteArray bodies[] = {
        "GPRMC,235947.000,V,,,,,,,081213,,,N", // no fix: no position
        "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1",
        "GPGLL,3751.65,S,14507.36,E",
        "GPGLL,4916.45,N,12311.12,W,225444,X",
        "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3",
        "GPGSA,X,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
        "GPGSA,A,3,04,05,,09,12,,,2x,,,,,2.5,1.3,2.1",
        "HCHDG,98.3,0.0,E,12.6",
        "HCHDG,98.3,0.0,N,12.6,W",
        "GPZDA,201530.00,04,07,2002,00",
        "GPZDA,2015x0.00,04,07,2002,00,00",
        "GP",
        "",
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.constData());
        received.clear();
        pipe.feed(line(body) + "$\r\n");
        EXPECT_TRUE(received.isEmpty());
    }
}

TEST_F(NmeaDeviceTest, SwitchingDevicesEmptiesTheLine)
{
    BytePipe other;
    EXPECT_EQ(reader->device(), &pipe);
    // Setting the device already in use returns null and keeps it; a real switch returns the
    // device that was replaced.
    EXPECT_EQ(reader->setDevice(&pipe), nullptr);

    pipe.feed(line("GPHDT,1.0,T"));
    EXPECT_EQ(reader->setDevice(&other), &pipe);
    EXPECT_EQ(reader->device(), &other);
    // Would complete the waiting sentence if the switch had kept it.
    other.feed("$");
    EXPECT_TRUE(received.isEmpty());

    // The old device is no longer read.
    pipe.feed("\r\n" + line("GPHDT,2.0,T") + "$");
    EXPECT_TRUE(received.isEmpty());
    other.feed("\r\n" + line("GPHDT,3.0,T") + "$");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(as<NmeaHdtSentence>(0)->data()->heading, 3.0);

    EXPECT_EQ(reader->setDevice(nullptr), &other);
    EXPECT_EQ(reader->device(), nullptr);
    reader->readReady(); // nothing to read from
}

TEST_F(NmeaDeviceTest, ADestroyedDeviceDoesNotDangle)
{
    auto device = std::make_unique<BytePipe>();
    reader->setDevice(device.get());
    device->feed(line("GPHDT,1.0,T"));
    device.reset();
    EXPECT_EQ(reader->device(), nullptr);
    // Called by hand, as no device is left to signal; it must return without reading.
    reader->readReady();
    EXPECT_EQ(reader->setDevice(&pipe), nullptr);
    pipe.feed(line("GPHDT,2.0,T") + "$");
    // The "$" that begins the second sentence did not complete the one left over from the
    // destroyed pipe.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(as<NmeaHdtSentence>(0)->data()->heading, 2.0);
}

TEST_F(NmeaDeviceTest, ListenersMayDeleteTheReaderOrSwitchItsDevice)
{
    const QByteArray three = line("GPHDT,1.0,T") + line("GPHDT,2.0,T") + line("GPHDT,3.0,T") + "$";

    // Deleted by the first listener call: the rest of the read is not touched.
    QObject::connect(reader.get(), &NmeaDevice::onSentence, [this](NmeaSentencePointer) { reader.reset(); });
    // Qt calls listeners in the order they were connected, so the fixture's lambda records the
    // sentence before the new one deletes the reader in the middle of its own signal.
    pipe.feed(three);
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(reader, nullptr);

    // Switched: the rest of the old device's read is dropped.
    BytePipe other;
    received.clear();
    // This reader is not connected to the fixture's lambda, so the one below has to record the
    // sentence itself.
    reader = std::make_unique<NmeaDevice>(&pipe);
    QObject::connect(reader.get(), &NmeaDevice::onSentence, [&](NmeaSentencePointer sentence) {
        received << sentence;
        reader->setDevice(&other);
    });
    pipe.feed(three);
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(reader->device(), &other);
}

namespace {

class SentenceReceiver : public QObject
{
    Q_OBJECT

public:
    // Atomic, since the worker thread writes both while the test thread reads them.
    QAtomicInt count;
    QAtomicPointer<QThread> thread;

public slots:
    void take(Veltrane::Nmea::NmeaSentencePointer sentence)
    {
        // The thread is stored only for the expected sentence, so a damaged argument would leave
        // it null and fail the test.
        if (sentence->id() == QLatin1String("HDT"))
            thread.storeRelaxed(QThread::currentThread());
        // Counted last: once the test sees the count through loadAcquire(), the thread stored
        // before it is visible as well.
        count.fetchAndAddOrdered(1);
    }
};

} // namespace

TEST_F(NmeaDeviceTest, SentencesReachListenersInOtherThreads)
{
    QThread worker;
    SentenceReceiver receiver;
    // Ties the receiver to the worker's event loop. The default connection type then queues the
    // call, because the signal is emitted in the test thread.
    receiver.moveToThread(&worker);
    worker.start();
    const bool connected = QObject::connect(reader.get(), SIGNAL(onSentence(NmeaSentencePointer)), &receiver,
                                            SLOT(take(Veltrane::Nmea::NmeaSentencePointer)));
    // The two strings spell the argument type differently, so the connection is made only if Qt
    // resolves both names to one type. Queued delivery needs that type as well, to copy the
    // argument. This is not an assertion, because returning here would destroy a running QThread,
    // which aborts the program.
    EXPECT_TRUE(connected);
    if (connected) {
        pipe.feed(line("GPHDT,1.0,T") + "$");
        QElapsedTimer timer;
        timer.start();
        // Waits at most 5 seconds, so a lost call fails the count below instead of hanging.
        while (receiver.count.loadAcquire() < 1 && timer.elapsed() < 5000)
            QThread::msleep(1);
        EXPECT_EQ(receiver.count.loadAcquire(), 1);
        EXPECT_EQ(receiver.thread.loadRelaxed(), &worker);
    }
    worker.quit();
    // The thread must have ended before receiver and worker are destroyed at the end of the test.
    worker.wait();
}

#include "nmeadevice_test.moc"
