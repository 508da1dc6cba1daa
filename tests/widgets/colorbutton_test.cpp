/*
 * Drives a ColorButton through resize, setColor and mouse clicks, and reads back the icon's size
 * and pixels, the colorChanged signal and the child colour dialog. Each test builds its own
 * button, so no state passes between them. The dialog test depends on order: the dialog goes away
 * through a deferred delete, which the test has to deliver itself before it looks.
 */
#include "qtprinters.h"

#include "widgets/colorbutton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Veltrane;

namespace {

QSize swatchSize(const ColorButton &button)
{
    // value(0) gives an invalid QSize when the icon is empty, where at(0) would assert.
    return button.icon().availableSizes().value(0);
}

} // namespace

TEST(ColorButton, SwatchIsThreeQuartersOfTheButtonUpTo15Pixels)
{
    struct Case
    {
        QSize button;
        // Three quarters of each side, truncated, then capped at 15: 40x16 gives 30 and 12, so
        // 15x12; 12x13 gives 9 and 9.75, so 9x9.
        QSize swatch;
    } cases[] = {
        {{40, 16}, {15, 12}},
        {{10, 40}, {7, 15}},
        {{24, 24}, {15, 15}},
        {{20, 20}, {15, 15}},
        {{12, 13}, {9, 9}},
    };
    for (const Case &c : cases) {
        ColorButton button(Qt::red);
        button.resize(c.button);
        // The button is hidden, so its resize event is held back until it is shown; the new swatch
        // size has to come from setColor.
        button.setColor(Qt::blue);
        EXPECT_EQ(swatchSize(button), c.swatch) << c.button.width() << "x" << c.button.height();
    }

    ColorButton tiny(Qt::red);
    tiny.resize(1, 1);
    tiny.setColor(Qt::red);
    // Three quarters of one pixel truncates to 0, which leaves no swatch to draw.
    EXPECT_TRUE(tiny.icon().isNull());
}

// A button that a layout makes smaller than it was built keeps a whole swatch.
TEST(ColorButton, SwatchFollowsTheShownButtonsSize)
{
    QWidget window;
    auto *button = new ColorButton(Qt::red, &window);
    window.show();
    // A shown widget gets its resize event at once, so no setColor is needed here.
    button->resize(40, 16);
    EXPECT_EQ(swatchSize(*button), QSize(15, 12));
    button->resize(10, 40);
    EXPECT_EQ(swatchSize(*button), QSize(7, 15));
}

TEST(ColorButton, SwatchIsTheColourInABlackFrame)
{
    ColorButton button(QColor(10, 200, 30));
    button.resize(40, 40);
    const QImage swatch = button.icon().pixmap(QSize(15, 15)).toImage();
    ASSERT_EQ(swatch.size(), QSize(15, 15));
    // In a 15x15 swatch (7, 7) is the middle; (0, 7) and (7, 14) lie on the left and bottom edges.
    EXPECT_EQ(swatch.pixelColor(7, 7), QColor(10, 200, 30));
    EXPECT_EQ(swatch.pixelColor(0, 7), QColor(Qt::black));
    EXPECT_EQ(swatch.pixelColor(7, 14), QColor(Qt::black));
}

TEST(ColorButton, SetColorAlwaysSignals)
{
    ColorButton button(Qt::red);
    QSignalSpy changed(&button, &ColorButton::colorChanged);
    // The colour is already red, yet this call must count as one of the two signals.
    button.setColor(Qt::red);
    button.setColor(QColor(1, 2, 3, 4));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QColor>(), QColor(1, 2, 3, 4));
    EXPECT_EQ(button.color(), QColor(1, 2, 3, 4));
}

TEST(ColorButton, ClickOpensAColourDialogThatSetsTheColourAndDeletesItself)
{
    QWidget window;
    auto *button = new ColorButton(QColor(0, 0, 255, 128), &window);
    window.show();
    QSignalSpy changed(button, &ColorButton::colorChanged);

    QTest::mouseClick(button, Qt::LeftButton);
    // The QPointer turns null when the dialog is destroyed, which is how the deletion is seen
    // below.
    QPointer<QColorDialog> dialog = button->findChild<QColorDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible()); // shown, not run: the click has returned
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->currentColor(), QColor(0, 0, 255, 128));

    dialog->setCurrentColor(QColor(200, 100, 0, 50));
    dialog->accept();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(button->color(), QColor(200, 100, 0, 50));
    // Deferred deletes wait for an event loop, and none runs here, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // Cancelling keeps the colour and deletes the dialog too.
    QTest::mouseClick(button, Qt::LeftButton);
    dialog = button->findChild<QColorDialog *>();
    ASSERT_TRUE(dialog);
    dialog->setCurrentColor(Qt::green);
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(button->color(), QColor(200, 100, 0, 50));
    // Still the one signal from the accepted dialog.
    EXPECT_EQ(changed.count(), 1);
}
