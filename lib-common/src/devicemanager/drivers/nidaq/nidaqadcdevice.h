#pragma once

#include "commonglobal.h"
#include "devicemanager/idevice.h"

#include <QScopedPointer>

namespace Veltrane {
namespace Common {

class NiDaqAdcDevicePrivate;

// The analog inputs of one NI-DAQmx device, acquired continuously, referenced
// single-ended in the ±10 V range. Each block of samplesPerChannel() samples
// per channel is read in NI-DAQmx's callback thread and emitted there as
// onSamples; an acquisition that NI-DAQmx ends with an error emits onError,
// also from that thread.
class VELTRANE_COMMON_EXPORT NiDaqAdcDevice : public IAdcDevice
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(NiDaqAdcDevice)

public:
    // Learns the device's physical channels. The parent is not used.
    explicit NiDaqAdcDevice(const QString &device, QObject *parent = nullptr);
    // Stops and clears a running acquisition first.
    ~NiDaqAdcDevice() override;

    QString name() const override;
    Type type() const override;
    int channelCount() const override;
    // The physical channel's name ("Dev1/ai0"); empty outside the list.
    QString channelName(int channel) const override;
    double sampleRate() const override;
    void setSampleRate(double rate) override;
    int samplesPerChannel() const override;
    void setSamplesPerChannel(int count) override;
    // Appends a physical channel (repeats allowed); false outside the list.
    bool addChannel(int channel) override;
    // Removes the entry at `index` of the added channels.
    bool removeChannel(int index) override;
    // Starts acquiring the added channels with the present rate and block
    // length, stopping a running acquisition first; false on any failure.
    bool start() override;
    // Stops and clears the acquisition; no block is emitted once it returns.
    bool stop() override;

public slots:
    // Reads one block and emits it; called in NI-DAQmx's callback thread.
    void transferCallback();
    // Emits onError.
    void errorCallback(int status);

private:
    QScopedPointer<NiDaqAdcDevicePrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
