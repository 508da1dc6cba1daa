// Every window of the client, each view, page, tab and dialog, opened the
// way the operator opens it, against the simulated controller: its texts fit
// at the size it opens with (fitcheck.h). With VELTRANE_SCREENSHOT_DIR set,
// each one checked is saved there as a picture (scripts/pictures.sh makes
// docs/ from them; docs/README.md says how each one is opened).
#include "windowtour.h"

#include "dialogs/channeldialog.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "state/appdata.h"
#include "state/beacon.h"
#include "state/dehydratormodel.h"
#include "state/servermodel.h"
#include "state/statusmodel.h"
#include "ui/connectingdialog.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/manualserverdialog.h"
#include "ui/serverselectiondialog.h"
#include "ui/splashscreen.h"
#include "widgets/errordialog.h"

#include "nv-motion.pb.h"
#include "nv-track.pb.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

// The control window, its views, tools and dialogs as an administrator sees
// them; the settings as the factory and as a viewer do.
class AdminTour : public WindowTour
{
protected:
    AdminTour() : WindowTour(Auth::USER_ROLE_ADMIN, "admin") {}
};

class FactoryTour : public WindowTour
{
protected:
    FactoryTour() : WindowTour(Auth::USER_ROLE_FACTORY, "factory") {}
};

class ViewerTour : public WindowTour
{
protected:
    ViewerTour() : WindowTour(Auth::USER_ROLE_VIEW, "viewer") {}
};

// The row of the saved or heard servers whose name is name.
QWidget *serverRow(const ServerSelectionDialog *selection, const char *list, const QString &name)
{
    auto *servers = selection->findChild<QListWidget *>(QLatin1String(list));
    for (int i = 0; servers && i < servers->count(); ++i) {
        QWidget *row = servers->itemWidget(servers->item(i));
        auto *label = row ? row->findChild<QLabel *>(QStringLiteral("labelName")) : nullptr;
        if (label && label->text() == name)
            return row;
    }
    return nullptr;
}

} // namespace

TEST_F(AdminTour, Connecting)
{
    {
        SplashScreen splash(QPixmap(QStringLiteral(":/images/splash.png")));
        splash.show();
        visit(&splash, QStringLiteral("connect-splash"));
    }

    mainWindow = new MainWindow;
    const QSharedPointer<AppData> appData = mainWindow->appData();
    const QString address = QString::fromStdString(sim->address());
    ServerEntry mast1(QString(), address.section(QLatin1Char(':'), 0, 0),
                      quint16(address.section(QLatin1Char(':'), -1).toUInt()), QStringLiteral("Mast 1"), QString());
    ASSERT_FALSE(appData->serverModel()->addServer(mast1));
    ServerEntry mast2(QString(), QStringLiteral("127.0.0.1"), 50061, QStringLiteral("Mast 2 (spare)"), QString());
    ASSERT_FALSE(appData->serverModel()->addServer(mast2));
    // The simulation's beacon, as the client's receiver hears it.
    const BeaconContent beacon = sim->beaconContent();
    appData->serverModel()->onBeaconReceived(Beacon(QDateTime::currentDateTime(), QHostAddress::LocalHost,
                                                    beacon.rpcPort, QString::fromStdString(beacon.name),
                                                    QString::fromStdString(beacon.hardwareId)));
    mainWindow->show();

    // The first saved controller chosen: its row shows its edit and delete buttons.
    QPointer<ServerSelectionDialog> selection = waitForWindow<ServerSelectionDialog>();
    ASSERT_TRUE(selection);
    QWidget *row = serverRow(selection, "savedList", QStringLiteral("Mast 2 (spare)"));
    ASSERT_TRUE(row);
    QTest::mouseClick(named<QLabel>(row, "labelName"), Qt::LeftButton);
    visit(selection, QStringLiteral("connect-server-selection"));
    openAndVisit<ManualServerDialog>([&] { click(named(selection, "addButton")); },
                                     QStringLiteral("connect-add-server"), &rejectIt<ManualServerDialog>);
    ASSERT_TRUE(selection);
    row = serverRow(selection, "savedList", QStringLiteral("Mast 2 (spare)"));
    ASSERT_TRUE(row);
    // Chosen again: Enter was tried in each list, which took the focus.
    QTest::mouseClick(named<QLabel>(row, "labelName"), Qt::LeftButton);
    openAndVisit<ManualServerDialog>([&] { click(named<QToolButton>(row, "editButton")); },
                                     QStringLiteral("connect-edit-server"), &rejectIt<ManualServerDialog>);

    {
        // Stands while the channel connects: shown for a moment only.
        QPointer<ConnectingDialog> connecting =
            new ConnectingDialog(appData, QStringLiteral("Connecting to %1").arg(address), mainWindow);
        connecting->show();
        visit(connecting, QStringLiteral("connect-connecting"));
        delete connecting.data();
    }

    ASSERT_TRUE(selection);
    row = serverRow(selection, "savedList", QStringLiteral("Mast 1"));
    ASSERT_TRUE(row);
    QTest::mouseClick(named<QLabel>(row, "labelName"), Qt::LeftButton);
    click(named(row, "connectButton"));
    QPointer<LoginDialog> login = waitForWindow<LoginDialog>();
    ASSERT_TRUE(login);
    QTest::keyClicks(named<QLineEdit>(login, "username"), QString::fromStdString(user));
    QTest::keyClicks(named<QLineEdit>(login, "password"), QStringLiteral("not-the-password"));
    click(named(login, "loginButton"));
    ASSERT_TRUE(waitUntil([&] { return login && !named<QLabel>(login, "labelError")->text().isEmpty(); }));
    visit(login, QStringLiteral("connect-login"));
    named<QLineEdit>(login, "password")->clear();
    QTest::keyClicks(named<QLineEdit>(login, "password"), QLatin1String(Password));
    click(named(login, "loginButton"));
    EXPECT_TRUE(sim->fake().waitForOpenStreams(ClientTest::path("Status", "GetStatus"), 1));
}

