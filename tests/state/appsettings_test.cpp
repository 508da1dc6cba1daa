/*
 * Checks how application settings are loaded, saved, changed and announced. A table with one row
 * per key gives the default, a different value, the expected signal text and the setter, and
 * several tests walk that table instead of naming settings one by one. Helpers read and write the
 * store through their own QSettings objects, so stored content is judged independently of the
 * settings object. Constructing the settings object already loads the store, so a test creates its
 * sandbox first, and values written before construction count as already held. Signals are seen
 * only from the moment the recorder is attached.
 */
#include "state/appsettings.h"

#include "signalrecorder.h"
#include "support/settingssandbox.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

using Veltrane::AppSettings;
using Veltrane::Axis;
using Veltrane::Test::SettingsSandbox;
using Veltrane::Test::SignalRecorder;

namespace {

using Setter = std::function<void(AppSettings &, const QVariant &)>;

// One setting as the tests see it. The initial and changed values must differ, or setting the
// changed value would be no change and the announcement test would fail. Their QVariant type also
// picks the comparison used on the stored value.
struct KeyCase
{
    // Path below the Client group, with the part before the slash as a nested group.
    QString key;
    QVariant initial;   // default with an empty store
    QVariant changed;   // some other value
    // Must match the recorder's text exactly: signal name, then the arguments in parentheses
    // separated by commas. An axis shows as its number, so 11.25 for azimuth reads
    // onArrowKeysVelocityChanged(0,11.25).
    QString announced;  // what setting or loading `changed` emits; empty when silent
    Setter set;
};

// Default directory for both logs and snapshots. It is asked from Qt at run time because the
// location depends on the platform and the user.
QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Wraps a literal as a QString variant, which sends it to the string comparison when the stored
// value is checked.
QVariant text(const char *value)
{
    return QVariant(QString::fromUtf8(value));
}

// The 38 keys in load and save order.
std::vector<KeyCase> keyTable()
{
    using A = AppSettings;
    // These adapters turn member function pointers of differing signatures into the one Setter
    // type, converting the QVariant to the argument type. The pointer is captured by value, so the
    // returned lambda stays valid after this function has returned.
    auto b = [](void (A::*f)(bool)) { return [f](A &s, const QVariant &v) { (s.*f)(v.toBool()); }; };
    auto t = [](void (A::*f)(QString)) { return [f](A &s, const QVariant &v) { (s.*f)(v.toString()); }; };
    auto d = [](void (A::*f)(double)) { return [f](A &s, const QVariant &v) { (s.*f)(v.toDouble()); }; };
    // The per-axis adapters also bind the axis, so azimuth and elevation become two separate rows
    // that use the same setter.
    auto ad = [](void (A::*f)(Axis, double), Axis axis) {
        return [f, axis](A &s, const QVariant &v) { (s.*f)(axis, v.toDouble()); };
    };
    auto ab = [](void (A::*f)(Axis, bool), Axis axis) {
        return [f, axis](A &s, const QVariant &v) { (s.*f)(axis, v.toBool()); };
    };
    const auto Az = Veltrane::Az;
    const auto El = Veltrane::El;

    // Row order matters, because the load test expects signals in exactly this sequence. The
    // changed numbers for the two axes differ, such as 11.25 and 12.5, so swapped axes are
    // noticed. The fractions are quarters, which a double holds exactly, so they can be compared
    // with plain equality. Filter bandwidths must also stay within 0 to 20, or the setter would
    // clamp them.
    return {
        {"general/fullscreen", false, true, "onFullscreenChanged(true)", b(&A::setFullscreen)},
        {"general/theme", text(":/themes/standard/standard.qss"), text(":/themes/dark/dark.qss"),
         "onThemeChanged(:/themes/dark/dark.qss)", t(&A::setTheme)},
        {"general/enableTouchScrolling", true, false, "onEnableTouchScrollingChanged(false)",
         b(&A::setEnableTouchScrolling)},
        {"general/acuName", text("Unnamed"), text("Mast 2"), "onClientNameChanged(Mast 2)", t(&A::setClientName)},
        {"general/serverIp", text("127.0.0.1"), text("10.1.2.3"), "onServerIpChanged(10.1.2.3)", t(&A::setServerIp)},
        {"general/serverPort", 50051, 50123, "onServerPortChanged(50123)",
         [](A &s, const QVariant &v) { s.setServerPort(static_cast<ushort>(v.toUInt())); }},
        {"dial/showslaveneedle", false, true, "onAxisDialShowSlaveNeedleChanged(true)",
         b(&A::setAxisDialShowSlaveNeedle)},
        {"errormeter/show45axis", false, true, "onErrorMeterShow45AxisChanged(true)", b(&A::setErrorMeterShow45Axis)},
        {"arrowkeys/enabled", true, false, "onArrowKeysEnabledChanged(false)", b(&A::setArrowKeysEnabled)},
        {"arrowkeys/vel_az", 10.0, 11.25, "onArrowKeysVelocityChanged(0,11.25)", ad(&A::setArrowKeysVelocity, Az)},
        {"arrowkeys/vel_el", 10.0, 12.5, "onArrowKeysVelocityChanged(1,12.5)", ad(&A::setArrowKeysVelocity, El)},
        {"handwheel/enabled", true, false, "onHandwheelEnabledChanged(false)", b(&A::setHandwheelEnabled)},
        {"handwheel/velocity_mode_enabled", true, false, "onHandwheelVelocityModeEnabledChanged(false)",
         b(&A::setHandwheelVelocityModeEnabled)},
        {"handwheel/dpt_az", 10.0, 13.5, "onHandwheelDptChanged(0,13.5)", ad(&A::setHandwheelDpt, Az)},
        {"handwheel/dpt_el", 10.0, 14.75, "onHandwheelDptChanged(1,14.75)", ad(&A::setHandwheelDpt, El)},
        {"handwheel/pos_accel_az", 7.5, 1.25, "onHandwheelAccelChanged(0,1.25)", ad(&A::setHandwheelAccel, Az)},
        {"handwheel/pos_accel_el", 7.5, 2.5, "onHandwheelAccelChanged(1,2.5)", ad(&A::setHandwheelAccel, El)},
        {"handwheel/pos_decel_az", 30.0, 31.5, "onHandwheelDecelChanged(0,31.5)", ad(&A::setHandwheelDecel, Az)},
        {"handwheel/pos_decel_el", 30.0, 32.75, "onHandwheelDecelChanged(1,32.75)", ad(&A::setHandwheelDecel, El)},
        {"handwheel/vpt_az", 10.0, 9.5, "onHandwheelVptChanged(0,9.5)", ad(&A::setHandwheelVpt, Az)},
        {"handwheel/vpt_el", 10.0, 8.25, "onHandwheelVptChanged(1,8.25)", ad(&A::setHandwheelVpt, El)},
        {"handwheel/max_vel_az", 10.0, 20.5, "onHandwheelMaxVelocityChanged(0,20.5)",
         ad(&A::setHandwheelMaxVelocity, Az)},
        {"handwheel/max_vel_el", 10.0, 21.25, "onHandwheelMaxVelocityChanged(1,21.25)",
         ad(&A::setHandwheelMaxVelocity, El)},
        {"joystick/enabled", false, true, "onJoystickEnabledChanged(true)", b(&A::setJoystickEnabled)},
        {"joystick/name", text(""), text("Stick A"), "onJoystickNameChanged(Stick A)", t(&A::setJoystickName)},
        {"joystick/deadzone", 5.0, 7.25, "onJoystickDeadzoneChanged(7.25)", d(&A::setJoystickDeadzone)},
        {"joystick/inverted_az", false, true, "onJoystickInvertedChanged(0,true)", ab(&A::setJoystickInverted, Az)},
        {"joystick/inverted_el", false, true, "onJoystickInvertedChanged(1,true)", ab(&A::setJoystickInverted, El)},
        {"joystick/max_vel_az", 10.0, 15.5, "onJoystickMaxVelocityChanged(0,15.5)",
         ad(&A::setJoystickMaxVelocity, Az)},
        {"joystick/max_vel_el", 10.0, 16.75, "onJoystickMaxVelocityChanged(1,16.75)",
         ad(&A::setJoystickMaxVelocity, El)},
        {"joystick/filter_en_az", true, false, "onJoystickFilterEnabledChanged(0,false)",
         ab(&A::setJoystickFilterEnabled, Az)},
        {"joystick/filter_en_el", true, false, "onJoystickFilterEnabledChanged(1,false)",
         ab(&A::setJoystickFilterEnabled, El)},
        {"joystick/filter_bw_az", 5.0, 2.25, "onJoystickFilterBwChanged(0,2.25)", ad(&A::setJoystickFilterBw, Az)},
        {"joystick/filter_bw_el", 5.0, 3.5, "onJoystickFilterBwChanged(1,3.5)", ad(&A::setJoystickFilterBw, El)},
        {"log/directory", documents(), text("/data/logs"), QString(), t(&A::setLogDir)},
        {"log/last_name", text(""), text("Pass 12"), QString(), t(&A::setLogName)},
        {"log/last_description", text(""), text("Night pass"), QString(), t(&A::setLogDescription)},
        {"datarecorder/directory", documents(), text("/data/snapshots"), QString(), t(&A::setSnapshotsDir)},
    };
}

// Attaches the recorder to the settings object's signals. It belongs after construction, and a
// test that wants to see a load must call load again afterwards.
void watchAll(SignalRecorder &recorder, AppSettings *s)
{
// The macro passes the signal both as a member pointer and as text, so the recorded name cannot
// drift from the signal connected.
#define WATCH(signal) recorder.watch(s, &AppSettings::signal, #signal)
    WATCH(onFullscreenChanged);
    WATCH(onClientNameChanged);
    WATCH(onThemeChanged);
    WATCH(onEnableTouchScrollingChanged);
    WATCH(onServerIpChanged);
    WATCH(onServerPortChanged);
    WATCH(onAxisDialShowSlaveNeedleChanged);
    WATCH(onErrorMeterShow45AxisChanged);
    WATCH(onArrowKeysEnabledChanged);
    WATCH(onArrowKeysVelocityChanged);
    WATCH(onHandwheelEnabledChanged);
    WATCH(onHandwheelVelocityModeEnabledChanged);
    WATCH(onHandwheelDptChanged);
    WATCH(onHandwheelAccelChanged);
    WATCH(onHandwheelDecelChanged);
    WATCH(onHandwheelVptChanged);
    WATCH(onHandwheelMaxVelocityChanged);
    WATCH(onJoystickEnabledChanged);
    WATCH(onJoystickNameChanged);
    WATCH(onJoystickDeadzoneChanged);
    WATCH(onJoystickInvertedChanged);
    WATCH(onJoystickMaxVelocityChanged);
    WATCH(onJoystickFilterEnabledChanged);
    WATCH(onJoystickFilterBwChanged);
#undef WATCH
    // Compares the number watched with the number the class declares, so a newly added signal
    // fails here until it gets its own line. Being an ASSERT inside a helper, it ends this
    // function on failure but not the calling test.
    ASSERT_EQ(recorder.watched(), Veltrane::Test::declaredSignalCount(AppSettings::staticMetaObject));
}

// Reads past the settings object, straight from the store. A missing key comes back as an invalid
// QVariant, which storedAs relies on to tell missing from false or empty.
QVariant storedValue(const QString &key)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    return settings.value(key);
}

