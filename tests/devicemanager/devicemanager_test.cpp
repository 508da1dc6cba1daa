/*
 * Runs the process-wide device manager against fake drivers and devices, then checks the device
 * signals on their own across threads. One fake driver is registered while the program loads and
 * the fixture adds more by name; a scan makes a driver create its devices, which the tests then
 * fetch by type. Drivers note their scans in a shared journal, so the order and number of scans
 * can be compared. Since registered drivers stay from test to test, a scan also reaches those of
 * earlier tests, and results are filtered by name before they are compared.
 */
#include "devicemanager/devicemanager.h"
#include "devicemanager/driverregistration.h"
#include "devicemanager/idevice.h"
#include "devicemanager/idriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <memory>

using Veltrane::Common::DeviceManager;
using Veltrane::Common::DriverRegistration;
using Veltrane::Common::IAdcDevice;
using Veltrane::Common::IDevice;
using Veltrane::Common::IDiscreteIoDevice;
using Veltrane::Common::IDriver;

namespace {

// Answers fixed values and ignores its setters. Starting it produces no samples; they come only
// from deliver(), so a test decides when the signal is emitted.
class FakeAdc : public IAdcDevice
{
public:
    explicit FakeAdc(QString name) : m_name(std::move(name)) {}

    QString name() const override { return m_name; }
    Type type() const override { return Adc; }
    int channelCount() const override { return 2; }
    QString channelName(int channel) const override { return QStringLiteral("AI%1").arg(channel); }
    double sampleRate() const override { return 1000.0; }
    void setSampleRate(double) override {}
    int samplesPerChannel() const override { return 3; }
    void setSamplesPerChannel(int) override {}
    bool addChannel(int) override { return true; }
    bool removeChannel(int) override { return false; }
    bool start() override { return true; }
    bool stop() override { return true; }

    // The two channels differ in length, three samples and one, so a listener that compares the
    // whole block also checks that the row lengths arrive intact.
    void deliver() { emit onSamples({{0.5, 1.0, 1.5}, {-2.0}}); }

private:
    QString m_name;
};

class FakeIo : public IDiscreteIoDevice
{
public:
    explicit FakeIo(QString name) : m_name(std::move(name)) {}

    QString name() const override { return m_name; }
    Type type() const override { return DiscreteIo; }
    int numOfInputs() const override { return 0; }
    int numOfOutputs() const override { return 1; }
    int numOfIo() const override { return 1; }
    QString ioName(int) const override { return QStringLiteral("line0"); }
    bool isIoOutput(int) const override { return true; }
    bool ioValue(int) const override { return m_value; }
    void setIoValue(int line, bool value) override
    {
        m_value = value;
        emit changed(this, line);
    }
    double sampleRate() const override { return 0.0; }
    void setSampleRate(double) override {}
    void setChannelWaveform(int, QVector<unsigned char>) override {}
    bool start() override { return false; }
    bool stop() override { return true; }

private:
    QString m_name;
    bool m_value = false;
};

// Offers one ADC device and one discrete device, made by its first scan.
class FakeDriver : public IDriver
{
public:
    // The journal is borrowed, not owned, and may be null; if given, it must live as long as the
    // driver can be scanned.
    FakeDriver(QString name, QStringList *journal) : m_name(std::move(name)), m_journal(journal) {}

