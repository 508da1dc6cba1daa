/*
 * Checks the functions that turn single NMEA text fields into values, and then how sentence
 * objects are copied. Tables of texts are run through a converter, and both the return value and
 * the output are compared. Outputs are preset first, which pins down what a failure leaves behind:
 * numbers, letters, times and positions are reset, while dates and magnetic variations keep their
 * old value.
 */
#include "nmea/nmeafields.h"
#include "nmea/nmeasentence.h"

#include <gtest/gtest.h>

using namespace Veltrane::Nmea;

TEST(NmeaFieldsTest, Numbers)
{
    struct IntCase
    {
        const char *text;
        bool valid;
        int value;
    };
    // An empty field is valid and reads as 0, because NMEA leaves a field empty when it has no
    // value. 99999999999 is all digits but too large for a 32-bit int, so it fails.
    const IntCase ints[] = {
        {"", true, 0},      {"42", true, 42},      {"-07", true, -7}, {"x", false, 0},
        {"1.5", false, 0},  {"99999999999", false, 0},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.text);
        // Differs from the results in the table, so the zero expected after a failure shows that
        // the function wrote it.
        int value = -1;
        EXPECT_EQ(nmeaFieldToGpsInt(QString::fromLatin1(c.text), &value), c.valid);
        EXPECT_EQ(value, c.value);
    }

    struct DoubleCase
    {
        const char *text;
        bool valid;
        double value;
    };
    const DoubleCase doubles[] = {
        {"", true, 0.0},       {"1.5", true, 1.5},  {"022.4", true, 22.4}, {"-7", true, -7.0},
        {"1.2.3", false, 0.0}, {"x", false, 0.0},   {"1e3", true, 1000.0},
        // They parse, but are no NMEA number.
        {"nan", false, 0.0},   {"inf", false, 0.0}, {"-inf", false, 0.0},
    };
    for (const DoubleCase &c : doubles) {
        SCOPED_TRACE(c.text);
        double value = -1.0;
        EXPECT_EQ(nmeaFieldToGpsDouble(QString::fromLatin1(c.text), &value), c.valid);
        EXPECT_EQ(value, c.value);
    }
    // The output pointer may be null; the text is then only checked.
    EXPECT_TRUE(nmeaFieldToGpsDouble(QStringLiteral("1.5"), nullptr));
    EXPECT_FALSE(nmeaFieldToGpsInt(QStringLiteral("1.5"), nullptr));
}

