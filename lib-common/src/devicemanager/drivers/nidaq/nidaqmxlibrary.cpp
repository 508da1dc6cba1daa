/*
 * Loads the NI-DAQmx library at run time and forwards calls to it through function pointers.
 * Loading fills the whole set of pointers or leaves the whole set null, and each wrapper tests its
 * own pointer, so a call without the library returns an error status instead of crashing. The
 * wrappers pass arguments and status through unchanged, leaving the checking of both to the
 * caller. Two static helpers turn the library's text answers into Qt types: one does the two-step
 * size and fill query, the other splits a list.
 */
#include "devicemanager/drivers/nidaq/nidaqmxlibrary.h"
#include "devicemanager/drivers/vendorbinding_p.h"

namespace Veltrane {
namespace Common {

// Loads nothing; the pointers start out null through their member initializers.
NiDaqmxLibrary::NiDaqmxLibrary(QObject *parent) : QLibrary(parent) {}

// QLibrary does not unload on destruction, so the vendor library stays in memory until unload() is
// called or the process ends.
NiDaqmxLibrary::~NiDaqmxLibrary() = default;

bool NiDaqmxLibrary::loadLibrary()
{
    // The name is set only before loading, so a repeated call keeps the library that is already
    // loaded and just binds again. QLibrary adds the platform's prefix or suffix to the bare name.
    if (!isLoaded())
        setFileName(QStringLiteral("nicaiu"));
    if (!load()) {
        // Pointers from an earlier successful call must not survive a failed load, or isBound()
        // would still answer true.
        unbind();
        return false;
    }
    // Each entry pairs a member with the exported C name. A new entry point needs a member, a line
    // here and a line in unbind(); leaving out the last would let its pointer survive a failed
    // binding.
    VendorBinding binding(*this);
    binding.bind(m_cfgDigEdgeStartTrig, "DAQmxCfgDigEdgeStartTrig");
    binding.bind(m_cfgInputBuffer, "DAQmxCfgInputBuffer");
    binding.bind(m_cfgSampClkTiming, "DAQmxCfgSampClkTiming");
    binding.bind(m_clearTask, "DAQmxClearTask");
    binding.bind(m_createAIVoltageChan, "DAQmxCreateAIVoltageChan");
    binding.bind(m_createDOChan, "DAQmxCreateDOChan");
    binding.bind(m_createTask, "DAQmxCreateTask");
    binding.bind(m_getDevProductType, "DAQmxGetDevProductType");
    binding.bind(m_getSysDevNames, "DAQmxGetSysDevNames");
    binding.bind(m_readAnalogF64, "DAQmxReadAnalogF64");
    binding.bind(m_registerEveryNSamplesEvent, "DAQmxRegisterEveryNSamplesEvent");
    binding.bind(m_registerDoneEvent, "DAQmxRegisterDoneEvent");
    binding.bind(m_setWriteRegenMode, "DAQmxSetWriteRegenMode");
    binding.bind(m_startTask, "DAQmxStartTask");
    binding.bind(m_stopTask, "DAQmxStopTask");
    binding.bind(m_waitUntilTaskDone, "DAQmxWaitUntilTaskDone");
    binding.bind(m_readDigitalLines, "DAQmxReadDigitalLines");
    binding.bind(m_writeDigitalLines, "DAQmxWriteDigitalLines");
    binding.bind(m_getErrorString, "DAQmxGetErrorString");
    binding.bind(m_getExtendedErrorInfo, "DAQmxGetExtendedErrorInfo");
    binding.bind(m_getDevAOPhysicalChans, "DAQmxGetDevAOPhysicalChans");
    binding.bind(m_createAOVoltageChan, "DAQmxCreateAOVoltageChan");
    binding.bind(m_writeAnalogF64, "DAQmxWriteAnalogF64");
    binding.bind(m_getDevAIPhysicalChans, "DAQmxGetDevAIPhysicalChans");
    // One missing export discards those that were found, so callers never work with a half-bound
    // API, such as one that can create a task but not clear it.
    if (!binding.isComplete())
        unbind();
    return binding.isComplete();
}

bool NiDaqmxLibrary::isBound() const
{
    // One pointer can stand for the whole set, because loadLibrary() leaves the pointers either
    // all bound or all null.
    return m_createTask != nullptr;
}

// Clears the pointers only; the library itself stays loaded, so isLoaded() may be true while
// isBound() is false.
void NiDaqmxLibrary::unbind()
{
    m_cfgDigEdgeStartTrig = nullptr;
    m_cfgInputBuffer = nullptr;
    m_cfgSampClkTiming = nullptr;
    m_clearTask = nullptr;
    m_createAIVoltageChan = nullptr;
    m_createDOChan = nullptr;
    m_createTask = nullptr;
    m_getDevProductType = nullptr;
    m_getSysDevNames = nullptr;
    m_readAnalogF64 = nullptr;
    m_registerEveryNSamplesEvent = nullptr;
    m_registerDoneEvent = nullptr;
    m_setWriteRegenMode = nullptr;
    m_startTask = nullptr;
    m_stopTask = nullptr;
    m_waitUntilTaskDone = nullptr;
    m_readDigitalLines = nullptr;
    m_writeDigitalLines = nullptr;
    m_getErrorString = nullptr;
    m_getExtendedErrorInfo = nullptr;
    m_getDevAOPhysicalChans = nullptr;
    m_createAOVoltageChan = nullptr;
    m_writeAnalogF64 = nullptr;
    m_getDevAIPhysicalChans = nullptr;
}

// This wrapper sets the pattern for the others: test the pointer, forward the call, else answer
// NotLoaded. The test costs little and spares callers an isBound() check before each call.
NiDaqmxLibrary::int32 NiDaqmxLibrary::cfgDigEdgeStartTrig(TaskHandle task, const char source[],
                                                          int32 edge) const
{
    return m_cfgDigEdgeStartTrig ? m_cfgDigEdgeStartTrig(task, source, edge) : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::cfgInputBuffer(TaskHandle task,
                                                     uInt32 samplesPerChannel) const
{
    return m_cfgInputBuffer ? m_cfgInputBuffer(task, samplesPerChannel) : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::cfgSampClkTiming(TaskHandle task, const char source[],
                                                       float64 rate, int32 edge, int32 mode,
                                                       uInt64 samplesPerChannel) const
{
    return m_cfgSampClkTiming ? m_cfgSampClkTiming(task, source, rate, edge, mode, samplesPerChannel)
                              : NotLoaded;
}

// NotLoaded here means that nothing was released, and the handle is left as it was.
NiDaqmxLibrary::int32 NiDaqmxLibrary::clearTask(TaskHandle task) const
{
    return m_clearTask ? m_clearTask(task) : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::createAIVoltageChan(TaskHandle task,
                                                          const char physicalChannel[],
                                                          const char name[], int32 terminalConfig,
                                                          float64 minimum, float64 maximum,
                                                          int32 units,
                                                          const char customScale[]) const
{
    return m_createAIVoltageChan ? m_createAIVoltageChan(task, physicalChannel, name, terminalConfig,
                                                         minimum, maximum, units, customScale)
                                 : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::createDOChan(TaskHandle task, const char lines[],
                                                   const char name[], int32 grouping) const
{
    return m_createDOChan ? m_createDOChan(task, lines, name, grouping) : NotLoaded;
}

// Without the library `*task` is not written, so the caller should initialize its handle to null
// and test the status before using it.
NiDaqmxLibrary::int32 NiDaqmxLibrary::createTask(const char name[], TaskHandle *task) const
{
    return m_createTask ? m_createTask(name, task) : NotLoaded;
}

// Fits readText() once the device name is captured: a null buffer with size 0 asks for the size
// needed.
NiDaqmxLibrary::int32 NiDaqmxLibrary::getDevProductType(const char device[], char *data,
                                                        uInt32 size) const
{
    return m_getDevProductType ? m_getDevProductType(device, data, size) : NotLoaded;
}

// NotLoaded is negative, so readText() takes it for a failed size query and the device list comes
// out empty.
NiDaqmxLibrary::int32 NiDaqmxLibrary::getSysDevNames(char *data, uInt32 size) const
{
    return m_getSysDevNames ? m_getSysDevNames(data, size) : NotLoaded;
}

// Without the library neither `buffer` nor `*samplesRead` is written, so a count left over from an
// earlier read must not be used after an error.
NiDaqmxLibrary::int32 NiDaqmxLibrary::readAnalogF64(TaskHandle task, int32 samplesPerChannel,
                                                    float64 timeout, bool32 fillMode,
                                                    float64 buffer[], uInt32 bufferSamples,
                                                    int32 *samplesRead, bool32 *reserved) const
{
    return m_readAnalogF64 ? m_readAnalogF64(task, samplesPerChannel, timeout, fillMode, buffer,
                                             bufferSamples, samplesRead, reserved)
                           : NotLoaded;
}

// `data` is handed on as a bare pointer. Whatever it points to must stay alive for as long as the
// task can call back.
NiDaqmxLibrary::int32 NiDaqmxLibrary::registerEveryNSamplesEvent(TaskHandle task, int32 eventType,
                                                                 uInt32 samples, uInt32 options,
                                                                 EveryNSamplesCallback callback,
                                                                 void *data) const
{
    return m_registerEveryNSamplesEvent
               ? m_registerEveryNSamplesEvent(task, eventType, samples, options, callback, data)
               : NotLoaded;
}

// The same lifetime rule holds for `data` as with registerEveryNSamplesEvent().
NiDaqmxLibrary::int32 NiDaqmxLibrary::registerDoneEvent(TaskHandle task, uInt32 options,
                                                        DoneCallback callback, void *data) const
{
    return m_registerDoneEvent ? m_registerDoneEvent(task, options, callback, data) : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::setWriteRegenMode(TaskHandle task, int32 mode) const
{
    return m_setWriteRegenMode ? m_setWriteRegenMode(task, mode) : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::startTask(TaskHandle task) const
{
    return m_startTask ? m_startTask(task) : NotLoaded;
}

NiDaqmxLibrary::int32 NiDaqmxLibrary::stopTask(TaskHandle task) const
{
    return m_stopTask ? m_stopTask(task) : NotLoaded;
}

// The timeout is in seconds and the call blocks its thread for up to that long; without the
// library it returns at once.
NiDaqmxLibrary::int32 NiDaqmxLibrary::waitUntilTaskDone(TaskHandle task, float64 timeout) const
{
    return m_waitUntilTaskDone ? m_waitUntilTaskDone(task, timeout) : NotLoaded;
}

// Without the library the two output counts and the buffer keep their old contents, so test the
// status first.
NiDaqmxLibrary::int32 NiDaqmxLibrary::readDigitalLines(TaskHandle task, int32 samplesPerChannel,
                                                       float64 timeout, bool32 fillMode,
                                                       uInt8 buffer[], uInt32 bufferBytes,
                                                       int32 *samplesRead, int32 *bytesPerSample,
                                                       bool32 *reserved) const
{
    return m_readDigitalLines ? m_readDigitalLines(task, samplesPerChannel, timeout, fillMode,
                                                   buffer, bufferBytes, samplesRead,
                                                   bytesPerSample, reserved)
                              : NotLoaded;
}

// `samplesPerChannel` and the length of `buffer` are not compared here; the caller must supply
// enough bytes for every line and sample.
NiDaqmxLibrary::int32 NiDaqmxLibrary::writeDigitalLines(TaskHandle task, int32 samplesPerChannel,
                                                        bool32 autoStart, float64 timeout,
                                                        bool32 layout, const uInt8 buffer[],
                                                        int32 *samplesWritten,
                                                        bool32 *reserved) const
{
    return m_writeDigitalLines ? m_writeDigitalLines(task, samplesPerChannel, autoStart, timeout,
                                                     layout, buffer, samplesWritten, reserved)
                               : NotLoaded;
}

// Answers a list text, so it is meant to be read with readText() and then cut up with splitList().
NiDaqmxLibrary::int32 NiDaqmxLibrary::getDevAIPhysicalChans(const char device[], char *data,
                                                            uInt32 size) const
{
    return m_getDevAIPhysicalChans ? m_getDevAIPhysicalChans(device, data, size) : NotLoaded;
}

QStringList NiDaqmxLibrary::splitList(const QString &text)
{
    // Splitting an empty text with KeepEmptyParts would give one empty name instead of no names.
    if (text.isEmpty())
        return {};
    // The separator is a comma and a space together: "Dev1, Dev2" gives two names, while
    // "Dev1,Dev2" would stay one.
    return text.split(QStringLiteral(", "), Qt::KeepEmptyParts);
}

QByteArray NiDaqmxLibrary::readText(const std::function<int32(char *, uInt32)> &query)
{
    // With no buffer the vendor call answers the bytes needed, including the terminating zero: 11
    // for "Dev1, Dev2".
    const int32 size = query(nullptr, 0);
    // Negative values are error codes, NotLoaded among them, and must not reach the buffer's size;
    // 0 means there is no text to fetch.
    if (size <= 0)
        return {};
    QByteArray buffer(size, '\0');
    // Here the result is a status, not a size. Anything but 0 discards the text, positive warnings
    // included, and so does an error because the text grew between the two calls.
    if (query(buffer.data(), uInt32(size)) != 0)
        return {};
    // The text ends at its terminating zero.
    return QByteArray(buffer.constData());
}

} // namespace Common
} // namespace Veltrane
