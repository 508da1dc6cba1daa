// The Track client service against the simulated controller: settings kept
// per channel, refused when they make no sense, announced, stored and
// reloaded, and shown in the status.

#include "controllersim.h"
#include "simclienttest.h"
#include "support/clienttest.h"
#include "trackoperations.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "services/trackclientservice.h"
#include "state/statusmodel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Track = Veltrane::Norvastile::Proto::Track;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace
{

// In the form gRPC uses for a method's path: a slash, the service with its package, a slash, the
// method. logIn() waits for a stream with this path.
const std::string TrackEvents = "/Veltrane.Norvastile.Proto.Track.GrpcService/GetEvents";

// The constructor adds the client services and turns five of the Track service's signals into
// lines of text in events; logIn() then brings up a controller for them to talk to. Tests change
// settings through track, compare the announcements with waitForEvents() and read the settings
// back. GoogleTest builds a new fixture for each test, so every test begins with no controller and
// an empty event list.
class TrackSimTest : public ClientTest
{
protected:
    TrackSimTest()
    {
        auth = addService<AuthClientService>();
        // Not kept in a member, because the tests read its results through the application's
        // status model and not from the service.
        addService<StatusClientService>();
        track = addService<TrackClientService>();

        // The receiver serves as the context object: the connection ends when either it or the
        // service is destroyed. Settings whose signals are not connected here leave no entry in
        // events, so expected lists must leave them out.
        QObject::connect(track.data(), &TrackClientService::onFrequencyChanged, &receiver,
                         [this](int channel, double mhz) {
                             events << QStringLiteral("frequency %1 %2").arg(channel).arg(mhz);
                         });
        QObject::connect(track.data(), &TrackClientService::onNameChanged, &receiver,
                         [this](int channel, const QString &name) {
                             // The name is filled in last, so a percent sign followed by a digit
                             // within it would not be taken for a placeholder.
                             events << QStringLiteral("name %1 %2").arg(channel).arg(name);
                         });
        QObject::connect(
            track.data(), &TrackClientService::onDampingFactorChanged, &receiver,
            [this](int channel, Axis axis, double zeta) {
                // The axis prints as its number, so a change to both axes shows as two lines such
                // as "damping 0 0 0.5" and "damping 0 1 0.5".
                events << QStringLiteral("damping %1 %2 %3").arg(channel).arg(axis).arg(zeta);
            });
        QObject::connect(track.data(), &TrackClientService::onDynamicBwRangeChanged, &receiver,
                         [this](double min, double max) {
                             events << QStringLiteral("range %1 %2").arg(min).arg(max);
                         });
        QObject::connect(track.data(), &TrackClientService::onMpcChanged, &receiver,
                         [this](bool enable, double angle) {
                             // A bool goes through arg() as an integer, so expected lists say "mpc
                             // 0 10" and not "mpc false 10".
                             events << QStringLiteral("mpc %1 %2").arg(enable).arg(angle);
                         });
    }

    // The client hangs up before the controller goes away; leaving it to member destruction would
    // take the controller down with the client still connected. If logIn() was never called, sim
    // is null and the reset does nothing.
    ~TrackSimTest() override
    {
        appData->channel()->disconnectFromHost();
        sim.reset();
    }

    // Starts a controller with that many track channels, connects, logs in
    // and starts the streams, as the main window does.
    bool logIn(int channels = 3)
    {
        ControllerSimOptions options;
        options.username = "operator";
        options.password = "track-test";
        options.channels = channels;
        options.rateHz = 50;
        sim = std::make_unique<ControllerSim>(options);
        // The order matters and the first failure ends the chain with false. A test may change
        // settings only when the event stream is open, or an announcement could pass before anyone
        // listens. A status time above zero shows that a real status has arrived, as an unset
        // number in a protobuf message reads as zero.
        return sim->start() && logInTo(*appData, *auth, *sim, options.username, options.password)
               && sim->fake().waitForOpenStreams(TrackEvents, 1)
               && waitUntil([this] { return status().time() > 0; });
    }

    const StatusProto::Status &status() const { return appData->statusModel()->status(); }

    // Waits for the number of entries, then compares the whole list, so a wrong order or a surplus
    // entry already there fails too. An entry arriving after the count is reached goes unnoticed.
    // The list covers everything since the last clear().
    bool waitForEvents(const QStringList &expected)
    {
        const bool arrived = waitUntil([&] { return events.size() >= expected.size(); });
        return arrived && events == expected;
    }

    // Null until logIn() creates it.
    std::unique_ptr<ControllerSim> sim;
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<TrackClientService> track;
    QObject receiver;
    QStringList events;
};

} // namespace

