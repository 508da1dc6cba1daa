#pragma once

#include "nv-status.pb.h"

#include <cstdint>

namespace Veltrane {
namespace Test {

// A status of a healthy controller, or of one with a fault (the run switch
// off).
inline Norvastile::Proto::Status::Status statusWithFault(bool fault, int64_t time = 0)
{
    Norvastile::Proto::Status::Status status;
    status.set_time(time);
    status.set_safetycontrollerokay(true);
    status.set_feedcontrollerokay(true);
    status.set_servoboxclosed(true);
    status.set_externalinterlocks(true);
    status.set_shortingpluginstalled(true);
    status.set_runswitch(!fault);
    status.set_systemokay(true);
    status.set_ethercatenabled(true);
    for (int i = 0; i < 2; ++i)
        status.add_axis()->set_servookay(true);
    return status;
}

} // namespace Test
} // namespace Veltrane
