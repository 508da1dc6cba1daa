/*
 * Creates the client's AppData and steers the session in a circle: choose a server, connect, log
 * in, run, and after a drop choose again. The channel's signals and the dialogs' results drive the
 * steps. onConnected asks for the log-in, an accepted log-in restarts the streams, and
 * onDisconnected logs out and offers the servers. Two flags hold this back: while the exit
 * question is open, putOff notes the dialog that is due instead of opening it, and once shutDown
 * has begun the handlers return at once. The window also opens the secondary windows and keeps
 * their layout in QSettings.
 */
#include "ui/mainwindow.h"

#include "resources/clientversion.h"
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/designateclientservice.h"
#include "services/feedclientservice.h"
#include "services/gsaclientservice.h"
#include "services/motionclientservice.h"
#include "services/receiverclientservice.h"
#include "services/scopeclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "services/searchclientservice.h"
#include "services/slaveclientservice.h"
#include "services/trackclientservice.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "dialogs/downloaddialog.h"
#include "dialogs/formguard.h"
#include "dialogs/scoperecorderdialog.h"
#include "ui/statusdialog.h"
#include "settings/settingsdialog.h"
#include "ui/connectingdialog.h"
#include "ui/controlwindow.h"
#include "ui/dialoglifetime.h"
#include "ui/logindialog.h"
#include "ui/nativeeventfilter.h"
#include "ui/owedstops.h"
#include "ui/serverselectiondialog.h"
#include "widgets/commandreport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <utility>