// Every operation is answered; what the setters store, the getters give back.
TEST_F(TrackSimTest, EveryOperationRoundTrips)
{
    // The table goes up to channel 6 and channels count from zero, so the default of three would
    // have most per-channel rows refused as "Invalid channel".
    ASSERT_TRUE(logIn(8));
    // The configuration first (a load would undo the setters), then the
    // setters, then the getters.
    auto pass = [](const TrackOps::Operation &op) {
        // "GetName" gives 2, "LoadConfiguration" 0 and "SetName" 1. A new row lands in the right
        // pass by its name alone.
        const std::string rpc = op.rpc;
        return rpc.compare(0, 3, "Get") == 0                    ? 2
               : rpc.find("Configuration") != std::string::npos ? 0
                                                                : 1;
    };
    // Three sweeps over the table, since in table order the getters would run before anything was
    // set.
    for (int current = 0; current < 3; ++current) {
        for (const TrackOps::Operation &op : TrackOps::operations) {
            if (pass(op) != current)
                continue;
            SCOPED_TRACE(op.rpc);
            QString out;
            const Core::Status result = op.call(*track, out);
            EXPECT_EQ(result.code(), Success) << result.message().toStdString();
            // The request and reply columns play no part here: the values come from the
            // controller's own store. A setter without a getter row, such as SetDampingFactor, is
            // checked by its status alone.
            EXPECT_EQ(out, QString::fromUtf8(op.out));
        }
    }
}

TEST_F(TrackSimTest, SettingsAreKeptPerChannelAndAnnounced)
{
    ASSERT_TRUE(logIn());

    const QString name = QString::fromUtf8("S\303\274d \316\251");
    // A status counts as true when it holds an error, so ASSERT_FALSE means the call succeeded.
    ASSERT_FALSE(track->setFrequency(2, 2251.5));
    ASSERT_FALSE(track->setName(1, name));
    ASSERT_FALSE(track->setDampingFactor(0, AllAxes, 0.5));
    ASSERT_FALSE(track->setNoiseBandwidth(2, El, 0.75));
    ASSERT_FALSE(track->setSaturationThreshold(2, -12.5));
    ASSERT_FALSE(track->setSource(2, Track::S_Combiner2));
    ASSERT_FALSE(track->setStrobeDelay(1, 125));
    ASSERT_FALSE(track->setDynamicBnRange(0.25, 4));
    ASSERT_FALSE(track->setRateMemory(true, 30));
    ASSERT_FALSE(track->setDynamicEstimateSmoothing(8));
    // Ten setters but five entries: only frequency, name, damping and range are recorded, and
    // damping for all axes is announced once per axis.
    EXPECT_TRUE(waitForEvents({"frequency 2 2251.5", "name 1 " + name, "damping 0 0 0.5",
                               "damping 0 1 0.5", "range 0.25 4"}))
        << events.join(QStringLiteral("; ")).toStdString();

    double frequency = 0, otherFrequency = 0, bnEl = 0, bnAz = 0, threshold = 0, min = 0, max = 0;
    QString readName;
    Track::Source source = Track::S_Input1;
    int delay = 0, timeout = 0, smoothing = 0;
    bool rateMemory = false;
    EXPECT_FALSE(track->getFrequency(2, frequency));
    EXPECT_FALSE(track->getFrequency(1, otherFrequency));
    EXPECT_FALSE(track->getName(1, readName));
    EXPECT_FALSE(track->getNoiseBandwidth(2, El, bnEl));
    EXPECT_FALSE(track->getNoiseBandwidth(2, Az, bnAz));
    EXPECT_FALSE(track->getSaturationThreshold(2, threshold));
    EXPECT_FALSE(track->getSource(2, source));
    EXPECT_FALSE(track->getStrobeDelay(1, delay));
    EXPECT_FALSE(track->getDynamicBwRange(min, max));
    EXPECT_FALSE(track->getRateMemory(rateMemory, timeout));
    EXPECT_FALSE(track->getDynamicBwSmoothing(smoothing));
    // Exact comparison works because these values, such as 2251.5 and 0.75, have exact binary
    // forms.
    EXPECT_EQ(frequency, 2251.5);
    EXPECT_EQ(otherFrequency, 1435); // channel 1 keeps its own
    EXPECT_EQ(readName, name);
    EXPECT_EQ(bnEl, 0.75);
    EXPECT_EQ(bnAz, 2); // the other axis keeps its own
    EXPECT_EQ(threshold, -12.5);
    EXPECT_EQ(source, Track::S_Combiner2);
    EXPECT_EQ(delay, 125);
    EXPECT_EQ(min, 0.25);
    EXPECT_EQ(max, 4);
    EXPECT_TRUE(rateMemory);
    EXPECT_EQ(timeout, 30);
    EXPECT_EQ(smoothing, 8);
}

