/*
 * Makes a ScrollPlot with one graph for each entry and points each at its series in the status
 * model; the plot has no parent, so the caller must place it.
 */
#include "ui/historyplot.h"

#include "state/appdata.h"
#include "state/statusmodel.h"
#include "widgets/scrollplot.h"

namespace Veltrane {

ScrollPlot *historyPlot(const QSharedPointer<AppData> &appData, const QString &title, const QString &yLabel,
                        const QVector<HistoryGraph> &graphs)
{
    auto *plot = new ScrollPlot(title, yLabel);
    // Graphs are added in list order, so index i below means the same graph.
    for (const HistoryGraph &graph : graphs)
        plot->addGraph(QString::fromUtf8(graph.legend), graph.color);
    const QSharedPointer<StatusModel> model = appData ? appData->statusModel() : nullptr;
    if (model) {
        for (int i = 0; i < graphs.size(); ++i)
            plot->setData(i, model->historyData(graphs[i].series));
    }
    return plot;
}

} // namespace Veltrane
