/*
 * Drives the NI-DAQmx driver, its analog-input device and its digital-line device against a
 * simulated library, and compares both their answers and the exact library calls they make. A test
 * starts from a reset simulation holding two devices, sets up a device object, clears the call log
 * and then checks what a start, stop, read or write adds to it. Blocks and errors handed to the
 * simulation come back as signals on a task's own thread and are gathered behind a mutex, so tests
 * wait for the tasks to go idle before they count them. After the test body no task may be left
 * open.
 */
#include "drivertest.h"

#include "devicemanager/drivers/nidaq/nidaqadcdevice.h"
#include "devicemanager/drivers/nidaq/nidaqdiscreteiodevice.h"
#include "devicemanager/drivers/nidaq/nidaqdriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

using Veltrane::Common::IDevice;
using Veltrane::Common::NiDaqAdcDevice;
using Veltrane::Common::NiDaqDiscreteIoDevice;
using Veltrane::Common::NiDaqDriver;
using Veltrane::Test::toStringList;

using Block = QVector<QVector<double>>;

namespace {

// What a device emits, from whichever thread.
class Recorder
{
public:
    void record(const Block &block)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.append(block);
        // The flag can only fall: a single emission on the application's thread makes it false for
        // the rest of the test.
        m_foreignThread = m_foreignThread && QThread::currentThread() != qApp->thread();
    }
    void recordError()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_errors;
        m_foreignThread = m_foreignThread && QThread::currentThread() != qApp->thread();
    }
    // Copied under the lock, so the caller's list stays fixed while a task's thread records more.
    QVector<Block> blocks() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }
    int errors() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }
    bool fromForeignThread() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_foreignThread;
    }

private:
    mutable std::mutex m_mutex;
    QVector<Block> m_blocks;
    int m_errors = 0;
    // Starts true and stays so when nothing is recorded, so it proves something only next to a
    // check on the number of blocks or errors.
    bool m_foreignThread = true;
};

class NiDaqTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        daq = Veltrane::Test::fakeNicaiu();
        // A fatal failure here skips the test body but not TearDown, which is why that one checks
        // the pointer again.
        ASSERT_NE(daq, nullptr) << "the fake nicaiu library is not on the library path";
        daq->reset();
        daq->addDevice("Dev1", "USB-6353", "Dev1/ai0, Dev1/ai1, Dev1/ai2, Dev1/ai3");
        // A product type the driver passes over: scans see this device but must not offer it.
        daq->addDevice("Dev2", "PCIe-6321", "Dev2/ai0");
    }

    void TearDown() override
    {
        if (daq) {
            // Runs after the locals of the test body are destroyed, so a task that a device's
            // destructor leaves open is caught here too.
            EXPECT_EQ(daq->openTasks(), 0);
        }
    }

    QStringList calls() const { return toStringList(daq->calls()); }

    // Makes an analog-input device whose signals feed the recorder. The lambdas capture the
    // fixture, which outlives a device held in the test body.
    std::unique_ptr<NiDaqAdcDevice> makeAdc(const QString &name = QStringLiteral("Dev1"))
    {
        std::unique_ptr<NiDaqAdcDevice> device(new NiDaqAdcDevice(name));
        // Without a context object Qt runs the lambda directly on the emitting thread. That lets
        // the recorder see which thread it was, and needs no event loop to deliver the block.
        QObject::connect(device.get(), &NiDaqAdcDevice::onSamples,
                         [this](Block block) { recorder.record(block); });
        QObject::connect(device.get(), &NiDaqAdcDevice::onError,
                         [this] { recorder.recordError(); });
        return device;
    }

    std::unique_ptr<NiDaqDiscreteIoDevice> makeDiscrete()
    {
        std::unique_ptr<NiDaqDiscreteIoDevice> device(new NiDaqDiscreteIoDevice("Dev1"));
        QObject::connect(device.get(), &NiDaqDiscreteIoDevice::onError,
                         [this] { recorder.recordError(); });
        return device;
    }

    FakeNicaiu *daq = nullptr;
    Recorder recorder;
};

