#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QCloseEvent;

namespace Veltrane {

class AppData;
class ConnectingDialog;
class ControlWindow;
class NativeEventFilter;
class ScopeRecorderDialog;
class SettingsDialog;
class StatusDialog;

// The client's top-level window and the owner of the application's shared
// state: it creates AppData and the client services, applies the theme, and
// drives the connection life cycle (server selection, connecting, log-in,
// streams) until the operator confirms the exit. Closing tears the session
// down while the event loop still runs; the destructor saves the window's
// geometry and state.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QSharedPointer<AppData> appData() const { return m_appData; }

public slots:
    // Shows the window and, with no controller connected, the server selection.
    void show();
    void onThemeChanged(QString themePath);
    // Opens another top-level control window on the standard view.
    void onNewWindow();
    void showLoginDialog();
    // The one settings dialog of the connection, application-modal, opened
    // at the first page; an open one is shown again as it is.
    void showSettingsDialog();
    // The one status dialog, forgotten and deleted once it finishes.
    void showStatusDialog();
    // The one scope recorder dialog, non-modal, shared by every control window.
    void showScopeRecorderDialog();
    void onConnectRequested(QString uri);
    void onConnected();
    void onDisconnected();
    void onLoginSuccessful();
    // Reopens the saved control windows (and dialogs); the constructor's
    // last step.
    void restoreWindowLayout();
    // Stores the main window, every top-level control window and whether
    // the status and scope recorder dialogs are open.
    void saveWindowLayout();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    // The server selection's exit: the same teardown as a confirmed close.
    void onExitClicked();
    // Change Server and a power suspend while connecting: the connecting
    // dialog's Cancel (the channel only stops trying).
    void cancelConnecting();
    // A command of the input devices that the controller refused.
    void reportRefusal(const QString &action, int code, const QString &message, bool wayOut);

private:
    // What the connection life cycle has to open next.
    enum class Due { Nothing, Login, Selection };

    void registerServices();
    // The control window the operator works in, else this window.
    QWidget *operatorWindow();
    // The first control window, on the standard view, as central widget.
    void createCentralWidget();
    // The connections every control window gets to this window.
    void wireControlWindow(ControlWindow *window);
    void restoreGeometryAndState();
    void saveGeometryAndState();
    void showServerSelection();
    // While the exit question is open nothing opens: what is due waits for
    // the answer. True when due was put off.
    bool putOff(Due due);
    // Disconnects, stops the services and ends the completion-queue thread,
    // then ends the event loop with code 0. Nothing of the connection life
    // cycle runs afterwards.
    void shutDown();

    QSharedPointer<AppData> m_appData;
    NativeEventFilter *m_powerFilter = nullptr;
    // Of the session: its pages gate their editors by the role of the user
    // logged in when they were built.
    QPointer<SettingsDialog> m_settingsDialog;
    QPointer<ConnectingDialog> m_connectingDialog;
    QPointer<StatusDialog> m_statusDialog;
    QPointer<ScopeRecorderDialog> m_scopeRecorderDialog;
    bool m_shuttingDown = false;
    bool m_askingToExit = false;
    Due m_due = Due::Nothing;
};

} // namespace Veltrane
