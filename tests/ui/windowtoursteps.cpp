// The visiting steps that the window tours share: each opens windows the way
// the operator opens them and visits them (windowtour.h). Under refused
// reads they wait for no value or list that the controller would give.
#include "windowtour.h"

#include "dialogs/addedituserdialog.h"
#include "dialogs/changepassworddialog.h"
#include "dialogs/channeldialog.h"
#include "dialogs/designatedialog.h"
#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/frequencybanddialog.h"
#include "dialogs/helpdialog.h"
#include "dialogs/inputtestdialogs.h"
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
#include "services/scoperecorderclientservice.h"
#include "settings/ntpaddserverdialog.h"
#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "state/appdata.h"
#include "state/designatemodel.h"
#include "state/loglistmodel.h"
#include "state/scopemodel.h"
#include "state/searchmodel.h"
#include "state/slavemodel.h"
#include "state/statusmodel.h"
#include "ui/axismodepanel.h"
#include "ui/controlwindow.h"
#include "ui/discreteview.h"
#include "ui/mainwindow.h"
#include "ui/statusdialog.h"
#include "ui/truenorthwizard.h"

#include <qcustomplot.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <type_traits>

namespace Veltrane {
namespace Test {

namespace {

// Visitor for the question boxes: it answers No, so that what the question asks about is not
// confirmed and the tour can go on in the same session. The box must have a No button, as button()
// gives null for one it does not have.
void pressNo(QMessageBox *box)
{
    box->button(QMessageBox::No)->click();
}

// The first visible table under root, or null.
QTableView *firstTable(const QWidget *root)
{
    // The search goes through all levels under root, so tables on hidden pages turn up too.
    // isVisible() is false for a widget with a hidden ancestor, which leaves the table that the
    // operator sees.
    for (QTableView *each : root->findChildren<QTableView *>()) {
        if (each->isVisible())
            return each;
    }
    return nullptr;
}

// Selects the first row of the first visible table under root.
void selectFirstRow(const QWidget *root)
{
    // Events run while waiting and may destroy the table, so it is held by a QPointer. The
    // condition also ends the wait when the table has gone, and the assertion after it then
    // reports that. A failed assertion returns from this helper only; the caller carries on with
    // its next statement.
    const QPointer<QTableView> table = firstTable(root);
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([&table] { return !table || (table->model() && table->model()->rowCount() > 0); }));
    ASSERT_TRUE(table);
    table->selectRow(0);
}

// Window's picture with the menu of button open below it.
QImage withMenu(QWidget *window, QPushButton *button)
{
    // The button must have a menu. popup() returns at once, where exec() would block until the
    // menu closed, so the menu can be laid out, grabbed and hidden again here.
    QMenu *menu = button->menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    WindowTour::settleLayouts();
    const QImage menuPicture = menu->grab().toImage();
    menu->hide();
    QImage picture = framed(window);
    QPainter painter(&picture);
    // The menu is a top-level window of its own and so is not in the window's picture; it is
    // painted in afterwards. mapTo() gives a place inside the window, and TitleBarHeight moves it
    // down past the title bar in the framed picture. A button 30 high at the window's top edge
    // gets its menu at 30 + TitleBarHeight.
    painter.drawImage(button->mapTo(window, QPoint(0, button->height() + TitleBarHeight)), menuPicture);
    // Painting ends before the picture is handed back, so that no painter is active on the image
    // when it is returned.
    painter.end();
    return picture;
}

// Saves a picture as name.png in the directory that VELTRANE_SCREENSHOT_DIR names, and does
// nothing when the variable is unset or empty. The directory is not created here, so one that does
// not exist makes the save fail, which counts as a test failure without stopping the tour.
void keepPicture(const QImage &picture, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

// Finds a panel's button by its dynamic properties: "control" names the group and the given
// property holds the number within it. Hidden buttons are found too. A property that is not set
// converts to 0, so for value 0 the first button of the group without that property would match as
// well. Null if none matches.
QPushButton *panelButton(const QWidget *root, const char *control, const char *property, int value)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->property("control").toString() == QLatin1String(control)
            && button->property(property).toInt() == value)
            return button;
    }
    return nullptr;
}

} // namespace

