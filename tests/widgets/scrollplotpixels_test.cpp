// The strip chart's lines, pixel by pixel, against the library's own graph
// of the same data, on screens of device pixel ratio 1, 1.5 and 2. Runs on
// three X screens of those scales (see onthreescreens.sh).
#include "qtprinters.h"

#include "support/logcapture.h"
#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Veltrane;
using Veltrane::Test::LogCapture;

namespace {

constexpr double T = 1.7e9; // seconds since the epoch
const QColor Pen(200, 0, 0);

QCustomPlot *inner(ScrollPlot &plot)
{
    return plot.findChild<QCustomPlot *>();
}

QScreen *screenOfRatio(double ratio)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (qFuzzyCompare(screen->devicePixelRatio(), ratio))
            return screen;
    }
    return nullptr;
}

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// A top-level window on the given screen.
void showOn(QWidget &widget, QScreen *screen, const QSize &size)
{
    widget.resize(size);
    widget.winId();
    widget.windowHandle()->setScreen(screen);
    widget.move(screen->geometry().topLeft() + QPoint(20, 20));
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

using Points = std::vector<std::pair<double, double>>; // key, value

// A strip chart drawing one series with its graph, and the library's own
// graph of the same container in the same pen, shown one at a time: at a
// ratio of 1 the library's line through every point, which the chart's
// columns colour; at any other ratio the library's graph as it draws by
// default (adaptive sampling), which the chart's graph is there.
struct Chart
{
    explicit Chart(QScreen *screen, const QSize &size = QSize(600, 300))
    {
        plot.addGraph(QStringLiteral("drawn"), Pen);
        plot.setData(0, data);
        QCustomPlot *q = inner(plot);
        reference = q->addGraph();
        reference->setPen(QPen(Pen));
        reference->setAntialiased(false);
        reference->setData(data);
        // The legend would cover the lines in its corner.
        q->legend->setVisible(false);
        showOn(plot, screen, size);
    }

    void add(const Points &points)
    {
        for (const auto &[key, value] : points)
            data->add(QCPGraphData(key, value));
    }

    // The plot as the screen shows it, with only the given graph.
    QImage shown(QCPGraph *graph)
    {
        QCustomPlot *q = inner(plot);
        q->graph(0)->setVisible(graph == q->graph(0));
        reference->setVisible(graph == reference);
        q->replot();
        return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage drawn() { return shown(inner(plot)->graph(0)); }
    QImage library()
    {
        reference->setAdaptiveSampling(inner(plot)->bufferDevicePixelRatio() != 1);
        return shown(reference);
    }

    // The axis rect in device pixels.
    QRect area(const QImage &image) const
    {
        const QRect logical = const_cast<ScrollPlot &>(plot).findChild<QCustomPlot *>()->axisRect()->rect();
        const double ratio = image.devicePixelRatioF();
        return QRect(QPoint(int(std::ceil(logical.left() * ratio)), int(std::ceil(logical.top() * ratio))),
                     QPoint(int(std::floor((logical.right() + 1) * ratio)) - 1,
                            int(std::floor((logical.bottom() + 1) * ratio)) - 1));
    }

    QSharedPointer<QCPGraphDataContainer> data = QSharedPointer<QCPGraphDataContainer>::create();
    ScrollPlot plot{QStringLiteral("Lines"), QStringLiteral("Value")};
    QCPGraph *reference = nullptr;
};

bool isPen(QRgb pixel)
{
    return qRed(pixel) == Pen.red() && qGreen(pixel) == Pen.green() && qBlue(pixel) == Pen.blue();
}

// The rows of each device pixel column of the axis rect that the pen
// coloured, as a string of 0 and 1 per column.
std::vector<std::string> penColumns(const QImage &image, const QRect &area)
{
    std::vector<std::string> columns;
    for (int x = area.left(); x <= area.right(); ++x) {
        std::string column;
        for (int y = area.top(); y <= area.bottom(); ++y)
            column += isPen(image.pixel(x, y)) ? '1' : '0';
        columns.push_back(column);
    }
    return columns;
}

// The columns whose pen pixels differ between the chart's graph and the
// library's, with the first few described.
std::string compareColumns(Chart &chart, int *differing, int *inked)
{
    const QImage drawn = chart.drawn();
    const QImage library = chart.library();
    EXPECT_EQ(drawn.size(), library.size());
    EXPECT_EQ(drawn.devicePixelRatioF(), library.devicePixelRatioF());
    const QRect area = chart.area(library);
    const std::vector<std::string> a = penColumns(drawn, area);
    const std::vector<std::string> b = penColumns(library, area);
    *differing = 0;
    *inked = 0;
    std::ostringstream described;
    for (size_t x = 0; x < a.size(); ++x) {
        *inked += b[x].find('1') != std::string::npos;
        if (a[x] == b[x])
            continue;
        if (++*differing <= 3) {
            auto rows = [](const std::string &column) {
                std::string list;
                for (size_t y = 0; y < column.size(); ++y)
                    list += column[y] == '1' ? std::to_string(y) + " " : "";
                return list;
            };
            described << "column " << x << ": drawn rows " << rows(a[x]) << "; the library's " << rows(b[x])
                      << "\n";
        }
    }
    return described.str();
}

const double Ratios[] = {1, 1.5, 2};

class ScrollPlotPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (double ratio : Ratios) {
            if (!screenOfRatio(ratio))
                GTEST_FAIL() << "no screen of device pixel ratio " << ratio
                             << ": run on three screens of scale 1, 1.5 and 2 (onthreescreens.sh)";
        }
    }
};

