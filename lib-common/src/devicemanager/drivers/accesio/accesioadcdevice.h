#pragma once

#include "commonglobal.h"
#include "devicemanager/idevice.h"

#include <QScopedPointer>
#include <QVector>

namespace Veltrane {
namespace Common {

class AccesIoAdcDevicePrivate;

// The analog inputs of one ACCES I/O card: 16 channels (AI0 to AI15) of
// 12-bit samples in the ±10 V range. The device owns an acquisition thread,
// started by the constructor, that programs the card and reads its FIFO; the
// blocks reach the device queued and are emitted as onSamples in the thread
// that owns the device. Destroying the device ends the thread.
class VELTRANE_COMMON_EXPORT AccesIoAdcDevice : public IAdcDevice
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(AccesIoAdcDevice)

public:
    static constexpr int ChannelCount = 16;

    // The parent is not used: devices live by their shared pointers.
    explicit AccesIoAdcDevice(int card, QObject *parent = nullptr);
    ~AccesIoAdcDevice() override;

    // "ACCESIO-Adc" for every card.
    QString name() const override;
    Type type() const override;
    int channelCount() const override;
    // "AI0" to "AI15".
    QString channelName(int channel) const override;
    // The achieved per-channel rate, from the clock divisors.
    double sampleRate() const override;
    // Chooses the two divisors of the card's 1 MHz clock for the rate of all
    // added channels together (16 to 100000 conversions per second) and stores
    // the rate they give. Channels must be added first.
    void setSampleRate(double rate) override;
    // Half a FIFO divided among the added channels; 0 with none.
    int samplesPerChannel() const override;
    // Does nothing: the block size is set by the card's FIFO.
    void setSamplesPerChannel(int count) override;
    // Appends a channel (repeats allowed); false for a number outside 0..15.
    bool addChannel(int channel) override;
    // Does nothing and answers false.
    bool removeChannel(int channel) override;
    // Starts sampling the added channels; false when the device has no
    // acquisition thread or no bound vendor library.
    bool start() override;
    // Ends sampling; returns once the card is stopped (at once when idle).
    bool stop() override;

    // Volts of a raw sample word: a two's-complement 12-bit sample in bits 11
    // to 0, 10 / 2048 V per count.
    static double toVolts(quint16 word);
    // The channel number of a raw sample word, bits 15 to 12.
    static int channelOf(quint16 word);

public slots:
    // Turns the first `length` words of one FIFO read into volts per channel
    // and emits onSamples.
    void onInterrupt(QVector<quint16> samples, int length);

private:
    QScopedPointer<AccesIoAdcDevicePrivate> d_ptr;
};

} // namespace Common
} // namespace Veltrane
