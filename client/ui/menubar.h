#pragma once

#include "nv-auth.pb.h"

#include <QFrame>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QDialog;

namespace Veltrane {

class AppData;
class MenuBarPrivate;

// The top strip of a control window: glyph buttons for the connection,
// logging, status, settings, tools and a new window, the maker's logo, and
// the view list. Its clicks and menu entries become signals for the control
// window; it follows the controller's logging state, flashes the status
// button while the controller reports a warning or a fault, and gates the
// tool entries by the logged-in user's role each time the streams start.
class MenuBar : public QFrame
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(MenuBar)

public:
    // Every entry of the tools menu, in menu order.
    enum class Tool {
        TrueNorth,
        HandwheelTest,
        JoystickTest,
        SaveWindowLayout,
        BringWindowsToFront,
        ScopeRecorder,
        ChangePassword,
        ManageUsers,
        RestartNvcu,
        ShutdownNvcu,
    };
    Q_ENUM(Tool)

    struct Access
    {
        bool visible = true;
        bool enabled = true;
        bool operator==(const Access &other) const
        {
            return visible == other.visible && enabled == other.enabled;
        }
    };

    // What a user of the role sees and may use of the entry once the streams
    // have started.
    static Access access(Tool tool, Norvastile::Proto::Auth::UserRole role);

    // Builds the window that asks for a new data log's name and description
    // and starts it; the menu bar runs it application-modal and deletes it.
    using LogStartDialogFactory = std::function<QDialog *(QSharedPointer<AppData> appData)>;

    explicit MenuBar(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~MenuBar() override;

    // Without one, checking "Enable" only leaves it following the controller.
    void setLogStartDialogFactory(LogStartDialogFactory factory);

signals:
    void changeServer();
    void logSettings();
    void logFiles();
    void statusClicked();
    void settingsClicked();
    void trueNorthClicked();
    void handwheelTestClicked();
    void joystickTestClicked();
    void saveWindowLayout();
    void changePasswordClicked();
    void manageUsersClicked();
    void restartNvcuClicked();
    void shutdownNvcuClicked();
    void newWindowClicked();
    void viewChanged(int index, QVariant data);
    void scopeRecorderClicked();

public slots:
    void onStreamsStarted();
    void onStreamsStopped();
    // The controller switched logging on or off.
    void onLogEnableChanged(bool enable);
    // The operator toggled "Enable".
    void onLogEnable(bool enable);
    void onHelpClicked();
    void onViewChanged(int index);
    void addView(QString name, int index);
    // Selects the entry carrying view, or the first entry.
    void setView(int view);
    void onWarningOrFault(bool fault);
    void bringWindowsToFront();

private:
    void setLogging(bool logging);

    QScopedPointer<MenuBarPrivate> d_ptr;
};

} // namespace Veltrane
