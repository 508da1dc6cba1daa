/*
 * Renders dials with their needles and read-outs and compares pixels, texts and repainted regions
 * with values worked out here. Most tests set up a dial, fix its size with showAt, take an image
 * with picture and probe it at polar points around the centre. Screen angles run clockwise from
 * the top, and an instrument value appears at value plus offset. The dial keeps its drawn
 * background until it is marked dirty: redraw(true) marks it and picture clears the mark, so plain
 * setters need a full redraw before a new picture shows them. Later tests record paint events to
 * see how little a change repaints.
 */
#include "pixels.h"
#include "qtprinters.h"

#include "state/readouttext.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/instrumentpainting.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMetaProperty>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>

#include <cmath>
#include <limits>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// A 410 x 410 dial: centre (205, 205), R = 200.
constexpr int Side = 410;
const QPointF Centre(205, 205);
// Half the side less a 5 pixel margin: 410 / 2 - 5 = 200. The same rule gives 100 for a side of
// 210.
constexpr double R = 200;

QFont appFontAt(int pixelSize)
{
    QFont font = QApplication::font();
    // Sized in pixels, since the dial's fonts are fractions of R; a point size would change with
    // the screen's resolution.
    font.setPixelSize(pixelSize);
    return font;
}

void makeElevationDial(Dial &dial)
{
    // With this offset value 90 is at the top, 0 at 9 o'clock and 180 at 3 o'clock. Ticks and
    // numbers are expected from -30 to 210 only, the gap lying at the bottom.
    dial.setOffset(-90);
    dial.setDisplayStartAngle(-90);
    dial.setDisplayStopAngle(270);
    dial.setStartAngle(-30);
    dial.setStopAngle(210);
    // Lets the helper be used on a dial that has already been drawn, as the needle test does.
    dial.redraw(true);
}

enum class Tick { None, Ordinary, Clip, Limit };

// The class of the tick at a screen angle, probed half-way along a short
// tick (within a pixel: the ticks are 2 pixels wide and antialiased).
Tick tickAt(const QImage &image, double screenAngle)
{
    // At R = 200 this is 191 pixels out: inside a short tick, which starts at 190, and short of
    // the zone arc probed at 195.
    const QPointF at = polarPoint(Centre, 0.955 * R, screenAngle);
    // Several pixels are looked at, so more than one colour may be near. The order settles it:
    // limit before clip, clip before ordinary.
    if (anyNear(image, at, 1, isRed))
        return Tick::Limit;
    if (anyNear(image, at, 1, isYellow))
        return Tick::Clip;
    if (anyNear(image, at, 1, isWhite))
        return Tick::Ordinary;
    return Tick::None;
}

const char *name(Tick tick)
{
    // Words make a failed comparison readable; the "?" is reached only by a value outside the
    // enum.
    switch (tick) {
    case Tick::None:
        return "none";
    case Tick::Ordinary:
        return "ordinary";
    case Tick::Clip:
        return "clip";
    case Tick::Limit:
        return "limit";
    }
    return "?";
}

double wrap360(double a)
{
    // fmod keeps the sign of its first argument, so a negative rest is moved up a turn: -190
    // becomes 170, and 370 becomes 10.
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360 : a;
}

} // namespace

TEST(Dial, GeometryFollowsTheWidgetSize)
{
    Dial dial;
    DialNeedle needle;
    DialReadout readout(Qt::AlignLeft | Qt::AlignTop);
    dial.addNeedle(&needle);
    dial.addReadout(&readout);
    // The dial has no usable radius before its first resize event.
    EXPECT_LE(dial.radius(), 0.0);

    showAt(dial, 210, 210);
    EXPECT_EQ(dial.center(), QPointF(105, 105));
    EXPECT_DOUBLE_EQ(dial.radius(), 100.0);
    EXPECT_EQ(needle.center(), QPointF(105, 105));
    EXPECT_DOUBLE_EQ(needle.length(), 100.0);

    // Drawing first clears the dirty mark, so the mark seen after the resize is due to the resize.
    picture(dial);
    EXPECT_FALSE(dial.isDirty());
    dial.resize(300, 211); // a shown widget gets its resize event at once
    EXPECT_TRUE(dial.isDirty());
    // The shorter side sets the radius, 211 / 2 - 5 = 100.5, while the centre follows both sides.
    EXPECT_EQ(dial.center(), QPointF(150, 105.5));
    EXPECT_DOUBLE_EQ(dial.radius(), 100.5);
    EXPECT_DOUBLE_EQ(needle.length(), 100.5);

    // A needle added later gets the geometry at once.
    DialNeedle late;
    dial.addNeedle(&late);
    EXPECT_EQ(late.center(), QPointF(150, 105.5));
    EXPECT_DOUBLE_EQ(late.length(), 100.5);
}

