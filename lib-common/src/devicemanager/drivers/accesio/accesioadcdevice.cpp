/*
 * Samples a card through a thread of its own and turns the raw words into volts per channel. The
 * constructor starts the thread, which then waits for start() to hand it the channel list and the
 * two clock divisors. Channels must be added before the rate is set, because they share the card's
 * conversions. Raw blocks come back through a queued connection to onInterrupt(), which sorts them
 * by channel and emits onSamples().
 */
#include "devicemanager/drivers/accesio/accesioadcdevice.h"
#include "devicemanager/drivers/accesio/accesioadcdevice_p.h"

#include <QMetaType>

#include <cmath>

namespace Veltrane {
namespace Common {

namespace {

// The card's counters divide a 1 MHz clock; the conversion rate over all
// channels lies between these bounds.
constexpr double ClockRate = 1000000.0;
// The slowest rate needs 62500 ticks, which divisors 246 and 254 still reach within 8 bits.
constexpr double MinimumConversions = 16.0;
// The fastest rate is 10 ticks, exactly the product of the smallest divisors, 2 and 5.
constexpr double MaximumConversions = 100000.0;
// The counters take 8-bit divisors; the first is at least 2, the second 5.
constexpr int MaximumDivisor = 255;
constexpr int MinimumDivisor1 = 2;
constexpr int MinimumDivisor2 = 5;

// The raw blocks cross from the sample thread queued; IDevice registers the
// sample vectors.
void registerSampleMetaTypes()
{
    // The static's initialiser runs once, however many devices are made.
    static const bool registered = [] {
        qRegisterMetaType<QVector<quint16>>("QVector<quint16>");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

AccesIoAdcDevice::AccesIoAdcDevice(int card, QObject *parent)
    : IAdcDevice(parent), d_ptr(new AccesIoAdcDevicePrivate)
{
    Q_D(AccesIoAdcDevice);
    registerSampleMetaTypes();
    d->card = card;
    d->thread.reset(new AccesIoAdcSampleThread(static_cast<unsigned long>(card)));
    // Queued, so that onInterrupt() runs in the device's thread and not in the sample thread.
    connect(d->thread.get(), &AccesIoAdcSampleThread::onSamplesReady, this,
            &AccesIoAdcDevice::onInterrupt, Qt::QueuedConnection);
    d->thread->start(QThread::TimeCriticalPriority);
    // Without its thread the device cannot sample: start() and stop() say so.
    if (d->thread->isRunning())
        d->thread->waitUntilIdle();
    else
        d->thread.reset();
}

AccesIoAdcDevice::~AccesIoAdcDevice()
{
    Q_D(AccesIoAdcDevice);
    // Must come before the thread object is destroyed: Qt aborts the program when a running
    // QThread is deleted.
    if (d->thread)
        d->thread->shutdown();
}

QString AccesIoAdcDevice::name() const
{
    return QStringLiteral("ACCESIO-Adc");
}

IDevice::Type AccesIoAdcDevice::type() const
{
    return Adc;
}

int AccesIoAdcDevice::channelCount() const
{
    return ChannelCount;
}

QString AccesIoAdcDevice::channelName(int channel) const
{
    return QStringLiteral("AI%1").arg(channel);
}

double AccesIoAdcDevice::sampleRate() const
{
    Q_D(const AccesIoAdcDevice);
    return d->sampleRate;
}

void AccesIoAdcDevice::setSampleRate(double rate)
{
    Q_D(AccesIoAdcDevice);
    const int count = d->channels.size();
    Q_ASSERT_X(count > 0, "AccessIoAdcDevice::setSampleRate",
               "Channels must be added before setting sample rate!");
    if (count == 0)
        return;

    // The rate is per channel: 3 channels at 1000 Hz need 3000 conversions a second, or 333.3
    // ticks each.
    const double conversions = qBound(MinimumConversions, count * rate, MaximumConversions);
    const double ticks = ClockRate / conversions;
    // The smallest first divisor that lets the second fit in 8 bits, so the
    // card runs at the rate reported.
    const int divisor1 = qMax(MinimumDivisor1, int(std::ceil(ticks / MaximumDivisor)));
    const int divisor2 = int(ticks) / divisor1;
    d->divisor1 = divisor1;
    d->divisor2 = divisor2;
    // Reports what the whole-number divisors really give. In the same example they are 2 and 166,
    // so 332 ticks and about 1004 Hz per channel.
    d->sampleRate = ClockRate / (divisor2 * divisor1) / count;
}

int AccesIoAdcDevice::samplesPerChannel() const
{
    Q_D(const AccesIoAdcDevice);
    if (d->channels.isEmpty())
        return 0;
    // Half the FIFO is shared by the channels; the division drops any remainder.
    return AccesIoAdcSampleThread::FifoWords / 2 / d->channels.size();
}

void AccesIoAdcDevice::setSamplesPerChannel(int count)
{
    // The FIFO and the number of channels fix the block size, so the request is ignored.
    Q_UNUSED(count)
}

bool AccesIoAdcDevice::addChannel(int channel)
{
    Q_D(AccesIoAdcDevice);
    if (channel < 0 || channel >= ChannelCount)
        return false;
    // Does not recompute the divisors or the rate, so setSampleRate() belongs after the last
    // channel.
    d->channels.append(channel);
    return true;
}

bool AccesIoAdcDevice::removeChannel(int channel)
{
    Q_UNUSED(channel)
    return false;
}

bool AccesIoAdcDevice::start()
{
    Q_D(AccesIoAdcDevice);
    if (!d->thread || !d->thread->isLibraryBound())
        return false;
    QVector<quint16> channels;
    channels.reserve(d->channels.size());
    for (int channel : qAsConst(d->channels))
        channels.append(quint16(channel));
    // Limited before the cast, since a quint8 would wrap: 256 would become 0.
    d->thread->startSampling(channels,
                             quint8(qBound(MinimumDivisor1, d->divisor1, MaximumDivisor)),
                             quint8(qBound(MinimumDivisor2, d->divisor2, MaximumDivisor)));
    return true;
}

bool AccesIoAdcDevice::stop()
{
    Q_D(AccesIoAdcDevice);
    if (!d->thread)
        return false;
    d->thread->stopSampling();
    return true;
}

double AccesIoAdcDevice::toVolts(quint16 word)
{
    // The low 12 bits are a two's complement number: 0x0800 is -2048 and gives -10 V, 0x07FF is
    // 2047 and gives about 9.995 V.
    int value = word & 0x0FFF;
    if (value & 0x0800)
        value -= 0x1000;
    return value * 10.0 / 2048.0;
}

int AccesIoAdcDevice::channelOf(quint16 word)
{
    // The top four bits carry the channel: 0x3800 belongs to channel 3.
    return word >> 12;
}

void AccesIoAdcDevice::onInterrupt(QVector<quint16> samples, int length)
{
    // Keeps a negative or too large length from reading outside the block.
    const int count = qBound(0, length, samples.size());
    const quint16 *words = samples.constData();

    // Counting first lets each channel's vector be allocated once at its final size.
    int perChannel[ChannelCount] = {};
    for (int i = 0; i < count; ++i)
        ++perChannel[channelOf(words[i])];
    // Indexed by channel number; a channel without samples keeps an empty vector.
    QVector<QVector<double>> volts(ChannelCount);
    for (int channel = 0; channel < ChannelCount; ++channel)
        volts[channel].reserve(perChannel[channel]);
    for (int i = 0; i < count; ++i)
        volts[channelOf(words[i])].append(toVolts(words[i]));

    emit onSamples(volts);
}

} // namespace Common
} // namespace Veltrane