// Flattens devices to texts such as "Dev1 4", so one comparison covers names, types and order. The
// number is the IDevice type, 4 for Adc and 6 for DiscreteIo.
QStringList namesAndTypes(const QVector<QSharedPointer<IDevice>> &devices)
{
    QStringList list;
    for (const QSharedPointer<IDevice> &device : devices)
        list << QStringLiteral("%1 %2").arg(device->name()).arg(device->type());
    return list;
}

// A supported device appears once as Adc and once as DiscreteIo. Rescans must keep the objects of
// devices still present, since the program may hold them.
TEST_F(NiDaqTest, DriverOffersTwoDevicesPerSupportedDevice)
{
    daq->addDevice("Dev3", "USB-6255", "Dev3/ai0");
    NiDaqDriver driver;
    EXPECT_EQ(driver.name(), "NIDAQ");
    EXPECT_EQ(driver.description(), "National Instruments DAQ Driver");
    EXPECT_TRUE(driver.options().isEmpty());

    driver.findDevices();
    EXPECT_EQ(namesAndTypes(driver.findType(IDevice::Adc)), QStringList({"Dev1 4", "Dev3 4"}));
    EXPECT_EQ(namesAndTypes(driver.findType(IDevice::DiscreteIo)), QStringList({"Dev1 6", "Dev3 6"}));

    const QVector<QSharedPointer<IDevice>> adc = driver.findType(IDevice::Adc);
    driver.findDevices();
    // Compares shared pointers, not names: the second scan has to return the same objects.
    EXPECT_EQ(driver.findType(IDevice::Adc), adc);

    // Unplugged: both of its devices go; the other device's stay.
    daq->removeDevice("Dev1");
    driver.findDevices();
    EXPECT_EQ(driver.findType(IDevice::Adc), QVector<QSharedPointer<IDevice>>{adc[1]});
    EXPECT_EQ(namesAndTypes(driver.findType(IDevice::DiscreteIo)), QStringList({"Dev3 6"}));
    // The driver has let this device go, but the list taken earlier still owns it, so it can still
    // be asked for its name.
    EXPECT_EQ(adc[0]->name(), "Dev1");

    // A system list that cannot be read drops everything.
    daq->failNext("DAQmxGetSysDevNames", -200220);
    // Dev3 is still simulated, so the empty lists can come only from the failed query and not from
    // missing hardware.
    driver.findDevices();
    EXPECT_TRUE(driver.findType(IDevice::Adc).isEmpty());
    EXPECT_TRUE(driver.findType(IDevice::DiscreteIo).isEmpty());
}

TEST_F(NiDaqTest, DriverLearnsTextsInTwoSteps)
{
    NiDaqDriver driver;
    daq->clearCalls();
    driver.findDevices();
    // Keeps just the two text queries under test, so other calls made by the scan do not disturb
    // the comparison.
    const QStringList scan = calls().filter(QRegExp("^DAQmxGet(SysDevNames|DevProductType)"));
    // The null call asks for the size and the second fills a buffer of that size, terminator
    // included: "Dev1, Dev2" is 10 characters and gives 11, "USB-6353" gives 9, "PCIe-6321" gives
    // 10.
    EXPECT_EQ(scan, QStringList({
                        "DAQmxGetSysDevNames(null, 0)",
                        "DAQmxGetSysDevNames(buffer, 11)",
                        "DAQmxGetDevProductType(\"Dev1\", null, 0)",
                        "DAQmxGetDevProductType(\"Dev1\", buffer, 9)",
                        "DAQmxGetDevProductType(\"Dev2\", null, 0)",
                        "DAQmxGetDevProductType(\"Dev2\", buffer, 10)",
                    }));
}