TEST(Dial, LongTicksLampsAndLabelAtTheirRadii)
{
    Dial dial;
    dial.setLabel(QStringLiteral("Azimuth"));
    // The default sub-label is not empty; clearing it keeps its text out of the picture.
    dial.setSubLabel(QString());
    dial.setHasLimitIndicators(true);
    dial.setSwMinLimit(true);
    dial.setHwMaxLimit(true);
    showAt(dial, 210, 210);
    const QImage image = picture(dial);
    const QPointF c(105, 105);

    // The long tick at 3 o'clock runs from 90 to 97.5 pixels out.
    for (double d : {91.0, 94.0, 96.5})
        EXPECT_TRUE(isWhite(image.pixelColor(polarPoint(c, d, 90).toPoint()))) << d;
    // Just inside and just outside the tick's two ends.
    for (double d : {86.0, 99.5})
        EXPECT_FALSE(isWhite(image.pixelColor(polarPoint(c, d, 90).toPoint()))) << d;
    // The short tick at 5 degrees from 95.
    EXPECT_TRUE(isWhite(image.pixelColor(polarPoint(c, 96.5, 5).toPoint())));
    EXPECT_FALSE(isWhite(image.pixelColor(polarPoint(c, 92, 5).toPoint())));

    // Lamps 40 pixels out, radius 4: lit ones opaque, the others dim.
    const double s45 = 40 * std::sqrt(0.5);
    // The software lamps sit at 45 degrees below the centre, to the left and right. 40 x sqrt(0.5)
    // is about 28.3, which puts them near (77, 133) and (133, 133).
    const QColor swMin = image.pixelColor(QPointF(105 - s45, 105 + s45).toPoint());
    const QColor swMax = image.pixelColor(QPointF(105 + s45, 105 + s45).toPoint());
    EXPECT_TRUE(isYellow(swMin)) << swMin.name().toStdString();
    EXPECT_FALSE(isYellow(swMax)) << swMax.name().toStdString();
    // The hardware lamps sit 20 degrees either side of straight down, near (119, 143) and (91,
    // 143); y grows downwards, hence the plus with the cosine.
    const QPointF hwMax(105 + 40 * std::sin(20 * M_PI / 180), 105 + 40 * std::cos(20 * M_PI / 180));
    const QPointF hwMin(105 - 40 * std::sin(20 * M_PI / 180), 105 + 40 * std::cos(20 * M_PI / 180));
    EXPECT_TRUE(isRed(image.pixelColor(hwMax.toPoint())));
    EXPECT_FALSE(isRed(image.pixelColor(hwMin.toPoint())));
    EXPECT_FALSE(anyNear(image, hwMax + QPointF(6, 0), 0, isRed)); // radius 4

    // The label's baseline at y = 165, italic at 9 pixels; on a dial twice
    // the size (more pixels to compare) at 205 + 0.6 x 200, 18 pixels.
    Dial large;
    large.setLabel(QStringLiteral("Azimuth"));
    large.setSubLabel(QString());
    showAt(large, Side, Side);
    QFont labelFont = appFontAt(18);
    labelFont.setItalic(true);
    const QFontMetricsF metrics(labelFont);
    const double width = metrics.horizontalAdvance(QStringLiteral("Azimuth"));
    // The text is centred on x = 205, so the baseline starts half its width to the left.
    const QPointF baseline(205 - width / 2, 325);
    const TextMatch label = compareText(
        picture(large), QRectF(baseline - QPointF(3, metrics.ascent() + 2), QSizeF(width + 6, metrics.height() + 4)).toRect(),
        labelFont, baseline, QStringLiteral("Azimuth"));
    // The lit count keeps an empty area from passing on a low mismatch alone.
    EXPECT_GT(label.lit, 30);
    EXPECT_LT(label.mismatch, 0.15);
}

TEST(Dial, ElevationNumbersReadTheInstrumentValue)
{
    Dial dial;
    makeElevationDial(dial);
    showAt(dial, Side, Side);
    const QImage image = picture(dial);
    const QFont font = appFontAt(16); // 0.08 R
    // Integer metrics, because the expected text box below is built from whole pixel sizes.
    const QFontMetrics metrics(font);

    struct Number
    {
        double screenAngle;
        const char *text; // null: not drawn
    };
    // The number is the screen angle plus 90, brought into -90 to 270: at 240 that is 330, shown
    // as -30. The screen angles 150, 180 and 210 stand for 240, 270 and 300 (or -60), all outside
    // the -30 to 210 scale, so nothing is drawn there.
    const Number numbers[] = {{0, "90"},    {270, "0"},    {90, "180"},  {120, "210"},
                              {240, "-30"}, {300, "30"},   {150, nullptr}, {180, nullptr},
                              {210, nullptr}};
    for (const Number &n : numbers) {
        SCOPED_TRACE(n.screenAngle);
        // Numbers are placed around a point 160 pixels out, rounded to whole pixels before the
        // text is laid out.
        const QPointF anchor = polarPoint(Centre, 0.8 * R, n.screenAngle);
        const QPointF at(std::round(anchor.x()), std::round(anchor.y()));
        if (!n.text) {
            // A 28 x 16 box centred on the anchor must hold no lit pixel at all.
            EXPECT_EQ(litCount(litMask(image, QRect(at.toPoint() - QPoint(14, 8), QSize(28, 16)))), 0);
            continue;
        }
        const QString text = QString::fromLatin1(n.text);
        const QRect box = metrics.boundingRect(QRect(), Qt::AlignLeft, text);
        // The text starts half its box width left of the anchor, with its baseline a quarter of
        // the box height below it, less one pixel.
        const QPointF baseline(at.x() - box.width() / 2.0, at.y() + box.height() / 4.0 - 1);
        // The text's box and a little more, clear of the ticks.
        const QRect area = QRect(QPoint(int(baseline.x()), int(baseline.y()) - metrics.ascent()), box.size())
                               .adjusted(-2, -2, 2, 2);
        const TextMatch match = compareText(image, area, font, baseline, text);
        EXPECT_GT(match.lit, 10);
        EXPECT_LT(match.mismatch, 0.15) << n.text;
    }
}

