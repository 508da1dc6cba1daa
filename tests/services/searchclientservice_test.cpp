/*
 * Drives SearchClientService against a fake controller and checks what its reads leave in the
 * caller's value, what its setters put on the wire, and which signal an event raises. A test
 * scripts the fake for one RPC path, calls the service, then compares the returned status with the
 * data or the recorded request. Scripts are keyed by path, so the path helper has to give the
 * string the service really calls. The event test runs the other way round: signals are watched
 * first, then the stream is opened, and after that events are pushed.
 */
#include "services/searchclientservice.h"
#include "servicetest.h"

#include "nv-search.pb.h"

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Search;

namespace {

std::string searchPath(const char *method)
{
    return ClientTest::path("Search", method);
}

// The uid is enough to tell two results apart, and the name follows from it: search("a") is named
// "Spiral a". Two allowable az steps are added so that a repeated field travels with the message
// too.
Proto::Search search(const char *uid, double radiusAz = 1)
{
    Proto::Search s;
    s.set_uid(uid);
    s.set_name(std::string("Spiral ") + uid);
    s.mutable_radius()->set_az(radiusAz);
    s.mutable_steps()->set_el(4);
    s.mutable_allowablesteps()->add_az(2);
    s.mutable_allowablesteps()->add_az(4);
    return s;
}

// Reduces a list to its uids in list order, so one comparison covers count, order and identity.
QStringList uids(const QVector<Proto::Search> &searches)
{
    QStringList list;
    for (const Proto::Search &s : searches)
        list << QString::fromStdString(s.uid());
    return list;
}

using SearchTest = ServiceTest<SearchClientService>;

} // namespace

