#include "drivertest.h"
#include "support/logcapture.h"

#include "devicemanager/drivers/accesio/accesioadcdevice.h"
#include "devicemanager/drivers/accesio/accesiodriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>

using Veltrane::Common::AccesIoAdcDevice;
using Veltrane::Common::AccesIoDriver;
using Veltrane::Common::IDevice;
using Veltrane::Test::LogCapture;
using Veltrane::Test::toStringList;

using Block = QVector<QVector<double>>;

namespace {

QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

// The register programming of a start, up to the interrupt wait, with the
// default divisors (2 and 5) and the given channel sequence words.
QStringList startSequence(const QStringList &sequence)
{
    return QStringList{"out 4 00", "in 4",      "out 4 00",  "out 11 74", "out 11 B4",
                       "out 9 02", "out 9 00",  "out 10 05", "out 10 00", "out 4 48",
                       "in 4"}
           + sequence + QStringList{"inw 2", "in 4", "out 4 05", "wait"};
}

class AccesIoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        card = Veltrane::Test::fakeAiowdm();
        ASSERT_NE(card, nullptr) << "the fake aiowdm library is not on the library path";
        card->reset(2);
    }

    QStringList accesses() const { return toStringList(card->accesses(0)); }

    // A device of card 0 with these channels, collecting its blocks.
    std::unique_ptr<AccesIoAdcDevice> makeDevice(std::initializer_list<int> channels)
    {
        std::unique_ptr<AccesIoAdcDevice> device(new AccesIoAdcDevice(0));
        for (int channel : channels)
            EXPECT_TRUE(device->addChannel(channel));
        QObject::connect(device.get(), &AccesIoAdcDevice::onSamples, device.get(),
                         [this](Block block) {
                             blocks.append(block);
                             inDeviceThread = inDeviceThread
                                              && QThread::currentThread() == qApp->thread();
                         });
        return device;
    }

    // Starts sampling and waits until the card is programmed and the thread
    // waits for its interrupt.
    void startAndWait(AccesIoAdcDevice &device)
    {
        ASSERT_TRUE(device.start());
        ASSERT_TRUE(card->waitForIrqPending(0, 5000));
    }

    // After a run of card 0 ended by itself, with the accesses cleared before
    // it ended: a new run programs the channel sequence `words` (eight times,
    // as fewer than four channels) and delivers a block; stopped, the thread
    // stays idle.
    void expectNewRunThenIdle(AccesIoAdcDevice &device, const QStringList &words)
    {
        ASSERT_TRUE(card->waitForAccess(0, "out 4 05", 5000));
        ASSERT_TRUE(card->waitForIrqPending(0, 5000));
        QStringList sequence;
        for (int i = 0; i < 8; ++i)
            sequence += words;
        EXPECT_EQ(accesses(), QStringList({"out 4 00", "in 4"}) + startSequence(sequence));

        const int received = blocks.size();
        card->queueStatus(0, {0x08, 0x0C});
        card->raiseInterrupt(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return blocks.size() == received + 1; }, 5000));

        card->clearAccesses(0);
        EXPECT_TRUE(device.stop());
        EXPECT_FALSE(card->irqPending(0));
        const QStringList stopped = accesses();
        EXPECT_EQ(stopped.count("out 4 05"), 0);
        EXPECT_EQ(stopped.mid(stopped.size() - 2), QStringList({"out 4 00", "in 4"}));
    }

    FakeAiowdm *card = nullptr;
    QVector<Block> blocks;
    bool inDeviceThread = true;
};