// Plants a value behind the settings object's back. An existing AppSettings takes it over at its
// next load, not before.
void store(const QString &key, const QVariant &value)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    settings.setValue(key, value);
}

// Compares a stored value with the expected one in the expected value's type.
::testing::AssertionResult storedAs(const QString &key, const QVariant &expected)
{
    const QVariant actual = storedValue(key);
    // Without this check a missing key would convert to false, 0 or an empty string and pass for
    // defaults such as general/fullscreen, which is false.
    if (!actual.isValid())
        return ::testing::AssertionFailure() << key.toStdString() << " is missing";
    bool same = false;
    // The expected type decides, because a store may hand a value back in another type; an INI
    // file, for instance, returns text. A stored "11.25" then still equals the double 11.25.
    switch (expected.userType()) {
    case QMetaType::Bool:
        same = actual.toBool() == expected.toBool();
        break;
    case QMetaType::Double:
        same = actual.toDouble() == expected.toDouble();
        break;
    // Used by the server port, the one whole-number setting in the table.
    case QMetaType::Int:
        same = actual.toInt() == expected.toInt();
        break;
    default:
        same = actual.toString() == expected.toString();
        break;
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key.toStdString() << " holds " << actual.toString().toStdString()
                                         << ", expected " << expected.toString().toStdString();
}

// Counts the keys below the Client group including nested ones. Together with the table walk it
// catches extra keys, which looking up the known keys alone would miss.
int storedKeyCount()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    return settings.allKeys().size();
}

