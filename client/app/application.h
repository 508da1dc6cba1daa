#pragma once

namespace Veltrane {

// Sets the organization and application names that also name the settings store.
void applyApplicationIdentity();

} // namespace Veltrane