// 100 Hz for 30 s and more, far denser than the pixel columns.
Points sampled(double from, double to, const std::function<double(double)> &value)
{
    Points points;
    for (int i = 0; from + i * 0.01 <= to; ++i)
        points.emplace_back(T + from + i * 0.01, value(from + i * 0.01));
    return points;
}

} // namespace

// Each column as the library's graph colours it: at a ratio of 1 the
// polyline through every point (the spans within a column, the steps
// between neighbouring columns and the slopes across columns that hold no
// point), at the others its default drawing.
TEST_F(ScrollPlotPixels, LinesColourEachColumnAsTheLibrarysPolylineDoes)
{
    LogCapture log;
    struct Case
    {
        const char *name;
        Points points;
    };
    // Smooth, with steep flanks that move many rows from one column to
    // the next.
    const auto steep = [](double t) { return std::sin(t * 0.9) + 3 * std::tanh(8 * std::sin(t * 1.7)); };
    Points gapped = sampled(0, 12, steep);
    for (const auto &point : sampled(14.5, 31, steep))
        gapped.push_back(point);
    Points broken = sampled(0, 31, steep);
    for (size_t i = 1200; i < 1300; ++i)
        broken[i].second = std::nan("");
    // Noise between two levels whose distance swells and shrinks, as a
    // motor's current: the spans of neighbouring columns overlap, with
    // ragged ends.
    const auto noise = [](double t) {
        const double r = std::abs(std::fmod(std::sin(t * 129.898) * 43758.5453, 1.0));
        return 1.3 + (r < 0.5 ? -1 : 1) * (0.5 + 0.45 * std::sin(t * 0.7)) + 0.1 * r;
    };
    Points quiet = sampled(0, 31, noise);
    for (size_t i = 0; i < quiet.size(); ++i) {
        // Level stretches and a gap amid the noise.
        if ((i / 400) % 3 == 1)
            quiet[i].second = 1.3;
        if (i >= 2500 && i < 2520)
            quiet[i].second = std::nan("");
    }
    const Case cases[] = {
        {"dense, smooth and steep", sampled(0, 31, steep)},
        {"dense noise", sampled(0, 31, noise)},
        {"dense noise with level stretches and a gap", quiet},
        {"pairs of points a few columns apart", [&] {
             // Two points in each column, high and low: steps from column
             // to column cross the columns between.
             Points points;
             for (int i = 0; i * 0.15 <= 31; ++i) {
                 const double high = 1.5 + 0.2 * std::sin(i * 1.3);
                 const double low = -1.5 + 0.2 * std::sin(i * 2.1);
                 points.emplace_back(T + i * 0.15, i % 2 ? high : low);
                 points.emplace_back(T + i * 0.15 + 0.002, i % 2 ? low : high);
             }
             return points;
         }()},
        {"sparse level stretches", [] {
             Points points;
             for (int i = 0; i * 0.2 <= 31; ++i)
                 points.emplace_back(T + i * 0.2, std::sin(i * 0.17) > 0 ? 1.0 : -1.0);
             return points;
         }()},
        {"dense with 2.5 s without points", gapped},
        {"dense with a gap in the values", broken},
        {"one point every few columns", [] {
             Points points;
             for (int i = 0; i * 0.17 <= 31; ++i)
                 points.emplace_back(T + i * 0.17, std::sin(i * 0.8) + 0.4 * std::sin(i * 2.9));
             return points;
         }()},
    };
    for (double ratio : Ratios) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(ratio));
            Chart chart(screenOfRatio(ratio));
            chart.add(c.points);
            chart.plot.plot();
            chart.plot.plot();
            ASSERT_EQ(inner(chart.plot)->bufferDevicePixelRatio(), ratio);
            int differing = 0;
            int inked = 0;
            const std::string described = compareColumns(chart, &differing, &inked);
            EXPECT_GT(inked, 500 * ratio);
            EXPECT_EQ(differing, 0) << described;
        }
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("QPainter")), QStringList());
}

