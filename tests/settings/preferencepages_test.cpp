// The client preference pages with a private settings store and SDL's
// virtual joysticks: what they load, what Apply writes and which change
// signals it raises, and the joystick list.
#include "input/virtualjoysticks.h"
#include "pagetest.h"
#include "support/settingssandbox.h"

#include "settings/arrowkeypanel.h"
#include "settings/errormetersettingspanel.h"
#include "settings/handwheelspanel.h"
#include "settings/joystickpanel.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "support/clienttest.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// Counts every change signal of the settings.
class ChangeCounter
{
public:
    // A spy records only what is emitted after it is made, so a counter covers exactly the stretch
    // of code that follows its own construction.
    explicit ChangeCounter(AppSettings *settings)
    {
        // QSignalSpy keeps every argument as a QVariant, so the type of an Axis argument has to be
        // registered before the spies are built.
        qRegisterMetaType<Axis>("Axis");
        const QMetaObject *meta = settings->metaObject();
        // Starting at the method offset of AppSettings leaves out the signals inherited from
        // QObject, such as destroyed and objectNameChanged, which are no settings changes.
        for (int i = AppSettings::staticMetaObject.methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(std::make_unique<QSignalSpy>(settings, method));
        }
    }

    // Sums emissions rather than distinct signals: one signal raised twice counts as two, so a
    // redundant emission shows up in the total.
    int count() const
    {
        int n = 0;
        for (const auto &spy : m_spies)
            n += spy->count();
        return n;
    }

private:
    // QSignalSpy is a QObject and cannot be copied or moved, hence the pointers.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

class PreferencePageTest : public ::testing::Test
{
protected:
    // Reads the store directly instead of asking AppSettings, so it proves that a value was
    // written and not merely held in memory. An absent key gives an invalid QVariant, which reads
    // as an empty string.
    static QVariant stored(const QString &key)
    {
        QSettings store;
        return store.value(QStringLiteral("Client/") + key);
    }

    static void apply(SettingsPanelBase &page) { QTest::mouseClick(page.applyButton(), Qt::LeftButton); }

    QSharedPointer<AppSettings> settings() const { return appData->settings(); }

    // Declared ahead of appData, so the sandbox is in place before AppData is built and is
    // destroyed only after the fixture has let go of it.
    SettingsSandbox sandbox;
    QSharedPointer<AppData> appData = QSharedPointer<AppData>::create();
};

// One form row and the setting behind it.
struct Row
{
    // Must match the label's whole text, colon included, because editorOf compares for equality.
    const char *label;
    // Given without the "Client/" group, which the lookup puts in front.
    const char *key;
};

// Changes every row away from what the page loaded, applies, and expects
// each key to hold the new value and one change signal per row; a second
// Apply without edits writes again and signals nothing.
void expectEveryRowWrittenOnce(SettingsPanelBase &page, const QVector<Row> &rows, AppSettings *settings)
{
    // Showing loads the editors from the settings, so it has to come before the edits or they
    // would be overwritten.
    page.show();
    // Matched to rows by index further down, so each row must be a switch or a double spin box,
    // the two kinds that add a value here.
    QVector<QVariant> values;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        QWidget *editor = editorOf(page, row.label);
        // A fatal assertion leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(editor);
        if (auto *button = qobject_cast<SwitchButton *>(editor)) {
            QTest::mouseClick(button, Qt::LeftButton);
            values << button->isChecked();
        } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
            // Picks a value that is sure to differ from the loaded one: 4 becomes 7.25, and 7.25
            // becomes 8.5. The requested number is what gets compared, so the editor's range and
            // decimals must admit it unchanged.
            const double value = spin->value() == 7.25 ? 8.5 : 7.25;
            // setValue also works on a disabled editor, while the click on a switch needs an
            // enabled one. The order of rows therefore matters where one switch enables another.
            spin->setValue(value);
            values << value;
        }
    }
    // Made after the edits, so that only signals raised by Apply are counted.
    ChangeCounter changes(settings);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(changes.count(), rows.size());
    QSettings store;
    for (int i = 0; i < rows.size(); ++i) {
        const QVariant value = store.value(QStringLiteral("Client/") + rows[i].key);
        // Compared as text because a settings store may hand back a string where a bool or a
        // double was saved; true and "true" both read as "true".
        EXPECT_EQ(value.toString(), values[i].toString()) << rows[i].key;
    }

    // A fresh counter starts from zero, whereas the first one would still hold the signals of the
    // first Apply.
    ChangeCounter again(settings);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(again.count(), 0);
}