TEST_F(TrackSimTest, NonsenseIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(logIn());

    struct Case {
        const char *what;
        // Wrapped in a function so that the call runs inside the loop, under the trace that names
        // its case.
        std::function<Core::Status()> call;
        const char *message;
    };
    // With three channels, 3 is the first number past the end. NaN needs a case of its own because
    // ordered comparisons with it are false, so a plain range check can let it through.
    const Case cases[] = {
        {"channel past the last", [&] { return track->setEnable(3, false); }, "Invalid channel"},
        {"negative channel", [&] { return track->setFrequency(-1, 2200); }, "Invalid channel"},
        {"active channel", [&] { return track->setActiveChannel(7); }, "Invalid channel"},
        {"axis", [&] { return track->setNoiseBandwidth(0, static_cast<Axis>(5), 1); },
         "Invalid axis"},
        {"source 24", [&] { return track->setSource(0, static_cast<Track::Source>(24)); },
         "Invalid source"},
        {"range upside down", [&] { return track->setDynamicBnRange(4, 0.25); },
         "The minimum is above the maximum"},
        {"not a number", [&] { return track->setAgcScale(0, std::nan("")); }, "Invalid value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Core::Status result = c.call();
        EXPECT_EQ(result.code(), ErrorInvalidArg);
        EXPECT_EQ(result.message(), QString::fromUtf8(c.message));
    }

    double frequency = 0, min = 0, max = 0, scale = 0;
    bool enable = false;
    EXPECT_EQ(track->getFrequency(3, frequency).code(), ErrorInvalidArg);
    // Channel 2 is the last valid one; it must still be enabled after the refused attempt to
    // disable channel 3.
    EXPECT_FALSE(track->getEnable(2, enable));
    EXPECT_TRUE(enable);
    EXPECT_FALSE(track->getDynamicBwRange(min, max));
    EXPECT_EQ(min, 0.5);
    EXPECT_EQ(max, 5);
    EXPECT_FALSE(track->getAgcScale(0, scale));
    EXPECT_EQ(scale, 20);
}

TEST_F(TrackSimTest, LoadRestoresWhatSaveStored)
{
    ASSERT_TRUE(logIn());

    // A channel's item with its channel, a loop item with -1.
    ASSERT_FALSE(track->setFrequency(1, 1500));
    // Stores 1500. The 1600 set below changes only the live value, so the load has something to
    // bring back.
    ASSERT_FALSE(track->saveConfiguration(1, {Track::CI_Frequency}));
    ASSERT_FALSE(track->setDynamicBnRange(1, 2));
    ASSERT_FALSE(track->saveConfiguration(-1, {Track::CI_DynamicBwRange}));
    ASSERT_FALSE(track->setFrequency(1, 1600));
    ASSERT_FALSE(track->setDynamicBnRange(0.1, 9));
    // Never saved, so it stays different from the stored value until CI_All is loaded at the end.
    ASSERT_FALSE(track->setMpc(false, 10));
    // All five have to arrive before the list is cleared, or a late one would land among the
    // announcements of the load.
    ASSERT_TRUE(waitForEvents(
        {"frequency 1 1500", "range 1 2", "frequency 1 1600", "range 0.1 9", "mpc 0 10"}));
    events.clear();

    ASSERT_FALSE(track->loadConfiguration(1, {Track::CI_Frequency, Track::CI_Name}));
    ASSERT_FALSE(track->loadConfiguration(-1, {Track::CI_DynamicBwRange}));
    // Only what changed is announced: the name was never changed.
    EXPECT_TRUE(waitForEvents({"frequency 1 1500", "range 1 2"}))
        << events.join(QStringLiteral("; ")).toStdString();
    double frequency = 0, min = 0, max = 0;
    EXPECT_FALSE(track->getFrequency(1, frequency));
    EXPECT_FALSE(track->getDynamicBwRange(min, max));
    EXPECT_EQ(frequency, 1500);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);

    // What cannot be loaded is refused, and nothing of the request is.
    const Core::Status noChannel = track->loadConfiguration(-1, {Track::CI_Mpc, Track::CI_Enable});
    EXPECT_EQ(noChannel.code(), ErrorInvalidArg);
    EXPECT_EQ(noChannel.message(), QStringLiteral("Configuration item 100 needs a channel"));
    const Core::Status unknown = track->saveConfiguration(0, {static_cast<Track::ConfigItem>(105)});
    EXPECT_EQ(unknown.code(), ErrorInvalidArg);
    EXPECT_EQ(unknown.message(), QStringLiteral("Unknown configuration item 105"));
    bool mpc = true;
    double angle = 0;
    // CI_Mpc could have been loaded with channel -1, but it shared a request with the refused
    // CI_Enable. Still reading false and 10, not the stored true and 5, shows that nothing was
    // applied.
    EXPECT_FALSE(track->getMpc(mpc, angle));
    EXPECT_FALSE(mpc);
    EXPECT_EQ(angle, 10);

    // Everything, every channel: back to the start but for what was saved.
    events.clear();
    // Frequency and range already equal what was saved, so the clip setting is the only one to
    // change and to be announced.
    ASSERT_FALSE(track->loadConfiguration(-1, {Track::CI_All}));
    EXPECT_TRUE(waitForEvents({"mpc 1 5"})) << events.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(track->getFrequency(1, frequency));
    EXPECT_EQ(frequency, 1500);
}

