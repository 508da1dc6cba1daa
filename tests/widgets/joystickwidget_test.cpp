/*
 * Checks the joystick display by its pixels and by its repaints. Two tests set a state, show the
 * widget at a known size and probe its picture, for the square, cross-hair and dead-zone circle,
 * and for the red dot. The third counts paint events in a subclass and expects a repaint only when
 * a setter changes something. Its steps share one widget, so their order matters.
 */
#include "pixels.h"
#include "qtprinters.h"

#include "widgets/joystickwidget.h"

#include <gtest/gtest.h>

#include <QPaintEvent>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class CountingJoystickWidget : public JoystickWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        JoystickWidget::paintEvent(event);
    }
};

// The thresholds leave room for blended edges while keeping out the white lines, whose green and
// blue are high, and the dark ground, whose red is low.
bool isDot(const QColor &c)
{
    return c.red() > 150 && c.green() < 80 && c.blue() < 80;
}

} // namespace

TEST(JoystickWidget, SquareCrossAndDeadZone)
{
    JoystickWidget widget;
    EXPECT_EQ(widget.minimumSize(), QSize(240, 240));
    widget.setDeadzone(5);
    showAt(widget, 240, 300);
    const QImage image = picture(widget);
    // A 240 x 240 square centred vertically: rows 30 to 269.
    EXPECT_TRUE(isDark(image.pixelColor(60, 31)));
    // Column 60 stays clear of the vertical line at 120, which would not be dark.
    EXPECT_TRUE(isDark(image.pixelColor(60, 268)));
    EXPECT_FALSE(isDark(image.pixelColor(60, 20)));
    EXPECT_FALSE(isDark(image.pixelColor(60, 280)));
    // The cross-hair through the centre (120, 150).
    EXPECT_TRUE(anyNear(image, QPointF(120, 40), 1, isWhite));
    EXPECT_TRUE(anyNear(image, QPointF(20, 150), 1, isWhite));
    // Dead zone 5 % of 120: a circle of radius 6, empty inside.
    EXPECT_TRUE(anyNear(image, QPointF(120 + 6 * 0.7071, 150 - 6 * 0.7071), 1, isWhite));
    // (3, 3) is 4.2 pixels from the centre, inside the radius of 6; (12, 12) on the next line is
    // 17 away, well outside.
    EXPECT_TRUE(allNear(image, QPointF(120 + 3, 150 - 3), 0, isDark));
    EXPECT_TRUE(allNear(image, QPointF(120 + 12, 150 - 12), 1, isDark));
}

TEST(JoystickWidget, DotAtTheRawDeflection)
{
    struct Case
    {
        double x, y;
        QPointF dot; // relative to the centre
    };
    const Case cases[] = {
        {0, 0, {0, 0}},
        {16384, -16384, {60, -60}},
        {-32768, 0, {-120, 0}},   // the square's edge
        {32767, 32767, {119, 119}}, // one pixel inside
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        JoystickWidget widget;
        widget.updatePosition(Az, c.x);
        widget.updatePosition(El, c.y);
        showAt(widget, 240, 240);
        const QImage image = picture(widget);
        const QPointF at = QPointF(120, 120) + c.dot;
        // Probes one pixel towards the centre, which keeps the point inside the picture when the
        // dot sits on the edge: for -32768 it reads column 1.
        EXPECT_TRUE(anyNear(image, at + QPointF(c.dot.x() < 0 ? 1 : -1, c.dot.y() < 0 ? 1 : -1), 0, isDot));
        // Six pixels further in there must be no red, which bounds the dot's size.
        EXPECT_FALSE(anyNear(image, at + QPointF(c.dot.x() < 0 ? 6 : -6, 0), 0, isDot));
    }
}

TEST(JoystickWidget, OnlyChangesRepaint)
{
    CountingJoystickWidget widget;
    showAt(widget, 240, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.paints > 0; }));

    widget.updatePosition(Az, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.paints > 0; }));
    EXPECT_EQ(widget.xPosition(), 1000.0);

    struct Step
    {
        const char *name;
        std::function<void()> act;
        bool repaints;
    };
    // "Same dead zone" relies on the default of 0, as nothing has set it before. Axes other than
    // Az and El must be ignored.
    const Step steps[] = {
        {"same x", [&] { widget.updatePosition(Az, 1000); }, false},
        {"axis 2", [&] { widget.updatePosition(AllAxes, 5000); }, false},
        {"axis 7", [&] { widget.updatePosition(static_cast<Axis>(7), 5000); }, false},
        {"same dead zone", [&] { widget.setDeadzone(0); }, false},
        {"new y", [&] { widget.updatePosition(El, -200); }, true},
        {"new dead zone", [&] { widget.setDeadzone(10); }, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QApplication::processEvents();
        // Zeroed after pending events are handled, so a late paint from the previous step is not
        // counted.
        widget.paints = 0;
        step.act();
        if (step.repaints) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return widget.paints > 0; }));
        } else {
            // An update would be painted by the next event processing.
            QApplication::processEvents();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            EXPECT_EQ(widget.paints, 0);
        }
    }
    // The x position still holds 1000, so the 5000 sent for the other axes did not reach it.
    EXPECT_EQ(widget.xPosition(), 1000.0);
    EXPECT_EQ(widget.yPosition(), -200.0);
    EXPECT_EQ(widget.deadzone(), 10.0);
}