// The label holds a degree sign. QString decodes a char literal as UTF-8, so this source must stay
// in that encoding for the row to be found.
TEST_F(PreferencePageTest, ErrorMeterPageWritesItsKey)
{
    ErrorMeterSettingsPanel page(appData);
    expectEveryRowWrittenOnce(page, {{"Show 45° Axis Grid Lines:", "errormeter/show45axis"}}, settings().data());
}

TEST_F(PreferencePageTest, ArrowKeyPageWritesItsKeys)
{
    ArrowKeyPanel page(appData);
    expectEveryRowWrittenOnce(page,
                              {{"Enable Arrow Keys:", "arrowkeys/enabled"},
                               {"Az Velocity", "arrowkeys/vel_az"},
                               {"El Velocity", "arrowkeys/vel_el"}},
                              settings().data());
}

TEST_F(PreferencePageTest, HandwheelsPageWritesItsKeys)
{
    HandwheelsPanel page(appData);
    // Read before the page is shown, so the ranges have to be set by the time the panel is
    // constructed.
    EXPECT_EQ(editorOf<QDoubleSpinBox>(page, "Az Degrees per turn")->maximum(), 360);
    EXPECT_EQ(editorOf<QDoubleSpinBox>(page, "El Max Velocity")->maximum(), 50);
    expectEveryRowWrittenOnce(page,
                              {{"Enable", "handwheel/enabled"},
                               {"Enable Velocity Mode:", "handwheel/velocity_mode_enabled"},
                               {"Az Degrees per turn", "handwheel/dpt_az"},
                               {"El Degrees per turn", "handwheel/dpt_el"},
                               {"Az Acceleration", "handwheel/pos_accel_az"},
                               {"El Acceleration", "handwheel/pos_accel_el"},
                               {"Az Deceleration", "handwheel/pos_decel_az"},
                               {"El Deceleration", "handwheel/pos_decel_el"},
                               {"Az Velocity per turn", "handwheel/vpt_az"},
                               {"El Velocity per turn", "handwheel/vpt_el"},
                               {"Az Max Velocity", "handwheel/max_vel_az"},
                               {"El Max Velocity", "handwheel/max_vel_el"}},
                              settings().data());
}

// The joystick is switched on before the helper shows the page, so the other rows load enabled and
// their switches accept clicks. "Enable" comes last because clicking it turns the joystick off,
// which disables the other rows; its stored value ends up false.
TEST_F(PreferencePageTest, JoystickPageWritesItsKeys)
{
    JoystickPanel page(appData);
    settings()->setJoystickEnabled(true);
    expectEveryRowWrittenOnce(page,
                              {{"Az Invert", "joystick/inverted_az"},
                               {"El Invert", "joystick/inverted_el"},
                               {"Az Max Velocity", "joystick/max_vel_az"},
                               {"El Max Velocity", "joystick/max_vel_el"},
                               {"Az Filter Enable", "joystick/filter_en_az"},
                               {"El Filter Enable", "joystick/filter_en_el"},
                               {"Az LPF Filter Bandwidth", "joystick/filter_bw_az"},
                               {"El LPF Filter Bandwidth", "joystick/filter_bw_el"},
                               {"Dead Zone", "joystick/deadzone"},
                               {"Enable", "joystick/enabled"}},
                              settings().data());
}

