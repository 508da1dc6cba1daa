/*
 * Checks which signals DehydratorModel emits, and in which order, as statuses reach it. The
 * fixture connects a recorder to the model before a test body runs, and each test compares the
 * recorded text with an expected list, clearing the recorder between steps. Some tests hand a
 * status straight to the model; others add the client service and let the fake server answer the
 * read of the current status and push to the stream. The model belongs to the shared appData, so
 * the teardown must cut the recorder off before the streams stop.
 */
#include "signalrecorder.h"

#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "state/dehydratormodel.h"
#include "support/clienttest.h"

#include "nv-dehydrator.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Dehydrator = Veltrane::Norvastile::Proto::Dehydrator;

namespace {

const std::string statusPath = ClientTest::path("Dehydrator", "GetStatus");
const std::string currentPath = ClientTest::path("Dehydrator", "GetCurrentStatus");
// An entry is the signal's name with its argument in brackets; this signal has no argument, so the
// brackets stay empty.
const QString received = QStringLiteral("statusReceived()");

// The twenty change signals in the order they go out.
const char *const changeSignals[] = {
    "connectedChanged",         "systemStatusChanged",        "compressorChanged",
    "fanChanged",               "heaterChanged",              "totalAlarmChanged",
    "maintenanceRequiredChanged", "highLastRuntimeChanged",   "highTemperatureChanged",
    "highHumidityChanged",      "lowOutletPressureChanged",   "highOutletPressureChanged",
    "highFlowChanged",          "outletPressureChanged",      "tankPressureChanged",
    "humidityChanged",          "flowChanged",                "temperatureChanged",
    "runtimeChanged",           "lastRuntimeChanged",
};

void watchAll(SignalRecorder &r, DehydratorModel *m)
{
// One macro argument gives both the member pointer and the recorded name, so the two can't drift
// apart.
#define WATCH(signal) r.watch(m, &DehydratorModel::signal, #signal)
    WATCH(statusReceived);
    WATCH(connectedChanged);
    WATCH(systemStatusChanged);
    WATCH(compressorChanged);
    WATCH(fanChanged);
    WATCH(heaterChanged);
    WATCH(totalAlarmChanged);
    WATCH(maintenanceRequiredChanged);
    WATCH(highLastRuntimeChanged);
    WATCH(highTemperatureChanged);
    WATCH(highHumidityChanged);
    WATCH(lowOutletPressureChanged);
    WATCH(highOutletPressureChanged);
    WATCH(highFlowChanged);
    WATCH(outletPressureChanged);
    WATCH(tankPressureChanged);
    WATCH(humidityChanged);
    WATCH(flowChanged);
    WATCH(temperatureChanged);
    WATCH(runtimeChanged);
    WATCH(lastRuntimeChanged);
#undef WATCH
}

// Every field set, each flag true and each value distinct.
Dehydrator::Status fullStatus()
{
    Dehydrator::Status s;
    s.set_connected(true);
    s.set_system(true);
    s.set_compressor(true);
    s.set_fan(true);
    s.set_heater(true);
    s.set_totalalarm(true);
    s.set_maintrequired(true);
    s.set_highlastruntime(true);
    s.set_hightemperature(true);
    s.set_highhumidity(true);
    s.set_lowoutletpressure(true);
    s.set_highoutletpressure(true);
    s.set_highflow(true);
    // The numbers rise in the order of the last seven names in changeSignals, so a value sent with
    // the wrong signal shows up as a wrong number.
    s.set_outletpressure(1.5);
    s.set_tankpressure(2.5);
    s.set_humidity(3.5);
    s.set_flow(4.5);
    s.set_temperature(5.5);
    s.set_runtime(6.5);
    s.set_lastruntime(7.5);
    return s;
}

// Builds the entries expected when all twenty values are announced. The first 13 names are flags
// and share one value; the other seven take theirs from the list, which therefore needs seven
// entries. Index 13, for example, reads values.at(0) and gives "outletPressureChanged(1.5)".
QStringList allChanges(bool flags, const QStringList &values)
{
    QStringList entries;
    for (int i = 0; i < 20; ++i) {
        const QString arg = i < 13 ? (flags ? QStringLiteral("true") : QStringLiteral("false"))
                                   : values.at(i - 13);
        entries << QStringLiteral("%1(%2)").arg(QLatin1String(changeSignals[i]), arg);
    }
    return entries;
}

class DehydratorModelTest : public ClientTest
{
protected:
    DehydratorModelTest() : model(appData->dehydratorModel().data())
    {
        watchAll(recorder, model);
        fake.eventStream(statusPath);
    }

    ~DehydratorModelTest() override
    {
        // The recorder is a member of this class and is destroyed before the base class and its
        // appData. The null arguments drop every connection from the model's signals, whoever made
        // it.
        QObject::disconnect(model, nullptr, nullptr, nullptr); // the recorder goes first
        appData->channel()->stopAsyncStreams();
    }

    DehydratorModel *model;
    SignalRecorder recorder;
};

} // namespace

