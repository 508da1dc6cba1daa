#pragma once

#include "common.pb.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

// SDL's joystick handle, without SDL's headers.
typedef struct _SDL_Joystick SDL_Joystick;

namespace Veltrane {

// One SDL joystick as SDL describes it.
struct JoystickInfo
{
    JoystickInfo() = default;
    // A device known by its name only, not yet located.
    explicit JoystickInfo(const QString &deviceName) : name(deviceName) {}

    int index = -1;      // SDL device index; -1 when not located
    int instanceId = -1; // SDL instance id (what removal events carry)
    QString name;
    int axisCount = 0;
    int ballCount = 0;
    int hatCount = 0;
    int buttonCount = 0;
};

// A hand wheel: the SDL joystick whose lower-cased name contains
// "azimuth hand wheel" (Az) or "elevation hand wheel" (any other axis).
// Reports its first axis as an angle in whole degrees. GUI thread only; SDL's
// joystick subsystem must be initialised by the program.
class Handwheel : public QObject
{
    Q_OBJECT

public:
    // Searches for the wheel at once.
    explicit Handwheel(Axis axis, QObject *parent = nullptr);
    // Closes the device (onClosed when one was held).
    ~Handwheel() override;

    Axis axis() const { return m_axis; }
    bool isOpen() const;
    // The last reported angle, 0 to 359.
    uint16_t position() const { return m_position; }
    void close();

signals:
    void onOpened();
    void onClosed();
    void onValueChanged(Veltrane::Axis axis, short value);

public slots:
    // Opens the first device bearing the wheel's name; nothing while open.
    void checkForHandwheel();
    // Reads the angle (onValueChanged when its whole degree changed) or sees
    // the device gone (onClosed).
    void update();

private:
    const Axis m_axis;
    SDL_Joystick *m_joystick = nullptr;
    [[maybe_unused]] int m_deviceIndex = -1;
    uint16_t m_position = 0;
    bool m_open = false;
};

// One joystick chosen by its device name, reporting its first two axes. It
// reopens itself when a device of that name is added and turns invalid when
// its device is removed (both through pollEvents). GUI thread only.
class Joystick : public QObject
{
    Q_OBJECT

public:
    // Opens the device at once when it is present.
    explicit Joystick(const JoystickInfo &info, QObject *parent = nullptr);
    // Announces onValidChanged(false) and closes the device.
    ~Joystick() override;

    JoystickInfo info() const { return m_info; }
    bool isValid() const { return m_valid; }

    // Opens the device bearing the stored name: the one at the stored index
    // when it still bears that name, else the first with that name.
    bool open();
    // Invalid, device closed; the axes read 0 (centred) from here on.
    void close();
    // The stored value of axis 0 (Az) or 1 (El); 0 for any other axis.
    short axis(Axis axis) const;

    // Every device that opens.
    static QList<JoystickInfo> availableJoysticks();
    // Updates SDL's joysticks and handles the device events it queued: adds
    // reopen the joysticks they concern, removals invalidate them. Called once
    // per poll of the input manager.
    static void pollEvents();

signals:
    void onValidChanged(bool valid);
    void onValueChanged(Veltrane::Axis axis, short value);

public slots:
    void update();

private:
    void setAxisValue(int axis, short value);
    void deviceAdded(int index, const QString &name);

    static QList<Joystick *> s_joysticks;

    JoystickInfo m_info;
    SDL_Joystick *m_joystick = nullptr;
    QVector<short> m_axes{0, 0};
    bool m_valid = false;
};

} // namespace Veltrane
