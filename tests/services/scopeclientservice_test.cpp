/*
 * Checks the scope client service against a fake controller: a test prepares replies or streams
 * under a method path, calls the service or starts its streams, then compares statuses, written
 * values, request bytes or signals. ScopeTest holds the service and the receiver of its signals,
 * so the log is written on the test's own thread. Streams are registered with the fake first, then
 * started and awaited, before anything is pushed. The identity test stands outside the fixture and
 * works without a connection.
 */
#include "rpc/clientchannel.h"
#include "services/scopeclientservice.h"
#include "support/clienttest.h"

#include "nv-scope.pb.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QStringList>

#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Scope = Veltrane::Norvastile::Proto::Scope;

namespace {

std::string scopePath(const char *method)
{
    return ClientTest::path("Scope", method);
}

const std::string eventsPath = scopePath("GetEvents");
const std::string dataPath = scopePath("GetData");

// Leaves the status unset, which the reads take as success; a test that wants a refusal fills it
// in afterwards.
Scope::GetChannelsReply channel(int id, const char *name)
{
    Scope::GetChannelsReply reply;
    reply.set_id(id);
    reply.set_name(name);
    return reply;
}

class ScopeTest : public ClientTest
{
protected:
    ScopeTest()
    {
        scope = addService<ScopeClientService>();
        connectToFake();
    }

    // Runs before scope and context are destroyed, so the streams are stopped while service and
    // receiver still exist.
    ~ScopeTest() override { appData->channel()->stopAsyncStreams(); }

    // Queued like the model's connections; one entry per signal.
    void record(QStringList &log)
    {
        // log is held by reference and has to outlive the last delivery, which happens while the
        // receiver's thread handles events. A bool goes through arg() as a number, hence "running
        // 1".
        QObject::connect(
            scope.data(), &ScopeClientService::onRunningChanged, &context,
            [&log](bool running) { log << QStringLiteral("running %1").arg(running); }, Qt::QueuedConnection);
        QObject::connect(
            scope.data(), &ScopeClientService::onChannelChanged, &context,
            [&log](int channel) { log << QStringLiteral("channel %1").arg(channel); }, Qt::QueuedConnection);
        QObject::connect(
            scope.data(), &ScopeClientService::onChannelData, &context,
            [&log](int trace, const QVector<double> &data) {
                QStringList samples;
                for (double sample : data)
                    samples << QString::number(sample);
                log << QStringLiteral("data %1 [%2]").arg(trace).arg(samples.join(' '));
            },
            Qt::QueuedConnection);
    }

    void startStreams()
    {
        // Both paths are set up before the client subscribes. The waits below matter because the
        // tests expect a push to return 1, which takes an open stream. The method has to stay
        // void: ASSERT_TRUE returns without a value.
        fake.eventStream(eventsPath);
        fake.eventStream(dataPath);
        appData->channel()->startAsyncStreams();
        ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
        ASSERT_TRUE(fake.waitForOpenStreams(dataPath, 1));
    }

    QSharedPointer<ScopeClientService> scope;
    QObject context;
};

} // namespace

TEST(ScopeClientServiceIdentity, IdNameMetatypeAndTheFrameworksRunningFlag)
{
    // Locals go in reverse order: the service first, then this reference to appData, then ca and
    // settings.
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ScopeClientService service(appData);

    EXPECT_EQ(service.id(), QStringLiteral("{DA493E59-063C-432D-8137-0B95B1E6CAA2}"));
    EXPECT_EQ(ScopeClientService::serviceId(), service.id());
    EXPECT_EQ(service.name(), QStringLiteral("Scope Client Service"));
    EXPECT_TRUE(service.dependencies().isEmpty());
    EXPECT_EQ(service.startupType(), Common::Service::Automatic);
    // Qt can queue a signal argument only if its type is registered.
    EXPECT_NE(QMetaType::type("Veltrane::Norvastile::Proto::Scope::GetDataReply"), int(QMetaType::UnknownType));

    // The scope's isRunning(bool &) stands beside the service's own flag.
    EXPECT_FALSE(service.isRunning());
    ASSERT_TRUE(service.start());
    EXPECT_TRUE(service.isRunning());
    // Starts as true so that a write of false would show; without a channel the argument has to
    // stay as it was.
    bool running = true;
    EXPECT_EQ(service.isRunning(running).code(), ErrorUnknown); // no channel
    EXPECT_TRUE(running);
}