namespace Veltrane {

namespace {

const QString GeometryKey = QStringLiteral("window/main/geometry");
const QString StateKey = QStringLiteral("window/main/state");

// Every service gets the same AppData, so T must have a constructor that takes it.
template <class T>
void addService(Common::ServiceManager &manager, const QSharedPointer<AppData> &appData)
{
    manager.registerService(QSharedPointer<T>::create(appData));
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    // With deleteLater as the deleter, dropping the last reference only queues the deletion, so
    // AppData does not vanish in the middle of the call that let go of it.
    m_appData = QSharedPointer<AppData>(new AppData, &QObject::deleteLater);

    if (const QSharedPointer<AppSettings> settings = m_appData->settings()) {
        // Connected before load(), so that a theme announced during loading is applied.
        connect(settings.data(), &AppSettings::onThemeChanged, this, &MainWindow::onThemeChanged);
        settings->load();
    }

    // Done before the first control window is built, because views look the services up through
    // AppData.
    registerServices();

    setObjectName(QStringLiteral("Veltrane__MainWindow"));
    resize(348, 183);
    setWindowTitle(QStringLiteral("Norvastile Client (Version %1%2)")
                       .arg(QStringLiteral("%1-%2").arg(ClientVersion::number(),
                                                        QLatin1String(ClientVersion::PartNumber)),
                            QString()));
    createCentralWidget();

    restoreGeometryAndState();

    if (const QSharedPointer<InputManager> input = m_appData->inputManager()) {
        connect(input.data(), &InputManager::commandRefused, this, &MainWindow::reportRefusal);
        // The window to show the message over is chosen when the signal arrives, not now, so it is
        // the one the operator is working in.
        connect(input.data(), &InputManager::stopsOwed, this, [this](const QStringList &stops, bool sessionEnded) {
            tellOwedStops(m_appData, stops, sessionEnded, operatorWindow());
        });
    }

    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    if (channel) {
        connect(channel.data(), &ClientChannel::onConnected, this, &MainWindow::onConnected);
        connect(channel.data(), &ClientChannel::onDisconnected, this, &MainWindow::onDisconnected);
    }

    m_powerFilter = new NativeEventFilter(this);
    // A suspend drops the link and also cancels a connect still under way, which the connecting
    // dialog stands for.
    if (channel)
        connect(m_powerFilter, &NativeEventFilter::apmSuspend, channel.data(), &ClientChannel::disconnectFromHost);
    connect(m_powerFilter, &NativeEventFilter::apmSuspend, this, &MainWindow::cancelConnecting);
    // Installed on the application, so that it sees native events whichever window is in front.
    QCoreApplication::instance()->installNativeEventFilter(m_powerFilter);

    // Comes last, since it opens further windows that need AppData and its services.
    restoreWindowLayout();
}

MainWindow::~MainWindow()
{
    saveGeometryAndState();
    // The windows without parent share AppData; they go with this window.
    delete m_settingsDialog.data();
    // Deleting a null pointer does nothing, so dialogs that were never opened need no check.
    delete m_statusDialog.data();
    delete m_scopeRecorderDialog.data();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The downloads' windows have no parent, so that they outlive the
        // window they were started from.
        if (qobject_cast<ControlWindow *>(widget) || qobject_cast<DownloadDialog *>(widget))
            widget->deleteLater();
    }
    // AppData goes with the next deferred deletion, when no one else holds it.
    m_appData.reset();
}

void MainWindow::registerServices()
{
    // AppData hands out a weak reference; the strong one keeps the manager alive until this method
    // returns.
    const QSharedPointer<Common::ServiceManager> manager = m_appData->serviceManager().toStrongRef();
    if (!manager)
        return;
    addService<AuthClientService>(*manager, m_appData);
    addService<DehydratorClientService>(*manager, m_appData);
    addService<DesignateClientService>(*manager, m_appData);
    addService<FeedClientService>(*manager, m_appData);
    addService<GsaClientService>(*manager, m_appData);
    addService<LogClientService>(*manager, m_appData);
    addService<MotionClientService>(*manager, m_appData);
    addService<ReceiverClientService>(*manager, m_appData);
    addService<SearchClientService>(*manager, m_appData);
    addService<ScopeClientService>(*manager, m_appData);
    addService<ScopeRecorderClientService>(*manager, m_appData);
    addService<SlaveClientService>(*manager, m_appData);
    addService<StatusClientService>(*manager, m_appData);
    addService<SystemClientService>(*manager, m_appData);
    addService<TrackClientService>(*manager, m_appData);
    // Started only after all are registered, so that every service can be found by the time the
    // first one starts.
    manager->startServices();
}

void MainWindow::createCentralWidget()
{
    // Made without a parent; setCentralWidget takes ownership, so this control window is a child
    // and not one of the top-level windows the other methods walk through.
    auto *window = new ControlWindow(m_appData, ControlWindow::VI_Standard, nullptr);
    wireControlWindow(window);
    setCentralWidget(window);
    // The control window is all there is to it: with nothing focused the
    // keys come to this window, and jog as in the control window.
    InputManager::setJogWindow(this);
}

// The central, the new and the restored control windows all pass through here. One that did not
// would have buttons that lead nowhere in this class.
void MainWindow::wireControlWindow(ControlWindow *window)
{
    connect(window, &ControlWindow::newWindowClicked, this, &MainWindow::onNewWindow);
    connect(window, &ControlWindow::saveWindowLayout, this, &MainWindow::saveWindowLayout);
    connect(window, &ControlWindow::scopeRecorderClicked, this, &MainWindow::showScopeRecorderDialog);
    connect(window, &ControlWindow::settingsClicked, this, &MainWindow::showSettingsDialog);
    connect(window, &ControlWindow::statusClicked, this, &MainWindow::showStatusDialog);
    // Here a change of server matters only while a connect is running; otherwise cancelConnecting
    // finds no dialog and does nothing.
    connect(window, &ControlWindow::changeServerClicked, this, &MainWindow::cancelConnecting);
}

// A pointer that is set is not enough to reuse the dialog: it may still refer to one whose session
// has ended, which is then replaced rather than shown.
void MainWindow::showSettingsDialog()
{
    // Its pages gate by the role of the user logged in when they were built.
    if (!m_settingsDialog || endedWithSession(m_settingsDialog)) {
        m_settingsDialog = new SettingsDialog(m_appData, SettingsView::PI_ErrorMeter, nullptr);
        m_settingsDialog->setWindowModality(Qt::ApplicationModal);
        closeWithSession(m_settingsDialog, m_appData, WithSession::Delete);
    }
    m_settingsDialog->show();
}

void MainWindow::showStatusDialog()
{
    if (!m_statusDialog) {
        m_statusDialog = new StatusDialog(m_appData, nullptr);
        StatusDialog *dialog = m_statusDialog;
        // The comparison keeps a late signal of an old dialog from clearing the pointer to a newer
        // one. The deletion is put off because the dialog is still emitting the signal that leads
        // here.
        auto forget = [this, dialog] {
            if (m_statusDialog == dialog)
                m_statusDialog = nullptr;
            dialog->deleteLater();
        };
        // A direct connection clears the pointer within the signal itself, so a request right
        // after it builds a fresh dialog.
        connect(dialog, &QDialog::accepted, this, forget, Qt::DirectConnection);
        connect(dialog, &QDialog::rejected, this, forget, Qt::DirectConnection);
    }
    m_statusDialog->show();
    m_statusDialog->raise();
    m_statusDialog->activateWindow();
}

// Three cases: no dialog yet, so one is made without blocking the other windows; one in view,
// which is brought to the front; one hidden, which is shown again as it was.
void MainWindow::showScopeRecorderDialog()
{
    if (!m_scopeRecorderDialog) {
        m_scopeRecorderDialog = new ScopeRecorderDialog(m_appData, nullptr);
        m_scopeRecorderDialog->setModal(false);
        m_scopeRecorderDialog->setWindowModality(Qt::NonModal);
        m_scopeRecorderDialog->show();
    } else if (m_scopeRecorderDialog->isVisible()) {
        m_scopeRecorderDialog->raise();
        m_scopeRecorderDialog->activateWindow();
    } else {
        m_scopeRecorderDialog->show();
    }
}

// The new window has no parent and no member refers to it; the destructor finds it among the
// top-level windows.
void MainWindow::onNewWindow()
{
    auto *window = new ControlWindow(m_appData, ControlWindow::VI_Standard, nullptr);
    wireControlWindow(window);
    window->show();
}

void MainWindow::saveWindowLayout()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    // The old entries go first, since writing only replaces keys of the same name. If three
    // windows were saved before and two now, control/2 would remain and a third window would come
    // back.
    settings.remove(QStringLiteral("window/control"));
    settings.remove(QStringLiteral("window/status/is_open"));
    settings.remove(QStringLiteral("window/scoperecorder/is_open"));

