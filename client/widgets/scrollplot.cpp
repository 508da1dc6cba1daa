#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QHash>
#include <QLine>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

namespace Veltrane {

namespace {

// The date-time ticker with its labels kept. While the window slides, the
// same ticks come back replot after replot, and each label is a conversion
// to local time and a formatting of it.
class KeptLabelsDateTimeTicker : public QCPAxisTickerDateTime
{
protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override
    {
        const qint64 key = qRound64(tick * 1000);
        const auto kept = m_labels.constFind(key);
        if (kept != m_labels.constEnd())
            return *kept;
        // A window holds a handful of ticks; this bounds what scrolled away.
        if (m_labels.size() >= 256)
            m_labels.clear();
        const QString label = QCPAxisTickerDateTime::getTickLabel(tick, locale, formatChar, precision);
        m_labels.insert(key, label);
        return label;
    }

private:
    QHash<qint64, QString> m_labels;
};

// A picture of what a plot element draws, drawn again only when what it
// depends on changes, and painted at whole pixels in its place: laying text
// out and shaping it, every frame, costs far more than painting a picture.
// The picture starts from what lies under the element in the plot's buffer
// (nothing, or a plain opaque colour), so its pixels are those the element
// would draw there.
class KeptPicture
{
public:
    // Whether a picture can stand for the drawing: onto the plot's own
    // buffers at a whole device pixel ratio, moved at most (the painter of
    // an antialiased element is moved by half a pixel).
    static bool fits(const QCPPainter *painter)
    {
        if (!painter->device() || painter->modes().testFlag(QCPPainter::pmVectorized)
            || painter->modes().testFlag(QCPPainter::pmNoCaching)
            || painter->transform().type() > QTransform::TxTranslate)
            return false;
        const double ratio = painter->device()->devicePixelRatioF();
        return ratio >= 1 && ratio == std::floor(ratio);
    }

    // Paints the picture of area (in the plot's pixels, within the
    // painter's clip), drawn anew by draw onto under when stale or when the
    // painter differs.
    void paint(QCPPainter *painter, QRect area, const QColor &under, bool stale,
               const std::function<void(QCPPainter *)> &draw)
    {
        const QTransform moved = painter->transform();
        const QRect clip = painter->hasClipping() ? moved.mapRect(painter->clipBoundingRect()).toAlignedRect() : area;
        area &= clip;
        if (area.isEmpty())
            return;
        const double ratio = painter->device()->devicePixelRatioF();
        if (stale || m_image.isNull() || area != m_area || clip != m_clip || moved != m_moved
            || ratio != m_image.devicePixelRatioF() || painter->renderHints() != m_hints
            || painter->modes() != m_modes || under != m_under) {
            m_area = area;
            m_clip = clip;
            m_moved = moved;
            m_hints = painter->renderHints();
            m_modes = painter->modes();
            m_under = under;
            // A pixmap, as the plot's own buffers, for the same text
            // resolution.
            m_image = QPixmap(area.size() * ratio);
            m_image.setDevicePixelRatio(ratio);
            m_image.fill(under);
            QCPPainter picture(&m_image);
            picture.setRenderHints(m_hints);
            picture.setModes(m_modes);
            picture.translate(-area.topLeft());
            picture.setClipRect(clip);
            picture.setTransform(moved, true);
            draw(&picture);
        }
        painter->drawPixmap(QPointF(area.topLeft()) - QPointF(moved.dx(), moved.dy()), m_image);
    }

private:
    QPixmap m_image;
    QRect m_area;
    QRect m_clip;
    QTransform m_moved;
    QPainter::RenderHints m_hints;
    QCPPainter::PainterModes m_modes;
    QColor m_under;
};

// A text element that measures its text once, not at every replot's layout
// pass: the sizes are kept until the text, font or margins change.
class KeptSizeTextElement : public QCPTextElement
{
public:
    using QCPTextElement::QCPTextElement;

    QSize minimumOuterSizeHint() const override
    {
        measure();
        return m_minimum;
    }