TEST_F(AccesIoTest, DriverOffersOneDevicePerCardAndKeepsThemAcrossRescans)
{
    AccesIoDriver driver;
    EXPECT_EQ(driver.name(), "ACCESIO");
    EXPECT_EQ(driver.description(), "Acces IO WDM ADC Driver");
    EXPECT_TRUE(driver.options().isEmpty());
    EXPECT_TRUE(driver.findType(IDevice::Adc).isEmpty());

    driver.findDevices();
    QVector<QSharedPointer<IDevice>> two = driver.findType(IDevice::Adc);
    ASSERT_EQ(two.size(), 2);
    for (const QSharedPointer<IDevice> &device : two) {
        EXPECT_EQ(device->name(), "ACCESIO-Adc");
        EXPECT_EQ(device->type(), IDevice::Adc);
        EXPECT_EQ(device->parent(), nullptr);
    }
    EXPECT_TRUE(driver.findType(IDevice::DiscreteIo).isEmpty());

    card->setCardCount(3);
    driver.findDevices();
    const QVector<QSharedPointer<IDevice>> three = driver.findType(IDevice::Adc);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], two[0]);
    EXPECT_EQ(three[1], two[1]);

    card->setCardCount(1);
    driver.findDevices();
    EXPECT_EQ(driver.findType(IDevice::Adc), QVector<QSharedPointer<IDevice>>{two[0]});
    // A dropped device stays usable while a caller holds it.
    EXPECT_EQ(two[1]->name(), "ACCESIO-Adc");

    card->setCardCount(0);
    driver.findDevices();
    EXPECT_TRUE(driver.findType(IDevice::Adc).isEmpty());
}

TEST_F(AccesIoTest, ChannelsAndBlockLength)
{
    AccesIoAdcDevice device(1);
    EXPECT_EQ(device.channelCount(), 16);
    EXPECT_EQ(device.channelName(0), "AI0");
    EXPECT_EQ(device.channelName(15), "AI15");
    EXPECT_EQ(device.sampleRate(), 100000.0);
    EXPECT_EQ(device.samplesPerChannel(), 0);

    EXPECT_FALSE(device.addChannel(16));
    EXPECT_FALSE(device.addChannel(-1));
    EXPECT_TRUE(device.addChannel(3));
    EXPECT_EQ(device.samplesPerChannel(), 2048);
    EXPECT_TRUE(device.addChannel(3));
    EXPECT_TRUE(device.addChannel(15));
    EXPECT_EQ(device.samplesPerChannel(), 682);

    EXPECT_FALSE(device.removeChannel(3));
    device.setSamplesPerChannel(10);
    EXPECT_EQ(device.samplesPerChannel(), 682);
}

TEST_F(AccesIoTest, SampleRateTakesTheDivisorsTheCardIsProgrammedWith)
{
    struct Case
    {
        int channels;
        double requested;
        int divisor1;
        int divisor2;
    };
    const Case cases[] = {
        {2, 1000.0, 2, 250},    // 2000 conversions/s: 500 ticks
        {1, 1e9, 2, 5},         // cut to 100000 conversions/s
        {16, 6250.0, 2, 5},     // 100000 conversions/s over 16 channels
        {1, 100.0, 40, 250},    // 10000 ticks: the second divisor must fit 8 bits
        {1, 16.0, 246, 254},    // the slowest clock
        {1, 1.0, 246, 254},     // raised to 16 conversions/s
        {3, 333.0, 4, 250},     // 1001 ticks
        {1, 3000.0, 2, 166},    // 333 ticks: the rate is the nearest the card gives
        {1, 1960.0, 3, 170},    // 510.2 ticks
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 channels at %2").arg(c.channels).arg(c.requested).toStdString());
        card->clearAccesses(0);
        AccesIoAdcDevice device(0);
        for (int channel = 0; channel < c.channels; ++channel)
            device.addChannel(channel);
        device.setSampleRate(c.requested);
        EXPECT_DOUBLE_EQ(device.sampleRate(), 1000000.0 / (c.divisor1 * c.divisor2) / c.channels);

        startAndWait(device);
        const QStringList log = accesses();
        EXPECT_TRUE(log.contains(QString::asprintf("out 9 %02X", c.divisor1)));
        EXPECT_TRUE(log.contains(QString::asprintf("out 10 %02X", c.divisor2)));
        EXPECT_TRUE(device.stop());
    }
}

TEST_F(AccesIoTest, SampleRateBeforeAnyChannelIsAProgrammingError)
{
    AccesIoAdcDevice device(0);
#ifdef QT_NO_DEBUG
    device.setSampleRate(1000.0);
    EXPECT_EQ(device.sampleRate(), 100000.0);
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(device.setSampleRate(1000.0), "Channels must be added before setting sample rate!");
#endif
}