TEST_F(DehydratorModelTest, OnlyChangedValuesAreAnnounced)
{
    // Twenty change signals and statusReceived. A signal added to the model fails here until
    // watchAll and the expected lists know it.
    EXPECT_EQ(declaredSignalCount(DehydratorModel::staticMetaObject), 21);
    EXPECT_EQ(recorder.watched(), 21);

    // A default status equals what the model starts with, so no change signal goes out, yet
    // statusReceived still does.
    model->onStatus(Dehydrator::Status());
    EXPECT_EQ(recorder.entries(), QStringList({received}));

    recorder.clear();
    Dehydrator::Status s;
    s.set_humidity(42.5);
    model->onStatus(s);
    EXPECT_EQ(recorder.entries(), QStringList({"humidityChanged(42.5)", received}));
    EXPECT_EQ(model->status().humidity(), 42.5);

    recorder.clear();
    // Humidity goes from 42.5 to 3.5 and the other fields leave their defaults, so all twenty
    // change.
    model->onStatus(fullStatus());
    QStringList expected = allChanges(true, {"1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5"});
    expected << received;
    EXPECT_EQ(recorder.entries(), expected);

    // NaN differs from everything, itself included.
    recorder.clear();
    Dehydrator::Status nan = fullStatus();
    nan.set_outletpressure(std::numeric_limits<double>::quiet_NaN());
    model->onStatus(nan);
    model->onStatus(nan);
    // The first call goes from 1.5 to NaN, the second from NaN to NaN. Two calls with two signals
    // each make four entries, which rules out any further change signal.
    EXPECT_EQ(recorder.only({"outletPressureChanged"}).size(), 2);
    EXPECT_EQ(recorder.only({"statusReceived"}).size(), 2);
    EXPECT_EQ(recorder.entries().size(), 4);
}

TEST_F(DehydratorModelTest, StreamsStartReadsTheCurrentStatusAndFollowsTheStream)
{
    addService<DehydratorClientService>();
    Dehydrator::Status current = fullStatus();
    // With one flag unlike the others, a mix-up between the fan and another flag becomes visible.
    current.set_fan(false);
    fake.reply(currentPath, current);
    ASSERT_TRUE(connectAndWait());
    // A restart is a stop followed by a start, and both leave entries in the recorder.
    appData->channel()->restartAsyncStreams();
    // readStatus converts to true when the read of the current status failed.
    EXPECT_FALSE(model->readStatus());

    // The stop of the restart found the default: only statusReceived.
    QStringList expected{received};
    QStringList changes = allChanges(true, {"1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5"});
    // Index 3 is the fan. Unlike onStatus, the read at the start announces every value, even one
    // equal to what the model held.
    changes[3] = QStringLiteral("fanChanged(false)"); // announced though unchanged
    expected << changes << received;
    EXPECT_EQ(recorder.entries(), expected);

    // The stream, queued to this thread.
    ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));
    recorder.clear();
    // Copied from the current status, so just two fields differ: the fan goes from false to true
    // and the flow from 4.5 to 9.
    Dehydrator::Status next = current;
    next.set_fan(true);
    next.set_flow(9);
    fake.push(statusPath, next);
    // statusReceived comes last, so once it is recorded the change signals before it are recorded
    // too.
    ASSERT_TRUE(waitUntil([&] { return recorder.only({"statusReceived"}).size() == 1; }));
    EXPECT_EQ(recorder.entries(), QStringList({"fanChanged(true)", "flowChanged(9)", received}));

    // The stop falls back to the default with every value that was set.
    recorder.clear();
    appData->channel()->stopAsyncStreams();
    expected = allChanges(false, {"0", "0", "0", "0", "0", "0", "0"});
    expected << received;
    EXPECT_EQ(recorder.entries(), expected);
    EXPECT_FALSE(model->status().connected());
    // A stop is not a failed read, so it leaves no error behind.
    EXPECT_FALSE(model->readStatus());
}

TEST_F(DehydratorModelTest, FailedCurrentStatusAnnouncesTheDefault)
{
    addService<DehydratorClientService>();
    fake.fail(currentPath, grpc::StatusCode::UNAVAILABLE, "no dehydrator");
    ASSERT_TRUE(connectAndWait());
    // A plain start, not a restart: there is no stop first, and so no statusReceived ahead of the
    // changes.
    appData->channel()->startAsyncStreams();
    QStringList expected = allChanges(false, {"0", "0", "0", "0", "0", "0", "0"});
    expected << received;
    EXPECT_EQ(recorder.entries(), expected);
    // The default stands for nothing known, with the reason.
    EXPECT_EQ(model->readStatus().message(), QStringLiteral("no dehydrator"));

    // The stream's first status is the controller's: the reason goes.
    ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));
    // This status holds the same values as the default already shown, so the cleared error is what
    // the test waits for.
    fake.push(statusPath, Dehydrator::Status());
    ASSERT_TRUE(waitUntil([&] { return !model->readStatus(); }));
}

TEST_F(DehydratorModelTest, WithoutTheServiceStartAndStopChangeNothing)
{
    // The model is filled first, since a fall back to the default would go unnoticed on an empty
    // one.
    model->onStatus(fullStatus());
    recorder.clear();
    model->onStreamsStarted();
    model->onStreamsStopped();
    EXPECT_TRUE(recorder.entries().isEmpty());
    EXPECT_TRUE(model->status().connected());
}
