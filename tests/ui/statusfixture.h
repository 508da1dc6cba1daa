#pragma once

#include "state/appdata.h"
#include "state/statusmodel.h"

#include "nv-status.pb.h"

#include <QSharedPointer>

#include <functional>

namespace Veltrane {
namespace Test {

namespace StatusProto = Norvastile::Proto::Status;

// A status with two axis entries (azimuth, elevation) and `channels` track
// channels, changed by edit, then given to the status model as the
// controller's next status.
inline StatusProto::Status feedStatus(const QSharedPointer<AppData> &appData,
                                      const std::function<void(StatusProto::Status &)> &edit,
                                      int channels = 0)
{
    StatusProto::Status status = appData->statusModel()->status();
    status.set_time(status.time() + 100);
    while (status.axis_size() < 2)
        status.add_axis();
    status.mutable_axis(0)->set_axis(Az);
    status.mutable_axis(1)->set_axis(El);
    for (int index = status.track().channels_size(); index < channels; ++index)
        status.mutable_track()->add_channels()->set_channel(index);
    if (edit)
        edit(status);
    appData->statusModel()->onStatus(status);
    return status;
}

} // namespace Test
} // namespace Veltrane
