/*
 * Holds the values behind AppSettings as plain fields without logic. The load fills them, the
 * setters change them, and the getters and save() read them. The initial values here are not the
 * users' defaults; those are the fallbacks in load().
 */
#pragma once

#include <QString>

namespace Veltrane {

// Every member is value-initialised: flags false, numbers 0, texts empty.
// Per-axis arrays are indexed by Axis (0 azimuth, 1 elevation).
class AppSettingsPrivate
{
public:
    bool fullscreen = false;
    QString theme;
    bool enableTouchScrolling = false;
    QString serverIp;
    quint16 serverPort = 0;
    QString clientName;
    bool axisDialShowSlaveNeedle = false;
    bool errorMeterShow45Axis = false;
    bool arrowKeysEnabled = false;
    // AppSettings checks the axis before indexing this or the other pairs.
    double arrowKeysVelocity[2] = {};
    bool handwheelEnabled = false;
    bool handwheelVelocityModeEnabled = false;
    double handwheelDpt[2] = {};
    double handwheelAccel[2] = {};
    double handwheelDecel[2] = {};
    double handwheelVpt[2] = {};
    double handwheelMaxVelocity[2] = {};
    bool joystickEnabled = false;
    QString joystickName;
    double joystickDeadzone = 0.0;
    bool joystickInverted[2] = {};
    double joystickMaxVelocity[2] = {};
    bool joystickFilterEnabled[2] = {};
    // Stays within 0 to AppSettings::MaxJoystickFilterBw, as the setter bounds it.
    double joystickFilterBw[2] = {};
    QString logDir;
    QString logName;
    QString logDescription;
    QString snapshotsDir;
};

} // namespace Veltrane
