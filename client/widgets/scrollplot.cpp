#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QHash>
#include <QLine>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QVector>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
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

// The plot's lowest paint buffer, filled at each replot with the plot's
// background (when that is one opaque colour) instead of transparent: the
// plot's paint then copies it to the screen, where it would fill the
// background and blend the buffer over it.
class OpaqueBuffer : public QCPPaintBufferPixmap
{
public:
    OpaqueBuffer(const QSize &size, double ratio, std::function<QColor()> background)
        : QCPPaintBufferPixmap(size, ratio), m_background(std::move(background))
    {
    }

    void clear(const QColor &color) override
    {
        const QColor under = m_background();
        m_opaque = under.isValid();
        mBuffer.fill(m_opaque ? under : color);
    }

    // Whether the buffer was last cleared to the opaque background.
    bool opaque() const { return m_opaque; }

protected:
    void reallocateBuffer() override
    {
        QCPPaintBufferPixmap::reallocateBuffer();
        m_opaque = false;
    }

private:
    std::function<QColor()> m_background;
    bool m_opaque = false;
};

class OpaquePlot : public QCustomPlot
{
public:
    explicit OpaquePlot(QWidget *parent) : QCustomPlot(parent)
    {
        // In place of the buffer the constructor made; the layers take it at
        // the next replot.
        mPaintBuffers.clear();
        mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(
            new OpaqueBuffer(viewport().size(), bufferDevicePixelRatio(), [this] { return opaqueBackground(); })));
    }

    // The plot's background colour when it is solid, opaque and without a
    // picture over it; an invalid colour otherwise.
    QColor opaqueBackground() const
    {
        if (mBackgroundBrush.style() != Qt::SolidPattern || mBackgroundBrush.color().alpha() != 255
            || !mBackgroundPixmap.isNull() || mOpenGl)
            return QColor();
        return mBackgroundBrush.color();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const auto *lowest = mPaintBuffers.isEmpty() ? nullptr : dynamic_cast<OpaqueBuffer *>(mPaintBuffers.first().data());
        if (!lowest || !lowest->opaque()) {
            QCustomPlot::paintEvent(event);
            return;
        }
        // The lowest buffer holds the background already.
        QCPPainter painter(this);
        if (!painter.isActive())
            return;
        for (const QSharedPointer<QCPAbstractPaintBuffer> &buffer : qAsConst(mPaintBuffers))
            buffer->draw(&painter);
    }
};

// A text element that measures its text once, not at every replot's layout
// pass: the sizes are kept until the text, font or margins change. Over an
// opaque plot background it draws a picture of itself kept from the replot
// before while nothing it shows changed.
class KeptSizeTextElement : public QCPTextElement
{
public:
    using QCPTextElement::QCPTextElement;

    void draw(QCPPainter *painter) override
    {
        const auto *plot = dynamic_cast<const OpaquePlot *>(mParentPlot);
        const QColor background = plot ? plot->opaqueBackground() : QColor();
        const QPaintDevice *device = painter->device();
        const QTransform transform = painter->transform();
        if (!background.isValid() || painter->modes().testFlag(QCPPainter::pmVectorized)
            || transform.type() > QTransform::TxTranslate || !device || device->devicePixelRatioF() != 1
            || mRect.isEmpty()) {
            QCPTextElement::draw(painter);
            return;
        }
        // The picture lies on whole pixels; the text in it where the
        // painter would draw it (an antialiased element is offset by half a
        // pixel).
        const QPoint whole(static_cast<int>(std::floor(transform.dx())), static_cast<int>(std::floor(transform.dy())));
        const QPointF part(transform.dx() - whole.x(), transform.dy() - whole.y());
        Picture key{mText, mainFont(), mainTextColor(), mTextFlags, mRect.size(), background,
                    painter->renderHints(), part, {}, {}};
        if (!(key == m_picture)) {
            key.pixmap = QPixmap(mRect.size());
            key.pixmap.fill(background);
            QPainter p(&key.pixmap);
            p.setRenderHints(painter->renderHints());
            p.translate(part);
            p.setFont(key.font);
            p.setPen(QPen(key.color));
            p.drawText(QRect(QPoint(0, 0), mRect.size()), key.flags, key.text, &key.bounds);
            m_picture = std::move(key);
        }
        painter->save();
        painter->setTransform(QTransform());
        painter->drawPixmap(mRect.topLeft() + whole, m_picture.pixmap);
        painter->restore();
        mTextBoundingRect = m_picture.bounds.translated(mRect.topLeft());
    }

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
        if (m_measured && m_text == mText && m_font == mFont && m_margins == mMargins)
            return;
        m_minimum = QCPTextElement::minimumOuterSizeHint();
        m_maximum = QCPTextElement::maximumOuterSizeHint();
        m_text = mText;
        m_font = mFont;
        m_margins = mMargins;
        m_measured = true;
    }

    mutable bool m_measured = false;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
    mutable QSize m_minimum;
    mutable QSize m_maximum;

    // The text drawn over the background, at the element's size.
    struct Picture
    {
        QString text;
        QFont font;
        QColor color;
        int flags = 0;
        QSize size;
        QColor background;
        QPainter::RenderHints hints;
        QPointF offset;
        QPixmap pixmap;
        QRect bounds;

        bool operator==(const Picture &other) const
        {
            return !other.pixmap.isNull() && text == other.text && font == other.font && color == other.color
                && flags == other.flags && size == other.size && background == other.background
                && hints == other.hints && offset == other.offset;
        }
    };
    Picture m_picture;
};

// A legend item that measures its name once, not at every replot's layout
// pass: the size is kept until what it depends on changes.
class KeptSizeLegendItem : public QCPPlottableLegendItem
{
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;