TEST_F(AccesIoTest, StartProgramsTheCardAndStopStopsIt)
{
    struct Case
    {
        std::initializer_list<int> channels;
        QStringList sequence;
    };
    const Case cases[] = {
        // Fewer than four channels: the sequence is written eight times.
        {{3}, repeated(8, "outw 2 3030")},
        {{0, 5, 10, 15}, {"outw 2 0000", "outw 2 5050", "outw 2 A0A0", "outw 2 F0F0"}},
    };
    for (const Case &c : cases) {
        card->clearAccesses(0);
        std::unique_ptr<AccesIoAdcDevice> device = makeDevice(c.channels);
        startAndWait(*device);
        EXPECT_EQ(accesses(), startSequence(c.sequence));

        card->clearAccesses(0);
        EXPECT_TRUE(device->stop());
        EXPECT_FALSE(card->irqPending(0));
        const QStringList log = accesses();
        ASSERT_GE(log.size(), 3);
        EXPECT_EQ(log.first(), "abort");
        EXPECT_EQ(log.mid(log.size() - 2), QStringList({"out 4 00", "in 4"}));
    }
}

TEST_F(AccesIoTest, BusyCardIsPolledAtMostAHundredTimes)
{
    struct Case
    {
        std::vector<uint8_t> busy;
        int readings;
    };
    const Case cases[] = {
        {{0x10, 0x02, 0x12}, 4},
        {std::vector<uint8_t>(150, 0x10), 100},
    };
    for (const Case &c : cases) {
        card->reset(1);
        // The first status answers the read before the counters are loaded.
        card->queueStatus(0, {0x0C});
        card->queueStatus(0, c.busy);
        std::unique_ptr<AccesIoAdcDevice> device = makeDevice({1});
        startAndWait(*device);
        const QStringList log = accesses();
        const int loaded = log.indexOf("out 4 48");
        const int sequence = log.indexOf("outw 2 1010");
        ASSERT_GE(loaded, 0);
        EXPECT_EQ(log.mid(loaded + 1, sequence - loaded - 1), repeated(c.readings, "in 4"));
        EXPECT_TRUE(device->stop());
    }
}

TEST_F(AccesIoTest, FifoReadsBecomeVoltsPerChannelInTheDeviceThread)
{
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({0, 8});
    startAndWait(*device);

    // Half a FIFO, alternating channels 0 and 8, then nothing left.
    std::vector<uint16_t> words(2048);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = i % 2 ? 0x8000 : 0x0000;
    words[0] = 0x07FF;
    words[1] = 0x8800;
    words[2] = 0x0001;
    words[3] = 0x8FFF;
    card->queueFifo(0, words);
    card->queueStatus(0, {0x08, 0x0C});
    card->raiseInterrupt(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks.size() == 1; }, 5000));

    const Block block = blocks.first();
    ASSERT_EQ(block.size(), 16);
    ASSERT_EQ(block[0].size(), 1024);
    ASSERT_EQ(block[8].size(), 1024);
    EXPECT_EQ(block[0][0], 9.9951171875);
    EXPECT_EQ(block[8][0], -10.0);
    EXPECT_EQ(block[0][1], 10.0 / 2048);
    EXPECT_EQ(block[8][1], -10.0 / 2048);
    EXPECT_EQ(block[0][2], 0.0);
    for (int channel : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(block[channel].isEmpty()) << channel;

    // A full FIFO, then half of one, on one interrupt.
    card->queueStatus(0, {0x00, 0x08, 0x0C});
    card->raiseInterrupt(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks.size() == 3; }, 5000));
    EXPECT_EQ(blocks[1][0].size() + blocks[1][8].size(), 4096);
    EXPECT_EQ(blocks[2][0].size() + blocks[2][8].size(), 2048);
    EXPECT_EQ(accesses().filter("insw"), QStringList({"insw 0 2048", "insw 0 4096", "insw 0 2048"}));
    EXPECT_TRUE(inDeviceThread);
    EXPECT_TRUE(device->stop());
}