TEST_F(ScopeTest, CommandsTakeTheControllersCodeWithoutItsText)
{
    struct Case
    {
        const char *method;
        std::function<Core::Status(ScopeClientService &)> call;
        std::string request;
    };
    // The expected bytes are protobuf's wire form: 0x08 is field 1 as a varint, 0x03 the value 3.
    // Start and Stop send a message without fields, which is zero bytes long.
    const Case cases[] = {
        {"Start", [](ScopeClientService &s) { return s.StartScope(); }, ""},
        {"Stop", [](ScopeClientService &s) { return s.StopScope(); }, ""},
        {"SetActiveChannel", [](ScopeClientService &s) { return s.setActiveChannel(3); }, std::string("\x08\x03", 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = scopePath(c.method);
        fake.reply(path, statusReply(ErrorNotAllowed, "not while tracking"));
        const Core::Status result = c.call(*scope);
        EXPECT_EQ(result.code(), ErrorNotAllowed);
        EXPECT_TRUE(result.message().isEmpty());
        ASSERT_EQ(fake.callCount(path), 1);
        EXPECT_EQ(fake.lastCall(path)->requests.at(0), c.request);
    }
}

TEST_F(ScopeTest, GettersWriteWhenTheCallWentThrough)
{
    const std::string runningPath = scopePath("IsRunning");
    Scope::IsRunningReply runningReply;
    *runningReply.mutable_status() = statusReply(ErrorNotFound, "ignored text");
    // Differs from the false below, so the write is visible although the status carries an error.
    runningReply.set_running(true);
    fake.reply(runningPath, runningReply);
    bool running = false;
    const Core::Status result = scope->isRunning(running);
    EXPECT_EQ(result.code(), ErrorNotFound);
    EXPECT_TRUE(result.message().isEmpty());
    EXPECT_TRUE(running);

    const std::string activePath = scopePath("GetActiveChannel");
    Scope::GetActiveChannelReply active;
    active.set_id(2);
    active.set_name("Track \xc3\xa9");
    fake.reply(activePath, active);
    int id = -1;
    QString name;
    EXPECT_FALSE(static_cast<bool>(scope->getActiveChannel(id, name)));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(name, QString::fromUtf8("Track \xc3\xa9"));

    // A broken connection: code 8 with gRPC's text, values kept.
    fake.stop();
    running = false;
    const Core::Status broken = scope->isRunning(running);
    EXPECT_EQ(broken.code(), ErrorGrpc);
    EXPECT_FALSE(broken.message().isEmpty());
    EXPECT_FALSE(running);
    EXPECT_EQ(scope->getActiveChannel(id, name).code(), ErrorGrpc);
    EXPECT_EQ(id, 2);
}

TEST_F(ScopeTest, ChannelNamesGoToTheirIdsAndStrayIdsAreAppended)
{
    struct Case
    {
        const char *name;
        std::vector<Scope::GetChannelsReply> replies;
        QVector<QString> before;
        QVector<QString> after;
    };
    // Names are inserted, not overwritten: an id from 0 up to the current size is the insert
    // position, any other goes to the end. Descending: C with id 2 meets an empty list and is
    // appended, B with id 1 lands behind it, and A at 0 pushes both back, giving A, C, B.
    const Case cases[] = {
        {"ascending", {channel(0, "A"), channel(1, "B"), channel(2, "C")}, {}, {"A", "B", "C"}},
        {"descending", {channel(2, "C"), channel(1, "B"), channel(0, "A")}, {}, {"A", "C", "B"}},
        {"past the end", {channel(0, "A"), channel(5, "F"), channel(1, "B")}, {}, {"A", "B", "F"}},
        {"negative", {channel(-1, "N"), channel(0, "A")}, {}, {"A", "N"}},
        {"into a filled list", {channel(1, "X")}, {"a", "b"}, {"a", "X", "b"}},
        {"at the end", {channel(2, "X")}, {"a", "b"}, {"a", "b", "X"}},
    };
    const std::string path = scopePath("GetChannels");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.stream(path, c.replies);
        QVector<QString> names = c.before;
        EXPECT_FALSE(static_cast<bool>(scope->getChannels(names)));
        EXPECT_EQ(names, c.after);
    }

    // A channel refused by its code is none: not listed, and the read reports
    // the refusal, unless the stream itself failed.
    Scope::GetChannelsReply refused = channel(1, "B");
    *refused.mutable_status() = statusReply(ErrorUnknown, "x");
    // The stream itself ends well here, so code and text come from the refused entry; A, read
    // before it, stays.
    fake.stream(path, std::vector<Scope::GetChannelsReply>{channel(0, "A"), refused});
    QVector<QString> names;
    Core::Status result = scope->getChannels(names);
    EXPECT_EQ(result.code(), ErrorUnknown);
    EXPECT_EQ(result.message(), QStringLiteral("x"));
    EXPECT_EQ(names, QVector<QString>({"A"}));
    fake.stream(path, std::vector<Scope::GetChannelsReply>{refused}, grpc::Status(grpc::StatusCode::INTERNAL, "oops"));
    names.clear();
    result = scope->getChannels(names);
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(ScopeTest, EventsAndDataBlocksBecomeSignalsInOrder)
{
    QStringList log;
    record(log);
    startStreams();

    auto typed = [](int type) {
        Scope::Event e;
        // The cast lets a test send numbers such as 9 that lead to no signal.
        e.set_type(static_cast<Scope::Event::Type>(type));
        return e;
    };
    Scope::Event changed = typed(Scope::Event::ChannelChanged);
    changed.mutable_activechannel()->set_id(3);
    for (const Scope::Event &event :
         {typed(Scope::Event::Started), changed, typed(Scope::Event::ChannelChanged), typed(3), typed(9),
          typed(Scope::Event::Stopped)})
        ASSERT_EQ(fake.push(eventsPath, event), 1);
    // Six events give four entries: 3 and 9 produce none, and a ChannelChanged without its payload
    // reads the protobuf default, id 0. Stopped is pushed last, so its entry shows that the two
    // silent types were already dealt with.
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 4; }));
    EXPECT_EQ(log, QStringList({"running 1", "channel 3", "channel 0", "running 0"}));

    // Traces 0 and 3 in message order; 7 too (the model drops it); an empty
    // entry gives an empty block; a reply without entries gives nothing.
    log.clear();
    Scope::GetDataReply block;
    auto add = [&block](int id, std::initializer_list<double> samples) {
        Scope::ChannelData *entry = block.add_channel();
        entry->set_id(id);
        for (double sample : samples)
            entry->add_samples(sample);
    };
    add(0, {1, 2, 3});
    add(3, {-70.5});
    add(7, {4});
    add(1, {});
    // Goes ahead of the filled block, so a signal from the empty reply would show up as the first
    // entry of the log.
    ASSERT_EQ(fake.push(dataPath, Scope::GetDataReply()), 1);
    ASSERT_EQ(fake.push(dataPath, block), 1);
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 4; }));
    EXPECT_EQ(log, QStringList({"data 0 [1 2 3]", "data 3 [-70.5]", "data 7 [4]", "data 1 []"}));
}

TEST_F(ScopeTest, StreamsStartOnceAndStopTogether)
{
    startStreams();
    // A second start while the streams are open must not subscribe again: the call counts stay at
    // 1.
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(fake.callCount(eventsPath), 1);
    EXPECT_EQ(fake.callCount(dataPath), 1);

    appData->channel()->stopAsyncStreams();
    EXPECT_TRUE(fake.waitForOpenStreams(eventsPath, 0));
    EXPECT_TRUE(fake.waitForOpenStreams(dataPath, 0));
    appData->channel()->stopAsyncStreams();

    // Started again after a stop: fresh subscriptions.
    appData->channel()->startAsyncStreams();
    EXPECT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
    EXPECT_TRUE(fake.waitForOpenStreams(dataPath, 1));
}