// Every value that has a getter, as text.
QStringList getterValues(const AppSettings &s)
{
    // The result has a fixed layout of 11 general values followed by 10 per axis, 31 in all, so
    // two snapshots can be compared as whole lists. Seven of the 38 keys have no getter and are
    // missing here; tests cover those through what save writes.
    QStringList values;
    // QString::number keeps six significant digits by default, enough to tell the table's values
    // apart, though a smaller difference would go unnoticed.
    auto n = [](double value) { return QString::number(value); };
    auto f = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    values << f(s.arrowKeysEnabled()) << f(s.errorMeterShow45Axis()) << f(s.handwheelEnabled())
           << f(s.handwheelVelocityModeEnabled()) << f(s.joystickEnabled()) << n(s.joystickDeadzone())
           << s.joystickName() << s.logDir() << s.logName() << s.logDescription() << s.snapshotsDir();
    for (Axis axis : {Veltrane::Az, Veltrane::El}) {
        values << n(s.arrowKeysVelocity(axis)) << n(s.handwheelDpt(axis)) << n(s.handwheelAccel(axis))
               << n(s.handwheelDecel(axis)) << n(s.handwheelVpt(axis)) << n(s.handwheelMaxVelocity(axis))
               << f(s.joystickInverted(axis)) << n(s.joystickMaxVelocity(axis))
               << f(s.joystickFilterEnabled(axis)) << n(s.joystickFilterBw(axis));
    }
    return values;
}

} // namespace

