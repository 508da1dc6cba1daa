/*
 * Checks two views of scrolling plots: that their graphs draw the history kept by the status
 * model, where each plot sits, when it replots and which ranges its axes take. Expected titles,
 * labels, colours and series stand in tables that expectPlots compares with a view. For the
 * ranges, statuses go into the model, either directly through onStatus or over a fake status
 * stream, and the axes are read after a refresh, forced by tick() or left to the view's timer.
 * Status times are in milliseconds, plot keys in seconds.
 */
#include "viewtest.h"

#include "rpc/statusclientservice.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"
#include "ui/motiontuningview.h"
#include "ui/trackingview.h"
#include "widgets/scrollplot.h"

#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QGridLayout>
#include <QMetaObject>
#include <QPointer>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

struct Graph
{
    const char *legend;
    QColor color;
    // The number handed to historyData() of the status model. The two tables together use 0 to 17,
    // each once.
    int series;
};

struct Plot
{
    const char *title;
    const char *yLabel;
    std::vector<Graph> graphs;
};

// Objects at this scope are initialised from top to bottom, so the colours have to stay above the
// tables that copy them.
const QColor Red(255, 0, 0), Green(0, 255, 0), Blue(0, 0, 255), Yellow(255, 255, 0), Black(0, 0, 0);
const QColor Command(255, 64, 0), Actual(70, 130, 180);

const std::vector<Plot> TrackingPlots = {
    {"Tracking Error History",
     "Error [degrees]",
     {{"Az Error", Red, 10}, {"El Error", Green, 11}, {"Error Magnitude", Blue, 12}}},
    {"Dynamic Bandwidth History",
     "Noise Bw [Hz]",
     {{"Az Bw", Red, 13}, {"El Bw", Green, 14}, {"Az Est", Yellow, 15}, {"El Est", Black, 16}}},
    {"Tracking RSSI History", "RSSI  [dB]", {{"RSSI", Red, 17}}},
};

// Azimuth and elevation alternate in the series numbers, so the position plots pair 0 with 2 and 1
// with 3.
const std::vector<Plot> TuningPlots = {
    {"Azimuth Position", "Position [degrees]", {{"Command", Command, 0}, {"Actual", Actual, 2}}},
    {"Elevation Position", "Position [degrees]", {{"Command", Command, 1}, {"Actual", Actual, 3}}},
    {"Azimuth Velocity", "Velocity [degrees/sec]", {{"Command", Command, 4}, {"Actual", Actual, 6}}},
    {"Elevation Velocity", "Velocity [degrees/sec]", {{"Command", Command, 5}, {"Actual", Actual, 7}}},
    {"Azimuth Current", "Current [Amps]", {{"Measured", Actual, 8}}},
    {"Elevation Current", "Current [Amps]", {{"Measured", Actual, 9}}},
};

QCustomPlot *customPlot(ScrollPlot *plot)
{
    return plot->findChild<QCustomPlot *>();
}

// The title is read from the text element in the top cell of the plot's layout; anything else
// there gives an empty string, which matches none of the expected titles.
QString title(ScrollPlot *plot)
{
    auto *text = qobject_cast<QCPTextElement *>(customPlot(plot)->plotLayout()->element(0, 0));
    return text ? text->text() : QString();
}

ScrollPlot *plotTitled(QWidget &view, const char *name)
{
    for (ScrollPlot *plot : view.findChildren<ScrollPlot *>()) {
        if (title(plot) == QLatin1String(name))
            return plot;
    }
    return nullptr;
}

// Titles of the plots at the cells of the view's grid, row by row.
QStringList gridTitles(QWidget &view, int rows, int columns)
{
    auto *grid = qobject_cast<QGridLayout *>(view.layout());
    QStringList titles;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QLayoutItem *item = grid ? grid->itemAtPosition(row, column) : nullptr;
            auto *plot = item ? qobject_cast<ScrollPlot *>(item->widget()) : nullptr;
            // A cell without a plot still adds an entry, so list index and cell keep in step: with
            // two columns, index 3 is row 1, column 1.
            titles << (plot ? title(plot) : QStringLiteral("<none>"));
        }
    }
    return titles;
}

// Records the replots of a view's plots by title, in order.
class ReplotLog
{
public:
    explicit ReplotLog(QWidget &view)
    {
        for (ScrollPlot *plot : view.findChildren<ScrollPlot *>()) {
            const QString name = title(plot);
            QObject::connect(customPlot(plot), &QCustomPlot::afterReplot, &m_context,
                             [this, name] { m_titles << name; });
        }
    }

    QStringList titles() const { return m_titles; }
    void clear() { m_titles.clear(); }

private:
    // Receiver of the connections. They end when it is destroyed, so a view that outlives its log
    // does not call into it.
    QObject m_context;
    QStringList m_titles;
};

void tick(QWidget &view)
{
    // Calls the slot by name and on this thread, so it has finished on return. invokeMethod gives
    // false if no slot of that name exists, which fails the test.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "onPlotTimeout"));
}

