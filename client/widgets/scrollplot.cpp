#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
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
};

// floor() of a pixel position as an int, positions beyond any screen
// clamped first.
int pixelFloor(double position)
{
    constexpr double Far = 1 << 30;
    if (!(position > -Far))
        position = -Far;
    else if (position > Far)
        position = Far;
    const int truncated = static_cast<int>(position);
    return truncated - (position < truncated ? 1 : 0);
}

// Sets the pixels of a rectangle of an ARGB32 image.
void fillPixels(QImage &image, const QRect &rect, QRgb pixel)
{
    const QRect covered = rect & image.rect();
    if (covered.isEmpty())
        return;
    // One look-up of the pixels, not one per row.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(bits + y * stride) + covered.left(), covered.width(), pixel);
}

// A line graph that, where its points lie denser than the plot's pixel
// columns, draws each column once: a span from the lowest to the highest
// point in the column, joined to the column before, which is what the
// polyline through all of them covers. A polyline through thousands of
// points costs far more to stroke than the few hundred columns it fills.
// The spans go into an image of the graph's own, handed to the plot's
// painter in one drawImage.
class ColumnGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter *painter) override
    {
        QCPAxis *keys = keyAxis();
        QCPAxis *values = valueAxis();
        const QRect area = keys ? keys->axisRect()->rect() : QRect();
        if (!keys || !values || !drawsColumns(painter, keys, values) || area.isEmpty()
            || keys->range().size() <= 0 || values->range().size() <= 0) {
            QCPGraph::draw(painter);
            return;
        }
        // Fewer points than two a column: the line as the library draws it.
        const QSharedPointer<QCPGraphDataContainer> points = data();
        if (points->findEnd(keys->range().upper) - points->findBegin(keys->range().lower) < 2 * area.width()) {
            QCPGraph::draw(painter);
            return;
        }
        const std::vector<QLine> &strokes = columnStrokes(area, keys->range(), values->range());

        // The image covers the axis rect at the painter's device pixel ratio.
        const double ratio = painter->device()->devicePixelRatioF();
        const QSize size(static_cast<int>(std::ceil(area.width() * ratio)), static_cast<int>(std::ceil(area.height() * ratio)));
        if (m_image.size() != size || m_image.devicePixelRatioF() != ratio) {
            m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            m_image.fill(Qt::transparent);
            m_image.setDevicePixelRatio(ratio);
            m_drawn = QRect();
        } else {
            fillPixels(m_image, m_drawn, 0);
        }
        // A stroke's logical pixels in device pixels.
        auto device = [ratio](int from, int to) {
            return std::make_pair(pixelFloor(from * ratio), pixelFloor((to + 1) * ratio) - 1);
        };
        const QRgb pixel = pen().color().rgba();
        QRect drawn;
        std::vector<QLine> slanted;
        for (const QLine &stroke : strokes) {
            const QRect logical = QRect(stroke.p1(), stroke.p2()).normalized();
            if (stroke.x1() == stroke.x2() || stroke.y1() == stroke.y2()) {
                const auto [left, right] = device(logical.left(), logical.right());
                const auto [top, bottom] = device(logical.top(), logical.bottom());
                const QRect rect = QRect(QPoint(left, top), QPoint(right, bottom)) & m_image.rect();
                fillPixels(m_image, rect, pixel);
                drawn |= rect;
            } else {
                slanted.push_back(stroke);
                const auto [left, right] = device(logical.left() - 1, logical.right() + 1);
                const auto [top, bottom] = device(logical.top() - 1, logical.bottom() + 1);
                drawn |= QRect(QPoint(left, top), QPoint(right, bottom)) & m_image.rect();
            }
        }
        if (!slanted.empty()) {
            // The joins that slant, stroked as the graph's pen strokes them.
            QPainter image(&m_image);
            image.setPen(pen());
            image.drawLines(slanted.data(), static_cast<int>(slanted.size()));
        }
        m_drawn = drawn;
        if (!drawn.isEmpty()) {
            const QRectF target(QPointF(area.topLeft()) + QPointF(drawn.topLeft()) / ratio,
                                QSizeF(drawn.size()) / ratio);
            painter->drawImage(target, m_image, QRectF(drawn));
        }
    }

