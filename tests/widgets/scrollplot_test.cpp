#include "qtprinters.h"

#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMetaMethod>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace Veltrane;

namespace {

constexpr double T = 1.7e9; // seconds since the epoch

QCustomPlot *inner(ScrollPlot &plot)
{
    return plot.findChild<QCustomPlot *>();
}

// Points at keys from..to (step 1 s) of value f(key - T).
QSharedPointer<QCPGraphDataContainer> series(double from, double to,
                                             const std::function<double(double)> &f)
{
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    for (double key = from; key <= to; key += 1)
        data->add(QCPGraphData(key, f(key - T)));
    return data;
}

QSharedPointer<QCPGraphDataContainer> empty()
{
    return QSharedPointer<QCPGraphDataContainer>::create();
}

struct Plot
{
    explicit Plot(int graphs = 3)
    {
        for (int i = 0; i < graphs; ++i)
            plot.addGraph(QStringLiteral("g%1").arg(i), QColor::fromHsv(40 * i, 255, 255));
    }
    QCPRange keys() { return inner(plot)->xAxis->range(); }
    QCPRange values() { return inner(plot)->yAxis->range(); }

    ScrollPlot plot{QStringLiteral("Track Error"), QStringLiteral("Error [°]")};
};

void expectRange(const QCPRange &range, double lower, double upper)
{
    EXPECT_NEAR(range.lower, lower, 1e-6);
    EXPECT_NEAR(range.upper, upper, 1e-6);
}

} // namespace

