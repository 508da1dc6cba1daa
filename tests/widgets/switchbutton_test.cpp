/*
 * Checks a checkable button that shows one text when off and another when on, and is recoloured by
 * the style sheet. The tests change its state by setChecked(), click() and mouse events, partly
 * with signals blocked, and read back the text, the toggled signal, the size hint or a grabbed
 * pixel. The two-text constructor takes the on text first; a single text serves both states.
 */
#include "qtprinters.h"
#include "theme.h"

#include "widgets/switchbutton.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>

using namespace Veltrane;

namespace {

// Counts how often the style sheet is applied to a widget again.
class PolishCounter : public QProxyStyle
{
public:
    using QProxyStyle::polish;
    // Counts the widget overload only, and passes the call on so that the widget is still prepared
    // as usual.
    void polish(QWidget *widget) override
    {
        ++count;
        QProxyStyle::polish(widget);
    }
    int count = 0;
};

// Grabbing renders the widget without a window on screen. At the 80 x 24 the caller sets, pixel
// (4, 4) lies near the corner, clear of the centred text.
QColor backgroundOf(QWidget &widget)
{
    return widget.grab().toImage().pixelColor(4, 4);
}

} // namespace

TEST(SwitchButton, TextsFollowTheCheckedState)
{
    struct Case
    {
        SwitchButton *button;
        QString off;
        QString on;
    };
    SwitchButton plain;
    SwitchButton named(QStringLiteral("On"), QStringLiteral("Off"));
    SwitchButton single(QStringLiteral("Track"));
    // Each row lists off before on, the reverse of the constructor's order.
    const Case cases[] = {{&plain, "Disabled", "Enabled"}, {&named, "Off", "On"}, {&single, "Track", "Track"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.off.toStdString());
        EXPECT_TRUE(c.button->isCheckable());
        EXPECT_FALSE(c.button->isChecked());
        EXPECT_EQ(c.button->text(), c.off);
        c.button->setChecked(true);
        EXPECT_EQ(c.button->text(), c.on);
        c.button->setChecked(false);
        EXPECT_EQ(c.button->text(), c.off);
    }
}

TEST(SwitchButton, ClickTogglesTextAndSignals)
{
    SwitchButton button;
    button.resize(80, 24);
    QSignalSpy toggled(&button, &QAbstractButton::toggled);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(button.text(), QStringLiteral("Enabled"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.text(), QStringLiteral("Disabled"));
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggled.at(1).at(0).toBool());
}

// Panels show controller values with the switch's signals blocked.
TEST(SwitchButton, StateSetUnderASignalBlockerShowsItsText)
{
    SwitchButton button;
    QSignalSpy toggled(&button, &QAbstractButton::toggled);
    {
        // With toggled suppressed, the text cannot rely on a slot connected to it.
        const QSignalBlocker blocker(button);
        button.setChecked(true);
    }
    EXPECT_EQ(button.text(), QStringLiteral("Enabled"));
    {
        const QSignalBlocker blocker(button);
        // QAbstractButton::setChecked() is not virtual, so this call bypasses any setChecked()
        // that SwitchButton declares, and the text must follow all the same.
        static_cast<QAbstractButton &>(button).setChecked(false); // through the base
    }
    EXPECT_EQ(button.text(), QStringLiteral("Disabled"));
    {
        const QSignalBlocker blocker(button);
        button.click();
    }
    EXPECT_EQ(button.text(), QStringLiteral("Enabled"));
    EXPECT_EQ(toggled.count(), 0);
}

TEST(SwitchButton, EverySetCheckedRepolishesEvenWithoutChange)
{
    // Declared before the button so that it outlives it, since setStyle() takes no ownership.
    PolishCounter style;
    SwitchButton button;
    button.setStyle(&style);
    button.setChecked(true);
    const int afterFirst = style.count;
    EXPECT_GT(afterFirst, 0);
    // The state is already on, so toggled is not emitted; the repolish has to come from the call
    // itself.
    button.setChecked(true);
    EXPECT_GT(style.count, afterFirst);
    EXPECT_EQ(button.text(), QStringLiteral("Enabled"));
    button.setStyle(nullptr);
}

TEST(SwitchButton, StyleSheetColoursTheCheckedStateAlsoWhenBlocked)
{
    SwitchButton button;
    button.setStyleSheet(Veltrane::Test::standardStyleSheet());
    button.resize(80, 24);
    EXPECT_EQ(backgroundOf(button), QColor(0xF0, 0xF0, 0xF0));
    {
        const QSignalBlocker blocker(button);
        button.setChecked(true);
    }
    EXPECT_EQ(backgroundOf(button), QColor(0x00, 0xc1, 0x00));
    // The button is still checked, yet the disabled colour wins over the checked green.
    button.setEnabled(false);
    EXPECT_EQ(backgroundOf(button), QColor(0x80, 0x80, 0x80));
}

// A layout gives the switch room for either text, in either state, and with
// the style sheet's padding and font.
TEST(SwitchButton, SizeHintHasRoomForBothTexts)
{
    for (const bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "standard theme" : "plain");
        SwitchButton both(QStringLiteral("Recorder Enabled"), QStringLiteral("Recorder Disabled"));
        SwitchButton on(QStringLiteral("Recorder Enabled"));
        SwitchButton off(QStringLiteral("Recorder Disabled"));
        if (styled) {
            for (QWidget *w : std::initializer_list<QWidget *>{&both, &on, &off})
                w->setStyleSheet(Veltrane::Test::standardStyleSheet());
        }
        // Measured after the style sheet is set, so that its padding and font count on both sides.
        // Which text is wider depends on the font, hence the maximum.
        const int wider = qMax(on.sizeHint().width(), off.sizeHint().width());
        EXPECT_EQ(both.sizeHint().width(), wider);
        both.setChecked(true);
        EXPECT_EQ(both.sizeHint().width(), wider);
        // A state not known shows a dash, in room for either text.
        both.setText(QStringLiteral("\u2013"));
        EXPECT_EQ(both.sizeHint().width(), wider);
    }
    // One text: a push button's hint.
    SwitchButton single(QStringLiteral("Trigger"));
    QPushButton plain(QStringLiteral("Trigger"));
    EXPECT_EQ(single.sizeHint(), plain.sizeHint());
}

TEST(SwitchButton, EnterInADialogNeverTogglesIt)
{
    // The switch comes first in the dialog, where it would be the button that
    // Enter presses; Enter in the field goes to the dialog's own button.
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *button = new SwitchButton(&dialog);
    auto *field = new QLineEdit(&dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    layout->addWidget(button);
    layout->addWidget(field);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QSignalSpy toggled(button, &QAbstractButton::toggled);
    EXPECT_FALSE(button->autoDefault());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A dialog picks its default button from the autoDefault ones when it is shown, so this is
    // read only once the window is exposed.
    EXPECT_FALSE(button->isDefault());
    // The line edit leaves Return unaccepted, so it travels up to the dialog, which clicks its
    // default button. The result becomes Accepted only through OK, the one button connected to
    // accept().
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