TEST_F(AccesIoTest, RawWordsConvertedToVolts)
{
    struct Case
    {
        quint16 word;
        int channel;
        double volts;
    };
    const Case cases[] = {
        {0x8800, 8, -10.0},         {0x07FF, 0, 9.9951171875}, {0xF000, 15, 0.0},
        {0x1FFF, 1, -0.0048828125}, {0x3801, 3, -9.9951171875}, {0x2001, 2, 0.0048828125},
        {0x4400, 4, 5.0},           {0x5C00, 5, -5.0},
    };
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({});
    QVector<quint16> words;
    for (const Case &c : cases)
        words.append(c.word);
    device->onInterrupt(words, words.size());
    ASSERT_EQ(blocks.size(), 1);
    for (const Case &c : cases) {
        ASSERT_EQ(blocks[0][c.channel].size(), 1) << c.word;
        EXPECT_EQ(blocks[0][c.channel][0], c.volts) << c.word;
    }

    // The length is cut to the words delivered.
    device->onInterrupt({0x1001, 0x1002}, 10);
    EXPECT_EQ(blocks[1][1], QVector<double>({10.0 / 2048, 20.0 / 2048}));
    device->onInterrupt({0x1001, 0x1002}, 1);
    EXPECT_EQ(blocks[2][1].size(), 1);
    device->onInterrupt({0x1001}, -1);
    EXPECT_EQ(blocks[3], Block(16));
}

TEST_F(AccesIoTest, StopWhileIdleReturnsAtOnce)
{
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({2});
    EXPECT_TRUE(device->stop());
    EXPECT_TRUE(device->stop());
    EXPECT_TRUE(accesses().isEmpty());

    // And after a run has ended.
    startAndWait(*device);
    EXPECT_TRUE(device->stop());
    const int afterRun = accesses().size();
    EXPECT_TRUE(device->stop());
    EXPECT_EQ(accesses().size(), afterRun);
    startAndWait(*device);
    EXPECT_EQ(accesses().count("out 4 05"), 2);
    EXPECT_TRUE(device->stop());
}

TEST_F(AccesIoTest, StartAndStopInQuickSuccessionNeverHang)
{
    // An abort that comes before the thread waits for the interrupt is lost;
    // stop must still get the thread back to idle, also after a second start
    // or a run that ended by itself. Most cycles let the run begin (the card's
    // counters are being programmed), so that stop meets it anywhere from
    // programming the card to waiting for the interrupt; each counts the card
    // starts it made.
    enum Cycle {
        StopAtOnce,
        SecondStart,
        RunEndsByItself,
        SecondStartThenRunEnds,
        NotWaitingForTheRun
    };
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({4, 5});
    int cardStarts = 0;
    // Starts made while a run was in progress, and runs begun again by one.
    int secondStarts = 0;
    int restarts = 0;
    for (int i = 0; i < 60; ++i) {
        const Cycle cycle = Cycle(i % 5);
        SCOPED_TRACE(i);
        card->clearAccesses(0);
        ASSERT_TRUE(device->start());
        if (cycle == NotWaitingForTheRun) {
            ASSERT_TRUE(device->start());
        } else {
            ASSERT_TRUE(card->waitForAccess(0, "out 11 74", 5000));
        }
        if (cycle == SecondStart || cycle == SecondStartThenRunEnds) {
            ASSERT_TRUE(device->start());
            ++secondStarts;
        }
        if (cycle == RunEndsByItself || cycle == SecondStartThenRunEnds) {
            ASSERT_TRUE(card->waitForIrqPending(0, 5000));
            card->failWait(0);
        }
        if (cycle == SecondStartThenRunEnds) {
            // The start made during the run begins a new one.
            ASSERT_TRUE(QTest::qWaitFor([&] { return accesses().count("out 11 74") == 2; }, 5000));
        }
        ASSERT_TRUE(device->stop());
        ASSERT_FALSE(card->irqPending(0));

        // A run once begun programs the card to the end.
        const int starts = accesses().count("out 4 05");
        if (cycle == NotWaitingForTheRun)
            EXPECT_LE(starts, 1);
        else
            EXPECT_EQ(starts, cycle == SecondStartThenRunEnds ? 2 : 1);
        cardStarts += starts;
        restarts += cycle == NotWaitingForTheRun ? 0 : starts - 1;
    }
    EXPECT_GE(cardStarts, 60);
    EXPECT_EQ(secondStarts, 24);
    EXPECT_EQ(restarts, 12);
    // Each such wait failed, whether or not stop's abort reached it too.
    EXPECT_EQ(card->failedWaits(0), 24);
}