TEST_F(NiDaqTest, AdcChannels)
{
    std::unique_ptr<NiDaqAdcDevice> device = makeAdc();
    EXPECT_EQ(device->name(), "Dev1");
    EXPECT_EQ(device->type(), IDevice::Adc);
    EXPECT_EQ(device->channelCount(), 4);
    EXPECT_EQ(device->channelName(1), "Dev1/ai1");
    // Valid indexes run from 0 to 3; one past the end and a negative one both give an empty name.
    EXPECT_EQ(device->channelName(4), "");
    EXPECT_EQ(device->channelName(-1), "");
    EXPECT_EQ(device->sampleRate(), 0.0);
    EXPECT_EQ(device->samplesPerChannel(), 0);

    EXPECT_FALSE(device->addChannel(4));
    EXPECT_FALSE(device->addChannel(-1));
    EXPECT_TRUE(device->addChannel(3));
    EXPECT_TRUE(device->addChannel(1));
    // A channel may be added twice, so the list now holds 3, 1, 3.
    EXPECT_TRUE(device->addChannel(3));
    // By position in the added list.
    EXPECT_FALSE(device->removeChannel(3));
    EXPECT_FALSE(device->removeChannel(-1));
    // Removing position 0 leaves 1, 3 and removing position 1 then leaves 1. The third call fails
    // because only position 0 remains.
    EXPECT_TRUE(device->removeChannel(0));
    EXPECT_TRUE(device->removeChannel(1));
    EXPECT_FALSE(device->removeChannel(1));

    // A device whose channels cannot be read has none.
    EXPECT_EQ(makeAdc("Dev9")->channelCount(), 0);
}

// Fixes the whole call order of a run. Channels are created in the order they were added, 2 before
// 0, and that order also decides how a block is sliced later.
TEST_F(NiDaqTest, AdcStartAndStopCallSequence)
{
    std::unique_ptr<NiDaqAdcDevice> device = makeAdc();
    device->addChannel(2);
    device->addChannel(0);
    device->setSampleRate(1000.0);
    device->setSamplesPerChannel(100);
    // Drops what making and setting up the device logged, so the comparison starts at start().
    daq->clearCalls();

    ASSERT_TRUE(device->start());
    // Both callbacks are registered before DAQmxStartTask, as NI-DAQmx refuses to register events
    // on a running task.
    EXPECT_EQ(calls(),
              QStringList({
                  "DAQmxCreateTask(\"\")",
                  "DAQmxCreateAIVoltageChan(task1, \"Dev1/ai2\", null, 10083, -10, 10, 10348, null)",
                  "DAQmxCreateAIVoltageChan(task1, \"Dev1/ai0\", null, 10083, -10, 10, 10348, null)",
                  "DAQmxCfgSampClkTiming(task1, \"\", 1000, 10280, 10123, 100)",
                  "DAQmxRegisterEveryNSamplesEvent(task1, 1, 100, 0, callback, data)",
                  "DAQmxRegisterDoneEvent(task1, 0, callback, data)",
                  "DAQmxCfgInputBuffer(task1, 200)",
                  "DAQmxStartTask(task1)",
              }));

    daq->clearCalls();
    EXPECT_TRUE(device->stop());
    // The wait sits between stop and clear, so the task is done before its handle goes away.
    EXPECT_EQ(calls(), QStringList({"DAQmxStopTask(task1)", "DAQmxWaitUntilTaskDone(task1, -1)",
                                    "DAQmxClearTask(task1)"}));

    // Idle: nothing to stop.
    daq->clearCalls();
    EXPECT_TRUE(device->stop());
    EXPECT_TRUE(calls().isEmpty());
}

