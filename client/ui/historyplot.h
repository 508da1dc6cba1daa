#pragma once

#include <QColor>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace Veltrane {

class AppData;
class ScrollPlot;

// One graph of a strip chart that draws a status-history series.
struct HistoryGraph
{
    const char *legend;
    QColor color;
    int series; // StatusModel::historyData index
};

// A strip chart whose graphs draw the status model's own history
// containers (nothing is copied); without a model the graphs stay empty.
ScrollPlot *historyPlot(const QSharedPointer<AppData> &appData, const QString &title, const QString &yLabel,
                        const QVector<HistoryGraph> &graphs);

} // namespace Veltrane
