/*
 * Assembles the working window from a menu bar, a view area and a status bar, and turns the menu
 * bar's signals into views, dialogs and controller commands. A table of view types drives both the
 * view list and onViewChanged, which builds the chosen view and retires the one before it. Dialogs
 * are either kept for reuse or made new for each request, and each gets the same shared AppData.
 * Restart and shutdown share one routine that asks, sends and reports. Leaving the controller and
 * closing the window each follow a fixed order, so that dependents hear of it before the window
 * goes.
 */
#include "ui/controlwindow.h"

#include "dialogs/changepassworddialog.h"
#include "dialogs/formguard.h"
#include "dialogs/inputtestdialogs.h"
#include "dialogs/logfiledialog.h"
#include "dialogs/logsettingsdialog.h"
#include "dialogs/manageusersdialog.h"
#include "dialogs/timestatusdialog.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/appdata.h"
#include "state/inputmanager.h"
#include "state/modelsupport.h"
#include "widgets/commandreport.h"
#include "widgets/errordialog.h"
#include "ui/menubar.h"
#include "ui/standardview.h"
#include "ui/motiontestview.h"
#include "ui/motiontuningview.h"
#include "ui/owedstops.h"
#include "ui/scopeview.h"
#include "ui/statusbar.h"
#include "ui/statusview.h"
#include "ui/trackingview.h"
#include "ui/truenorthwizard.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

namespace Veltrane {

namespace {

// A view class V constructed as V (appData, parent).
template <class V>
ControlWindow::ViewType viewType(int index, const char *name)
{
    // The view is built without a parent. It gets one when onViewChanged adds it to the view
    // area's layout, so a caller that does not place it must delete it.
    return {index, QString::fromUtf8(name),
            [](QSharedPointer<AppData> appData) -> QWidget * { return new V(appData, nullptr); }};
}

// One controller command as data: the question to ask, the words for a failure and the service
// method to call. A further command of this kind needs another constant and a slot, not another
// dialog.
struct ControllerCommand
{
    const char *question;
    const char *failedAction; // "Failed to <action>"
    Core::Status (SystemClientService::*call)();
};

const ControllerCommand Restart = {
    "You are about to restart the NVCU.",
    "restart NVCU",
    &SystemClientService::restart,
};

const ControllerCommand Shutdown = {
    "You are about to shutdown the NVCU.",
    "shutdown NVCU",
    &SystemClientService::shutdown,
};

} // namespace

QVector<ControlWindow::ViewType> ControlWindow::viewTypes()
{
    // List order: "Standard" 0, "Tracking" 1, "Motion Tuning" 2, "Scope" 4,
    // "Motion Test" 5; the status view (3) is built but not listed.
    return {
        viewType<StandardView>(VI_Standard, "Standard"),
        viewType<TrackingView>(VI_Tracking, "Tracking"),
        viewType<MotionTuningView>(VI_MotionTuning, "Motion Tuning"),
        viewType<StatusView>(VI_Status, ""),
        viewType<ScopeView>(VI_Scope, "Scope"),
        viewType<MotionTestView>(VI_MotionTest, "Motion Test"),
    };
}

class ControlWindowPrivate
{
public:
    void run(ControlWindow *window, const ControllerCommand &command);

    QSharedPointer<AppData> appData;
    QVector<ControlWindow::ViewType> views;
    MenuBar *menuBar = nullptr;
    StatusBar *statusBar = nullptr;
    QVBoxLayout *viewArea = nullptr;
    // The constructor's view number, which is handed to the menu bar once the view list is filled.
    int requestedView = 0;
    // Follows each view change, even one for which no view could be built, so it can differ from
    // what is on screen.
    int currentView = 0;
    QWidget *currentViewWidget = nullptr;
    // These dialogs may be deleted while the window lives. A QPointer then turns null by itself,
    // which is how the slots below know to build a new one.
    QPointer<LogSettingsDialog> logSettingsDialog;
    QPointer<LogFileDialog> logFileDialog;
    QPointer<TrueNorthWizard> trueNorthWizard;
};

namespace {

// A dialog that closes and goes once the operator is done with it.
void deleteWhenFinished(QDialog *dialog)
{
    // QDialog has already hidden itself when it emits accepted or rejected, so this close does not
    // set off a second reject. The deletion is deferred because the dialog is still in the middle
    // of emitting its own signal.
    QObject::connect(dialog, &QDialog::accepted, dialog, &QWidget::close);
    QObject::connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QDialog::rejected, dialog, &QWidget::close);
    QObject::connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
}

} // namespace

ControlWindow::ControlWindow(QSharedPointer<AppData> appData, int view, QWidget *parent)
    : ControlWindow(std::move(appData), view, viewTypes(), parent)
{
}