// Fails the steps of start() one at a time. Whichever step fails, the task already created has to
// be cleared, or it would leak and could still fire callbacks.
TEST_F(NiDaqTest, AdcStartFailuresClearTheTask)
{
    const char *const steps[] = {"DAQmxCreateAIVoltageChan", "DAQmxCfgSampClkTiming",
                                 "DAQmxRegisterEveryNSamplesEvent", "DAQmxRegisterDoneEvent",
                                 "DAQmxStartTask"};
    // One device serves all rounds, so a failed start must also leave it fit for the next one.
    std::unique_ptr<NiDaqAdcDevice> device = makeAdc();
    device->addChannel(0);
    device->setSampleRate(100.0);
    device->setSamplesPerChannel(10);
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        daq->failNext(step, -200077);
        daq->clearCalls();
        EXPECT_FALSE(device->start());
        EXPECT_TRUE(calls().last().startsWith("DAQmxClearTask(task"));
        EXPECT_EQ(daq->openTasks(), 0);
        // A block is refused when no running task has a sample callback, so this shows that
        // nothing was left running.
        EXPECT_FALSE(daq->acquire(std::vector<double>(10)));
    }

    daq->failNext("DAQmxCreateTask", -50352);
    daq->clearCalls();
    EXPECT_FALSE(device->start());
    // No task came into being here, so no clear may follow the failed create.
    EXPECT_EQ(calls(), QStringList({"DAQmxCreateTask(\"\")"}));

    // The input buffer is a hint: its failure does not stop the start.
    daq->failNext("DAQmxCfgInputBuffer", -200077);
    EXPECT_TRUE(device->start());
    EXPECT_TRUE(device->stop());
}

