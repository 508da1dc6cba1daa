// Guarded combo and spin boxes: keys and wheel turns over the closed box
// change nothing and report nothing; a pick in the open list is the one
// choice; the wheel goes on to the widget below.
#include "qtprinters.h"

#include "widgets/deliberatechoice.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

using namespace Veltrane;

namespace {

// A wheel turn over widget; true when the widget took it, false when it
// left it to the widget below (the platform's turn goes on to the parents).
bool turnWheel(QWidget *widget, int steps)
{
    const QPoint at = widget->rect().center();
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

class DeliberateChoiceTest : public ::testing::Test
{
protected:
    DeliberateChoiceTest()
    {
        auto *layout = new QVBoxLayout(&host);
        box = new QComboBox(&host);
        for (const char *name : {"Radar", "Mission", "Beacon", "Telemetry"})
            box->addItem(QLatin1String(name));
        layout->addWidget(box);
        spin = new QDoubleSpinBox(&host);
        spin->setRange(0, 100);
        spin->setValue(50);
        layout->addWidget(spin);
        DeliberateChoice::guard(box);
        DeliberateChoice::guard(spin);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        box->setCurrentIndex(1);
    }

    ~DeliberateChoiceTest() override { box->hidePopup(); }

    bool waitForList(bool open)
    {
        return QTest::qWaitFor([&] { return box->view()->isVisible() == open; }, 5000);
    }

    QWidget host;
    QComboBox *box = nullptr;
    QDoubleSpinBox *spin = nullptr;
};

} // namespace

TEST_F(DeliberateChoiceTest, KeysAndWheelOverTheClosedBoxChangeNothing)
{
    QSignalSpy activated(box, QOverload<int>::of(&QComboBox::activated));
    QSignalSpy changed(box, QOverload<int>::of(&QComboBox::currentIndexChanged));
    box->setFocus();

    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
    } keys[] = {
        {Qt::Key_Down, Qt::NoModifier, false}, {Qt::Key_Down, Qt::NoModifier, true},
        {Qt::Key_Up, Qt::NoModifier, false},   {Qt::Key_Up, Qt::AltModifier, false},
        {Qt::Key_PageDown, Qt::NoModifier, false}, {Qt::Key_PageUp, Qt::NoModifier, false},
        {Qt::Key_End, Qt::NoModifier, false},  {Qt::Key_Home, Qt::NoModifier, false},
        {Qt::Key_Left, Qt::NoModifier, false}, {Qt::Key_Right, Qt::NoModifier, false},
        {Qt::Key_T, Qt::NoModifier, false},    {Qt::Key_B, Qt::ShiftModifier, false},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(int(k.key));
        QTest::keyEvent(QTest::Press, box, k.key, k.modifiers);
        for (int i = 0; k.autoRepeat && i < 5; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, k.key, k.modifiers, QString(), true);
            QApplication::sendEvent(box, &repeat);
        }
        QTest::keyEvent(QTest::Release, box, k.key, k.modifiers);
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_FALSE(box->view()->isVisible());
    }
    // Typed as text: a letter selects nothing either.
    QTest::keyClicks(box, QStringLiteral("bt"));
    EXPECT_FALSE(turnWheel(box, -1));
    EXPECT_FALSE(turnWheel(box, 2));

    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(DeliberateChoiceTest, APickInTheOpenListIsTheOneChoice)
{
    QSignalSpy activated(box, QOverload<int>::of(&QComboBox::activated));
    box->setFocus();

    // Space opens the list; moving in it chooses nothing, Enter picks.
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(waitForList(true));
    QAbstractItemView *list = box->view();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(activated.count(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitForList(false));
    EXPECT_EQ(box->currentIndex(), 3);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 3);

    // Alt+Down opens it too; Escape closes it without a choice.
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(waitForList(true));
    QTest::keyClick(box->view(), Qt::Key_Escape);
    ASSERT_TRUE(waitForList(false));
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(DeliberateChoiceTest, SpinBoxTakesNoWheelTurnButItsKeys)
{
    QSignalSpy changed(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    EXPECT_FALSE(turnWheel(spin, 3));
    spin->setFocus();
    EXPECT_FALSE(turnWheel(spin, -1));
    EXPECT_EQ(spin->value(), 50);
    EXPECT_EQ(changed.count(), 0);

    // Typing and stepping in the field are the operator's edit.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), 51);
}
