#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QLine>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace Veltrane {

namespace {

// One value with the key it was made for, made again when asked for with
// another key.
template <class Key, class Value>
class Kept
{
public:
    template <class Make>
    const Value &get(const Key &key, Make &&make)
    {
        if (!m_key || !(*m_key == key)) {
            m_value = make();
            m_key = key;
        }
        return m_value;
    }

private:
    std::optional<Key> m_key;
    Value m_value{};
};

// Whether the painter draws onto the plot's own buffers at a ratio of 1,
// moved at most (the painter of an antialiased element is moved by half a
// pixel): where the charts draw on their own.
bool ownDrawing(const QCPPainter *painter)
{
    return painter->device() && !painter->modes().testFlag(QCPPainter::pmVectorized)
        && !painter->modes().testFlag(QCPPainter::pmNoCaching)
        && painter->transform().type() <= QTransform::TxTranslate && painter->device()->devicePixelRatioF() == 1;
}

// A picture of what a plot element draws, drawn again only when its key
// (what the element draws from, and the painter) changes, and painted at
// whole pixels in its place: laying text out and shaping it, every frame,
// costs far more than painting a picture. The picture starts from what lies
// under the element in the plot's buffer (nothing, or a plain opaque
// colour), so its pixels are those the element would draw there.
template <class Key>
class KeptPicture
{
public:
    // Paints the picture of what draw paints within area() (in the plot's
    // pixels, within the painter's clip) over under.
    void paint(QCPPainter *painter, const Key &key, const QColor &under, const std::function<QRect()> &area,
               const std::function<void(QCPPainter *)> &draw)
    {
        const QTransform moved = painter->transform();
        const QRect clip =
            painter->hasClipping() ? moved.mapRect(painter->clipBoundingRect()).toAlignedRect() : QRect();
        const Picture &picture = m_picture.get(
            std::make_tuple(key, clip, moved, int(painter->renderHints()), int(painter->modes()), under.rgba()),
            [&] {
                Picture made;
                made.area = clip.isNull() ? area() : area() & clip;
                if (made.area.isEmpty())
                    return made;
                // A pixmap, as the plot's own buffers, for the same text
                // resolution.
                made.image = QPixmap(made.area.size());
                made.image.fill(under);
                QCPPainter drawing(&made.image);
                drawing.setRenderHints(painter->renderHints());
                drawing.setModes(painter->modes());
                drawing.translate(-made.area.topLeft());
                if (!clip.isNull())
                    drawing.setClipRect(clip);
                drawing.setTransform(moved, true);
                draw(&drawing);
                return made;
            });
        if (!picture.area.isEmpty())
            painter->drawPixmap(QPointF(picture.area.topLeft()) - QPointF(moved.dx(), moved.dy()), picture.image);
    }

private:
    struct Picture
    {
        QRect area;
        QPixmap image;
    };
    Kept<std::tuple<Key, QRect, QTransform, int, int, QRgb>, Picture> m_picture;
};

// A text element that measures its text once, not at every replot's layout
// pass, and is kept as a picture (the text lies on nothing else in the
// buffer).
class KeptTextElement : public QCPTextElement
{
public:
    using QCPTextElement::QCPTextElement;

    QSize minimumOuterSizeHint() const override { return sizes().first; }
    QSize maximumOuterSizeHint() const override { return sizes().second; }

protected:
    void draw(QCPPainter *painter) override
    {
        if (!ownDrawing(painter)) {
            QCPTextElement::draw(painter);
            return;
        }
        const QFont font = mainFont();
        m_picture.paint(
            painter, std::make_tuple(text(), font, mainTextColor(), textFlags(), rect()), Qt::transparent,
            [&] {
                // Text that does not fit its rect runs beyond it.
                return rect().united(QFontMetrics(font).boundingRect(rect(), textFlags(), text())).adjusted(-2, -2, 2, 2);
            },
            [this](QCPPainter *picture) { QCPTextElement::draw(picture); });
    }

private:
    const std::pair<QSize, QSize> &sizes() const
    {
        return m_sizes.get(std::make_tuple(text(), font(), margins()), [this] {
            return std::make_pair(QCPTextElement::minimumOuterSizeHint(), QCPTextElement::maximumOuterSizeHint());
        });
    }

