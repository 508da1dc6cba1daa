/*
 * Drives a NotificationButton through its setters and watches the two places where its flashing
 * shows: the QTimer child that paces it and the dynamic property "flash". The timing tests spy on
 * that timer's timeout, so each wait ends on a tick and the property can be read just after it.
 * The last test applies the style sheet and samples a pixel, which ties the property to a colour.
 */
#include "qtprinters.h"
#include "theme.h"

#include "widgets/notificationbutton.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Veltrane;

namespace {

// The button's flash timer (its only timer).
QTimer *flashTimer(NotificationButton &button)
{
    return button.findChild<QTimer *>();
}

// A property that was never set also reads as an empty string here, so a test that must tell the
// two apart asks property("flash").isValid() instead.
QString flash(const NotificationButton &button)
{
    return button.property("flash").toString();
}

} // namespace

TEST(NotificationButton, StartsIdleAtLevelError)
{
    NotificationButton button(QStringLiteral("!"));
    EXPECT_EQ(button.text(), QStringLiteral("!"));
    EXPECT_FALSE(button.isFlashing());
    EXPECT_EQ(button.level(), QStringLiteral("error"));
    EXPECT_FALSE(button.property("flash").isValid());
    ASSERT_NE(flashTimer(button), nullptr);
    EXPECT_FALSE(flashTimer(button)->isActive());
}

// Flashing alternates "flash" between the level and empty on each tick of a
// 1000 ms timer; a new level shows from the next tick that sets the level.
TEST(NotificationButton, FlashesTheLevelEverySecond)
{
    NotificationButton button;
    QTimer *timer = flashTimer(button);
    QSignalSpy ticks(timer, &QTimer::timeout);

    button.setFlashing(true);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), NotificationButton::FlashInterval);
    EXPECT_EQ(NotificationButton::FlashInterval, 1000);
    EXPECT_FALSE(button.property("flash").isValid()); // not before the first tick

    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(flash(button), QStringLiteral("error"));
    // Changed while "error" is showing: the property keeps "error", turns empty on the second tick
    // and takes "warning" on the third.
    button.setLevel(QStringLiteral("warning"));
    EXPECT_EQ(flash(button), QStringLiteral("error"));
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(flash(button), QString());
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(flash(button), QStringLiteral("warning"));

    // Turned off while "warning" is showing, so the empty value below can't come from a tick.
    button.setFlashing(false);
    EXPECT_EQ(flash(button), QString()); // at once
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(button.isFlashing());
}

TEST(NotificationButton, TurningOnTwiceStartsTheTimerOnce)
{
    NotificationButton button;
    QTimer *timer = flashTimer(button);
    button.setFlashing(true);
    // Below 800 means that over 200 of the 1000 ms have run; a restart would put the remaining
    // time back near 1000.
    ASSERT_TRUE(QTest::qWaitFor([timer] { return timer->remainingTime() < 800; }, 3000));
    button.setFlashing(true);
    EXPECT_LT(timer->remainingTime(), 800); // not restarted
    EXPECT_TRUE(timer->isActive());
}

TEST(NotificationButton, StyleSheetColoursTheFlash)
{
    NotificationButton button;
    button.setProperty("control", QStringLiteral("toolbutton"));
    button.setStyleSheet(Veltrane::Test::standardStyleSheet());
    button.show();
    EXPECT_EQ(button.size(), QSize(24, 24));
    // Pixel (12, 12) is the middle of the 24 x 24 button. grab() renders the widget on the spot,
    // so no paint event has to be waited for.
    const auto centre = [&button] { return button.grab().toImage().pixelColor(12, 12); };
    EXPECT_EQ(centre(), QColor(Qt::white));

    QSignalSpy ticks(flashTimer(button), &QTimer::timeout);
    button.setFlashing(true);
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(centre(), QColor(0xcc, 0x00, 0x00));
    button.setFlashing(false);
    EXPECT_EQ(centre(), QColor(Qt::white));

    button.setLevel(QStringLiteral("warning"));
    button.setFlashing(true);
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(centre(), QColor(0xe2, 0xe2, 0x00));
}
