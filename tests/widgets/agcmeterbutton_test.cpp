/*
 * Checks a level meter button by painting it and reading pixels back: the bar's height and colour,
 * the receiver glyph, the name text, exclusive selection, double clicks and the region a refresh
 * repaints. Several tests clear the name first, because its text would be drawn over the pixels
 * they read. The bar and glyph tests work on pictures of a single button, while the last one hosts
 * a recording variant in a window, so that partial repaints can be measured and then compared with
 * a full paint.
 */
#include "pixels.h"
#include "qtprinters.h"

#include "widgets/agcmeterbutton.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

constexpr int W = 30;
// At the default maximum of 200 one level unit is one pixel, so level 50 fills rows 152 to 201.
// Changing H shifts the expected rows in the tests below.
constexpr int H = 204; // bar from y = 2 to 202: 200 pixels

// The top of the coloured bar in the middle column (h when empty).
int barTop(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        // Column 4 lies clear of the 2-pixel edge, so the scan passes the dark rows above the bar
        // and stops at its first coloured one.
        const QColor c = image.pixelColor(4, y);
        if (!isDark(c))
            return y;
    }
    // No coloured row at all. The image height stands for an empty bar and equals H in the cases
    // below.
    return image.height();
}

using RecordingMeter = PaintRecording<AgcMeterButton>;

} // namespace

// Other tests lean on these defaults: the colour test fills the bar with level 200 without setting
// a maximum, and the name has to be cleared because it starts as "Channel".
TEST(AgcMeterButton, Construction)
{
    AgcMeterButton button;
    EXPECT_TRUE(button.autoExclusive());
    EXPECT_TRUE(button.isCheckable());
    EXPECT_EQ(button.minimumWidth(), 22);
    EXPECT_EQ(button.minimumHeight(), 100);
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(button.name(), QStringLiteral("Channel"));
    EXPECT_EQ(button.maximum(), 200.0);
}

TEST(AgcMeterButton, BarFillsItsShareOfTheHeight)
{
    struct Case
    {
        double level, maximum;
        int top; // first coloured row of the bar
    };
    // The top row is 202 minus the filled pixels: 100 of 200 gives 202 - 100 = 102. Levels above
    // the maximum stop at row 2. Negative levels, a NaN level and a maximum of zero or less all
    // leave the bar empty.
    const Case cases[] = {
        {0, 200, H},        {-5, 200, H},       {100, 200, 102}, {50, 200, 152},
        {200, 200, 2},      {500, 200, 2},      {10, 0, H},      {10, -4, H},
        {std::numeric_limits<double>::quiet_NaN(), 200, H},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " of " << c.maximum);
        AgcMeterButton button;
        button.setName(QString());
        button.setLevel(c.level);
        button.setMaximum(c.maximum);
        showAt(button, W, H);
        const QImage image = picture(button);
        EXPECT_EQ(barTop(image), c.top == H ? H : c.top);
        // An empty bar has no colour to set against the edge, so the edge is checked only when
        // something is filled.
        if (c.top < H) {
            EXPECT_TRUE(isDark(image.pixelColor(1, H - 1))); // 2-pixel black edge
            EXPECT_FALSE(isDark(image.pixelColor(W - 3, H - 3)));
            EXPECT_TRUE(isDark(image.pixelColor(W - 1, H - 3)));
        }
    }
}