// The page, the setting and the filter hold one limit: a bandwidth typed
// above it shows as the limit, which is what is stored and shown again.
TEST_F(PreferencePageTest, JoystickBandwidthStopsAtTheSettingsLimit)
{
    // Both switches have to be on before the page loads, since the bandwidth editor is otherwise
    // disabled and would take neither focus nor keys.
    settings()->setJoystickEnabled(true);
    settings()->setJoystickFilterEnabled(Az, true);
    JoystickPanel page(appData);
    page.show();
    auto *bandwidth = editorOf<QDoubleSpinBox>(page, "Az LPF Filter Bandwidth");
    ASSERT_TRUE(bandwidth && bandwidth->isEnabled());
    EXPECT_EQ(bandwidth->maximum(), AppSettings::MaxJoystickFilterBw);
    EXPECT_EQ(editorOf<QDoubleSpinBox>(page, "El LPF Filter Bandwidth")->maximum(),
              AppSettings::MaxJoystickFilterBw);

    bandwidth->setFocus();
    // The typed digits replace the loaded number instead of being inserted into it.
    bandwidth->selectAll();
    QTest::keyClicks(bandwidth, QStringLiteral("25"));
    QTest::keyClick(bandwidth, Qt::Key_Tab);
    // A spin box can refuse a digit that leads past its maximum or correct the text when focus
    // leaves. The test therefore asks for a value within the limit, then follows whatever the
    // editor settled on through the store and the reload.
    EXPECT_LE(bandwidth->value(), AppSettings::MaxJoystickFilterBw);
    apply(page);
    EXPECT_EQ(settings()->joystickFilterBw(Az), bandwidth->value());
    page.hide();
    page.show();
    EXPECT_EQ(bandwidth->value(), settings()->joystickFilterBw(Az));
}

// The saved 4 is loaded, 9 is typed over it without Apply, and the second show brings back 4. The
// editor pointer is used across both shows, so the page must keep its widgets when it reloads.
TEST_F(PreferencePageTest, AnEditNotAppliedIsDroppedByTheNextShow)
{
    settings()->setArrowKeysVelocity(Az, 4);
    ArrowKeyPanel page(appData);
    page.show();
    auto *velocity = editorOf<QDoubleSpinBox>(page, "Az Velocity");
    EXPECT_EQ(velocity->value(), 4);
    velocity->setValue(9);
    page.hide();
    page.show();
    EXPECT_EQ(velocity->value(), 4);
    EXPECT_EQ(settings()->arrowKeysVelocity(Az), 4);
}

// --- joystick list -------------------------------------------------------------

struct Device
{
    const char *name;
    // A device needs at least two axes to be listed.
    int axes;
};

