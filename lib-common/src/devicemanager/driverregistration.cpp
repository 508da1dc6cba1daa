/*
 * Calls the given function during construction; a null one is skipped.
 */
#include "devicemanager/driverregistration.h"

namespace Veltrane {
namespace Common {

DriverRegistration::DriverRegistration(RegisterFunction function, const char *className)
{
    Q_UNUSED(className)
    if (function)
        function();
}

} // namespace Common
} // namespace Veltrane
