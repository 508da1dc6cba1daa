// The standard view connected to the simulated controller, rendered
// offscreen once per right-hand page. With VELTRANE_SCREENSHOT_DIR set, the
// pictures are saved there as "standard-view-<page>.png" (docs/ keeps
// copies).
#include "simclienttest.h"
#include "support/clienttest.h"
#include "uitest.h"
#include "widgets/theme.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/designateclientservice.h"
#include "services/motionclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "services/trackclientservice.h"
#include "state/designatemodel.h"
#include "state/searchmodel.h"
#include "state/slavemodel.h"
#include "state/statusmodel.h"
#include "ui/slavepanel.h"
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

// A function rather than a member, because the base class constructor takes the options before any
// member of the fixture exists.
ControllerSimOptions simOptions()
{
    ControllerSimOptions options;
    options.username = "operator";
    options.password = "operator";
    options.rateHz = 10;
    options.channels = 16;
    return options;
}

class StandardViewScreenshots : public SimClientTest
{
protected:
    // The services are registered here, before the test logs in, so that they exist when the
    // log-in starts fetching what the panels show.
    StandardViewScreenshots() : SimClientTest(simOptions())
    {
        add<StatusClientService>();
        add<SystemClientService>();
        add<MotionClientService>();
        add<TrackClientService>();
        add<SlaveClientService>();
        add<SearchClientService>();
        add<DesignateClientService>();
    }

    // Runs before the base fixture's destructor, so the application data is shut down while
    // everything the base owns still exists.
    ~StandardViewScreenshots() override { appData->shutdown(); }
};

} // namespace

TEST_F(StandardViewScreenshots, OnePicturePerRightHandPage)
{
    ASSERT_TRUE(IconFont::registerFonts());
    ASSERT_TRUE(logIn());
    // A protobuf status that was never filled has time 0, so a positive time means the first real
    // status is in.
    ASSERT_TRUE(waitUntil([this] { return appData->statusModel()->status().time() > 0; }));

    QWidget window;
    window.setObjectName(QStringLiteral("ControlWindow"));
    window.setWindowTitle(QStringLiteral("Norvastile Control Window"));
    window.setStyleSheet(standardStyleSheet());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes the window its parent. The window is a local of the
    // test, so both are gone before the fixture shuts appData down.
    auto *view = new StandardView(appData);
    layout->addWidget(view);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The slave sources and the active one have arrived.
    auto *sources = onlyChild<QComboBox>(view->findChild<SlavePanel *>());
    // A filled list is not enough: the current text shows that the active source is known too, so
    // the slave page is not pictured half loaded.
    ASSERT_TRUE(waitUntil([&] { return sources->count() > 0 && !sources->currentText().isEmpty(); }));
    // So have the search patterns and designates.
    ASSERT_TRUE(waitUntil([&] { return appData->searchModel()->rowCount() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return appData->designateModel()->rowCount() > 0; }));

    // Each name becomes part of a file name: SI_TrackChannel is saved as
    // standard-view-track-channel.png.
    const struct
    {
        AxisModePanel::SettingsId id;
        const char *name;
    } pages[] = {
        {AxisModePanel::SI_Designates, "designates"},
        {AxisModePanel::SI_Slave, "slave"},
        {AxisModePanel::SI_Search, "search"},
        {AxisModePanel::SI_TrackChannel, "track-channel"},
        {AxisModePanel::SI_Camera, "camera"},
    };
    // Empty when the variable is not set; the pages are then still rendered and checked, only not
    // saved.
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    for (const auto &page : pages) {
        view->onUpdateRightPanel(page.id);
        // Lets the layout and update events posted by the page change run before the window is
        // grabbed.
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (!dir.isEmpty()) {
            const QString file = QStringLiteral("standard-view-%1.png").arg(QLatin1String(page.name));
            // Saving does not create the directory. A failed save fails the test, but the
            // remaining pages are still rendered.
            EXPECT_TRUE(image.save(QDir(dir).filePath(file)));
        }
    }
}