TEST(Dial, TickClassesFollowLimitsAndClipZone)
{
    struct Case
    {
        const char *name;
        bool limits;
        double min, max;
        bool mpc;
        double mpcAngle;
        // Expected class by instrument value.
        std::function<Tick(double value)> expected;
    };
    // Limits 360 degrees apart leave no value outside them, so that case expects the same picture
    // as limits switched off.
    const Case cases[] = {
        {"limits off", false, 0, 90, true, 10, [](double) { return Tick::Ordinary; }},
        {"limits a whole turn apart", true, -90, 270, true, 10, [](double) { return Tick::Ordinary; }},
        {"limits and clip zone", true, -10, 180, true, 5,
         [](double v) {
             // The limit is tested first because the zones overlap: 185 lies beyond both 175 and
             // 180 and must show as a limit tick.
             if (v < -10 || v > 180)
                 return Tick::Limit;
             // The clip zone is mirrored about 90: an angle of 5 marks values below 5 and above
             // 180 - 5 = 175.
             if (v < 5 || v > 175)
                 return Tick::Clip;
             return Tick::Ordinary;
         }},
        {"limits only", true, 0, 90, false, 5,
         [](double v) { return v < 0 || v > 90 ? Tick::Limit : Tick::Ordinary; }},
        // What is not known (NaN) draws no zone.
        {"lower limit not known", true, std::nan(""), 90, true, 5, [](double) { return Tick::Ordinary; }},
        {"upper limit not known", true, 0, std::nan(""), false, 5, [](double) { return Tick::Ordinary; }},
        {"clip angle not known", true, -10, 180, true, std::nan(""),
         [](double v) { return v < -10 || v > 180 ? Tick::Limit : Tick::Ordinary; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dial dial;
        makeElevationDial(dial);
        dial.setLimitsEnabled(c.limits);
        dial.setMinLimit(c.min);
        dial.setMaxLimit(c.max);
        dial.setMpcEnable(c.mpc);
        dial.setMpcAngle(c.mpcAngle);
        // The limits were set after the helper's own redraw, so a full redraw is asked for again.
        dial.redraw(true);
        showAt(dial, Side, Side);
        const QImage image = picture(dial);
        // Steps of 5 from -90 to 265 visit each of the 72 tick places once.
        for (int value = -90; value < 270; value += 5) {
            const double screen = value - 90;
            // Off the scale no tick may appear, whatever class the case would give that value.
            const bool visible = value >= -30 && value <= 210;
            const Tick expected = visible ? c.expected(value) : Tick::None;
            // Wrapping one side in std::string compares the characters instead of the pointers.
            EXPECT_EQ(name(tickAt(image, screen)), std::string(name(expected))) << "value " << value;
        }
    }
}

TEST(Dial, WholeCircleLimitArcCoversTheOutOfLimitTicks)
{
    struct Case
    {
        double offset, min, max;
    };
    // Limits either side of 0, more than half a turn apart, with the
    // upper below the lower (a zone across 0) and with an offset.
    const Case cases[] = {{0, -170, 170}, {0, 10, 100}, {0, -30, 200}, {0, 300, 20},
                          {0, 90, 80},    {45, -45, 45}, {-90, 20, 250}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " limits " << c.min << " to " << c.max);
        Dial dial;
        dial.setOffset(c.offset);
        dial.setLimitsEnabled(true);
        dial.setMinLimit(c.min);
        dial.setMaxLimit(c.max);
        dial.redraw(true);
        showAt(dial, Side, Side);
        const QImage image = picture(dial);
        // Out of limits: clockwise from max + offset to min + offset.
        const double zoneStart = wrap360(c.max + c.offset);
        // The offset turns both limits alike, so it drops out of the width.
        const double zone = wrap360(c.min - c.max);
        for (int i = 0; i < 72; ++i) {
            // Half-way between two ticks, so that a red tick cannot be mistaken for the arc.
            const double between = 5 * i + 2.5;
            // Measuring clockwise from the zone's start makes one comparison enough, even for a
            // zone that runs through 0.
            const bool inZone = wrap360(between - zoneStart) < zone;
            EXPECT_EQ(anyNear(image, polarPoint(Centre, 0.975 * R, between), 1, isRed), inZone)
                << "arc at screen " << between;
            const double tick = 5 * i;
            const double fromStart = wrap360(tick - zoneStart);
            // Ticks exactly on a limit meet neither condition and are left unchecked.
            if (fromStart > 0 && fromStart < zone) {
                EXPECT_EQ(tickAt(image, tick), Tick::Limit) << "tick at " << tick;
            } else if (fromStart > zone) {
                EXPECT_EQ(tickAt(image, tick), Tick::Ordinary) << "tick at " << tick;
            }
        }
    }
}

TEST(Dial, PartialArcMarksTheTravelBeyondTheLimits)
{
    Dial dial;
    makeElevationDial(dial);
    dial.setLimitsEnabled(true);
    dial.setMinLimit(0);
    dial.setMaxLimit(180);
    dial.redraw(true);
    showAt(dial, Side, Side);
    const QImage image = picture(dial);
    // Values -30 to 0 and 180 to 210 are red on the arc, the rest is not.
    for (double value : {-27.5, -12.5, -2.5, 182.5, 197.5, 207.5})
        EXPECT_TRUE(anyNear(image, polarPoint(Centre, 0.975 * R, value - 90), 1, isRed)) << value;
    // 240 lies above the upper limit but off the scale, which ends at 210, so it must not be red.
    // The probes at 2.5 and 177.5 are half a tick step inside the limits.
    for (double value : {2.5, 90.0, 177.5, 240.0})
        EXPECT_FALSE(anyNear(image, polarPoint(Centre, 0.975 * R, value - 90), 1, isRed)) << value;
}

TEST(Dial, MultipathClipArcRunsBetweenLimitAndClipAngles)
{
    Dial dial;
    makeElevationDial(dial);
    // setLimitsEnabled is not called here, yet the clip arc is still expected to begin at this
    // lower limit.
    dial.setMinLimit(-10);
    dial.setMpcEnable(true);
    dial.setMpcAngle(10);
    showAt(dial, Side, Side);
    const QImage image = picture(dial);
    // The lower arc covers -10 to 10. The upper one begins at 180 - 10 = 170 and is still yellow
    // at 207.5, close to the scale's end at 210.
    for (double value : {-7.5, 0.0, 7.5, 172.5, 190.0, 207.5})
        EXPECT_TRUE(anyNear(image, polarPoint(Centre, 0.975 * R, value - 90), 1, isYellow)) << value;
    // 12.5 and 167.5 lie just past the clip angles; -20 lies below the lower limit, where the arc
    // has not begun.
    for (double value : {12.5, 90.0, 167.5, -20.0})
        EXPECT_FALSE(anyNear(image, polarPoint(Centre, 0.975 * R, value - 90), 1, isYellow)) << value;

    // A lower limit not known: from the start of the arc; a clip angle not
    // known: no clip arc.
    dial.setMinLimit(std::nan(""));
    dial.redraw(true);
    const QImage fromStart = picture(dial);
    // With no lower limit the arc begins at the scale's start, -30, so -27.5 and -20 are now
    // yellow.
    for (double value : {-27.5, -20.0, 7.5})
        EXPECT_TRUE(anyNear(fromStart, polarPoint(Centre, 0.975 * R, value - 90), 1, isYellow)) << value;
    dial.setMpcAngle(std::nan(""));
    dial.redraw(true);
    const QImage none = picture(dial);
    for (double value : {-27.5, 0.0, 7.5, 190.0, 207.5})
        EXPECT_FALSE(anyNear(none, polarPoint(Centre, 0.975 * R, value - 90), 1, isYellow)) << value;
}

TEST(Dial, NeedlesPointAtTheirScreenAngleFirstOnTop)
{
    Dial dial;
    DialNeedle first;
    first.setColor(Qt::green);
    // The first two needles share an angle, so the colour found there tells which one is drawn on
    // top.
    first.setAngle(90);
    DialNeedle second;
    second.setColor(Qt::red);
    second.setAngle(90);
    DialNeedle hidden;
    hidden.setColor(Qt::red);
    hidden.setAngle(180);
    hidden.setVisible(false);
    dial.addNeedle(&first);
    dial.addNeedle(&second);
    dial.addNeedle(&hidden);
    showAt(dial, Side, Side);
    QImage image = picture(dial);
    // At 3 o'clock, the first needle over the second.
    EXPECT_TRUE(isGreen(image.pixelColor(QPoint(205 + 150, 205))));
    EXPECT_FALSE(anyNear(image, QPointF(205, 205 + 150), 2, isRed)); // hidden
    EXPECT_FALSE(anyNear(image, QPointF(205, 205 - 150), 2, isGreen));
    // The tip ends at 0.9 R.
    EXPECT_FALSE(anyNear(image, QPointF(205 + 0.9 * R + 3, 205), 1, isGreen));

    // The dial's offset turns the needles: value 90 on the elevation dial is
    // straight up.
    makeElevationDial(dial);
    // The needle's angle is still 90; with the offset of -90 it now appears at screen angle 0.
    image = picture(dial);
    EXPECT_TRUE(isGreen(image.pixelColor(QPoint(205, 205 - 150))));
    // The needle's former place must be empty after the dial has been turned.
    EXPECT_FALSE(anyNear(image, QPointF(205 + 150, 205), 2, isGreen));
}

TEST(Dial, CentreShowsTheFirstTwoNeedleAnglesWithoutOffset)
{
    // A value that rounds to zero reads without its minus; a needle whose
    // angle is not known shows no number.
    struct Case
    {
        double first, second;
        bool secondKnown;
        const char *firstText, *secondText;
    };
    // The angle 90 reads "90.000" although the needle is drawn at screen angle 0, so the offset is
    // left out. -0.0006 rounds to -0.001 and keeps its minus, and the angle 317 gives way to
    // dashes because the needle is marked as not known.
    const Case cases[] = {{90, -12.3456, true, "90.000", "-12.346"},
                          {-0.0006, 317, false, "-0.001", "--.--"}};
    for (const Case &c : cases) {
        Dial dial;
        makeElevationDial(dial);
        DialNeedle first;
        first.setColor(Qt::white);
        first.setAngle(c.first);
        DialNeedle second;
        second.setColor(Qt::white);
        second.setAngle(c.second);
        second.setKnown(c.secondKnown);
        DialNeedle third;
        third.setAngle(45);
        dial.addNeedle(&first);
        dial.addNeedle(&second);
        dial.addNeedle(&third);
        showAt(dial, Side, Side);
        // The needles cover part of the centre: compare without them.
        first.setVisible(false);
        second.setVisible(false);
        third.setVisible(false);
        // Hiding a needle takes away its shape, but its value must still be written in the centre.
        const QImage image = picture(dial);

        const QFont font = appFontAt(40); // 0.2 R
        const QFontMetrics metrics(font);
        // The widest text sets the box, so the right edge stays put however short the value is.
        const QSize box = metrics.boundingRect(QRect(), Qt::AlignLeft, QStringLiteral("-000.000")).size();
        struct Value
        {
            QString text;
            double top;
        };
        // The first value's box ends at the centre line and the second's begins there.
        for (const Value &v : {Value{QString::fromLatin1(c.firstText), 205.0 - box.height()},
                               Value{QString::fromLatin1(c.secondText), 205.0}}) {
            SCOPED_TRACE(v.text.toStdString());
            const double right = 205 + box.width() / 2.0;
            // Right-aligned: a shorter text starts further to the right.
            const double x = right - metrics.horizontalAdvance(v.text);
            // Where the text lies (the hub shows beside a short one), with
            // room for a minus sign that must not be there.
            const int minus = metrics.horizontalAdvance(QLatin1Char('-'));
            const QRect area(QPointF(x - minus, v.top).toPoint(), QSize(int(right - x) + minus + 1, box.height()));
            // The baseline is the box's top plus the font's ascent.
            const TextMatch match = compareText(image, area, font, QPointF(x, v.top + metrics.ascent()), v.text);
            EXPECT_GT(match.lit, 30);
            EXPECT_LT(match.mismatch, 0.15);
        }
    }
}

TEST(Dial, ValueTextsRoundingToZeroReadWithoutMinus)
{
    // The centre of a dial whose needles stand a hair below and above 0
    // reads as one at 0.
    auto centre = [](double first, double second) {
        // Both dials compared are built in the same way, so whole images can be tested for
        // equality.
        Dial dial;
        DialNeedle a;
        a.setAngle(first);
        a.setColor(Qt::white);
        DialNeedle b;
        b.setAngle(second);
        b.setColor(Qt::white);
        dial.addNeedle(&a);
        dial.addNeedle(&b);
        showAt(dial, Side, Side);
        // The needles are hidden before the picture is taken, as their slightly different angles
        // could change pixels by themselves.
        a.setVisible(false);
        b.setVisible(false);
        return picture(dial);
    };
    EXPECT_EQ(centre(-0.0004, 0.0004), centre(0, 0));
    // -0.0006 reads "-0.001", so the images must differ, which shows that the comparison above can
    // detect a changed text.
    EXPECT_NE(centre(-0.0006, 0), centre(0, 0));

    struct Case
    {
        double value;
        int decimals;
        const char *text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The minus depends on the rounded value: -0.004 at two decimals is 0.00, while -0.006 is
    // -0.01. Infinities and NaN read as dashes.
    const Case cases[] = {{-0.004, 2, "0.00"},  {-0.0004, 3, "0.000"}, {-0.0, 2, "0.00"},   {-0.006, 2, "-0.01"},
                          {-12.5, 2, "-12.50"}, {0.004, 2, "0.00"},    {-100.0, 0, "-100"}, {-0.4, 0, "0"},
                          {inf, 2, "--.--"},    {-inf, 3, "--.--"},    {std::nan(""), 2, "--.--"}};
    for (const Case &c : cases)
        EXPECT_EQ(ReadoutText::number(c.value, c.decimals), QLatin1String(c.text)) << c.value;

    // Truncated (the velocity): toward zero, and no minus on what is left.
    EXPECT_EQ(ReadoutText::truncated(1.239, 2), QLatin1String("1.23"));
    // Rounding would give -1.24; cutting toward zero gives -1.23.
    EXPECT_EQ(ReadoutText::truncated(-1.239, 2), QLatin1String("-1.23"));
    EXPECT_EQ(ReadoutText::truncated(-0.004, 2), QLatin1String("0.00"));
    EXPECT_EQ(ReadoutText::truncated(std::nan(""), 2), QLatin1String("--.--"));

    // Angles are rounded to what is shown before they are wrapped: nothing
    // reads as the range's upper end.
    struct AngleCase
    {
        double angle, low, high;
        int decimals;
        const char *text;
    };
    // The range includes low but not high. 359.9996 rounds to 360.000 and wraps to 0, while
    // 359.994 at two decimals stays 359.99. -90.0004 rounds to -90.000 first; wrapped first, it
    // would come to 269.9996 and read as 270.000.
    const AngleCase angles[] = {{359.9996, 0, 360, 3, "0.000"},   {0.0004, 0, 360, 3, "0.000"},
                                {-0.0004, 0, 360, 3, "0.000"},    {359.996, 0, 360, 2, "0.00"},
                                {359.994, 0, 360, 2, "359.99"},   {269.9999, -90, 270, 3, "-90.000"},
                                {-90.0004, -90, 270, 3, "-90.000"}, {-10, 0, 360, 2, "350.00"},
                                {inf, 0, 360, 3, "--.--"},        {1e300, 0, 360, 2, nullptr}};
    for (const AngleCase &a : angles) {
        const double shown = ReadoutText::angle(a.angle, a.low, a.high, a.decimals);
        // The huge angle 1e300 has no expected text: it may give NaN or a value within the range,
        // but nothing outside it.
        EXPECT_TRUE(std::isnan(shown) || (shown >= a.low && shown < a.high)) << a.angle;
        if (a.text)
            EXPECT_EQ(ReadoutText::number(shown, a.decimals), QLatin1String(a.text)) << a.angle;
    }
}

TEST(Dial, PlainSettersShowAfterAFullRedrawOnly)
{
    Dial dial;
    showAt(dial, Side, Side);
    const QImage before = picture(dial);
    EXPECT_FALSE(dial.isDirty());

    dial.setLimitsEnabled(true);
    dial.setMinLimit(-20);
    dial.setMaxLimit(20);
    dial.setTickColor(Qt::blue);
    // None of the four setters marks the dial, so the next picture still shows the old background.
    EXPECT_FALSE(dial.isDirty());
    EXPECT_EQ(picture(dial), before);

    dial.redraw(true);
    EXPECT_TRUE(dial.isDirty());
    const QImage after = picture(dial);
    EXPECT_NE(after, before);
    // Limits of -20 to 20 put the bottom of the dial, at 180, out of limits.
    EXPECT_EQ(tickAt(after, 180), Tick::Limit);
    EXPECT_FALSE(dial.isDirty());
}

TEST(Dial, LampMpcAndImageSettersRebuild)
{
    Dial dial;
    showAt(dial, Side, Side);
    picture(dial);
    // One dial goes through the whole list, so the settings add up; each entry is called with a
    // value the dial does not hold yet.
    const std::vector<std::pair<const char *, std::function<void()>>> setters = {
        {"indicators", [&] { dial.setHasLimitIndicators(true); }},
        {"sw min", [&] { dial.setSwMinLimit(true); }},
        {"sw max", [&] { dial.setSwMaxLimit(true); }},
        {"hw min", [&] { dial.setHwMinLimit(true); }},
        {"hw max", [&] { dial.setHwMaxLimit(true); }},
        {"mpc enable", [&] { dial.setMpcEnable(true); }},
        {"mpc active", [&] { dial.setMpcActive(true); }},
        {"mpc angle", [&] { dial.setMpcAngle(3); }},
        {"image", [&] { dial.setSwLimitCheckedImage(QPixmap()); }},
    };
    for (const auto &setter : setters) {
        SCOPED_TRACE(setter.first);
        setter.second();
        EXPECT_TRUE(dial.isDirty());
        // Taking a picture clears the mark, so what is seen next belongs to the next call alone.
        picture(dial);
        EXPECT_FALSE(dial.isDirty());
        // The image setter is left out of the check that repeating a value leaves the dial clean.
        if (std::string(setter.first) != "image") {
            setter.second(); // unchanged: nothing to do
            EXPECT_FALSE(dial.isDirty());
        }
    }
    // The active flag and the images change nothing in the picture.
    const QImage drawn = picture(dial);
    dial.setMpcActive(false);
    QPixmap image(8, 8);
    image.fill(Qt::blue);
    dial.setHwLimitCheckedImage(image);
    EXPECT_EQ(picture(dial), drawn);
    // Equal cache keys mean that the getter returns the very pixmap that was set, not merely a
    // similar one.
    EXPECT_EQ(dial.hwLimitCheckedImage().cacheKey(), image.cacheKey());
}

TEST(Dial, PropertiesReadBackWhatWasWritten)
{
    Dial dial;
    const QMetaObject *meta = dial.metaObject();
    // Starting at propertyOffset skips the properties inherited from QWidget and its bases. A
    // property added to Dial is covered without a change here.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        SCOPED_TRACE(property.name());
        QVariant value;
        switch (property.userType()) {
        case QMetaType::QString:
            // The index makes strings and numbers differ between properties, so a getter reading
            // another property's field would show up.
            value = QStringLiteral("text of %1").arg(i);
            break;
        case QMetaType::QColor:
            value = QColor(i, 2 * i, 3 * i, 200);
            break;
        case QMetaType::Double:
            value = 12.5 + i;
            break;
        case QMetaType::Bool:
            // Inverting the current value makes sure the write really changes something.
            value = !property.read(&dial).toBool();
            break;
        case QMetaType::QPixmap: {
            QPixmap pixmap(i, i);
            pixmap.fill(Qt::red);
            value = pixmap;
            break;
        }
        default:
            // A property of a type without a case fails the test until one is added above.
            ADD_FAILURE() << "untested type";
            continue;
        }
        // write returns false for a read-only property, so the loop expects each of Dial's own
        // properties to be writable.
        ASSERT_TRUE(property.write(&dial, value));
        const QVariant back = property.read(&dial);
        // QPixmap has no equality operator; the cache key identifies the shared pixmap instead.
        if (property.userType() == QMetaType::QPixmap)
            EXPECT_EQ(back.value<QPixmap>().cacheKey(), value.value<QPixmap>().cacheKey());
        else
            EXPECT_EQ(back, value);
    }
}

TEST(Dial, DefaultsAndLists)
{
    Dial dial;
    EXPECT_EQ(dial.label(), QStringLiteral("Label"));
    EXPECT_EQ(dial.subLabel(), QStringLiteral("m_subLabel"));
    EXPECT_EQ(dial.faceColor(), QColor(0, 0, 0, 255));
    EXPECT_EQ(dial.borderColor(), QColor(96, 96, 96, 255));
    EXPECT_EQ(dial.highlightColor(), QColor(64, 64, 64, 128));
    EXPECT_EQ(dial.tickLimitColor(), QColor(255, 0, 0, 255));
    EXPECT_EQ(dial.stopAngle(), 360.0);
    EXPECT_EQ(dial.displayStopAngle(), 360.0);
    // A new dial starts out dirty, so its first paint builds the background.
    EXPECT_TRUE(dial.isDirty());
    EXPECT_TRUE(dial.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(dial.autoFillBackground());

    DialNeedle needle;
    dial.addNeedle(&needle);
    dial.addNeedle(&needle); // drawn twice
    EXPECT_EQ(dial.needle(0), &needle);
    EXPECT_EQ(dial.needle(1), &needle);
    // Indexes past either end give null.
    EXPECT_EQ(dial.needle(2), nullptr);
    EXPECT_EQ(dial.needle(-1), nullptr);

    // A read-out added twice keeps one entry: its box is drawn once, so the
    // background under it is the same as with one.
    DialReadout readout(Qt::AlignRight | Qt::AlignBottom);
    readout.setLabel(QStringLiteral("Vel"));
    dial.addReadout(&readout);
    showAt(dial, Side, Side);
    const QImage once = picture(dial);
    dial.addReadout(&readout);
    // Without a full redraw the kept background would be compared with itself.
    dial.redraw(true);
    EXPECT_EQ(picture(dial), once);
}

TEST(Dial, TooSmallForAFacePaintsNothing)
{
    Dial dial;
    DialNeedle needle;
    needle.setColor(Qt::red);
    dial.addNeedle(&needle);
    dial.setHasLimitIndicators(true);
    // 10 / 2 - 5 = 0: the width leaves no radius, however tall the widget is.
    showAt(dial, 10, 40);
    EXPECT_LE(dial.radius(), 0.0);
    const QImage image = picture(dial);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

TEST(Dial, DeletedNeedleIsSkipped)
{
    Dial dial;
    auto *needle = new DialNeedle;
    dial.addNeedle(needle);
    // The dial does not own its needles. This one dies while still listed, before showAt hands out
    // the geometry, so both the resize and the painting have to pass over it.
    delete needle;
    showAt(dial, Side, Side);
    EXPECT_EQ(dial.needle(0), nullptr);
    picture(dial); // no crash
}

TEST(DialNeedle, SettersMarkChangesOnlyForNewValues)
{
    DialNeedle needle;
    EXPECT_EQ(needle.color(), QColor(0, 0, 0, 255));
    EXPECT_TRUE(needle.isVisible());
    EXPECT_FALSE(needle.isChanged());
    // These equal the needle's defaults, so the three calls must leave the change flag alone.
    needle.setAngle(0);
    needle.setName(QString());
    needle.setCenter(0, 0);
    EXPECT_FALSE(needle.isChanged());
    needle.setAngle(12);
    EXPECT_TRUE(needle.isChanged());
    // setProperty returns true only for a declared property, so this also checks that color is
    // one.
    EXPECT_TRUE(needle.setProperty("color", QColor(Qt::cyan)));
    EXPECT_EQ(needle.color(), QColor(Qt::cyan));

    // The image is never filled, because only the needle's outline and flag are checked, not the
    // pixels.
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    needle.setCenter(50, 50);
    needle.setLength(40);
    needle.draw(painter);
    // Drawing is what resets the change flag.
    EXPECT_FALSE(needle.isChanged());
    // 0.9 L long, pointing at 12 degrees, 0.06 L wide at the pivot.
    const QRectF drawn = needle.boundingRect();
    // The tip is 0.9 x 40 = 36 pixels out, so the top is near 50 - 35.2 - 1 = 13.8.
    EXPECT_NEAR(drawn.top(), 50 - 36 * std::cos(12 * M_PI / 180) - 1, 1.0);
    // Half the pivot width is 0.06 x 40 / 2 = 1.2; tilted by 12 degrees it reaches about 0.25
    // below the centre.
    EXPECT_NEAR(drawn.bottom(), 50 + 1.2 * std::sin(12 * M_PI / 180), 0.5);
}

TEST(DialReadout, BoxSitsInItsCornerOfTheDial)
{
    struct Case
    {
        Qt::Alignment corner;
        double x, y; // the box's top-left corner for centre (205, 205), R 200
    };
    DialReadout probe(Qt::AlignLeft);
    // The value font is 0.12 R, 24 pixels, and the label font 0.07 R, 14 pixels.
    const QFontMetricsF value(appFontAt(24));
    const QFontMetricsF label(appFontAt(14));
    // The box is as high as the label and the widest value together, less 2 pixels.
    const double h = label.boundingRect(QRectF(), Qt::AlignCenter, QStringLiteral("Velocity")).height()
                     + value.boundingRect(QRectF(), Qt::AlignLeft, QStringLiteral("-000.00")).height() - 2;
    // Each box is R wide and sits in a corner of the square from 5 to 405 around the dial, so
    // bottom boxes start at 405 - h.
    const Case cases[] = {{Qt::AlignLeft | Qt::AlignTop, 5, 5},
                          {Qt::AlignRight | Qt::AlignTop, 205, 5},
                          {Qt::AlignLeft | Qt::AlignBottom, 5, 405 - h},
                          {Qt::AlignRight | Qt::AlignBottom, 205, 405 - h}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.corner));
        Dial dial;
        DialReadout readout(c.corner);
        readout.setLabel(QStringLiteral("Velocity"));
        readout.setValue(QStringLiteral("12.34"));
        readout.setLabelColor(Qt::white);
        readout.setValueColor(Qt::white);
        dial.addReadout(&readout);
        showAt(dial, Side, Side);
        const QImage image = picture(dial);
        const QRectF box = readout.boxRect();
        // Position and height are expected in whole pixels, truncated rather than rounded.
        EXPECT_EQ(box.topLeft(), QPointF(std::trunc(c.x), std::trunc(c.y)));
        EXPECT_EQ(box.width(), 200.0);
        EXPECT_EQ(box.height(), std::trunc(h));
        // Something is written in the box.
        EXPECT_GT(litCount(litMask(image, box.toRect().adjusted(2, 2, -2, -2))), 20);
    }
}

namespace {

using RecordingDial = PaintRecording<Dial>;

} // namespace

TEST(Dial, NeedleRedrawRepaintsWhereTheNeedleWasAndIsAndTheCentreValues)
{
    RecordingDial dial;
    DialNeedle needle;
    needle.setColor(Qt::green);
    dial.addNeedle(&needle);
    showAt(dial, Side, Side);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dial));
    // The outline read next is recorded while painting, so a first paint must have happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dial.painted.isEmpty(); }));
    const QPainterPath before = needle.drawnOutline();
    ASSERT_FALSE(before.isEmpty());

    // Dropping the earlier paints leaves only those caused by the new angle.
    dial.painted.clear();
    needle.setAngle(90);
    dial.redraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dial.painted.isEmpty(); }));
    const QRegion region = dial.paintedRegion();
    auto covers = [&](const QPainterPath &outline) {
        // Nothing of the outline may remain once the painted region is taken away from it.
        return (QRegion(outline.toFillPolygon().toPolygon()) - region).isEmpty();
    };
    EXPECT_TRUE(covers(before));                // the old place, cleared
    EXPECT_TRUE(covers(needle.drawnOutline())); // the new one
    EXPECT_TRUE(region.contains(QPoint(205 + 150, 205)));
    EXPECT_TRUE(region.contains(QPoint(205, 205 - 30))); // the centre value
    // A point at the lower left, away from both needle positions and the centre, shows that the
    // repaint was partial.
    EXPECT_FALSE(region.contains(QPoint(205 - 150, 205 + 150)));
    EXPECT_TRUE(isGreen(picture(dial).pixelColor(QPoint(205 + 150, 205))));

    // Nothing changed: nothing to repaint.
    dial.painted.clear();
    dial.redraw(false);
    // A scheduled paint would be delivered here, so an empty record means that none was asked for.
    QApplication::processEvents();
    EXPECT_TRUE(dial.painted.isEmpty());
}

