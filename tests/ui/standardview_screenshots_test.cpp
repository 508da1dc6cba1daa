// The standard view connected to the simulated controller, rendered
// offscreen once per right-hand page. With VELTRANE_SCREENSHOT_DIR set, the
// pictures are saved there as "standard-view-<page>.png" (docs/ keeps
// copies).
#include "controllersim.h"
#include "support/clienttest.h"
#include "uitest.h"
#include "widgets/theme.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "services/slaveclientservice.h"
#include "services/trackclientservice.h"
#include "state/slavemodel.h"
#include "state/statusmodel.h"
#include "ui/standardview.h"
#include "widgets/iconfont.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class StandardViewScreenshots : public ::testing::Test
{
protected:
    StandardViewScreenshots()
    {
        ControllerSimOptions options;
        options.username = "operator";
        options.password = "operator";
        options.rateHz = 10;
        sim = std::make_unique<ControllerSim>(options);
        EXPECT_TRUE(sim->start());

        appData = QSharedPointer<AppData>::create();
        auth = add<AuthClientService>();
        add<StatusClientService>();
        add<SystemClientService>();
        add<MotionClientService>();
        add<TrackClientService>();
        add<SlaveClientService>();
    }

    ~StandardViewScreenshots() override
    {
        appData->shutdown();
        auth.reset();
        appData.reset();
        sim.reset();
    }

    template <class T>
    QSharedPointer<T> add()
    {
        auto service = QSharedPointer<T>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(service);
        return service;
    }

    // What the main window does: connect, log in, restart the streams.
    bool logIn()
    {
        appData->channel()->connectToHost(QString::fromStdString(sim->address()));
        if (!waitUntil([this] { return appData->channel()->isConnected(); }))
            return false;
        if (auth->login("operator", "operator") || auth->refreshAccessToken())
            return false;
        appData->channel()->restartAsyncStreams();
        return waitUntil([this] { return appData->statusModel()->status().time() > 0; });
    }

    SettingsSandbox settings;
    CaDirectory caDirectory;
    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AppData> appData;
    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(StandardViewScreenshots, OnePicturePerRightHandPage)
{
    ASSERT_TRUE(IconFont::registerFonts());
    ASSERT_TRUE(logIn());

    QWidget window;
    window.setObjectName(QStringLiteral("ControlWindow"));
    window.setWindowTitle(QStringLiteral("Norvastile Control Window"));
    window.setStyleSheet(standardStyleSheet());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new StandardView(appData);
    layout->addWidget(view);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The slave sources and the active one have arrived.
    auto *sources = onlyChild<QComboBox>(view);
    ASSERT_TRUE(waitUntil([&] { return sources->count() > 0 && !sources->currentText().isEmpty(); }));

    const struct
    {
        AxisModePanel::SettingsId id;
        const char *name;
    } pages[] = {
        {AxisModePanel::SI_Slave, "slave"},
        {AxisModePanel::SI_TrackChannel, "track-channel"},
        {AxisModePanel::SI_Camera, "camera"},
    };
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    for (const auto &page : pages) {
        view->onUpdateRightPanel(page.id);
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (!dir.isEmpty()) {
            const QString file = QStringLiteral("standard-view-%1.png").arg(QLatin1String(page.name));
            EXPECT_TRUE(image.save(QDir(dir).filePath(file)));
        }
    }
}