// Pins the defaults twice, through the getters and through the stored keys, since a fresh object
// must save a full set even if nothing was ever changed.
TEST(AppSettings, EmptyStoreGivesTheDefaults)
{
    SettingsSandbox sandbox;
    AppSettings settings;

    EXPECT_TRUE(settings.arrowKeysEnabled());
    EXPECT_FALSE(settings.errorMeterShow45Axis());
    EXPECT_TRUE(settings.handwheelEnabled());
    EXPECT_TRUE(settings.handwheelVelocityModeEnabled());
    EXPECT_FALSE(settings.joystickEnabled());
    EXPECT_EQ(settings.joystickDeadzone(), 5.0);
    // Qt treats a null and an empty QString as equal, so this accepts either form.
    EXPECT_EQ(settings.joystickName(), QString());
    EXPECT_EQ(settings.logDir(), documents());
    EXPECT_EQ(settings.logName(), QString());
    EXPECT_EQ(settings.logDescription(), QString());
    EXPECT_EQ(settings.snapshotsDir(), documents());
    for (Axis axis : {Veltrane::Az, Veltrane::El}) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(settings.arrowKeysVelocity(axis), 10.0);
        EXPECT_EQ(settings.handwheelDpt(axis), 10.0);
        EXPECT_EQ(settings.handwheelAccel(axis), 7.5);
        EXPECT_EQ(settings.handwheelDecel(axis), 30.0);
        EXPECT_EQ(settings.handwheelVpt(axis), 10.0);
        EXPECT_EQ(settings.handwheelMaxVelocity(axis), 10.0);
        EXPECT_FALSE(settings.joystickInverted(axis));
        EXPECT_EQ(settings.joystickMaxVelocity(axis), 10.0);
        EXPECT_TRUE(settings.joystickFilterEnabled(axis));
        EXPECT_EQ(settings.joystickFilterBw(axis), 5.0);
    }

    // Values without a getter show in what save writes.
    settings.save();
    // The count comes first: 38 matches and 38 keys in the store together mean the store holds
    // exactly the table's keys.
    EXPECT_EQ(storedKeyCount(), 38);
    for (const KeyCase &c : keyTable())
        EXPECT_TRUE(storedAs(c.key, c.initial));
}

