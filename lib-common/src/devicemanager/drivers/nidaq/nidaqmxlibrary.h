/*
 * Declares a run-time binding to the NI-DAQmx C API, so that programs using it start without the
 * vendor library installed. The aliases and function types mirror the C signatures, the private
 * pointers hold the addresses found, and the public wrappers call through them. Call loadLibrary()
 * first and check its answer; a task is then created, given channels and timing, started, stopped
 * and cleared, each step by its own wrapper. Loading writes the pointers without a lock, so it
 * must not run while another thread uses the same object.
 */
#pragma once

#include "commonglobal.h"
#include "devicemanager/drivers/vendorcall.h"

#include <QByteArray>
#include <QLibrary>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace Veltrane {
namespace Common {

// The NI-DAQmx C API ("nicaiu"), bound at run time. Every pointer stays null
// until loadLibrary() has bound all twenty-four entry points; the wrappers
// answer NotLoaded while their pointer is null. Every status is 0 on success.
// After loading, the wrappers may be called from any thread.
class VELTRANE_COMMON_EXPORT NiDaqmxLibrary : public QLibrary
{
public:
    using int32 = qint32;
    using uInt32 = quint32;
    using uInt64 = quint64;
    using float64 = double;
    using bool32 = quint32;
    using uInt8 = quint8;
    using TaskHandle = void *;

    // What every wrapper answers without a bound library.
    static constexpr int32 NotLoaded = -201233;

    // Constants of the C API, by their NI-DAQmx names.
    static constexpr int32 Val_RSE = 10083;
    // Goes in the `units` argument of createAIVoltageChan(); minimum and maximum are then in
    // volts.
    static constexpr int32 Val_Volts = 10348;
    // Serves both as the trigger edge in cfgDigEdgeStartTrig() and as the active clock edge in
    // cfgSampClkTiming().
    static constexpr int32 Val_Rising = 10280;
    // Sample mode for a task that runs until it is stopped. The sample count given with it then
    // helps to size the buffer and does not limit the run.
    static constexpr int32 Val_ContSamps = 10123;
    // Event type for registerEveryNSamplesEvent(): the callback comes each time that many samples
    // have moved from the device into the buffer.
    static constexpr int32 Val_Acquired_Into_Buffer = 1;
    // Order of samples in a buffer, for `fillMode` and `layout`: all samples of one channel, then
    // all of the next. Two channels a and b with three samples each lie as a0 a1 a2 b0 b1 b2.
    static constexpr bool32 Val_GroupByChannel = 0;
    // Goes in the `grouping` argument of createDOChan() and makes each line a channel of its own.
    static constexpr int32 Val_ChanPerLine = 0;
    // Mode for setWriteRegenMode(): the samples already in the output buffer are generated again
    // and again, so a waveform written once repeats.
    static constexpr int32 Val_AllowRegen = 10097;
    // Goes in a `timeout` argument. The call then blocks until it completes or fails, so avoid it
    // on a thread that must stay responsive.
    static constexpr float64 Val_WaitInfinitely = -1.0;

    // Task callbacks are called in the C calling convention, the entry
    // points in the standard one.
    using EveryNSamplesCallback = int32(VELTRANE_CDECL *)(TaskHandle task, int32 eventType,
                                                          uInt32 samples, void *data);
    using DoneCallback = int32(VELTRANE_CDECL *)(TaskHandle task, int32 status, void *data);

