#pragma once

#include "commonglobal.h"
#include "devicemanager/idevice.h"

#include <QScopedPointer>

namespace Veltrane {
namespace Common {

class NiDaqDiscreteIoDevicePrivate;

// The digital lines of one NI-DAQmx device: single lines read and driven
// through short-lived tasks, and stored waveforms clocked out on lines 0, 1, 2
// and so on by the device's analog-input sample clock, starting with its
// analog-input start trigger. Line n is port n / 32, line n % 32. An output
// task that NI-DAQmx ends with an error emits onError from NI-DAQmx's thread.
class VELTRANE_COMMON_EXPORT NiDaqDiscreteIoDevice : public IDiscreteIoDevice
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(NiDaqDiscreteIoDevice)

public:
    // Waveforms are clocked out at no less than this rate.
    static constexpr double MinimumSampleRate = 10.0;

    // The parent is not used.
    explicit NiDaqDiscreteIoDevice(const QString &device, QObject *parent = nullptr);
    // Stops and clears a running waveform task first.
    ~NiDaqDiscreteIoDevice() override;

    QString name() const override;
    Type type() const override;
    // The line counts are not known: 0, empty names, no outputs.
    int numOfInputs() const override;
    int numOfOutputs() const override;
    int numOfIo() const override;
    QString ioName(int line) const override;
    bool isIoOutput(int line) const override;
    // false also when the line cannot be read.
    bool ioValue(int line) const override;
    // Failures are not reported.
    void setIoValue(int line, bool value) override;
    double sampleRate() const override;
    void setSampleRate(double rate) override;
    // Stores or replaces the waveform of a channel. start() drives the stored
    // waveforms in ascending channel order on lines 0, 1, 2 and so on.
    void setChannelWaveform(int channel, QVector<unsigned char> waveform) override;
    // Clocks the stored waveforms out repeatedly, stopping a running task
    // first. false for a rate below MinimumSampleRate, no waveform, waveforms
    // of different or zero length, or any failure of NI-DAQmx.
    bool start() override;
    bool stop() override;

    // "Dev1/port1/line5" for line 37 of Dev1.
    static QString lineName(const QString &device, int line);

public slots:
    // Emits onError.
    void errorCallback(int status);

private:
    QScopedPointer<NiDaqDiscreteIoDevicePrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