    QSize maximumOuterSizeHint() const override
    {
        measure();
        return m_maximum;
    }

protected:
    // Kept as a picture; the text lies on nothing else in the buffer.
    void draw(QCPPainter *painter) override
    {
        if (!KeptPicture::fits(painter)) {
            QCPTextElement::draw(painter);
            return;
        }
        const QFont font = mainFont();
        auto key = std::make_tuple(text(), font, mainTextColor(), textFlags(), rect());
        const bool stale = key != m_drawn;
        if (stale) {
            // Text that does not fit its rect runs beyond it.
            m_drawnArea = rect().united(QFontMetrics(font).boundingRect(rect(), textFlags(), text())).adjusted(-2, -2, 2, 2);
            m_drawn = std::move(key);
        }
        m_picture.paint(painter, m_drawnArea, Qt::transparent, stale,
                        [this](QCPPainter *picture) { QCPTextElement::draw(picture); });
    }

private:
    void measure() const
    {
        if (m_measured && m_text == text() && m_font == font() && m_margins == margins())
            return;
        m_minimum = QCPTextElement::minimumOuterSizeHint();
        m_maximum = QCPTextElement::maximumOuterSizeHint();
        m_text = text();
        m_font = font();
        m_margins = margins();
        m_measured = true;
    }

    mutable bool m_measured = false;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
    mutable QSize m_minimum;
    mutable QSize m_maximum;
    std::tuple<QString, QFont, QColor, int, QRect> m_drawn;
    QRect m_drawnArea;
    KeptPicture m_picture;
};

// A legend item that measures its name once, not at every replot's layout
// pass: the size is kept until what it depends on changes.
class KeptSizeLegendItem : public QCPPlottableLegendItem
{
public:
    KeptSizeLegendItem(QCPLegend *legend, QCPAbstractPlottable *plottable)
        : QCPPlottableLegendItem(legend, plottable), m_shown(plottable)
    {
    }

    QSize minimumOuterSizeHint() const override
    {
        const QCPAbstractPlottable *shown = m_shown;
        if (!shown)
            return QCPPlottableLegendItem::minimumOuterSizeHint();
        Key key{shown->name(), getFont(), parentLegend()->iconSize(), parentLegend()->iconTextPadding(), margins()};
        if (!m_measured || !(key == m_key)) {
            m_size = QCPPlottableLegendItem::minimumOuterSizeHint();
            m_key = std::move(key);
            m_measured = true;
        }
        return m_size;
    }

protected:
    // Kept as a picture on the legend's own colour, for a graph without
    // scatter symbols (whose icon depends on its pen, brush and line).
    void draw(QCPPainter *painter) override
    {
        const auto *graph = qobject_cast<const QCPGraph *>(m_shown);
        const QCPLegend *legend = parentLegend();
        const QBrush under = legend->selectedParts().testFlag(QCPLegend::spLegendBox) ? legend->selectedBrush()
                                                                                        : legend->brush();
        // Well inside the legend's border and the plot's edges: in a plot
        // too low for the legend, its items run over both.
        const QRect inside = legend->outerRect().intersected(parentPlot()->viewport()).adjusted(2, 2, -2, -2);
        if (!graph || !graph->scatterStyle().isNone() || under.style() != Qt::SolidPattern
            || under.color().alpha() != 255 || !inside.contains(outerRect()) || !KeptPicture::fits(painter)) {
            QCPPlottableLegendItem::draw(painter);
            return;
        }
        auto key = std::make_tuple(graph->name(), getFont(), getTextColor(), getIconBorderPen(), legend->iconSize(),
                                   legend->iconTextPadding(), rect(), outerRect(), graph->pen(), graph->brush(),
                                   int(graph->lineStyle()));
        const bool stale = key != m_drawn;
        if (stale)
            m_drawn = std::move(key);
        m_picture.paint(painter, outerRect(), under.color(), stale,
                        [this](QCPPainter *picture) { QCPPlottableLegendItem::draw(picture); });
    }

private:
    struct Key
    {
        QString name;
        QFont font;
        QSize iconSize;
        int padding;
        QMargins margins;

        bool operator==(const Key &other) const
        {
            return name == other.name && font == other.font && iconSize == other.iconSize
                && padding == other.padding && margins == other.margins;
        }
    };

    const QCPAbstractPlottable *m_shown;
    mutable bool m_measured = false;
    mutable Key m_key;
    mutable QSize m_size;
    std::tuple<QString, QFont, QColor, QPen, QSize, int, QRect, QRect, QPen, QBrush, int> m_drawn;
    KeptPicture m_picture;
};

// Far beyond any screen, yet well within the fixed-point coordinates Qt's
// rasteriser takes (far larger ones break the lines drawn with them).
constexpr double FarPixel = 1 << 20;

// The pixel positions of a linear axis's coordinates, worked out as
// QCPAxis::coordToPixel works them out but without a call for each.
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