    settings.beginGroup(QStringLiteral("window"));
    // Inside the groups this is the same key as GeometryKey, so the layout and the normal save on
    // exit share one entry.
    settings.setValue(QStringLiteral("main/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("main/state"), saveState(0));

    int n = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<StatusDialog *>(widget)) {
            // Written only when the dialog exists; with the key removed above, a missing one reads
            // as not open.
            settings.setValue(QStringLiteral("status/is_open"), dialog->isVisible());
            continue;
        }
        if (auto *dialog = qobject_cast<ScopeRecorderDialog *>(widget)) {
            settings.setValue(QStringLiteral("scoperecorder/is_open"), dialog->isVisible());
            continue;
        }
        if (auto *window = qobject_cast<ControlWindow *>(widget)) {
            // A window closed but not yet deleted is no longer part of the layout.
            if (!window->isVisible())
                continue;
            settings.beginGroup(QStringLiteral("control"));
            settings.setValue(QStringLiteral("%1/geometry").arg(n), window->saveGeometry());
            settings.setValue(QStringLiteral("%1/view").arg(n), window->view());
            settings.endGroup();
            // Raised only for a window that was saved, so the numbers run 0, 1, 2 without a gap,
            // as restoreWindowLayout needs.
            ++n;
        }
    }
}

void MainWindow::restoreWindowLayout()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    settings.beginGroup(QStringLiteral("window"));

    if (settings.value(QStringLiteral("status/is_open"), false).toBool())
        showStatusDialog();
    if (settings.value(QStringLiteral("scoperecorder/is_open"), false).toBool())
        showScopeRecorderDialog();

    settings.beginGroup(QStringLiteral("control"));
    // Stops at the first number without a geometry, so no count has to be stored. The central
    // window is not among these; the constructor has made it already.
    for (int n = 0; settings.contains(QStringLiteral("%1/geometry").arg(n)); ++n) {
        const QByteArray geometry = settings.value(QStringLiteral("%1/geometry").arg(n)).toByteArray();
        const int view = settings.value(QStringLiteral("%1/view").arg(n), 0).toInt();
        auto *window = new ControlWindow(m_appData, view, nullptr);
        wireControlWindow(window);
        // Set before show(), so that the window appears in its place and does not jump there.
        window->restoreGeometry(geometry);
        window->show();
    }
    settings.endGroup();
}

void MainWindow::restoreGeometryAndState()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    // With nothing stored yet, the default is the window's present geometry, so a first start
    // keeps the size set in the constructor.
    restoreGeometry(settings.value(GeometryKey, saveGeometry()).toByteArray());
    restoreState(settings.value(StateKey, saveState(0)).toByteArray(), 0);
}