// Takes each key through setter, save, construction of a second object and save again, so a key
// that is written under one name and read under another is caught.
TEST(AppSettings, EveryKeyRoundTripsThroughTheStore)
{
    SettingsSandbox sandbox;
    const std::vector<KeyCase> keys = keyTable();
    QStringList written;
    {
        AppSettings settings;
        for (const KeyCase &c : keys)
            c.set(settings, c.changed);
        // Setters alone write nothing.
        EXPECT_EQ(storedKeyCount(), 0);
        // The explicit save is the step that fills the store; the check above has just shown that
        // it was still empty after all the setters had run.
        settings.save();
        written = getterValues(settings);
    }
    EXPECT_EQ(storedKeyCount(), 38);
    for (const KeyCase &c : keys)
        EXPECT_TRUE(storedAs(c.key, c.changed));

    // No load call is needed, as the constructor reads the store.
    AppSettings reloaded;
    EXPECT_EQ(getterValues(reloaded), written);

    // What the new instance saves shows it loaded the keys without getters too.
    QSettings().clear();
    // The store has just been emptied, so whatever the loop below finds was written from the
    // second object's memory and cannot be left over from the first save.
    reloaded.save();
    for (const KeyCase &c : keys)
        EXPECT_TRUE(storedAs(c.key, c.changed));
}

// Sets the two axes of a flag to opposite values. The key table cannot show a mix-up here, because
// its boolean rows change both axes to the same value.
TEST(AppSettings, PerAxisFlagsKeepTheirAxis)
{
    SettingsSandbox sandbox;
    {
        AppSettings settings;
        // Both calls move a flag away from its default, filter enabled from true and inverted from
        // false, while the other axis keeps the default.
        settings.setJoystickFilterEnabled(Veltrane::Az, false);
        settings.setJoystickInverted(Veltrane::El, true);
        settings.save();
    }
    {
        AppSettings settings;
        EXPECT_FALSE(settings.joystickFilterEnabled(Veltrane::Az));
        EXPECT_TRUE(settings.joystickFilterEnabled(Veltrane::El));
        EXPECT_FALSE(settings.joystickInverted(Veltrane::Az));
        EXPECT_TRUE(settings.joystickInverted(Veltrane::El));

        // Going back to the default must be written as well. If save skipped default values, the
        // earlier false would stay in the store and the last check would fail.
        settings.setJoystickFilterEnabled(Veltrane::Az, true);
        settings.save();
    }
    AppSettings settings;
    EXPECT_TRUE(settings.joystickFilterEnabled(Veltrane::Az));
}

// Stores all changed values while the object still holds the defaults, then expects a single load
// to emit one signal per announced row, in table order. The four silent rows are checked through
// their getters instead.
TEST(AppSettings, LoadAnnouncesStoredChangesInKeyOrder)
{
    SettingsSandbox sandbox;
    AppSettings settings;
    SignalRecorder recorder;
    watchAll(recorder, &settings);

    const std::vector<KeyCase> keys = keyTable();
    QStringList expected;
    for (const KeyCase &c : keys) {
        // Storing alone emits nothing, so the recorder stays empty until the load below.
        store(c.key, c.changed);
        if (!c.announced.isEmpty())
            expected << c.announced;
    }
    settings.load();

    EXPECT_EQ(recorder.entries(), expected);
    EXPECT_EQ(settings.logDir(), QStringLiteral("/data/logs"));
    EXPECT_EQ(settings.logName(), QStringLiteral("Pass 12"));
    EXPECT_EQ(settings.logDescription(), QStringLiteral("Night pass"));
    EXPECT_EQ(settings.snapshotsDir(), QStringLiteral("/data/snapshots"));
}

// The theme is the exception to announcing changes alone: a load emits it even when the same theme
// is already held. Other values stay quiet if the store agrees with the object.
TEST(AppSettings, EveryLoadAnnouncesTheThemeAndNothingElseUnchanged)
{
    SettingsSandbox sandbox;
    store(QStringLiteral("general/theme"), QStringLiteral(":/themes/dark/dark.qss"));
    store(QStringLiteral("general/fullscreen"), true);
    store(QStringLiteral("arrowkeys/vel_el"), 3.5);
    store(QStringLiteral("joystick/name"), QStringLiteral("Pad"));

    // Construction comes after the values are stored, so the object already holds them and the
    // loads below find no difference.
    AppSettings settings;
    SignalRecorder recorder;
    watchAll(recorder, &settings);

    const QStringList themeOnly{QStringLiteral("onThemeChanged(:/themes/dark/dark.qss)")};
    settings.load();
    EXPECT_EQ(recorder.entries(), themeOnly);
    recorder.clear();
    // The second load proves that the theme signal is tied to loading as such and not to the first
    // load after construction.
    settings.load();
    EXPECT_EQ(recorder.entries(), themeOnly);
}

