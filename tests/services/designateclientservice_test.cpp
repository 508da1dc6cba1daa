/*
 * Checks the designate client service against a fake controller. A test scripts a reply, a stream
 * or a failure for a method's path, calls the service, then compares the returned status and the
 * changed arguments and reads back the recorded request. Refusals by the controller and failures
 * of the transport are kept apart, since the service reports them differently. Events go the other
 * way: they are pushed into an open stream, and the signals they raise are logged as text.
 */
#include "services/designateclientservice.h"
#include "servicetest.h"

#include "nv-designate.pb.h"

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Designate;

namespace {

std::string designatePath(const char *method)
{
    return ClientTest::path("Designate", method);
}

Proto::Designate gpsDesignate(const char *guid, const char *name)
{
    Proto::Designate des;
    des.set_guid(guid);
    des.set_name(name);
    des.set_desc("water tower");
    des.mutable_gps()->set_lat(51.5);
    des.mutable_gps()->set_lon(-0.1);
    des.mutable_gps()->set_alt(12);
    return des;
}

// A designate without any fields set comes out as a lone slash.
QString describe(const Proto::Designate &des)
{
    return QStringLiteral("%1/%2").arg(QString::fromStdString(des.guid()),
                                       QString::fromStdString(des.name()));
}

using DesignateTest = ServiceTest<DesignateClientService>;

} // namespace

