/*
 * Checks the feed client service against a fake controller: getters, setters, the stream of
 * frequency bands and the events. For getters and setters a table pairs a method with its call and
 * the expected outcome, and one loop runs them all. Getter replies are refused while still
 * carrying values, which shows whether the service writes results regardless of the code. Band
 * reads that might not end run on a pool thread with a way to break them off. Events are pushed
 * into an open stream and the resulting signals compared as text.
 */
#include "services/feedclientservice.h"
#include "servicetest.h"

#include "nv-feed.pb.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Feed;

namespace {

std::string feedPath(const char *method)
{
    return ClientTest::path("Feed", method);
}

const std::string bandsPath = feedPath("GetFrequencyBands");

// Values match those of band() field by field, so both functions have to be changed together. A
// refused reply still carries a full band, which would show up in a list that wrongly took it. The
// fractions 0.25, -0.5 and 2300.5 are exact in binary, so comparing with equality works.
Proto::GetFrequencyBandsReply bandReply(const char *id, Feed feed, StatusCode code = Success)
{
    Proto::GetFrequencyBandsReply reply;
    *reply.mutable_status() = statusReply(code, code == Success ? "" : "band table damaged");
    reply.set_feed(feed);
    reply.set_id(id);
    reply.set_name(std::string("Band ") + id);
    reply.set_min(2200);
    reply.set_max(2300.5);
    reply.set_detectorgainaz(0.25);
    reply.set_detectorgainel(-0.5);
    reply.set_alignmentangle(45);
    return reply;
}

FrequencyBand band(const char *id, Feed feed)
{
    FrequencyBand b;
    b.id = QString::fromUtf8(id);
    b.feed = feed;
    b.name = QStringLiteral("Band ") + QString::fromUtf8(id);
    b.minFrequency = 2200;
    b.maxFrequency = 2300.5;
    b.detectorGainAz = 0.25;
    b.detectorGainEl = -0.5;
    b.alignmentAngle = 45;
    return b;
}

// Each arg() replaces the lowest marker left, so an id or name containing a percent sign and a
// digit would upset the later ones; the test data has none. A band with nothing but defaults
// becomes an empty id, 0, an empty name and five zeros, which leaves two spaces around the name's
// place.
QString describe(const FrequencyBand &b)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(b.id)
        .arg(b.feed)
        .arg(b.name)
        .arg(b.minFrequency)
        .arg(b.maxFrequency)
        .arg(b.detectorGainAz)
        .arg(b.detectorGainEl)
        .arg(b.alignmentAngle);
}

QStringList ids(const QVector<FrequencyBand> &bands)
{
    QStringList list;
    for (const FrequencyBand &b : bands)
        list << b.id;
    return list;
}

using FeedTest = ServiceTest<FeedClientService>;

// getFrequencyBands on a pool thread, so that a call that never ends fails
// the test instead of hanging it: the fake is stopped, which ends the call.
class BandsRun
{
public:
    BandsRun(FeedClientService *service, FakeController &fake) : m_fake(fake)
    {
        m_pool.start(QRunnable::create([this, service] {
            // The call fills a local list, so the lock is not held while it blocks and done() can
            // be polled. Bands, result and flag are then stored under one lock, so whoever sees
            // the flag set also sees the other two.
            QVector<FrequencyBand> bands;
            const Core::Status result = service->getFrequencyBands(F_FeedAll, bands);
            QMutexLocker lock(&m_mutex);
            m_bands = bands;
            m_result = result;
            m_done = true;
        }));
    }
    ~BandsRun()
    {
        // Reached with the call still pending when waitForDone() gave up and the test's ASSERT
        // returned. Stopping the fake ends the call; without it the wait below might never return.
        if (!done())
            m_fake.stop();
        // Waits explicitly, because members are destroyed in reverse order: the mutex and the
        // results would be gone before the pool's own destructor waited for the task that writes
        // to them.
        m_pool.waitForDone();
    }
    bool waitForDone() { return waitUntil([this] { return done(); }); }
    bool done() const
    {
        QMutexLocker lock(&m_mutex);
        return m_done;
    }
    // Returns a copy made under the lock; complete only once done() is true.
    QVector<FrequencyBand> bands() const
    {
        QMutexLocker lock(&m_mutex);
        return m_bands;
    }
    Core::Status result() const
    {
        QMutexLocker lock(&m_mutex);
        return m_result;
    }

private:
    FakeController &m_fake;
    // A pool of its own, so that waiting for it waits for this one call and nothing else.
    QThreadPool m_pool;
    mutable QMutex m_mutex;
    bool m_done = false;
    QVector<FrequencyBand> m_bands;
    Core::Status m_result{-1, QString()};
};

} // namespace

