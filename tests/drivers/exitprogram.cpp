// A program that uses the device layer as an application would and returns
// from main() while its devices sample: after main() the drivers must leave
// their devices, threads and tasks alone. driver_tests runs it as a child
// process on the full fakes and reads what it prints.

#include "drivertest.h"
#include "support/lsansuppressions.h"

#include "devicemanager/devicemanager.h"
#include "devicemanager/idevice.h"

#include <QCoreApplication>

#include <cstdio>
#include <dlfcn.h>

using Veltrane::Common::DeviceManager;
using Veltrane::Common::IAdcDevice;
using Veltrane::Common::IDevice;

namespace {

// Whether libnicaiu is loaded in this process, without loading it.
bool nicaiuLoaded()
{
    void *handle = dlopen("libnicaiu.so", RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // The drivers registered themselves when the library loaded.
    std::printf("nicaiu before the first scan: %s\n", nicaiuLoaded() ? "loaded" : "not loaded");
    DeviceManager *manager = DeviceManager::instance();
    manager->scanForDevices();
    std::printf("nicaiu after the first scan: %s\n", nicaiuLoaded() ? "loaded" : "not loaded");

    FakeAiowdm *card = Veltrane::Test::fakeAiowdm();
    FakeNicaiu *daq = Veltrane::Test::fakeNicaiu();
    if (!card || !daq)
        return 2;
    card->reset(1);
    daq->reset();
    daq->addDevice("Dev1", "USB-6353", "Dev1/ai0, Dev1/ai1");
    manager->scanForDevices();

    for (const QSharedPointer<IDevice> &device : manager->findType(IDevice::Adc)) {
        auto *adc = qobject_cast<IAdcDevice *>(device.data());
        if (!adc)
            return 3;
        adc->addChannel(0);
        adc->setSampleRate(1000.0);
        adc->setSamplesPerChannel(100);
        std::printf("%s started: %s\n", qPrintable(adc->name()), adc->start() ? "yes" : "no");
    }
    std::printf("card waits for its interrupt: %s\n",
                card->waitForIrqPending(0, 10000) ? "yes" : "no");
    std::fflush(stdout);

    card->echoAccesses(true);
    daq->echoCalls(true);
    std::fprintf(stderr, "main returns\n");
    return 0;
}
