/*
 * Loads, serves, changes and stores the client's preferences. The constructor runs load(), which
 * reads the platform store and passes most values through the same setters that other code calls;
 * save() writes the fields back under the same keys. A setter that has a signal goes through
 * store(), which keeps the value and reports whether it changed, and emits only on a change. The
 * log and snapshot texts have no signal and are assigned directly. Nothing here calls save(), so a
 * change outlives the process only when a caller saves it.
 */
#include "state/appsettings.h"
#include "state/appsettings_p.h"

#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace Veltrane {

namespace {

// The group goes in front of each key, so general/theme is kept as Client/general/theme. load()
// and save() have to open the same group; renaming it leaves previously saved preferences unread.
const QString kGroup = QStringLiteral("Client");

// Axes beyond elevation (AllAxes, or anything negative as a signed value) are ignored.
bool isAxis(Axis axis)
{
    // Az (0) and El (1) pass. 2 fails, and -1 becomes the largest unsigned value and fails too, so
    // one comparison covers both ends. The limit matches the two-element arrays in
    // AppSettingsPrivate and has to change together with them.
    return static_cast<unsigned>(axis) <= 1u;
}

// Writes value into field and returns true only when that changed something, which is what the
// setters use to decide whether to emit.
template <typename T>
bool store(T &field, const T &value)
{
    // The comparison is exact, for doubles too: with 10.0 stored, setting 10.0 is no change but
    // 10.001 is. It also ends a loop between a setting and a widget that each pass the other's
    // value back.
    if (field == value)
        return false;
    // The field is written before the caller emits, so a slot that reads the setting back already
    // gets the new value.
    field = value;
    return true;
}

// Reads one element of a per-axis pair. For anything but Az or El it returns T(), that is 0.0 or
// false, without touching the array. Taking the array by reference lets the compiler reject one
// that does not have exactly two elements.
template <typename T>
T perAxis(const T (&values)[2], Axis axis)
{
    return isAxis(axis) ? values[axis] : T();
}

// Fallback for the log and snapshot folders. Qt returns an empty text when it cannot determine the
// location, and the folder it names need not exist yet.
QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// d_ptr has to be set before load(), which writes through it. Signals emitted during this first
// load reach nobody, because no one can connect to the object before its constructor returns.
AppSettings::AppSettings(QObject *parent)
    : QObject(parent), d_ptr(new AppSettingsPrivate())
{
    load();
}

// Defaulted here, where AppSettingsPrivate is a complete type, because QScopedPointer needs that
// to delete it. It does not save, so changes made since the last save() are dropped.
AppSettings::~AppSettings() = default;

double AppSettings::boundedJoystickFilterBw(double bw)
{
    return std::isnan(bw) ? 0.0 : qBound(0.0, bw, MaxJoystickFilterBw);
}

// Replaces the values in memory with the stored ones, so changes not yet saved are lost. A key
// that is absent gets the fallback given here, which makes these fallbacks the real defaults. On a
// repeated load a setter emits only where the store differs from memory.
void AppSettings::load()
{
    Q_D(AppSettings);
    // A default-constructed QSettings finds its store by the organization and application names
    // set on QCoreApplication, so those must be set before an AppSettings is created.
    QSettings settings;
    settings.beginGroup(kGroup);

    // The lambdas hold settings by reference and so read inside the group opened above. The
    // fallback serves only for an absent key. A value that comes back as text is converted:
    // "false", "0" and the empty text give false, other text gives true.
    auto readBool = [&settings](const QString &key, bool fallback) {
        return settings.value(key, fallback).toBool();
    };
    // A stored text that is not a number converts to 0.0; the fallback does not step in for it.
    auto readDouble = [&settings](const QString &key, double fallback) {
        return settings.value(key, fallback).toDouble();
    };
    auto readText = [&settings](const QString &key, const QString &fallback) {
        return settings.value(key, fallback).toString();
    };

    // Table order. The setters store and announce only real changes; the
    // theme is announced on every load, so a late listener learns it too.
    setFullscreen(readBool(QStringLiteral("general/fullscreen"), false));
    // Assigned directly instead of through setTheme(), which would stay silent when the theme
    // equals the one in memory.
    d->theme = readText(QStringLiteral("general/theme"), QStringLiteral(":/themes/standard/standard.qss"));
    emit onThemeChanged(d->theme);
    setEnableTouchScrolling(readBool(QStringLiteral("general/enableTouchScrolling"), true));
    setClientName(readText(QStringLiteral("general/acuName"), QStringLiteral("Unnamed")));
    setServerIp(readText(QStringLiteral("general/serverIp"), QStringLiteral("127.0.0.1")));
    // The fallback covers an absent key only; a stored text that is not a number gives port 0.
    setServerPort(static_cast<ushort>(settings.value(QStringLiteral("general/serverPort"), 50051).toUInt()));
    setAxisDialShowSlaveNeedle(readBool(QStringLiteral("dial/showslaveneedle"), false));
    setErrorMeterShow45Axis(readBool(QStringLiteral("errormeter/show45axis"), false));
    // Where the fallback differs from the field's initial value, as with true against false here,
    // the first load counts as a change. A false fallback, as for the joystick, leaves the field
    // as it was and emits nothing.
    setArrowKeysEnabled(readBool(QStringLiteral("arrowkeys/enabled"), true));
    setArrowKeysVelocity(Az, readDouble(QStringLiteral("arrowkeys/vel_az"), 10.0));
    setArrowKeysVelocity(El, readDouble(QStringLiteral("arrowkeys/vel_el"), 10.0));
    setHandwheelEnabled(readBool(QStringLiteral("handwheel/enabled"), true));
    setHandwheelVelocityModeEnabled(readBool(QStringLiteral("handwheel/velocity_mode_enabled"), true));
    setHandwheelDpt(Az, readDouble(QStringLiteral("handwheel/dpt_az"), 10.0));
    setHandwheelDpt(El, readDouble(QStringLiteral("handwheel/dpt_el"), 10.0));
    setHandwheelAccel(Az, readDouble(QStringLiteral("handwheel/pos_accel_az"), 7.5));
    setHandwheelAccel(El, readDouble(QStringLiteral("handwheel/pos_accel_el"), 7.5));
    setHandwheelDecel(Az, readDouble(QStringLiteral("handwheel/pos_decel_az"), 30.0));
    setHandwheelDecel(El, readDouble(QStringLiteral("handwheel/pos_decel_el"), 30.0));
    setHandwheelVpt(Az, readDouble(QStringLiteral("handwheel/vpt_az"), 10.0));
    setHandwheelVpt(El, readDouble(QStringLiteral("handwheel/vpt_el"), 10.0));
    setHandwheelMaxVelocity(Az, readDouble(QStringLiteral("handwheel/max_vel_az"), 10.0));
    setHandwheelMaxVelocity(El, readDouble(QStringLiteral("handwheel/max_vel_el"), 10.0));
    setJoystickEnabled(readBool(QStringLiteral("joystick/enabled"), false));
    setJoystickName(readText(QStringLiteral("joystick/name"), QString()));
    setJoystickDeadzone(readDouble(QStringLiteral("joystick/deadzone"), 5.0));
    setJoystickInverted(Az, readBool(QStringLiteral("joystick/inverted_az"), false));
    setJoystickInverted(El, readBool(QStringLiteral("joystick/inverted_el"), false));
    setJoystickMaxVelocity(Az, readDouble(QStringLiteral("joystick/max_vel_az"), 10.0));
    setJoystickMaxVelocity(El, readDouble(QStringLiteral("joystick/max_vel_el"), 10.0));
    setJoystickFilterEnabled(Az, readBool(QStringLiteral("joystick/filter_en_az"), true));
    setJoystickFilterEnabled(El, readBool(QStringLiteral("joystick/filter_en_el"), true));
    // The setter bounds what it is given, so a stored 35.0 is loaded as 20.0 and the next save()
    // writes 20.0.
    setJoystickFilterBw(Az, readDouble(QStringLiteral("joystick/filter_bw_az"), 5.0));
    setJoystickFilterBw(El, readDouble(QStringLiteral("joystick/filter_bw_el"), 5.0));
    // These four texts have no change signal, so they are put straight into the fields.
    d->logDir = readText(QStringLiteral("log/directory"), documentsFolder());
    d->logName = readText(QStringLiteral("log/last_name"), QString());
    d->logDescription = readText(QStringLiteral("log/last_description"), QString());
    d->snapshotsDir = readText(QStringLiteral("datarecorder/directory"), documentsFolder());
}

// Writes every field, changed or not, under the key that load() reads. A new preference needs a
// line in both methods with the same key, or it falls back to its default at the next start.
void AppSettings::save()
{
    Q_D(const AppSettings);
    QSettings settings;
    settings.beginGroup(kGroup);

    settings.setValue(QStringLiteral("general/fullscreen"), d->fullscreen);
    settings.setValue(QStringLiteral("general/theme"), d->theme);
    settings.setValue(QStringLiteral("general/enableTouchScrolling"), d->enableTouchScrolling);
    settings.setValue(QStringLiteral("general/acuName"), d->clientName);
    settings.setValue(QStringLiteral("general/serverIp"), d->serverIp);
    // Widened to int so that it is stored as a plain number; the whole range 0 to 65535 fits.
    settings.setValue(QStringLiteral("general/serverPort"), static_cast<int>(d->serverPort));
    settings.setValue(QStringLiteral("dial/showslaveneedle"), d->axisDialShowSlaveNeedle);
    settings.setValue(QStringLiteral("errormeter/show45axis"), d->errorMeterShow45Axis);
    settings.setValue(QStringLiteral("arrowkeys/enabled"), d->arrowKeysEnabled);
    settings.setValue(QStringLiteral("arrowkeys/vel_az"), d->arrowKeysVelocity[Az]);
    settings.setValue(QStringLiteral("arrowkeys/vel_el"), d->arrowKeysVelocity[El]);
    settings.setValue(QStringLiteral("handwheel/enabled"), d->handwheelEnabled);
    settings.setValue(QStringLiteral("handwheel/velocity_mode_enabled"), d->handwheelVelocityModeEnabled);
    settings.setValue(QStringLiteral("handwheel/dpt_az"), d->handwheelDpt[Az]);
    settings.setValue(QStringLiteral("handwheel/dpt_el"), d->handwheelDpt[El]);
    settings.setValue(QStringLiteral("handwheel/pos_accel_az"), d->handwheelAccel[Az]);
    settings.setValue(QStringLiteral("handwheel/pos_accel_el"), d->handwheelAccel[El]);
    settings.setValue(QStringLiteral("handwheel/pos_decel_az"), d->handwheelDecel[Az]);
    settings.setValue(QStringLiteral("handwheel/pos_decel_el"), d->handwheelDecel[El]);
    settings.setValue(QStringLiteral("handwheel/vpt_az"), d->handwheelVpt[Az]);
    settings.setValue(QStringLiteral("handwheel/vpt_el"), d->handwheelVpt[El]);
    settings.setValue(QStringLiteral("handwheel/max_vel_az"), d->handwheelMaxVelocity[Az]);
    settings.setValue(QStringLiteral("handwheel/max_vel_el"), d->handwheelMaxVelocity[El]);
    settings.setValue(QStringLiteral("joystick/enabled"), d->joystickEnabled);
    settings.setValue(QStringLiteral("joystick/name"), d->joystickName);
    settings.setValue(QStringLiteral("joystick/deadzone"), d->joystickDeadzone);
    settings.setValue(QStringLiteral("joystick/inverted_az"), d->joystickInverted[Az]);
    settings.setValue(QStringLiteral("joystick/inverted_el"), d->joystickInverted[El]);
    settings.setValue(QStringLiteral("joystick/max_vel_az"), d->joystickMaxVelocity[Az]);
    settings.setValue(QStringLiteral("joystick/max_vel_el"), d->joystickMaxVelocity[El]);
    settings.setValue(QStringLiteral("joystick/filter_en_az"), d->joystickFilterEnabled[Az]);
    settings.setValue(QStringLiteral("joystick/filter_en_el"), d->joystickFilterEnabled[El]);
    // Already within 0 to MaxJoystickFilterBw, as the setter is the only way into this field.
    settings.setValue(QStringLiteral("joystick/filter_bw_az"), d->joystickFilterBw[Az]);
    settings.setValue(QStringLiteral("joystick/filter_bw_el"), d->joystickFilterBw[El]);
    settings.setValue(QStringLiteral("log/directory"), d->logDir);
    settings.setValue(QStringLiteral("log/last_name"), d->logName);
    settings.setValue(QStringLiteral("log/last_description"), d->logDescription);
    settings.setValue(QStringLiteral("datarecorder/directory"), d->snapshotsDir);
}

bool AppSettings::arrowKeysEnabled() const
{
    return d_func()->arrowKeysEnabled;
}

// For AllAxes or another value that is not Az or El this gives 0.0, not a combination of the two
// axes. The other per-axis numbers behave alike.
double AppSettings::arrowKeysVelocity(Axis axis) const
{
    return perAxis(d_func()->arrowKeysVelocity, axis);
}

bool AppSettings::errorMeterShow45Axis() const
{
    return d_func()->errorMeterShow45Axis;
}

bool AppSettings::handwheelEnabled() const
{
    return d_func()->handwheelEnabled;
}

// Reported independently of handwheelEnabled(): the mode is kept while the handwheel is switched
// off.
bool AppSettings::handwheelVelocityModeEnabled() const
{
    return d_func()->handwheelVelocityModeEnabled;
}

double AppSettings::handwheelDpt(Axis axis) const
{
    return perAxis(d_func()->handwheelDpt, axis);
}

double AppSettings::handwheelAccel(Axis axis) const
{
    return perAxis(d_func()->handwheelAccel, axis);
}

double AppSettings::handwheelDecel(Axis axis) const
{
    return perAxis(d_func()->handwheelDecel, axis);
}

double AppSettings::handwheelVpt(Axis axis) const
{
    return perAxis(d_func()->handwheelVpt, axis);
}

double AppSettings::handwheelMaxVelocity(Axis axis) const
{
    return perAxis(d_func()->handwheelMaxVelocity, axis);
}

bool AppSettings::joystickEnabled() const
{
    return d_func()->joystickEnabled;
}

double AppSettings::joystickDeadzone() const
{
    return d_func()->joystickDeadzone;
}

// False for an axis other than Az or El, so a caller cannot tell that case from an axis that is
// not inverted.
bool AppSettings::joystickInverted(Axis axis) const
{
    return perAxis(d_func()->joystickInverted, axis);
}

double AppSettings::joystickMaxVelocity(Axis axis) const
{
    return perAxis(d_func()->joystickMaxVelocity, axis);
}

bool AppSettings::joystickFilterEnabled(Axis axis) const
{
    return perAxis(d_func()->joystickFilterEnabled, axis);
}

double AppSettings::joystickFilterBw(Axis axis) const
{
    return perAxis(d_func()->joystickFilterBw, axis);
}

// Empty until a name has been set or loaded.
QString AppSettings::joystickName() const
{
    return d_func()->joystickName;
}

QString AppSettings::logDir() const
{
    return d_func()->logDir;
}

QString AppSettings::logName() const
{
    return d_func()->logName;
}

QString AppSettings::logDescription() const
{
    return d_func()->logDescription;
}

QString AppSettings::snapshotsDir() const
{
    return d_func()->snapshotsDir;
}

// Pattern of the setters below: store first, then emit only on a real change. With direct
// connections the slots run before the setter returns.
void AppSettings::setFullscreen(bool fullscreen)
{
    Q_D(AppSettings);
    if (store(d->fullscreen, fullscreen))
        emit onFullscreenChanged(fullscreen);
}

void AppSettings::setClientName(QString name)
{
    Q_D(AppSettings);
    if (store(d->clientName, name))
        emit onClientNameChanged(name);
}

void AppSettings::setTheme(QString theme)
{
    Q_D(AppSettings);
    if (store(d->theme, theme))
        emit onThemeChanged(theme);
}

void AppSettings::setEnableTouchScrolling(bool enable)
{
    Q_D(AppSettings);
    if (store(d->enableTouchScrolling, enable))
        emit onEnableTouchScrollingChanged(enable);
}

// The text is kept as given, without a check that it is an address. Nothing is reconnected here;
// whoever needs the new value acts on the signal.
void AppSettings::setServerIp(QString ip)
{
    Q_D(AppSettings);
    if (store(d->serverIp, ip))
        emit onServerIpChanged(ip);
}

void AppSettings::setServerPort(ushort port)
{
    Q_D(AppSettings);
    if (store(d->serverPort, static_cast<quint16>(port)))
        emit onServerPortChanged(port);
}

void AppSettings::setAxisDialShowSlaveNeedle(bool enable)
{
    Q_D(AppSettings);
    if (store(d->axisDialShowSlaveNeedle, enable))
        emit onAxisDialShowSlaveNeedleChanged(enable);
}

void AppSettings::setErrorMeterShow45Axis(bool enable)
{
    Q_D(AppSettings);
    if (store(d->errorMeterShow45Axis, enable))
        emit onErrorMeterShow45AxisChanged(enable);
}

void AppSettings::setArrowKeysEnabled(bool enable)
{
    Q_D(AppSettings);
    if (store(d->arrowKeysEnabled, enable))
        emit onArrowKeysEnabledChanged(enable);
}

// isAxis() must stand first: && then skips store() for a bad axis, so the two-element array is
// never indexed out of range. The call has no effect and emits nothing in that case. The other
// per-axis setters rely on the same order.
void AppSettings::setArrowKeysVelocity(Axis axis, double vel)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->arrowKeysVelocity[axis], vel))
        emit onArrowKeysVelocityChanged(axis, vel);
}