private:
    // Only a plain, opaque line of a one-pixel pen, keys left to right and
    // values upwards, onto a painter that neither scales nor turns nor
    // records: anything else is drawn as the graph draws it.
    bool drawsColumns(const QCPPainter *painter, const QCPAxis *keys, const QCPAxis *values) const
    {
        return keys->scaleType() == QCPAxis::stLinear && values->scaleType() == QCPAxis::stLinear
            && keys->orientation() == Qt::Horizontal && !keys->rangeReversed()
            && values->orientation() == Qt::Vertical && !values->rangeReversed() && lineStyle() == lsLine
            && scatterStyle().isNone() && !antialiased() && pen().widthF() <= 1 && pen().style() == Qt::SolidLine
            && pen().brush().style() == Qt::SolidPattern && pen().color().alpha() == 255
            && brush().style() == Qt::NoBrush && selection().isEmpty() && painter->device()
            && painter->transform().type() <= QTransform::TxTranslate
            && !painter->modes().testFlag(QCPPainter::pmVectorized);
    }

    // The strokes of the visible points, in the axis rect's pixels from its
    // top left corner: a column's span is upright, a run of columns on one
    // row is one level stroke, and only a join across columns the data
    // skips slants.
    const std::vector<QLine> &columnStrokes(const QRect &area, const QCPRange &keyRange, const QCPRange &valueRange)
    {
        const QSharedPointer<QCPGraphDataContainer> points = data();
        const auto begin = points->findBegin(keyRange.lower);
        const auto end = points->findEnd(keyRange.upper);
        // The axes' own linear mappings, without a call per point.
        const double keyScale = area.width() / keyRange.size();
        const double keyOffset = -keyRange.lower * keyScale;
        const double valueScale = -area.height() / valueRange.size();
        const double valueOffset = (area.height() - 1) - valueRange.lower * valueScale;
        auto row = [&](double value) { return pixelFloor(value * valueScale + valueOffset); };

        std::vector<QLine> &strokes = m_strokes;
        strokes.clear();
        struct Column
        {
            int x;
            double first, lowest, highest, last;
        };
        Column now{0, 0, 0, 0, 0};
        bool inColumn = false;
        // Where the line left the column before, while it goes on from there.
        bool joined = false;
        QPoint left;
        auto closeColumn = [&] {
            const int firstRow = row(now.first);
            int top = row(now.highest);
            int bottom = row(now.lowest);
            const bool adjacent = joined && left.x() == now.x - 1;
            if (adjacent) {
                // The step from the column before is shared between the
                // two columns, as a line's pixels are.
                const int middle = (left.y() + firstRow) / 2;
                QLine &previous = strokes.back();
                if (previous.x1() == left.x() && previous.x2() == left.x())
                    previous.setLine(left.x(), std::min(previous.y1(), middle), left.x(),
                                     std::max(previous.y2(), middle));
                else if (middle != left.y())
                    strokes.emplace_back(left.x(), std::min(left.y(), middle), left.x(), std::max(left.y(), middle));
                top = std::min(top, middle);
                bottom = std::max(bottom, middle);
            } else if (joined) {
                strokes.emplace_back(left, QPoint(now.x, firstRow));
            }
            QLine *run = strokes.empty() ? nullptr : &strokes.back();
            if (adjacent && top == bottom && run && run->y1() == top && run->y2() == top && run->x2() == now.x - 1)
                run->setP2(QPoint(now.x, top));
            else
                strokes.emplace_back(now.x, top, now.x, bottom);
            joined = true;
            left = QPoint(now.x, row(now.last));
        };
        for (auto it = begin; it != end; ++it) {
            const double value = it->value;
            if (std::isnan(value)) {
                // A gap in the data breaks the line.
                if (inColumn)
                    closeColumn();
                inColumn = false;
                joined = false;
                continue;
            }
            const int x = pixelFloor(it->key * keyScale + keyOffset);
            if (inColumn && x == now.x) {
                now.lowest = std::min(now.lowest, value);
                now.highest = std::max(now.highest, value);
                now.last = value;
                continue;
            }
            if (inColumn)
                closeColumn();
            inColumn = true;
            now = Column{x, value, value, value, value};
        }
        if (inColumn)
            closeColumn();
        return strokes;
    }

    std::vector<QLine> m_strokes; // kept for their storage
    QImage m_image;
    QRect m_drawn; // the pixels of the image last drawn on
};

// The lowest and highest finite value among the keys the graph's key axis
// shows, as QCPGraph::getValueRange finds them but for infinite samples,
// which it would take as bounds; (0, 0) and not found when there is none.
QCPRange visibleValueRange(const QCPGraph &graph, bool &found)
{
    const QSharedPointer<QCPGraphDataContainer> data = graph.data();
    const QCPRange keys = graph.keyAxis()->range();
    double lowest = 0;
    double highest = 0;
    found = false;
    for (auto it = data->findBegin(keys.lower, false), end = data->findEnd(keys.upper, false); it != end; ++it) {
        const double value = it->value;
        if (!std::isfinite(value) || it->key < keys.lower || it->key > keys.upper)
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

    QCustomPlot *plot = nullptr;
    QSharedPointer<QCPAxisTickerDateTime> ticker;
    int windowLength = 30;
    int labelRoom = -1; // the axis height the label font was chosen for
};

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
    d->plot->axisRect()->setupFullAxesBox(false);
    d->plot->yAxis->setLabel(yLabel);
    d->plot->yAxis->setRange(-1, 1);

    // The refresh hint then schedules a repaint instead of painting at once,
    // so that the plots replotted in one timer tick are painted together.
    d->plot->setPlottingHint(QCP::phImmediateRefresh, false);
    d->plot->setPlottingHint(QCP::phFastPolylines, true);
    // Its paint fills it with its opaque background: nothing behind it needs
    // painting first.
    d->plot->setAttribute(Qt::WA_OpaquePaintEvent);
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
        if (!data->isEmpty()) {
            const double lastKey = (data->constEnd() - 1)->key;
            plot->xAxis->setRange(lastKey, d->windowLength, Qt::AlignRight);
        }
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
