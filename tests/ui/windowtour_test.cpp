// Every window of the client, each view, page, tab and dialog, opened the
// way the operator opens it, against the simulated controller: its texts fit
// at the size it opens with (fitcheck.h). With VELTRANE_SCREENSHOT_DIR set,
// each one checked is saved there as a picture (scripts/pictures.sh makes
// docs/ from them; docs/README.md says how each one is opened).
#include "windowtour.h"

#include "dialogs/changepassworddialog.h"
#include "dialogs/channeldialog.h"
#include "dialogs/designatedialog.h"
#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/frequencybanddialog.h"
#include "dialogs/helpdialog.h"
#include "dialogs/inputtestdialogs.h"
#include "dialogs/addedituserdialog.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/logsettingsdialog.h"
#include "dialogs/logstartdialog.h"
#include "dialogs/manageusersdialog.h"
#include "dialogs/receivercontroldialog.h"
#include "dialogs/receiverdialog.h"
#include "dialogs/resetpassworddialog.h"
#include "dialogs/scoperecorderdialog.h"
#include "dialogs/slavedialog.h"
#include "dialogs/timestatusdialog.h"
#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "settings/ntpaddserverdialog.h"
#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "state/appdata.h"
#include "state/beacon.h"
#include "state/dehydratormodel.h"
#include "state/designatemodel.h"
#include "state/loglistmodel.h"
#include "state/scopemodel.h"
#include "state/searchmodel.h"
#include "state/servermodel.h"
#include "state/slavemodel.h"
#include "state/statusmodel.h"
#include "ui/axismodepanel.h"
#include "ui/connectingdialog.h"
#include "ui/controlwindow.h"
#include "ui/discreteview.h"
#include "ui/logindialog.h"
#include "ui/mainwindow.h"
#include "ui/manualserverdialog.h"
#include "ui/serverselectiondialog.h"
#include "ui/splashscreen.h"
#include "ui/statusdialog.h"
#include "ui/truenorthwizard.h"
#include "widgets/errordialog.h"

#include "nv-motion.pb.h"
#include "nv-track.pb.h"

#include <qcustomplot.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <type_traits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

bool picturesWanted()
{
    return !qEnvironmentVariableIsEmpty("VELTRANE_SCREENSHOT_DIR");
}

template <class T>
void rejectIt(T *dialog)
{
    dialog->reject();
}

template <class T>
void closeIt(T *window)
{
    window->close();
}

void pressNo(QMessageBox *box)
{
    box->button(QMessageBox::No)->click();
}

void pressOk(QMessageBox *box)
{
    box->button(QMessageBox::Ok)->click();
}

void click(QAbstractButton *button)
{
    ASSERT_TRUE(button);
    // A radio button takes clicks on its indicator and text only.
    if (qobject_cast<QRadioButton *>(button))
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

template <class T = QPushButton>
T *named(const QWidget *root, const char *name)
{
    T *child = root->findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(child) << name;
    return child;
}

QAction *action(const QWidget *root, const char *name)
{
    return named<QAction>(root, name);
}

// Selects the first row of the first visible table under root.
void selectFirstRow(const QWidget *root)
{
    QTableView *table = nullptr;
    for (QTableView *each : root->findChildren<QTableView *>()) {
        if (each->isVisible()) {
            table = each;
            break;
        }
    }
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([table] { return table->model() && table->model()->rowCount() > 0; }));
    table->selectRow(0);
}

// The control window, its views, tools and dialogs as an administrator sees
// them; the settings as the factory and as a viewer do.
class AdminTour : public WindowTour
{
protected:
    AdminTour() : WindowTour(Auth::USER_ROLE_ADMIN, "admin") {}