void AppSettings::setHandwheelEnabled(bool enable)
{
    Q_D(AppSettings);
    if (store(d->handwheelEnabled, enable))
        emit onHandwheelEnabledChanged(enable);
}

void AppSettings::setHandwheelVelocityModeEnabled(bool enable)
{
    Q_D(AppSettings);
    if (store(d->handwheelVelocityModeEnabled, enable))
        emit onHandwheelVelocityModeEnabledChanged(enable);
}

void AppSettings::setHandwheelDpt(Axis axis, double dpt)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->handwheelDpt[axis], dpt))
        emit onHandwheelDptChanged(axis, dpt);
}

void AppSettings::setHandwheelAccel(Axis axis, double accel)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->handwheelAccel[axis], accel))
        emit onHandwheelAccelChanged(axis, accel);
}

void AppSettings::setHandwheelDecel(Axis axis, double decel)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->handwheelDecel[axis], decel))
        emit onHandwheelDecelChanged(axis, decel);
}

void AppSettings::setHandwheelVpt(Axis axis, double vpt)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->handwheelVpt[axis], vpt))
        emit onHandwheelVptChanged(axis, vpt);
}

// Each axis is compared and announced separately, so setting both takes two calls and gives up to
// two signals.
void AppSettings::setHandwheelMaxVelocity(Axis axis, double velocity)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->handwheelMaxVelocity[axis], velocity))
        emit onHandwheelMaxVelocityChanged(axis, velocity);
}