// A status with one track channel, active, carrying the given errors.
StatusProto::Status trackingStatus(qint64 timeMs, double azError, double elError)
{
    StatusProto::Status status;
    status.set_time(timeMs);
    // Azimuth is added first, so axis(0) is azimuth; a later test sets its velocity command by
    // that index.
    status.add_axis()->set_axis(Az);
    status.add_axis()->set_axis(El);
    auto *channel = status.mutable_track()->add_channels();
    channel->mutable_error()->set_az(azError);
    channel->mutable_error()->set_el(elError);
    channel->set_rssi(-60);
    return status;
}

class PlotViewTest : public ClientTest
{
protected:
    // Every graph draws the model's own container of its series.
    void expectPlots(QWidget &view, const std::vector<Plot> &plots)
    {
        EXPECT_EQ(view.findChildren<ScrollPlot *>().size(), int(plots.size()));
        for (const Plot &expected : plots) {
            SCOPED_TRACE(expected.title);
            ScrollPlot *plot = plotTitled(view, expected.title);
            ASSERT_NE(plot, nullptr);
            QCustomPlot *custom = customPlot(plot);
            EXPECT_EQ(custom->yAxis->label(), QString::fromLatin1(expected.yLabel));
            EXPECT_TRUE(custom->legend->visible());
            ASSERT_EQ(custom->graphCount(), int(expected.graphs.size()));
            for (size_t i = 0; i < expected.graphs.size(); ++i) {
                const Graph &graph = expected.graphs[i];
                SCOPED_TRACE(graph.legend);
                QCPGraph *drawn = custom->graph(int(i));
                EXPECT_EQ(drawn->name(), QString::fromLatin1(graph.legend));
                EXPECT_EQ(drawn->pen().color(), graph.color);
                // Compares the addresses of the containers, not their points: a graph with an
                // equal copy would fail, because it would miss the statuses that come in later.
                EXPECT_EQ(drawn->data().data(), appData->statusModel()->historyData(graph.series).data());
            }
        }
    }
};

} // namespace

TEST_F(PlotViewTest, TrackingPlotsDrawTheModelsHistory)
{
    TrackingView view(appData);
    expectPlots(view, TrackingPlots);
    EXPECT_EQ(gridTitles(view, 3, 1),
              (QStringList{"Tracking Error History", "Tracking RSSI History", "Dynamic Bandwidth History"}));
}

TEST_F(PlotViewTest, MotionTuningPlotsDrawTheModelsHistory)
{
    MotionTuningView view(appData);
    expectPlots(view, TuningPlots);
    EXPECT_EQ(gridTitles(view, 3, 2),
              (QStringList{"Elevation Position", "Azimuth Position", "Elevation Velocity", "Azimuth Velocity",
                           "Elevation Current", "Azimuth Current"}));
}