// Each case gives the attached devices and the saved name, then the complete list in order, the
// selected entry and the name after Apply. A missing saved device heads the list with a suffix,
// yet Apply keeps the plain "Pad X". In the last case the one-axis "Wheel" is left out, so "Stick
// B" is the third device but the second entry: list position and device position differ.
TEST_F(PreferencePageTest, JoystickListOffersTheTwoAxisDevicesAroundTheSavedName)
{
    const struct
    {
        const char *title;
        std::vector<Device> devices;
        QString saved;
        QStringList items;
        QString current;
        QString savedAfterApply;
    } cases[] = {
        {"nothing attached", {}, "", {"No Joysticks Found"}, "No Joysticks Found", ""},
        {"saved device absent", {{"Stick A", 2}}, "Pad X", {"Pad X [NOT FOUND]", "Stick A"}, "Pad X [NOT FOUND]",
         "Pad X"},
        {"nothing saved", {{"Stick A", 2}, {"Stick B", 3}}, "", {"Select a Joystick", "Stick A", "Stick B"},
         "Select a Joystick", ""},
        {"one-axis device first", {{"Wheel", 1}, {"Stick A", 2}, {"Stick B", 2}}, "Stick B",
         {"Stick A", "Stick B"}, "Stick B", "Stick B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // Lives for one case and is declared before the page, so the page is destroyed first.
        VirtualJoysticks joysticks;
        for (const Device &device : c.devices)
            joysticks.attach(device.name, device.axes);
        // Set in every case, even to an empty name, because the settings outlive the loop's pages
        // and would still hold "Pad X" from an earlier case.
        settings()->setJoystickName(c.saved);
        JoystickPanel page(appData);
        page.show();
        QComboBox *list = page.joystickList();
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(list->currentText(), c.current);
        apply(page);
        EXPECT_EQ(settings()->joystickName(), c.savedAfterApply);
        EXPECT_EQ(stored("joystick/name").toString(), c.savedAfterApply);
    }
}

TEST_F(PreferencePageTest, JoystickListFollowsADeviceAttachedWhileShown)
{
    VirtualJoysticks joysticks;
    joysticks.attach("Stick A");
    settings()->setJoystickName("Stick A");
    JoystickPanel page(appData);
    page.show();
    QComboBox *list = page.joystickList();
    // The saved device is present, so no placeholder entry is added and the count is exactly one.
    ASSERT_EQ(list->count(), 1);

    joysticks.attach("Stick C");
    // The page learns of the new device through event processing, not within attach, so the test
    // waits up to five seconds.
    ASSERT_TRUE(waitUntil([&] { return list->findText("Stick C") >= 0; }, 5000));
    EXPECT_EQ(list->count(), 2);
    // Refilling the list must not move the selection.
    EXPECT_EQ(list->currentText(), "Stick A");
}

TEST_F(PreferencePageTest, JoystickSwitchesEnableTheirEditors)
{
    JoystickPanel page(appData);
    page.show();
    auto *enable = editorOf<SwitchButton>(page, "Enable");
    auto *azFilter = editorOf<SwitchButton>(page, "Az Filter Enable");
    auto *elFilter = editorOf<SwitchButton>(page, "El Filter Enable");
    // Every row but "Enable" itself, which has to stay usable or the joystick could not be
    // switched on again.
    const QStringList others{"Name", "Az Invert", "El Invert", "Az Max Velocity", "El Max Velocity",
                             "Az Filter Enable", "El Filter Enable", "Az LPF Filter Bandwidth",
                             "El LPF Filter Bandwidth", "Dead Zone"};
    auto enabled = [&](const QString &label) { return editorOf(page, label)->isEnabled(); };

    // The loaded state is not assumed: a switch is clicked only if it is not yet in the wanted
    // position.
    if (enable->isChecked())
        QTest::mouseClick(enable, Qt::LeftButton);
    EXPECT_TRUE(enable->isEnabled());
    for (const QString &label : others)
        EXPECT_FALSE(enabled(label)) << label.toStdString();

    QTest::mouseClick(enable, Qt::LeftButton);
    // The joystick is on by now, so the filter switches accept clicks. Az goes off and El goes on,
    // which shows in one pass that each filter governs only its own bandwidth row.
    if (azFilter->isChecked())
        QTest::mouseClick(azFilter, Qt::LeftButton);
    if (!elFilter->isChecked())
        QTest::mouseClick(elFilter, Qt::LeftButton);
    for (const QString &label : others)
        EXPECT_EQ(enabled(label), label != "Az LPF Filter Bandwidth") << label.toStdString();
}

TEST_F(PreferencePageTest, JoystickApplyRebuildsTheJoystickAfterTheSave)
{
    VirtualJoysticks joysticks;
    joysticks.attach("Stick A");
    JoystickPanel page(appData);
    page.show();
    auto *enable = editorOf<SwitchButton>(page, "Enable");
    if (!enable->isChecked())
        QTest::mouseClick(enable, Qt::LeftButton);
    QComboBox *list = page.joystickList();
    list->setCurrentIndex(list->findText("Stick A"));
    // Choosing an entry alone must not open the device; that is left to Apply.
    ASSERT_FALSE(appData->inputManager()->hasJoystick());

    QStringList savedWhenRebuilt;
    // Declared after the list that the lambda fills, so it is destroyed first and cuts the
    // connection before that list goes away.
    QObject context;
    // Takes the stored name at the moment of the signal. Checking after Apply could not tell
    // whether the save or the rebuild came first.
    QObject::connect(appData->inputManager().data(), &InputManager::hasJoystickChanged, &context,
                     [&] { savedWhenRebuilt << stored("joystick/name").toString(); });
    apply(page);
    EXPECT_TRUE(appData->inputManager()->hasJoystick());
    ASSERT_FALSE(savedWhenRebuilt.isEmpty());
    // The first emission counts: the name must already be stored when the joystick appears.
    EXPECT_EQ(savedWhenRebuilt.front(), "Stick A");
}

} // namespace