TEST(NmeaFieldsTest, Letters)
{
    // One text goes through three converters, because the same letter has several meanings: E is
    // East and also the estimated mode, A is the automatic mode and also a valid fix. An empty
    // field is a valid absence of direction but neither a mode nor a status.
    struct Case
    {
        const char *text;
        NmeaGpsDirection direction;
        bool directionValid;
        NmeaGpsMode mode;
        bool modeValid;
        NmeaGpsFixStatus status;
        bool statusValid;
    };
    const Case cases[] = {
        {"", NmeaGpsDirectionNone, true, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, false},
        {"N", NmeaGpsDirectionNorth, true, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, false},
        {"E", NmeaGpsDirectionEast, true, NmeaGpsModeEstimated, true, NmeaGpsFixStatusNotValid, false},
        {"S", NmeaGpsDirectionSouth, true, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, false},
        {"W", NmeaGpsDirectionWest, true, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, false},
        {"A", NmeaGpsDirectionNone, false, NmeaGpsModeAutomatic, true, NmeaGpsFixStatusValid, true},
        {"V", NmeaGpsDirectionNone, false, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, true},
        {"M", NmeaGpsDirectionNone, false, NmeaGpsModeManual, true, NmeaGpsFixStatusNotValid, false},
        {"D", NmeaGpsDirectionNone, false, NmeaGpsModeDifferential, true, NmeaGpsFixStatusNotValid, false},
        // Only the first character counts.
        {"Wx", NmeaGpsDirectionWest, true, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, false},
        {"AV", NmeaGpsDirectionNone, false, NmeaGpsModeAutomatic, true, NmeaGpsFixStatusValid, true},
        {"n", NmeaGpsDirectionNone, false, NmeaGpsModeNone, false, NmeaGpsFixStatusNotValid, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        NmeaGpsDirection direction = NmeaGpsDirectionWest;
        EXPECT_EQ(nmeaFieldToGpsDirection(text, &direction), c.directionValid);
        EXPECT_EQ(direction, c.direction);
        NmeaGpsMode mode = NmeaGpsModeEstimated;
        EXPECT_EQ(nmeaFieldToGpsMode(text, &mode), c.modeValid);
        EXPECT_EQ(mode, c.mode);
        NmeaGpsFixStatus status = NmeaGpsFixStatusValid;
        EXPECT_EQ(nmeaFieldToGpsFixStatus(text, &status), c.statusValid);
        EXPECT_EQ(status, c.status);
    }

    NmeaGpsFix fix = NmeaGpsFix3D;
    EXPECT_TRUE(nmeaFieldToGpsFix(QStringLiteral("1"), &fix));
    EXPECT_EQ(fix, NmeaGpsFixNone);
    EXPECT_TRUE(nmeaFieldToGpsFix(QStringLiteral("2"), &fix));
    EXPECT_EQ(fix, NmeaGpsFix2D);
    EXPECT_TRUE(nmeaFieldToGpsFix(QStringLiteral("3"), &fix));
    EXPECT_EQ(fix, NmeaGpsFix3D);
    EXPECT_FALSE(nmeaFieldToGpsFix(QStringLiteral("4"), &fix));
    EXPECT_EQ(fix, NmeaGpsFixNone);
    EXPECT_FALSE(nmeaFieldToGpsFix(QString(), &fix));

    NmeaGpsFixQuality quality = NmeaGpsFixQualityGps;
    EXPECT_TRUE(nmeaFieldToGpsFixQuality(QStringLiteral("8"), &quality));
    EXPECT_EQ(quality, NmeaGpsFixQualitySimulation);
    EXPECT_TRUE(nmeaFieldToGpsFixQuality(QStringLiteral("0"), &quality));
    EXPECT_EQ(quality, NmeaGpsFixQualityInvalid);
    // The 0 above left the output at Invalid; without a new preset the last check could not tell a
    // reset from an untouched value.
    quality = NmeaGpsFixQualityGps;
    EXPECT_FALSE(nmeaFieldToGpsFixQuality(QStringLiteral("9"), &quality));
    EXPECT_EQ(quality, NmeaGpsFixQualityInvalid);

    NmeaGpsHeadingType heading = NmeaGpsHeadingOther;
    EXPECT_TRUE(nmeaFieldToGpsHdgType(QStringLiteral("T"), &heading));
    EXPECT_EQ(heading, NmeaGpsHeadingTrue);
    EXPECT_FALSE(nmeaFieldToGpsHdgType(QStringLiteral("M"), &heading));
    EXPECT_EQ(heading, NmeaGpsHeadingOther);

    NmeaGpsUnit unit = NmeaGpsUnitOther;
    EXPECT_TRUE(nmeaFieldToGpsUnits(QStringLiteral("M"), &unit));
    EXPECT_EQ(unit, NmeaGpsUnitMetres);
    EXPECT_FALSE(nmeaFieldToGpsUnits(QStringLiteral("F"), &unit));
    EXPECT_EQ(unit, NmeaGpsUnitOther);
}

TEST(NmeaFieldsTest, Time)
{
    struct Case
    {
        const char *text;
        bool valid;
        NmeaGpsTime time;
    };
    // Hours and minutes take two digits each; what follows up to the point is the seconds, which
    // may be missing. The seconds are not held to 59 but stop at 255, so 1235255 passes and
    // 1235256 fails. The fraction is read as decimal places, so .5 is 500 milliseconds, and digits
    // after the third are cut, not rounded: .98765 gives 987.
    const Case cases[] = {
        {"", true, {0, 0, 0, 0}},
        {"123519", true, {12, 35, 19, 0}},
        {"123519.5", true, {12, 35, 19, 500}},
        {"201530.00", true, {20, 15, 30, 0}},
        // Exact: 59.123 has no exact binary form.
        {"235959.123", true, {23, 59, 59, 123}},
        {"000000.999", true, {0, 0, 0, 999}},
        {"083559.98765", true, {8, 35, 59, 987}},
        {"0000.1", true, {0, 0, 0, 100}},
        {"1235", true, {12, 35, 0, 0}},
        {"12", true, {12, 0, 0, 0}},
        {"12a519", false, {0, 0, 0, 0}},
        {"1235x9", false, {0, 0, 0, 0}},
        {"123519.", true, {12, 35, 19, 0}},
        {"1235.", false, {0, 0, 0, 0}},
        {"123519.5.1", false, {0, 0, 0, 0}},
        {"1235-1", false, {0, 0, 0, 0}},
        {"1235255", true, {12, 35, 255, 0}},
        {"1235256", false, {0, 0, 0, 0}},
        {"12359999999999999999", false, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A refused text sets the four parts to 0, even where the hours could be read, as in
        // 1235x9.
        NmeaGpsTime time{1, 2, 3, 4};
        EXPECT_EQ(nmeaFieldToGpsTime(QString::fromLatin1(c.text), &time), c.valid);
        EXPECT_EQ(time.hours, c.time.hours);
        EXPECT_EQ(time.minutes, c.time.minutes);
        EXPECT_EQ(time.seconds, c.time.seconds);
        EXPECT_EQ(time.milliseconds, c.time.milliseconds);
    }
}

TEST(NmeaFieldsTest, Date)
{
    NmeaGpsDate date{};
    EXPECT_TRUE(nmeaFieldToGpsDate(QStringLiteral("230394"), &date));
    EXPECT_EQ(date.day, 23);
    EXPECT_EQ(date.month, 3);
    EXPECT_EQ(date.year, 94);
    // Without year digits the year becomes 0, replacing the 94 from the first call.
    EXPECT_TRUE(nmeaFieldToGpsDate(QStringLiteral("0912"), &date));
    EXPECT_EQ(date.day, 9);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.year, 0);

    // Written only when all three parse.
    date = {1, 2, 3};
    // Day 23 and month 03 parse, yet neither is stored because the year x4 does not.
    EXPECT_FALSE(nmeaFieldToGpsDate(QStringLiteral("2303x4"), &date));
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.year, 3);
}