// --- the feed settings -------------------------------------------------------

namespace {

struct GetterCase
{
    const char *method;
    std::function<void(FakeController &, const std::string &)> script;
    // Calls the getter for F_Feed2; the out-value as text, "untouched" when
    // it kept what the caller put in.
    std::function<Core::Status(FeedClientService &, QString &)> call;
    // The text that call yields once the reply's value has been written; numeric, so enumerators
    // appear as their numbers.
    QString written;
};

// Marks any reply type with a status as refused while leaving its value in place, so that writing
// the value and reporting the refusal can be seen together.
template <class Reply>
Reply refused(Reply reply)
{
    *reply.mutable_status() = statusReply(ErrorNotFound, "no such feed");
    return reply;
}

// Built anew for each loop. The helper text is captured by value, since the stored functions are
// run after this one has returned and a reference would dangle.
std::vector<GetterCase> getterCases()
{
    // Equal to the starting value reads as untouched, so a scripted value must differ from it. The
    // casts to int and the 0u below give both arguments one type, and the unsigned overload then
    // prints 4000000000 in full.
    auto text = [](auto value, auto initial) {
        return value == initial ? QStringLiteral("untouched") : QString::number(value);
    };
    return {
        {"GetEnable",
         [](FakeController &f, const std::string &p) {
             Proto::GetEnableReply r;
             r.set_feed(F_Feed2);
             r.set_enable(true);
             f.reply(p, refused(r));
         },
         [text](FeedClientService &s, QString &out) {
             bool enable = false;
             const Core::Status result = s.getEnable(F_Feed2, enable);
             out = text(int(enable), 0);
             return result;
         },
         "1"},
        {"GetType",
         [](FakeController &f, const std::string &p) {
             Proto::GetTypeReply r;
             r.set_type(FT_Conical_Scan);
             f.reply(p, refused(r));
         },
         [text](FeedClientService &s, QString &out) {
             FeedType type = FT_Unused;
             const Core::Status result = s.getType(F_Feed2, type);
             out = text(int(type), int(FT_Unused));
             return result;
         },
         "3"},
        {"GetMode",
         [](FakeController &f, const std::string &p) {
             Proto::GetModeReply r;
             r.set_mode(Proto::M_FreezeCw);
             f.reply(p, refused(r));
         },
         [text](FeedClientService &s, QString &out) {
             Proto::Mode mode = Proto::M_Normal;
             const Core::Status result = s.getMode(F_Feed2, mode);
             out = text(int(mode), int(Proto::M_Normal));
             return result;
         },
         "7"},
        {"GetScanFrequency",
         [](FakeController &f, const std::string &p) {
             Proto::GetScanFrequencyReply r;
             // Above 2147483647, the largest int of 32 bits, so a detour through a signed type
             // would print a different text.
             r.set_frequency(4000000000u);
             f.reply(p, refused(r));
         },
         [text](FeedClientService &s, QString &out) {
             unsigned frequency = 0;
             const Core::Status result = s.getScanFrequency(F_Feed2, frequency);
             out = text(frequency, 0u);
             return result;
         },
         "4000000000"},
        {"GetLinesSwap",
         [](FakeController &f, const std::string &p) {
             Proto::GetLinesSwapReply r;
             r.set_swap(true);
             f.reply(p, refused(r));
         },
         [text](FeedClientService &s, QString &out) {
             bool swap = false;
             const Core::Status result = s.getLinesSwap(F_Feed2, swap);
             out = text(int(swap), 0);
             return result;
         },
         "1"},
        {"GetLineInvert",
         [](FakeController &f, const std::string &p) {
             Proto::GetLineInvertReply r;
             r.set_line(1);
             r.set_invert(true);
             f.reply(p, refused(r));
         },
         [text](FeedClientService &s, QString &out) {
             bool invert = false;
             const Core::Status result = s.getLineInvert(F_Feed2, 1, invert);
             out = text(int(invert), 0);
             return result;
         },
         "1"},
    };
}

} // namespace