TEST(ScrollPlot, SetUp)
{
    ScrollPlot plot(QStringLiteral("Motion"), QStringLiteral("Velocity [°/s]"));
    QCustomPlot *p = inner(plot);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(plot.metaObject()->className(), QByteArray("Veltrane::ScrollPlot"));
    EXPECT_NE(p->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>(), nullptr);
    EXPECT_TRUE(p->xAxis2->visible());
    EXPECT_TRUE(p->yAxis2->visible());
    EXPECT_EQ(p->yAxis->label(), QStringLiteral("Velocity [°/s]"));
    expectRange(p->yAxis->range(), -1, 1);
    EXPECT_TRUE(p->legend->visible());
    EXPECT_EQ(p->legend->selectableParts(), QCPLegend::spItems);
    auto *title = qobject_cast<QCPTextElement *>(p->plotLayout()->element(0, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Motion"));
    EXPECT_EQ(title->font().family(), QStringLiteral("sans"));
    EXPECT_EQ(title->font().pointSize(), 10);
    EXPECT_EQ(plot.plotDuration(), 30);

    // The slots in their order.
    QStringList methods;
    for (int i = plot.metaObject()->methodOffset(); i < plot.metaObject()->methodCount(); ++i)
        methods << QString::fromLatin1(plot.metaObject()->method(i).methodSignature());
    EXPECT_EQ(methods, QStringList({"clear()", "setPlotDuration(double)", "plot()",
                                  "newData(double,double,int)", "newData(double,double)"}));

    // Top and right axes follow bottom and left.
    p->xAxis->setRange(5, 9);
    p->yAxis->setRange(-3, 4);
    expectRange(p->xAxis2->range(), 5, 9);
    expectRange(p->yAxis2->range(), -3, 4);

    plot.addGraph(QStringLiteral("Azimuth"), Qt::red);
    ASSERT_EQ(p->graphCount(), 1);
    EXPECT_EQ(p->graph(0)->name(), QStringLiteral("Azimuth"));
    EXPECT_EQ(p->graph(0)->pen().color(), QColor(Qt::red));
}

TEST(ScrollPlot, WindowEndsAtTheLastKeyAndValuesFollowThePreviousWindow)
{
    Plot p;
    // 40 s of data: values rise with time, the third graph lies lowest.
    p.plot.setData(0, series(T - 40, T, [](double t) { return t; }));
    p.plot.setData(1, series(T - 40, T, [](double t) { return t / 2; }));
    p.plot.setData(2, series(T - 40, T, [](double t) { return t - 5; }));

    p.plot.plot(); // nothing was visible yet: graph 0 gives 0 to 0
    expectRange(p.keys(), T - 30, T);
    expectRange(p.values(), -0.1, 0.1);

    p.plot.plot(); // from the window t - 30 to t
    expectRange(p.keys(), T - 30, T);
    expectRange(p.values(), -35 - 0.1, 0 + 0.1);
}

TEST(ScrollPlot, ValueRangeCases)
{
    struct Case
    {
        const char *name;
        QSharedPointer<QCPGraphDataContainer> g0, g1;
        double lower, upper;
    };
    const Case cases[] = {
        {"graph 1 without points: graph 0 alone", series(T - 20, T, [](double t) { return 2 + t / 10; }),
         empty(), 2 - 2 - 0.1, 2 + 0.1},
        {"graph 1 with points only outside the window",
         series(T - 20, T, [](double t) { return 2 + t / 10; }),
         series(T - 100, T - 50, [](double) { return 500.0; }), -0.1, 2.1},
        {"graph 0 with nothing visible contributes 0 to 0",
         series(T + 100, T + 110, [](double) { return 3.0; }),
         series(T - 20, T, [](double t) { return t < -10 ? 5.0 : 7.0; }), -0.1, 7.1},
        {"gaps (NaN) are no values", series(T - 20, T, [](double) { return 1.0; }),
         series(T - 20, T, [](double t) { return t < -10 ? std::nan("") : 4.0; }), 0.9, 4.1},
        {"infinite samples are no values", series(T - 20, T, [](double t) { return t == -5 ? HUGE_VAL : 1.0; }),
         series(T - 20, T, [](double t) { return t == -3 ? -HUGE_VAL : 2.0; }), 0.9, 2.1},
        {"nor are samples no axis can span", series(T - 20, T, [](double t) { return t == -5 ? 1e300 : 1.0; }),
         series(T - 20, T, [](double t) { return t == -3 ? -1e250 : 2.0; }), 0.9, 2.1},
        {"a graph of gaps only is left out", series(T - 20, T, [](double) { return 1.0; }),
         series(T - 20, T, [](double) { return std::nan(""); }), 0.9, 1.1},
        {"points on the window's edges count",
         series(T - 30, T, [](double t) { return t == -30 ? -6.0 : t == 0 ? 9.0 : 0.0; }), empty(), -6.1, 9.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Plot p(2);
        inner(p.plot)->xAxis->setRange(T - 30, T);
        p.plot.setData(0, c.g0);
        p.plot.setData(1, c.g1);
        p.plot.plot();
        expectRange(p.values(), c.lower, c.upper);
    }
}

TEST(ScrollPlot, EmptyGraphZeroLeavesTheTimeAxisAlone)
{
    Plot p(2);
    inner(p.plot)->xAxis->setRange(100, 200);
    p.plot.setData(1, series(T - 5, T, [](double) { return 1.0; }));
    p.plot.plot();
    expectRange(p.keys(), 100, 200);

    // Without graphs plot and clear do nothing harmful.
    ScrollPlot bare(QStringLiteral("Bare"), QStringLiteral("y"));
    inner(bare)->xAxis->setRange(1, 2);
    bare.plot();
    bare.clear();
    bare.newData(1, 1);
    expectRange(inner(bare)->xAxis->range(), 1, 2);
}

// A time axis over no data (before the first point, once the history was
// emptied) shows no times: neither 1970's nor those of the last window.
TEST(ScrollPlot, TimesAreLabelledOnlyOverData)
{
    Plot p;
    QCustomPlot *q = inner(p.plot);
    EXPECT_FALSE(q->xAxis->tickLabels());
    p.plot.plot();
    EXPECT_FALSE(q->xAxis->tickLabels());

    auto shared = series(T - 5, T, [](double) { return 1.0; });
    p.plot.setData(0, shared);
    p.plot.plot();
    EXPECT_TRUE(q->xAxis->tickLabels());

    // Data of the other graphs alone labels nothing either.
    p.plot.setData(1, series(T - 5, T, [](double) { return 2.0; }));
    shared->clear();
    p.plot.plot();
    EXPECT_FALSE(q->xAxis->tickLabels());
    expectRange(p.keys(), T - 30, T);
    EXPECT_FALSE(q->xAxis2->tickLabels());
}

TEST(ScrollPlot, SetDataIgnoresIndexesThatNameNoGraph)
{
    Plot p;
    auto shared = series(T - 5, T, [](double) { return 1.0; });
    p.plot.setData(1, shared);
    for (int index : {5, 3, -1})
        p.plot.setData(index, series(T, T, [](double) { return 9.0; }));
    QCustomPlot *q = inner(p.plot);
    EXPECT_EQ(q->graph(1)->data(), shared); // shared, not copied
    EXPECT_TRUE(q->graph(0)->data()->isEmpty());
    EXPECT_TRUE(q->graph(2)->data()->isEmpty());
}

TEST(ScrollPlot, NewDataAppendsAndTrimsToTheWindow)
{
    Plot p;
    auto shared = series(60, 99, [](double) { return 0.0; });
    p.plot.setData(0, shared);
    p.plot.newData(100.0, 4.0);
    ASSERT_EQ(shared->size(), 31);
    EXPECT_EQ(shared->constBegin()->key, 70.0);
    EXPECT_EQ((shared->constEnd() - 1)->key, 100.0);
    EXPECT_EQ((shared->constEnd() - 1)->value, 4.0);

    // To another graph; an index equal to the graph count does nothing.
    p.plot.newData(1.0, 2.0, 2);
    EXPECT_EQ(inner(p.plot)->graph(2)->data()->size(), 1);
    p.plot.newData(1.0, 2.0, 3);
    p.plot.newData(1.0, 2.0, -1);
    EXPECT_EQ(shared->size(), 31);

    // A shorter window trims at the next point and shows at the next plot.
    p.plot.setPlotDuration(12.9);
    EXPECT_EQ(p.plot.plotDuration(), 12);
    p.plot.newData(101.0, 0.0);
    EXPECT_EQ(shared->constBegin()->key, 89.0);
    p.plot.plot();
    expectRange(p.keys(), 89, 101);
}

TEST(ScrollPlot, ClearEmptiesGraphZerosSharedContainer)
{
    Plot p;
    auto first = series(0, 10, [](double) { return 1.0; });
    auto second = series(0, 10, [](double) { return 1.0; });
    p.plot.setData(0, first);
    p.plot.setData(1, second);
    p.plot.clear();
    EXPECT_TRUE(first->isEmpty());
    EXPECT_EQ(second->size(), 11);
}

// A strip too low for its value label draws the label smaller, not cut at
// both ends; one tall enough keeps the plot's font.
TEST(ScrollPlot, ValueLabelFitsAlongItsAxis)
{
    ScrollPlot plot(QStringLiteral("Azimuth Velocity"), QStringLiteral("Velocity [degrees/sec]"));
    plot.addGraph(QStringLiteral("Command"), Qt::red);
    QCustomPlot *p = inner(plot);
    const double font = p->font().pointSizeF();
    const auto labelLength = [p] { return QFontMetricsF(p->yAxis->labelFont()).horizontalAdvance(p->yAxis->label()); };

    plot.resize(400, 600);
    plot.show();
    QCoreApplication::processEvents();
    p->replot(); // lays the axis rectangle out
    plot.plot();
    EXPECT_EQ(p->yAxis->labelFont().pointSizeF(), font);

    plot.resize(400, 200);
    QCoreApplication::processEvents();
    p->replot();
    plot.plot();
    ASSERT_LT(p->axisRect()->height(), QFontMetricsF(p->font()).horizontalAdvance(p->yAxis->label()));
    EXPECT_LT(p->yAxis->labelFont().pointSizeF(), font);
    EXPECT_GE(p->yAxis->labelFont().pointSizeF(), 6);
    if (p->yAxis->labelFont().pointSizeF() > 6) {
        EXPECT_LE(labelLength(), p->axisRect()->height());
    }
}

TEST(ScrollPlot, TitleAndLegendSizesFollowTheirTextAndFont)
{
    Plot p(1);
    QCustomPlot *q = inner(p.plot);
    auto *title = qobject_cast<QCPTextElement *>(q->plotLayout()->element(0, 0));
    ASSERT_TRUE(title);
    auto *item = qobject_cast<QCPPlottableLegendItem *>(q->legend->item(0));
    ASSERT_TRUE(item);
    QCPGraph *graph = q->graph(0);
    // The size hints, public on the layout element.
    auto hints = [](const QCPLayoutElement &element) {
        return std::make_pair(element.minimumOuterSizeHint(), element.maximumOuterSizeHint());
    };

    // What the library's own elements measure for the same text and font.
    auto titleAsMeasured = [&] {
        QCPTextElement reference(q, title->text(), title->font());
        return hints(reference);
    };
    auto itemAsMeasured = [&] {
        QCPPlottableLegendItem reference(q->legend, graph);
        reference.setFont(item->font());
        return hints(reference);
    };
    struct Change
    {
        const char *name;
        std::function<void()> apply;
        bool grows; // the width or height must grow
    };
    const Change changes[] = {
        {"nothing", [] {}, false},
        {"a longer title", [&] { title->setText(QStringLiteral("A much longer title than before")); }, true},
        {"a larger title font", [&] { title->setFont(QFont(QStringLiteral("sans"), 24)); }, true},
        {"a longer graph name", [&] { graph->setName(QStringLiteral("A much longer graph name")); }, true},
        {"a larger legend font", [&] { item->setFont(QFont(QStringLiteral("sans"), 20)); }, true},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const QSize titleBefore = hints(*title).first;
        const QSize itemBefore = hints(*item).first;
        change.apply();
        p.plot.plot();
        EXPECT_EQ(hints(*title), titleAsMeasured());
        EXPECT_EQ(hints(*item).first, itemAsMeasured().first);
        const QSize titleAfter = hints(*title).first;
        const QSize itemAfter = hints(*item).first;
        const bool grew = titleAfter.width() > titleBefore.width() || titleAfter.height() > titleBefore.height()
            || itemAfter.width() > itemBefore.width() || itemAfter.height() > itemBefore.height();
        EXPECT_EQ(grew, change.grows);
    }
}

TEST(ScrollPlot, ScreenShowsThePlotAsDrawnOntoItsBackground)
{
    // Dense graphs, the legend, the title and the axes, as the views show
    // them; the plot painted to the screen is compared with the same plot
    // drawn straight onto its background, after each change the kept sizes
    // or labels must follow.
    Plot p(3);
    for (int g = 0; g < 3; ++g) {
        auto data = QSharedPointer<QCPGraphDataContainer>::create();
        for (int i = 0; i <= 3000; ++i)
            data->add(QCPGraphData(T + i * 0.01, std::sin(i * 0.011 + g) + 0.2 * std::sin(i * 1.3 * (g + 1))));
        p.plot.setData(g, data);
    }
    p.plot.resize(640, 320);
    p.plot.show();
    QCustomPlot *q = inner(p.plot);
    auto *title = qobject_cast<QCPTextElement *>(q->plotLayout()->element(0, 0));
    ASSERT_TRUE(title);
    // Tick labels kept as pictures are placed on whole pixels, those drawn
    // for the comparison where they fall: both drawn as text.
    q->setPlottingHint(QCP::phCacheLabels, false);
    // Drawn straight, the library strokes each line as one polyline through
    // unrounded points; onto its buffers, segment by segment between points
    // rounded to pixels. Both the same way here, and through the library's
    // sampled points, where both painters colour the same pixels: the lines
    // are the pixel tests' business.
    q->setPlottingHint(QCP::phFastPolylines, false);
    for (int g = 0; g < q->graphCount(); ++g)
        q->graph(g)->setAdaptiveSampling(true);

    struct Change
    {
        const char *name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"first paint", [] {}},
        {"a new title", [&] { title->setText(QStringLiteral("Another Title")); }},
        {"a title colour", [&] { title->setTextColor(Qt::darkGreen); }},
        {"a larger size", [&] { p.plot.resize(700, 360); }},
        {"a new axis label", [&] { q->yAxis->setLabel(QStringLiteral("Elevation Error [°]")); }},
        {"a new graph name", [&] { q->graph(1)->setName(QStringLiteral("Renamed Graph")); }},
        {"an axis label colour", [&] { q->yAxis->setLabelColor(Qt::darkBlue); }},
        {"a low plot", [&] { p.plot.resize(700, 90); }},
        {"another background", [&] { q->setBackground(QBrush(QColor(230, 240, 250))); }},
        {"white again", [&] { q->setBackground(QBrush(Qt::white)); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        QCoreApplication::processEvents();
        p.plot.plot();
        const QImage shown = q->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The library's own background is white.
        QPixmap drawn(q->size());
        drawn.fill(Qt::white);
        {
            QCPPainter painter(&drawn);
            q->toPainter(&painter, q->width(), q->height());
        }
        const QImage expected = drawn.toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), expected.size());
        int differing = 0;
        int largest = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                differing += d > 0;
                largest = std::max(largest, d);
            }
        }
        // The screen blends the library's paint buffer over the background
        // it fills: the same within rounding.
        EXPECT_LE(largest, 2) << differing << " pixels differ";
    }
}

