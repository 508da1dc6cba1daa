/*
 * Checks how SlaveClientService turns replies into lists, values and signals, with a fake
 * controller answering its RPCs. Small helpers build the replies, a test scripts them per path,
 * and the service's result is compared with what was scripted. The rules differ by kind of call: a
 * list read appends until a message is refused, a single read replaces the caller's value whenever
 * a reply arrived, and a create takes back just the id. Setters are checked from the recorded
 * request, and events by the lines their signals write to a shared log.
 */
#include "services/slaveclientservice.h"
#include "servicetest.h"

#include "nv-slave.pb.h"

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Slave;

namespace {

std::string slavePath(const char *method)
{
    return ClientTest::path("Slave", method);
}

// The name follows from the id and the remaining fields are fixed, so a test can check that a
// nested value such as port 5000 came through without passing it in. source("") gets the name
// "Source ", with a trailing space.
Proto::Source source(const char *id, bool running = false)
{
    Proto::Source s;
    s.set_id(id);
    s.set_providerid("eth");
    s.set_name(std::string("Source ") + id);
    s.set_desc("tracking radar");
    s.set_running(running);
    Proto::EthernetSource *ethernet = s.mutable_ethernet();
    ethernet->set_srcip("192.0.2.10");
    ethernet->set_srcipmask("255.255.255.0");
    ethernet->set_dstport(5000);
    ethernet->set_timeout(250);
    return s;
}

Proto::GetSourcesReply sourceReply(const char *id)
{
    Proto::GetSourcesReply reply;
    *reply.mutable_source() = source(id);
    return reply;
}

// The provider is filled in even when code is a refusal, so a test can tell that the service left
// it out and not that there was nothing to list.
Proto::GetProvidersReply providerReply(const char *id, StatusCode code = Success)
{
    Proto::GetProvidersReply reply;
    *reply.mutable_status() = statusReply(code, code == Success ? "" : "provider not loaded");
    reply.mutable_provider()->set_id(id);
    reply.mutable_provider()->set_name(std::string("Provider ") + id);
    return reply;
}

// Works for any message type with an id(), which here lets providers and sources share it. An
// unset id shows up as an empty string and still counts as an entry.
template <class T>
QStringList idsOf(const QVector<T> &items)
{
    QStringList list;
    for (const T &item : items)
        list << QString::fromStdString(item.id());
    return list;
}

using SlaveTest = ServiceTest<SlaveClientService>;

} // namespace