// Hidden views replot nothing; a shown one replots all its plots, in order.
TEST_F(PlotViewTest, ReplotOnlyWhileVisible)
{
    struct Case
    {
        const char *view;
        std::function<QWidget *()> make;
        QStringList order;
    } cases[] = {
        {"tracking",
         [this] { return new TrackingView(appData); },
         {"Tracking Error History", "Dynamic Bandwidth History", "Tracking RSSI History"}},
        {"motion tuning",
         [this] { return new MotionTuningView(appData); },
         {"Azimuth Position", "Azimuth Velocity", "Azimuth Current", "Elevation Position", "Elevation Velocity",
          "Elevation Current"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.view);
        std::unique_ptr<QWidget> view(c.make());
        ReplotLog log(*view);

        // Never shown, then shown, then hidden: before any history exists.
        tick(*view);
        EXPECT_EQ(log.titles(), QStringList());
        view->show();
        // Showing the view may replot by itself; clearing leaves what the tick does.
        log.clear();
        tick(*view);
        EXPECT_EQ(log.titles(), c.order);
        view->hide();
        log.clear();
        tick(*view);
        EXPECT_EQ(log.titles(), QStringList());

        // The view's own timer replots once it shows again.
        view->show();
        log.clear();
        QSignalSpy replotted(customPlot(view->findChildren<ScrollPlot *>().first()), &QCustomPlot::afterReplot);
        // No tick is given here: the wait runs the event loop for up to 2000 ms and fails if no
        // replot comes.
        EXPECT_TRUE(replotted.wait(2000));
    }
}

TEST_F(PlotViewTest, ErrorPlotFollowsTheErrors)
{
    TrackingView view(appData);
    view.resize(800, 600);
    view.show();
    const qint64 start = 1700000000000;
    for (int i = 0; i <= 50; ++i)
        appData->statusModel()->onStatus(trackingStatus(start + i * 100, 0.3, -0.4));

    // The first tick moves the window onto the data, the second fits the
    // value axis to what that window shows.
    tick(view);
    tick(view);
    QCustomPlot *errors = customPlot(plotTitled(view, "Tracking Error History"));
    EXPECT_DOUBLE_EQ(errors->xAxis->range().upper, (start + 5000) / 1000.0);
    EXPECT_DOUBLE_EQ(errors->xAxis->range().lower, (start + 5000) / 1000.0 - 30);
    // Margins of 0.1 lie outside the data: the lowest value is the elevation error, -0.4 - 0.1 =
    // -0.5, and the highest the magnitude, sqrt(0.09 + 0.16) = 0.5, which gives 0.6.
    EXPECT_NEAR(errors->yAxis->range().lower, -0.5, 1e-9);
    EXPECT_NEAR(errors->yAxis->range().upper, 0.6, 1e-9);
    EXPECT_NEAR(errors->graph(2)->data()->at(0)->value, 0.5, 1e-9);

    QCustomPlot *rssi = customPlot(plotTitled(view, "Tracking RSSI History"));
    // A constant -60 gets the same margin on both sides, so the range does not shrink to nothing.
    EXPECT_NEAR(rssi->yAxis->range().lower, -60.1, 1e-9);
    EXPECT_NEAR(rssi->yAxis->range().upper, -59.9, 1e-9);
}

// Statuses without track channels add nothing; the plots keep what they
// hold and still replot.
TEST_F(PlotViewTest, StatusesWithoutTrackChannelsAddNothing)
{
    MotionTuningView view(appData);
    view.show();
    StatusProto::Status status = trackingStatus(1700000000000, 0, 0);
    status.mutable_axis(0)->set_velocitycommand(5);
    appData->statusModel()->onStatus(status);
    status.clear_track();
    // The second status still carries the velocity command and a time of its own, so it is the
    // lack of track channels that keeps its point out.
    status.set_time(status.time() + 100);
    appData->statusModel()->onStatus(status);
    QCustomPlot *velocity = customPlot(plotTitled(view, "Azimuth Velocity"));
    ASSERT_EQ(velocity->graph(0)->data()->size(), 1);
    EXPECT_EQ(velocity->graph(0)->data()->at(0)->value, 5);
    ReplotLog log(view);
    tick(view);
    EXPECT_EQ(log.titles().size(), 6);
}

// The controller's clock steps back an hour (its date set by hand, a time
// sync): the statuses after the step sort in before the hour already kept,
// and the plots show them at the next refresh.
TEST_F(PlotViewTest, PlotsFollowTheControllersClockWhenItStepsBack)
{
    const std::string statusPath = path("Status", "GetStatus");
    fake.eventStream(statusPath);
    addService<StatusClientService>();
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(statusPath));
    TrackingView view(appData);
    view.resize(800, 600);
    view.show();
    QPointer<QCustomPlot> errors = customPlot(plotTitled(view, "Tracking Error History"));
    ASSERT_TRUE(errors);

    // Two seconds of statuses from the controller, 100 ms apart.
    auto stream = [&](qint64 from, double azError) {
        // 21 statuses, from 0 to 2000 ms. They arrive asynchronously, so the lambda waits until
        // the model holds the last one's time.
        for (int i = 0; i <= 20; ++i)
            ASSERT_EQ(fake.push(statusPath, trackingStatus(from + i * 100, azError, -0.4)), 1);
        ASSERT_TRUE(waitUntil([&] { return appData->statusModel()->status().time() == from + 2000; }));
    };
    const qint64 start = 1700000000000;
    stream(start, 0.3);
    ASSERT_TRUE(waitUntil([&] { return errors->xAxis->range().upper == (start + 2000) / 1000.0; }));

    // One hour back from where the next status would have been, 100 ms after the last.
    const qint64 stepped = start + 2100 - 3600 * 1000;
    stream(stepped, -0.7);
    // The spy is made after the statuses are in, so the first wait ends with a refresh that has
    // seen them.
    QSignalSpy replotted(errors.data(), &QCustomPlot::afterReplot);
    ASSERT_TRUE(replotted.wait(2000));
    EXPECT_DOUBLE_EQ(errors->xAxis->range().upper, (stepped + 2000) / 1000.0);
    EXPECT_DOUBLE_EQ(errors->xAxis->range().lower, (stepped + 2000) / 1000.0 - 30);
    // The refresh after fits the value axis to the new statuses alone.
    ASSERT_TRUE(replotted.wait(2000));
    // Azimuth is now the lowest at -0.7, less the margin of 0.1; the magnitude tops the plot at
    // about 0.806, which gives 0.906.
    EXPECT_NEAR(errors->yAxis->range().lower, -0.8, 1e-9);
    EXPECT_NEAR(errors->yAxis->range().upper, std::sqrt(0.7 * 0.7 + 0.4 * 0.4) + 0.1, 1e-9);

    // A step back shorter than the window: the points from before it that
    // are newer than the new statuses go, so the two never interleave.
    const qint64 shortStep = stepped + 1050;
    stream(shortStep, 0.5);
    for (int i = 0; i < errors->graphCount(); ++i) {
        const QSharedPointer<QCPGraphDataContainer> data = errors->graph(i)->data();
        const auto from = data->findBegin(shortStep / 1000.0, false);
        // Without the removal, the ten points from stepped + 1100 to stepped + 2000 and the 21 of
        // the first run would follow shortStep as well, giving 52 instead of 21.
        EXPECT_EQ(data->constEnd() - from, 21) << "graph " << i;
    }
}