    mutable Kept<std::tuple<QString, QFont, QMargins>, std::pair<QSize, QSize>> m_sizes;
    KeptPicture<std::tuple<QString, QFont, QColor, int, QRect>> m_picture;
};

// A legend item that measures its name once, not at every replot's layout
// pass, and is kept as a picture on the legend's own colour.
class KeptLegendItem : public QCPPlottableLegendItem
{
public:
    KeptLegendItem(QCPLegend *legend, QCPGraph *graph) : QCPPlottableLegendItem(legend, graph), m_graph(graph) {}

    QSize minimumOuterSizeHint() const override
    {
        return m_size.get(std::make_tuple(m_graph->name(), getFont(), parentLegend()->iconSize(),
                                          parentLegend()->iconTextPadding(), margins()),
                          [this] { return QCPPlottableLegendItem::minimumOuterSizeHint(); });
    }

protected:
    // For a graph without scatter symbols (whose icon depends on its pen,
    // brush and line alone).
    void draw(QCPPainter *painter) override
    {
        const QCPLegend *legend = parentLegend();
        const QBrush under = legend->selectedParts().testFlag(QCPLegend::spLegendBox) ? legend->selectedBrush()
                                                                                        : legend->brush();
        // Well inside the legend's border and the plot's edges: in a plot
        // too low for the legend, its items run over both.
        const QRect inside = legend->outerRect().intersected(parentPlot()->viewport()).adjusted(2, 2, -2, -2);
        if (!m_graph->scatterStyle().isNone() || under.style() != Qt::SolidPattern
            || under.color().alpha() != 255 || !inside.contains(outerRect()) || !ownDrawing(painter)) {
            QCPPlottableLegendItem::draw(painter);
            return;
        }
        m_picture.paint(painter,
                        std::make_tuple(m_graph->name(), getFont(), getTextColor(), getIconBorderPen(),
                                        legend->iconSize(), legend->iconTextPadding(), rect(), outerRect(),
                                        m_graph->pen(), m_graph->brush(), int(m_graph->lineStyle())),
                        under.color(), [this] { return outerRect(); },
                        [this](QCPPainter *picture) { QCPPlottableLegendItem::draw(picture); });
    }

private:
    // The item's own graph (the library's legend item keeps it out of reach
    // of a const method).
    QCPGraph *m_graph;
    mutable Kept<std::tuple<QString, QFont, QSize, int, QMargins>, QSize> m_size;
    KeptPicture<std::tuple<QString, QFont, QColor, QPen, QSize, int, QRect, QRect, QPen, QBrush, int>> m_picture;
};

// Far beyond any screen, yet well within the fixed-point coordinates Qt's
// rasteriser takes (far larger ones break the lines drawn with them).
constexpr double FarPixel = 1 << 20;

// The pixel positions of a linear axis's coordinates, worked out step by
// step as QCPAxis::coordToPixel works them out, but without a call for each.
class LinearPixels
{
public:
    explicit LinearPixels(const QCPAxis *axis)
        : m_lower(axis->range().lower), m_upper(axis->range().upper), m_size(axis->range().size()),
          m_reversed(axis->rangeReversed()), m_horizontal(axis->orientation() == Qt::Horizontal)
    {
        const QCPAxisRect *rect = axis->axisRect();
        m_extent = m_horizontal ? rect->width() : rect->height();
        m_origin = m_horizontal ? rect->left() : rect->bottom();
    }

