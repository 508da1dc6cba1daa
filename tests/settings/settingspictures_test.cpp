// Pictures of the settings dialog against the simulated controller, in the
// standard theme and offscreen. With VELTRANE_SCREENSHOT_DIR set they are
// saved there as "settings-joystick.png", "settings-azimuth-operator.png",
// "settings-status-viewer.png" and "settings-apply-error.png" (docs/ keeps
// copies).
#include "../widgets/theme.h"
#include "input/virtualjoysticks.h"

#include "simclienttest.h"

#include "rpc/dehydratorclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/motionclientservice.h"
#include "services/receiverclientservice.h"
#include "services/slaveclientservice.h"
#include "services/trackclientservice.h"
#include "settings/settingsdialog.h"
#include "settings/statusmissionpanel.h"
#include "state/appsettings.h"
#include "widgets/errordialog.h"
#include "widgets/iconfont.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

// Drives the settings dialog under three user roles and grabs it as pictures, checking the header
// or current page on the way. Each role's fixture passes its role through userWithRole into the
// options of the simulated controller, and the shared base adds the client services. A test then
// logs in, opens the dialog with dialogAt and hands the grabbed image to save. The login comes
// before the dialog in each test, so that the pages are built for a user who is already known.
ControllerSimOptions userWithRole(Auth::UserRole role)
{
    ControllerSimOptions options;
    options.username = "operator";
    options.password = "pw";
    options.role = role;
    options.rateHz = 0;
    return options;
}

class SettingsPicture : public SimClientTest
{
protected:
    explicit SettingsPicture(Auth::UserRole role) : SimClientTest(userWithRole(role))
    {
        IconFont::registerFonts();
        add<MotionClientService>();
        add<StatusClientService>();
        add<SystemClientService>();
        qApp->setStyleSheet(standardStyleSheet());
    }

    // The style sheet sits on the one QApplication of the process, so without this reset it would
    // go on styling the widgets of tests that run later.
    ~SettingsPicture() override { qApp->setStyleSheet(QString()); }

    // The dialog at index, laid out and loaded.
    std::unique_ptr<SettingsDialog> dialogAt(SettingsView::PanelIndex index)
    {
        auto dialog = std::make_unique<SettingsDialog>(appData, index);
        dialog->resize(800, 600);
        dialog->show();
        // Handles the events that show() and resize() have queued, so that a grab right after the
        // return finds the dialog laid out. The caller owns the dialog, which closes when the
        // pointer goes out of scope.
        QCoreApplication::processEvents();
        return dialog;
    }

    // A null image fails the test even when no directory is set and nothing is written.
    // QImage::save doesn't create directories, so a directory that doesn't exist fails the test as
    // well.
    static void save(const QImage &image, const char *name)
    {
        EXPECT_FALSE(image.isNull());
        const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(dir).filePath(QString::fromLatin1(name))));
        }
    }
};

class OperatorPicture : public SettingsPicture
{
protected:
    OperatorPicture() : SettingsPicture(Auth::USER_ROLE_OPERATE) {}
};

class FactoryPicture : public SettingsPicture
{
protected:
    FactoryPicture() : SettingsPicture(Auth::USER_ROLE_FACTORY)
    {
        // EveryPage walks through the whole range of pages with this fixture, so it adds services
        // that the other roles' tests do without.
        add<DehydratorClientService>();
        add<DesignateClientService>();
        add<FeedClientService>();
        add<ReceiverClientService>();
        add<SlaveClientService>();
        add<TrackClientService>();
    }
};

class ViewerPicture : public SettingsPicture
{
protected:
    ViewerPicture() : SettingsPicture(Auth::USER_ROLE_VIEW) {}
};

} // namespace