    // The main window logged in, with the status bar, the lists and the
    // receivers of the standard view filled.
    MainWindow *loggedIn()
    {
        MainWindow *window = startAndLogIn();
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        const QSharedPointer<AppData> appData = window->appData();
        EXPECT_TRUE(waitUntil([&] {
            auto *system = window->findChild<QLabel *>(QStringLiteral("systemLabel"));
            auto *clock = window->findChild<QLabel *>(QStringLiteral("clockLabel"));
            return system && clock && !system->text().isEmpty() && !clock->text().isEmpty()
                   && appData->designateModel()->rowCount() > 0 && appData->searchModel()->rowCount() > 0
                   && appData->slaveModel()->rowCount() > 0
                   && appData->statusModel()->status().track().channels_size() > 0;
        }));
        return window;
    }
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

// Window's picture with the menu of button open below it.
QImage withMenu(QWidget *window, QPushButton *button)
{
    QMenu *menu = button->menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    WindowTour::settleLayouts();
    const QImage menuPicture = menu->grab().toImage();
    menu->hide();
    QImage picture = framed(window);
    QPainter painter(&picture);
    painter.drawImage(button->mapTo(window, QPoint(0, button->height() + TitleBarHeight)), menuPicture);
    painter.end();
    return picture;
}

void keepPicture(const QImage &picture, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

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
    visit(window, QStringLiteral("main-window"));

    // The right-hand pages of the standard view, by the mode panel's buttons.
    const struct
    {
        AxisModePanel::SettingsId id;
        const char *name;
    } pages[] = {
        {AxisModePanel::SI_Designates, "designates"}, {AxisModePanel::SI_Slave, "slave"},
        {AxisModePanel::SI_Search, "search"},         {AxisModePanel::SI_Camera, "camera"},
        {AxisModePanel::SI_TrackChannel, "track-channel"},
    };
    for (const auto &page : pages) {
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->property("control").toString() == QLatin1String("modesetting")
                && button->property("sid").toInt() == page.id) {
                click(button);
                break;
            }
        }
        if (page.id != AxisModePanel::SI_TrackChannel)
            visit(window, QStringLiteral("standard-view-%1").arg(QLatin1String(page.name)));
    }

    // The menus of the menu bar.
    for (const char *button : {"logButton", "toolsButton"}) {
        auto *menuButton = named(window, button);
        ASSERT_TRUE(menuButton && menuButton->menu());
        const QList<Misfit> size = checkWindowSize(menuButton->menu(), QLatin1String(button),
                                                   menuButton->menu()->sizeHint());
        EXPECT_TRUE(size.isEmpty());
        keepPicture(withMenu(window, menuButton),
                    QStringLiteral("main-window-%1-menu").arg(QLatin1String(button).chopped(6)));
    }

    // The time status dialog.
    openAndVisit<TimeStatusDialog>([&] { click(named(window, "timeStatusButton")); },
                                   QStringLiteral("time-status"), &closeIt<TimeStatusDialog>,
                                   [](TimeStatusDialog *dialog) {
                                       for (QLabel *label : dialog->findChildren<QLabel *>()) {
                                           if (label->text().isEmpty())
                                               return false;
                                       }
                                       return true;
                                   });

    // A channel's settings and its receiver, from the RSSI panel's first
    // settings button.
    QPushButton *channelSettings = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->property("control").toString() == QLatin1String("channel-settings")
            && button->property("channel").toInt() == 0) {
            channelSettings = button;
            break;
        }
    }
    openAndVisit<ChannelDialog>(
        [&] { click(channelSettings); }, QStringLiteral("channel-settings"),
        [this](ChannelDialog *dialog) {
            QPointer<ChannelDialog> guard(dialog);
            openAndVisit<ReceiverControlDialog>([&] { click(named(guard, "openRxControl")); },
                                                QStringLiteral("receiver-control"),
                                                &rejectIt<ReceiverControlDialog>);
            if (guard)
                guard->reject();
        },
        [](ChannelDialog *dialog) {
            auto *open = dialog->findChild<QPushButton *>(QStringLiteral("openRxControl"));
            return open && open->isVisible();
        });

    // The operator views, in a control window of their own.
    QPointer<ControlWindow> views;
    openAndVisit<ControlWindow>([&] { click(named(window, "newWindowButton")); }, QStringLiteral("control-window"),
                                [&](ControlWindow *opened) { views = opened; });
    ASSERT_TRUE(views);
    if (picturesWanted()) {
        // The plots with their full 30 s of history.
        const QSharedPointer<QCPGraphDataContainer> history = appData->statusModel()->historyData(0);
        waitUntil([&] { return !history->isEmpty() && (history->constEnd() - 1)->key - history->constBegin()->key > 29.5; },
                  40000);
    }
    auto *viewList = named<QComboBox>(views, "viewComboBox");
    for (const char *name : {"Tracking", "Motion Tuning", "Scope", "Motion Test"}) {
        ASSERT_TRUE(views);
        viewList->setCurrentIndex(viewList->findText(QLatin1String(name)));
        settleLayouts();
        if (QLatin1String(name) == QLatin1String("Scope")) {
            click(findButton(views, QStringLiteral("Start")));
            ScopeModel &scope = *appData->scopeModel();
            EXPECT_TRUE(waitUntil([&] { return !scope.traceData(4)->isEmpty(); }));
        }
        // Two replots: the first moves the time axis, the second fits the values.
        for (QCustomPlot *plot : views->findChildren<QCustomPlot *>()) {
            if (!plot->isVisible())
                continue;
            int replots = 0;
            QObject context;
            QObject::connect(plot, &QCustomPlot::afterReplot, &context, [&replots] { ++replots; });
            EXPECT_TRUE(waitUntil([&] { return replots >= 2; }));
        }
        visit(views, slug(QLatin1String(name)) + QStringLiteral("-view"));
        if (QLatin1String(name) == QLatin1String("Scope"))
            click(findButton(views, QStringLiteral("Stop")));
    }
    views->close();

    // The discrete view: no window offers it, so it shows in a bare host.
    {
        QWidget host;
        host.setWindowTitle(QStringLiteral("Discrete View"));
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new DiscreteView(appData, nullptr);
        layout->addWidget(view);
        host.show();
        // As large as its lamps need, within the screen.
        auto *scroll = view->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll && scroll->widget());
        const QSize content = scroll->widget()->sizeHint() + QSize(2 * scroll->frameWidth(), 2 * scroll->frameWidth());
        host.resize(content.boundedTo(OperatorScreen - QSize(0, TitleBarHeight)));
        visit(&host, QStringLiteral("discrete-view"));
    }

    // The controller's restart and shutdown ask first.
    openAndVisit<QMessageBox>([&] { action(window, "actionRestartNvcu")->trigger(); },
                              QStringLiteral("question-restart"), &pressNo);
    openAndVisit<QMessageBox>([&] { action(window, "actionShutdownNvcu")->trigger(); },
                              QStringLiteral("question-shutdown"), &pressNo);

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
                                  openAndVisit<QMessageBox>(
                                      [&] {
                                          for (QPushButton *button : window->findChildren<QPushButton *>()) {
                                              if (button->property("control").toString() == QLatin1String("standby")
                                                  && button->isEnabled() && !button->text().isEmpty())
                                                  click(button);
                                          }
                                      },
                                      QStringLiteral("auto-stow-error"), &pressOk);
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
    openAndVisit<StatusDialog>(
        [&] { click(named(window, "statusButton")); }, QStringLiteral("status"),
        [](StatusDialog *dialog) {
            QStringList lit;
            for (QCheckBox *lamp : dialog->findChildren<QCheckBox *>()) {
                if (lamp->isChecked())
                    lit << lamp->property("type").toString() + QLatin1Char(' ') + lamp->text();
            }
            EXPECT_TRUE(lit.contains(QStringLiteral("warn Soft Up Limit"))) << lit.join(", ").toStdString();
            EXPECT_TRUE(lit.contains(QStringLiteral("fail Hard CW Limit"))) << lit.join(", ").toStdString();
            EXPECT_TRUE(lit.contains(QStringLiteral("passfail System Okay")));
            dialog->reject();
        },
        [&](StatusDialog *) {
            const auto &s = appData->statusModel()->status();
            return s.axis(El).softlimitmax() && s.axis(Az).hardlimitmax()
                   && appData->dehydratorModel()->status().connected();
        });

    // Closing the main window asks.
    openAndVisit<QMessageBox>([&] { window->close(); }, QStringLiteral("question-exit"), &pressNo);
    EXPECT_TRUE(window->isVisible());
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
    const QSharedPointer<AppData> appData = window->appData();

    // Tools.
    openAndVisit<HandwheelTestDialog>([&] { action(window, "actionHandwheelTest")->trigger(); },
                                      QStringLiteral("tools-handwheel-test"), &rejectIt<HandwheelTestDialog>);
    openAndVisit<JoystickTestDialog>([&] { action(window, "actionJoystickTest")->trigger(); },
                                     QStringLiteral("tools-joystick-test"), &rejectIt<JoystickTestDialog>);

    // The recorder with one snapshot taken while the dialog is open (its
    // list follows the controller's events from the list it read).
    const auto recorder = appData->getService<ScopeRecorderClientService>(ScopeRecorderClientService::serviceId());
    ASSERT_TRUE(recorder);
    bool triggered = false;
    openAndVisit<ScopeRecorderDialog>(
        [&] { action(window, "actionScopeRecorder")->trigger(); }, QStringLiteral("tools-scope-recorder"),
        &closeIt<ScopeRecorderDialog>, [&](ScopeRecorderDialog *dialog) {
            if (!triggered) {
                triggered = true;
                EXPECT_FALSE(static_cast<bool>(recorder->setPostTriggerTime(1)));
                EXPECT_FALSE(static_cast<bool>(recorder->startRecorder()));
                EXPECT_FALSE(static_cast<bool>(recorder->trigger()));
            }
            auto *table = dialog->findChild<QTableView *>();
            if (!table || table->model()->rowCount() == 0
                || table->model()->index(0, 5).data().toString() != QLatin1String("Finished"))
                return false;
            table->selectRow(0);
            return true;
        });

    openAndVisit<ChangePasswordDialog>([&] { action(window, "actionChangePassword")->trigger(); },
                                       QStringLiteral("tools-change-password"), &rejectIt<ChangePasswordDialog>);
    openAndVisit<ManageUsersDialog>(
        [&] { action(window, "actionManageUsers")->trigger(); }, QStringLiteral("tools-manage-users"),
        [this](ManageUsersDialog *dialog) {
            QPointer<ManageUsersDialog> users(dialog);
            openAndVisit<AddEditUserDialog>([&] { click(findButton(users, QStringLiteral("Add"))); },
                                            QStringLiteral("tools-manage-users-add"), &rejectIt<AddEditUserDialog>);
            ASSERT_TRUE(users);
            selectFirstRow(users);
            openAndVisit<AddEditUserDialog>([&] { click(findButton(users, QStringLiteral("Edit"))); },
                                            QStringLiteral("tools-manage-users-edit"),
                                            &rejectIt<AddEditUserDialog>);
            ASSERT_TRUE(users);
            openAndVisit<ResetPasswordDialog>([&] { click(findButton(users, QStringLiteral("Reset Password"))); },
                                              QStringLiteral("tools-manage-users-reset-password"),
                                              &rejectIt<ResetPasswordDialog>);
            if (users)
                users->accept();
        },
        [](ManageUsersDialog *dialog) {
            auto *table = dialog->findChild<QTableView *>();
            return table && table->model()->rowCount() >= 3;
        });

    // Logging: the start question of "Enable", the settings, the files and
    // a download of one of them.
    openAndVisit<LogStartDialog>([&] { action(window, "actionLogEnable")->trigger(); },
                                 QStringLiteral("log-start"), &rejectIt<LogStartDialog>);
    openAndVisit<LogSettingsDialog>([&] { action(window, "actionLogSettings")->trigger(); },
                                    QStringLiteral("log-settings"), &closeIt<LogSettingsDialog>);
    QTemporaryDir downloads;
    answers.directory = downloads.path();
    openAndVisit<LogFileDialog>(
        [&] { action(window, "actionLogFiles")->trigger(); }, QStringLiteral("log-files"),
        [this](LogFileDialog *dialog) {
            // The longest of the simulation's files, so the bar has a way to go.
            auto *table = dialog->findChild<QTableView *>();
            table->sortByColumn(LogListModel::DateTimeColumn, Qt::AscendingOrder);
            table->selectRow(2);
            click(findButton(dialog, QStringLiteral("Download")));
            // The download dialog came up within the click; seen midway.
            QPointer<DownloadDialog> download = visibleWindows<DownloadDialog>().value(0);
            ASSERT_TRUE(download);
            auto *bar = download->findChild<QProgressBar *>();
            bool seen = false;
            QObject context;
            QObject::connect(bar, &QProgressBar::valueChanged, &context, [&](int value) {
                if (!seen && value >= 20 && value <= 80 && download) {
                    seen = true;
                    // Before the end of the download closes it.
                    visitAsShown(download, QStringLiteral("log-download"), false);
                }
            });
            EXPECT_TRUE(waitUntil([&] { return seen; }, 60000));
            EXPECT_TRUE(settle());
            dialog->accept();
        },
        [](LogFileDialog *dialog) {
            auto *table = dialog->findChild<QTableView *>();
            return table && table->model()->rowCount() == 3;
        });
    {
        // A file the controller no longer has.
        QPointer<DownloadDialog> failed = new DownloadDialog(
            appData, new LogFileDownloadTask(appData, QStringLiteral("log-99"),
                                             QDir(downloads.path()).filePath(QStringLiteral("gone.csv"))));
        failed->show();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(failed);
        visit(failed, QStringLiteral("log-download-failed"));
        delete failed.data();
    }

    // Help, each tab, then a firmware image on its way.
    const QString image = QDir(downloads.path()).filePath(QStringLiteral("nvcu-2.2.0.img"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40 * 16384, 'f'));
    }
    answers.file = image;
    openAndVisit<HelpDialog>(
        [&] { click(named(window, "helpButton")); }, QStringLiteral("help"),
        [this](HelpDialog *dialog) {
            QPointer<HelpDialog> help(dialog);
            auto *tabs = help->findChild<QTabWidget *>();
            tabs->setCurrentIndex(tabs->count() - 1);
            click(findButton(help, QStringLiteral("Browse")));
            click(findButton(help, QStringLiteral("Update")));
            auto *bar = help->findChild<QProgressBar *>();
            ASSERT_TRUE(bar);
            EXPECT_TRUE(waitUntil([&] { return !help || bar->value() > 0; }));
            if (help)
                visitAsShown(help, QStringLiteral("help-firmware-upload"));
            EXPECT_TRUE(settle());
            if (help)
                help->reject();
        },
        [](HelpDialog *dialog) {
            auto *server = dialog->findChild<QLabel *>(QStringLiteral("serverVersion"));
            return server && !server->text().isEmpty();
        });
}

