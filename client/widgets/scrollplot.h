#pragma once

#include <QColor>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <qcustomplot.h>

namespace Veltrane {

class ScrollPlotPrivate;

// A strip chart: a titled plot with a legend whose time axis (keys in
// seconds since the epoch) spans the last few seconds of graph 0's data
// while the value axis follows the visible data. Graphs draw containers
// shared with their producer; plot() only rescales and schedules a replot.
class ScrollPlot : public QWidget
{
    Q_OBJECT

public:
    ScrollPlot(const QString &title, const QString &yLabel, QWidget *parent = nullptr);
    ~ScrollPlot() override;

    // Adds a graph (numbered from 0 in order) with its legend name and pen colour.
    void addGraph(const QString &name, const QColor &color);
    // The graph draws data from now on; an index that names no graph is ignored.
    void setData(int graph, QSharedPointer<QCPGraphDataContainer> data);

    // The window length in whole seconds (30 at first).
    int plotDuration() const;

public slots:
    // Empties graph 0 (a shared container itself).
    void clear();
    // Truncated to whole seconds.
    void setPlotDuration(double duration);
    // Value axis to the visible data widened by 0.1, time axis to the window
    // ending at graph 0's last key (left as it is, without time labels,
    // while graph 0 is empty), then a replot.
    void plot();
    // Appends a point to a graph and drops its points older than the window.
    void newData(double x, double y, int plot = 0);

protected:
    // The paint buffers follow the pixel ratio of the window's screen.
    void showEvent(QShowEvent *event) override;

private:
    QScopedPointer<ScrollPlotPrivate> d_ptr;
    Q_DECLARE_PRIVATE(ScrollPlot)
};

} // namespace Veltrane