    using CfgDigEdgeStartTrigFunction = int32(VELTRANE_STDCALL *)(TaskHandle task,
                                                                  const char source[], int32 edge);
    using CfgInputBufferFunction = int32(VELTRANE_STDCALL *)(TaskHandle task,
                                                             uInt32 samplesPerChannel);
    using CfgSampClkTimingFunction = int32(VELTRANE_STDCALL *)(TaskHandle task, const char source[],
                                                               float64 rate, int32 edge, int32 mode,
                                                               uInt64 samplesPerChannel);
    using TaskFunction = int32(VELTRANE_STDCALL *)(TaskHandle task);
    using CreateAIVoltageChanFunction = int32(VELTRANE_STDCALL *)(
        TaskHandle task, const char physicalChannel[], const char name[], int32 terminalConfig,
        float64 minimum, float64 maximum, int32 units, const char customScale[]);
    using CreateDOChanFunction = int32(VELTRANE_STDCALL *)(TaskHandle task, const char lines[],
                                                           const char name[], int32 grouping);
    using CreateTaskFunction = int32(VELTRANE_STDCALL *)(const char name[], TaskHandle *task);
    using DeviceTextFunction = int32(VELTRANE_STDCALL *)(const char device[], char *data,
                                                         uInt32 size);
    using GetSysDevNamesFunction = int32(VELTRANE_STDCALL *)(char *data, uInt32 size);
    using ReadAnalogF64Function = int32(VELTRANE_STDCALL *)(TaskHandle task,
                                                            int32 samplesPerChannel,
                                                            float64 timeout, bool32 fillMode,
                                                            float64 buffer[], uInt32 bufferSamples,
                                                            int32 *samplesRead, bool32 *reserved);
    using RegisterEveryNSamplesEventFunction =
        int32(VELTRANE_STDCALL *)(TaskHandle task, int32 eventType, uInt32 samples, uInt32 options,
                                  EveryNSamplesCallback callback, void *data);
    using RegisterDoneEventFunction = int32(VELTRANE_STDCALL *)(TaskHandle task, uInt32 options,
                                                                DoneCallback callback, void *data);
    using SetWriteRegenModeFunction = int32(VELTRANE_STDCALL *)(TaskHandle task, int32 mode);
    using WaitUntilTaskDoneFunction = int32(VELTRANE_STDCALL *)(TaskHandle task, float64 timeout);
    using ReadDigitalLinesFunction = int32(VELTRANE_STDCALL *)(
        TaskHandle task, int32 samplesPerChannel, float64 timeout, bool32 fillMode, uInt8 buffer[],
        uInt32 bufferBytes, int32 *samplesRead, int32 *bytesPerSample, bool32 *reserved);
    using WriteDigitalLinesFunction = int32(VELTRANE_STDCALL *)(
        TaskHandle task, int32 samplesPerChannel, bool32 autoStart, float64 timeout, bool32 layout,
        const uInt8 buffer[], int32 *samplesWritten, bool32 *reserved);

    // Constructing the object does not touch the vendor library, so it can be a plain member of
    // classes made before loading is allowed.
    explicit NiDaqmxLibrary(QObject *parent = nullptr);
    ~NiDaqmxLibrary() override;

    // Loads "nicaiu" and binds its entry points. A library that is missing or
    // lacks any entry point leaves every pointer null and answers false.
    bool loadLibrary();
    // True only after a complete binding. Use this rather than QLibrary::isLoaded(), which stays
    // true for a library that loaded but lacks an entry point.
    bool isBound() const;

    // Makes a started task wait for an edge on the `source` terminal before it samples; configure
    // it before startTask().
    int32 cfgDigEdgeStartTrig(TaskHandle task, const char source[], int32 edge) const;
    // Sets the buffer size per channel, replacing the size chosen from the timing settings, so
    // call it after cfgSampClkTiming().
    int32 cfgInputBuffer(TaskHandle task, uInt32 samplesPerChannel) const;
    // `rate` is in samples per second and per channel.
    int32 cfgSampClkTiming(TaskHandle task, const char source[], float64 rate, int32 edge,
                           int32 mode, uInt64 samplesPerChannel) const;
    // Releases the task, stopping it first if needed. The handle is invalid afterwards and must
    // not be used or cleared again.
    int32 clearTask(TaskHandle task) const;
    int32 createAIVoltageChan(TaskHandle task, const char physicalChannel[], const char name[],
                              int32 terminalConfig, float64 minimum, float64 maximum, int32 units,
                              const char customScale[]) const;
    int32 createDOChan(TaskHandle task, const char lines[], const char name[],
                       int32 grouping) const;
    // On success the caller owns the handle stored in `*task` and must release it with
    // clearTask().
    int32 createTask(const char name[], TaskHandle *task) const;
    int32 getDevProductType(const char device[], char *data, uInt32 size) const;
    int32 getSysDevNames(char *data, uInt32 size) const;
    // `samplesPerChannel` counts for one channel, `bufferSamples` for the whole array: reading
    // 1000 samples from 4 channels needs room for 4000.
    int32 readAnalogF64(TaskHandle task, int32 samplesPerChannel, float64 timeout,
                        bool32 fillMode, float64 buffer[], uInt32 bufferSamples,
                        int32 *samplesRead, bool32 *reserved) const;
    // Register before startTask(). The callback runs on a thread of the driver unless `options`
    // asks otherwise, so data it shares with other threads needs protection.
    int32 registerEveryNSamplesEvent(TaskHandle task, int32 eventType, uInt32 samples,
                                     uInt32 options, EveryNSamplesCallback callback,
                                     void *data) const;
    // Reports the end of a task that finishes or fails by itself; its status argument tells the
    // two apart. An explicit stopTask() does not trigger it.
    int32 registerDoneEvent(TaskHandle task, uInt32 options, DoneCallback callback,
                            void *data) const;
    int32 setWriteRegenMode(TaskHandle task, int32 mode) const;
    int32 startTask(TaskHandle task) const;
    // The task keeps its configuration and can be started again, unlike after clearTask().
    int32 stopTask(TaskHandle task) const;
    int32 waitUntilTaskDone(TaskHandle task, float64 timeout) const;
    // `bufferBytes` is the size of the whole array, and `*bytesPerSample` tells how many bytes
    // each channel takes in one sample.
    int32 readDigitalLines(TaskHandle task, int32 samplesPerChannel, float64 timeout,
                           bool32 fillMode, uInt8 buffer[], uInt32 bufferBytes,
                           int32 *samplesRead, int32 *bytesPerSample, bool32 *reserved) const;
    // Each line takes one byte per sample. With `autoStart` 0 the samples are only buffered and
    // startTask() must follow for a clocked task.
    int32 writeDigitalLines(TaskHandle task, int32 samplesPerChannel, bool32 autoStart,
                            float64 timeout, bool32 layout, const uInt8 buffer[],
                            int32 *samplesWritten, bool32 *reserved) const;
    int32 getDevAIPhysicalChans(const char device[], char *data, uInt32 size) const;

