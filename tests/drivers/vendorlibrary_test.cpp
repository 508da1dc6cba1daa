/*
 * Checks that both drivers reach the program through the device manager, and that bindings, scans
 * and devices fail quietly when a vendor library is absent or lacks an entry point. The
 * registration test needs both simulated libraries complete, while the fixture insists on the
 * "partial" or "absent" mode, so the two groups need separate runs. In partial mode the simulation
 * still offers hardware and logs its use, which lets the tests show that an incomplete library is
 * not called at all.
 */
#include "drivertest.h"

#include "devicemanager/devicemanager.h"
#include "devicemanager/drivers/accesio/accesioadcdevice.h"
#include "devicemanager/drivers/accesio/aiowdmlibrary.h"
#include "devicemanager/drivers/nidaq/nidaqadcdevice.h"
#include "devicemanager/drivers/nidaq/nidaqdiscreteiodevice.h"
#include "devicemanager/drivers/nidaq/nidaqmxlibrary.h"

#include <gtest/gtest.h>

using Veltrane::Common::AccesIoAdcDevice;
using Veltrane::Common::AiowdmLibrary;
using Veltrane::Common::DeviceManager;
using Veltrane::Common::IDevice;
using Veltrane::Common::NiDaqAdcDevice;
using Veltrane::Common::NiDaqDiscreteIoDevice;
using Veltrane::Common::NiDaqmxLibrary;
using Veltrane::Test::fakeVendorMode;

namespace {

// Keeps the order of the manager's list, which the registration test compares.
QStringList names(const QVector<QSharedPointer<IDevice>> &devices)
{
    QStringList list;
    for (const QSharedPointer<IDevice> &device : devices)
        list << device->name();
    return list;
}

// Both drivers register themselves when the library loads.
TEST(DriverRegistration, ManagerFindsAccesIoDevicesBeforeNiDaqDevices)
{
    FakeAiowdm *card = Veltrane::Test::fakeAiowdm();
    FakeNicaiu *daq = Veltrane::Test::fakeNicaiu();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(daq, nullptr);
    card->reset(1);
    daq->reset();
    daq->addDevice("Dev1", "USB-6255", "Dev1/ai0");

    // The manager is shared by the whole process, so devices found here stay in it until a later
    // scan drops them.
    DeviceManager *manager = DeviceManager::instance();
    manager->scanForDevices();
    EXPECT_EQ(names(manager->findType(IDevice::Adc)), QStringList({"ACCESIO-Adc", "Dev1"}));
    EXPECT_EQ(names(manager->findType(IDevice::DiscreteIo)), QStringList({"Dev1"}));

    // Unplugged, the drivers let their devices go.
    card->setCardCount(0);
    daq->removeDevice("Dev1");
    manager->scanForDevices();
    EXPECT_TRUE(manager->findType(IDevice::Adc).isEmpty());
    EXPECT_TRUE(manager->findType(IDevice::DiscreteIo).isEmpty());
}

// Run with the fake libraries absent, or each lacking one entry point.
class VendorLibraryMissing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fakeVendorMode() == "partial" || fakeVendorMode() == "absent");
        // A partial library still simulates hardware the drivers must not see.
        card = Veltrane::Test::fakeAiowdm();
        daq = Veltrane::Test::fakeNicaiu();
        // A partial library can still be loaded and hands out its test control; an absent one
        // gives null, so later uses check the pointer.
        EXPECT_EQ(card != nullptr, fakeVendorMode() == "partial");
        EXPECT_EQ(daq != nullptr, fakeVendorMode() == "partial");
        if (card)
            card->reset(2);
        if (daq) {
            daq->reset();
            daq->addDevice("Dev1", "USB-6353", "Dev1/ai0, Dev1/ai1");
        }
    }

    FakeAiowdm *card = nullptr;
    FakeNicaiu *daq = nullptr;
};