// A stored port is narrowed to 16 bits, not rejected or clamped: 65537 is 65536 + 1 and loads as
// 1, while 131071 is 2 * 65536 - 1 and loads as 65535.
TEST(AppSettings, PortKeepsTheLow16Bits)
{
    struct Case
    {
        QVariant stored;
        int loaded;
    };
    // 50051 is the default and so covers the unchanged case; the text "443" shows that a port
    // stored as a string is converted too.
    const Case cases[] = {
        {65537, 1}, {65536, 0}, {65535, 65535}, {131071, 65535}, {50051, 50051}, {QStringLiteral("443"), 443},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // A fresh sandbox and object per row make the default port the starting point each time,
        // which the expected signal below depends on.
        SettingsSandbox sandbox;
        AppSettings settings;
        SignalRecorder recorder;
        watchAll(recorder, &settings);

        store(QStringLiteral("general/serverPort"), c.stored);
        settings.load();
        // Loading the port already held emits nothing. Any other row announces the narrowed
        // number, so 65536 gives onServerPortChanged(0).
        const QStringList announced = c.loaded == 50051
            ? QStringList()
            : QStringList{QStringLiteral("onServerPortChanged(%1)").arg(c.loaded)};
        // Filtered to the port signal, because the load also announces the theme.
        EXPECT_EQ(recorder.only({QStringLiteral("onServerPortChanged")}), announced);

        settings.save();
        // Saving writes the narrowed port back, so a stored 65537 is replaced by 1.
        EXPECT_EQ(storedValue(QStringLiteral("general/serverPort")).toInt(), c.loaded);
    }
}