    double operator()(double coordinate) const
    {
        const double share = (m_reversed ? m_upper - coordinate : coordinate - m_lower) / m_size * m_extent;
        return m_horizontal ? share + m_origin : m_origin - share;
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

// The axis's own mapping, one call per coordinate.
struct AxisPixels
{
    const QCPAxis *axis;
    double operator()(double coordinate) const { return axis->coordToPixel(coordinate); }
};

// Whether the two give the same position, to the bit.
bool samePixel(const LinearPixels &mapped, const QCPAxis *axis, double coordinate)
{
    const double ours = mapped(coordinate);
    const double theirs = axis->coordToPixel(coordinate);
    return ours == theirs || (std::isnan(ours) && std::isnan(theirs));
}

// A point's pixel position, clamped to FarPixel (an infinite value draws
// to the edge); a value without a number stays without.
template <typename Map>
QPointF pixelOf(const Map &keys, const Map &values, const QCPGraphData &point)
{
    return QPointF(std::clamp(keys(point.key), -FarPixel, FarPixel), std::clamp(values(point.value), -FarPixel, FarPixel));
}

// A pixel position rounded as QLineF::toLine rounds it.
int pixelRound(double position)
{
    return qRound(position);
}

// A line graph that, where its points lie denser than the plot's pixel
// columns, strokes each column once. Unless antialiased, the library
// strokes each segment between two points rounded to whole pixels, one
// call per segment, so the segments between the points of one column are
// upright and together cover it from its lowest to its highest point: one
// upright segment there and the segments from column to column, stroked in
// one call, colour the same pixels, a few hundred segments instead of
// thousands. That holds on buffers of a whole device pixel ratio; at 1.25
// or 1.5 each segment's device pixels are rounded on their own, and the
// library draws the points, less the segments that repeat one already
// drawn in the column.
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter *painter) override
    {
        QCPAxis *keys = keyAxis();
        QCPAxis *values = valueAxis();
        if (!keys || !values || !drawsColumns(painter, keys, values)) {
            QCPGraph::draw(painter);
            return;
        }
        if (keys->range().size() <= 0 || data()->isEmpty())
            return;
        applyDefaultAntialiasingHint(painter);
        if (painter->antialiasing()) {
            // The plot turns antialiasing on for every plottable.
            QCPGraph::draw(painter);
            return;
        }
        const double ratio = painter->device()->devicePixelRatioF();
        if (ratio != std::floor(ratio)) {
            distinctSegments(keys, values);
            painter->setPen(pen());
            painter->setBrush(Qt::NoBrush);
            drawLinePlot(painter, m_points);
            return;
        }
        // At a ratio of 1 the spans and level steps are filled as rectangles.
        const bool rects = ratio == 1 && painter->transform().isIdentity();
        if (rects)
            columnRects(keys, values);
        else
            columnLines(keys, values);
        // The library's one-pixel line is one device pixel at any ratio.
        QPen line = pen();
        line.setCosmetic(true);
        if (rects && !m_rects.empty()) {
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
            painter->setBrush(line.color());
            painter->drawRects(m_rects.data(), static_cast<int>(m_rects.size()));
            painter->setRenderHints(hints);
        }
        painter->setPen(line);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
    }

private:
    // Only a plain, opaque line of a one-pixel pen, keys across and values
    // upwards, drawn segment by segment (the fast polylines the library
    // draws onto its pixel buffers): anything else is drawn as the graph
    // draws it.
    bool drawsColumns(const QCPPainter *painter, const QCPAxis *keys, const QCPAxis *values) const
    {
        return keys->scaleType() == QCPAxis::stLinear && values->scaleType() == QCPAxis::stLinear
            && keys->orientation() == Qt::Horizontal && values->orientation() == Qt::Vertical
            && lineStyle() == lsLine && scatterStyle().isNone() && !antialiased() && pen().widthF() <= 1
            && pen().style() == Qt::SolidLine && pen().brush().style() == Qt::SolidPattern
            && pen().color().alpha() == 255 && brush().style() == Qt::NoBrush && selection().isEmpty()
            && parentPlot()->plottingHints().testFlag(QCP::phFastPolylines)
            && !painter->modes().testFlag(QCPPainter::pmVectorized)
            && !painter->modes().testFlag(QCPPainter::pmNoCaching) && painter->device();
    }