void AppSettings::setJoystickEnabled(bool enable)
{
    Q_D(AppSettings);
    if (store(d->joystickEnabled, enable))
        emit onJoystickEnabledChanged(enable);
}

void AppSettings::setJoystickName(QString name)
{
    Q_D(AppSettings);
    if (store(d->joystickName, name))
        emit onJoystickNameChanged(name);
}

// Kept as given; of the numeric settings only the filter bandwidth is limited on its way in.
void AppSettings::setJoystickDeadzone(double deadzone)
{
    Q_D(AppSettings);
    if (store(d->joystickDeadzone, deadzone))
        emit onJoystickDeadzoneChanged(deadzone);
}

void AppSettings::setJoystickInverted(Axis axis, bool invert)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->joystickInverted[axis], invert))
        emit onJoystickInvertedChanged(axis, invert);
}

void AppSettings::setJoystickMaxVelocity(Axis axis, double velocity)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->joystickMaxVelocity[axis], velocity))
        emit onJoystickMaxVelocityChanged(axis, velocity);
}

void AppSettings::setJoystickFilterEnabled(Axis axis, bool enable)
{
    Q_D(AppSettings);
    if (isAxis(axis) && store(d->joystickFilterEnabled[axis], enable))
        emit onJoystickFilterEnabledChanged(axis, enable);
}

void AppSettings::setJoystickFilterBw(Axis axis, double bw)
{
    Q_D(AppSettings);
    bw = boundedJoystickFilterBw(bw);
    if (isAxis(axis) && store(d->joystickFilterBw[axis], bw))
        emit onJoystickFilterBwChanged(axis, bw);
}

// Silent, like the three setters after it: no signal exists for these texts, so users have to
// fetch the value when they need it.
void AppSettings::setLogDir(QString dir)
{
    d_func()->logDir = dir;
}

void AppSettings::setLogName(QString name)
{
    d_func()->logName = name;
}

void AppSettings::setLogDescription(QString description)
{
    d_func()->logDescription = description;
}

// Changes the remembered folder only; no directory is created or checked here.
void AppSettings::setSnapshotsDir(QString dir)
{
    d_func()->snapshotsDir = dir;
}

} // namespace Veltrane
