// The operator views against the simulated controller, logged in as an
// administrator, in the standard theme and offscreen. With
// VELTRANE_SCREENSHOT_DIR set, the pictures are saved there as
// "status-view.png", "tracking-view.png", "motion-tuning-view.png" and
// "scope-view.png" (docs/ keeps copies), after 30 s of history; without it
// the plots get one second.
#include "../widgets/theme.h"

#include "controllersim.h"
#include "support/clientsession.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "services/scopeclientservice.h"
#include "state/dehydratormodel.h"
#include "state/scopemodel.h"
#include "state/statusmodel.h"
#include "ui/controlwindow.h"
#include "ui/statusview.h"

#include "nv-motion.pb.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;

namespace {

QString screenshotDir()
{
    return qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
}

void save(const QImage &image, const char *name)
{
    const QString dir = screenshotDir();
    if (!dir.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
}

// Lets the event loop run for ms milliseconds.
void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

QImage grabWindow(QWidget &window)
{
    // Two replots of every plot: the first moves the time axis onto the
    // latest data, the second fits the value axis to it.
    QObject context;
    QHash<QCustomPlot *, int> replots;
    // The view a control window replaced waits hidden for its deletion.
    QList<QCustomPlot *> plots = window.findChildren<QCustomPlot *>();
    plots.erase(std::remove_if(plots.begin(), plots.end(), [](QCustomPlot *plot) { return !plot->isVisible(); }),
                plots.end());
    for (QCustomPlot *plot : plots)
        QObject::connect(plot, &QCustomPlot::afterReplot, &context, [&replots, plot] { ++replots[plot]; });
    EXPECT_TRUE(waitUntil([&] {
        for (QCustomPlot *plot : plots) {
            if (replots.value(plot) < 2)
                return false;
        }
        return true;
    }));
    runFor(50);
    return window.grab().toImage();
}

class ViewPictures : public ::testing::Test
{
protected:
    ViewPictures()
    {
        ControllerSimOptions options;
        options.username = "admin";
        options.password = "pw";
        options.role = Auth::USER_ROLE_ADMIN;
        options.rateHz = 20;
        sim = std::make_unique<ControllerSim>(options);
        appData = QSharedPointer<AppData>::create();
        auth = registerService<AuthClientService>(appData);
        registerService<StatusClientService>(appData);
        registerService<SystemClientService>(appData);
        registerService<DehydratorClientService>(appData);
        motion = registerService<MotionClientService>(appData);
        scope = registerService<ScopeClientService>(appData);
    }

    ~ViewPictures() override
    {
        qApp->setStyleSheet(QString());
        if (appData)
            appData->shutdown();
        motion.reset();
        scope.reset();
        auth.reset();
        appData.reset();
        sim.reset();
    }

    SettingsSandbox settings;
    CaDirectory caDirectory;
    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AppData> appData;
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<MotionClientService> motion;
    QSharedPointer<ScopeClientService> scope;
};

} // namespace

TEST_F(ViewPictures, ViewsAgainstTheSimulatedController)
{
    qApp->setStyleSheet(standardStyleSheet());
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(connectAndLogIn(*appData, *auth, QString::fromStdString(sim->address()), QStringLiteral("admin"),
                                QStringLiteral("pw")));

    // The plots: the pass across the sky, 30 s of it for the pictures.
    const int historyMs = screenshotDir().isEmpty() ? 1000 : 31000;
    ControlWindow tracking(appData, ControlWindow::VI_Tracking);
    tracking.resize(1000, 760);
    tracking.show();
    runFor(historyMs);
    const QSharedPointer<QCPGraphDataContainer> rssi = appData->statusModel()->historyData(17);
    ASSERT_FALSE(rssi->isEmpty());
    save(grabWindow(tracking), "tracking-view.png");
    tracking.hide();

    ControlWindow tuning(appData, ControlWindow::VI_MotionTuning);
    tuning.resize(1100, 760);
    tuning.show();
    save(grabWindow(tuning), "motion-tuning-view.png");
    tuning.hide();

    // The scope running, on the first track channel.
    ControlWindow scopeWindow(appData, ControlWindow::VI_Scope);
    scopeWindow.resize(1100, 640);
    scopeWindow.show();
    ASSERT_FALSE(bool(scope->StartScope()));
    ScopeModel &scopeModel = *appData->scopeModel();
    ASSERT_TRUE(waitUntil([&] {
        return scopeModel.data(scopeModel.index(0, ScopeModel::RunningColumn)).toBool()
            && !scopeModel.traceData(4)->isEmpty();
    }));
    save(grabWindow(scopeWindow), "scope-view.png");
    scopeWindow.hide();
    scope->StopScope();

    // The status board with warnings and faults: elevation held at its soft
    // upper limit, azimuth at its hard clockwise limit.
    const Norvastile::Proto::Status::Status now = appData->statusModel()->status();
    const double el = now.axis(El).positionactual();
    const double az = now.axis(Az).positionactual();
    ASSERT_FALSE(bool(motion->setPositionLimitsEnable(El, true)));
    ASSERT_FALSE(bool(motion->setLimit(El, Motion::SoftPositionNegative, el - 30)));
    ASSERT_FALSE(bool(motion->setLimit(El, Motion::SoftPositionPositive, el - 1)));
    ASSERT_FALSE(bool(motion->setLimit(Az, Motion::HardPositionNegative, az - 90)));
    ASSERT_FALSE(bool(motion->setLimit(Az, Motion::HardPositionPositive, az - 1)));
    StatusView status(appData);
    status.resize(920, 520);
    status.show();
    ASSERT_TRUE(waitUntil([&] {
        const auto &s = appData->statusModel()->status();
        return s.axis(El).softlimitmax() && s.axis(Az).hardlimitmax()
            && appData->dehydratorModel()->status().connected();
    }));
    QStringList lit;
    for (QCheckBox *lamp : status.findChildren<QCheckBox *>()) {
        if (lamp->isChecked())
            lit << lamp->property("type").toString() + QLatin1Char(' ') + lamp->text();
    }
    EXPECT_TRUE(lit.contains(QStringLiteral("warn Soft Up Limit"))) << lit.join(", ").toStdString();
    EXPECT_TRUE(lit.contains(QStringLiteral("fail Hard CW Limit"))) << lit.join(", ").toStdString();
    EXPECT_TRUE(lit.contains(QStringLiteral("passfail System Okay")));
    save(grabWindow(status), "status-view.png");
}