// Starts the program, logs in and returns the main window once it has filled, or null if there is
// no window. A wait that runs out is recorded as a failure, but the window is still returned, so
// callers need to check for null only.
MainWindow *WindowTour::loggedIn()
{
    MainWindow *window = startAndLogIn();
    EXPECT_TRUE(window);
    if (!window)
        return nullptr;
    const QSharedPointer<AppData> appData = window->appData();
    const bool refused = readsRefused();
    // The labels are looked up anew on each pass, since they may not exist at first. The clock
    // text and a status with at least one track channel are needed in either mode; the system name
    // and the rows of the three lists are needed only when reads are answered.
    EXPECT_TRUE(waitUntil([&] {
        auto *clock = window->findChild<QLabel *>(QStringLiteral("clockLabel"));
        if (!clock || clock->text().isEmpty() || appData->statusModel()->status().track().channels_size() == 0)
            return false;
        if (refused)
            return true;
        auto *system = window->findChild<QLabel *>(QStringLiteral("systemLabel"));
        return system && !system->text().isEmpty() && appData->designateModel()->rowCount() > 0
               && appData->searchModel()->rowCount() > 0 && appData->slaveModel()->rowCount() > 0;
    }));
    return window;
}

// Visits the main window as it first appears, then with each right-hand page, and lastly checks
// the two menus. The page buttons are clicked in the order of the table, and each visit takes the
// window as the last click left it.
void WindowTour::visitStandardView(MainWindow *window)
{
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
        // A button that is not found is passed over without a failure, and the visit below then
        // sees the page that was already showing.
        if (QPushButton *button = panelButton(window, "modesetting", "sid", page.id))
            click(button);
        // The track channel page is selected but not visited under a name of its own. As the last
        // entry of the table it stays selected when the menus are taken below.
        if (page.id != AxisModePanel::SI_TrackChannel)
            visit(window, QStringLiteral("standard-view-%1").arg(QLatin1String(page.name)));
    }

    // The menus of the menu bar.
    for (const char *button : {"logButton", "toolsButton"}) {
        auto *menuButton = named(window, button);
        ASSERT_TRUE(menuButton && menuButton->menu());
        // The menu is not open at this point, so its size hint stands in for its size. This check
        // runs under refused reads too; only the picture below is left out then.
        const QList<Misfit> size = checkWindowSize(menuButton->menu(), QLatin1String(button),
                                                   menuButton->menu()->sizeHint());
        EXPECT_TRUE(size.isEmpty());
        if (!readsRefused())
            keepPicture(withMenu(window, menuButton),
                        QStringLiteral("main-window-%1-menu").arg(QLatin1String(button).chopped(6)));
    }
}

// Opens the time status dialog with its button and visits it. The arguments of openAndVisit here
// follow the pattern used throughout: how to open the window, the name of the visit, what to do
// with the window, and optionally a condition that tells when it is ready.
void WindowTour::visitTimeStatus(MainWindow *window)
{
    const bool refused = readsRefused();
    openAndVisit<TimeStatusDialog>([&] { click(named(window, "timeStatusButton")); },
                                   QStringLiteral("time-status"),
                                   [this](TimeStatusDialog *dialog) { leave(dialog, QStringLiteral("time-status")); },
                                   [refused](TimeStatusDialog *dialog) {
                                       if (refused)
                                           return true;
                                       // Ready only when no label in the dialog is empty, captions
                                       // included. A label that has no text by design, such as one
                                       // that shows a pixmap, would keep this condition false
                                       // until the wait ran out.
                                       for (QLabel *label : dialog->findChildren<QLabel *>()) {
                                           if (label->text().isEmpty())
                                               return false;
                                       }
                                       return true;
                                   });
}

void WindowTour::visitChannelSettings(MainWindow *window)
{
    // The button of channel 0 in the group "channel-settings". The receiver control dialog is
    // opened from within the channel dialog's visitor, because its button belongs to that dialog.
    QPushButton *channelSettings = panelButton(window, "channel-settings", "channel", 0);
    openAndVisit<ChannelDialog>(
        [&] { click(channelSettings); }, QStringLiteral("channel-settings"),
        [this](ChannelDialog *dialog) {
            // The nested visit runs events, during which the channel dialog may be destroyed. The
            // guard is therefore tested again before the dialog is left.
            QPointer<ChannelDialog> guard(dialog);
            openAndVisit<ReceiverControlDialog>(
                [&] { click(named(guard, "openRxControl")); }, QStringLiteral("receiver-control"),
                [this](ReceiverControlDialog *control) { leave(control, QStringLiteral("receiver-control")); });
            if (guard)
                leave(guard, QStringLiteral("channel-settings"));
        },
        [](ChannelDialog *dialog) {
            // The nested step clicks this button, so the channel dialog is not ready until the
            // button is visible. That holds under refused reads as well.
            auto *open = dialog->findChild<QPushButton *>(QStringLiteral("openRxControl"));
            return open && open->isVisible();
        });
}