void MainWindow::saveGeometryAndState()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    settings.setValue(GeometryKey, saveGeometry());
    // The 0 is the state's version: restoreState turns down a state saved under another number, so
    // both sides have to change together.
    settings.setValue(StateKey, saveState(0));
}

// QWidget::show is not virtual, so a call through a QWidget pointer skips this step. Without a
// link the first start takes the same way as a drop and ends at the server selection.
void MainWindow::show()
{
    QMainWindow::show();
    const QSharedPointer<ClientChannel> channel = m_appData->channel();
    if (channel && !channel->isConnected())
        onDisconnected();
}

// A file that is missing or cannot be opened leaves the present style sheet in force.
void MainWindow::onThemeChanged(QString themePath)
{
    if (!QFileInfo::exists(themePath))
        return;
    QFile file(themePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray text = file.readAll();
    // Cuts the text at the first NUL byte: "ab\0cd" becomes "ab". Without one, indexOf gives -1
    // and the whole text stays.
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    qApp->setStyleSheet(QString::fromUtf8(text));
}

// Reached from the channel's signal, from show() without a link and from a rejected connecting
// dialog. In the last case disconnectFromHost also ends the attempt.
void MainWindow::onDisconnected()
{
    if (m_shuttingDown)
        return;
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        channel->stopAsyncStreams();
        channel->disconnectFromHost();
    }
    if (const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId())) {
        (void)auth->logout(); // no call: it cannot fail
        // While offline a request for a log-in must not open the dialog; onConnected makes this
        // connection again.
        disconnect(auth.data(), &AuthClientService::loginRequired, this, &MainWindow::showLoginDialog);
    }
    // The settings dialog went with the session, before the link.
    if (!putOff(Due::Selection))
        showServerSelection();
}

// Each call makes a new dialog, which is modal but does not block here: the choice comes back by
// signal, to onConnectRequested or onExitClicked.
void MainWindow::showServerSelection()
{
    auto *dialog = new ServerSelectionDialog(m_appData, this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    dialog->setExitMode(true);
    // Queued: the dialog has finished before the connect starts.
    connect(dialog, &ServerSelectionDialog::connectRequested, this, &MainWindow::onConnectRequested,
            Qt::QueuedConnection);
    deleteWhenFinished(dialog);
    connect(dialog, &ServerSelectionDialog::exitClicked, this, &MainWindow::onExitClicked);
    dialog->show();
    // What the way out left undone on the controller is read first.
    showOutlivingReports();
}

// The active window counts only if it is a control window. With a dialog in front, or another
// program, the cast gives null and this window is used, as it is when the central control window
// has the focus.
QWidget *MainWindow::operatorWindow()
{
    QWidget *over = qobject_cast<ControlWindow *>(QApplication::activeWindow());
    return over ? over : this;
}

// The command has already been refused, so nothing is sent here: code and message are put back
// into a Status, so that the refusal is reported like any other failed command.
void MainWindow::reportRefusal(const QString &action, int code, const QString &message, bool wayOut)
{
    CommandReport report(m_appData, action, operatorWindow(), CommandReport::Ending::OneError);
    report.add(QString(), Core::Status(code, message));
    // Refused as the session ends on purpose: it has to be seen past it.
    keepReport(report.finishWithoutWaiting(), m_appData, wayOut);
}

void MainWindow::onConnectRequested(QString uri)
{
    // The request arrives queued, so the shutdown may have begun since it was made.
    if (m_shuttingDown)
        return;
    auto *dialog = new ConnectingDialog(m_appData, QStringLiteral("Connecting to %1").arg(uri), this);
    m_connectingDialog = dialog;
    // Finished once: the dialog is not cancelled again on its way out.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Clears only its own entry: another connect may have put its dialog here in the meantime.
        if (m_connectingDialog == dialog)
            m_connectingDialog = nullptr;
    });
    // Giving up goes back through onDisconnected, which ends the attempt and offers the servers
    // again.
    connect(dialog, &QDialog::rejected, this, &MainWindow::onDisconnected);
    // Shown before the connect starts, so that the dialog is already up when the channel reports
    // back.
    dialog->show();
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel())
        channel->connectToHost(uri);
}

// The connection to loginRequired is unique because this can run again while it still stands; a
// duplicate would open two log-in dialogs for one request.
void MainWindow::onConnected()
{
    if (m_shuttingDown)
        return;
    const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId());
    showLoginDialog();
    // A token that can no longer be refreshed asks for the log-in again.
    if (auth)
        connect(auth.data(), &AuthClientService::loginRequired, this, &MainWindow::showLoginDialog,
                Qt::UniqueConnection);
}

