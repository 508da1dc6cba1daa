#include "qtprinters.h"

#include "widgets/valuelabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

using namespace Veltrane;

namespace {

// Counts the layout passes a widget is asked for.
class LayoutRequests : public QObject
{
public:
    explicit LayoutRequests(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

// A window with a value label beside a plain one, each in a column of its
// own above a narrow button, the label setting the column's width.
struct Window
{
    Window()
    {
        value->setAlignment(Qt::AlignCenter);
        plain->setAlignment(Qt::AlignCenter);
        auto *grid = new QGridLayout(&window);
        grid->addWidget(value, 0, 0);
        grid->addWidget(plain, 0, 1);
        for (int column : {0, 1}) {
            auto *button = new QPushButton(QStringLiteral("."));
            button->setFixedWidth(12);
            grid->addWidget(button, 1, column);
        }
        window.show();
    }

    // Both labels' texts, laid out.
    void show(const QString &text)
    {
        value->setValue(text);
        plain->setText(text);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QWidget window;
    QPointer<ValueLabel> value = new ValueLabel(QStringLiteral("0"));
    QPointer<QLabel> plain = new QLabel(QStringLiteral("0"));
};

} // namespace

TEST(ValueLabel, KeepsTheRoomOfItsWidestValue)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    // The widest text shown so far, by the width the font gives.
    const QFontMetrics metrics(w.value->font());
    QString widest;
    for (const char *step : {"7.5", "85.2", "118.2", "7.5", "-43.8", "1.1"}) {
        const QString text = QString::fromLatin1(step);
        SCOPED_TRACE(step);
        if (widest.isEmpty() || metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest))
            widest = text;
        w.show(widest);
        const QSize room = w.plain->size();
        w.show(text);
        EXPECT_EQ(w.value->size(), room);
        EXPECT_EQ(w.value->text(), text);
    }
    // Where it has just the room its text needs, it looks as a plain label.
    w.show(QStringLiteral("-8888.88"));
    EXPECT_EQ(w.value->grab().toImage(), w.plain->grab().toImage());
}

TEST(ValueLabel, ANewValueNoWiderAsksForNoLayoutPass)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.show(QStringLiteral("118.2"));
    LayoutRequests requests(&w.window);

    // A value the font gives no more width than the one shown.
    const QFontMetrics metrics(w.value->font());
    QString narrower;
    for (const char *candidate : {"112.8", "111.8", "11.8", "1.1"}) {
        if (metrics.horizontalAdvance(QString::fromLatin1(candidate)) <= metrics.horizontalAdvance(QStringLiteral("118.2"))) {
            narrower = QString::fromLatin1(candidate);
            break;
        }
    }
    ASSERT_FALSE(narrower.isEmpty());
    w.value->setValue(narrower);
    QApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(w.value->text(), narrower);

    // A plain label asks for a pass at every new text.
    w.plain->setText(narrower);
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count > 0; }, 2000));

    // A value that needs more room gets it.
    w.value->setValue(QStringLiteral("1128.8"));
    w.plain->setText(QStringLiteral("1128.8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.value->width() == w.plain->width(); }, 2000));
}

TEST(ValueLabel, AHiddenLabelTakesItsSizeWhenItShows)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.show(QStringLiteral("1.0"));
    w.value->hide();
    w.value->setValue(QStringLiteral("-100.0"));
    w.plain->setText(QStringLiteral("-100.0"));
    w.value->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.value->width() == w.plain->width(); }, 2000));
}

TEST(ValueLabel, AValueShownBeforeALargerFontTakesTheRoomTheNewFontGives)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.show(QStringLiteral("-100.0"));
    w.show(QStringLiteral("1.0"));
    QFont larger = w.value->font();
    larger.setPixelSize(3 * QFontMetrics(larger).height());
    w.value->setFont(larger);
    w.plain->setFont(larger);
    QApplication::processEvents();
    // Measured before with the smaller font: its room is taken again.
    w.show(QStringLiteral("-100.0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.value->width() == w.plain->width(); }, 2000));
    EXPECT_EQ(w.value->text(), QStringLiteral("-100.0"));
}
