#pragma once

#include "commonglobal.h"

namespace Veltrane {
namespace Common {

// Registers a driver while the library loads: a static instance calls its
// function at once, and the function passes its driver to
// DeviceManager::instance()->registerDriver(...). The class name documents
// the registration and is not used.
class VELTRANE_COMMON_EXPORT DriverRegistration
{
public:
    using RegisterFunction = void (*)();

    DriverRegistration(RegisterFunction function, const char *className);
};

} // namespace Common
} // namespace Veltrane
