/*
 * Shows a NotificationWidget with and without a parent and checks where it lands, how its opacity
 * moves between the start and end values, and whether the display time takes it down again. The
 * settings are made before show(), which places the popup and begins the fade. The fades are
 * polled with qWaitFor, which keeps the event loop running meanwhile.
 */
#include "qtprinters.h"
#include "support/logcapture.h"

#include "widgets/notificationwidget.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Veltrane;

// The offscreen platform warns that it cannot fade windows; the widget keeps
// the opacity all the same.
class NotificationWidgetTest : public ::testing::Test
{
protected:
    // As a fixture member it is built before each test body and destroyed after it.
    Veltrane::Test::LogCapture quiet;
};

TEST_F(NotificationWidgetTest, FadesInOverTheTopLeftOfItsParent)
{
    QWidget parent;
    parent.setGeometry(100, 50, 400, 300);
    parent.show();
    // Owned by parent, which deletes it at the end of the test.
    auto *popup = new NotificationWidget(&parent);
    popup->setText(QStringLiteral("Connection lost"));
    popup->setDisplayTime(0);
    popup->setStartOpacity(0.2);
    popup->setEndOpacity(0.8);
    popup->resize(250, 10);

    popup->show();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->isWindow());
    EXPECT_NEAR(popup->opacity(), 0.2, 0.01);
    // The width of 250 is kept while the height of 10 becomes 40.
    EXPECT_EQ(popup->geometry(), QRect(parent.mapToGlobal(QPoint(0, 0)), QSize(250, 40)));
    EXPECT_TRUE(QTest::qWaitFor([popup] { return qAbs(popup->opacity() - 0.8) < 0.01; }, 2000));

    // A display time of 0 keeps it up: no timer is left running.
    for (QTimer *timer : popup->findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(NotificationWidgetTest, WithoutParentSitsAtTheScreensBottomRight)
{
    NotificationWidget popup;
    popup.setDisplayTime(0);
    popup.resize(300, 10);
    popup.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The popup is 40 high, so 76 leaves 36 below it, the same gap as at the right. An 800 x 600
    // area at the origin gives x = 464 and y = 524.
    EXPECT_EQ(popup.geometry(),
              QRect(area.left() + area.width() - 300 - 36, area.top() + area.height() - 76, 300, 40));
}

TEST_F(NotificationWidgetTest, FadesOutAndHidesAfterTheDisplayTime)
{
    NotificationWidget popup;
    popup.setStartOpacity(0.0);
    popup.setEndOpacity(1.0);
    popup.setDisplayTime(100);
    EXPECT_DOUBLE_EQ(popup.displayTime(), 100.0);
    popup.show();
    ASSERT_TRUE(popup.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&popup] { return !popup.isVisible(); }, 5000));
    EXPECT_NEAR(popup.opacity(), 0.0, 0.01);
}