    // Clamped to FarPixel (an infinite value draws to the edge); a value
    // without a number stays without.
    double operator()(double coordinate) const
    {
        const double share = (m_reversed ? m_upper - coordinate : coordinate - m_lower) / m_size * m_extent;
        return std::clamp(m_horizontal ? share + m_origin : m_origin - share, -FarPixel, FarPixel);
    }

private:
    double m_lower;
    double m_upper;
    double m_size;
    bool m_reversed;
    bool m_horizontal;
    double m_extent = 0;
    double m_origin = 0;
};

// A line graph that, at a ratio of 1, fills what the library's line
// colours as rectangles. Unless antialiased, the library strokes each
// segment between two points rounded to whole pixels, one call per segment:
// where the points lie denser than the pixel columns, the segments within a
// column are upright and together cover it from its lowest to its highest
// point, and a step from a column to the next one colours its own column
// from its start to the row before its end, and the end's row in the next
// (as Qt rasterises such a line). So each column is one run of rows, and
// the runs fill as rectangles, a row at a time instead of a pixel at a time
// (the rows that neighbouring columns share as one rectangle across them):
// a few hundred rectangles instead of thousands of strokes. Steps across
// columns without points are level rectangles or stroked. At any other
// ratio each segment's device pixels are rounded on their own, and the
// graph is the library's as it draws by default (with its adaptive
// sampling).
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter *painter) override
    {
        QCPAxis *keys = keyAxis();
        QCPAxis *values = valueAxis();
        const bool columns = keys && values && drawsColumns(painter, keys, values);
        if (columns)
            applyDefaultAntialiasingHint(painter);
        if (!columns || painter->antialiasing()) {
            // (The plot may turn antialiasing on for every plottable.)
            QCPGraph::draw(painter);
            return;
        }
        if (keys->range().size() <= 0 || data()->isEmpty())
            return;
        columnRects(keys, values,
                    painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect()
                                           : QRect(0, 0, painter->device()->width(), painter->device()->height()));
        if (!m_rects.empty()) {
            // Plain fills: the antialiasing hints would send each rectangle
            // through the antialiasing rasteriser for the same pixels.
            const QPainter::RenderHints hints = painter->renderHints();
            // The library's buffers are painted with the high-quality hint
            // (deprecated, but Qt 5 still antialiases for it).
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            painter->setRenderHints(QPainter::Antialiasing | QPainter::HighQualityAntialiasing, false);
            QT_WARNING_POP
            painter->setPen(Qt::NoPen);
            painter->setBrush(pen().color());
            painter->drawRects(m_rects.data(), static_cast<int>(m_rects.size()));
            painter->setRenderHints(hints);
        }
        if (!m_lines.empty()) {
            painter->setPen(pen());
            painter->setBrush(Qt::NoBrush);
            painter->drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
        }
    }