void WindowTour::visitOperatorViews(MainWindow *window)
{
    const QSharedPointer<AppData> appData = window->appData();
    QPointer<ControlWindow> views;
    // The visitor only keeps the pointer and leaves the window open, because the loop below goes
    // through its views one by one. This method closes the window itself after the loop.
    openAndVisit<ControlWindow>([&] { click(named(window, "newWindowButton")); }, QStringLiteral("control-window"),
                                [&](ControlWindow *opened) { views = opened; });
    ASSERT_TRUE(views);
    if (!qEnvironmentVariableIsEmpty("VELTRANE_SCREENSHOT_DIR") && !readsRefused()) {
        // The plots with their full 30 s of history.
        const QSharedPointer<QCPGraphDataContainer> history = appData->statusModel()->historyData(0);
        // The history is full enough once its newest key is more than 29.5 after its oldest: with
        // keys from 100.0 to 129.6 the span is 29.6 and the wait ends. The test for empty comes
        // first, since an empty container has no last element to read. The result is not checked,
        // so a shorter history gives only a less filled plot, not a failure. Runs that keep no
        // pictures skip this wait.
        waitUntil([&] { return !history->isEmpty() && (history->constEnd() - 1)->key - history->constBegin()->key > 29.5; },
                  40000);
    }
    for (const char *name : {"Tracking", "Motion Tuning", "Scope", "Motion Test"}) {
        ASSERT_TRUE(views);
        auto *viewList = named<QComboBox>(views, "viewComboBox");
        ASSERT_TRUE(viewList);
        // findText() matches the whole text and its case, and gives -1 when there is no such
        // entry, which would clear the selection. The names in the loop must therefore be exactly
        // those in the combo box.
        viewList->setCurrentIndex(viewList->findText(QLatin1String(name)));
        settleLayouts();
        if (QLatin1String(name) == QLatin1String("Scope")) {
            // The scope has nothing to draw until it is started, so the visit waits for samples in
            // trace 4. Stop is pressed only after the visit, at the end of this pass.
            command(QStringLiteral("Start"), [&] {
                click(findButton(views, QStringLiteral("Start")));
                ScopeModel &scope = *appData->scopeModel();
                EXPECT_TRUE(waitUntil([&] { return !scope.traceData(4)->isEmpty(); }));
            });
        }
        // Two replots: the first moves the time axis, the second fits the values.
        for (QCustomPlot *plot : views->findChildren<QCustomPlot *>()) {
            if (!plot->isVisible())
                continue;
            // Only replots after the connection count, so both take place with the view already
            // selected. The counter is declared before the context object and so outlives it: when
            // the context is destroyed the connection goes with it, and the lambda cannot touch a
            // counter that is gone.
            int replots = 0;
            QObject context;
            QObject::connect(plot, &QCustomPlot::afterReplot, &context, [&replots] { ++replots; });
            EXPECT_TRUE(waitUntil([&] { return replots >= 2; }));
        }
        visit(views, slug(QLatin1String(name)) + QStringLiteral("-view"));
        if (QLatin1String(name) == QLatin1String("Scope"))
            command(QStringLiteral("Stop"), [&] { click(findButton(views, QStringLiteral("Stop"))); });
    }
    views->close();

    // The discrete view: no window offers it, so it shows in a bare host.
    QWidget host;
    host.setWindowTitle(QStringLiteral("Discrete View"));
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the layout makes it a child of the host, which
    // destroys it at the end of this method.
    auto *view = new DiscreteView(appData, nullptr);
    layout->addWidget(view);
    host.show();
    // As large as its lamps need, within the screen.
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && scroll->widget());
    // The scroll area needs its content's size plus its frame on both sides: content of 800 by 600
    // with a frame 1 wide gives 802 by 602. Width and height are then each limited to the
    // operator's screen less the title bar.
    const QSize content = scroll->widget()->sizeHint() + QSize(2 * scroll->frameWidth(), 2 * scroll->frameWidth());
    host.resize(content.boundedTo(OperatorScreen - QSize(0, TitleBarHeight)));
    visit(&host, QStringLiteral("discrete-view"));
}