TEST_F(AdminTour, ControlWindowViewsAndPanels)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    const QSharedPointer<AppData> appData = window->appData();
    visitStandardView(window);
    visitTimeStatus(window);
    visitChannelSettings(window);
    visitOperatorViews(window);
    visitRestartQuestions(window);

    // Auto-stow: its progress, then its failure when Standby stops the move.
    QPushButton *autoStow = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->property("control").toString() == QLatin1String("autostow")) {
            autoStow = button;
            break;
        }
    }
    ASSERT_TRUE(autoStow);
    ASSERT_TRUE(waitUntil([&] { return autoStow->isVisible() && autoStow->isEnabled(); }));
    openAndVisit<QMessageBox>([&] { click(autoStow); }, QStringLiteral("auto-stow-status"),
                              [&](QMessageBox *) {
                                  openAndVisit<ErrorDialog>(
                                      [&] {
                                          for (QPushButton *button : window->findChildren<QPushButton *>()) {
                                              if (button->property("control").toString() == QLatin1String("standby")
                                                  && button->isEnabled() && !button->text().isEmpty())
                                                  click(button);
                                          }
                                      },
                                      QStringLiteral("auto-stow-error"), &rejectIt<ErrorDialog>);
                              });

    // The status window with a warning and a fault lit: elevation past its
    // soft upper limit, azimuth past its hard clockwise limit.
    const auto motion = appData->getService<MotionClientService>(MotionClientService::serviceId());
    ASSERT_TRUE(motion);
    const Norvastile::Proto::Status::Status now = appData->statusModel()->status();
    const double el = now.axis(El).positionactual();
    const double az = now.axis(Az).positionactual();
    ASSERT_FALSE(bool(motion->setPositionLimitsEnable(El, true)));
    ASSERT_FALSE(bool(motion->setLimit(El, Motion::SoftPositionNegative, el - 30)));
    ASSERT_FALSE(bool(motion->setLimit(El, Motion::SoftPositionPositive, el - 1)));
    ASSERT_FALSE(bool(motion->setLimit(Az, Motion::HardPositionNegative, az - 90)));
    ASSERT_FALSE(bool(motion->setLimit(Az, Motion::HardPositionPositive, az - 1)));
    visitStatusWindow(
        window,
        [&] {
            const auto &s = appData->statusModel()->status();
            return s.axis(El).softlimitmax() && s.axis(Az).hardlimitmax()
                   && appData->dehydratorModel()->status().connected();
        },
        [](QWidget *dialog) {
            QStringList lit;
            for (QCheckBox *lamp : dialog->findChildren<QCheckBox *>()) {
                if (lamp->isChecked())
                    lit << lamp->property("type").toString() + QLatin1Char(' ') + lamp->text();
            }
            EXPECT_TRUE(lit.contains(QStringLiteral("warn Soft Up Limit"))) << lit.join(", ").toStdString();
            EXPECT_TRUE(lit.contains(QStringLiteral("fail Hard CW Limit"))) << lit.join(", ").toStdString();
            EXPECT_TRUE(lit.contains(QStringLiteral("passfail System Okay")));
        });

    visitExitQuestion(window);
}

