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
#include <QApplication>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Veltrane {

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

class WindowTour : public ::testing::Test
{
public:
    static constexpr char Password[] = "fit-and-finish";

    // Processes what is posted (layouts, repaints) until the windows settle.
    static void settleLayouts();

protected:
    WindowTour(Norvastile::Proto::Auth::UserRole role, const char *user);
    ~WindowTour() override;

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
};

} // namespace Test
} // namespace Veltrane
