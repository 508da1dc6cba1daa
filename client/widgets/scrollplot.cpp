#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QHash>
#include <QLine>
#include <QVector>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
        auto row = [&](double value) { return static_cast<int>(std::floor(value * valueScale + valueOffset)); };

        // Column by column: the extent of its points, and where the line
        // left it (its last point), joined to the column before. A run of
        // columns on one row is one horizontal stroke.
        QVector<QLine> strokes;
        strokes.reserve(area.width() + 16);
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
                QLine &previous = strokes.last();
                if (previous.x1() == left.x() && previous.x2() == left.x())
                    previous.setLine(left.x(), std::min(previous.y1(), middle), left.x(),
                                     std::max(previous.y2(), middle));
                else if (middle != left.y())
                    strokes.append(QLine(left.x(), std::min(left.y(), middle), left.x(), std::max(left.y(), middle)));
                top = std::min(top, middle);
                bottom = std::max(bottom, middle);
            } else if (joined) {
                strokes.append(QLine(left, QPoint(now.x, firstRow)));
            }
            QLine *run = strokes.isEmpty() ? nullptr : &strokes.last();
            if (adjacent && top == bottom && run && run->y1() == top && run->y2() == top && run->x2() == now.x - 1)
                run->setP2(QPoint(now.x, top));
            else
                strokes.append(QLine(now.x, top, now.x, bottom));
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
            const int x = static_cast<int>(std::floor(it->key * keyScale + keyOffset));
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
        applyDefaultAntialiasingHint(painter);
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(strokes);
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
};

} // namespace

class ScrollPlotPrivate
{
public:
    QCustomPlot *plot = nullptr;
    QSharedPointer<QCPAxisTickerDateTime> ticker;
    int windowLength = 30;
};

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
    d->plot->legend->setSelectableParts(QCPLegend::spItems);
    d->plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    d->plot->plotLayout()->insertRow(0);
    d->plot->plotLayout()->addElement(
        0, 0, new QCPTextElement(d->plot, title, QFont(QStringLiteral("sans"), 10, 50, false)));

    connect(d->plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), d->plot->xAxis2,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    connect(d->plot->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), d->plot->yAxis2,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
}

ScrollPlot::~ScrollPlot() = default;

void ScrollPlot::addGraph(const QString &name, const QColor &color)
{
    Q_D(ScrollPlot);
    // As addGraph makes one, on the default axes.
    auto *graph = new ColumnGraph(d->plot->xAxis, d->plot->yAxis);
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
    if (plot->graphCount() > 0) {
        // From the keys visible now, before the window moves.
        bool found = false;
        QCPGraph *first = plot->graph(0);
        QCPRange range = first->getValueRange(found, QCP::sdBoth, first->keyAxis()->range());
        double lower = range.lower;
        double upper = range.upper;
        for (int i = 1; i < plot->graphCount(); ++i) {
            QCPGraph *graph = plot->graph(i);
            range = graph->getValueRange(found, QCP::sdBoth, graph->keyAxis()->range());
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
