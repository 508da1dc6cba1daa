#pragma once

#include "commonglobal.h"

#include <QObject>
#include <QString>
#include <QVector>

namespace Veltrane {
namespace Common {

// Abstract base of every acquisition device. Devices have no QObject parent:
// a device lives as long as some QSharedPointer<IDevice> to it, the first of
// which its driver holds.
class VELTRANE_COMMON_EXPORT IDevice : public QObject
{
    Q_OBJECT

public:
    enum Type : int {
        Unknown = 0,
        Adc = 4,        // IAdcDevice
        DiscreteIo = 6, // IDiscreteIoDevice
    };
    Q_ENUM(Type)

    // The parent is accepted for the drivers' constructors and not used.
    explicit IDevice(QObject *parent = nullptr);
    ~IDevice() override;

    virtual QString name() const = 0;
    virtual Type type() const = 0;
};

// An analog-input device that streams sample blocks. Channels are the card's
// physical inputs, numbered from 0.
class VELTRANE_COMMON_EXPORT IAdcDevice : public IDevice
{
    Q_OBJECT

public:
    explicit IAdcDevice(QObject *parent = nullptr);
    ~IAdcDevice() override;

    virtual int channelCount() const = 0;
    virtual QString channelName(int channel) const = 0;
    // Samples per second per channel.
    virtual double sampleRate() const = 0;
    virtual void setSampleRate(double rate) = 0;
    // Samples of each channel in one delivered block.
    virtual int samplesPerChannel() const = 0;
    virtual void setSamplesPerChannel(int count) = 0;
    // Adds a physical channel to the acquisition; true when added.
    virtual bool addChannel(int channel) = 0;
    virtual bool removeChannel(int channel) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;

signals:
    // One block of samples, indexed by physical channel number, in volts.
    // Devices may emit it from their own acquisition threads.
    void onSamples(QVector<QVector<double>> samples);
    // The acquisition failed.
    void onError();
};

// A device with digital I/O lines, numbered from 0.
class VELTRANE_COMMON_EXPORT IDiscreteIoDevice : public IDevice
{
    Q_OBJECT

public:
    explicit IDiscreteIoDevice(QObject *parent = nullptr);
    ~IDiscreteIoDevice() override;

    virtual int numOfInputs() const = 0;
    virtual int numOfOutputs() const = 0;
    virtual int numOfIo() const = 0;
    virtual QString ioName(int line) const = 0;
    virtual bool isIoOutput(int line) const = 0;
    // The line's present level.
    virtual bool ioValue(int line) const = 0;
    // Drives the line at once.
    virtual void setIoValue(int line, bool value) = 0;
    // Rate at which waveforms are clocked out.
    virtual double sampleRate() const = 0;
    virtual void setSampleRate(double rate) = 0;
    // The samples (one byte each, 0 or 1) that start() clocks out on a line.
    virtual void setChannelWaveform(int channel, QVector<unsigned char> waveform) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;

signals:
    void changed(IDiscreteIoDevice *device, int num);
    void onError();
};

} // namespace Common
} // namespace Veltrane