private:
    // Only a plain, opaque line of a one-pixel pen, keys across and values
    // upwards on linear axes, drawn segment by segment (the fast polylines
    // the library draws onto its pixel buffers) at a ratio of 1: anything
    // else is drawn as the graph draws it.
    bool drawsColumns(const QCPPainter *painter, const QCPAxis *keys, const QCPAxis *values) const
    {
        return keys->scaleType() == QCPAxis::stLinear && values->scaleType() == QCPAxis::stLinear
            && keys->orientation() == Qt::Horizontal && values->orientation() == Qt::Vertical
            && lineStyle() == lsLine && scatterStyle().isNone() && !antialiased() && pen().widthF() <= 1
            && pen().style() == Qt::SolidLine && pen().brush().style() == Qt::SolidPattern
            && pen().color().alpha() == 255 && brush().style() == Qt::NoBrush && selection().isEmpty()
            && parentPlot()->plottingHints().testFlag(QCP::phFastPolylines) && ownDrawing(painter)
            && painter->transform().isIdentity();
    }

    // A pixel column of the points, or the part of one between two points
    // without a number, and the rows the line colours there.
    struct Column
    {
        int x;
        int top;    // the rows coloured, top to bottom
        int bottom;
        int first; // rows of the first and last point
        int last;
        bool joined; // to the column before, by the step from its last point
        bool inked;  // anything coloured (a lone point is not)
    };

    // The visible points (and one beyond each end) by pixel column, rounded
    // as the library rounds them (QLineF::toLine); a point without a number
    // breaks the line.
    void pixelColumns(const QCPAxis *keys, const QCPAxis *values)
    {
        const QSharedPointer<QCPGraphDataContainer> points = data();
        const auto begin = points->findBegin(keys->range().lower);
        const auto end = points->findEnd(keys->range().upper);
        const LinearPixels keyPixels(keys);
        const LinearPixels valuePixels(values);
        std::vector<Column> &columns = m_columns;
        columns.clear();
        bool joined = false; // the previous point is a number
        for (auto it = begin; it != end; ++it) {
            const double x = keyPixels(it->key);
            const double y = valuePixels(it->value);
            if (std::isnan(x) || std::isnan(y)) {
                joined = false;
                continue;
            }
            const QPoint point(qRound(x), qRound(y));
            if (joined && point.x() == columns.back().x) {
                // The segment within the column is upright.
                Column &column = columns.back();
                column.top = std::min(column.top, point.y());
                column.bottom = std::max(column.bottom, point.y());
                column.last = point.y();
                column.inked = true;
            } else {
                columns.push_back({point.x(), point.y(), point.y(), point.y(), point.y(), joined, false});
            }
            joined = true;
        }
    }

    // The pixels the library's segments colour, as rectangles and the few
    // lines left: within inside, a step to the next column adds its rows to
    // the columns' runs; a level step across columns without points is a
    // rectangle one row high; any other step is stroked.
    void columnRects(const QCPAxis *keys, const QCPAxis *values, const QRect &inside)
    {
        pixelColumns(keys, values);
        std::vector<QLine> &lines = m_lines;
        std::vector<QRect> &rects = m_rects;
        lines.clear();
        rects.clear();
        for (size_t i = 1; i < m_columns.size(); ++i) {
            Column &column = m_columns[i];
            if (!column.joined)
                continue;
            Column &before = m_columns[i - 1];
            const QPoint from(before.x, before.last);
            const QPoint to(column.x, column.first);
            if (to.x() == from.x() + 1 && within(inside, from) && within(inside, to)) {
                const int end = to.y() - (to.y() > from.y()) + (to.y() < from.y());
                before.top = std::min(before.top, end);
                before.bottom = std::max(before.bottom, end);
                before.inked = true;
                column.inked = true;
            } else if (from.y() == to.y()) {
                rects.emplace_back(from, to);
            } else {
                lines.emplace_back(from, to);
            }
        }
        m_open.clear();
        int openX = 0; // the column the open runs last reached
        for (const Column &column : m_columns) {
            if (!column.inked)
                continue;
            if (column.x != openX + 1)
                closeAll(openX);
            span(column.x, column.top, column.bottom);
            openX = column.x;
        }
        closeAll(openX);
    }

    static bool within(const QRect &rect, const QPoint &point)
    {
        return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top()
            && point.y() <= rect.bottom();
    }

    // Rows of consecutive columns' runs, filled together from the column
    // where they began.
    struct Run
    {
        int top;
        int bottom;
        int from; // column
    };

    // Continues the open runs where the rows top to bottom of column x
    // cover them, fills the rest of them up to the column before, and opens
    // runs for the column's other rows. The open runs are consecutive rows.
    void span(int x, int top, int bottom)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_open.size(); ++i) {
            const Run run = m_open[i];
            if (run.top < top)
                m_rects.emplace_back(QPoint(run.from, run.top), QPoint(x - 1, std::min(run.bottom, top - 1)));
            if (run.bottom > bottom)
                m_rects.emplace_back(QPoint(run.from, std::max(run.top, bottom + 1)), QPoint(x - 1, run.bottom));
            if (run.top <= bottom && run.bottom >= top)
                m_open[kept++] = {std::max(run.top, top), std::min(run.bottom, bottom), run.from};
        }
        m_open.resize(kept);
        if (m_open.empty()) {
            m_open.push_back({top, bottom, x});
            return;
        }
        if (top < m_open.front().top)
            m_open.insert(m_open.begin(), {top, m_open.front().top - 1, x});
        if (bottom > m_open.back().bottom)
            m_open.push_back({m_open.back().bottom + 1, bottom, x});
    }

    // Fills the open runs up to column x.
    void closeAll(int x)
    {
        for (const Run &run : m_open)
            m_rects.emplace_back(QPoint(run.from, run.top), QPoint(x, run.bottom));
        m_open.clear();
    }

    // Kept for their storage.
    std::vector<Column> m_columns;
    std::vector<QLine> m_lines;
    std::vector<QRect> m_rects;
    std::vector<Run> m_open;
};