    // A pixel column of the points, or the part of one between two points
    // without a number.
    struct Column
    {
        int x;
        int lowest;  // row of the lowest value
        int highest; // row of the highest value
        int count;
        int first; // rows of the first and last point
        int last;
        bool joined; // to the column before, by the step from its last point
    };

    // The visible points (and one beyond each end) by pixel column, rounded
    // as the library rounds them; a point without a number breaks the line.
    void pixelColumns(const QCPAxis *keys, const QCPAxis *values)
    {
        const QSharedPointer<QCPGraphDataContainer> points = data();
        const auto begin = points->findBegin(keys->range().lower);
        const auto end = points->findEnd(keys->range().upper);
        m_columns.clear();
        if (begin == end)
            return;
        // Tens of thousands of points a frame: mapped here, unless the
        // axes' own mapping gives other positions for the ends.
        const LinearPixels keyPixels(keys);
        const LinearPixels valuePixels(values);
        const auto last = end - 1;
        if (samePixel(keyPixels, keys, begin->key) && samePixel(keyPixels, keys, last->key)
            && samePixel(valuePixels, values, begin->value) && samePixel(valuePixels, values, last->value))
            pixelColumns(begin, end, keyPixels, valuePixels);
        else
            pixelColumns(begin, end, AxisPixels{keys}, AxisPixels{values});
    }

    template <typename Map>
    void pixelColumns(QCPGraphDataContainer::const_iterator begin, QCPGraphDataContainer::const_iterator end,
                      const Map &keyPixels, const Map &valuePixels)
    {
        std::vector<Column> &columns = m_columns;
        bool joined = false; // the previous point is a number
        for (auto it = begin; it != end; ++it) {
            const QPointF pixel = pixelOf(keyPixels, valuePixels, *it);
            if (std::isnan(pixel.x()) || std::isnan(pixel.y())) {
                joined = false;
                continue;
            }
            const QPoint point(pixelRound(pixel.x()), pixelRound(pixel.y()));
            if (joined && point.x() == columns.back().x) {
                Column &column = columns.back();
                column.lowest = std::max(column.lowest, point.y());
                column.highest = std::min(column.highest, point.y());
                column.last = point.y();
                ++column.count;
            } else {
                columns.push_back({point.x(), point.y(), point.y(), 1, point.y(), point.y(), joined});
            }
            joined = true;
        }
    }

    // The segments the library would draw between the points, as lines that
    // colour the same pixels: per column one upright span over its points,
    // and the segment from the last point of a column to the first of the
    // next.
    void columnLines(const QCPAxis *keys, const QCPAxis *values)
    {
        pixelColumns(keys, values);
        std::vector<QLine> &lines = m_lines;
        lines.clear();
        // A level stretch, where the line stays on one row from column to
        // column, is one level segment.
        auto levelTo = [&lines](int x, int y) {
            if (lines.empty())
                return false;
            QLine &level = lines.back();
            return level.y1() == y && level.y2() == y && level.x2() == x;
        };
        for (const Column &column : m_columns) {
            if (column.joined) {
                const QPoint from((&column - 1)->x, (&column - 1)->last);
                const QPoint to(column.x, column.first);
                if (from.y() == to.y() && levelTo(from.x(), from.y()))
                    lines.back().setP2(to);
                else
                    lines.emplace_back(from, to);
            }
            // A column of one point is only where segments meet.
            if (column.count > 1 && !(column.lowest == column.highest && levelTo(column.x, column.lowest)))
                lines.emplace_back(column.x, column.lowest, column.x, column.highest);
        }
    }

