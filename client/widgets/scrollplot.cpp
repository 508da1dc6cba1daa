#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <QFontMetricsF>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Veltrane {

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

    d->ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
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
    // A graph's line as one polyline (the library's default): drawn segment
    // by segment, as the fast-polylines hint has it, a dense one costs twice
    // as much.
    d->plot->setPlottingHint(QCP::phFastPolylines, false);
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
    QCPGraph *graph = d->plot->addGraph();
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