// The lowest and highest value among the keys the graph's key axis shows,
// as QCPGraph::getValueRange finds them but for samples no axis can span
// (infinite, or beyond half the library's largest range), which it would
// take as bounds and so keep the axis where it was; (0, 0) and not found
// when there is none.
QCPRange visibleValueRange(const QCPGraph &graph, bool &found)
{
    const QSharedPointer<QCPGraphDataContainer> data = graph.data();
    const QCPRange keys = graph.keyAxis()->range();
    double lowest = 0;
    double highest = 0;
    found = false;
    for (auto it = data->findBegin(keys.lower, false), end = data->findEnd(keys.upper, false); it != end; ++it) {
        const double value = it->value;
        if (!(std::abs(value) <= QCPRange::maxRange / 2) || it->key < keys.lower || it->key > keys.upper)
            continue;
        lowest = found ? std::min(lowest, value) : value;
        highest = found ? std::max(highest, value) : value;
        found = true;
    }
    return QCPRange(lowest, highest);
}

} // namespace

class ScrollPlotPrivate
{
public:
    void fitValueLabel();
    void followScreen(QWidget *widget);

    QCustomPlot *plot = nullptr;
    QSharedPointer<QCPAxisTickerDateTime> ticker;
    int windowLength = 30;
    int labelRoom = -1; // the axis height the label font was chosen for
    QPointer<QWindow> window; // whose screen changes are followed
    QMetaObject::Connection screenChanges;
};