// Opens both questions from their actions and answers each with No. The first must be answered
// before the second is asked, and the steps that follow still need the running controller.
void WindowTour::visitRestartQuestions(MainWindow *window)
{
    openAndVisit<QMessageBox>([&] { action(window, "actionRestartNvcu")->trigger(); },
                              QStringLiteral("question-restart"), &pressNo);
    openAndVisit<QMessageBox>([&] { action(window, "actionShutdownNvcu")->trigger(); },
                              QStringLiteral("question-shutdown"), &pressNo);
}

// Visits the status window for callers that have their own needs: ready delays the visit until it
// returns true, and check inspects the open dialog. Either may be empty; both are tested before
// use, since calling an empty std::function throws.
void WindowTour::visitStatusWindow(MainWindow *window, const std::function<bool()> &ready,
                                   const std::function<void(QWidget *)> &check)
{
    openAndVisit<StatusDialog>(
        [&] { click(named(window, "statusButton")); }, QStringLiteral("status"),
        [&](StatusDialog *dialog) {
            // check is the caller's code and may close the dialog, so the dialog is left only if
            // it still exists.
            const QPointer<StatusDialog> guard(dialog);
            if (check)
                check(dialog);
            if (guard)
                leave(guard, QStringLiteral("status"));
        },
        [&](StatusDialog *) { return !ready || ready(); });
}

// Closing the main window brings up the question, and No must keep the window: the check at the
// end fails if the window closed all the same.
void WindowTour::visitExitQuestion(MainWindow *window)
{
    openAndVisit<QMessageBox>([&] { window->close(); }, QStringLiteral("question-exit"), &pressNo);
    EXPECT_TRUE(window->isVisible());
}

void WindowTour::visitInputTests(MainWindow *window)
{
    // Neither input test passes a ready condition, as nothing from the controller is awaited for
    // them.
    openAndVisit<HandwheelTestDialog>([&] { action(window, "actionHandwheelTest")->trigger(); },
                                      QStringLiteral("tools-handwheel-test"),
                                      [this](HandwheelTestDialog *dialog) {
                                          leave(dialog, QStringLiteral("tools-handwheel-test"));
                                      });
    openAndVisit<JoystickTestDialog>([&] { action(window, "actionJoystickTest")->trigger(); },
                                     QStringLiteral("tools-joystick-test"),
                                     [this](JoystickTestDialog *dialog) {
                                         leave(dialog, QStringLiteral("tools-joystick-test"));
                                     });
}

void WindowTour::visitScopeRecorder(MainWindow *window)
{
    const QSharedPointer<AppData> appData = window->appData();
    const auto recorder = appData->getService<ScopeRecorderClientService>(ScopeRecorderClientService::serviceId());
    ASSERT_TRUE(recorder);
    // With the controller's lists, one snapshot taken while the dialog is
    // open (its list follows the controller's events from the list it read).
    const bool refused = readsRefused();
    // Kept outside the condition below, which is called again and again while waiting, so that the
    // snapshot is started once only.
    bool triggered = false;
    openAndVisit<ScopeRecorderDialog>(
        [&] { action(window, "actionScopeRecorder")->trigger(); }, QStringLiteral("tools-scope-recorder"),
        [this](ScopeRecorderDialog *dialog) { leave(dialog, QStringLiteral("tools-scope-recorder")); },
        [&](ScopeRecorderDialog *dialog) {
            if (refused)
                return true;
            if (!triggered) {
                triggered = true;
                // Each call returns something that converts to true on an error, hence the
                // EXPECT_FALSE. The order matters: the post-trigger time is set before the
                // recorder starts, and the trigger comes only once it is running.
                EXPECT_FALSE(static_cast<bool>(recorder->setPostTriggerTime(1)));
                EXPECT_FALSE(static_cast<bool>(recorder->startRecorder()));
                EXPECT_FALSE(static_cast<bool>(recorder->trigger()));
            }
            auto *table = dialog->findChild<QTableView *>();
            // Not ready until the first row's column 5 reads "Finished". The row is then selected
            // within the condition itself, so the visit sees the dialog with its snapshot
            // selected.
            if (!table || table->model()->rowCount() == 0
                || table->model()->index(0, 5).data().toString() != QLatin1String("Finished"))
                return false;
            table->selectRow(0);
            return true;
        });
}