ControlWindow::ControlWindow(QSharedPointer<AppData> appData, int view, QVector<ViewType> views,
                             QWidget *parent)
    : QWidget(parent), d_ptr(new ControlWindowPrivate)
{
    Q_D(ControlWindow);
    // An accepted close deletes the window, so it must be created with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    d->appData = std::move(appData);
    d->views = std::move(views);
    d->requestedView = view;
    d->currentView = view;

    setObjectName(QStringLiteral("ControlWindow"));
    setWindowTitle(QStringLiteral("Norvastile Control Window"));
    InputManager::setJogWindow(this);
    d->menuBar = new MenuBar(d->appData, this);
    d->menuBar->setObjectName(QStringLiteral("MainMenuBar"));
    // Created without a parent; adding it to the grid below makes this window its parent and
    // owner.
    d->statusBar = new StatusBar(d->appData, nullptr);

    connect(d->menuBar, &MenuBar::newWindowClicked, this, &ControlWindow::newWindowClicked);
    connect(d->menuBar, &MenuBar::viewChanged, this, &ControlWindow::onViewChanged);
    connect(d->menuBar, &MenuBar::statusClicked, this, &ControlWindow::statusClicked);
    connect(d->menuBar, &MenuBar::settingsClicked, this, &ControlWindow::settingsClicked);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The view area takes the spare height, with or without a view in it.
    auto *viewArea = new QWidget(this);
    viewArea->setObjectName(QStringLiteral("viewArea"));
    d->viewArea = new QVBoxLayout(viewArea);
    d->viewArea->setContentsMargins(0, 0, 0, 0);
    d->viewArea->setSpacing(0);
    grid->addWidget(d->menuBar, 0, 0);
    grid->addWidget(viewArea, 1, 0);
    grid->addWidget(d->statusBar, 2, 0);
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 0);

    for (const ViewType &type : qAsConst(d->views)) {
        if (!type.name.isEmpty())
            d->menuBar->addView(type.name, type.index);
    }

    connect(d->menuBar, &MenuBar::changeServer, this, &ControlWindow::onChangeServer);
    connect(d->menuBar, &MenuBar::restartNvcuClicked, this, &ControlWindow::onRestartNvcu);
    connect(d->menuBar, &MenuBar::shutdownNvcuClicked, this, &ControlWindow::onShutdownNvcu);
    connect(d->menuBar, &MenuBar::saveWindowLayout, this, &ControlWindow::saveWindowLayout);
    connect(d->menuBar, &MenuBar::scopeRecorderClicked, this, &ControlWindow::scopeRecorderClicked);
    connect(d->menuBar, &MenuBar::logSettings, this, &ControlWindow::onLogSettings);
    connect(d->menuBar, &MenuBar::logFiles, this, &ControlWindow::onLogFiles);
    connect(d->menuBar, &MenuBar::trueNorthClicked, this, &ControlWindow::onTrueNorth);
    connect(d->menuBar, &MenuBar::handwheelTestClicked, this, &ControlWindow::onHandwheelTest);
    connect(d->menuBar, &MenuBar::joystickTestClicked, this, &ControlWindow::onJoystickTest);
    connect(d->menuBar, &MenuBar::changePasswordClicked, this, &ControlWindow::onChangePassword);
    connect(d->menuBar, &MenuBar::manageUsersClicked, this, &ControlWindow::onManageUsers);
    connect(d->statusBar, &StatusBar::timeStatusClicked, this, &ControlWindow::onTimeStatus);

    // The constructor builds no view itself. It relies on onViewChanged, so viewChanged has to be
    // connected and the view list filled before this call; otherwise a change sent from here would
    // be lost or would find no entry.
    d->menuBar->setView(d->requestedView);

    // Where the main window was last, a little offset.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    const QByteArray geometry = settings.value(QStringLiteral("window/main/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // Keeps a new window from covering the saved position exactly: one restored at (100, 50) ends
    // up at (110, 60). Without a saved geometry the same shift applies to the default position.
    move(pos() + QPoint(10, 10));
}

// Defined here, where ControlWindowPrivate is a complete type, because QScopedPointer needs that
// to delete it.
ControlWindow::~ControlWindow() = default;

int ControlWindow::view() const
{
    Q_D(const ControlWindow);
    return d->currentView;
}

// The view number travels in data, not in index, which is the position in the list. Data that does
// not convert to a number gives 0, the number of VI_Standard. Choosing the view already shown
// builds it afresh, as nothing compares the two.
void ControlWindow::onViewChanged(int index, QVariant data)
{
    Q_D(ControlWindow);
    Q_UNUSED(index)
    const int v = data.toInt();
    QWidget *built = nullptr;
    for (const ViewType &type : qAsConst(d->views)) {
        if (type.index == v && type.create) {
            built = type.create(d->appData);
            break;
        }
    }
    // Recorded before the check below: with a number that no entry has, say 9, view() returns 9
    // while the old view stays in place.
    d->currentView = v;
    if (!built)
        return;
    // The old view leaves the layout and the screen at once, but is deleted only after control
    // returns to the event loop, so a call still running inside it does not lose its object. It
    // goes only after its successor has been built.
    if (d->currentViewWidget) {
        d->viewArea->removeWidget(d->currentViewWidget);
        d->currentViewWidget->hide();
        d->currentViewWidget->deleteLater();
    }
    d->viewArea->addWidget(built, 1);
    d->currentViewWidget = built;
}

