#pragma once

#include "devicemanager/drivers/accesio/accesioadcsamplethread.h"

#include <QVector>

#include <memory>

namespace Veltrane {
namespace Common {

class AccesIoAdcDevicePrivate
{
public:
    int card = 0;
    // Per channel, as achieved by the divisors.
    double sampleRate = 100000.0;
    int divisor1 = 2;
    int divisor2 = 5;
    // In the order added; repeats allowed.
    QVector<int> channels;
    std::unique_ptr<AccesIoAdcSampleThread> thread;
};

} // namespace Common
} // namespace Veltrane
