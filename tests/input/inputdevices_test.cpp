/*
 * Checks hand wheels and joysticks against virtual SDL devices that each test attaches, moves and
 * detaches. A wheel looks for its device by name when it is built and again on
 * checkForHandwheel(), while a joystick follows the added and removed events that pollEvents()
 * hands out. An axis value therefore takes two steps to arrive: SDL refreshes its device state,
 * then update() reads it and signals a change. SDL's device list is shared by the whole process,
 * so indexes shift as devices come and go, whereas instance ids stay with their device.
 */
#include "state/inputdevices.h"
#include "virtualjoysticks.h"

#include <gtest/gtest.h>

#include <QPair>
#include <QSignalSpy>
#include <QVector>

#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

class InputDevicesTest : public ::testing::Test
{
protected:
    // Belongs to the fixture, so it outlives the wheels and joysticks that a test body creates on
    // its stack.
    VirtualJoysticks devices;
};

// What reads the wheel's device sees after an axis move.
void updateWheel(Handwheel &wheel)
{
    // SDL's state has to be refreshed first; the other way round the wheel would read the position
    // from before the move.
    SDL_JoystickUpdate();
    wheel.update();
}

} // namespace

// --- hand wheels ---------------------------------------------------------------

TEST_F(InputDevicesTest, HandwheelTakesTheDeviceWhoseNameHoldsItsAxis)
{
    struct Case
    {
        const char *name;
        bool azimuth;
        bool elevation;
    };
    // The match ignores case and any text around the phrase, as the first row shows, but the
    // phrase needs its space: "Handwheel" and "hand-wheel" open nothing.
    const Case cases[] = {
        {"VELTRANE Azimuth HAND WHEEL rev 2", true, false},
        {"Elevation Hand Wheel", false, true},
        {"Azimuth Handwheel", false, false},
        {"azimuth hand-wheel", false, false},
        {"Game Pad", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Attached before the wheels are built, because the constructor's own search is what this
        // test relies on; no checkForHandwheel() follows.
        const int id = devices.attach(c.name);
        Handwheel az(Az);
        Handwheel el(El);
        EXPECT_EQ(az.isOpen(), c.azimuth);
        EXPECT_EQ(el.isOpen(), c.elevation);
        // Both wheels let go before the device is detached, so the next row starts with no device
        // from this one.
        az.close();
        el.close();
        devices.detach(id);
    }
}

TEST_F(InputDevicesTest, EachWheelFindsItsOwnDeviceWhateverTheOrder)
{
    // Created before the devices exist: the search on each poll finds them.
    Handwheel az(Az);
    Handwheel el(El);
    QSignalSpy azOpened(&az, &Handwheel::onOpened);
    QSignalSpy elOpened(&el, &Handwheel::onOpened);
    EXPECT_FALSE(az.isOpen());
    EXPECT_FALSE(el.isOpen());

    // Elevation comes first and an unrelated device sits between, so a wheel that took devices by
    // position would get the wrong one.
    const int elId = devices.attach("Elevation Hand Wheel");
    devices.attach("Pedal");
    const int azId = devices.attach("Azimuth Hand Wheel");
    // Different angles tell the devices apart: wheels holding each other's device would read 45
    // and 90 the wrong way round.
    devices.setAxis(azId, 0, rawForAngle(90));
    devices.setAxis(elId, 0, rawForAngle(45));

    az.checkForHandwheel();
    el.checkForHandwheel();
    el.checkForHandwheel(); // open: nothing more
    EXPECT_EQ(azOpened.count(), 1);
    EXPECT_EQ(elOpened.count(), 1);
    updateWheel(az);
    updateWheel(el);
    EXPECT_EQ(az.position(), 90);
    EXPECT_EQ(el.position(), 45);
}

TEST_F(InputDevicesTest, AxisValueMapsToWholeDegrees)
{
    const int id = devices.attach("Azimuth Hand Wheel");
    Handwheel wheel(Az);
    ASSERT_TRUE(wheel.isOpen());
    // Nothing has been read yet, so this is the starting value; the resting axis, raw 0, would
    // read as 180.
    EXPECT_EQ(wheel.position(), 0);
    QVector<QPair<Axis, short>> changed;
    QObject::connect(&wheel, &Handwheel::onValueChanged,
                     [&changed](Axis axis, short value) { changed.append({axis, value}); });

    struct Case
    {
        short raw;
        int degrees;
        bool emits;
    };
    // The rows fit (raw + 32768) * 360 / 65536 rounded down: 16384 gives 49152 * 360 / 65536 =
    // 270, and 32767 gives 359.99, so 359 and never 360. Their order matters, since a row emits
    // only if its degree differs from the row before. The last two rows stand on either side of
    // the step from 0 to 1 degree.
    const Case cases[] = {
        {0, 180, true},        // centre
        {100, 180, false},     // same degree: nothing
        {-32768, 0, true},
        {-32767, 0, false},
        {16384, 270, true},
        {32767, 359, true},
        {rawForAngle(1), 1, true},
        {static_cast<short>(rawForAngle(1) - 1), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        changed.clear();
        devices.setAxis(id, 0, c.raw);
        updateWheel(wheel);
        EXPECT_EQ(wheel.position(), c.degrees);
        // Asserted, not expected, because the reads of the first entry below need it to exist.
        ASSERT_EQ(changed.size(), c.emits ? 1 : 0);
        if (c.emits) {
            EXPECT_EQ(changed.at(0).first, Az);
            EXPECT_EQ(changed.at(0).second, c.degrees);
        }
    }
}

TEST_F(InputDevicesTest, UnpluggedWheelClosesOnceAndReopensWhenBack)
{
    const int id = devices.attach("Azimuth Hand Wheel");
    Handwheel wheel(Az);
    ASSERT_TRUE(wheel.isOpen());
    // The spies come after the wheel has opened, so the counts leave out that first opening.
    QSignalSpy opened(&wheel, &Handwheel::onOpened);
    QSignalSpy closed(&wheel, &Handwheel::onClosed);

    devices.detach(id);
    updateWheel(wheel);
    // The second update finds the wheel already closed and must not announce it again.
    updateWheel(wheel);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(wheel.isOpen());
    wheel.checkForHandwheel();
    EXPECT_EQ(opened.count(), 0);

    devices.attach("Azimuth Hand Wheel");
    wheel.checkForHandwheel();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(wheel.isOpen());

    // close() announces only what it held.
    wheel.close();
    wheel.close();
    // One from the unplugging and one from the first close(); the second close() held nothing.
    EXPECT_EQ(closed.count(), 2);
}

// --- joysticks -----------------------------------------------------------------

TEST_F(InputDevicesTest, JoystickOpensWhenItsDeviceIsAddedAndLosesItWhenRemoved)
{
    Joystick joystick(JoystickInfo(QStringLiteral("Test Stick")));
    EXPECT_FALSE(joystick.isValid());
    QSignalSpy valid(&joystick, &Joystick::onValidChanged);

    // A device of another name arrives first: its added event must not make the joystick valid,
    // hence exactly one change below.
    devices.attach("Other Stick");
    const int id = devices.attach("Test Stick", 3);
    Joystick::pollEvents();
    ASSERT_EQ(valid.count(), 1);
    EXPECT_TRUE(valid.at(0).at(0).toBool());
    EXPECT_TRUE(joystick.isValid());
    const JoystickInfo info = joystick.info();
    EXPECT_EQ(info.index, VirtualJoysticks::indexOf(id));
    EXPECT_EQ(info.instanceId, id);
    EXPECT_EQ(info.axisCount, 3);
    EXPECT_EQ(info.buttonCount, 3);
    EXPECT_EQ(info.hatCount, 1);
    EXPECT_EQ(info.ballCount, 0);

    int values = 0;
    QObject::connect(&joystick, &Joystick::onValueChanged, [&values] { ++values; });
    devices.setAxis(id, 0, 20000);
    devices.setAxis(id, 1, -300);
    // The third axis moves as well, yet only two changes are counted: azimuth and elevation are
    // the only axes reported.
    devices.setAxis(id, 2, 12345);
    Joystick::pollEvents();
    joystick.update();
    EXPECT_EQ(joystick.axis(Az), 20000);
    EXPECT_EQ(joystick.axis(El), -300);
    EXPECT_EQ(joystick.axis(AllAxes), 0);
    EXPECT_EQ(values, 2);
    // The positions are unchanged, so a repeated update must stay silent.
    joystick.update();
    EXPECT_EQ(values, 2);

    // Gone: invalid, and centred rather than frozen at the last deflection.
    valid.clear();
    devices.detach(id);
    Joystick::pollEvents();
    ASSERT_EQ(valid.count(), 1);
    EXPECT_FALSE(valid.at(0).at(0).toBool());
    EXPECT_FALSE(joystick.isValid());
    EXPECT_EQ(joystick.axis(Az), 0);
    EXPECT_EQ(joystick.axis(El), 0);
    // Updating without a device must not bring the old deflection back.
    joystick.update();
    EXPECT_EQ(joystick.axis(Az), 0);
}

TEST_F(InputDevicesTest, StoredIndexCountsOnlyWhileTheDeviceThereBearsTheName)
{
    // A description from the device list, then SDL renumbers: the stored index
    // now holds another device.
    const int filler = devices.attach("Filler");
    const int stick = devices.attach("Test Stick");
    JoystickInfo stored(QStringLiteral("Test Stick"));
    // The filler took index 0 and the stick 1. Detaching the filler moves the stick down to 0, and
    // the intruder then gets 1.
    stored.index = 1;
    devices.detach(filler);
    const int intruder = devices.attach("Intruder");
    // The scenario rests on this numbering; a joystick of the host's own would shift it, and the
    // test stops here.
    ASSERT_EQ(VirtualJoysticks::indexOf(intruder), 1);

    Joystick joystick(stored);
    ASSERT_TRUE(joystick.isValid());
    // The name wins over the stored index: the stick is found at 0 although 1 was asked for.
    EXPECT_EQ(joystick.info().index, 0);
    EXPECT_EQ(joystick.info().instanceId, stick);

    // Unplugged; a device of another name arrives at the stored index: the
    // joystick stays invalid until its own device is back.
    devices.detach(stick);
    devices.detach(intruder);
    Joystick::pollEvents();
    ASSERT_FALSE(joystick.isValid());
    const int third = devices.attach("Third");
    // The lost joystick still remembers its last index, 0, which the third device now occupies.
    ASSERT_EQ(VirtualJoysticks::indexOf(third), joystick.info().index);
    Joystick::pollEvents();
    EXPECT_FALSE(joystick.isValid());

    QSignalSpy valid(&joystick, &Joystick::onValidChanged);
    const int back = devices.attach("Test Stick");
    Joystick::pollEvents();
    EXPECT_TRUE(joystick.isValid());
    EXPECT_EQ(joystick.info().instanceId, back);
    EXPECT_EQ(joystick.info().index, VirtualJoysticks::indexOf(back));
    EXPECT_EQ(valid.count(), 1);
}

TEST_F(InputDevicesTest, DestroyedJoystickAnnouncesInvalidAndHearsNoMoreEvents)
{
    devices.attach("Test Stick");
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto joystick = std::make_unique<Joystick>(JoystickInfo(QStringLiteral("Test Stick")));
    ASSERT_TRUE(joystick->isValid());
    bool announced = false;
    // The signal comes during destruction, so the handler touches only the local flag, which turns
    // true on an invalid announcement.
    QObject::connect(joystick.get(), &Joystick::onValidChanged,
                     [&announced](bool valid) { announced = !valid; });
    joystick.reset();
    EXPECT_TRUE(announced);

    // Events for a deleted joystick reach nobody.
    devices.attach("Test Stick");
    // There is nothing to compare here: the test passes if handling the added event does not reach
    // the freed object.
    Joystick::pollEvents();
}

TEST_F(InputDevicesTest, AvailableJoysticksListsTheDevicesThatOpen)
{
    // Devices of the host are listed first, so the entries checked below are counted from this
    // offset.
    const int before = Joystick::availableJoysticks().size();
    EXPECT_EQ(before, SDL_NumJoysticks()); // none here but the host's own

    const int wheel = devices.attach("Azimuth Hand Wheel", 1);
    const int stick = devices.attach("Test Stick", 4);
    const QList<JoystickInfo> list = Joystick::availableJoysticks();
    ASSERT_EQ(list.size(), before + 2);
    const JoystickInfo &first = list.at(before);
    EXPECT_EQ(first.index, before);
    EXPECT_EQ(first.instanceId, wheel);
    EXPECT_EQ(first.name, QStringLiteral("Azimuth Hand Wheel"));
    EXPECT_EQ(first.axisCount, 1);
    const JoystickInfo &second = list.at(before + 1);
    EXPECT_EQ(second.instanceId, stick);
    EXPECT_EQ(second.axisCount, 4);
    EXPECT_EQ(second.buttonCount, 3);
    EXPECT_EQ(second.hatCount, 1);
}
