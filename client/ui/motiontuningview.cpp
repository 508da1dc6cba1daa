/*
 * Shows six scrolling graphs in a grid, one row each for position, velocity and current. The
 * constructor has historyPlot() make each graph from the shared application data, naming its
 * curves by colour and series number, and then starts a timer. Each timer tick asks the graphs to
 * redraw, so the view itself holds no samples.
 */
#include "ui/motiontuningview.h"

#include "ui/historyplot.h"
#include "widgets/scrollplot.h"

#include <QGridLayout>
#include <QTimer>

namespace Veltrane {

namespace {

// The same two colours serve all graphs, so that a curve means the same everywhere; the measured
// current uses the colour of the actual values.
const QColor Command(255, 64, 0);
const QColor Actual(70, 130, 180);

} // namespace

class MotionTuningViewPrivate
{
public:
    QSharedPointer<AppData> appData;
    // A plain member, so it is destroyed with the private object and cannot tick after the view is
    // gone.
    QTimer timer;
    ScrollPlot *azPosition = nullptr;
    ScrollPlot *elPosition = nullptr;
    ScrollPlot *azVelocity = nullptr;
    ScrollPlot *elVelocity = nullptr;
    ScrollPlot *azCurrent = nullptr;
    ScrollPlot *elCurrent = nullptr;
};

MotionTuningView::MotionTuningView(QSharedPointer<AppData> appData, QWidget *parent)
    : QWidget(parent), d_ptr(new MotionTuningViewPrivate)
{
    Q_D(MotionTuningView);
    d->appData = std::move(appData);
    const QString position = QStringLiteral("Position [degrees]");
    const QString velocity = QStringLiteral("Velocity [degrees/sec]");
    const QString current = QStringLiteral("Current [Amps]");

    // The last number of each curve picks its series. For position and velocity azimuth is even
    // and elevation the next odd number: commanded position is 0 and 1, actual position 2 and 3.
    d->azPosition = historyPlot(d->appData, QStringLiteral("Azimuth Position"), position,
                                {{"Command", Command, 0}, {"Actual", Actual, 2}});
    d->elPosition = historyPlot(d->appData, QStringLiteral("Elevation Position"), position,
                                {{"Command", Command, 1}, {"Actual", Actual, 3}});
    d->azVelocity = historyPlot(d->appData, QStringLiteral("Azimuth Velocity"), velocity,
                                {{"Command", Command, 4}, {"Actual", Actual, 6}});
    d->elVelocity = historyPlot(d->appData, QStringLiteral("Elevation Velocity"), velocity,
                                {{"Command", Command, 5}, {"Actual", Actual, 7}});
    d->azCurrent = historyPlot(d->appData, QStringLiteral("Azimuth Current"), current, {{"Measured", Actual, 8}});
    d->elCurrent = historyPlot(d->appData, QStringLiteral("Elevation Current"), current, {{"Measured", Actual, 9}});

    auto *layout = new QGridLayout(this);
    layout->addWidget(d->elPosition, 0, 0);
    layout->addWidget(d->azPosition, 0, 1);
    layout->addWidget(d->elVelocity, 1, 0);
    layout->addWidget(d->azVelocity, 1, 1);
    layout->addWidget(d->elCurrent, 2, 0);
    layout->addWidget(d->azCurrent, 2, 1);

    connect(&d->timer, &QTimer::timeout, this, &MotionTuningView::onPlotTimeout);
    d->timer.start(30);
}

// Defined here because QScopedPointer needs the complete private class to delete it.
MotionTuningView::~MotionTuningView() = default;

void MotionTuningView::onPlotTimeout()
{
    Q_D(MotionTuningView);
    // The timer keeps running while the view is hidden; skipping the redraw saves the work, and
    // the first tick after it is shown again catches up.
    if (!isVisible())
        return;
    for (ScrollPlot *plot : {d->azPosition, d->azVelocity, d->azCurrent, d->elPosition, d->elVelocity, d->elCurrent})
        plot->plot();
}

} // namespace Veltrane
