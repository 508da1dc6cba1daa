/*
 * Reads hand wheels and joysticks through SDL and reports their movements as Qt signals.
 * Joystick::pollEvents() refreshes SDL's device state and tells the joysticks of devices that came
 * or went; the update() methods then fetch the axis values and emit only on a change. A Handwheel
 * looks for its device by name and detects the loss itself in update(), while a Joystick is
 * registered in a shared list and is closed or reopened from pollEvents(). SDL's device index
 * shifts as devices come and go, so names and instance ids tell devices apart.
 */
#include "state/inputdevices.h"

#include <SDL_events.h>
#include <SDL_joystick.h>

#include <QPointer>

namespace Veltrane {

namespace {

// The name SDL gives the device at index, without opening it.
QString deviceName(int index)
{
    // SDL may give no name; the null pointer then becomes a null QString, which contains no hand
    // wheel's name.
    return QString::fromUtf8(SDL_JoystickNameForIndex(index));
}

// What SDL tells of the open device at index.
JoystickInfo describe(SDL_Joystick *joystick, int index)
{
    JoystickInfo info(QString::fromUtf8(SDL_JoystickName(joystick)));
    info.index = index;
    // Unlike the index, the instance id stays the same as long as the device is connected;
    // pollEvents() matches removals by it.
    info.instanceId = SDL_JoystickInstanceID(joystick);
    info.axisCount = SDL_JoystickNumAxes(joystick);
    info.ballCount = SDL_JoystickNumBalls(joystick);
    info.hatCount = SDL_JoystickNumHats(joystick);
    info.buttonCount = SDL_JoystickNumButtons(joystick);
    return info;
}

} // namespace

// --- Handwheel ----------------------------------------------------------------

Handwheel::Handwheel(Axis axis, QObject *parent) : QObject(parent), m_axis(axis)
{
    // onOpened emitted from here reaches nobody, as no one can be connected yet; the creator has
    // to ask isOpen().
    checkForHandwheel();
}

Handwheel::~Handwheel()
{
    close();
}

bool Handwheel::isOpen() const
{
    return m_joystick && m_open;
}

void Handwheel::close()
{
    // Safe to repeat: without a device the call ends before the signal, so onClosed goes out once
    // per opened device.
    m_open = false;
    if (!m_joystick)
        return;
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    emit onClosed();
}

void Handwheel::checkForHandwheel()
{
    if (isOpen())
        return;
    // Compared in lower case and as a part of the name, so "USB Azimuth Hand Wheel 2" would match
    // the azimuth wheel.
    const QString wanted = m_axis == Az ? QStringLiteral("azimuth hand wheel")
                                        : QStringLiteral("elevation hand wheel");
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // Only the device that bears the name is opened.
        if (!deviceName(index).toLower().contains(wanted))
            continue;
        SDL_Joystick *joystick = SDL_JoystickOpen(index);
        if (!joystick)
            continue;
        m_joystick = joystick;
        m_deviceIndex = index;
        m_open = true;
        emit onOpened();
        return;
    }
}

void Handwheel::update()
{
    if (!isOpen())
        return;
    if (!SDL_JoystickGetAttached(m_joystick)) {
        m_open = false;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        emit onClosed();
        return;
    }
    // -32768 is 0 degrees, 0 is 180, 32767 is 359.
    const double raw = SDL_JoystickGetAxis(m_joystick, 0);
    // A raw 16384 gives 49152 / 65536 * 360 = 270. Dividing by 65536 rather than 65535 keeps the
    // top value at 359.99, cut to 359, so 360 never appears beside 0.
    const auto angle = static_cast<uint16_t>((raw + 32768.0) / 65536 * 360);
    // One degree spans about 182 raw steps, so small jitter within a degree stays silent.
    if (angle == m_position)
        return;
    m_position = angle;
    emit onValueChanged(m_axis, static_cast<short>(angle));
}

// --- Joystick -----------------------------------------------------------------

QList<Joystick *> Joystick::s_joysticks;

Joystick::Joystick(const JoystickInfo &info, QObject *parent) : QObject(parent), m_info(info)
{
    if (!s_joysticks.contains(this))
        s_joysticks.append(this);
    m_valid = open();
}

Joystick::~Joystick()
{
    // Taken off the list before closing, so a poll started by a slot on the closing signals no
    // longer finds this joystick.
    s_joysticks.removeOne(this);
    close();
}