// Frame after frame, as the window scrolls over new points: each frame
// shows that frame's data alone.
TEST_F(ScrollPlotPixels, EachFrameShowsItsOwnDataAlone)
{
    for (double ratio : Ratios) {
        SCOPED_TRACE(ratio);
        Chart chart(screenOfRatio(ratio));
        chart.add(sampled(0, 31, [](double t) { return std::sin(t * 2.1); }));
        chart.plot.plot();
        double end = 31;
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(frame);
            // Each frame's new second lies far from the last, and the
            // value axis moves with it.
            const double level = frame % 2 ? 4 : -4;
            chart.add(sampled(end + 0.01, end + 1, [&](double t) { return level + std::sin(t * 5); }));
            end += 1;
            chart.plot.plot();
            int differing = 0;
            int inked = 0;
            const std::string described = compareColumns(chart, &differing, &inked);
            EXPECT_EQ(differing, 0) << described;
        }
    }
}

// A flat line is as thick as the library draws it at each ratio (one
// device pixel at a whole ratio), whether its points lie denser than the
// columns or not.
TEST_F(ScrollPlotPixels, LinesAreAsThickAsTheLibrarysAtEveryDensity)
{
    for (double ratio : Ratios) {
        std::vector<int> thickness;
        for (double step : {0.003, 0.01, 0.05, 0.2}) {
            SCOPED_TRACE("ratio " + std::to_string(ratio) + ", a point every " + std::to_string(step) + " s");
            Chart chart(screenOfRatio(ratio));
            Points points;
            for (int i = 0; i * step <= 31; ++i)
                points.emplace_back(T + i * step, 0.25);
            // A wider value range, so that the line lies inside the rect.
            points.emplace_back(T + 31.0, -1);
            chart.add(points);
            chart.plot.plot();
            chart.plot.plot();
            auto rowsPerColumn = [&](const QImage &image) {
                std::vector<int> counts;
                for (const std::string &column : penColumns(image, chart.area(image)))
                    counts.push_back(int(std::count(column.begin(), column.end(), '1')));
                return counts;
            };
            const std::vector<int> drawn = rowsPerColumn(chart.drawn());
            const std::vector<int> library = rowsPerColumn(chart.library());
            ASSERT_EQ(drawn.size(), library.size());
            // Away from the axes' ticks and the step down at the end. At a whole
            // ratio the library's flat line is one device pixel thick; at 1.5
            // its logical rows are one or two device rows, as its segments
            // fall.
            const size_t flat = drawn.size() * 9 / 10;
            int thick = 0;
            const size_t ticks = size_t(8 * ratio);
            for (size_t x = ticks; x < flat; ++x) {
                if (ratio == std::floor(ratio))
                    EXPECT_EQ(library[x], 1) << x;
                thick += drawn[x] != library[x];
            }
            EXPECT_EQ(thick, 0);
            thickness.push_back(*std::max_element(drawn.begin() + ticks, drawn.begin() + flat));
        }
        if (ratio == std::floor(ratio))
            EXPECT_EQ(thickness, std::vector<int>(thickness.size(), 1)) << ratio;
    }
}

// A plot shown on a screen of another ratio than the one it was made with,
// or whose window moves to one, draws at that screen's ratio, as a plot
// made and shown there.
TEST_F(ScrollPlotPixels, APlotTakesTheRatioOfTheScreenItMovesTo)
{
    LogCapture log;
    const Points points = sampled(0, 31, [](double t) { return std::sin(t * 0.9) + 0.3 * std::sin(t * 13); });
    auto fill = [&](Chart &chart) {
        chart.add(points);
        chart.plot.plot();
        chart.plot.plot();
    };
    for (const auto &[from, to] : {std::make_pair(1.0, 2.0), std::make_pair(2.0, 1.5), std::make_pair(1.5, 1.0)}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        Chart moved(screenOfRatio(from));
        fill(moved);
        EXPECT_EQ(inner(moved.plot)->bufferDevicePixelRatio(), from);

        // Moved as the window system moves it: the window goes to the
        // other screen (here a screen of its own, so the window is made
        // again there and shown anew).
        QWindow *window = moved.plot.windowHandle();
        window->setScreen(screenOfRatio(to));
        EXPECT_EQ(inner(moved.plot)->bufferDevicePixelRatio(), to);
        moved.plot.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&moved.plot));
        ASSERT_TRUE(waitFor([&] { return moved.plot.devicePixelRatioF() == to; }));
        EXPECT_EQ(inner(moved.plot)->bufferDevicePixelRatio(), to);
        moved.plot.plot();

        Chart fresh(screenOfRatio(to));
        fill(fresh);
        const QImage after = moved.drawn();
        const QImage expected = fresh.drawn();
        ASSERT_EQ(after.devicePixelRatioF(), to);
        ASSERT_EQ(after.size(), expected.size());
        const QRect area = fresh.area(expected);
        EXPECT_EQ(penColumns(after, area), penColumns(expected, area));
        // And as the library draws there.
        int differing = 0;
        int inked = 0;
        const std::string described = compareColumns(moved, &differing, &inked);
        EXPECT_EQ(differing, 0) << described;
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("QPainter")), QStringList());
}