// A channel's frequency of 2250.125 MHz shows as 2250.1 in the channel
// dialog's one-decimal field; Enter there and the dialog's Apply leave it
// as the controller has it.
TEST_F(AdminTour, ChannelDialogKeepsAnUntouchedFrequency)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    const QSharedPointer<AppData> appData = window->appData();
    const auto track = appData->getService<TrackClientService>(TrackClientService::serviceId());
    ASSERT_TRUE(track);
    ASSERT_FALSE(bool(track->setFrequency(0, 2250.125)));
    const size_t before = sim->fake().calls().size();

    QPushButton *channelSettings = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->property("control").toString() == QLatin1String("channel-settings")
            && button->property("channel").toInt() == 0)
            channelSettings = button;
    }
    ASSERT_TRUE(channelSettings);
    click(channelSettings);
    QPointer<ChannelDialog> dialog = waitForWindow<ChannelDialog>();
    ASSERT_TRUE(dialog);
    // Every channel of the simulation has its receiver: here it goes, and
    // the frequency is the dialog's to edit.
    emit appData->statusModel()->channelReceiverConnectedChanged(0, false);
    auto *frequency = named<QDoubleSpinBox>(dialog, "frequency");
    ASSERT_TRUE(frequency && frequency->isEnabled());
    EXPECT_EQ(frequency->text(), QStringLiteral("2250.1 MHz"));

    checkEnterInFields(dialog, QStringLiteral("channel-settings-without-receiver"));
    ASSERT_TRUE(dialog);
    // An error window that Apply runs is answered (none is expected).
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *error = visibleWindow<ErrorDialog>()) {
            ADD_FAILURE() << error->findChild<QLabel *>(QStringLiteral("message"))->text().toStdString();
            error->reject();
        }
    });
    answer.start(50);
    frequency = named<QDoubleSpinBox>(dialog, "frequency");
    ASSERT_TRUE(frequency);
    frequency->setFocus();
    QTest::keyClick(frequency, Qt::Key_Return); // the dialog's Apply
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    answer.stop();
    if (dialog)
        dialog->reject();

    const std::vector<RecordedCall> calls = sim->fake().calls();
    for (size_t i = before; i < calls.size(); ++i) {
        if (calls[i].method != ClientTest::path("Track", "SetFrequency"))
            continue;
        const auto request = calls[i].request<Track::SetFrequencyRequest>();
        EXPECT_EQ(request.frequency(), 2250.125) << "channel " << request.channel();
    }
}

TEST_F(AdminTour, ToolsLoggingAndHelp)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    visitInputTests(window);
    visitScopeRecorder(window);
    visitPasswordAndUsers(window);
    visitLogging(window);
    visitHelp(window, true);
}

TEST_F(AdminTour, TrueNorthWizard)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    visitTrueNorthWizard(window);
}

TEST_F(FactoryTour, Settings)
{
    MainWindow *window = startAndLogIn();
    ASSERT_TRUE(window);
    // Each page, then its edit dialogs.
    QPointer<SettingsDialog> dialog = visitSettingsAndDialogs(window, [this](int index, QWidget *page) {
        if (index != SettingsView::PI_Status)
            return;
        // A destination the controller refuses: the error window lists it.
        auto *address = page->findChild<QLineEdit *>();
        ASSERT_TRUE(address);
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("192.168.1.300"));
        openAndVisit<ErrorDialog>([&] { click(findButton(page, QStringLiteral("Apply"))); },
                                  QStringLiteral("settings-apply-error"), &rejectIt<ErrorDialog>);
    });
    ASSERT_TRUE(dialog);
    dialog->close();
}

TEST_F(ViewerTour, Settings)
{
    MainWindow *window = startAndLogIn();
    ASSERT_TRUE(window);
    QPointer<SettingsDialog> dialog = visitSettingsPages(window, QStringLiteral("settings-viewer"));
    ASSERT_TRUE(dialog);
    dialog->close();
}
