// A control window against the simulated controller, logged in as an
// administrator, in the standard theme and offscreen. With
// VELTRANE_SCREENSHOT_DIR set, the pictures are saved there as
// "control-window.png" and, with a data log running and the tools menu open,
// "control-window-tools.png" (docs/ keeps copies).
#include "../widgets/theme.h"

#include "controllersim.h"
#include "support/clientsession.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "state/statusmodel.h"
#include "ui/controlwindow.h"
#include "widgets/iconfont.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

// Brings up the simulated controller and a client that logs in to it. The constructor only
// prepares: the controller is created with the account the test logs in with, and the services are
// registered on one shared AppData. The test itself must call start() before it connects.
class ControlWindowPicture : public ::testing::Test
{
protected:
    ControlWindowPicture()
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
        log = registerService<LogClientService>(appData);
    }

    // The style sheet belongs to the application and not to a window, so it is cleared here or it
    // would carry over into later tests of the same process. The client side is then released
    // before the controller it talks to.
    ~ControlWindowPicture() override
    {
        qApp->setStyleSheet(QString());
        log.reset();
        auth.reset();
        appData.reset();
        sim.reset();
    }

    // With the variable unset or empty nothing is written, and the test still checks the window. A
    // picture that cannot be written fails the test without stopping it.
    static void save(const QImage &image, const char *name)
    {
        const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(dir).filePath(QString::fromLatin1(name))));
        }
    }

    // Declared first, these two are set up before the controller and the client exist and are torn
    // down after both.
    SettingsSandbox settings;
    CaDirectory caDirectory;
    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AppData> appData;
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<LogClientService> log;
};

} // namespace

TEST_F(ControlWindowPicture, ConnectedAsAdministrator)
{
    qApp->setStyleSheet(standardStyleSheet());
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(connectAndLogIn(*appData, *auth, QString::fromStdString(sim->address()),
                                QStringLiteral("admin"), QStringLiteral("pw")));

    ControlWindow window(appData, ControlWindow::VI_Standard);
    window.resize(960, 360);
    window.show();
    auto *clock = window.findChild<QLabel *>(QStringLiteral("clockLabel"));
    auto *system = window.findChild<QLabel *>(QStringLiteral("systemLabel"));
    // The texts arrive after the window is shown, so the comparisons below would come too early
    // without this wait.
    ASSERT_TRUE(waitUntil([&] { return !clock->text().isEmpty() && !system->text().isEmpty(); }));
    EXPECT_EQ(system->text(), QStringLiteral("System:<b><i>NVCU Simulator</i></b>"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("userLabel"))->text(),
              QStringLiteral("User:<b><i>admin</i></b>"));
    auto *time = window.findChild<QPushButton *>(QStringLiteral("timeStatusButton"));
    // A property that was never set gives an invalid QVariant, which differs from QVariant(true),
    // so a missing property fails here too.
    EXPECT_EQ(time->property("valid"), QVariant(true));
    EXPECT_EQ(time->property("synchronized"), QVariant(true));
    EXPECT_TRUE(window.findChild<QAction *>(QStringLiteral("actionShutdownNvcu"))->isEnabled());
    // The labels' new texts are laid out before the picture is taken.
    QCoreApplication::processEvents();

    const QImage picture = window.grab().toImage();
    save(picture, "control-window.png");

    // A data log running, and the tools menu open below its button.
    auto *logButton = window.findChild<QPushButton *>(QStringLiteral("logButton"));
    // The result converts to true when starting the log failed.
    ASSERT_FALSE(bool(log->startLog(QStringLiteral("Pass 1"), QStringLiteral("Acceptance"))));
    ASSERT_TRUE(waitUntil([&] { return logButton->isChecked(); }));
    // Taken before the menu opens. The menu is a window of its own, which a grab of the control
    // window leaves out, so the two pictures are put together below.
    const QImage logging = window.grab().toImage();
    auto *tools = window.findChild<QPushButton *>(QStringLiteral("toolsButton"));
    QMenu *menu = tools->menu();
    // The button's lower left corner in window coordinates, for painting; popup() needs the same
    // point in screen coordinates.
    const QPoint at = tools->mapTo(&window, QPoint(0, tools->height()));
    menu->popup(tools->mapToGlobal(QPoint(0, tools->height())));
    const QImage menuPicture = menu->grab().toImage();
    menu->hide();
    QImage composed = logging.copy();
    QPainter painter(&composed);
    painter.drawImage(at, menuPicture);
    // The painter must let go of the image before it is saved.
    painter.end();
    save(composed, "control-window-tools.png");
}