TEST_F(OperatorPicture, Joystick)
{
    VirtualJoysticks joysticks;
    joysticks.attach("Veltrane Pro Joystick", 3);
    joysticks.attach("Bench Gamepad", 2);
    appData->settings()->setJoystickEnabled(true);
    // The stored name equals that of the first attached device, while the second device has a
    // different one.
    appData->settings()->setJoystickName(QStringLiteral("Veltrane Pro Joystick"));
    ASSERT_TRUE(logIn());
    auto dialog = dialogAt(SettingsView::PI_Joystick);
    EXPECT_EQ(dialog->view()->headerText(), "Client Preferences - Joystick");
    save(dialog->grab().toImage(), "settings-joystick.png");
}

// Every page loads against the simulated controller; the pictures
// ("settings-page-<index>.png") are for looking over the layouts.
TEST_F(FactoryPicture, EveryPage)
{
    ASSERT_TRUE(logIn());
    auto dialog = dialogAt(SettingsView::PI_ErrorMeter);
    // Stepping an int through the enum relies on the panel indexes being contiguous from
    // PI_ErrorMeter to PI_Dehydrator, both included.
    for (int index = SettingsView::PI_ErrorMeter; index <= SettingsView::PI_Dehydrator; ++index) {
        dialog->setCurrentIndex(static_cast<SettingsView::PanelIndex>(index));
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog->view()->currentPanel());
        EXPECT_EQ(dialog->view()->currentPanel(),
                  dialog->view()->panel(static_cast<SettingsView::PanelIndex>(index)));
        // The index is padded to two digits, so page 3 gives "settings-page-03.png" and the files
        // sort in page order. The temporary byte array behind constData() lives until the save
        // call has returned.
        save(dialog->grab().toImage(),
             QStringLiteral("settings-page-%1.png").arg(index, 2, 10, QLatin1Char('0')).toLatin1().constData());
    }
    // One dialog serves the whole loop and keeps the pages it has created, so the count adds up
    // over all the indexes.
    EXPECT_EQ(dialog->view()->panelCount(), 24);
}

TEST_F(OperatorPicture, AzimuthMission)
{
    ASSERT_TRUE(logIn());
    auto dialog = dialogAt(SettingsView::PI_AzimuthMission);
    EXPECT_EQ(dialog->view()->headerText(), "Mission - Azimuth");
    save(dialog->grab().toImage(), "settings-azimuth-operator.png");
}

TEST_F(ViewerPicture, Status)
{
    ASSERT_TRUE(logIn());
    auto dialog = dialogAt(SettingsView::PI_Status);
    EXPECT_EQ(dialog->view()->headerText(), "Mission - Status");
    save(dialog->grab().toImage(), "settings-status-viewer.png");
}

TEST_F(OperatorPicture, ApplyError)
{
    ASSERT_TRUE(logIn());
    auto dialog = dialogAt(SettingsView::PI_Status);
    auto *page = qobject_cast<StatusMissionPanel *>(dialog->view()->currentPanel());
    ASSERT_TRUE(page);
    auto *address = page->findChild<QLineEdit *>();
    ASSERT_TRUE(address);
    // With the loaded text selected, the first typed key replaces it instead of adding to it.
    address->selectAll();
    // The last part, 300, is above the 255 that an IPv4 octet can hold, so Apply has an invalid
    // address to report.
    QTest::keyClicks(address, "192.168.1.300");

    QImage picture;
    QTimer poll;
    // The error dialog runs its own event loop inside the click on Apply, so the code after the
    // click can't reach it while it is open. This timer fires within that loop, takes the picture
    // and closes the dialog, which lets the click return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *error = qobject_cast<ErrorDialog *>(QApplication::activeModalWidget());
        if (!error || !error->isVisible())
            return;
        // Stopped before processEvents(), which could otherwise fire the timer again and run this
        // handler inside itself.
        poll.stop();
        QCoreApplication::processEvents();
        picture = error->grab().toImage();
        error->reject();
    });
    // Must be running before the click, since the click doesn't return while the error dialog is
    // open.
    poll.start(20);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // Still null if the click came back without the timer having met a visible error dialog.
    ASSERT_FALSE(picture.isNull());
    save(picture, "settings-apply-error.png");
}
