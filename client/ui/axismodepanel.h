#pragma once

#include "common.pb.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QMessageBox;
class QPushButton;

namespace Veltrane {

namespace Grpc {
class CallCancel;
}

class AppData;
class FormState;
class NotificationButton;

class AxisModePanel;

// The auto-stow call of the session, whichever panel started it: one at a
// time, with one status box that a press in any panel brings back. It
// belongs to the session it was started in: when that ends the call is
// cancelled, and its box, progress and error go with it. A child of the
// AppData.
class AutoStowCall : public QObject
{
    Q_OBJECT

public:
    static AutoStowCall *of(const QSharedPointer<AppData> &appData);
    ~AutoStowCall() override;

    bool isRunning() const { return m_running; }
    // Auto Stow pressed in panel: starts a call, or shows the running one's
    // box.
    void press(QWidget *panel);
    // A status of the call, or its failed end; the box and the report go
    // over panel (the call's own panel when null or gone).
    void showStatus(StatusCode code, const QString &message, QWidget *panel = nullptr);
    void showError(StatusCode code, const QString &message, QWidget *panel = nullptr);
    // The controller's auto-stow state changed (a status of its, never the
    // default of a stream restart). Another state than moving closes the
    // box; while a call runs, only once a status has shown it moving: one
    // made before the run began may come after its first progress.
    void onControllerState(AutoStowStatus status);

private:
    explicit AutoStowCall(const QSharedPointer<AppData> &appData);
    // The session is over: the call, which its task cancels then, is
    // forgotten.
    void end();
    QWidget *site(QWidget *panel) const;
    void closeBox();
    // Lets go of the box, which then tells nothing more.
    QMessageBox *takeBox();
    // The report of a failed call over site(panel).
    void reportError(StatusCode code, const QString &message, QWidget *panel);

    QWeakPointer<AppData> m_appData;
    quint64 m_run = 0;     // counts the calls; progress of another is dropped
    quint64 m_session = 0; // counts the sessions; reports of an ended one are dropped
    bool m_running = false; // a call started and its final reply not yet in
    std::shared_ptr<Grpc::CallCancel> m_cancel; // of the running call, cancelled as AppData goes
    QPointer<QWidget> m_panel; // where the box goes
    QPointer<QMessageBox> m_box;
    QString m_text;           // the last progress
    bool m_dismissed = false; // the operator closed the box
    bool m_movingSeen = false; // a status showed the running call's stow moving
};

// The operator's mode control of the pedestal: servo power, one button per
// axis operating mode for elevation, azimuth and both axes, auto acquire,
// the settings buttons that pick the standard view's right-hand page, the
// Designate button and the auto-stow button. The buttons send straight to
// the Motion service; what they show follows the status model only.
class AxisModePanel : public QWidget
{
    Q_OBJECT

public:
    // The settings buttons, equal to the page index of the standard view's
    // right-hand stack.
    enum SettingsId {
        SI_Designates = 0,
        SI_Slave = 1,
        SI_Search = 2,
        SI_TrackChannel = 3,
        SI_Camera = 4,
    };
    Q_ENUM(SettingsId)

    // What showFeature shows or hides.
    enum FeatureId {
        FI_Manual = 0,
        FI_Slave = 1,
        FI_Search = 2,
        FI_Acquire = 3,
        FI_Track = 4,
        FI_Camera = 5,
        FI_Designate = 6,
        FI_ModeSettings = 7,
    };
    Q_ENUM(FeatureId)

    // Button columns: azimuth, elevation, both axes (the Axis values).
    static constexpr int ColumnCount = 3;
    static constexpr int ModeCount = 6; // by AxisOpMode, 0 never shown
    static constexpr int SettingsCount = 5;

    explicit AxisModePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~AxisModePanel() override;

    // The "sid" of the first checked settings button, SI_TrackChannel when
    // none is checked.
    SettingsId currentSettingsId() const;

signals:
    void settingsChanged(Veltrane::AxisModePanel::SettingsId id);
    void designatesClicked();

public slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void showFeature(Veltrane::AxisModePanel::FeatureId id, bool show);
    void showModeSettings(bool show);
    void onServoModeChanged(Veltrane::ServoMode mode);
    void onAcquireChanged(Veltrane::Axis axis, bool enabled);
    void onActiveModeChanged(Veltrane::Axis axis, Veltrane::AxisOpMode mode);
    void onModeStateChanged(Veltrane::Axis axis, Veltrane::AxisOpMode mode,
                            Veltrane::AxisOpModeState state);
    void onServoClicked();
    void onModeClicked();
    void onAcquireClicked();
    void onModeSettingsClicked();
    void onAutoStowClicked();
    void onAutoStowStatusChanged(Veltrane::AutoStowStatus status);
    void onAutoStowTaskStatus(Veltrane::StatusCode code, QString message);
    void onAutoStowTaskError(Veltrane::StatusCode code, QString message);

private:
    void buildForm();
    void setModeButtonState(QPushButton *button, int state);
    void setSettingsButtonVisible(int sid, bool show);

    QSharedPointer<AppData> m_appData;
    QPushButton *m_servo;
    QPushButton *m_acquire[ColumnCount];
    QPushButton *m_modes[ColumnCount][ModeCount];
    NotificationButton *m_autoStow;
    QPushButton *m_settings[SettingsCount];
    QPushButton *m_designate;
    // What the acquire buttons last read from the status.
    FormState *m_state;
    bool m_showDesignate = true;
    bool m_showModeSettings = true;
};

} // namespace Veltrane