// The plot draws into buffers of the device pixel ratio they were made for
// (that of the first screen, or the largest, when the plot was made). As
// QCustomPlot does from 2.1.1 on, a plot on a screen of another ratio takes
// that one and replots.
void ScrollPlotPrivate::followScreen(QWidget *widget)
{
    const double ratio = widget->devicePixelRatioF();
    if (qFuzzyCompare(plot->bufferDevicePixelRatio(), ratio))
        return;
    plot->setBufferDevicePixelRatio(ratio);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

// The value axis's label runs along the axis: in a strip too low for it the
// label gets a smaller font (down to 6 pt) rather than being cut at both
// ends. Chosen again only when the axis height changed.
void ScrollPlotPrivate::fitValueLabel()
{
    const int room = plot->axisRect()->height();
    if (room == labelRoom || room <= 0)
        return;
    labelRoom = room;
    QFont font = plot->font();
    const QString label = plot->yAxis->label();
    while (font.pointSizeF() > 6 && QFontMetricsF(font).horizontalAdvance(label) > room)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    plot->yAxis->setLabelFont(font);
}

ScrollPlot::ScrollPlot(const QString &title, const QString &yLabel, QWidget *parent)
    : QWidget(parent), d_ptr(new ScrollPlotPrivate)
{
    Q_D(ScrollPlot);
    d->plot = new QCustomPlot(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->plot, 1);

    d->ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    // Fewer, wider steps: the two-line date-time labels of a half-width
    // plot otherwise run into each other.
    d->ticker->setTickCount(3);
    d->plot->xAxis->setTicker(d->ticker);
    // No times over no data: labelled from the first plot() with data on.
    d->plot->xAxis->setTickLabels(false);
    d->plot->axisRect()->setupFullAxesBox(false);
    d->plot->yAxis->setLabel(yLabel);
    d->plot->yAxis->setRange(-1, 1);

    // The refresh hint then schedules a repaint instead of painting at once,
    // so that the plots replotted in one timer tick are painted together.
    d->plot->setPlottingHint(QCP::phImmediateRefresh, false);
    d->plot->setPlottingHint(QCP::phFastPolylines, true);
    // The background is the widget's own, filled as a plain rectangle before
    // the plot paints its buffers: the plot's own paint would fill its
    // background brush through the antialiasing rasteriser, at nearly twice
    // the cost, every frame.
    QPalette palette = d->plot->palette();
    palette.setBrush(QPalette::Window, Qt::white);
    d->plot->setPalette(palette);
    d->plot->setAutoFillBackground(true);
    d->plot->setAttribute(Qt::WA_OpaquePaintEvent, false);
    d->plot->setBackground(Qt::NoBrush);
    // Nothing is drawn on the overlay: one paint buffer instead of two.
    d->plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    d->plot->legend->setVisible(true);
    // addGraph gives each graph a legend item that keeps its size.
    d->plot->setAutoAddPlottableToLegend(false);
    d->plot->legend->setSelectableParts(QCPLegend::spItems);
    d->plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    d->plot->plotLayout()->insertRow(0);
    d->plot->plotLayout()->addElement(
        0, 0, new KeptTextElement(d->plot, title, QFont(QStringLiteral("sans"), 10, 50, false)));

    connect(d->plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), d->plot->xAxis2,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    connect(d->plot->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), d->plot->yAxis2,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
}

ScrollPlot::~ScrollPlot() = default;

void ScrollPlot::addGraph(const QString &name, const QColor &color)
{
    Q_D(ScrollPlot);
    // As addGraph makes one, on the default axes, with its legend item.
    auto *graph = new ColumnGraph(d->plot->xAxis, d->plot->yAxis);
    d->plot->legend->addItem(new KeptLegendItem(d->plot->legend, graph));
    graph->setName(name);
    graph->setPen(QPen(color));
    // Thousands of points per graph, redrawn every few tens of ms: plain
    // lines cost a fraction of antialiased ones.
    graph->setAntialiased(false);
}

void ScrollPlot::setData(int graph, QSharedPointer<QCPGraphDataContainer> data)
{
    Q_D(ScrollPlot);
    if (graph < 0 || graph >= d->plot->graphCount())
        return;
    d->plot->graph(graph)->setData(data);
}

int ScrollPlot::plotDuration() const
{
    Q_D(const ScrollPlot);
    return d->windowLength;
}

void ScrollPlot::showEvent(QShowEvent *event)
{
    Q_D(ScrollPlot);
    QWidget::showEvent(event);
    QWindow *window = this->window()->windowHandle();
    if (window != d->window) {
        QObject::disconnect(d->screenChanges);
        d->window = window;
        if (window)
            d->screenChanges = connect(window, &QWindow::screenChanged, this, [this] { d_func()->followScreen(this); });
    }
    d->followScreen(this);
}

void ScrollPlot::clear()
{
    Q_D(ScrollPlot);
    if (d->plot->graphCount() == 0)
        return;
    d->plot->graph(0)->setData(QVector<double>(), QVector<double>());
}

void ScrollPlot::setPlotDuration(double duration)
{
    Q_D(ScrollPlot);
    // Truncated towards zero, within what an int holds.
    if (std::isnan(duration))
        return;
    d->windowLength = static_cast<int>(std::clamp(duration, -2147483647.0, 2147483647.0));
}

void ScrollPlot::plot()
{
    Q_D(ScrollPlot);
    QCustomPlot *plot = d->plot;
    d->fitValueLabel();
    if (plot->graphCount() > 0) {
        // From the keys visible now, before the window moves.
        bool found = false;
        QCPGraph *first = plot->graph(0);
        QCPRange range = visibleValueRange(*first, found);
        double lower = range.lower;
        double upper = range.upper;
        for (int i = 1; i < plot->graphCount(); ++i) {
            range = visibleValueRange(*plot->graph(i), found);
            if (!found)
                continue;
            lower = std::min(lower, range.lower);
            upper = std::max(upper, range.upper);
        }
        plot->yAxis->setRange(lower - 0.1, upper + 0.1);

        // The window ends at graph 0's last point; nothing to follow while
        // graph 0 is empty.
        const QSharedPointer<QCPGraphDataContainer> data = first->data();
        plot->xAxis->setTickLabels(!data->isEmpty());
        if (!data->isEmpty())
            plot->xAxis->setRange((data->constEnd() - 1)->key, d->windowLength, Qt::AlignRight);
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

void ScrollPlot::newData(double x, double y, int plot)
{
    Q_D(ScrollPlot);
    if (plot < 0 || plot >= d->plot->graphCount())
        return;
    const QSharedPointer<QCPGraphDataContainer> data = d->plot->graph(plot)->data();
    data->add(QCPGraphData(x, y));
    data->removeBefore(x - d->windowLength);
}

} // namespace Veltrane