TEST_F(DesignateTest, CreateSendsTheDesignateAndTakesTheGuidAndOnlyTheCode)
{
    const std::string path = designatePath("Create");
    struct Case
    {
        const char *name;
        StatusCode code;
        bool replyHasDesignate;
        std::string expectedGuid;
    };
    // The guid is taken from the reply whatever its code says, so the refused case expects
    // guid-new as well.
    const Case cases[] = {
        {"accepted", Success, true, "guid-new"},
        {"refused, guid still taken", ErrorAlreadyExists, true, "guid-new"},
        {"no designate in the reply", Success, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Proto::CreateReply reply;
        *reply.mutable_status() = statusReply(c.code, "a designate of that name exists");
        // The reply's name differs from the one sent, so a service that copied the whole designate
        // back, and not just its guid, would be caught.
        if (c.replyHasDesignate)
            *reply.mutable_designate() = gpsDesignate("guid-new", "ignored");
        fake.reply(path, reply);

        Proto::Designate des = gpsDesignate("", "Tower");
        des.mutable_look()->set_az(3);
        const Core::Status result = service->create(des);
        EXPECT_EQ(result.code(), c.code);
        // The scripted reply did carry a text; the service passes on just the code.
        EXPECT_TRUE(result.message().isEmpty());
        EXPECT_EQ(des.guid(), c.expectedGuid);
        EXPECT_EQ(des.name(), "Tower"); // only the guid is written back

        const auto sent = fake.lastRequest<Proto::Designate>(path);
        EXPECT_EQ(sent.name(), "Tower");
        EXPECT_EQ(sent.desc(), "water tower");
        EXPECT_EQ(sent.look().az(), 3);
        ASSERT_TRUE(sent.has_gps());
        EXPECT_EQ(sent.gps().lon(), -0.1);
    }
}

TEST_F(DesignateTest, CreateOverAFailedTransportLeavesTheGuid)
{
    const std::string path = designatePath("Create");
    Proto::CreateReply reply;
    *reply.mutable_designate() = gpsDesignate("guid-new", "x");
    fake.reply(path, reply);
    // The reply is scripted and then cut off by the stop, so guid-new never reaches the caller.
    // The old guid is non-empty here, so that clearing it would show too.
    fake.stop();

    Proto::Designate des = gpsDesignate("guid-old", "Tower");
    const Core::Status result = service->create(des);
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_FALSE(result.message().isEmpty());
    EXPECT_EQ(des.guid(), "guid-old");
}

TEST_F(DesignateTest, UpdateAndRemoveSendTheDesignateWithItsGuid)
{
    struct Case
    {
        const char *method;
        Core::Status (DesignateClientService::*operation)(const Proto::Designate &);
    };
    const Case cases[] = {
        {"Update", &DesignateClientService::update},
        {"Remove", &DesignateClientService::remove},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = designatePath(c.method);
        fake.reply(path, statusReply(ErrorNotFound, "no such designate"));
        // QSharedPointer has no ->* operator, hence the dereference before the member pointer is
        // applied.
        const Core::Status refused = ((*service).*c.operation)(gpsDesignate("guid-7", "Tower"));
        EXPECT_EQ(refused.code(), ErrorNotFound);
        EXPECT_TRUE(refused.message().isEmpty()); // the controller's text is not taken
        const auto sent = fake.lastRequest<Proto::Designate>(path);
        EXPECT_EQ(sent.guid(), "guid-7");
        EXPECT_EQ(sent.name(), "Tower");
        EXPECT_EQ(sent.gps().lat(), 51.5);

        // Now the call itself fails. The gRPC code is mapped to one of the service's own and the
        // text is a fixed one, so the word role does not show up.
        fake.fail(path, grpc::StatusCode::PERMISSION_DENIED, "role");
        const Core::Status denied = ((*service).*c.operation)(gpsDesignate("guid-7", "Tower"));
        EXPECT_EQ(denied.code(), ErrorPermissionDenied);
        EXPECT_EQ(denied.message(), QStringLiteral("Permission Denied!"));
    }
}

TEST_F(DesignateTest, GetDesignatesAppendsAndKeepsWhatCameBeforeAFailure)
{
    const std::string path = designatePath("GetDesignates");
    fake.stream(path, std::vector<Proto::Designate>{gpsDesignate("g3", "C"),
                                                    gpsDesignate("g4", "D")});
    QVector<Proto::Designate> designates{gpsDesignate("g1", "A"), gpsDesignate("g2", "B")};
    Core::Status result = service->getDesignates(designates);
    EXPECT_EQ(result.code(), Success);
    QStringList names;
    for (const Proto::Designate &des : designates)
        names << describe(des);
    EXPECT_EQ(names, QStringList({"g1/A", "g2/B", "g3/C", "g4/D"}));

    // One designate arrives before the stream ends in an error. The entry stays in the list and
    // the result reports the failure, here with the transport's own text.
    fake.stream(path, std::vector<Proto::Designate>{gpsDesignate("g5", "E")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"));
    designates.clear();
    result = service->getDesignates(designates);
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_EQ(result.message(), QStringLiteral("link lost"));
    ASSERT_EQ(designates.size(), 1);
    EXPECT_EQ(designates[0].guid(), "g5");
}

TEST_F(DesignateTest, EventsAreDispatchedByType)
{
    SignalLog log;
    log.watch(service.data(), &DesignateClientService::onReloaded, [] { return QStringLiteral("reloaded"); });
    log.watch(service.data(), &DesignateClientService::onCreated,
              [](const Proto::Designate &d) { return "created " + describe(d); });
    log.watch(service.data(), &DesignateClientService::onUpdate,
              [](const Proto::Designate &d) { return "update " + describe(d); });
    log.watch(service.data(), &DesignateClientService::onRemoved,
              [](const Proto::Designate &d) { return "removed " + describe(d); });

    // Takes an int so that bare numbers such as 5 and 99 can be cast in; a null guid leaves the
    // designate unset.
    auto event = [](int type, const char *guid = nullptr) {
        Proto::Event e;
        e.set_type(static_cast<Proto::Event::Type>(type));
        if (guid)
            *e.mutable_designate() = gpsDesignate(guid, "T");
        return e;
    };
    const std::vector<Proto::Event> events{
        event(Proto::Event::DesignatesReloaded),
        event(Proto::Event::DesignateCreated, "g1"),
        event(Proto::Event::DesignateCreated), // no designate: an empty one
        event(Proto::Event::DesignateUpdated, "g2"),
        event(Proto::Event::DesignateRemoved, "g3"),
        event(Proto::Event::DesignteLookChanged, "g4"), // an update, no signal of its own
        event(5, "g5"),
        event(99, "g6"),
    };
    // Eight events give six lines: 5 and 99 raise no watched signal, the look change is logged as
    // an update, and the event without a designate gives the bare slash.
    const QStringList expected{"reloaded", "created g1/T", "created /", "update g2/T",
                               "removed g3/T", "update g4/T"};

    ASSERT_TRUE(openEventStream(designatePath("GetEvents")));
    // The closing event logs removed end/T, a line no event before it gives, so it marks the end
    // of the sequence without ambiguity.
    pushAndCompare(designatePath("GetEvents"), events, event(Proto::Event::DesignateRemoved, "end"),
                   QStringLiteral("removed end/T"), log, expected);
}