TEST(NmeaFieldsTest, Position)
{
    struct Case
    {
        const char *value;
        const char *hemisphere;
        bool valid;
        double degrees;
    };
    // The two digits before the point are whole minutes, and those in front of them degrees:
    // 01131.000 is 11 + 31 / 60. A text is refused without a point, without digits after it, or
    // with too few before it, as in 48.07038. Unlike a plain number, an empty position is an
    // error.
    const Case cases[] = {
        {"4807.038", "N", true, 48.1173},
        {"4807.038", "S", true, -48.1173},
        {"01131.000", "W", true, -11.5166667},
        {"01131.000", "E", true, 11.5166667},
        {"4717.11437", "N", true, 47.2852395},
        {"00000.000", "E", true, 0.0},
        {"4807", "N", false, 0.0},
        {"48.07038", "N", false, 0.0},
        {"4807.", "N", false, 0.0},
        {"4807.038", "", false, 0.0},
        {"4807.038", "X", false, 0.0},
        {"48x7.038", "N", false, 0.0},
        {"", "", false, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        double degrees = 99.0;
        EXPECT_EQ(nmeaFieldToGpsPosition(QString::fromLatin1(c.value),
                                         QString::fromLatin1(c.hemisphere), &degrees),
                  c.valid);
        // The expected values are rounded to seven decimals, so they can be off by up to 5e-8.
        EXPECT_NEAR(degrees, c.degrees, 5e-8);
    }
}

TEST(NmeaFieldsTest, MagneticVariation)
{
    double variation = 99.0;
    EXPECT_TRUE(nmeaFieldToGpsMagVar(QStringLiteral("003.1"), QStringLiteral("E"), &variation));
    EXPECT_DOUBLE_EQ(variation, 3.1);
    EXPECT_TRUE(nmeaFieldToGpsMagVar(QStringLiteral("003.1"), QStringLiteral("W"), &variation));
    EXPECT_DOUBLE_EQ(variation, -3.1);
    // A number without a direction, or a direction without a number, gives 0 and still counts as
    // valid.
    EXPECT_TRUE(nmeaFieldToGpsMagVar(QStringLiteral("003.1"), QString(), &variation));
    EXPECT_EQ(variation, 0.0);
    EXPECT_TRUE(nmeaFieldToGpsMagVar(QString(), QStringLiteral("E"), &variation));
    EXPECT_EQ(variation, 0.0);

    // Failures leave the output alone.
    variation = 99.0;
    // North and south are directions to nmeaFieldToGpsDirection(), but a variation can only point
    // east or west.
    EXPECT_FALSE(nmeaFieldToGpsMagVar(QStringLiteral("003.1"), QStringLiteral("N"), &variation));
    EXPECT_FALSE(nmeaFieldToGpsMagVar(QStringLiteral("003.1"), QStringLiteral("S"), &variation));
    EXPECT_FALSE(nmeaFieldToGpsMagVar(QStringLiteral("3.x"), QStringLiteral("E"), &variation));
    // A missing direction does not excuse a bad number; the text is still checked.
    EXPECT_FALSE(nmeaFieldToGpsMagVar(QStringLiteral("3.x"), QString(), &variation));
    EXPECT_EQ(variation, 99.0);
}

TEST(NmeaFieldsTest, TalkerIds)
{
    // The id holds the first letter in the high byte and the second in the low byte: GP is 0x47
    // and 0x50, so 0x4750. Characters after the second are ignored, and pairs that are unlisted,
    // reversed, lower-case or too short give 0.
    const std::pair<const char *, int> cases[] = {
        {"BD", 0x4244}, {"GA", 0x4741}, {"GB", 0x4742}, {"GL", 0x474C}, {"GN", 0x474E},
        {"GP", 0x4750}, {"HC", 0x4843}, {"HE", 0x4845}, {"HN", 0x484E}, {"QZ", 0x515A},
        {"GPS", 0x4750}, {"II", 0}, {"gp", 0}, {"G", 0}, {"", 0}, {"PG", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(int(nmeaGetTalkerId(QString::fromLatin1(c.first))), c.second);
    }
    // A single character whose code equals the id of GP, followed by P. It must not be taken for
    // the two letters.
    EXPECT_EQ(nmeaGetTalkerId(QString(QChar(0x4750)) + QStringLiteral("P")), NmeaTalkerUnknown);
}

TEST(NmeaSentenceTest, CopyCloneAndAssignment)
{
    NmeaHdtSentence original;
    original.setReceiveTime(1234);
    original.setSentence(QStringLiteral("$GPHDT,1.5,T\r\n"));
    original.setId(QStringLiteral("HDT"));
    original.setTalker(QStringLiteral("GP"));
    original->heading = 1.5;
    EXPECT_EQ(original.talkerId(), NmeaTalkerGP);

    const NmeaHdtSentence copy(original);
    EXPECT_EQ(copy.receiveTime(), 1234);
    EXPECT_EQ(copy.id(), QStringLiteral("HDT"));
    EXPECT_EQ(copy.talkerId(), NmeaTalkerGP);
    EXPECT_EQ(copy.data()->heading, 1.5);

    // Clones start empty.
    std::unique_ptr<INmeaSentence> clone(original.clone());
    // The cast shows that a clone keeps the concrete class even though it drops the contents. The
    // unique_ptr owns the object, so hdt is not to be deleted.
    auto *hdt = dynamic_cast<NmeaHdtSentence *>(clone.get());
    ASSERT_NE(hdt, nullptr);
    EXPECT_EQ(hdt->receiveTime(), 0);
    EXPECT_TRUE(hdt->sentence().isEmpty());
    EXPECT_EQ(hdt->talkerId(), NmeaTalkerUnknown);
    EXPECT_EQ(hdt->data()->heading, 0.0);

    // Assignment carries the data only.
    *hdt = original;
    EXPECT_EQ(hdt->data()->heading, 1.5);
    // Still the clone's own 0 and empty id: the receive time and id are not taken over, in
    // contrast to the copy constructor.
    EXPECT_EQ(hdt->receiveTime(), 0);
    EXPECT_TRUE(hdt->id().isEmpty());
    *hdt = NmeaGpsHdt{270.0};
    // The plain data struct can be assigned to a sentence and read back from it by conversion.
    EXPECT_EQ(NmeaGpsHdt(*hdt).heading, 270.0);
}
