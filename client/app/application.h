#pragma once

namespace Veltrane {

// Sets the organization and application names that also name the settings store.
void applyApplicationIdentity();

// The program once its QApplication exists: splash screen, identity, icon
// fonts, SDL's joystick subsystem, the main window and the event loop, then
// the teardown in reverse. Returns the event loop's exit code.
int runClient();

} // namespace Veltrane
