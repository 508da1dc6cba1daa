// The tracking view on the simulated controller's statuses, on screens of
// device pixel ratio 1, 1.5 and 2: its charts colour the same pixels as the
// library's own graphs of the same history. With VELTRANE_SCREENSHOT_DIR
// set, the view and the library's drawing are saved side by side.
#include "controllersim.h"
#include "simclienttest.h"
#include "support/clienttest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/statusmodel.h"
#include "ui/trackingview.h"
#include "widgets/scrollplot.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

QScreen *screenOfRatio(double ratio)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (qFuzzyCompare(screen->devicePixelRatio(), ratio))
            return screen;
    }
    return nullptr;
}

class TrackingViewPixels : public ClientTest
{
protected:
    TrackingViewPixels()
    {
        auth = addService<AuthClientService>();
        addService<StatusClientService>();
    }

    ~TrackingViewPixels() override
    {
        appData->channel()->disconnectFromHost();
        sim.reset();
    }

    bool logIn()
    {
        ControllerSimOptions options;
        options.username = "operator";
        options.password = "chart-test";
        options.channels = 1;
        options.rateHz = 100;
        sim = std::make_unique<ControllerSim>(options);
        return sim->start() && logInTo(*appData, *auth, *sim, options.username, options.password);
    }

    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(TrackingViewPixels, ChartsColourThePixelsTheLibrarysGraphsDo)
{
    ASSERT_TRUE(logIn());
    // A few seconds of noisy errors, denser than the pixel columns.
    const QSharedPointer<QCPGraphDataContainer> azErrors = appData->statusModel()->historyData(10);
    ASSERT_TRUE(waitUntil([&] { return azErrors->size() >= 800; }, 30000));

    for (double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        QScreen *screen = screenOfRatio(ratio);
        ASSERT_TRUE(screen) << "run on three screens of scale 1, 1.5 and 2 (onthreescreens.sh)";
        TrackingView view(appData);
        view.resize(600, 640);
        view.winId();
        view.windowHandle()->setScreen(screen);
        view.move(screen->geometry().topLeft() + QPoint(10, 10));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The view's own timer moves the windows onto the data, then fits
        // the values.
        QCustomPlot *first = view.findChildren<ScrollPlot *>().first()->findChild<QCustomPlot *>();
        QSignalSpy replotted(first, &QCustomPlot::afterReplot);
        ASSERT_TRUE(waitUntil([&] { return replotted.count() >= 3; }));

        // From here on every graph draws a copy of what it drew, and the
        // library's graph of the same copy is added beside it: at a ratio
        // of 1 through every point, at any other as it draws by default.
        std::vector<QCPGraph *> charts;
        std::vector<QCPGraph *> library;
        for (ScrollPlot *plot : view.findChildren<ScrollPlot *>()) {
            QCustomPlot *q = plot->findChild<QCustomPlot *>();
            const int graphs = q->graphCount();
            for (int i = 0; i < graphs; ++i) {
                QCPGraph *chart = q->graph(i);
                const auto kept = QSharedPointer<QCPGraphDataContainer>::create(*chart->data());
                chart->setData(kept);
                QCPGraph *own = q->addGraph();
                own->setPen(chart->pen());
                own->setAntialiased(false);
                own->setAdaptiveSampling(ratio != 1);
                own->setData(kept);
                charts.push_back(chart);
                library.push_back(own);
            }
            plot->plot();
        }
        ASSERT_EQ(charts.size(), 8u);
        auto shown = [&](bool ours) {
            for (QCPGraph *graph : charts)
                graph->setVisible(ours);
            for (QCPGraph *graph : library)
                graph->setVisible(!ours);
            for (ScrollPlot *plot : view.findChildren<ScrollPlot *>())
                plot->findChild<QCustomPlot *>()->replot();
            return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage drawn = shown(true);
        const QImage expected = shown(false);
        ASSERT_EQ(drawn.devicePixelRatioF(), ratio);
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);

        const QString directory = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
        if (!directory.isEmpty() && ratio == std::floor(ratio)) {
            // The view as shown, and the same view with the library's graphs.
            QImage both(drawn.width() * 2 + 16, drawn.height(), QImage::Format_RGB32);
            both.fill(Qt::white);
            QPainter painter(&both);
            QImage left = drawn;
            QImage right = expected;
            left.setDevicePixelRatio(1);
            right.setDevicePixelRatio(1);
            painter.drawImage(0, 0, left);
            painter.drawImage(drawn.width() + 16, 0, right);
            painter.end();
            EXPECT_TRUE(both.save(QDir(directory).filePath(
                QStringLiteral("tracking-view-ratio-%1.png").arg(int(ratio)))));
        }
    }
}