    // The vendor's list texts ("Dev1, Dev2") as a list; an empty text gives
    // an empty list.
    static QStringList splitList(const QString &text);
    // Reads a text in the vendor's two steps: `query(nullptr, 0)` answers the
    // size, then `query(buffer, size)` fills the buffer. Null on failure.
    static QByteArray readText(const std::function<int32(char *, uInt32)> &query);

private:
    // Puts every pointer back to null, which keeps the set all-or-nothing for isBound().
    void unbind();

    // The types must match the C signatures and calling convention exactly; the addresses are
    // found by name, so the compiler cannot detect a mismatch.
    CfgDigEdgeStartTrigFunction m_cfgDigEdgeStartTrig = nullptr;
    CfgInputBufferFunction m_cfgInputBuffer = nullptr;
    CfgSampClkTimingFunction m_cfgSampClkTiming = nullptr;
    TaskFunction m_clearTask = nullptr;
    CreateAIVoltageChanFunction m_createAIVoltageChan = nullptr;
    CreateDOChanFunction m_createDOChan = nullptr;
    CreateTaskFunction m_createTask = nullptr;
    DeviceTextFunction m_getDevProductType = nullptr;
    GetSysDevNamesFunction m_getSysDevNames = nullptr;
    ReadAnalogF64Function m_readAnalogF64 = nullptr;
    RegisterEveryNSamplesEventFunction m_registerEveryNSamplesEvent = nullptr;
    RegisterDoneEventFunction m_registerDoneEvent = nullptr;
    SetWriteRegenModeFunction m_setWriteRegenMode = nullptr;
    TaskFunction m_startTask = nullptr;
    TaskFunction m_stopTask = nullptr;
    WaitUntilTaskDoneFunction m_waitUntilTaskDone = nullptr;
    ReadDigitalLinesFunction m_readDigitalLines = nullptr;
    WriteDigitalLinesFunction m_writeDigitalLines = nullptr;
    // Never called; required for the binding to count as complete.
    QFunctionPointer m_getErrorString = nullptr;
    // QFunctionPointer carries no real signature, so a wrapper for one of these needs a proper
    // function type first.
    QFunctionPointer m_getExtendedErrorInfo = nullptr;
    QFunctionPointer m_getDevAOPhysicalChans = nullptr;
    QFunctionPointer m_createAOVoltageChan = nullptr;
    QFunctionPointer m_writeAnalogF64 = nullptr;
    // Unlike the group above, this one is called, by getDevAIPhysicalChans().
    DeviceTextFunction m_getDevAIPhysicalChans = nullptr;
};

} // namespace Common
} // namespace Veltrane
