#pragma once

#include <string>
#include <vector>

// Test control of the fake NI-DAQmx library: simulated devices with analog
// inputs and digital lines, tasks that log every call with its arguments, and
// task callbacks fired from a thread of the task's own when the test hands a
// block or an error to a running task. Reached through the library's exported
// "fakeNicaiu".
class FakeNicaiu
{
public:
    // Clears every task (ending their threads), device, line level, scripted
    // failure and the call log; task numbers start again at 1.
    virtual void reset() = 0;
    // `aiChannels` as NI-DAQmx lists them: "Dev1/ai0, Dev1/ai1".
    virtual void addDevice(const std::string &name, const std::string &productType,
                           const std::string &aiChannels) = 0;
    virtual void removeDevice(const std::string &name) = 0;
    // The next call of that entry point answers `status`.
    virtual void failNext(const std::string &entryPoint, int status) = 0;
    // Every call in order, as `DAQmxStartTask(task1)`: strings quoted, null
    // pointers "null", callbacks and their data "callback" and "data".
    virtual std::vector<std::string> calls() = 0;
    virtual void clearCalls() = 0;
    // Writes every call from now on to standard error as well, as "nicaiu: "
    // and the call.
    virtual void echoCalls(bool echo) = 0;
    // Tasks created and not cleared.
    virtual int openTasks() = 0;
    // Hands one block (the samples of each channel one after the other) to
    // the running task with an every-N-samples callback; its callback runs
    // on the task's thread, and reads the block. False when no such task.
    virtual bool acquire(const std::vector<double> &block) = 0;
    // Ends the running analog-input (or digital-output) task with an error:
    // its done callback runs on the task's thread. False when no such task.
    virtual bool failTask(bool analogInput, int status) = 0;
    // Waits up to `timeoutMs` until no task has a callback queued or running.
    virtual bool waitIdle(int timeoutMs) = 0;
    // The level last written to a line ("Dev1/port0/line5"), -1 if never.
    virtual int lineLevel(const std::string &line) = 0;
    virtual void setLineLevel(const std::string &line, int level) = 0;

protected:
    ~FakeNicaiu() = default;
};

using FakeNicaiuEntry = FakeNicaiu *(*)();