bool Joystick::open()
{
    if (m_joystick)
        return true;

    // SDL renumbers its devices when one goes: the stored index counts only
    // while the device there still bears the stored name.
    const int count = SDL_NumJoysticks();
    // The stored index comes first, which keeps two devices of the same name apart while they stay
    // in place. If the device moved from index 2 to 1, index 2 fails the test and the search by
    // name finds 1.
    QVector<int> candidates;
    if (m_info.index >= 0 && m_info.index < count && deviceName(m_info.index) == m_info.name)
        candidates.append(m_info.index);
    for (int index = 0; index < count; ++index) {
        if (index != m_info.index && deviceName(index) == m_info.name)
            candidates.append(index);
    }

    for (const int index : qAsConst(candidates)) {
        SDL_Joystick *joystick = SDL_JoystickOpen(index);
        if (!joystick)
            continue;
        // Index and instance id are refreshed on every open; with the old instance id the next
        // removal event would not match.
        m_info = describe(joystick, index);
        m_joystick = joystick;
        m_valid = true;
        emit onValidChanged(true);
        return true;
    }
    return false;
}

void Joystick::close()
{
    // The flag falls before any signal, so slots already find the joystick invalid.
    // onValidChanged(false) goes out on every call, even if no device was open.
    m_valid = false;
    emit onValidChanged(false);
    if (m_joystick) {
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
    }
    // A joystick that is gone counts as centred.
    setAxisValue(0, 0);
    setAxisValue(1, 0);
}

short Joystick::axis(Axis axis) const
{
    if (axis == Az)
        return m_axes[0];
    if (axis == El)
        return m_axes[1];
    return 0;
}

// The values are those of the last SDL_JoystickUpdate(), so pollEvents() has to run before this.
// SDL gives 0 for an axis the device lacks, which reads as centred.
void Joystick::update()
{
    if (!m_valid || !m_joystick)
        return;
    for (int axis = 0; axis < 2; ++axis)
        setAxisValue(axis, SDL_JoystickGetAxis(m_joystick, axis));
}

// Stored before the signal, so a slot calling axis() gets the new value. The cast relies on Az
// being 0 and El being 1, matching the slots that axis() reads.
void Joystick::setAxisValue(int axis, short value)
{
    if (m_axes[axis] == value)
        return;
    m_axes[axis] = value;
    emit onValueChanged(static_cast<Axis>(axis), value);
}

QList<JoystickInfo> Joystick::availableJoysticks()
{
    QList<JoystickInfo> joysticks;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // SDL counts the opens of a device, so closing it below does not take it from a Joystick
        // that is using it.
        SDL_Joystick *joystick = SDL_JoystickOpen(index);
        if (!joystick)
            continue;
        joysticks.append(describe(joystick, index));
        SDL_JoystickClose(joystick);
    }
    return joysticks;
}

// Either match is just a reason to try: open() itself accepts only a device with the stored name
// and returns at once if one is already open.
void Joystick::deviceAdded(int index, const QString &name)
{
    if (m_info.index == index || m_info.name == name)
        open();
}

void Joystick::pollEvents()
{
    SDL_JoystickUpdate();

    // Every queued event is taken: the queue also fills with axis and button
    // events nobody reads, and device events must not wait behind them.
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        // Events of all other types are removed from the queue and discarded here, so no other
        // code in the process can count on getting them.
        if (event.type != SDL_JOYDEVICEADDED && event.type != SDL_JOYDEVICEREMOVED)
            continue;
        // A handler may delete joysticks.
        QList<QPointer<Joystick>> joysticks;
        for (Joystick *joystick : qAsConst(s_joysticks))
            joysticks.append(joystick);

        if (event.type == SDL_JOYDEVICEADDED) {
            // For an added device "which" is the device index; for a removed one it is the
            // instance id, hence the different lookups.
            const int index = event.jdevice.which;
            const QString name = deviceName(index);
            for (const QPointer<Joystick> &joystick : qAsConst(joysticks)) {
                if (joystick)
                    joystick->deviceAdded(index, name);
            }
        } else {
            const int instanceId = event.jdevice.which;
            for (const QPointer<Joystick> &joystick : qAsConst(joysticks)) {
                // Closing leaves the joystick in the list with its name, so a later added event
                // can open it again.
                if (joystick && joystick->m_info.instanceId == instanceId)
                    joystick->close();
            }
        }
    }
}

} // namespace Veltrane
