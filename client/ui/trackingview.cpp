/*
 * Builds three history plots, stacks them in one column and redraws them together from a single
 * timer, which runs from construction on but has its ticks ignored while the view is not visible.
 */
#include "ui/trackingview.h"

#include "ui/historyplot.h"
#include "widgets/scrollplot.h"

#include <QGridLayout>
#include <QTimer>

namespace Veltrane {

// The plots are plain pointers because the layout makes them children of the view, which deletes
// them. The timer is a member and goes earlier, with d_ptr.
class TrackingViewPrivate
{
public:
    QSharedPointer<AppData> appData;
    QTimer timer;
    ScrollPlot *error = nullptr;
    ScrollPlot *bandwidth = nullptr;
    ScrollPlot *rssi = nullptr;
};

TrackingView::TrackingView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), d_ptr(new TrackingViewPrivate)
{
    Q_D(TrackingView);
    d->appData = std::move(appData);

    d->error = historyPlot(d->appData, QStringLiteral("Tracking Error History"), QStringLiteral("Error [degrees]"),
                           {{"Az Error", QColor(255, 0, 0), 10},
                            {"El Error", QColor(0, 255, 0), 11},
                            {"Error Magnitude", QColor(0, 0, 255), 12}});
    d->bandwidth = historyPlot(d->appData, QStringLiteral("Dynamic Bandwidth History"),
                               QStringLiteral("Noise Bw [Hz]"),
                               {{"Az Bw", QColor(255, 0, 0), 13},
                                {"El Bw", QColor(0, 255, 0), 14},
                                {"Az Est", QColor(255, 255, 0), 15},
                                {"El Est", QColor(0, 0, 0), 16}});
    d->rssi = historyPlot(d->appData, QStringLiteral("Tracking RSSI History"), QStringLiteral("RSSI  [dB]"),
                          {{"RSSI", QColor(255, 0, 0), 17}});

    auto *layout = new QGridLayout(this);
    layout->addWidget(d->error, 0, 0);
    layout->addWidget(d->rssi, 1, 0);
    layout->addWidget(d->bandwidth, 2, 0);
    layout->setColumnStretch(0, 0);

    connect(&d->timer, &QTimer::timeout, this, &TrackingView::onPlotTimeout);
    d->timer.start(30);
}

// Defined here because QScopedPointer needs the complete TrackingViewPrivate to delete it.
TrackingView::~TrackingView() = default;

void TrackingView::onPlotTimeout()
{
    Q_D(TrackingView);
    // Also false when a parent is hidden, as on a tab not selected. The timer keeps running, so
    // drawing resumes within about 30 ms of the view being shown.
    if (!isVisible())
        return;
    d->error->plot();
    d->bandwidth->plot();
    d->rssi->plot();
}

} // namespace Veltrane