    QSize minimumOuterSizeHint() const override
    {
        const QCPAbstractPlottable *shown = mPlottable;
        if (!shown)
            return QCPPlottableLegendItem::minimumOuterSizeHint();
        Key key{shown->name(), getFont(), mParentLegend->iconSize(), mParentLegend->iconTextPadding(), mMargins};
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

// A line graph that, where its points lie denser than the plot's pixel
// columns, draws each column once: a vertical stroke from the lowest to the
// highest point in the column, joined to the column before: what the
// polyline through all of them covers. A polyline through thousands of
// points costs far more to stroke than the few hundred columns it fills.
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
        const auto begin = mDataContainer->findBegin(keys->range().lower);
        const auto end = mDataContainer->findEnd(keys->range().upper);
        const QRect area = keys->axisRect()->rect();
        if (end - begin < 2 * area.width() || keys->range().size() <= 0 || values->range().size() <= 0) {
            QCPGraph::draw(painter);
            return;
        }
        // The axes' own linear mappings, without a call per point.
        const double keyScale = area.width() / keys->range().size();
        const double keyOffset = area.left() - keys->range().lower * keyScale;
        const double valueScale = -area.height() / values->range().size();
        const double valueOffset = area.bottom() - values->range().lower * valueScale;
        auto row = [&](double value) { return pixelFloor(value * valueScale + valueOffset); };

        // Column by column: the extent of its points, and where the line
        // left it (its last point), joined to the column before. A run of
        // columns on one row is one horizontal stroke.
        std::vector<QLine> &strokes = m_strokes;
        strokes.clear();
        strokes.reserve(static_cast<size_t>(area.width()) + 16);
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
        // The points are in key order, so a point stays in the column while
        // its pixel position is below the next column's edge.
        double columnStart = 0;
        double columnEnd = 0;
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
            const double position = it->key * keyScale + keyOffset;
            if (inColumn && position < columnEnd && position >= columnStart) {
                now.lowest = std::min(now.lowest, value);
                now.highest = std::max(now.highest, value);
                now.last = value;
                continue;
            }
            const int x = pixelFloor(position);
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
            columnStart = x;
            columnEnd = x + 1.0;
        }
        if (inColumn)
            closeColumn();
        applyDefaultAntialiasingHint(painter);
        if (mPen.brush().style() == Qt::SolidPattern && mPen.color().alpha() == 255) {
            // Upright and level strokes of an opaque one-pixel pen cover
            // the pixels of the rectangle between their ends: filled as
            // rectangles, far cheaper than stroked; the joins that slant
            // are stroked.
            std::vector<QRect> &spans = m_spans;
            spans.clear();
            size_t slanted = 0;
            for (const QLine &stroke : strokes) {
                if (stroke.x1() == stroke.x2() || stroke.y1() == stroke.y2())
                    spans.emplace_back(QRect(stroke.p1(), stroke.p2()).normalized());
                else
                    strokes[slanted++] = stroke;
            }
            strokes.resize(slanted);
            // Filled without antialiasing (the paint buffer's painter asks
            // for it in high quality), which on whole pixels covers the same.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            constexpr QPainter::RenderHint HighQuality = QPainter::HighQualityAntialiasing;
            QT_WARNING_POP
            const bool highQuality = painter->testRenderHint(HighQuality);
            painter->setRenderHint(HighQuality, false);
            painter->setPen(Qt::NoPen);
            painter->setBrush(mPen.color());
            painter->drawRects(spans.data(), static_cast<int>(spans.size()));
            painter->setRenderHint(HighQuality, highQuality);
        }
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(strokes.data(), static_cast<int>(strokes.size()));
    }

private:
    // Only a plain line of a one-pixel pen, keys left to right: anything
    // else is drawn as the graph draws it.
    bool drawsColumns(const QCPPainter *painter, const QCPAxis *keys, const QCPAxis *values) const
    {
        return keys->scaleType() == QCPAxis::stLinear && values->scaleType() == QCPAxis::stLinear
            && values->orientation() == Qt::Vertical && !values->rangeReversed() && mLineStyle == lsLine && mScatterStyle.isNone() && !antialiased() && mPen.widthF() <= 1
            && mPen.style() == Qt::SolidLine && mBrush.style() == Qt::NoBrush && selection().isEmpty()
            && keys->orientation() == Qt::Horizontal && !keys->rangeReversed()
            && !painter->modes().testFlag(QCPPainter::pmVectorized);
    }

    // The strokes and spans of the last draw, kept for their storage.
    std::vector<QLine> m_strokes;
    std::vector<QRect> m_spans;
};

// What QCPGraph::getValueRange gives for the keys its key axis shows, in
// one plain pass: the lowest and highest value that is not NaN; (0, 0) and
// not found when there is none.
QCPRange visibleValueRange(const QCPGraph &graph, bool &found)
{
    const QSharedPointer<QCPGraphDataContainer> data = graph.data();
    const QCPRange keys = graph.keyAxis()->range();
    const bool restricted = keys != QCPRange();
    auto it = restricted ? data->findBegin(keys.lower, false) : data->constBegin();
    const auto end = restricted ? data->findEnd(keys.upper, false) : data->constEnd();
    double lowest = 0;
    double highest = 0;
    found = false;
    for (; it != end; ++it) {
        const double value = it->value;
        if (std::isnan(value) || (restricted && (it->key < keys.lower || it->key > keys.upper)))
            continue;
        if (!found) {
            lowest = highest = value;
            found = true;
        } else if (value < lowest) {
            lowest = value;
        } else if (value > highest) {
            highest = value;
        }
    }
    return found ? QCPRange(lowest, highest) : QCPRange();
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
    d->plot = new OpaquePlot(this);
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
