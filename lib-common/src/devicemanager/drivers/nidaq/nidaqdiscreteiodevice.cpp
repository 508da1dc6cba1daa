/*
 * Reads and sets single digital lines, and plays stored waveforms on several lines at once. Single
 * accesses each build, start and clear a task of their own, while a waveform task stays in the
 * private data from start until stop. Its clock and trigger both come from the analog input, so a
 * started task puts nothing out until acquisition begins there, and it has to be started first or
 * the trigger edge is missed. The done callback passes the callback gate, and both stopping and a
 * failed start wait for callbacks under way.
 */
#include "devicemanager/drivers/nidaq/nidaqdiscreteiodevice.h"
#include "devicemanager/drivers/nidaq/nidaqdiscreteiodevice_p.h"
#include "devicemanager/drivers/nidaq/nidaqcallbackgate_p.h"

#include <limits>

namespace Veltrane {
namespace Common {

namespace {

using int32 = NiDaqmxLibrary::int32;
using uInt8 = NiDaqmxLibrary::uInt8;
using TaskHandle = NiDaqmxLibrary::TaskHandle;

// The waveforms follow the analog-input clock and start trigger of the same
// device.
const char SampleClock[] = "ai/SampleClock";
const char StartTrigger[] = "ai/StartTrigger";

// The gate is asked before the pointer is used, since the device may have been destroyed by the
// time the driver calls.
int32 VELTRANE_CDECL done(TaskHandle, int32 status, void *data)
{
    const NiDaqCallbackGate::Scope scope(data);
    if (scope.entered())
        static_cast<NiDaqDiscreteIoDevice *>(data)->errorCallback(status);
    return 0;
}

} // namespace

// Runs `access` on a started task that holds just this line and returns its result, or false if
// the task could not be set up. Once created, the task is cleared on every path, so no handle
// leaks; `access` must not keep it.
template <typename Access>
bool NiDaqDiscreteIoDevicePrivate::withLine(int line, Access access) const
{
    TaskHandle lineTask = nullptr;
    if (library.createTask("", &lineTask) != 0)
        return false;
    const QByteArray name = NiDaqDiscreteIoDevice::lineName(device, line).toLatin1();
    bool ok = library.createDOChan(lineTask, name.constData(), "", NiDaqmxLibrary::Val_ChanPerLine) == 0
              && library.startTask(lineTask) == 0;
    if (ok) {
        ok = access(lineTask);
        library.stopTask(lineTask);
    }
    library.clearTask(lineTask);
    return ok;
}

NiDaqDiscreteIoDevice::NiDaqDiscreteIoDevice(const QString &device, QObject *parent)
    : IDiscreteIoDevice(parent), d_ptr(new NiDaqDiscreteIoDevicePrivate)
{
    Q_D(NiDaqDiscreteIoDevice);
    d->device = device;
    d->library.loadLibrary();
    NiDaqCallbackGate::instance().open(this);
}

NiDaqDiscreteIoDevice::~NiDaqDiscreteIoDevice()
{
    // No new callback gets in after this, so none can reach the device while stop() and the member
    // destructors run.
    NiDaqCallbackGate::instance().close(this);
    stop();
}

QString NiDaqDiscreteIoDevice::name() const
{
    Q_D(const NiDaqDiscreteIoDevice);
    return d->device;
}

IDevice::Type NiDaqDiscreteIoDevice::type() const
{
    return DiscreteIo;
}

int NiDaqDiscreteIoDevice::numOfInputs() const
{
    return 0;
}

int NiDaqDiscreteIoDevice::numOfOutputs() const
{
    return 0;
}

int NiDaqDiscreteIoDevice::numOfIo() const
{
    return 0;
}

QString NiDaqDiscreteIoDevice::ioName(int line) const
{
    Q_UNUSED(line)
    return QString();
}

bool NiDaqDiscreteIoDevice::isIoOutput(int line) const
{
    Q_UNUSED(line)
    return false;
}

bool NiDaqDiscreteIoDevice::ioValue(int line) const
{
    Q_D(const NiDaqDiscreteIoDevice);
    uInt8 level = 0;
    const bool read = d->withLine(line, [&](TaskHandle task) {
        int32 samplesRead = 0;
        int32 bytesPerSample = 0;
        return d->library.readDigitalLines(task, 1, NiDaqmxLibrary::Val_WaitInfinitely,
                                           NiDaqmxLibrary::Val_GroupByChannel, &level, 1,
                                           &samplesRead, &bytesPerSample, nullptr) == 0;
    });
    // A failed read counts as low, so false does not prove the level.
    return read && level != 0;
}

void NiDaqDiscreteIoDevice::setIoValue(int line, bool value)
{
    Q_D(NiDaqDiscreteIoDevice);
    const uInt8 level = value ? 1 : 0;
    d->withLine(line, [&](TaskHandle task) {
        int32 written = 0;
        // Autostart is off (the 0) because withLine has already started the task.
        return d->library.writeDigitalLines(task, 1, 0, NiDaqmxLibrary::Val_WaitInfinitely,
                                            NiDaqmxLibrary::Val_GroupByChannel, &level, &written,
                                            nullptr) == 0;
    });
}

double NiDaqDiscreteIoDevice::sampleRate() const
{
    Q_D(const NiDaqDiscreteIoDevice);
    return d->sampleRate;
}

void NiDaqDiscreteIoDevice::setSampleRate(double rate)
{
    Q_D(NiDaqDiscreteIoDevice);
    d->sampleRate = rate;
}

void NiDaqDiscreteIoDevice::setChannelWaveform(int channel, QVector<unsigned char> waveform)
{
    Q_D(NiDaqDiscreteIoDevice);
    // A running task is not affected: start() copies the waveforms into the output buffer.
    d->waveforms.insert(channel, waveform);
}

bool NiDaqDiscreteIoDevice::start()
{
    Q_D(NiDaqDiscreteIoDevice);
    // Written as a negated comparison so that NaN is refused too; `sampleRate < MinimumSampleRate`
    // would let it through. A rate refused here leaves a running task alone, while the later
    // checks come after it has been stopped.
    if (!(d->sampleRate >= MinimumSampleRate))
        return false;
    stop();

    // Every line takes one sample of its waveform per clock.
    if (d->waveforms.isEmpty())
        return false;
    // The first waveform sets the length that the others must match. Keeping the total within an
    // int also covers the reserve below.
    const int samples = d->waveforms.first().size();
    if (samples == 0 || qint64(samples) * d->waveforms.size() > std::numeric_limits<int>::max())
        return false;
    for (const QVector<unsigned char> &waveform : qAsConst(d->waveforms)) {
        if (waveform.size() != samples)
            return false;
    }

    TaskHandle task = nullptr;
    if (d->library.createTask("", &task) != 0)
        return false;
    d->task = task;

    d->output.clear();
    d->output.reserve(samples * d->waveforms.size());
    bool ok = true;
    int line = 0;
    for (auto it = d->waveforms.cbegin(); ok && it != d->waveforms.cend(); ++it, ++line) {
        const QByteArray name = lineName(d->device, line).toLatin1();
        ok = d->library.createDOChan(task, name.constData(), "", NiDaqmxLibrary::Val_ChanPerLine)
             == 0;
        // Appended in the order the channels are created, as grouping by channel requires. Two
        // waveforms of 4 samples give 8 bytes, the first line's at 0 to 3 and the second's at 4 to
        // 7.
        d->output += it.value();
    }
    int32 written = 0;
    // The chain stops at the first failure, and its order matters: the done event is registered
    // and the samples are written before the start. The write does not start the task itself, and
    // regeneration repeats this one block without further writes.
    ok = ok
         && d->library.cfgSampClkTiming(task, SampleClock, d->sampleRate,
                                        NiDaqmxLibrary::Val_Rising, NiDaqmxLibrary::Val_ContSamps,
                                        NiDaqmxLibrary::uInt64(samples)) == 0
         && d->library.setWriteRegenMode(task, NiDaqmxLibrary::Val_AllowRegen) == 0
         && d->library.cfgDigEdgeStartTrig(task, StartTrigger, NiDaqmxLibrary::Val_Rising) == 0
         && d->library.registerDoneEvent(task, 0, done, this) == 0
         && d->library.writeDigitalLines(task, samples, 0, 0.0, NiDaqmxLibrary::Val_GroupByChannel,
                                         d->output.constData(), &written, nullptr) == 0
         && d->library.startTask(task) == 0;
    if (ok)
        return true;
    // The done event may already be registered, so a callback can be under way; the drain lets it
    // finish before start() returns.
    d->library.clearTask(task);
    d->task = nullptr;
    NiDaqCallbackGate::instance().drain(this);
    return false;
}

bool NiDaqDiscreteIoDevice::stop()
{
    Q_D(NiDaqDiscreteIoDevice);
    if (!d->task)
        return true;
    const TaskHandle task = d->task;
    // Forgotten before the driver calls, so a repeated stop() returns at once instead of clearing
    // the same handle twice.
    d->task = nullptr;
    d->library.stopTask(task);
    d->library.waitUntilTaskDone(task, NiDaqmxLibrary::Val_WaitInfinitely);
    d->library.clearTask(task);
    NiDaqCallbackGate::instance().drain(this);
    return true;
}

QString NiDaqDiscreteIoDevice::lineName(const QString &device, int line)
{
    return QStringLiteral("%1/port%2/line%3").arg(device).arg(line / 32).arg(line % 32);
}

void NiDaqDiscreteIoDevice::errorCallback(int status)
{
    Q_UNUSED(status)
    emit onError();
}

} // namespace Common
} // namespace Veltrane