    // The same pixels at a ratio of 1, where a line colours only pixels
    // within the columns and rows between its ends: the spans and the level
    // steps as rectangles, filled a row at a time instead of a pixel at a
    // time, and only the sloped steps as lines. A step to the next column
    // within the rows that both columns' spans cover colours nothing new
    // and is left out. Where the spans of neighbouring columns overlap (a
    // noisy signal), the rows they share are one rectangle across the
    // columns.
    void columnRects(const QCPAxis *keys, const QCPAxis *values)
    {
        pixelColumns(keys, values);
        std::vector<QLine> &lines = m_lines;
        std::vector<QRect> &rects = m_rects;
        lines.clear();
        rects.clear();
        m_open.clear();
        int openX = 0; // the column the open runs last reached
        for (const Column &column : m_columns) {
            if (column.joined) {
                const Column &before = *(&column - 1);
                const bool covered = column.x == before.x + 1 && before.count > 1 && column.count > 1
                    && std::min(before.last, column.first) >= std::max(before.highest, column.highest)
                    && std::max(before.last, column.first) <= std::min(before.lowest, column.lowest);
                if (!covered && before.last == column.first) {
                    const int y = column.first;
                    const int left = std::min(before.x, column.x);
                    const int right = std::max(before.x, column.x);
                    // A level stretch from column to column is one rectangle.
                    if (!rects.empty() && rects.back().top() == y && rects.back().bottom() == y
                        && rects.back().right() == left)
                        rects.back().setRight(right);
                    else
                        rects.emplace_back(QPoint(left, y), QPoint(right, y));
                } else if (!covered) {
                    lines.emplace_back(before.x, before.last, column.x, column.first);
                }
            }
            if (column.count > 1) {
                if (column.x != openX + 1)
                    closeAll(openX);
                span(column.x, column.highest, column.lowest);
                openX = column.x;
            }
        }
        closeAll(openX);
    }

    // Rows of consecutive columns' spans, filled together from the column
    // where they began.
    struct Run
    {
        int top;
        int bottom;
        int from; // column
    };

    // Continues the runs of the previous column that the span at x covers,
    // and opens runs for its other rows.
    void span(int x, int top, int bottom)
    {
        // The open runs are consecutive and together cover the previous
        // column's span: close what lies outside this one.
        closeRuns(x - 1, top, bottom);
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

    // Fills the rows of the open runs outside top to bottom up to column
    // x, and keeps the rest open.
    void closeRuns(int x, int top, int bottom)
    {
        std::vector<Run> kept;
        kept.swap(m_kept);
        kept.clear();
        for (const Run &run : m_open) {
            if (run.top < top)
                m_rects.emplace_back(QPoint(run.from, run.top), QPoint(x, std::min(run.bottom, top - 1)));
            if (run.bottom > bottom)
                m_rects.emplace_back(QPoint(run.from, std::max(run.top, bottom + 1)), QPoint(x, run.bottom));
            if (run.top <= bottom && run.bottom >= top)
                kept.push_back({std::max(run.top, top), std::min(run.bottom, bottom), run.from});
        }
        m_open.swap(kept);
        m_kept.swap(kept);
    }

    // The points the library would draw, less the segments within a column
    // that repeat one drawn before in it (noise about a level goes up and
    // down the same few rows): the line breaks before such a segment and
    // goes on from its end.
    void distinctSegments(const QCPAxis *keys, const QCPAxis *values)
    {
        const QSharedPointer<QCPGraphDataContainer> points = data();
        const auto begin = points->findBegin(keys->range().lower);
        const auto end = points->findEnd(keys->range().upper);
        const QPointF gap(qQNaN(), qQNaN());

        QVector<QPointF> &out = m_points;
        out.clear();
        std::vector<QLine> &drawn = m_segments; // within the column
        drawn.clear();
        bool joined = false; // the previous point is a number
        QPoint previous;
        for (auto it = begin; it != end; ++it) {
            const QPointF point = pixelOf(AxisPixels{keys}, AxisPixels{values}, *it);
            if (std::isnan(point.x()) || std::isnan(point.y())) {
                out.append(point);
                joined = false;
                continue;
            }
            const QPoint rounded(pixelRound(point.x()), pixelRound(point.y()));
            if (joined && rounded.x() == previous.x()) {
                const QLine segment(previous, rounded);
                if (std::find(drawn.begin(), drawn.end(), segment) != drawn.end()) {
                    out.append(gap);
                } else {
                    drawn.push_back(segment);
                }
            } else {
                drawn.clear();
            }
            out.append(point);
            joined = true;
            previous = rounded;
        }
    }

    QVector<QPointF> m_points; // kept for their storage
    std::vector<Column> m_columns;
    std::vector<QLine> m_lines;
    std::vector<QRect> m_rects;
    std::vector<Run> m_open;
    std::vector<Run> m_kept;
    std::vector<QLine> m_segments;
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

    d->ticker = QSharedPointer<KeptLabelsDateTimeTicker>::create();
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
        0, 0, new KeptSizeTextElement(d->plot, title, QFont(QStringLiteral("sans"), 10, 50, false)));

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
    d->plot->legend->addItem(new KeptSizeLegendItem(d->plot->legend, graph));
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