TEST(Dial, RedrawRepaintsOnlyWhatChangedAndLeavesNothingStale)
{
    QWidget window;
    RecordingDial dial;
    DialNeedle command;
    command.setColor(QColor(255, 64, 0));
    command.setName(QStringLiteral("Command"));
    DialNeedle actual;
    actual.setColor(QColor(70, 130, 180));
    actual.setName(QStringLiteral("Actual"));
    DialReadout velocity(Qt::AlignTop | Qt::AlignLeft);
    velocity.setLabel(QStringLiteral("Velocity"));
    velocity.setLabelColor(Qt::white);
    velocity.setValueColor(Qt::white);
    velocity.setValue(QStringLiteral("0.00"));
    dial.addNeedle(&command);
    dial.addNeedle(&actual);
    dial.addReadout(&velocity);
    command.setAngle(90);
    actual.setAngle(90);
    ASSERT_TRUE(dial.showIn(window, Side, Side));
    // Only the read-out changed: its box alone repaints.
    dial.painted.clear();
    velocity.setValue(QStringLiteral("1.25"));
    dial.redraw(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dial.painted.isEmpty(); }));
    QRegion region = dial.paintedRegion();
    // The box is widened to whole pixels, so its partly covered edges must be repainted as well.
    EXPECT_TRUE((QRegion(velocity.boxRect().toAlignedRect()) - region).isEmpty());
    EXPECT_FALSE(region.contains(Centre.toPoint()));

    // A needle turned by less than its centre value shows: the needle
    // repaints, its value's box does not (its far corner is off the needle).
    dial.painted.clear();
    // 90 and 90.0001 both read "90.000", so the centre text stays the same while the needle still
    // counts as changed.
    command.setAngle(90.0001);
    dial.redraw(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dial.painted.isEmpty(); }));
    region = dial.paintedRegion();
    EXPECT_TRUE(region.contains(QPoint(205 + 150, 205)));
    const QFontMetrics valueMetrics(appFontAt(static_cast<int>(0.2 * R)));
    const QSize box = valueMetrics.boundingRect(QRect(), Qt::AlignLeft, QStringLiteral("-000.000")).size();
    // Two pixels inside the top left corner of the first value's box, which reaches up and to the
    // left from the centre line.
    EXPECT_FALSE(region.contains(QPoint(205 - box.width() / 2 + 2, 205 - box.height() + 2)));

    // Needles going round, values changing: each repaint is partial, and the
    // screen ends as a full paint shows it.
    dial.painted.clear();
    // One needle goes once round in steps of 15 degrees while the other turns back from 300 to 47,
    // so they pass over each other, the values and the read-out.
    for (int step = 0; step < 24; ++step) {
        command.setAngle(15.0 * step + 0.25);
        actual.setAngle(300 - 11.0 * step);
        velocity.setValue(QString::number(step * 0.37, 'f', 2));
        dial.redraw(false);
        // Painting after each step keeps the updates from being merged into one.
        QApplication::processEvents();
    }
    ASSERT_FALSE(dial.painted.isEmpty());
    EXPECT_TRUE(dial.onlyPartialPaints());
    EXPECT_TRUE(settlesToFullPaint(window));
}

// A change repaints as one rectangle where that costs no more than twice
// its area, as its own rectangles where they lie far apart.
TEST(Instrument, AChangeRepaintsAsOneRectangleUnlessItsPartsLieApart)
{
    struct Case
    {
        const char *name;
        QRegion changed;
        QRegion repainted;
    };
    // 800 changed pixels in a bounding box of 200 x 200 = 40000: far more than twice the area, so
    // the two parts stay separate.
    const QRegion apart = QRegion(0, 0, 20, 20) + QRegion(180, 180, 20, 20);
    // Three slices of 800 pixels make 2400, and their bounding box is 60 x 60 = 3600. That is
    // below twice the area, 4800, so one rectangle is repainted.
    const QRegion steps = QRegion(0, 0, 40, 20) + QRegion(10, 20, 40, 20) + QRegion(20, 40, 40, 20);
    const Case cases[] = {
        {"one rectangle", QRegion(10, 10, 30, 40), QRegion(10, 10, 30, 40)},
        {"slices along a needle", steps, QRegion(0, 0, 60, 60)},
        {"a needle and a far read-out", apart, apart},
        {"nothing", QRegion(), QRegion()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Instrument::repaintArea(c.changed), c.repainted);
    }
}