TEST_F(TrackSimTest, TheStatusShowsTheSettings)
{
    ASSERT_TRUE(logIn());
    ASSERT_EQ(status().track().channels_size(), 3);
    EXPECT_EQ(status().track().channels(1).frequency(), 1435);

    ASSERT_FALSE(track->setMpc(true, 30));
    ASSERT_FALSE(track->setActiveChannel(2));
    ASSERT_FALSE(track->setEnable(1, false));
    ASSERT_FALSE(track->setFrequency(0, 2250));
    ASSERT_FALSE(track->setAutoRxSelect(true, 4));
    ASSERT_FALSE(track->setRateMemory(false, 12));
    // A status that shows the last change shows every change before it.
    ASSERT_TRUE(waitUntil([&] { return status().track().ratememory().timeout() == 12; }));
    const StatusProto::TrackStatus &t = status().track();
    EXPECT_TRUE(t.multipathclip().enabled());
    EXPECT_EQ(t.multipathclip().angle(), 30);
    EXPECT_EQ(t.activechannel(), 2);
    EXPECT_TRUE(t.autochannelselect());
    EXPECT_FALSE(t.ratememory().enabled());
    EXPECT_FALSE(t.channels(1).enabled());
    // Disabling a channel also takes away its acquired state in the status.
    EXPECT_FALSE(t.channels(1).isacquired());
    EXPECT_EQ(t.channels(0).frequency(), 2250);
    EXPECT_TRUE(t.channels(2).enabled());
}