TEST_F(AccesIoTest, AStartDuringARunThatEndsByItselfBeginsANewRun)
{
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({1});
    startAndWait(*device);

    // A start while sampling leaves the running channel list alone.
    ASSERT_TRUE(device->addChannel(2));
    card->clearAccesses(0);
    ASSERT_TRUE(device->start());
    card->queueStatus(0, {0x08, 0x0C});
    card->raiseInterrupt(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks.size() == 1; }, 5000));
    ASSERT_TRUE(card->waitForIrqPending(0, 5000));
    EXPECT_EQ(accesses(), QStringList({"in 4", "insw 0 2048", "in 4", "wait"}));

    // The interrupt wait fails: the run ends, and the start made meanwhile
    // programs both channels.
    card->clearAccesses(0);
    card->failWait(0);
    expectNewRunThenIdle(*device, {"outw 2 1010", "outw 2 2020"});
}

TEST_F(AccesIoTest, AStartAfterAFailedInterruptWaitIsNotLost)
{
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({1});
    startAndWait(*device);

    // The wait fails; the thread is held at the write that stops the card,
    // before it goes idle, and the start lands there.
    card->clearAccesses(0);
    card->holdWrite(0, "out 4 00", true);
    card->failWait(0);
    ASSERT_TRUE(card->waitForAccess(0, "out 4 00", 5000));
    ASSERT_TRUE(device->addChannel(3));
    ASSERT_TRUE(device->start());
    card->holdWrite(0, "out 4 00", false);
    expectNewRunThenIdle(*device, {"outw 2 1010", "outw 2 3030"});
}

TEST_F(AccesIoTest, StopRepeatsAnAbortThatCameBeforeTheWait)
{
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({6});
    card->holdWaitEntry(0, true);
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(card->waitForAccess(0, "wait", 5000));

    std::future<bool> stopped = std::async(std::launch::async, [&] { return device->stop(); });
    ASSERT_TRUE(card->waitForAccess(0, "abort", 5000));
    card->holdWaitEntry(0, false);
    const bool returned = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "stop() waits for a thread its abort never reached";
    if (!returned)
        card->raiseInterrupt(0);
    EXPECT_TRUE(stopped.get());
    EXPECT_FALSE(card->irqPending(0));
}

TEST_F(AccesIoTest, FailedInterruptWaitEndsTheRun)
{
    LogCapture log;
    card->setCardCount(0);
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({1});
    ASSERT_TRUE(device->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Acces I/O Thread Stopped!"); }, 5000));
    EXPECT_TRUE(device->stop());
    const QStringList accessed = accesses();
    EXPECT_EQ(accessed.count("wait"), 1);
    EXPECT_EQ(accessed.mid(accessed.indexOf("wait")), QStringList({"wait", "out 4 00", "in 4"}));
}

TEST_F(AccesIoTest, DestroyingTheDeviceEndsItsThread)
{
    LogCapture log;
    {
        std::unique_ptr<AccesIoAdcDevice> idle = makeDevice({1});
    }
    EXPECT_EQ(log.messages().count("Acces IO Acquisition Thread Exiting!"), 1);

    // While sampling, with a block still queued for the device.
    std::unique_ptr<AccesIoAdcDevice> device = makeDevice({1});
    startAndWait(*device);
    card->queueStatus(0, {0x08, 0x0C});
    card->raiseInterrupt(0);
    // Events are not processed meanwhile: the block stays queued.
    ASSERT_TRUE(card->waitForAccess(0, "insw 0 2048", 5000));
    device.reset();
    EXPECT_FALSE(card->irqPending(0));
    EXPECT_EQ(log.messages().count("Acces IO Acquisition Thread Exiting!"), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(blocks.isEmpty());
}

} // namespace