TEST_F(FeedTest, GettersAskForTheirFeedAndWriteEvenWhenRefused)
{
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        const std::string path = feedPath(c.method);
        c.script(fake, path);
        QString out;
        const Core::Status result = c.call(*service, out);
        // The refusal's code and text come back although the value was written; callers must look
        // at the status before they use the value.
        EXPECT_EQ(result.code(), ErrorNotFound);
        EXPECT_EQ(result.message(), QStringLiteral("no such feed"));
        EXPECT_EQ(out, c.written);
        // Every request starts with feed 1 (F_Feed2) in field 1.
        ASSERT_EQ(fake.callCount(path), 1);
        // In the protobuf wire format 08 is the tag of field 1 with a varint, (1 << 3) | 0, and 01
        // is the feed. Just two bytes are compared because GetLineInvert sends its line behind
        // them.
        EXPECT_EQ(fake.lastCall(path)->requests.at(0).substr(0, 2), std::string("\x08\x01", 2));
    }
    // The line travels in field 2.
    EXPECT_EQ(fake.lastRequest<Proto::GetLineInvertRequest>(feedPath("GetLineInvert")).line(), 1);
}

TEST_F(FeedTest, GettersOverAFailedTransportLeaveTheirValues)
{
    // All replies are scripted while the fake still runs, then it is stopped, so each call fails
    // at the transport with an answer ready that cannot arrive.
    for (const GetterCase &c : getterCases())
        c.script(fake, feedPath(c.method));
    fake.stop();
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        QString out;
        const Core::Status result = c.call(*service, out);
        EXPECT_EQ(result.code(), ErrorGrpc);
        EXPECT_EQ(out, QStringLiteral("untouched"));
    }
}

