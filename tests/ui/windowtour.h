#pragma once

// A tour of the client's windows against the simulated controller: the real
// main window, in the standard theme as it applies it, from a fresh settings
// store. Each window the tour visits is checked for texts that do not fit
// (fitcheck.h) at the size it opened with; with VELTRANE_SCREENSHOT_DIR set
// it is also saved there as "<name>.png" under a drawn title bar.

#include "fitcheck.h"

#include "controllersim.h"
#include "dialogs/dialogtest.h"
#include "support/clienttest.h"
#include "support/settingssandbox.h"
#include "support/windows.h"

#include "nv-auth.pb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace Veltrane {

class ControlWindow;
class MainWindow;
class SettingsDialog;

namespace Test {

// "Client Preferences - Error Meter" -> "client-preferences-error-meter".
QString slug(const QString &text);

// The window's picture under a title bar of TitleBarHeight that shows its
// title, as the operator's window manager draws one; a window without frame
// (the splash screen) as it is.
QImage framed(QWidget *window);

// The visible, enabled button under root showing text, or null.
QAbstractButton *findButton(const QWidget *root, const QString &text);

// A click as the operator's: a radio button on its indicator.
void click(QAbstractButton *button);

// The child of root named name (a failure when there is none).
template <class T = QPushButton>
T *named(const QWidget *root, const char *name)
{
    T *child = root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
    EXPECT_TRUE(child) << name;
    return child;
}

QAction *action(const QWidget *root, const char *name);

template <class T>
void rejectIt(T *dialog)
{
    dialog->reject();
}

class WindowTour : public ::testing::Test
{
public:
    static constexpr char Password[] = "fit-and-finish";

    // Processes what is posted (layouts, repaints) until the windows settle.
    static void settleLayouts();

protected:
    // With refuseReads the simulated controller refuses every read (see
    // ControllerSimOptions::refuseReads); the tour's names then begin with
    // "refused-" and it keeps no pictures (they are not the docs'). adjust
    // changes the simulated controller's options further; when it sets
    // awkwardReads (reads answer numbers the editors would clamp or round)
    // the names begin with "awkward-", and no pictures are kept either.
    WindowTour(Norvastile::Proto::Auth::UserRole role, const char *user,
               std::optional<ControllerSimOptions::Refusal> refuseReads = std::nullopt,
               const std::function<void(ControllerSimOptions &)> &adjust = {});
    ~WindowTour() override;

    bool readsRefused() const { return m_readsRefused; }

    // Shows the main window with the simulated controller saved, picks it
    // in the server selection and logs in; null when a step fails.
    MainWindow *startAndLogIn();

    // Checks window (each tab of its tab widget in turn, named
    // "<name>-<tab>") and keeps its picture.
    void visit(QWidget *window, const QString &name);
    // The same for the window as it shows now, tabs as they are; without
    // settling, nothing posted runs meanwhile (a window that closes itself
    // at its next event stays).
    void visitAsShown(QWidget *window, const QString &name, bool settle = true);

    // Enter in every field of window, as it shows now: its push buttons are
    // none auto-default and only its own Save, Apply or OK (by its class) is
    // the default; Enter in each enabled field presses no other button and
    // the controller receives no call but reads. The own button's signals
    // are held meanwhile, so that the window stays.
    void checkEnterInFields(QWidget *window, const QString &name);

    // Presses the menu bar's settings button and visits each page of the
    // settings dialog as "<prefix>-<group>-<entry>"; onPage runs on each
    // page after its visit. The dialog, or null when it did not open.
    SettingsDialog *visitSettingsPages(MainWindow *window, const QString &prefix,
                                       const std::function<void(int index, QWidget *page)> &onPage = {});

    // What a tour adds to each visit: runs on every window visitAsShown
    // checked, as it shows, after the checks of every tour.
    virtual void afterVisit(QWidget * /*window*/, const QString & /*name*/) {}
    // How the steps leave a window they opened (a dialog is rejected, any
    // other window closed).
    virtual void leave(QWidget *window, const QString &name);
    // A control the steps press on purpose to command the controller (Start,
    // Stop, a trigger): press presses it and waits for what it is to bring.
    virtual void command(const QString & /*what*/, const std::function<void()> &press) { press(); }

    // --- the visiting steps every tour shares (windowtoursteps.cpp) --------
    // Under refused reads the steps wait for no value or list the controller
    // would give, and skip what needs one (a row to edit, a file to fetch).

    // Logged in, with the status bar, the lists (unless refused) and the
    // receivers of the standard view filled.
    MainWindow *loggedIn();
    // The main window, the standard view's right-hand pages and the menus.
    void visitStandardView(MainWindow *window);
    void visitTimeStatus(MainWindow *window);
    // A channel's settings and its receiver, from the RSSI panel's first
    // settings button.
    void visitChannelSettings(MainWindow *window);
    // The operator views in a control window of their own (the scope
    // started and stopped), then the discrete view.
    void visitOperatorViews(MainWindow *window);
    // The controller's restart and shutdown questions, answered No.
    void visitRestartQuestions(MainWindow *window);
    // The status window once ready holds; check runs on it before it closes.
    void visitStatusWindow(MainWindow *window, const std::function<bool()> &ready = {},
                           const std::function<void(QWidget *)> &check = {});
    // Closing the main window asks; No keeps it.
    void visitExitQuestion(MainWindow *window);
    void visitInputTests(MainWindow *window);
    void visitScopeRecorder(MainWindow *window);
    void visitPasswordAndUsers(MainWindow *window);
    // The log start question, settings and files, a download of one of them
    // and one that fails.
    void visitLogging(MainWindow *window);
    // Help, each tab; with firmwareUpload an image on its way too.
    void visitHelp(MainWindow *window, bool firmwareUpload);
    // Each method's path through the true-north wizard.
    void visitTrueNorthWizard(MainWindow *window);
    // The settings pages as "settings-...", then each list page's add and
    // edit dialogs (edit with a row to edit) and the NTP server dialog;
    // onPage runs on each page first.
    SettingsDialog *visitSettingsAndDialogs(MainWindow *window,
                                            const std::function<void(int index, QWidget *page)> &onPage = {});

    // Runs open, which shows a new window of type T with show or exec; once
    // ready holds for it, visits it as name (unless name is empty) and hands
    // it to finish (which closes it). False when no such window came.
    template <class T>
    bool openAndVisit(const std::function<void()> &open, const QString &name,
                      const std::function<void(T *)> &finish,
                      const std::function<bool(T *)> &ready = {})
    {
        QList<QPointer<T>> before;
        for (T *window : visibleWindows<T>())
            before << window;
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QPointer<T> found;
            for (T *window : visibleWindows<T>()) {
                if (!before.contains(window)) {
                    found = window;
                    break;
                }
            }
            if (!found)
                return;
            poll.stop();
            if (ready) {
                EXPECT_TRUE(waitUntil([&] { return !found || ready(found); })) << name.toStdString();
            }
            if (found && !name.isEmpty())
                visit(found, name);
            if (found && finish)
                finish(found);
            done = true;
        });
        poll.start();
        open();
        const bool came = waitUntil([&] { return done; }, 20000);
        EXPECT_TRUE(came) << name.toStdString() << " did not open";
        return came;
    }

    SettingsSandbox settings;
    CaDirectory caDirectory;
    DesktopAnswers answers;
    std::unique_ptr<ControllerSim> sim;
    QPointer<MainWindow> mainWindow;
    const std::string user;

private:
    const bool m_readsRefused;
    bool m_awkwardReads = false;
};

} // namespace Test
} // namespace Veltrane