    QString name() const override { return m_name; }
    QString description() const override { return QStringLiteral("Fake Driver"); }
    void findDevices() override
    {
        if (m_journal)
            m_journal->append(QStringLiteral("scan ") + m_name);
        // Devices are made once and kept, so a second scan adds no duplicates and pointers fetched
        // earlier still refer to the same objects. Before the first scan the list is empty and
        // findType() finds nothing.
        if (m_devices.isEmpty()) {
            m_devices << QSharedPointer<IDevice>(new FakeAdc(m_name + QStringLiteral("/adc")))
                      << QSharedPointer<IDevice>(new FakeIo(m_name + QStringLiteral("/io")));
        }
    }
    QVector<QSharedPointer<IDevice>> findType(IDevice::Type type) override
    {
        QVector<QSharedPointer<IDevice>> result;
        // The method is not const, so looping over the member directly could make the shared
        // vector detach and copy itself; qAsConst prevents that.
        for (const QSharedPointer<IDevice> &device : qAsConst(m_devices)) {
            if (device->type() == type)
                result << device;
        }
        return result;
    }
    void createDevice(const QString &, const QString &, const QString &) const override {}
    QList<Veltrane::Common::IDriverOption *> options() const override { return {}; }

private:
    QString m_name;
    QStringList *m_journal;
    QVector<QSharedPointer<IDevice>> m_devices;
};

// Registered while the test program loads, as the library's drivers are.
void registerStaticDriver()
{
    // A function-local static is built on the first call, so the driver exists before the manager
    // gets its address. It gets no journal because the fixture's list is defined further down, and
    // dynamic initialisation within one file follows the order of definition.
    static FakeDriver driver(QStringLiteral("static-driver"), nullptr);
    DeviceManager::instance()->registerDriver(&driver);
}
const DriverRegistration staticRegistration(registerStaticDriver, "FakeDriver");

// The names of the devices from drivers whose name begins with prefix.
QStringList namesWithPrefix(const QVector<QSharedPointer<IDevice>> &devices, const QString &prefix)
{
    // Keeps the order of the input, so comparing the result with a list checks the order as well
    // as the names.
    QStringList names;
    for (const QSharedPointer<IDevice> &device : devices) {
        if (device->name().startsWith(prefix))
            names << device->name();
    }
    return names;
}

// The manager is one per process and only grows: every test uses names of its
// own, and the drivers and their journal outlive the test that made them.
class DeviceManagerTest : public ::testing::Test
{
protected:
    // Only the journal starts afresh. Drivers of earlier tests remain registered and write to it
    // again on the next scan.
    void SetUp() override { journal.clear(); }

    FakeDriver *add(const QString &name)
    {
        // The vector owns the driver before the manager sees it. When the vector grows it moves
        // the unique_ptrs, not the drivers, so the raw addresses held by the manager and the tests
        // stay valid.
        drivers.emplace_back(new FakeDriver(name, &journal));
        EXPECT_TRUE(DeviceManager::instance()->registerDriver(drivers.back().get()));
        return drivers.back().get();
    }

    // Static because the test framework builds a new fixture object for each test, while the
    // registered pointers must outlast that object.
    static std::vector<std::unique_ptr<FakeDriver>> drivers;
    static QStringList journal;
};

std::vector<std::unique_ptr<FakeDriver>> DeviceManagerTest::drivers;
QStringList DeviceManagerTest::journal;

} // namespace

TEST_F(DeviceManagerTest, OneInstanceForEveryThread)
{
    DeviceManager *fromThread = nullptr;
    std::unique_ptr<QThread> thread(QThread::create([&] { fromThread = DeviceManager::instance(); }));
    thread->start();
    // wait() returns only once the lambda has finished, so fromThread can be read here without a
    // lock.
    thread->wait();
    EXPECT_EQ(fromThread, DeviceManager::instance());
    EXPECT_EQ(DeviceManager::instance()->parent(), nullptr);
}

TEST_F(DeviceManagerTest, DriverRegisteredWhileLoadingIsScanned)
{
    DeviceManager::instance()->scanForDevices();
    EXPECT_EQ(namesWithPrefix(DeviceManager::instance()->findType(IDevice::Adc), "static-driver"),
              QStringList({"static-driver/adc"}));
}

TEST_F(DeviceManagerTest, ScansAndGathersInDriverNameOrder)
{
    // Added in an order that is not alphabetical, so plain registration order (zulu, alpha, mike)
    // could not pass for name order.
    add(QStringLiteral("order-zulu"));
    add(QStringLiteral("order-alpha"));
    add(QStringLiteral("order-mike"));
    DeviceManager *manager = DeviceManager::instance();

    // Registering alone must not scan: the new drivers have no devices yet.
    EXPECT_TRUE(namesWithPrefix(manager->findType(IDevice::Adc), "order-").isEmpty());

    manager->scanForDevices();
    // The filter drops the entries of drivers left over from other tests, which share this journal
    // and the same scan.
    EXPECT_EQ(journal.filter("order-"),
              QStringList({"scan order-alpha", "scan order-mike", "scan order-zulu"}));
    EXPECT_EQ(namesWithPrefix(manager->findType(IDevice::Adc), "order-"),
              QStringList({"order-alpha/adc", "order-mike/adc", "order-zulu/adc"}));
    EXPECT_EQ(namesWithPrefix(manager->findType(IDevice::DiscreteIo), "order-"),
              QStringList({"order-alpha/io", "order-mike/io", "order-zulu/io"}));
    // No fake device reports Unknown, so this result is checked whole, without a name filter.
    EXPECT_TRUE(manager->findType(IDevice::Unknown).isEmpty());
}