// Visits the password dialog, then the user list with the dialogs that open from it. These are
// nested in the list's visitor, and the list is checked after them because the events they run
// could have destroyed it.
void WindowTour::visitPasswordAndUsers(MainWindow *window)
{
    openAndVisit<ChangePasswordDialog>([&] { action(window, "actionChangePassword")->trigger(); },
                                       QStringLiteral("tools-change-password"),
                                       [this](ChangePasswordDialog *dialog) {
                                           leave(dialog, QStringLiteral("tools-change-password"));
                                       });
    const bool refused = readsRefused();
    openAndVisit<ManageUsersDialog>(
        [&] { action(window, "actionManageUsers")->trigger(); }, QStringLiteral("tools-manage-users"),
        [this, refused](ManageUsersDialog *dialog) {
            QPointer<ManageUsersDialog> users(dialog);
            openAndVisit<AddEditUserDialog>([&] { click(findButton(users, QStringLiteral("Add"))); },
                                            QStringLiteral("tools-manage-users-add"), [this](AddEditUserDialog *add) {
                                                leave(add, QStringLiteral("tools-manage-users-add"));
                                            });
            ASSERT_TRUE(users);
            // Without the list there is no user to edit.
            if (!refused) {
                // Edit and Reset Password work on the selected user, so a row has to be selected
                // before either is clicked.
                selectFirstRow(users);
                openAndVisit<AddEditUserDialog>([&] { click(findButton(users, QStringLiteral("Edit"))); },
                                                QStringLiteral("tools-manage-users-edit"),
                                                &rejectIt<AddEditUserDialog>);
                ASSERT_TRUE(users);
                openAndVisit<ResetPasswordDialog>([&] { click(findButton(users, QStringLiteral("Reset Password"))); },
                                                  QStringLiteral("tools-manage-users-reset-password"),
                                                  &rejectIt<ResetPasswordDialog>);
            }
            if (users)
                users->accept();
        },
        [refused](ManageUsersDialog *dialog) {
            auto *table = dialog->findChild<QTableView *>();
            return refused || (table && table->model()->rowCount() >= 3);
        });
}

void WindowTour::visitLogging(MainWindow *window)
{
    const QSharedPointer<AppData> appData = window->appData();
    openAndVisit<LogStartDialog>([&] { action(window, "actionLogEnable")->trigger(); },
                                 QStringLiteral("log-start"),
                                 [this](LogStartDialog *dialog) { leave(dialog, QStringLiteral("log-start")); });
    openAndVisit<LogSettingsDialog>([&] { action(window, "actionLogSettings")->trigger(); },
                                    QStringLiteral("log-settings"), [this](LogSettingsDialog *dialog) {
                                        leave(dialog, QStringLiteral("log-settings"));
                                    });
    // Lives until the end of this method, so the directory is there for both downloads below and
    // is removed with its files afterwards. The answer for the directory is set before Download is
    // clicked.
    QTemporaryDir downloads;
    answers.directory = downloads.path();
    const bool refused = readsRefused();
    openAndVisit<LogFileDialog>(
        [&] { action(window, "actionLogFiles")->trigger(); }, QStringLiteral("log-files"),
        [this, refused](LogFileDialog *opened) {
            const QPointer<LogFileDialog> dialog = opened;
            if (refused) {
                // No file to fetch.
                leave(dialog, QStringLiteral("log-files"));
                return;
            }
            // The longest of the simulation's files, so the bar has a way to go.
            auto *table = dialog->findChild<QTableView *>();
            // Sorted by date with the oldest first, so row 2 is the newest of the three. The ready
            // condition below asks for exactly three rows, which makes sure that row exists; the
            // two must be changed together.
            table->sortByColumn(LogListModel::DateTimeColumn, Qt::AscendingOrder);
            table->selectRow(2);
            click(findButton(dialog, QStringLiteral("Download")));
            // The download dialog came up within the click; seen midway.
            QPointer<DownloadDialog> download = visibleWindows<DownloadDialog>().value(0);
            ASSERT_TRUE(download);
            auto *bar = download->findChild<QProgressBar *>();
            bool seen = false;
            QObject context;
            // The visit is made from within the bar's own signal, which catches the download
            // between 20 and 80. A bar that jumped from 15 to 85 would never be seen, and the wait
            // below would fail. The context object ends the connection when the visitor returns,
            // before the locals that the lambda refers to are gone.
            QObject::connect(bar, &QProgressBar::valueChanged, &context, [&](int value) {
                if (!seen && value >= 20 && value <= 80 && download) {
                    // Set before the visit, as further progress signals that arrive during it
                    // would otherwise start a second one.
                    seen = true;
                    // Before the end of the download closes it.
                    visitAsShown(download, QStringLiteral("log-download"), false);
                }
            });
            EXPECT_TRUE(waitUntil([&] { return seen; }, 60000));
            EXPECT_TRUE(settle());
            ASSERT_TRUE(dialog);
            dialog->accept();
        },
        [refused](LogFileDialog *dialog) {
            auto *table = dialog->findChild<QTableView *>();
            return refused || (table && table->model()->rowCount() == 3);
        });
    // A file the controller no longer has.
    QPointer<DownloadDialog> failed = new DownloadDialog(
        appData, new LogFileDownloadTask(appData, QStringLiteral("log-99"),
                                         QDir(downloads.path()).filePath(QStringLiteral("gone.csv"))));
    // Shown directly instead of through openAndVisit, so it is settled, visited and deleted by
    // hand. The dialog must still exist after settling: a failed download has to stay on screen
    // for the visit.
    failed->show();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(failed);
    visit(failed, QStringLiteral("log-download-failed"));
    delete failed.data();
}