// Saturation wins over hysteresis, which wins over the threshold flag. The flags count only while
// acquisition is enabled.
TEST(AgcMeterButton, ColourFollowsTheFlagsInPriorityOrder)
{
    struct Case
    {
        bool acquire, saturated, hysteresis, above;
        QColor checked, unchecked;
    };
    const QColor red(255, 0, 0), darkRed(128, 0, 0), yellow(255, 255, 0), darkYellow(128, 128, 0),
        green(0, 255, 0), darkGreen(0, 128, 0), orange(255, 165, 0), darkOrange(214, 139, 0);
    // Each of the first four rows drops the flag that decided the row before it, so the next rule
    // in line has to show.
    const Case cases[] = {
        {true, true, true, true, red, darkRed},
        {true, false, true, true, yellow, darkYellow},
        {true, false, false, true, green, darkGreen},
        {true, false, false, false, orange, darkOrange},
        // Acquisition off: green whatever the rest says.
        {false, true, true, false, green, darkGreen},
        {false, false, false, false, green, darkGreen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.acquire << c.saturated << c.hysteresis << c.above);
        QWidget row;
        auto *button = new AgcMeterButton(&row);
        button->setAcquireEnabled(c.acquire);
        button->setSaturated(c.saturated);
        button->setInHysteresis(c.hysteresis);
        button->setAboveThreshold(c.above);
        // A full bar puts the middle pixel inside the coloured part, whatever the flags are.
        button->setLevel(200);
        button->setName(QString());
        button->resize(W, H);
        showAt(row, W, H);
        EXPECT_EQ(picture(*button).pixelColor(W / 2, H / 2), c.unchecked);
        button->setChecked(true);
        const QImage checked = picture(*button);
        EXPECT_EQ(checked.pixelColor(W / 2, H / 2), c.checked);
        // Column 0 belongs to the edge, which takes the bar's colour once the button is checked.
        EXPECT_EQ(checked.pixelColor(0, H / 2), c.checked); // the outline
    }
}

TEST(AgcMeterButton, ReceiverGlyphShowsAtTheTopWhenConnected)
{
    AgcMeterButton button;
    button.setName(QString());
    showAt(button, W, H);
    // The 20-pixel square is centred: (30 - 20) / 2 = 5, so it spans columns 5 to 24 and rows 2 to
    // 21.
    const QRect glyph((W - 20) / 2, 2, 20, 20);
    // The count without a receiver is zero, so whatever is lit in the square later comes from the
    // glyph.
    EXPECT_EQ(litCount(litMask(picture(button), glyph, 100)), 0);
    button.setReceiverConnected(true);
    EXPECT_GT(litCount(litMask(picture(button), glyph, 100)), 10);
}

TEST(AgcMeterButton, NameReadsUpwardsFromTheBottom)
{
    AgcMeterButton button;
    button.setName(QStringLiteral("Ch 1"));
    showAt(button, W, H);
    const QImage image = picture(button);
    // White text in the lower part, nothing in the upper part.
    EXPECT_GT(litCount(litMask(image, QRect(0, H - 60, W, 55), 150)), 10);
    // The upper 134 rows must stay free of text, which shows that this short name starts at the
    // bottom and is not centred.
    EXPECT_EQ(litCount(litMask(image, QRect(0, 0, W, H - 70), 150)), 0);
}

// A name longer than the bar stops short of the receiver glyph: no white
// text pixel between the glyph and the name's end; without the glyph it may
// run up to the top.
TEST(AgcMeterButton, ALongNameStopsShortOfTheReceiverGlyph)
{
    AgcMeterButton button;
    button.setName(QStringLiteral("16 - X-Band Telemetry Downlink"));
    button.setReceiverConnected(true);
    // At the minimum height of 100 the name cannot fit whole, so it has to be cut short.
    showAt(button, W, 100);
    const QImage connected = picture(button);
    // The glyph row (2 to 22) and the gap below it keep only the glyph's pixels.
    const int glyphPixels = litCount(litMask(connected, QRect(0, 0, W, 23), 150));
    button.setName(QString());
    // With the name gone only the glyph can light these rows. An equal count means that the long
    // name added no pixel there.
    EXPECT_EQ(litCount(litMask(picture(button), QRect(0, 0, W, 23), 150)), glyphPixels);
    // Guards against passing for the wrong reason: a name dropped altogether would also leave the
    // glyph rows untouched.
    EXPECT_GT(litCount(litMask(connected, QRect(0, 30, W, 65), 150)), 10);

    button.setName(QStringLiteral("16 - X-Band Telemetry Downlink"));
    button.setReceiverConnected(false);
    EXPECT_GT(litCount(litMask(picture(button), QRect(0, 2, W, 20), 150)), 0);
}

