#pragma once

#include "devicemanager/drivers/nidaq/nidaqmxlibrary.h"
#include "devicemanager/idevice.h"

#include <QMultiMap>
#include <QSharedPointer>

namespace Veltrane {
namespace Common {

class NiDaqDriverPrivate
{
public:
    NiDaqmxLibrary library;
    // By device name: the ADC device and the discrete I/O device of each.
    QMultiMap<QString, QSharedPointer<IDevice>> devices;
};

} // namespace Common
} // namespace Veltrane
