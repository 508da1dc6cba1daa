/*
 * Tests that the input mode panels of the two axes show and set the right mode. The fixture builds
 * one panel per axis on a shared input manager and settings object, with virtual devices standing
 * in for hardware. Tests change the mode through the manager, a button click, a setting or a
 * device, then compare each panel's buttons, flattened to one string, with the expected text.
 * Device changes reach the manager through poll() or joystickChanged(), so each helper or test
 * calls one of these after attaching or detaching and before it checks.
 */
#include "input/virtualjoysticks.h"
#include "support/clienttest.h"
#include "uitest.h"

#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "ui/inputmodepanel.h"

#include <QPushButton>
#include <QStringList>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// These texts both find the buttons and fix their order in the strings state() builds, so changing
// one or reordering them means changing the expected strings too.
const QStringList ButtonTexts{"HW Position", "HW Velocity", "JS Velocity"};

class InputModePanelTest : public ClientTest
{
protected:
    InputModePanelTest()
        : manager(appData->inputManager()),
          prefs(appData->settings()),
          az(appData, Az),
          el(appData, El)
    {
        az.show();
        el.show();
    }

    // Each button as "text", "*" when checked, " (off)" when disabled.
    static QString state(const InputModePanel &panel)
    {
        QStringList parts;
        for (const QString &text : ButtonTexts) {
            const QAbstractButton *button = buttonWithText(&panel, text);
            // A missing button gives an empty string, which equals none of the expected ones, so
            // the comparison fails instead of dereferencing null.
            if (!button)
                return QString();
            // The two marks are independent: a mode can be active while its button is disabled,
            // giving "HW Velocity* (off)".
            parts << text + (button->isChecked() ? "*" : "") + (button->isEnabled() ? "" : " (off)");
        }
        return parts.join(QLatin1Char('|'));
    }

    static void click(const InputModePanel &panel, const QString &text)
    {
        if (QAbstractButton *button = buttonWithText(&panel, text))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    int attachStick()
    {
        // The settings come first and name the very device attached next, so the manager finds
        // both in place when joystickChanged() makes it look. The returned id is what detach()
        // takes.
        prefs->setJoystickEnabled(true);
        prefs->setJoystickName(QStringLiteral("Test Stick"));
        const int id = devices.attach("Test Stick");
        manager->joystickChanged();
        EXPECT_TRUE(manager->hasJoystick());
        return id;
    }

    int attachWheel(Axis axis)
    {
        const int id =
            devices.attach(axis == Az ? "Veltrane Azimuth Hand Wheel" : "Elevation Hand Wheel");
        manager->poll();
        EXPECT_TRUE(manager->hasHandWheels(axis));
        return id;
    }

    // Members are built in this order and destroyed in reverse: the panels go first, then the
    // fixture's references to the settings and manager, and the devices last.
    VirtualJoysticks devices;
    QSharedPointer<InputManager> manager;
    QSharedPointer<AppSettings> prefs;
    InputModePanel az;
    InputModePanel el;
};

} // namespace

TEST_F(InputModePanelTest, ChecksTheButtonOfEachModeOfItsOwnAxis)
{
    // With no device attached, both axes start in hand wheel position mode, whose button stays
    // enabled even without a wheel.
    const QString start = "HW Position*|HW Velocity (off)|JS Velocity (off)";
    EXPECT_EQ(state(az), start);
    EXPECT_EQ(state(el), start);

    struct Step
    {
        // An int, because the table also holds NumOfAxisInputModes, the count and not a mode.
        int mode;
        QString shown;
    };
    // The order of rows matters. AIM_InputNone and NumOfAxisInputModes have no button, so the
    // panel keeps the previous row's check: JS Velocity after AIM_JoystickVel, HW Velocity after
    // AIM_HandwheelVel.
    const Step steps[] = {
        {AIM_HandwheelVel, "HW Position|HW Velocity* (off)|JS Velocity (off)"},
        {AIM_JoystickVel, "HW Position|HW Velocity (off)|JS Velocity* (off)"},
        {AIM_InputNone, "HW Position|HW Velocity (off)|JS Velocity* (off)"},
        {AIM_DesignatePos, "HW Position*|HW Velocity (off)|JS Velocity (off)"},
        // Arrow keys drive through the joystick's button, present or not.
        {AIM_ArrowKeyVel, "HW Position|HW Velocity (off)|JS Velocity*"},
        {AIM_HandwheelVel, "HW Position|HW Velocity* (off)|JS Velocity (off)"},
        {NumOfAxisInputModes, "HW Position|HW Velocity* (off)|JS Velocity (off)"},
        {AIM_HandwheelPos, start},
    };
    for (const Step &step : steps) {
        manager->setInput(Az, static_cast<AxisInputMode>(step.mode));
        EXPECT_EQ(state(az), step.shown) << "mode " << step.mode;
        EXPECT_EQ(state(el), start) << "mode " << step.mode;
    }

    // A notice for the other axis changes nothing, even when this axis's mode
    // changed behind the panel's back.
    {
        // The blocker must go out of scope before the emits below, since a blocked manager would
        // deliver neither of them.
        const QSignalBlocker quiet(manager.data());
        manager->setInput(Az, AIM_HandwheelVel);
    }
    emit manager->inputModeChanged(El);
    EXPECT_EQ(state(az), start);
    emit manager->inputModeChanged(Az);
    EXPECT_EQ(state(az), "HW Position|HW Velocity* (off)|JS Velocity (off)");
}