TEST(AgcMeterButton, ClicksSelectExclusivelyAndLeftDoubleClicksSignal)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    AgcMeterButton *buttons[3];
    // A reference to the array slot, so that the assignment below fills the array.
    for (auto *&button : buttons) {
        button = new AgcMeterButton(&row);
        layout->addWidget(button);
    }
    showAt(row, 120, 200);

    // Anywhere on the bar counts, corners included.
    QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(buttons[1]->isChecked());
    QTest::mouseClick(buttons[2], Qt::LeftButton, {},
                      QPoint(buttons[2]->width() - 2, buttons[2]->height() - 2));
    EXPECT_TRUE(buttons[2]->isChecked());
    // The buttons exclude one another because they share a parent; no button group is involved.
    EXPECT_FALSE(buttons[1]->isChecked());
    EXPECT_FALSE(buttons[0]->isChecked());

    QSignalSpy left(buttons[0], &AgcMeterButton::doubleClicked);
    QTest::mouseDClick(buttons[0], Qt::RightButton);
    QTest::mouseDClick(buttons[0], Qt::MiddleButton);
    // The spy watches across all three double clicks, so the final count of 1 belongs to the left
    // button alone.
    EXPECT_EQ(left.count(), 0);
    QTest::mouseDClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(left.count(), 1);
}

TEST(AgcMeterButton, RefreshRepaintsOnlyWhatChangedAndLeavesNothingStale)
{
    QWidget window;
    RecordingMeter meter;
    meter.setName(QStringLiteral("1 - S Band"));
    meter.setMaximum(200);
    meter.setLevel(50);
    meter.setReceiverConnected(true);
    ASSERT_TRUE(meter.showIn(window, W, H));

    // Nothing changed: nothing repaints.
    EXPECT_TRUE(meter.repaintAfter([&] {
        meter.refresh();
        // Setting the value it already has must not count as a change.
        meter.setLevel(50);
        meter.refresh();
    }).isEmpty());

    // The level rose from 50 to 60 (bar top from row 152 to 142): that band.
    const QRegion region = meter.repaintAfter([&] {
        meter.setLevel(60);
        meter.refresh();
    });
    // Subtracting the repainted region from the expected band leaves nothing when the band is
    // covered. Rows 142 to 152 are 11 rows, and a somewhat larger repaint passes too.
    EXPECT_TRUE((QRegion(QRect(0, 142, W, 11)) - region).isEmpty());
    // Row 100 is unfilled and row 190 filled at both levels, so neither needs painting again.
    EXPECT_FALSE(region.contains(QPoint(W / 2, 100)));
    EXPECT_FALSE(region.contains(QPoint(W / 2, 190)));
    EXPECT_EQ(barTop(onScreen(window)), 142);

    // Another colour: the whole bar.
    EXPECT_TRUE((QRegion(meter.rect()) - meter.repaintAfter([&] {
                     meter.setAcquireEnabled(true);
                     meter.refresh();
                 })).isEmpty());

    // Levels going up and down, flags and the check changing: the screen ends
    // as a full paint shows it.
    for (int step = 0; step < 20; ++step) {
        // The level swings between 10 and 190, inside the scale, in steps large enough to move the
        // bar's top both ways.
        meter.setLevel(100 + 90 * std::sin(step * 0.9));
        meter.setSaturated(step % 5 == 0);
        meter.setChecked(step % 7 == 0);
        meter.refresh();
        // Lets each partial repaint reach the screen before the next change, so that leftovers
        // would pile up and show in the final comparison.
        QApplication::processEvents();
    }
    EXPECT_TRUE(settlesToFullPaint(window));
}
