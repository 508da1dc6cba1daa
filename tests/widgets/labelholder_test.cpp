#include "qtprinters.h"

#include "widgets/labelholder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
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

// A window with a held label above a plain one, in the same column.
struct Window
{
    Window()
    {
        held->setAlignment(Qt::AlignCenter);
        plain->setAlignment(Qt::AlignCenter);
        auto *grid = new QGridLayout(&window);
        grid->addWidget(holder, 0, 0);
        grid->addWidget(plain, 1, 0);
        grid->addWidget(new QPushButton(QStringLiteral("a button wider than the values")), 2, 0);
        window.show();
    }

    QWidget window;
    QPointer<QLabel> held = new QLabel(QStringLiteral("118.2"));
    QPointer<LabelHolder> holder = new LabelHolder(held);
    QPointer<QLabel> plain = new QLabel(QStringLiteral("118.2"));
};

} // namespace

TEST(LabelHolder, HeldLabelSitsWhereAPlainOneWould)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    EXPECT_EQ(w.held->parentWidget(), w.holder.data());
    EXPECT_EQ(w.holder->sizePolicy(), w.plain->sizePolicy());
    EXPECT_EQ(w.held->size(), w.plain->size());
    EXPECT_EQ(w.held->mapTo(&w.window, QPoint()).x(), w.plain->mapTo(&w.window, QPoint()).x());
    EXPECT_EQ(w.held->grab().toImage(), w.plain->grab().toImage());
}

TEST(LabelHolder, NewTextLaysTheWindowOutOnlyWhenTheSizeHintsChange)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QApplication::processEvents();
    LayoutRequests requests(&w.window);
    LayoutRequests holderRequests(w.holder);

    // The same characters in another order: as wide as before. Not even
    // the holder is asked for a pass.
    w.held->setText(QStringLiteral("112.8"));
    QApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(holderRequests.count, 0);
    EXPECT_EQ(w.held->text(), QStringLiteral("112.8"));

    // A plain label in the layout asks for a pass on every new text.
    w.plain->setText(QStringLiteral("112.8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count > 0; }, 2000));

    // A text that needs more room: the window makes it.
    const QString longer = QStringLiteral("a value far longer than the button beside it");
    w.held->setText(longer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.held->width() >= w.held->sizeHint().width(); }, 2000));
    EXPECT_EQ(w.held->size(), w.holder->size());
}