TEST_F(SearchTest, GetAllSearchesAppendsAndKeepsWhatCameBeforeAFailure)
{
    const std::string path = searchPath("GetAllSearches");
    fake.stream(path, std::vector<Proto::Search>{search("c"), search("d"), search("e")});
    // Two entries are there beforehand, so the result shows that the read adds to the caller's
    // list and does not replace it.
    QVector<Proto::Search> searches{search("a"), search("b")};
    EXPECT_EQ(service->getAllSearches(searches).code(), Success);
    EXPECT_EQ(uids(searches), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(searches[2].allowablesteps().az_size(), 2);

    fake.stream(path, std::vector<Proto::Search>{search("f")},
                grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"));
    // Emptied so that f can have come from the second call alone. It stays in the list although
    // the call reports an error, so a caller must look at the code before taking the list as
    // complete.
    searches.clear();
    const Core::Status result = service->getAllSearches(searches);
    EXPECT_EQ(result.code(), ErrorPermissionDenied);
    EXPECT_EQ(uids(searches), QStringList({"f"}));
}

TEST_F(SearchTest, GetActiveSearchWritesWheneverTheCallWentThrough)
{
    const std::string path = searchPath("GetActiveSearch");
    struct Case
    {
        const char *name;
        std::function<void()> script;
        int code;
        QString message;
        std::string uid; // what the out-value holds afterwards
    };
    // The expected uid depends on whether a reply arrived, not on whether it was a good one. A
    // refusal still delivers s2, a reply without a search overwrites the value with an empty
    // message, and a failed call leaves "before".
    const Case cases[] = {
        {"found",
         [&] {
             Proto::SearchReply reply;
             *reply.mutable_search() = search("s1");
             fake.reply(path, reply);
         },
         Success, QString(), "s1"},
        {"refused, still written",
         [&] {
             Proto::SearchReply reply;
             *reply.mutable_status() = statusReply(ErrorNotFound, "no active search");
             *reply.mutable_search() = search("s2");
             fake.reply(path, reply);
         },
         ErrorNotFound, QStringLiteral("no active search"), "s2"},
        {"no search in the reply",
         [&] { fake.reply(path, Proto::SearchReply()); }, Success, QString(), ""},
        {"permission denied",
         [&] { fake.fail(path, grpc::StatusCode::PERMISSION_DENIED); },
         ErrorPermissionDenied, QStringLiteral("Permission Denied!"), "before"},
        {"unreachable",
         [&] { fake.fail(path, grpc::StatusCode::UNAVAILABLE, "gone"); },
         ErrorGrpc, QStringLiteral("gone"), "before"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Run just before the call because the cases share one path, and each script has to take
        // the place of the previous one.
        c.script();
        Proto::Search out = search("before");
        const Core::Status result = service->getActiveSearch(out);
        EXPECT_EQ(result.code(), c.code);
        // PERMISSION_DENIED is reported with a fixed text, while UNAVAILABLE passes on the text
        // given to the fake, "gone".
        EXPECT_EQ(result.message(), c.message);
        EXPECT_EQ(out.uid(), c.uid);
    }
}

TEST_F(SearchTest, SettersSendUidAxisAndValue)
{
    struct Case
    {
        const char *method;
        std::function<Core::Status(SearchClientService &)> call;
        std::function<void(const RecordedCall &)> check;
    };
    const Case cases[] = {
        {"SetActiveSearch",
         [](SearchClientService &s) { return s.setActiveSearch(QStringLiteral("sp\u00e4")); },
         [](const RecordedCall &c) {
             // The QString holds the single character U+00E4, and the request must hold its UTF-8
             // form, the two bytes C3 A4. A Latin-1 conversion would send one byte, E4, and fail
             // here.
             EXPECT_EQ(c.request<Proto::SetActiveSearchRequest>().uid(), "sp\xc3\xa4");
         }},
        {"SetSearchRadius",
         [](SearchClientService &s) { return s.setSearchRadius(QStringLiteral("s1"), El, 2.5); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetSearchRadiusRequest>();
             EXPECT_EQ(r.uid(), "s1");
             EXPECT_EQ(r.axis(), El);
             // 2.5 is exact in binary, as is 0.75 below, so comparing with == is sound.
             EXPECT_EQ(r.radius(), 2.5);
         }},
        {"SetSearchVelocity",
         [](SearchClientService &s) {
             return s.setSearchVelocity(QStringLiteral("s2"), AllAxes, 0.75);
         },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetSearchVelocityRequest>();
             EXPECT_EQ(r.uid(), "s2");
             EXPECT_EQ(r.axis(), AllAxes);
             EXPECT_EQ(r.velocity(), 0.75);
         }},
        {"SetSearchSteps",
         [](SearchClientService &s) { return s.setSearchSteps(QStringLiteral("s3"), El, 8); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetSearchStepsRequest>();
             EXPECT_EQ(r.uid(), "s3");
             EXPECT_EQ(r.axis(), El);
             EXPECT_EQ(r.steps(), 8);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = searchPath(c.method);
        // A refusal is scripted because its code and text can be recognised in the result; a plain
        // success would not show that the reply was read.
        fake.reply(path, statusReply(ErrorNotInLimits, "too wide"));
        const Core::Status result = c.call(*service);
        EXPECT_EQ(result.code(), ErrorNotInLimits);
        EXPECT_EQ(result.message(), QStringLiteral("too wide"));
        // Asserted and not merely expected, since the next line dereferences the last call and
        // needs one to exist.
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

TEST_F(SearchTest, EventsAreDispatchedByType)
{
    // Both signals write to this one log, which makes their relative order part of the comparison.
    SignalLog log;
    log.watch(service.data(), &SearchClientService::onActiveSearchChanged,
              [](const Proto::Search &s) {
                  return QStringLiteral("active %1").arg(QString::fromStdString(s.uid()));
              });
    log.watch(service.data(), &SearchClientService::onSearchChanged, [](const Proto::Search &s) {
        return QStringLiteral("changed %1 %2")
            .arg(QString::fromStdString(s.uid()))
            .arg(s.radius().az());
    });

    // type is an int so that raw numbers such as 5 and 40 can be sent beside the named values.
    // Without a uid the search field stays unset.
    auto event = [](int type, const char *uid = nullptr) {
        Proto::Event e;
        e.set_type(static_cast<Proto::Event::Type>(type));
        if (uid)
            *e.mutable_search() = search(uid, 3);
        return e;
    };
    const std::vector<Proto::Event> events{
        event(Proto::Event::ActiveSearchChanged, "a"),
        event(Proto::Event::SearchCenterChanged, "b"),
        event(Proto::Event::SearchRadiusChanged, "c"),
        event(Proto::Event::SearchVelocityChanged, "d"),
        event(Proto::Event::SearchStepsChanged, "e"),
        event(Proto::Event::SearchCenterChanged), // no search: an empty one
        event(5, "f"),
        event(40, "g"),
    };
    // Eight events give six lines. 5 and 40 add nothing, and the event without a search is still
    // signalled with an empty uid and radius 0, hence the two spaces in "changed  0".
    const QStringList expected{"active a",    "changed b 3", "changed c 3",
                               "changed d 3", "changed e 3", "changed  0"};
    const std::string path = searchPath("GetEvents");
    ASSERT_TRUE(openEventStream(path));
    // The marker has to be of a type that signals, or the wait would not be met. An unwanted line
    // from 5 or 40 would sit before it and break the comparison.
    pushAndCompare(path, events, event(Proto::Event::ActiveSearchChanged, "end"),
                   QStringLiteral("active end"), log, expected);
}