TEST_F(AdminTour, TrueNorthWizard)
{
    MainWindow *window = loggedIn();
    ASSERT_TRUE(window);
    const char *const names[] = {"intro",     "method",     "settings",       "receiver",
                                 "manual",    "landmark",   "find-sun",       "track-sun",
                                 "find-boresight", "track-boresight", "finish"};
    // Each method's path, from the method page on; the pages not yet seen
    // are visited.
    const struct
    {
        const char *method;
        QList<int> pages;
    } paths[] = {
        {"Sun", {0, 1, 2, 3, 4, 6, 7, 10}},
        {"Boresight", {8, 9}},
        {"Landmark", {5}},
    };
    QSet<int> seen;
    for (const auto &path : paths) {
        openAndVisit<TrueNorthWizard>(
            [&] { action(window, "actionTrueNorth")->trigger(); }, QString(),
            [&](TrueNorthWizard *opened) {
                QPointer<TrueNorthWizard> wizard(opened);
                for (;;) {
                    const int id = wizard->currentId();
                    if (id == 1)
                        click(findButton(wizard->currentPage(), QLatin1String(path.method)));
                    // The boresight target's position, as the operator types it.
                    if (id == 8) {
                        const QList<QDoubleSpinBox *> boxes = wizard->currentPage()->findChildren<QDoubleSpinBox *>();
                        ASSERT_GE(boxes.size(), 2);
                        boxes.at(0)->setValue(2.5);
                        boxes.at(1)->setValue(123.456);
                    }
                    if (path.pages.contains(id) && !seen.contains(id)) {
                        seen.insert(id);
                        // The sun pages fill from the controller's sun events.
                        if (id == 6 || id == 7) {
                            EXPECT_TRUE(waitUntil([&] {
                                for (QLabel *label : wizard->currentPage()->findChildren<QLabel *>()) {
                                    if (label->text().endsWith(QStringLiteral(" °")))
                                        return true;
                                }
                                return false;
                            }));
                        }
                        visit(wizard, QStringLiteral("true-north-%1-%2")
                                          .arg(id, 2, 10, QLatin1Char('0'))
                                          .arg(QLatin1String(names[id])));
                        // The offset set while tracking the sun, as the finish page reports it.
                        if (id == 7)
                            click(findButton(wizard->currentPage(),
                                             QStringLiteral("Set Current Position as Sun Position")));
                    }
                    if (!wizard || wizard->nextId() == -1)
                        break;
                    wizard->next();
                }
                if (wizard)
                    wizard->reject();
            },
            [](TrueNorthWizard *) { return true; });
    }
    EXPECT_EQ(seen.size(), 11);
}


