#pragma once

#include "common.pb.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QMessageBox;
class QPushButton;

namespace Veltrane {

class AppData;
class NotificationButton;

class AxisModePanel;

// The one auto-stow call of an application: the panel that opened it, while
// it is open. A child of the AppData.
class AutoStowCall : public QObject
{
    Q_OBJECT

public:
    static AutoStowCall *of(AppData *appData);

    QPointer<AxisModePanel> owner;
    bool open = false;

private:
    explicit AutoStowCall(QObject *parent) : QObject(parent) {}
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
    void closeStatusBox();
    void setModeButtonState(QPushButton *button, int state);
    void setSettingsButtonVisible(int sid, bool show);

    QSharedPointer<AppData> m_appData;
    QPushButton *m_servo;
    QPushButton *m_acquire[ColumnCount];
    QPushButton *m_modes[ColumnCount][ModeCount];
    NotificationButton *m_autoStow;
    QPushButton *m_settings[SettingsCount];
    QPushButton *m_designate;
    bool m_showDesignate = true;
    bool m_showModeSettings = true;
    QPointer<QMessageBox> m_statusBox;
    // The operator closed the status box of the run.
    bool m_statusDismissed = false;
};

} // namespace Veltrane