// A message refused by its code lists nothing, from it on, and the read
// reports the refusal; a message without a status is a good one.
TEST_F(SlaveTest, ListReadsAppendAndStopAtARefusedMessage)
{
    // p1 is taken, the blank reply adds a provider with an empty id, p2 is refused and ends the
    // read, and p3 is not listed although it is good in itself.
    fake.stream(slavePath("GetProviders"),
                std::vector<Proto::GetProvidersReply>{providerReply("p1"), Proto::GetProvidersReply(),
                                                      providerReply("p2", ErrorUnknown), providerReply("p3")});
    // One element exists before the call, so the expected list has to start with p0.
    QVector<Proto::Provider> providers(1);
    providers[0].set_id("p0");
    const Core::Status refused = service->getProviders(providers);
    EXPECT_EQ(refused.code(), ErrorUnknown);
    EXPECT_EQ(refused.message(), QStringLiteral("provider not loaded"));
    EXPECT_EQ(idsOf(providers), QStringList({"p0", "p1", ""}));
    EXPECT_EQ(providers[1].name(), "Provider p1");

    // The refusal comes first this time and carries a source. The empty list shows that neither s9
    // nor the good s2 behind it is added.
    Proto::GetSourcesReply refusedSource = sourceReply("s9");
    *refusedSource.mutable_status() = statusReply(ErrorPermissionDenied, "");
    fake.stream(slavePath("GetSources"), std::vector<Proto::GetSourcesReply>{refusedSource, sourceReply("s2")});
    QVector<Proto::Source> none;
    EXPECT_EQ(service->getSources(none).code(), ErrorPermissionDenied);
    EXPECT_TRUE(none.isEmpty());

    fake.stream(slavePath("GetSources"),
                std::vector<Proto::GetSourcesReply>{sourceReply("s2"), sourceReply("s3")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"));
    // These messages are good and the stream itself fails at its end. s2 and s3 are kept behind
    // s1, and the code and text come from the transport, not from a reply.
    QVector<Proto::Source> sources{source("s1")};
    const Core::Status result = service->getSources(sources);
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_EQ(result.message(), QStringLiteral("link lost"));
    EXPECT_EQ(idsOf(sources), QStringList({"s1", "s2", "s3"}));
    // Index 2 is s3, which came over the stream, so its port shows that the nested message arrived
    // as well.
    EXPECT_EQ(sources[2].ethernet().dstport(), 5000);
}

TEST_F(SlaveTest, GetActiveSourceWritesWheneverTheCallWentThrough)
{
    const std::string path = slavePath("GetActiveSource");
    // Refused by its status and yet carrying a source. The call itself went through, so s9
    // replaces "before".
    Proto::GetActiveSourceReply refused;
    *refused.mutable_status() = statusReply(ErrorNotFound, "no active source");
    *refused.mutable_source() = source("s9");
    fake.reply(path, refused);
    Proto::Source out = source("before");
    Core::Status result = service->getActiveSource(out);
    EXPECT_EQ(result.code(), ErrorNotFound);
    EXPECT_EQ(result.message(), QStringLiteral("no active source"));
    EXPECT_EQ(out.id(), "s9");

    fake.reply(path, Proto::GetActiveSourceReply());
    // Set again ahead of each call, or what the previous call wrote could pass for the result of
    // this one.
    out = source("before");
    EXPECT_EQ(service->getActiveSource(out).code(), Success);
    EXPECT_EQ(out.id(), "");
    // The value from source() had an ethernet part. That it is gone shows the value is replaced as
    // a whole; merging in a blank message would have kept it.
    EXPECT_FALSE(out.has_ethernet());

    fake.fail(path, grpc::StatusCode::PERMISSION_DENIED);
    out = source("before");
    result = service->getActiveSource(out);
    EXPECT_EQ(result.code(), ErrorPermissionDenied);
    EXPECT_EQ(out.id(), "before");
}

TEST_F(SlaveTest, CreateSourceSendsTheSourceAndTakesOnlyTheNewId)
{
    const std::string path = slavePath("CreateSource");
    struct Case
    {
        const char *name;
        StatusCode code;
        const char *description;
        bool replyHasSource;
        // Follows the source in the reply and not the code, so the refused case expects s-new as
        // well.
        std::string expectedId;
    };
    const Case cases[] = {
        {"accepted", Success, "", true, "s-new"},
        {"refused, id still taken", ErrorInvalidArg, "port in use", true, "s-new"},
        {"no source in the reply", Success, "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Proto::CreateSourceReply reply;
        *reply.mutable_status() = statusReply(c.code, c.description);
        if (c.replyHasSource) {
            *reply.mutable_source() = source("s-new", true);
            // The stored name and the running flag differ from what the client sent, otherwise
            // copying the whole source back would go unnoticed.
            reply.mutable_source()->set_name("stored name");
        }
        fake.reply(path, reply);

        Proto::Source created = source("");
        // created is input and output at once: it goes out as the request and then receives the
        // id.
        const Core::Status result = service->createSource(created);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.message(), QString::fromUtf8(c.description));
        EXPECT_EQ(created.id(), c.expectedId);
        EXPECT_EQ(created.name(), "Source "); // the rest stays as it was
        EXPECT_FALSE(created.running());

        // Read back from the recorded request to show that nested fields were sent too, among them
        // the mask and the timeout.
        const auto sent = fake.lastRequest<Proto::CreateSourceRequest>(path).source();
        EXPECT_EQ(sent.providerid(), "eth");
        EXPECT_EQ(sent.ethernet().srcipmask(), "255.255.255.0");
        EXPECT_EQ(sent.ethernet().timeout(), 250);
    }

    // Placed after the loop because the cases need a fake that answers. With no reply at all the
    // result is ErrorGrpc and the id stays empty.
    fake.stop();
    Proto::Source created = source("");
    EXPECT_EQ(service->createSource(created).code(), ErrorGrpc);
    EXPECT_EQ(created.id(), "");
}

TEST_F(SlaveTest, SettersSendTheirFields)
{
    struct Case
    {
        const char *method;
        // Takes the service as an argument, so the call is made inside the loop, after its path
        // has been scripted.
        std::function<Core::Status(SlaveClientService &)> call;
        std::function<void(const RecordedCall &)> check;
    };
    const Case cases[] = {
        {"SetActiveSource", [](SlaveClientService &s) { return s.setActiveSource(source("s4")); },
         [](const RecordedCall &c) {
             // The caller passes a whole Source, but the request has an id field of its own, and
             // s4 must land there. DeleteSource is checked the same way.
             EXPECT_EQ(c.request<Proto::SetActiveSourceRequest>().id(), "s4");
         }},
        {"UpdateSource", [](SlaveClientService &s) { return s.updateSource(source("s5", true)); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::UpdateSourceRequest>().source();
             EXPECT_EQ(r.id(), "s5");
             EXPECT_EQ(r.name(), "Source s5");
             // The flag is sent as true because false would look the same as a field that was not
             // set.
             EXPECT_TRUE(r.running());
             EXPECT_EQ(r.ethernet().srcip(), "192.0.2.10");
         }},
        {"DeleteSource", [](SlaveClientService &s) { return s.deleteSource(source("s6")); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Proto::DeleteSourceRequest>().id(), "s6");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = slavePath(c.method);
        fake.reply(path, statusReply(ErrorNotAllowed, "source is running"));
        const Core::Status result = c.call(*service);
        EXPECT_EQ(result.code(), ErrorNotAllowed);
        EXPECT_EQ(result.message(), QStringLiteral("source is running"));
        // check() needs a recorded call, so the test stops here if none was made; a repeated call
        // would fail as well.
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

TEST_F(SlaveTest, EventsAreDispatchedByType)
{
    SignalLog log;
    // The six signals share one signature, so a single loop can connect them. The string beside
    // each becomes the first word of its log line.
    const std::pair<void (SlaveClientService::*)(const Proto::Source &), const char *> signalNames[] = {
        {&SlaveClientService::activeSourceChanged, "active"},
        {&SlaveClientService::sourceCreated, "created"},
        {&SlaveClientService::sourceUpdated, "updated"},
        {&SlaveClientService::sourceDeleted, "deleted"},
        {&SlaveClientService::sourceStarted, "started"},
        {&SlaveClientService::sourceStopped, "stopped"},
    };
    for (const auto &entry : signalNames) {
        const QString name = QString::fromUtf8(entry.second);
        // name is captured by value because the handler runs later from the event queue, when the
        // loop variable no longer exists.
        log.watch(service.data(), entry.first, [name](const Proto::Source &s) {
            return QStringLiteral("%1 %2").arg(name, QString::fromStdString(s.id()));
        });
    }

    auto event = [](int type, const char *id = nullptr) {
        Proto::Event e;
        e.set_type(static_cast<Proto::Event::Type>(type));
        if (id)
            *e.mutable_source() = source(id);
        return e;
    };
    const std::vector<Proto::Event> events{
        event(Proto::Event::ActiveSourceChanged, "a"), event(Proto::Event::SourceCreated, "b"),
        event(Proto::Event::SourceUpdated, "c"),       event(Proto::Event::SourceDeleted, "d"),
        event(Proto::Event::SourceStarted, "e"),       event(Proto::Event::SourceStopped, "f"),
        event(Proto::Event::SourceUpdated), // no source: an empty one
        event(6, "g"),                      event(77, "h"),
    };
    // Nine events give seven lines. 6 and 77 raise nothing, while the update without a source is
    // signalled with an empty one and leaves "updated " with its trailing space.
    const QStringList expected{"active a",  "created b", "updated c", "deleted d",
                               "started e", "stopped f", "updated "};
    const std::string path = slavePath("GetEvents");
    ASSERT_TRUE(openEventStream(path));
    // SourceStopped has already been sent with the id f, so the marker carries "end" to get a line
    // of its own.
    pushAndCompare(path, events, event(Proto::Event::SourceStopped, "end"),
                   QStringLiteral("stopped end"), log, expected);
}
