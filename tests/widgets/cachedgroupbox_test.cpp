#include "pixels.h"
#include "qtprinters.h"

#include "widgets/cachedgroupbox.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// A see-through child that paints a small square where it is told.
class Marker : public QWidget
{
public:
    using QWidget::QWidget;

    void moveSquare(const QPoint &to)
    {
        update(square());
        m_at = to;
        update(square());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(230, 60, 40));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(square());
    }

private:
    QRect square() const { return QRect(m_at, QSize(12, 12)); }
    QPoint m_at{4, 4};
};

} // namespace

// The frame and title are copied from a kept picture, and not at all where
// a repaint under a child reaches none of them: the screen still shows what
// a full paint of the window shows, as the child's squares move inside the
// frame and across it.
TEST(CachedGroupBox, ScreenShowsTheFrameAsAFullPaintDoes)
{
    for (const QString &sheet : {QString(), QStringLiteral("QGroupBox { background: #2a3b4c; border: 2px solid #8899aa;"
                                                            " margin-top: 14px; } QGroupBox::title { color: #ddeeff; }")}) {
        SCOPED_TRACE(sheet.isEmpty() ? "style" : "style sheet");
        QWidget window;
        window.setAutoFillBackground(true);
        window.setStyleSheet(sheet);
        auto *box = new CachedGroupBox(QStringLiteral("Azimuth"), &window);
        box->setGeometry(10, 10, 260, 200);
        // One child inside the frame, one laid over it and the title.
        auto *inside = new Marker(box);
        inside->setGeometry(30, 40, 200, 140);
        auto *across = new Marker(&window);
        across->setGeometry(0, 0, 280, 220);
        window.resize(280, 220);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(settlesToFullPaint(window));

        const QPoint steps[] = {{20, 30}, {60, 80}, {150, 100}, {180, 120}};
        for (const QPoint &at : steps) {
            inside->moveSquare(at);
            EXPECT_TRUE(settlesToFullPaint(window));
        }
        // Over the title, the frame's corners and edges.
        const QPoint over[] = {{20, 8}, {12, 12}, {262, 100}, {100, 205}, {40, 12}};
        for (const QPoint &at : over) {
            across->moveSquare(at);
            EXPECT_TRUE(settlesToFullPaint(window));
        }
        // A new title and size draw a new picture.
        box->setTitle(QStringLiteral("Elevation, a longer title"));
        box->resize(240, 180);
        EXPECT_TRUE(settlesToFullPaint(window));
        across->moveSquare(QPoint(60, 8));
        EXPECT_TRUE(settlesToFullPaint(window));
    }
}