TEST_F(FactoryTour, Settings)
{
    MainWindow *window = startAndLogIn();
    ASSERT_TRUE(window);
    // Each page, then its edit dialogs.
    QPointer<SettingsDialog> dialog = visitSettingsPages(window, QStringLiteral("settings"), [this](int index, QWidget *page) {
        QPointer<QWidget> guard(page);
        auto addAndEdit = [&](auto *type, const QString &add, const QString &edit, const QString &name) {
            using Dialog = std::remove_pointer_t<decltype(type)>;
            openAndVisit<Dialog>([&] { click(findButton(guard, add)); }, name + QStringLiteral("-add"),
                                 &rejectIt<Dialog>);
            ASSERT_TRUE(guard);
            selectFirstRow(guard);
            openAndVisit<Dialog>([&] { click(findButton(guard, edit)); }, name + QStringLiteral("-edit"),
                                 &rejectIt<Dialog>);
        };
        switch (index) {
        case SettingsView::PI_Designates:
            addAndEdit(static_cast<DesignateDialog *>(nullptr), QStringLiteral("Add"), QStringLiteral("Edit"),
                       QStringLiteral("settings-designate"));
            break;
        case SettingsView::PI_Receivers:
            addAndEdit(static_cast<ReceiverDialog *>(nullptr), QStringLiteral("Add Receiver"),
                       QStringLiteral("Edit Receiver"), QStringLiteral("settings-receiver"));
            break;
        case SettingsView::PI_Slaving:
            addAndEdit(static_cast<SlaveDialog *>(nullptr), QStringLiteral("Add Source"),
                       QStringLiteral("Edit Source"), QStringLiteral("settings-slave-source"));
            break;
        case SettingsView::PI_Feed1:
            addAndEdit(static_cast<FrequencyBandDialog *>(nullptr), QStringLiteral("Add Band"),
                       QStringLiteral("Edit Band"), QStringLiteral("settings-frequency-band"));
            break;
        case SettingsView::PI_DateTime:
            openAndVisit<NtpAddServerDialog>([&] { click(findButton(guard, QStringLiteral("Add NTP Server"))); },
                                             QStringLiteral("settings-ntp-server-add"), &rejectIt<NtpAddServerDialog>);
            break;
        case SettingsView::PI_Status: {
            // A destination the controller refuses: the error window lists it.
            auto *address = guard->findChild<QLineEdit *>();
            ASSERT_TRUE(address);
            address->selectAll();
            QTest::keyClicks(address, QStringLiteral("192.168.1.300"));
            openAndVisit<ErrorDialog>([&] { click(findButton(guard, QStringLiteral("Apply"))); },
                                      QStringLiteral("settings-apply-error"), &rejectIt<ErrorDialog>);
            break;
        }
        default:
            break;
        }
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
