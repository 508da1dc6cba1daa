#pragma once

// SDL's virtual joysticks as stand-ins for hand wheels and joysticks: named
// devices without hardware or a display.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Veltrane {
namespace Test {

// SDL's joystick subsystem for the whole test program (the client's start-up
// does this in the application).
class SdlJoystickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
};

// Once per test program that includes this header.
inline ::testing::Environment *const sdlJoystickEnvironment =
    ::testing::AddGlobalTestEnvironment(new SdlJoystickEnvironment);

// The raw axis value a hand wheel reads as the given whole degree.
inline short rawForAngle(int degrees)
{
    return static_cast<short>(std::ceil(degrees * 65536.0 / 360.0) - 32768);
}

// The virtual devices of one test, known by their instance ids; all are
// detached when it ends. Starts with SDL's event queue empty.
class VirtualJoysticks
{
public:
    VirtualJoysticks() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
    ~VirtualJoysticks()
    {
        const std::vector<int> attached = m_attached;
        for (const int instanceId : attached)
            detach(instanceId);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Attaches a device named name; returns its instance id (-1 on failure).
    int attach(const char *name, int axes = 2)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = 3;
        desc.nhats = 1;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0)
            return -1;
        const int instanceId = SDL_JoystickGetDeviceInstanceID(index);
        m_attached.push_back(instanceId);
        return instanceId;
    }

    // Unplugs the device (SDL renumbers the devices after it).
    void detach(int instanceId)
    {
        const int index = indexOf(instanceId);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        for (auto it = m_attached.begin(); it != m_attached.end(); ++it) {
            if (*it == instanceId) {
                m_attached.erase(it);
                break;
            }
        }
    }

    // Moves an axis; readers see it after the next SDL_JoystickUpdate.
    void setAxis(int instanceId, int axis, short value)
    {
        const int index = indexOf(instanceId);
        ASSERT_GE(index, 0);
        SDL_Joystick *joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_JoystickSetVirtualAxis(joystick, axis, value), 0) << SDL_GetError();
        SDL_JoystickClose(joystick);
    }

    static int indexOf(int instanceId)
    {
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == instanceId)
                return index;
        }
        return -1;
    }

private:
    std::vector<int> m_attached;
};

} // namespace Test
} // namespace Veltrane