// The title and legend, kept as pictures, show the pixels the library's own
// title element and legend items draw, at every ratio, after the texts,
// colours and sizes they depend on change, and in a plot too low for its
// legend.
TEST_F(ScrollPlotPixels, TitleAndLegendShowWhatTheLibrarysElementsDraw)
{
    // The graph of the legend's second item.
    const auto second = [](QCustomPlot *q) {
        return static_cast<QCPPlottableLegendItem *>(q->legend->item(1))->plottable();
    };
    struct Change
    {
        const char *name;
        std::function<void(QCustomPlot *)> apply;
    };
    const Change changes[] = {
        {"first paint", [](QCustomPlot *) {}},
        {"a new title", [](QCustomPlot *q) {
             static_cast<QCPTextElement *>(q->plotLayout()->element(0, 0))->setText(QStringLiteral("Elevation Velocity"));
         }},
        {"a new pen", [&](QCustomPlot *q) { second(q)->setPen(QPen(QColor(0, 120, 0))); }},
        {"a new name", [&](QCustomPlot *q) { second(q)->setName(QStringLiteral("Commanded")); }},
        {"a title colour", [](QCustomPlot *q) {
             static_cast<QCPTextElement *>(q->plotLayout()->element(0, 0))->setTextColor(Qt::darkGreen);
         }},
        {"a legend of another colour", [](QCustomPlot *q) { q->legend->setBrush(QColor(255, 250, 220)); }},
        {"a larger font", [](QCustomPlot *q) { q->legend->setFont(QFont(QStringLiteral("sans"), 12)); }},
        {"a low plot", [](QCustomPlot *q) { q->parentWidget()->resize(600, 90); }},
    };
    for (double ratio : Ratios) {
        Chart chart(screenOfRatio(ratio));
        chart.plot.addGraph(QStringLiteral("Second"), QColor(70, 130, 180));
        chart.plot.setData(1, chart.data);
        chart.add(sampled(0, 31, [](double t) { return std::sin(t * 0.9); }));
        inner(chart.plot)->legend->setVisible(true);
        inner(chart.plot)->graph(0)->setVisible(false);
        chart.reference->setVisible(false);
        for (const Change &change : changes) {
            SCOPED_TRACE(std::string(change.name) + " at ratio " + std::to_string(ratio));
            change.apply(inner(chart.plot));
            QCoreApplication::processEvents();
            QCustomPlot *q = inner(chart.plot);
            chart.plot.plot();
            chart.plot.plot();
            q->replot();
            const QImage kept = chart.plot.grab().toImage().convertToFormat(QImage::Format_RGB32);

            // The same plot with the library's own title and legend items in
            // their places.
            auto *title = static_cast<QCPTextElement *>(q->plotLayout()->element(0, 0));
            auto *own = new QCPTextElement(q, title->text(), title->font());
            own->setTextColor(title->textColor());
            // Taken out of their layouts, the kept ones would still be drawn.
            q->plotLayout()->take(title);
            title->setVisible(false);
            q->plotLayout()->addElement(0, 0, own);
            std::vector<QCPAbstractLegendItem *> keptItems;
            for (int i = 0; i < q->legend->itemCount(); ++i)
                keptItems.push_back(q->legend->item(i));
            for (QCPAbstractLegendItem *item : keptItems) {
                q->legend->take(item);
                item->setVisible(false);
            }
            q->legend->simplify();
            for (QCPAbstractLegendItem *item : keptItems)
                q->legend->addItem(new QCPPlottableLegendItem(
                    q->legend, static_cast<QCPPlottableLegendItem *>(item)->plottable()));
            q->replot();
            const QImage library = chart.plot.grab().toImage().convertToFormat(QImage::Format_RGB32);

            // The kept ones back.
            q->legend->clearItems();
            for (QCPAbstractLegendItem *item : keptItems) {
                q->legend->addItem(item);
                item->setVisible(true);
            }
            q->plotLayout()->remove(own);
            q->plotLayout()->addElement(0, 0, title);
            title->setVisible(true);

            ASSERT_EQ(kept.size(), library.size());
            int differing = 0;
            for (int y = 0; y < kept.height(); ++y) {
                for (int x = 0; x < kept.width(); ++x)
                    differing += kept.pixel(x, y) != library.pixel(x, y);
            }
            EXPECT_EQ(differing, 0);
        }
    }
}