// Visits the help dialog and, if firmwareUpload is set, first takes its last tab through an
// upload. The image file is written in either case, but only the upload uses it.
void WindowTour::visitHelp(MainWindow *window, bool firmwareUpload)
{
    QTemporaryDir downloads;
    const QString image = QDir(downloads.path()).filePath(QStringLiteral("nvcu-2.2.0.img"));
    {
        // The block closes the file at its end, so all 40 × 16384 = 655360 bytes are written out
        // before the upload reads them.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40 * 16384, 'f'));
    }
    answers.file = image;
    const bool refused = readsRefused();
    openAndVisit<HelpDialog>(
        [&] { click(named(window, "helpButton")); }, QStringLiteral("help"),
        [this, firmwareUpload](HelpDialog *dialog) {
            QPointer<HelpDialog> help(dialog);
            if (firmwareUpload) {
                auto *tabs = help->findChild<QTabWidget *>();
                // The upload page is taken to be the last tab, so with three tabs index 2 is
                // selected. A tab added after it would be opened in its place.
                tabs->setCurrentIndex(tabs->count() - 1);
                click(findButton(help, QStringLiteral("Browse")));
                click(findButton(help, QStringLiteral("Update")));
                auto *bar = help->findChild<QProgressBar *>();
                ASSERT_TRUE(bar);
                // The bar belongs to the dialog and goes with it, so the dialog is tested first.
                // The wait ends at the first progress above 0 and the visit is made while the
                // upload is under way.
                EXPECT_TRUE(waitUntil([&] { return !help || bar->value() > 0; }));
                if (help)
                    visitAsShown(help, QStringLiteral("help-firmware-upload"));
                EXPECT_TRUE(settle());
            }
            if (help)
                leave(help, QStringLiteral("help"));
        },
        [refused](HelpDialog *dialog) {
            auto *server = dialog->findChild<QLabel *>(QStringLiteral("serverVersion"));
            return refused || (server && !server->text().isEmpty());
        });
}