// Keeps one dialog per window: a second request shows the existing one again, with whatever state
// it holds, instead of opening another.
void ControlWindow::onLogSettings()
{
    Q_D(ControlWindow);
    if (!d->logSettingsDialog)
        d->logSettingsDialog = new LogSettingsDialog(d->appData, this);
    d->logSettingsDialog->show();
}

void ControlWindow::onLogFiles()
{
    Q_D(ControlWindow);
    if (!d->logFileDialog)
        d->logFileDialog = new LogFileDialog(d->appData, this);
    d->logFileDialog->show();
}

// Makes a new dialog for each request and keeps no pointer to it, since it deletes itself on
// closing. Being modal, it blocks input to this window, though show() returns at once.
void ControlWindow::onTimeStatus()
{
    Q_D(ControlWindow);
    auto *dialog = new TimeStatusDialog(d->appData, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
}

void ControlWindow::onTrueNorth()
{
    Q_D(ControlWindow);
    if (!d->trueNorthWizard) {
        d->trueNorthWizard = new TrueNorthWizard(d->appData, this);
        connect(d->trueNorthWizard, &QDialog::accepted, this, &ControlWindow::onTrueNorthClosed);
        connect(d->trueNorthWizard, &QDialog::rejected, this, &ControlWindow::onTrueNorthClosed);
    }
    d->trueNorthWizard->show();
}

void ControlWindow::onTrueNorthClosed()
{
    Q_D(ControlWindow);
    // The next request builds a fresh wizard.
    if (d->trueNorthWizard)
        d->trueNorthWizard->deleteLater();
    // Cleared by hand because the QPointer stays set until the deferred deletion runs. A request
    // arriving in between would otherwise show a wizard that is about to vanish.
    d->trueNorthWizard = nullptr;
}

void ControlWindow::onHandwheelTest()
{
    Q_D(ControlWindow);
    // The test dialogs delete themselves once finished.
    auto *dialog = new HandwheelTestDialog(d->appData, this);
    dialog->setModal(true);
    dialog->show();
}

void ControlWindow::onJoystickTest()
{
    Q_D(ControlWindow);
    auto *dialog = new JoystickTestDialog(d->appData, this);
    dialog->setModal(true);
    dialog->show();
}

void ControlWindow::onChangePassword()
{
    Q_D(ControlWindow);
    auto *dialog = new ChangePasswordDialog(d->appData, this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    deleteWhenFinished(dialog);
    dialog->show();
}

void ControlWindow::onManageUsers()
{
    Q_D(ControlWindow);
    auto *dialog = new ManageUsersDialog(d->appData, this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    deleteWhenFinished(dialog);
    dialog->show();
}

void ControlWindow::onRestartNvcu()
{
    Q_D(ControlWindow);
    d->run(this, Restart);
}

void ControlWindow::onShutdownNvcu()
{
    Q_D(ControlWindow);
    d->run(this, Shutdown);
}

// Asks the operator, calls the service method named by the command and reports the outcome. It
// blocks its caller until the question is answered or closed.
void ControlWindowPrivate::run(ControlWindow *window, const ControllerCommand &command)
{
    // The question is about the controller of this session: it closes
    // unanswered when the session ends, and a Yes that comes all the same
    // sends nothing to whatever controller is connected by then.
    const SessionCheck asked(appData);
    QMessageBox question;
    question.setText(QString::fromUtf8(command.question));
    question.setInformativeText(QStringLiteral("Do you want to continue?"));
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Pressing Enter without reading must not stop the controller, so No is the default.
    question.setDefaultButton(QMessageBox::No);
    closeWithSession(&question, appData);
    // exec() runs its own event loop, so the session can end or change while the question stands.
    // That is why the check is made after the answer, against the session noted before it.
    if (question.exec() != QMessageBox::Yes || !asked.holds())
        return;

    // A missing service and a refused call end up in the same report, so the operator is told of
    // either under the same failed action.
    CommandReport report(appData, QString::fromUtf8(command.failedAction), window);
    if (const auto system = findService<SystemClientService>(appData.data()))
        report.add(QString(), (system.data()->*command.call)());
    else
        report.addMessage(QStringLiteral("Failed to get system service."));
    report.finish();
}

void ControlWindow::onChangeServer()
{
    Q_D(ControlWindow);
    if (!d->appData)
        return;
    // A stop not taken is named first, and the operator may stay.
    if (!confirmLeaving(d->appData, Leaving::ChangeServer, window()))
        return;
    // The wizards undo their changes as the disconnect is announced.
    if (auto channel = d->appData->channel())
        channel->disconnectFromHost();
    // Sent after the disconnect was requested, and also when there is no channel at all, but not
    // when the operator chose to stay.
    emit changeServerClicked();
}

void ControlWindow::closeEvent(QCloseEvent *event)
{
    Q_D(ControlWindow);
    // The wizard is rejected while the window and its AppData are still there. Its rejected signal
    // leads to onTrueNorthClosed, which drops the pointer, and only then do the listeners of
    // windowClosing get their turn.
    if (d->trueNorthWizard)
        d->trueNorthWizard->reject();
    emit windowClosing();
    event->accept();
}

} // namespace Veltrane
