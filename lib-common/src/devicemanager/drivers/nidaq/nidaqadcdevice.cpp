/*
 * Acquires blocks of analog samples through an NI-DAQmx task and emits them by physical channel.
 * The setters only change the settings for the next start, which copies the channel list and block
 * length beside the task handle; the transfer callback works from those copies under the mutex.
 * Callbacks arrive on driver threads and pass the callback gate before they touch the device.
 * Stopping takes the handle away, ends the task, waits for callbacks under way and only then
 * releases the buffer.
 */
#include "devicemanager/drivers/nidaq/nidaqadcdevice.h"
#include "devicemanager/drivers/nidaq/nidaqadcdevice_p.h"
#include "devicemanager/drivers/nidaq/nidaqcallbackgate_p.h"

#include <limits>

namespace Veltrane {
namespace Common {

namespace {

using int32 = NiDaqmxLibrary::int32;
using uInt32 = NiDaqmxLibrary::uInt32;
using TaskHandle = NiDaqmxLibrary::TaskHandle;

constexpr double MinimumVolts = -10.0;
constexpr double MaximumVolts = 10.0;

// The data pointer is only an address to the gate and is not dereferenced until the scope has been
// entered, because the device may already be gone. It must be registered as a NiDaqAdcDevice
// pointer, since the cast goes straight back to that type.
int32 VELTRANE_CDECL transfer(TaskHandle, int32, uInt32, void *data)
{
    const NiDaqCallbackGate::Scope scope(data);
    if (scope.entered())
        static_cast<NiDaqAdcDevice *>(data)->transferCallback();
    return 0;
}

int32 VELTRANE_CDECL done(TaskHandle, int32 status, void *data)
{
    const NiDaqCallbackGate::Scope scope(data);
    if (scope.entered())
        static_cast<NiDaqAdcDevice *>(data)->errorCallback(status);
    return 0;
}

} // namespace

void NiDaqAdcDevicePrivate::stopTask(const void *owner)
{
    TaskHandle running = nullptr;
    {
        // From here on a transfer callback finds no task and reads nothing.
        std::lock_guard<std::mutex> lock(mutex);
        // Taking the handle under the lock waits for a read in progress, and leaves a second
        // caller with null, so that the task is cleared once.
        std::swap(running, task);
    }
    if (!running)
        return;
    // The mutex is not held from here through the drain: a callback waiting for it could never
    // finish, and the drain would wait forever.
    library.stopTask(running);
    library.waitUntilTaskDone(running, NiDaqmxLibrary::Val_WaitInfinitely);
    library.clearTask(running);
    NiDaqCallbackGate::instance().drain(owner);

    std::lock_guard<std::mutex> lock(mutex);
    taskChannels.clear();
    taskSamplesPerChannel = 0;
    buffer = QVector<double>();
}

NiDaqAdcDevice::NiDaqAdcDevice(const QString &device, QObject *parent)
    : IAdcDevice(parent), d_ptr(new NiDaqAdcDevicePrivate)
{
    Q_D(NiDaqAdcDevice);
    d->device = device;
    d->library.loadLibrary();
    // Kept in a local because the lambda passes on a pointer into it.
    const QByteArray name = device.toLatin1();
    const NiDaqmxLibrary &library = d->library;
    d->physicalChannels = NiDaqmxLibrary::splitList(QString::fromLatin1(
        NiDaqmxLibrary::readText([&](char *data, uInt32 size) {
            return library.getDevAIPhysicalChans(name.constData(), data, size);
        })));
    NiDaqCallbackGate::instance().open(this);
}

NiDaqAdcDevice::~NiDaqAdcDevice()
{
    Q_D(NiDaqAdcDevice);
    // Closing first turns new callbacks away while the members still exist; stopping the task
    // comes after.
    NiDaqCallbackGate::instance().close(this);
    d->stopTask(this);
}

QString NiDaqAdcDevice::name() const
{
    Q_D(const NiDaqAdcDevice);
    return d->device;
}

IDevice::Type NiDaqAdcDevice::type() const
{
    return Adc;
}

int NiDaqAdcDevice::channelCount() const
{
    Q_D(const NiDaqAdcDevice);
    return d->physicalChannels.size();
}

QString NiDaqAdcDevice::channelName(int channel) const
{
    Q_D(const NiDaqAdcDevice);
    return d->physicalChannels.value(channel);
}

double NiDaqAdcDevice::sampleRate() const
{
    Q_D(const NiDaqAdcDevice);
    return d->sampleRate;
}

void NiDaqAdcDevice::setSampleRate(double rate)
{
    Q_D(NiDaqAdcDevice);
    d->sampleRate = rate;
}

int NiDaqAdcDevice::samplesPerChannel() const
{
    Q_D(const NiDaqAdcDevice);
    return d->samplesPerChannel;
}

void NiDaqAdcDevice::setSamplesPerChannel(int count)
{
    Q_D(NiDaqAdcDevice);
    d->samplesPerChannel = count;
}

bool NiDaqAdcDevice::addChannel(int channel)
{
    Q_D(NiDaqAdcDevice);
    if (channel < 0 || channel >= d->physicalChannels.size())
        return false;
    d->channels.append(channel);
    return true;
}

bool NiDaqAdcDevice::removeChannel(int index)
{
    Q_D(NiDaqAdcDevice);
    if (index < 0 || index >= d->physicalChannels.size() || index >= d->channels.size())
        return false;
    d->channels.remove(index);
    return true;
}

bool NiDaqAdcDevice::start()
{
    Q_D(NiDaqAdcDevice);
    // Comes before the checks, so a start that fails also leaves the earlier acquisition stopped.
    d->stopTask(this);

    // Copies fix the layout for this run: channels added or removed later do not shift the blocks
    // of a running task.
    const QVector<int> channels = d->channels;
    const int samples = d->samplesPerChannel;
    // The block buffer must be addressable.
    if (samples < 0 || qint64(samples) * channels.size() > std::numeric_limits<int>::max())
        return false;

    TaskHandle task = nullptr;
    if (d->library.createTask("", &task) != 0)
        return false;

    bool ok = true;
    for (int channel : channels) {
        const QByteArray physical = d->physicalChannels.at(channel).toLatin1();
        ok = d->library.createAIVoltageChan(task, physical.constData(), nullptr,
                                            NiDaqmxLibrary::Val_RSE, MinimumVolts, MaximumVolts,
                                            NiDaqmxLibrary::Val_Volts, nullptr) == 0;
        if (!ok)
            break;
    }
    ok = ok
         && d->library.cfgSampClkTiming(task, "", d->sampleRate, NiDaqmxLibrary::Val_Rising,
                                        NiDaqmxLibrary::Val_ContSamps,
                                        NiDaqmxLibrary::uInt64(samples)) == 0
         && d->library.registerEveryNSamplesEvent(task, NiDaqmxLibrary::Val_Acquired_Into_Buffer,
                                                  uInt32(samples), 0, transfer, this) == 0
         && d->library.registerDoneEvent(task, 0, done, this) == 0;
    if (ok) {
        // Room for two blocks, so one can fill while the other is read. Doubling in 64 bits avoids
        // int overflow, and twice the largest int still fits uInt32.
        d->library.cfgInputBuffer(task, uInt32(2 * qint64(samples)));
        {
            // Ready before the first block can arrive.
            std::lock_guard<std::mutex> lock(d->mutex);
            d->task = task;
            d->taskChannels = channels;
            d->taskSamplesPerChannel = samples;
            // The product fits an int because of the check above; 3000 channels of 1000000 samples
            // would have been refused there.
            d->buffer = QVector<double>(channels.size() * samples);
        }
        if (d->library.startTask(task) == 0)
            return true;
        // The handle goes before the task is cleared, so a late callback cannot read from it. This
        // lock ends with the block, ahead of the drain below.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->task = nullptr;
    }
    d->library.clearTask(task);
    NiDaqCallbackGate::instance().drain(this);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->taskChannels.clear();
    d->taskSamplesPerChannel = 0;
    d->buffer = QVector<double>();
    return false;
}

bool NiDaqAdcDevice::stop()
{
    Q_D(NiDaqAdcDevice);
    d->stopTask(this);
    return true;
}

void NiDaqAdcDevice::transferCallback()
{
    Q_D(NiDaqAdcDevice);
    QVector<QVector<double>> samples;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        const int n = d->taskSamplesPerChannel;
        if (!d->task || n <= 0)
            return;
        int32 read = 0;
        // The event fires once n samples per channel are in, so the read need not wait. The mutex
        // stays held, which keeps the task and buffer alive during the read.
        if (d->library.readAnalogF64(d->task, n, 0.0, NiDaqmxLibrary::Val_GroupByChannel,
                                     d->buffer.data(), uInt32(d->buffer.size()), &read, nullptr)
            != 0)
            return;
        // Indexed by physical channel; channels that are not acquired keep an empty vector.
        samples.resize(d->physicalChannels.size());
        // The buffer holds one run of n values per added channel. With n = 4 and channels 2, 0,
        // values 0 to 3 go to samples[2] and values 4 to 7 to samples[0].
        for (int i = 0; i < d->taskChannels.size(); ++i)
            samples[d->taskChannels.at(i)] = d->buffer.mid(i * n, n);
    }
    // Last: a receiver may stop or even release the device.
    emit onSamples(samples);
}

void NiDaqAdcDevice::errorCallback(int status)
{
    Q_UNUSED(status)
    emit onError();
}

} // namespace Common
} // namespace Veltrane