// Rejecting is enough: the dialog's finished signal clears the pointer, and its rejected signal
// leads to onDisconnected.
void MainWindow::cancelConnecting()
{
    if (m_connectingDialog)
        m_connectingDialog->reject();
}

// Returns true when the caller must not open its dialog now. The due step is noted for closeEvent:
// Login followed by Selection leaves Selection, and Selection followed by Login leaves Selection
// too.
bool MainWindow::putOff(Due due)
{
    if (!m_askingToExit)
        return false;
    // Once offline only the server selection can be due.
    if (m_due != Due::Selection)
        m_due = due;
    return true;
}

void MainWindow::showLoginDialog()
{
    // The order matters: during the shutdown nothing is noted as due any more.
    if (m_shuttingDown || putOff(Due::Login))
        return;
    auto *dialog = new LoginDialog(m_appData, this);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    deleteWhenFinished(dialog);
    // accepted comes after the dialog has fetched the access token, so the streams restarted from
    // there have one to use.
    connect(dialog, &QDialog::accepted, this, &MainWindow::onLoginSuccessful);
    dialog->show();
}

void MainWindow::onLoginSuccessful()
{
    // Another user (or role) ends the session here, and its windows with it.
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel())
        channel->restartAsyncStreams();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The shutdown is already decided, so a close arriving now is let through without a question.
    if (m_shuttingDown) {
        event->accept();
        return;
    }
    // A second close request while the question is open is ignored, so there is only ever one
    // question.
    if (m_askingToExit) {
        event->ignore();
        return;
    }
    // The question runs the event loop: a link coming up, a log-in asked for
    // or a drop meanwhile opens nothing over it (the login dialog stays on
    // top) until it is answered.
    m_askingToExit = true;
    m_due = Due::Nothing;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QStringLiteral("Confirm Exit"), QStringLiteral("Exit Norvastile Client?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // A stop not taken on the way is named first, and the operator may stay.
    const bool leave = answer == QMessageBox::Yes && confirmLeaving(m_appData, Leaving::Exit, this);
    // Lowered only after both questions, so that a drop during the second one is put off as well.
    m_askingToExit = false;
    // Reads the step put off and resets it in one go, so that it cannot be carried over to the
    // next close.
    const Due due = std::exchange(m_due, Due::Nothing);
    if (!leave) {
        event->ignore();
        const QSharedPointer<ClientChannel> channel = m_appData->channel();
        // Staying makes up for what was held back. A log-in that was due is worth opening only if
        // the link is still there; a drop will have left Selection instead.
        if (due == Due::Selection)
            showServerSelection();
        else if (due == Due::Login && channel && channel->isConnected())
            showLoginDialog();
        return;
    }
    shutDown();
    event->accept();
}

// Choosing exit has closed the selection already, so an operator who decides to stay gets a new
// one; offline there is no other way on.
void MainWindow::onExitClicked()
{
    if (!confirmLeaving(m_appData, Leaving::Exit, this)) {
        showServerSelection();
        return;
    }
    shutDown();
}

// The order is link, services, AppData, then the event loop, so each part stops while what it
// rests on still exists. closeEvent and onExitClicked both lead here, and the flag makes a second
// call do nothing.
void MainWindow::shutDown()
{
    if (m_shuttingDown)
        return;
    // Set before anything is torn down, because the disconnect sends signals whose handlers check
    // it.
    m_shuttingDown = true;
    // The wizards undo their changes as the disconnect is announced.
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        // Only this window's own slots are taken off, so that no server selection opens; other
        // listeners still hear of the disconnect.
        disconnect(channel.data(), &ClientChannel::onConnected, this, &MainWindow::onConnected);
        disconnect(channel.data(), &ClientChannel::onDisconnected, this, &MainWindow::onDisconnected);
        channel->disconnectFromHost();
    }
    if (const QSharedPointer<Common::ServiceManager> manager = m_appData->serviceManager().toStrongRef())
        manager->stopServices();
    // The completion-queue thread ends here, while the event loop still runs.
    m_appData->shutdown();
    // What the way out left undone on the controller is read before the end.
    waitForOutlivingReports();
    // Only tells the event loop to return; the windows are cleaned up later, in the destructor.
    QCoreApplication::exit(0);
}

} // namespace Veltrane