void WindowTour::visitTrueNorthWizard(MainWindow *window)
{
    // Indexed by the wizard's page id, so the order must follow the ids 0 to 10. Page 6 is visited
    // as "true-north-06-find-sun".
    const char *const names[] = {"intro",     "method",     "settings",       "receiver",
                                 "manual",    "landmark",   "find-sun",       "track-sun",
                                 "find-boresight", "track-boresight", "finish"};
    // Each method's path, from the method page on; the pages not yet seen
    // are visited.
    const struct
    {
        const char *method;
        // The ids to visit on this path, not all the pages it passes through. The Boresight run
        // goes through the first pages again on its way to 8 and 9 but does not visit them.
        QList<int> pages;
    } paths[] = {
        {"Sun", {0, 1, 2, 3, 4, 6, 7, 10}},
        {"Boresight", {8, 9}},
        {"Landmark", {5}},
    };
    // Shared by the three runs of the wizard, so that no page is visited twice and the total can
    // be checked at the end.
    QSet<int> seen;
    for (const auto &path : paths) {
        openAndVisit<TrueNorthWizard>(
            [&] { action(window, "actionTrueNorth")->trigger(); }, QString(),
            [&](TrueNorthWizard *opened) {
                QPointer<TrueNorthWizard> wizard(opened);
                // Each pass handles the current page and then moves on one page. The wizard may be
                // destroyed by events during a visit, so it is checked at the start of each pass
                // and again after the visit.
                for (;;) {
                    ASSERT_TRUE(wizard);
                    const int id = wizard->currentId();
                    // The choice of method on page 1 decides which pages follow, so it is made
                    // before the wizard moves on, also in the runs that do not visit this page.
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
                                // One label that ends in a degree sign is enough to show that an
                                // angle has arrived.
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
                        if (id == 7 && wizard)
                            command(QStringLiteral("Set Current Position as Sun Position"), [&] {
                                click(findButton(wizard->currentPage(),
                                                 QStringLiteral("Set Current Position as Sun Position")));
                            });
                    }
                    // nextId() is -1 on the last page, which ends the loop after that page has
                    // been visited.
                    if (!wizard || wizard->nextId() == -1)
                        break;
                    // Next into sun tracking narrows the bandwidth range.
                    if (wizard->nextId() == TrueNorthWizard::Page_TrackSun)
                        command(QStringLiteral("Next"), [&] { wizard->next(); });
                    else
                        wizard->next();
                }
                // Its clean-up has the controller reload its bandwidth range.
                if (wizard)
                    command(QStringLiteral("Cancel"), [&] {
                        // Each run ends by cancelling, even from the last page. The wizard is
                        // tested again here, since it may have gone by the time the command runs
                        // this.
                        if (wizard)
                            wizard->reject();
                    });
            },
            [](TrueNorthWizard *) { return true; });
    }
    // The three paths share no id and add up to 8 + 2 + 1 = 11, so a smaller number means that a
    // page was never reached.
    EXPECT_EQ(seen.size(), 11);
}

SettingsDialog *WindowTour::visitSettingsAndDialogs(MainWindow *window,
                                                   const std::function<void(int index, QWidget *page)> &onPage)
{
    const bool refused = readsRefused();
    return visitSettingsPages(window, QStringLiteral("settings"), [&](int index, QWidget *page) {
        QPointer<QWidget> guard(page);
        // The caller's hook comes first and may destroy the page, hence the guard; the page's
        // dialogs are then skipped.
        if (onPage)
            onPage(index, page);
        if (!guard)
            return;
        // Each list page's add dialog, and its edit dialog for the first row.
        auto addAndEdit = [&](auto *type, const QString &add, const QString &edit, const QString &name) {
            using Dialog = std::remove_pointer_t<decltype(type)>;
            // The add dialog needs no row, so it is visited under refused reads as well. The name
            // gets a suffix for each dialog: "settings-designate" becomes "settings-designate-add"
            // and "settings-designate-edit".
            openAndVisit<Dialog>([&] { click(findButton(guard, add)); }, name + QStringLiteral("-add"),
                                 [this, name](Dialog *dialog) { leave(dialog, name + QStringLiteral("-add")); });
            ASSERT_TRUE(guard);
            // Without the list there is no row to edit.
            if (refused)
                return;
            selectFirstRow(guard);
            openAndVisit<Dialog>([&] { click(findButton(guard, edit)); }, name + QStringLiteral("-edit"),
                                 &rejectIt<Dialog>);
        };
        // Pages without a case here have no dialogs to open and get the caller's hook only.
        switch (index) {
        case SettingsView::PI_Designates:
            // The null pointer only carries the dialog's type into the generic lambda and is never
            // dereferenced.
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
            // Only the add dialog is visited on this page, so it does not go through addAndEdit.
            openAndVisit<NtpAddServerDialog>([&] { click(findButton(guard, QStringLiteral("Add NTP Server"))); },
                                             QStringLiteral("settings-ntp-server-add"),
                                             [this](NtpAddServerDialog *dialog) {
                                                 leave(dialog, QStringLiteral("settings-ntp-server-add"));
                                             });
            break;
        default:
            break;
        }
    });
}

} // namespace Test
} // namespace Veltrane