// Samples beyond any pixel (infinite, 1e300) or without a number, among
// dense ones: the first drawn as spikes to the far edge, the others left
// out, the rest of the line as ever.
TEST(ScrollPlot, ExtremeSamplesDrawToTheEdgeAndTheRestOfTheLine)
{
    Plot p(1);
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    const double extreme[] = {HUGE_VAL, -HUGE_VAL, 1e300, -1e300, std::nan("")};
    for (int i = 0; i <= 3000; ++i)
        data->add(QCPGraphData(T + i * 0.01, i % 500 == 250 ? extreme[(i / 500) % 5] : std::sin(i * 0.01)));
    p.plot.setData(0, data);
    p.plot.resize(600, 300);
    p.plot.show();
    QCoreApplication::processEvents();
    p.plot.plot();
    p.plot.plot();
    // The value axis follows the samples an axis can span alone.
    EXPECT_LT(p.values().upper, 1.2);
    EXPECT_GT(p.values().lower, -1.2);
    const QImage image = p.plot.grab().toImage();
    const QRect area = inner(p.plot)->axisRect()->rect();
    const auto isPen = [&image](int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
    };
    int inked = 0;
    for (int x = area.left() + 8; x < area.right() - 8; ++x) {
        bool found = false;
        for (int y = area.top(); y <= area.bottom() && !found; ++y)
            found = isPen(x, y);
        inked += found;
    }
    EXPECT_GT(inked, (area.width() - 16) * 9 / 10);

    // Each sample beyond the axis reaches the edge it lies beyond, just
    // inside the axis line; the line itself keeps 10 pixels off both.
    for (int i = 250; i <= 3000; i += 500) {
        const double value = extreme[(i / 500) % 5];
        if (std::isnan(value))
            continue;
        SCOPED_TRACE(value);
        const int x = qRound(inner(p.plot)->xAxis->coordToPixel(T + i * 0.01));
        const int y = value > 0 ? area.top() + 2 : area.bottom() - 2;
        EXPECT_TRUE(isPen(x - 1, y) || isPen(x, y) || isPen(x + 1, y)) << "column " << x << ", row " << y;
    }
}
