/*
 * Declares the client's preference object: getters for reading, slots for changing and one signal
 * for each preference that announces its changes. Values enter by load(), which the constructor
 * already calls, or by a slot, and reach the platform store only by save(). Some preferences, such
 * as the theme, the server address and the full-screen flag, have no getter, so other code learns
 * them through their signals.
 */
#pragma once

#include "common.pb.h"

#include <QObject>
#include <QScopedPointer>
#include <QString>

namespace Veltrane {

// Declared only, so that a change to the stored fields does not recompile the users of this
// header.
class AppSettingsPrivate;

// The client's own preferences, kept in memory and persisted in the platform
// settings store (group "Client"). Setters change memory only; save() writes.
// GUI thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(AppSettings)

public:
    // Returns with the stored preferences already loaded.
    explicit AppSettings(QObject *parent = nullptr);
    // Does not save; call save() first to keep changes.
    ~AppSettings() override;

    // The joystick's low-pass cut-off, in Hz, limited to what its filter
    // takes at the 50 S/s joystick poll: 0 up to 2/5 of the poll rate. At half
    // the poll rate and above the filter is unstable; just below it, it rings
    // at the poll rate.
    static constexpr double MaxJoystickFilterBw = 20.0;
    // Static, so a caller can learn the value that would be kept without having an AppSettings.
    // NaN gives 0.
    static double boundedJoystickFilterBw(double bw);

    // Overwrites unsaved changes in memory.
    void load();
    // Writes all preferences, not just the changed ones.
    void save();

    bool arrowKeysEnabled() const;
    // Per-axis getters take Az or El; any other axis gives 0 or false.
    double arrowKeysVelocity(Axis axis) const;
    bool errorMeterShow45Axis() const;
    bool handwheelEnabled() const;
    bool handwheelVelocityModeEnabled() const;
    double handwheelDpt(Axis axis) const;
    double handwheelAccel(Axis axis) const;
    double handwheelDecel(Axis axis) const;
    double handwheelVpt(Axis axis) const;
    double handwheelMaxVelocity(Axis axis) const;
    bool joystickEnabled() const;
    double joystickDeadzone() const;
    bool joystickInverted(Axis axis) const;
    double joystickMaxVelocity(Axis axis) const;
    bool joystickFilterEnabled(Axis axis) const;
    double joystickFilterBw(Axis axis) const;
    QString joystickName() const;
    QString logDir() const;
    QString logName() const;
    QString logDescription() const;
    QString snapshotsDir() const;

signals:
    // Sent after the new value is in place, and not when a setter is given the value already held.
    void onFullscreenChanged(bool fullscreen);
    void onClientNameChanged(QString name);
    // Unlike the other signals, also sent by each load() when the theme is unchanged.
    void onThemeChanged(QString theme);
    void onEnableTouchScrollingChanged(bool enable);
    void onServerIpChanged(QString ip);
    void onServerPortChanged(ushort port);
    void onAxisDialShowSlaveNeedleChanged(bool enable);
    void onErrorMeterShow45AxisChanged(bool enable);
    void onArrowKeysEnabledChanged(bool enable);
    // Names the one axis that changed, Az or El, never AllAxes.
    void onArrowKeysVelocityChanged(Axis axis, double velocity);
    void onHandwheelEnabledChanged(bool enable);
    void onHandwheelVelocityModeEnabledChanged(bool enable);
    void onHandwheelDptChanged(Axis axis, double dpt);
    void onHandwheelAccelChanged(Axis axis, double accel);
    void onHandwheelDecelChanged(Axis axis, double decel);
    void onHandwheelVptChanged(Axis axis, double vpt);
    void onHandwheelMaxVelocityChanged(Axis axis, double velocity);
    void onJoystickEnabledChanged(bool enable);
    void onJoystickNameChanged(QString name);
    void onJoystickDeadzoneChanged(double deadzone);
    void onJoystickInvertedChanged(Axis axis, bool invert);
    void onJoystickMaxVelocityChanged(Axis axis, double velocity);
    void onJoystickFilterEnabledChanged(Axis axis, bool enable);
    // Carries the bounded value, which may differ from the one passed to the setter.
    void onJoystickFilterBwChanged(Axis axis, double bw);

public slots:
    // Being slots, the setters can be connected straight to a widget's change signal.
    void setFullscreen(bool fullscreen);
    void setClientName(QString name);
    void setTheme(QString theme);
    void setEnableTouchScrolling(bool enable);
    void setServerIp(QString ip);
    void setServerPort(ushort port);
    void setAxisDialShowSlaveNeedle(bool enable);
    void setErrorMeterShow45Axis(bool enable);
    void setArrowKeysEnabled(bool enable);
    // An axis other than Az or El is ignored; AllAxes does not set both.
    void setArrowKeysVelocity(Axis axis, double vel);
    void setHandwheelEnabled(bool enable);
    void setHandwheelVelocityModeEnabled(bool enable);
    void setHandwheelDpt(Axis axis, double dpt);
    void setHandwheelAccel(Axis axis, double accel);
    void setHandwheelDecel(Axis axis, double decel);
    void setHandwheelVpt(Axis axis, double vpt);
    void setHandwheelMaxVelocity(Axis axis, double velocity);
    void setJoystickEnabled(bool enable);
    void setJoystickName(QString name);
    void setJoystickDeadzone(double deadzone);
    void setJoystickInverted(Axis axis, bool invert);
    void setJoystickMaxVelocity(Axis axis, double velocity);
    void setJoystickFilterEnabled(Axis axis, bool enable);
    void setJoystickFilterBw(Axis axis, double bw);
    // This and the next three change the value without any signal.
    void setLogDir(QString dir);
    void setLogName(QString name);
    void setLogDescription(QString description);
    void setSnapshotsDir(QString dir);

private:
    // Owns the fields and deletes them with this object.
    QScopedPointer<AppSettingsPrivate> d_ptr;
};

} // namespace Veltrane