TEST_F(DeviceManagerTest, ADriverOfTheSameNameReplacesTheFirst)
{
    FakeDriver *first = add(QStringLiteral("replaced"));
    // A QPointer turns null when its object is destroyed. The last check uses it to show that
    // replacing a driver does not delete it; the fixture still owns it.
    QPointer<FakeDriver> firstAlive(first);
    DeviceManager::instance()->scanForDevices();
    ASSERT_EQ(journal.filter("replaced").size(), 1);

    FakeDriver *second = add(QStringLiteral("replaced"));
    // Without this the entry of the first scan would still be counted. One entry afterwards means
    // that just one of the two drivers was scanned, but not which, as both write the same name.
    journal.clear();
    DeviceManager::instance()->scanForDevices();
    EXPECT_EQ(journal.filter("replaced"), QStringList({"scan replaced"}));

    // Only the second driver's devices: it made its own on its first scan.
    const QVector<QSharedPointer<IDevice>> devices = DeviceManager::instance()->findType(IDevice::Adc);
    // Devices of both drivers are called "replaced/adc", so they are told apart by pointer. One
    // from the second driver adds 1 and one from elsewhere adds 100: only the new one gives 1,
    // only the old one 100, both together 101, none 0.
    int fromSecond = 0;
    for (const QSharedPointer<IDevice> &device : devices) {
        if (device->name() == "replaced/adc")
            fromSecond += second->findType(IDevice::Adc).contains(device) ? 1 : 100;
    }
    EXPECT_EQ(fromSecond, 1);
    EXPECT_TRUE(firstAlive);
}

TEST_F(DeviceManagerTest, NullDriverIsRefused)
{
#ifdef QT_NO_DEBUG
    EXPECT_FALSE(DeviceManager::instance()->registerDriver(nullptr));
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The statement runs in a child process whose error output is matched against the text. The
    // "threadsafe" style starts the test program anew for that child, as a bare fork is unreliable
    // once a process has used threads.
    EXPECT_DEATH(DeviceManager::instance()->registerDriver(nullptr), "Bad driver supplied!");
#endif
}

TEST(DeviceTest, SignalsReachListenersInOtherThreadsThroughTheInterfaces)
{
    QThread worker;
    QObject context;
    // Queued lambdas run in the thread their context object belongs to, so this move is what sends
    // them to the worker.
    context.moveToThread(&worker);
    worker.start();

    FakeAdc adc(QStringLiteral("adc"));
    FakeIo io(QStringLiteral("io"));
    QAtomicInt received;
    QVector<QVector<double>> samples;
    int line = -1;
    IAdcDevice *adcInterface = &adc;
    IDiscreteIoDevice *ioInterface = &io;
    // Connected through the interface type, not the fake. A queued call stores copies of its
    // arguments, so the block built in deliver() may be gone before the lambda runs.
    QObject::connect(adcInterface, &IAdcDevice::onSamples, &context,
                     [&](QVector<QVector<double>> block) {
                         samples = block;
                         // Counted last, after the plain variable is written. Once the main
                         // thread's acquire load sees 2, the values of samples and line are
                         // visible to it too.
                         received.fetchAndAddOrdered(1);
                     }, Qt::QueuedConnection);
    QObject::connect(ioInterface, &IDiscreteIoDevice::changed, &context,
                     [&](IDiscreteIoDevice *device, int num) {
                         EXPECT_EQ(device, ioInterface);
                         line = num;
                         received.fetchAndAddOrdered(1);
                     }, Qt::QueuedConnection);

    adc.deliver();
    io.setIoValue(5, true);

    QElapsedTimer timer;
    timer.start();
    // Gives up after five seconds, so a lost signal fails the count check below instead of hanging
    // the program.
    while (received.loadAcquire() < 2 && timer.elapsed() < 5000)
        QThread::msleep(1);
    worker.quit();
    // Once the worker has ended, no lambda can touch the locals it captured by reference, and
    // context can be destroyed from this thread.
    worker.wait();

    ASSERT_EQ(received.loadAcquire(), 2);
    EXPECT_EQ(samples, QVector<QVector<double>>({{0.5, 1.0, 1.5}, {-2.0}}));
    EXPECT_EQ(line, 5);
}