TEST_F(InputModePanelTest, ArrowKeyModeKeepsJsVelocityWithoutAJoystick)
{
    manager->setInput(Az, AIM_ArrowKeyVel);
    // Unlike AIM_JoystickVel, which falls back to hand wheel position when its stick is unplugged,
    // this mode has to survive the check.
    manager->joystickChanged(); // no joystick: the panels look again
    EXPECT_FALSE(manager->hasJoystick());
    EXPECT_EQ(manager->input(Az), AIM_ArrowKeyVel);
    EXPECT_EQ(state(az), "HW Position|HW Velocity (off)|JS Velocity*");
    EXPECT_EQ(state(el), "HW Position*|HW Velocity (off)|JS Velocity (off)");
}

TEST_F(InputModePanelTest, EnablesFollowTheDevicesAndTheVelocitySetting)
{
    attachWheel(El);
    EXPECT_EQ(state(el), "HW Position*|HW Velocity|JS Velocity (off)");
    EXPECT_EQ(state(az), "HW Position*|HW Velocity (off)|JS Velocity (off)");

    click(el, "HW Velocity");
    EXPECT_EQ(manager->input(El), AIM_HandwheelVel);
    EXPECT_EQ(state(el), "HW Position|HW Velocity*|JS Velocity (off)");

    // Velocity mode switched off: the button goes grey, the axis stays in it.
    prefs->setHandwheelVelocityModeEnabled(false);
    EXPECT_EQ(state(el), "HW Position|HW Velocity* (off)|JS Velocity (off)");
    EXPECT_EQ(manager->input(El), AIM_HandwheelVel);
    prefs->setHandwheelVelocityModeEnabled(true);
    EXPECT_EQ(state(el), "HW Position|HW Velocity*|JS Velocity (off)");

    // A disabled button does nothing.
    click(az, "JS Velocity");
    EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);

    // One stick serves both axes, so JS Velocity becomes enabled on each panel, whereas the wheel
    // enabled HW Velocity on its own axis only.
    attachStick();
    EXPECT_EQ(state(az), "HW Position*|HW Velocity (off)|JS Velocity");
    EXPECT_EQ(state(el), "HW Position|HW Velocity*|JS Velocity");
    click(az, "JS Velocity");
    EXPECT_EQ(manager->input(Az), AIM_JoystickVel);
    EXPECT_EQ(state(az), "HW Position|HW Velocity (off)|JS Velocity*");
    click(az, "HW Position");
    EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);
    EXPECT_EQ(state(az), "HW Position*|HW Velocity (off)|JS Velocity");
}

TEST_F(InputModePanelTest, UnpluggedDevicesFallBackToHandWheelPosition)
{
    const int stick = attachStick();
    const int wheel = attachWheel(El);
    click(az, "JS Velocity");
    click(el, "HW Velocity");
    ASSERT_EQ(manager->input(Az), AIM_JoystickVel);
    ASSERT_EQ(manager->input(El), AIM_HandwheelVel);

    devices.detach(stick);
    manager->poll();
    EXPECT_FALSE(manager->hasJoystick());
    EXPECT_EQ(manager->input(Az), AIM_HandwheelPos);
    EXPECT_EQ(state(az), "HW Position*|HW Velocity (off)|JS Velocity (off)");
    // Losing the stick must leave the elevation axis in its wheel mode; only its JS Velocity
    // button goes grey.
    EXPECT_EQ(manager->input(El), AIM_HandwheelVel);
    EXPECT_EQ(state(el), "HW Position|HW Velocity*|JS Velocity (off)");

    devices.detach(wheel);
    manager->poll();
    EXPECT_FALSE(manager->hasHandWheels(El));
    EXPECT_EQ(manager->input(El), AIM_HandwheelPos);
    EXPECT_EQ(state(el), "HW Position*|HW Velocity (off)|JS Velocity (off)");
}
