#pragma once

#include "devicemanager/drivers/nidaq/nidaqmxlibrary.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <mutex>

namespace Veltrane {
namespace Common {

class NiDaqAdcDevicePrivate
{
public:
    // Stops and clears the running task, if any, and waits for the callbacks
    // under way; `owner` is the device, as the callbacks know it.
    void stopTask(const void *owner);

    NiDaqmxLibrary library;
    QString device;
    QStringList physicalChannels;
    double sampleRate = 0.0;
    // Physical channel numbers, in the order added.
    QVector<int> channels;
    int samplesPerChannel = 0;

    // Shared with the transfer callback: the running task, the layout it was
    // started with and the buffer its blocks are read into.
    std::mutex mutex;
    NiDaqmxLibrary::TaskHandle task = nullptr;
    QVector<int> taskChannels;
    int taskSamplesPerChannel = 0;
    QVector<double> buffer;
};

} // namespace Common
} // namespace Veltrane
