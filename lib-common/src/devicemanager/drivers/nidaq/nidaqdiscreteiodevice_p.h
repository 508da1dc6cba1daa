#pragma once

#include "devicemanager/drivers/nidaq/nidaqmxlibrary.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace Veltrane {
namespace Common {

class NiDaqDiscreteIoDevicePrivate
{
public:
    // Runs `access` on a started short-lived task driving one line, then
    // stops and clears the task; false when any step fails.
    template <typename Access>
    bool withLine(int line, Access access) const;

    NiDaqmxLibrary library;
    QString device;
    // The waveform task.
    NiDaqmxLibrary::TaskHandle task = nullptr;
    // By channel number.
    QMap<int, QVector<unsigned char>> waveforms;
    // The waveforms one after the other, as written to the task.
    QVector<unsigned char> output;
    double sampleRate = 0.0;
};

} // namespace Common
} // namespace Veltrane