TEST_F(FeedTest, SettersSendTheirFieldsAndReturnTheControllersRefusal)
{
    struct Case
    {
        const char *method;
        std::function<Core::Status(FeedClientService &)> call;
        // Returns void, as the ASSERT macros require; an ASSERT that fails inside it ends that
        // check but not the loop.
        std::function<void(const RecordedCall &)> check;
    };
    const Case cases[] = {
        {"SetEnable", [](FeedClientService &s) { return s.setEnable(F_Feed3, true); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetEnableRequest>();
             EXPECT_EQ(r.feed(), F_Feed3);
             EXPECT_TRUE(r.enable());
         }},
        {"SetType", [](FeedClientService &s) { return s.setType(F_Feed4, FT_Standard_Escan); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetTypeRequest>();
             EXPECT_EQ(r.feed(), F_Feed4);
             EXPECT_EQ(r.type(), FT_Standard_Escan);
         }},
        {"SetMode", [](FeedClientService &s) { return s.setMode(F_Feed2, Proto::M_FreezeAz); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetModeRequest>();
             EXPECT_EQ(r.feed(), F_Feed2);
             EXPECT_EQ(r.mode(), Proto::M_FreezeAz);
         }},
        {"SetScanFrequency",
         [](FeedClientService &s) { return s.setScanFrequency(F_Feed1, 3000000000u); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetScanFrequencyRequest>();
             EXPECT_EQ(r.feed(), F_Feed1);
             EXPECT_EQ(r.frequency(), 3000000000u);
         }},
        {"SetLinesSwap", [](FeedClientService &s) { return s.setLinesSwap(F_Feed2, true); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetLinesSwapRequest>();
             EXPECT_EQ(r.feed(), F_Feed2);
             EXPECT_TRUE(r.swap());
         }},
        {"SetLineInvert", [](FeedClientService &s) { return s.setLineInvert(F_Feed3, 1, true); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SetLineInvertRequest>();
             EXPECT_EQ(r.feed(), F_Feed3);
             EXPECT_EQ(r.line(), 1);
             EXPECT_TRUE(r.invert());
         }},
        {"LoadConfiguration",
         [](FeedClientService &s) {
             return s.loadConfiguration(F_Feed2, {Proto::CI_FrequencyBands, Proto::CI_Enable});
         },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::LoadConfigurationRequest>();
             EXPECT_EQ(r.feed(), F_Feed2);
             // Stops before items(1) is read when the count is wrong; the order given by the
             // caller must be kept.
             ASSERT_EQ(r.items_size(), 2);
             EXPECT_EQ(r.items(0), Proto::CI_FrequencyBands);
             EXPECT_EQ(r.items(1), Proto::CI_Enable);
         }},
        {"SaveConfiguration",
         [](FeedClientService &s) {
             return s.saveConfiguration(F_Feed4, {Proto::CI_LineInvert, Proto::CI_All,
                                                  Proto::CI_SlaveClock});
         },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::SaveConfigurationRequest>();
             EXPECT_EQ(r.feed(), F_Feed4);
             // CI_All stands among single items and is sent like them: the service neither expands
             // it nor drops its neighbours.
             ASSERT_EQ(r.items_size(), 3);
             EXPECT_EQ(r.items(0), Proto::CI_LineInvert);
             EXPECT_EQ(r.items(1), Proto::CI_All);
             EXPECT_EQ(r.items(2), Proto::CI_SlaveClock);
         }},
        {"UpdateFrequencyBand",
         [](FeedClientService &s) { return s.updateFrequencyBand(band("b-9", F_Feed3)); },
         [](const RecordedCall &c) {
             const auto r = c.request<Proto::UpdateFrequencyBandRequest>();
             EXPECT_EQ(r.id(), "b-9");
             EXPECT_EQ(r.feed(), F_Feed3);
             EXPECT_EQ(r.name(), "Band b-9");
             EXPECT_EQ(r.min(), 2200);
             EXPECT_EQ(r.max(), 2300.5);
             EXPECT_EQ(r.detgainaz(), 0.25);
             EXPECT_EQ(r.detgainel(), -0.5);
             EXPECT_EQ(r.alignmentangle(), 45);
         }},
        {"DeleteFrequencyBand",
         [](FeedClientService &s) { return s.deleteFrequencyBand(QStringLiteral("b-9")); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Proto::DeleteFrequencyBandRequest>().id(), "b-9");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = feedPath(c.method);
        // These methods answer with a bare status, and the service hands on both its code and its
        // text.
        fake.reply(path, statusReply(ErrorNotAllowed, "feed is busy"));
        const Core::Status result = c.call(*service);
        EXPECT_EQ(result.code(), ErrorNotAllowed);
        EXPECT_EQ(result.message(), QStringLiteral("feed is busy"));
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

// --- frequency bands ----------------------------------------------------------

TEST_F(FeedTest, AddFrequencyBandTakesTheNewIdOnlyOnSuccess)
{
    const std::string path = feedPath("AddFrequencyBand");
    struct Case
    {
        const char *name;
        StatusCode code;
        const char *description;
        QString expectedId;
    };
    // Both replies carry b-new. Accepted, the id in the caller's band is replaced; refused, b-old
    // has to stay, unlike the getters, which write their value whatever the code.
    const Case cases[] = {
        {"accepted", Success, "", QStringLiteral("b-new")},
        {"refused", ErrorAlreadyExists, "band overlaps S-Band", QStringLiteral("b-old")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Proto::AddFrequencyBandReply reply;
        *reply.mutable_status() = statusReply(c.code, c.description);
        reply.set_id("b-new");
        fake.reply(path, reply);

        FrequencyBand b = band("b-old", F_Feed4);
        const Core::Status result = service->addFrequencyBand(b);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.message(), QString::fromUtf8(c.description));
        EXPECT_EQ(b.id, c.expectedId);

        const auto sent = fake.lastRequest<Proto::AddFrequencyBandRequest>(path);
        EXPECT_EQ(sent.feed(), F_Feed4);
        EXPECT_EQ(sent.name(), "Band b-old");
        EXPECT_EQ(sent.min(), 2200);
        EXPECT_EQ(sent.max(), 2300.5);
        EXPECT_EQ(sent.detgainaz(), 0.25);
        EXPECT_EQ(sent.detgainel(), -0.5);
        EXPECT_EQ(sent.alignmentangle(), 45);
    }

    // With the transport gone there is no reply to take an id from, so the band keeps its own.
    fake.stop();
    FrequencyBand b = band("b-old", F_Feed1);
    EXPECT_EQ(service->addFrequencyBand(b).code(), ErrorGrpc);
    EXPECT_EQ(b.id, QStringLiteral("b-old"));
}

TEST_F(FeedTest, GetFrequencyBandsConvertsEveryFieldAndAppends)
{
    fake.stream(bandsPath, std::vector<Proto::GetFrequencyBandsReply>{
                               bandReply("b1", F_Feed1), bandReply("b2", F_Feed3)});
    // An entry already in the list must survive: the result is old, b1, b2, so the service appends
    // and does not clear.
    QVector<FrequencyBand> bands{band("old", F_Feed2)};
    const Core::Status result = service->getFrequencyBands(F_FeedAll, bands);
    EXPECT_EQ(result.code(), Success);
    ASSERT_EQ(bands.size(), 3);
    EXPECT_EQ(bands[0], band("old", F_Feed2));
    EXPECT_EQ(bands[1], band("b1", F_Feed1));
    EXPECT_EQ(bands[2], band("b2", F_Feed3));
    EXPECT_EQ(fake.lastRequest<Proto::GetFrequencyBandsRequest>(bandsPath).feed(), F_FeedAll);
    // Compares the whole request: tag 08 for field 1, then ff 01 as a varint, whose low seven bits
    // come first: 127 + 1 * 128 = 255. Nothing else may be sent along.
    EXPECT_EQ(fake.lastCall(bandsPath)->requests.at(0), std::string("\x08\xff\x01", 3));
}

// A band refused by its code is no band: nothing from it on is listed, and
// the read reports the refusal (the transport's failure over it).
TEST_F(FeedTest, GetFrequencyBandsStopsTakingAtARefusalReportsItAndStillEndsTheCall)
{
    struct Case
    {
        const char *name;
        std::vector<Proto::GetFrequencyBandsReply> replies;
        grpc::Status end;
        QStringList expected;
        int code;
    };
    // After the error the controller keeps writing, far beyond what the
    // transport buffers: the call only ends if the client reads on.
    std::vector<Proto::GetFrequencyBandsReply> flood{bandReply("b1", F_Feed1),
                                                     bandReply("b2", F_Feed1, ErrorUnknown)};
    for (int i = 0; i < 3000; ++i) {
        Proto::GetFrequencyBandsReply more = bandReply("more", F_Feed2);
        // The names alone come to 3000 * 200 = 600000 bytes, which makes a client that stops
        // reading leave the controller stuck in its writes.
        more.set_name(std::string(200, 'x'));
        flood.push_back(more);
    }
    // In each case the refused band and those behind it are absent from the list, so error first
    // expects an empty one even though its b2 is a good band.
    const Case cases[] = {
        {"good, error, good",
         {bandReply("b1", F_Feed1), bandReply("b2", F_Feed2, ErrorUnknown),
          bandReply("b3", F_Feed3)},
         grpc::Status::OK,
         {"b1"},
         ErrorUnknown},
        {"error first", {bandReply("b1", F_Feed1, ErrorNotFound), bandReply("b2", F_Feed1)},
         grpc::Status::OK,
         {},
         ErrorNotFound},
        {"controller keeps writing", flood, grpc::Status::OK, {"b1"}, ErrorUnknown},
        {"transport fails after the error",
         {bandReply("b1", F_Feed1), bandReply("b2", F_Feed1, ErrorUnknown)},
         grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"),
         {"b1"},
         ErrorGrpc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.stream(bandsPath, c.replies, c.end);
        // Created anew in each round, so the destructor has waited for the call before the next
        // stream is scripted.
        BandsRun run(service.data(), fake);
        ASSERT_TRUE(run.waitForDone());
        EXPECT_EQ(ids(run.bands()), c.expected);
        EXPECT_EQ(run.result().code(), c.code);
        // The text comes from bandReply() and belongs to a refusal by the controller; after
        // ErrorGrpc the transport's own failure is reported, so it is not compared.
        if (c.code != Success && c.code != ErrorGrpc)
            EXPECT_EQ(run.result().message(), QStringLiteral("band table damaged"));
    }
}

// --- events --------------------------------------------------------------------

TEST_F(FeedTest, EventsAreDispatchedByTypeWithDefaultsForMissingMembers)
{
    SignalLog log;
    FeedClientService *s = service.data();
    // Feeds and enumerators are logged as their numbers and bools as 0 or 1, so F_Feed2 switched
    // on reads enable 1 1.
    log.watch(s, &FeedClientService::enableChanged,
              [](Feed f, bool on) { return QStringLiteral("enable %1 %2").arg(f).arg(on); });
    log.watch(s, &FeedClientService::typeChanged,
              [](Feed f, FeedType t) { return QStringLiteral("type %1 %2").arg(f).arg(t); });
    log.watch(s, &FeedClientService::modeChanged,
              [](Feed f, Proto::Mode m) { return QStringLiteral("mode %1 %2").arg(f).arg(m); });
    log.watch(s, &FeedClientService::scanFrequencyChanged,
              [](Feed f, uint hz) { return QStringLiteral("scan %1 %2").arg(f).arg(hz); });
    log.watch(s, &FeedClientService::linesSwapChanged,
              [](Feed f, bool swap) { return QStringLiteral("swap %1 %2").arg(f).arg(swap); });
    log.watch(s, &FeedClientService::lineInvertChanged, [](Feed f, int line, bool invert) {
        return QStringLiteral("invert %1 %2 %3").arg(f).arg(line).arg(invert);
    });
    log.watch(s, &FeedClientService::frequencyBandAdded,
              [](const FrequencyBand &b) { return "added " + describe(b); });
    log.watch(s, &FeedClientService::frequencyBandUpdated,
              [](const FrequencyBand &b) { return "updated " + describe(b); });
    log.watch(s, &FeedClientService::frequencyBandDeleted,
              [](const FrequencyBand &b) { return "deleted " + describe(b); });

    auto typed = [](int type) {
        Proto::Event e;
        e.set_type(static_cast<Proto::Event::Type>(type));
        return e;
    };
    std::vector<Proto::Event> events;
    QStringList expected;
    // Keeps events and expected lines in step. A null line means that the event must not show up
    // in the log, so it adds to the first list alone.
    auto add = [&](Proto::Event e, const char *line) {
        events.push_back(e);
        if (line)
            expected << QString::fromUtf8(line);
    };
    {
        auto e = typed(Proto::Event::EnableChanged);
        e.mutable_enable()->set_feed(F_Feed2);
        e.mutable_enable()->set_enable(true);
        add(e, "enable 1 1");
    }
    {
        auto e = typed(Proto::Event::ModeChanged);
        e.mutable_mode()->set_feed(F_Feed3);
        e.mutable_mode()->set_mode(Proto::M_FreezeEl);
        add(e, "mode 2 3");
    }
    {
        auto e = typed(Proto::Event::TypeChanged);
        e.mutable_feedtype()->set_feed(F_Feed4);
        e.mutable_feedtype()->set_type(FT_Veltrane_Escan);
        add(e, "type 3 1");
    }
    {
        auto e = typed(Proto::Event::ScanFrequencyChanged);
        e.mutable_scanfrequency()->set_feed(F_Feed2);
        e.mutable_scanfrequency()->set_frequency(4000000000u);
        add(e, "scan 1 4000000000");
    }
    {
        auto e = typed(Proto::Event::LinesSwappedChanged);
        e.mutable_linesswap()->set_feed(F_Feed2);
        e.mutable_linesswap()->set_swap(true);
        add(e, "swap 1 1");
    }
    {
        auto e = typed(Proto::Event::LineInvertChanged);
        e.mutable_lineinvert()->set_feed(F_Feed3);
        e.mutable_lineinvert()->set_line(1);
        e.mutable_lineinvert()->set_invert(true);
        add(e, "invert 2 1 1");
    }
    {
        auto e = typed(Proto::Event::FrequencyBandAdded);
        *e.mutable_freqband() = bandReply("b1", F_Feed2);
        add(e, "added b1 1 Band b1 2200 2300.5 0.25 -0.5 45");
    }
    {
        auto e = typed(Proto::Event::FrequencyBandUpdated);
        *e.mutable_freqband() = bandReply("b2", F_Feed4);
        add(e, "updated b2 3 Band b2 2200 2300.5 0.25 -0.5 45");
    }
    {
        Proto::Event e = typed(Proto::Event::FrequencyBandDeleted);
        // Only the id is set, so the feed prints as 0, the name as nothing between two spaces, and
        // the five numbers as 0.
        e.mutable_freqband()->set_id("b3");
        add(e, "deleted b3 0  0 0 0 0 0");
    }
    {
        // The wrong member: the expected one reads as its default.
        auto e = typed(Proto::Event::ScanFrequencyChanged);
        // Feed 3 and true sit in the enable member; neither may leak into the scan signal, which
        // reads 0 0.
        e.mutable_enable()->set_feed(F_Feed4);
        e.mutable_enable()->set_enable(true);
        add(e, "scan 0 0");
    }
    add(typed(Proto::Event::LineInvertChanged), "invert 0 0 0");
    add(typed(Proto::Event::FrequencyBandAdded), "added  0  0 0 0 0 0");
    // None of these numbers may raise a watched signal. The enable member is filled so that one
    // handled as EnableChanged by mistake would log enable 0 1.
    for (int type : {6, 7, 8, 9, 13, 200}) {
        auto e = typed(type);
        e.mutable_enable()->set_enable(true);
        add(e, nullptr);
    }

    const std::string path = feedPath("GetEvents");
    ASSERT_TRUE(openEventStream(path));
    // Sets no member and thus logs enable 0 0. No earlier event gives that line: the real change
    // logs enable 1 1, and the unhandled types would give enable 0 1.
    Proto::Event marker = typed(Proto::Event::EnableChanged);
    pushAndCompare(path, events, marker, QStringLiteral("enable 0 0"), log, expected);
}