// Checks how a flat block becomes one vector per device channel, what a failed read does, and that
// the settings of a running task are fixed at its start.
TEST_F(NiDaqTest, TransferSlicesTheBlockByAddedChannel)
{
    std::unique_ptr<NiDaqAdcDevice> device = makeAdc();
    // Channel 2 twice: its later slice wins.
    device->addChannel(2);
    device->addChannel(0);
    device->addChannel(2);
    device->setSampleRate(1000.0);
    device->setSamplesPerChannel(3);
    ASSERT_TRUE(device->start());
    daq->clearCalls();

    // Three added entries of three samples make nine values: 1 2 3 for channel 2, 4 5 6 for
    // channel 0, then 7 8 9 for channel 2 again, which replaces the first slice.
    ASSERT_TRUE(daq->acquire({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(daq->waitIdle(5000));
    ASSERT_EQ(recorder.blocks().size(), 1);
    // The result is indexed by device channel and not by position in the added list. It has four
    // entries, and channels 1 and 3, which were not added, stay empty.
    EXPECT_EQ(recorder.blocks()[0], Block({{4, 5, 6}, {}, {7, 8, 9}, {}}));
    EXPECT_TRUE(recorder.fromForeignThread());
    EXPECT_EQ(calls(), QStringList({"DAQmxReadAnalogF64(task1, 3, 0, 0, buffer, 9, read, null)"}));

    // A failed read is skipped.
    daq->failNext("DAQmxReadAnalogF64", -200279);
    // The scripted failure is used up by the first of these two reads, so just one new block
    // arrives, the second.
    ASSERT_TRUE(daq->acquire({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(daq->acquire({9, 8, 7, 6, 5, 4, 3, 2, 1}));
    ASSERT_TRUE(daq->waitIdle(5000));
    ASSERT_EQ(recorder.blocks().size(), 2);
    // The descending block is cut into 9 8 7, 6 5 4 and 3 2 1: channel 0 takes the middle slice,
    // channel 2 the last.
    EXPECT_EQ(recorder.blocks()[1], Block({{6, 5, 4}, {}, {3, 2, 1}, {}}));

    // Channels added while running change nothing until the next start.
    device->addChannel(1);
    device->setSamplesPerChannel(5);
    ASSERT_TRUE(daq->acquire({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(daq->waitIdle(5000));
    ASSERT_EQ(recorder.blocks().size(), 3);
    // Still cut as three entries of three samples, although the device now lists four entries and
    // asks for five samples.
    EXPECT_EQ(recorder.blocks()[2], recorder.blocks()[0]);
    EXPECT_TRUE(device->stop());
}

// Runs an analog and a digital task side by side, both reporting into one error counter, so it
// must read 1 after the first failure and 2 after the second.
TEST_F(NiDaqTest, TaskErrorsReachTheProgramAsOnError)
{
    std::unique_ptr<NiDaqAdcDevice> adc = makeAdc();
    adc->addChannel(0);
    adc->setSampleRate(100.0);
    adc->setSamplesPerChannel(10);
    ASSERT_TRUE(adc->start());
    std::unique_ptr<NiDaqDiscreteIoDevice> discrete = makeDiscrete();
    discrete->setSampleRate(100.0);
    discrete->setChannelWaveform(0, {1, 0});
    ASSERT_TRUE(discrete->start());

    ASSERT_TRUE(daq->failTask(true, -200279));
    ASSERT_TRUE(daq->waitIdle(5000));
    EXPECT_EQ(recorder.errors(), 1);
    ASSERT_TRUE(daq->failTask(false, -200290));
    ASSERT_TRUE(daq->waitIdle(5000));
    EXPECT_EQ(recorder.errors(), 2);
    EXPECT_TRUE(recorder.fromForeignThread());

    // A task that ended with an error is still held by its device, and stop() must succeed on it
    // as on a healthy one.
    EXPECT_TRUE(adc->stop());
    EXPECT_TRUE(discrete->stop());
}

TEST_F(NiDaqTest, DestroyingARunningDeviceStopsItsTaskFirst)
{
    std::unique_ptr<NiDaqAdcDevice> adc = makeAdc();
    adc->addChannel(1);
    adc->setSampleRate(100.0);
    adc->setSamplesPerChannel(2);
    ASSERT_TRUE(adc->start());
    // Blocks still queued when the device goes are never delivered.
    for (int i = 0; i < 20; ++i)
        daq->acquire({1, 2});
    // Some of the twenty blocks may still be queued here, so the destructor has to end the task
    // before the object that its callbacks serve is gone.
    adc.reset();
    EXPECT_FALSE(daq->acquire({1, 2}));

    std::unique_ptr<NiDaqDiscreteIoDevice> discrete = makeDiscrete();
    discrete->setSampleRate(100.0);
    discrete->setChannelWaveform(0, {1, 0});
    ASSERT_TRUE(discrete->start());
    daq->clearCalls();
    discrete.reset();
    // This is task2 because task numbers go on counting until the simulation is reset, and the
    // analog task was task1.
    EXPECT_EQ(calls(), QStringList({"DAQmxStopTask(task2)", "DAQmxWaitUntilTaskDone(task2, -1)",
                                    "DAQmxClearTask(task2)"}));
    EXPECT_FALSE(daq->failTask(false, -200290));
}

// A handler may stop or delete the device that is calling it. Both must end the task without
// waiting for the callback they run in, and the device may not be touched after the handler
// deleted it.
TEST_F(NiDaqTest, StoppedOrDeletedFromInsideItsOwnOnSamples)
{
    // On the vendor's callback thread, inside the transfer callback.
    for (bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "deleted" : "stopped");
        // Taken out of the smart pointer because the handler, or the end of the round, deletes it.
        NiDaqAdcDevice *device = makeAdc().release();
        device->addChannel(1);
        device->setSampleRate(100.0);
        device->setSamplesPerChannel(2);
        // Atomic because the handler sets these on the task's thread while the test reads them on
        // its own.
        std::atomic<bool> returned(false);
        std::atomic<bool> stopped(false);
        // Qt calls handlers in the order they were connected, so the recorder has stored the block
        // before this one stops or deletes the device.
        QObject::connect(device, &NiDaqAdcDevice::onSamples, [&, device](Block) {
            if (deleting)
                delete device;
            else
                stopped = device->stop();
            returned = true;
        });
        ASSERT_TRUE(device->start());
        daq->clearCalls();
        ASSERT_TRUE(daq->acquire({1, 2}));
        // The limit turns a deadlock, such as a stop that waits for its own callback, into a test
        // failure instead of a hang.
        ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000))
            << "the callback never returned";
        // The handler sets its flag before the callback has fully returned, so wait for the rest
        // of it before looking at tasks and calls.
        ASSERT_TRUE(daq->waitIdle(5000));
        EXPECT_EQ(daq->openTasks(), 0);
        EXPECT_EQ(calls(), QStringList({"DAQmxReadAnalogF64(task1, 2, 0, 0, buffer, 2, read, null)",
                                        "DAQmxStopTask(task1)", "DAQmxWaitUntilTaskDone(task1, -1)",
                                        "DAQmxClearTask(task1)"}));
        EXPECT_FALSE(daq->acquire({1, 2}));
        if (!deleting) {
            EXPECT_TRUE(stopped.load());
            // And it starts again.
            ASSERT_TRUE(device->start());
            EXPECT_EQ(daq->openTasks(), 1);
            delete device;
        }
        EXPECT_EQ(daq->openTasks(), 0);
        // Resets the task numbers so the log reads task1 in the second round too. That also
        // removes the devices, so Dev1 has to be added again.
        daq->reset();
        daq->addDevice("Dev1", "USB-6353", "Dev1/ai0, Dev1/ai1, Dev1/ai2, Dev1/ai3");
    }
    // One block per round.
    EXPECT_EQ(recorder.blocks().size(), 2);
}

TEST_F(NiDaqTest, StopWhileBlocksArriveEmitsNothingAfterwards)
{
    std::unique_ptr<NiDaqAdcDevice> device = makeAdc();
    device->addChannel(0);
    device->addChannel(3);
    device->setSampleRate(1000.0);
    device->setSamplesPerChannel(64);
    // Two added channels of 64 samples.
    const std::vector<double> block(128, 0.5);
    // Repeated because the outcome depends on timing: stop() may meet queued blocks, a running
    // callback or neither. So the number of blocks is left open, and just their content and the
    // silence after stop() are checked.
    for (int run = 0; run < 20; ++run) {
        ASSERT_TRUE(device->start());
        for (int i = 0; i < 10; ++i)
            daq->acquire(block);
        ASSERT_TRUE(device->stop());
        // Taken after stop() has returned; from here on the count must not move.
        const int emitted = recorder.blocks().size();
        EXPECT_FALSE(daq->acquire(block));
        EXPECT_EQ(recorder.blocks().size(), emitted);
    }
    for (const Block &received : recorder.blocks()) {
        ASSERT_EQ(received.size(), 4);
        EXPECT_EQ(received[0], QVector<double>(64, 0.5));
        EXPECT_EQ(received[3], QVector<double>(64, 0.5));
    }
}

TEST_F(NiDaqTest, SecondStartReplacesTheRunningTask)
{
    std::unique_ptr<NiDaqAdcDevice> device = makeAdc();
    device->addChannel(0);
    device->setSampleRate(100.0);
    device->setSamplesPerChannel(4);
    ASSERT_TRUE(device->start());
    daq->clearCalls();
    ASSERT_TRUE(device->start());
    const QStringList log = calls();
    ASSERT_GE(log.size(), 4);
    // The old task is fully cleared before the new one is created, so two tasks do not compete for
    // one device. The rest of the start sequence is checked elsewhere.
    EXPECT_EQ(log.mid(0, 4), QStringList({"DAQmxStopTask(task1)", "DAQmxWaitUntilTaskDone(task1, -1)",
                                          "DAQmxClearTask(task1)", "DAQmxCreateTask(\"\")"}));
    EXPECT_EQ(daq->openTasks(), 1);
    EXPECT_TRUE(device->stop());
}

TEST_F(NiDaqTest, DiscreteDeviceAnswers)
{
    std::unique_ptr<NiDaqDiscreteIoDevice> device = makeDiscrete();
    EXPECT_EQ(device->name(), "Dev1");
    EXPECT_EQ(device->type(), IDevice::DiscreteIo);
    // The device reports no lines, although single lines can still be read and written by number.
    EXPECT_EQ(device->numOfInputs(), 0);
    EXPECT_EQ(device->numOfOutputs(), 0);
    EXPECT_EQ(device->numOfIo(), 0);
    EXPECT_EQ(device->ioName(0), "");
    EXPECT_FALSE(device->isIoOutput(0));
    EXPECT_EQ(device->sampleRate(), 0.0);
    EXPECT_EQ(NiDaqDiscreteIoDevice::lineName("Dev1", 37), "Dev1/port1/line5");
    EXPECT_EQ(NiDaqDiscreteIoDevice::lineName("Dev1", 31), "Dev1/port0/line31");
    EXPECT_EQ(NiDaqDiscreteIoDevice::lineName("Dev1", 64), "Dev1/port2/line0");
}

// Reading or writing one line creates, starts, stops and clears a task of its own, so no task
// stays open between calls.
TEST_F(NiDaqTest, SingleLinesThroughShortTasks)
{
    std::unique_ptr<NiDaqDiscreteIoDevice> device = makeDiscrete();
    daq->setLineLevel("Dev1/port1/line5", 1);
    daq->clearCalls();
    EXPECT_TRUE(device->ioValue(37));
    EXPECT_EQ(calls(), QStringList({
                           "DAQmxCreateTask(\"\")",
                           "DAQmxCreateDOChan(task1, \"Dev1/port1/line5\", \"\", 0)",
                           "DAQmxStartTask(task1)",
                           "DAQmxReadDigitalLines(task1, 1, -1, 0, buffer, 1, read, bytes, null)",
                           "DAQmxStopTask(task1)",
                           "DAQmxClearTask(task1)",
                       }));
    daq->setLineLevel("Dev1/port1/line5", 0);
    EXPECT_FALSE(device->ioValue(37));

    daq->clearCalls();
    device->setIoValue(5, true);
    EXPECT_EQ(daq->lineLevel("Dev1/port0/line5"), 1);
    // The two reads above used task1 and task2, so the write runs as task3.
    EXPECT_EQ(calls(), QStringList({
                           "DAQmxCreateTask(\"\")",
                           "DAQmxCreateDOChan(task3, \"Dev1/port0/line5\", \"\", 0)",
                           "DAQmxStartTask(task3)",
                           "DAQmxWriteDigitalLines(task3, 1, 0, -1, 0, [1], written, null)",
                           "DAQmxStopTask(task3)",
                           "DAQmxClearTask(task3)",
                       }));
    EXPECT_TRUE(device->ioValue(5));
    device->setIoValue(5, false);
    EXPECT_FALSE(device->ioValue(5));

    // Failures read as low and leave no task behind.
    daq->setLineLevel("Dev1/port0/line6", 1);
    // The line was set high, so a low answer can come only from the failed step.
    for (const char *step : {"DAQmxReadDigitalLines", "DAQmxStartTask", "DAQmxCreateDOChan",
                             "DAQmxCreateTask"}) {
        daq->failNext(step, -200077);
        EXPECT_FALSE(device->ioValue(6)) << step;
        EXPECT_EQ(daq->openTasks(), 0) << step;
    }
    daq->failNext("DAQmxWriteDigitalLines", -200077);
    device->setIoValue(6, false);
    EXPECT_EQ(daq->openTasks(), 0);
    // The failed write left the line high, and the next read works normally again.
    EXPECT_TRUE(device->ioValue(6));
}

// Lines are numbered by the rank of the channel, not by its number: channels 3 and 7 become line0
// and line1, whatever order they were set in.
TEST_F(NiDaqTest, WaveformsAreDrivenOnLinesByChannelOrder)
{
    std::unique_ptr<NiDaqDiscreteIoDevice> device = makeDiscrete();
    device->setSampleRate(1000.0);
    device->setChannelWaveform(7, {1, 1, 0, 0});
    device->setChannelWaveform(3, {0, 0, 0, 0});
    // Replaces the waveform set just before for the same channel.
    device->setChannelWaveform(3, {1, 0, 1, 0});
    daq->clearCalls();

    ASSERT_TRUE(device->start());
    // The written samples are grouped by channel: 1010 of channel 3, then 1100 of channel 7. They
    // are written before the start so that data is ready when the trigger comes. Clock and trigger
    // are those of the analog input, which keeps the outputs in step with it.
    EXPECT_EQ(calls(), QStringList({
                           "DAQmxCreateTask(\"\")",
                           "DAQmxCreateDOChan(task1, \"Dev1/port0/line0\", \"\", 0)",
                           "DAQmxCreateDOChan(task1, \"Dev1/port0/line1\", \"\", 0)",
                           "DAQmxCfgSampClkTiming(task1, \"ai/SampleClock\", 1000, 10280, 10123, 4)",
                           "DAQmxSetWriteRegenMode(task1, 10097)",
                           "DAQmxCfgDigEdgeStartTrig(task1, \"ai/StartTrigger\", 10280)",
                           "DAQmxRegisterDoneEvent(task1, 0, callback, data)",
                           "DAQmxWriteDigitalLines(task1, 4, 0, 0, 0, [10101100], written, null)",
                           "DAQmxStartTask(task1)",
                       }));
    daq->clearCalls();
    EXPECT_TRUE(device->stop());
    EXPECT_EQ(calls(), QStringList({"DAQmxStopTask(task1)", "DAQmxWaitUntilTaskDone(task1, -1)",
                                    "DAQmxClearTask(task1)"}));
    daq->clearCalls();
    EXPECT_TRUE(device->stop());
    EXPECT_TRUE(calls().isEmpty());
}

// Settings are checked before the library is touched, so a refused start must leave the call log
// empty.
TEST_F(NiDaqTest, WaveformStartIsRefusedWithoutACommonLength)
{
    struct Case
    {
        const char *what;
        double rate;
        QMap<int, QVector<unsigned char>> waveforms;
    };
    // A row breaks one rule and keeps the others valid. Not-a-number has its own row because it
    // compares false with everything, so a plain "less than 10" test would let it through. The
    // empty waveforms do share a length, but it is zero.
    const Case cases[] = {
        {"rate below 10", 9.5, {{0, {1, 0}}}},
        {"rate not a number", qQNaN(), {{0, {1, 0}}}},
        {"no waveform", 100.0, {}},
        {"empty waveforms", 100.0, {{0, {}}, {1, {}}}},
        {"unequal lengths", 100.0, {{0, {1, 0, 1}}, {1, {1, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<NiDaqDiscreteIoDevice> device = makeDiscrete();
        device->setSampleRate(c.rate);
        for (auto it = c.waveforms.cbegin(); it != c.waveforms.cend(); ++it)
            device->setChannelWaveform(it.key(), it.value());
        daq->clearCalls();
        EXPECT_FALSE(device->start());
        EXPECT_TRUE(calls().isEmpty());
    }

    // The lowest rate is allowed.
    std::unique_ptr<NiDaqDiscreteIoDevice> device = makeDiscrete();
    device->setSampleRate(10.0);
    device->setChannelWaveform(0, {1, 0});
    EXPECT_TRUE(device->start());
    EXPECT_TRUE(device->stop());
}

TEST_F(NiDaqTest, WaveformStartFailuresClearTheTask)
{
    // In the order start() calls them, so a later entry has more set up behind it to undo.
    const char *const steps[] = {"DAQmxCreateDOChan",       "DAQmxCfgSampClkTiming",
                                 "DAQmxSetWriteRegenMode",  "DAQmxCfgDigEdgeStartTrig",
                                 "DAQmxRegisterDoneEvent",  "DAQmxWriteDigitalLines",
                                 "DAQmxStartTask"};
    std::unique_ptr<NiDaqDiscreteIoDevice> device = makeDiscrete();
    device->setSampleRate(100.0);
    device->setChannelWaveform(0, {1, 0});
    device->setChannelWaveform(1, {0, 1});
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        daq->failNext(step, -200077);
        daq->clearCalls();
        EXPECT_FALSE(device->start());
        EXPECT_TRUE(calls().last().startsWith("DAQmxClearTask(task"));
        EXPECT_EQ(daq->openTasks(), 0);
        daq->clearCalls();
        // The failed start must not leave the cleared handle in the device, or this stop would use
        // it again.
        EXPECT_TRUE(device->stop());
        EXPECT_TRUE(calls().isEmpty());
    }
    daq->failNext("DAQmxCreateTask", -50352);
    EXPECT_FALSE(device->start());
}

} // namespace