TEST_F(VendorLibraryMissing, BindingsStayEmptyAndAnswerTheMissingStatus)
{
    AiowdmLibrary aiowdm;
    // Binding is all or nothing: one missing entry point makes the load fail, even though the
    // others are there.
    EXPECT_FALSE(aiowdm.loadLibrary());
    EXPECT_FALSE(aiowdm.isBound());
    // This returns a count and not a status, so an unbound library answers zero cards instead of
    // the error code.
    EXPECT_EQ(aiowdm.getNumCards(), 0u);
    EXPECT_EQ(aiowdm.waitForIrq(0), 43605u);
    EXPECT_EQ(aiowdm.abortRequest(0), 43605u);
    EXPECT_EQ(aiowdm.relInPortB(0, 4), 43605u);
    EXPECT_EQ(aiowdm.relOutPortB(0, 4, 0), 43605u);
    EXPECT_EQ(aiowdm.relInPort(0, 2), 43605u);
    EXPECT_EQ(aiowdm.relOutPort(0, 2, 0), 43605u);
    unsigned short word = 0;
    EXPECT_EQ(aiowdm.relInsw(0, 0, 1, &word), 43605u);

    NiDaqmxLibrary nidaqmx;
    EXPECT_FALSE(nidaqmx.loadLibrary());
    EXPECT_FALSE(nidaqmx.isBound());
    EXPECT_EQ(nidaqmx.getSysDevNames(nullptr, 0), -201233);
    NiDaqmxLibrary::TaskHandle task = nullptr;
    EXPECT_EQ(nidaqmx.createTask("", &task), -201233);
    // No library has filled in this handle, so the answer has to come from the binding itself.
    EXPECT_EQ(nidaqmx.startTask(task), -201233);
    EXPECT_EQ(nidaqmx.getDevAIPhysicalChans("Dev1", nullptr, 0), -201233);
    if (daq) {
        // Entry points the partial library does have would show up in this log if the binding used
        // them.
        EXPECT_TRUE(daq->calls().empty());
    }
}

TEST_F(VendorLibraryMissing, DriversFindNothing)
{
    DeviceManager *manager = DeviceManager::instance();
    manager->scanForDevices();
    // The second scan checks that a failed load is harmless when the drivers are asked again.
    manager->scanForDevices();
    EXPECT_TRUE(manager->findType(IDevice::Adc).isEmpty());
    EXPECT_TRUE(manager->findType(IDevice::DiscreteIo).isEmpty());
}

TEST_F(VendorLibraryMissing, DevicesMadeAnywayFailToStart)
{
    AccesIoAdcDevice accesIo(0);
    // This device accepts a channel without its library, unlike the NI-DAQmx one below, whose
    // channel list comes from the library and is empty here.
    EXPECT_TRUE(accesIo.addChannel(0));
    accesIo.setSampleRate(1000.0);
    EXPECT_FALSE(accesIo.start());
    EXPECT_TRUE(accesIo.stop());

    NiDaqAdcDevice adc("Dev1");
    EXPECT_EQ(adc.channelCount(), 0);
    EXPECT_FALSE(adc.addChannel(0));
    adc.setSamplesPerChannel(10);
    EXPECT_FALSE(adc.start());
    EXPECT_TRUE(adc.stop());

    NiDaqDiscreteIoDevice discrete("Dev1");
    // Rate and waveform are valid, so the refusal to start comes from the missing library and not
    // from the settings.
    discrete.setSampleRate(100.0);
    discrete.setChannelWaveform(0, {1, 0});
    EXPECT_FALSE(discrete.start());
    EXPECT_TRUE(discrete.stop());
    EXPECT_FALSE(discrete.ioValue(0));
    // Returns nothing to check: it has to come back without a crash and leave the log below empty.
    discrete.setIoValue(0, true);

    if (card) {
        EXPECT_TRUE(card->accesses(0).empty());
    }
    if (daq) {
        EXPECT_TRUE(daq->calls().empty());
    }
}

} // namespace