// Values outside the range are moved to the nearest end, so 25 and 40 both become 20 and -3
// becomes 0. NaN has no nearest end and becomes 0.
TEST(AppSettings, JoystickFilterBandwidthStaysWhereTheFilterIsStable)
{
    // Loaded from the store and set by a page alike: 0 up to 2/5 of the
    // 50 S/s joystick poll.
    struct Case
    {
        QVariant stored;
        double held;
    };
    const Case cases[] = {
        {40.0, 20.0}, {25.0, 20.0}, {20.0, 20.0}, {12.5, 12.5}, {0.0, 0.0}, {-3.0, 0.0},
        {QStringLiteral("nan"), 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        SettingsSandbox sandbox;
        AppSettings settings;
        store(QStringLiteral("joystick/filter_bw_az"), c.stored);
        store(QStringLiteral("joystick/filter_bw_el"), c.stored);
        settings.load();
        EXPECT_EQ(settings.joystickFilterBw(Veltrane::Az), c.held);
        EXPECT_EQ(settings.joystickFilterBw(Veltrane::El), c.held);

        // Moves the value to 5.0 first. The load has already left the expected result in place, so
        // without this step the next setter call could do nothing and the check would still pass.
        settings.setJoystickFilterBw(Veltrane::El, 5.0);
        settings.setJoystickFilterBw(Veltrane::El, c.stored.toDouble());
        EXPECT_EQ(settings.joystickFilterBw(Veltrane::El), c.held);
    }
    EXPECT_EQ(AppSettings::MaxJoystickFilterBw, 20.0);
}

// Calls each setter twice with the same value: the first call must emit exactly the row's signal,
// or nothing for a silent row, and the second must emit nothing.
TEST(AppSettings, SettersAnnounceOnlyRealChanges)
{
    SettingsSandbox sandbox;
    AppSettings settings;
    SignalRecorder recorder;
    watchAll(recorder, &settings);

    for (const KeyCase &c : keyTable()) {
        SCOPED_TRACE(c.key.toStdString());
        // Cleared before each call, so an entry can only come from the setter call that follows
        // and not from an earlier row.
        recorder.clear();
        c.set(settings, c.changed);
        const QStringList once = c.announced.isEmpty() ? QStringList() : QStringList{c.announced};
        EXPECT_EQ(recorder.entries(), once);

        recorder.clear();
        c.set(settings, c.changed);
        EXPECT_EQ(recorder.entries(), QStringList());
    }
    // The four silent setters still store their texts.
    EXPECT_EQ(settings.logDir(), QStringLiteral("/data/logs"));
    // These values are left from the loop above, where all rows were applied to the same object.
    EXPECT_EQ(settings.logName(), QStringLiteral("Pass 12"));
    EXPECT_EQ(settings.logDescription(), QStringLiteral("Night pass"));
    EXPECT_EQ(settings.snapshotsDir(), QStringLiteral("/data/snapshots"));
}

// Gives each handwheel rate the default of the other one. A setter that compared with the wrong
// member would take the value as unchanged, stay silent and fail to store it.
TEST(AppSettings, HandwheelSettersCompareWithTheirOwnValue)
{
    SettingsSandbox sandbox;
    AppSettings settings;
    SignalRecorder recorder;
    watchAll(recorder, &settings);

    // 7.5 is the held acceleration, 30.0 the held deceleration.
    settings.setHandwheelDecel(Veltrane::Az, 7.5);
    settings.setHandwheelAccel(Veltrane::El, 30.0);
    // The order of the two entries follows the two calls. 30.0 is recorded as 30, without a
    // decimal part.
    EXPECT_EQ(recorder.entries(), (QStringList{QStringLiteral("onHandwheelDecelChanged(0,7.5)"),
                                               QStringLiteral("onHandwheelAccelChanged(1,30)")}));
    EXPECT_EQ(settings.handwheelDecel(Veltrane::Az), 7.5);
    // The elevation deceleration was never set, so it must still be the default of 30.
    EXPECT_EQ(settings.handwheelDecel(Veltrane::El), 30.0);
    EXPECT_EQ(settings.handwheelAccel(Veltrane::El), 30.0);
}

// An axis value other than azimuth or elevation must leave the object untouched: no signal, no
// changed value and no access to either real axis.
TEST(AppSettings, PerAxisSettersIgnoreAxesAboveElevation)
{
    SettingsSandbox sandbox;
    AppSettings settings;
    SignalRecorder recorder;
    watchAll(recorder, &settings);
    const QStringList before = getterValues(settings);

    using Call = std::function<void(AppSettings &, Axis)>;
    // Each argument differs from the default, for example 9.0 against a bandwidth of 5.0 and false
    // against an enabled filter, so a call that landed on a real axis would show up in the
    // getters.
    const Call calls[] = {
        [](AppSettings &s, Axis a) { s.setArrowKeysVelocity(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setHandwheelDpt(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setHandwheelAccel(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setHandwheelDecel(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setHandwheelVpt(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setHandwheelMaxVelocity(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setJoystickInverted(a, true); },
        [](AppSettings &s, Axis a) { s.setJoystickMaxVelocity(a, 5.0); },
        [](AppSettings &s, Axis a) { s.setJoystickFilterEnabled(a, false); },
        [](AppSettings &s, Axis a) { s.setJoystickFilterBw(a, 9.0); },
    };
    // Covers the named value for all axes as well as numbers below and above the valid range, so a
    // check against the upper bound alone would not be enough.
    for (Axis axis : {Veltrane::AllAxes, static_cast<Axis>(-1), static_cast<Axis>(7)}) {
        SCOPED_TRACE(static_cast<int>(axis));
        for (const Call &call : calls)
            call(settings, axis);
        // The recorder is not cleared between rounds, so this also confirms that the earlier axes
        // left no entry.
        EXPECT_EQ(recorder.entries(), QStringList());
        EXPECT_EQ(getterValues(settings), before);

        // Getters give zero and false for such an axis, whatever both axes hold.
        EXPECT_EQ(settings.arrowKeysVelocity(axis), 0.0);
        // Both real axes hold 30 here, so a zero shows that the getter did not fall back to one of
        // them. The same goes for the filter flag below, which is true on both.
        EXPECT_EQ(settings.handwheelDecel(axis), 0.0);
        EXPECT_EQ(settings.joystickFilterBw(axis), 0.0);
        EXPECT_FALSE(settings.joystickFilterEnabled(axis));
    }
}
