/*
 * Exercises ReceiverClientService against a scripted fake controller over gRPC. A test scripts a
 * reply, stream or failure under a method's path, calls the service, then checks the returned
 * status, the caller's out-value and the request the fake recorded. Replies must be scripted
 * before the call that consumes them. The setters and single-value getters run from tables, while
 * the two long-lived streams are started through the channel, fed with push and observed through
 * queued Qt signals. The distinction that recurs is between a refusal, where a reply arrived and
 * its contents count, and a transport failure, where out-values stay as they were.
 */
#include "rpc/clientchannel.h"
#include "services/receiverclientservice.h"
#include "support/clienttest.h"

#include "nv-receiver.pb.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QStringList>

#include <functional>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Receiver = Veltrane::Norvastile::Proto::Receiver;

namespace {

// The same string is the key for scripting the fake and for reading back its recorded calls, so
// both sides of a test have to build it here.
std::string receiverPath(const char *method)
{
    return ClientTest::path("Receiver", method);
}

// These two streams are opened together by startAsyncStreams, so a test that starts them scripts
// both paths first, even if it looks at only one.
const std::string statusPath = receiverPath("GetStatus");
const std::string eventsPath = receiverPath("GetEvents");

// The status is left unset, which the service reads as success. The same message serves as a list
// entry and as an event payload.
Receiver::GetReceiversReply receiver(const char *id, const char *ip, const char *name)
{
    Receiver::GetReceiversReply r;
    r.set_id(id);
    r.set_ip(ip);
    r.set_name(name);
    return r;
}

// Leaves the status unset as well; a test that wants a refused mapping sets it on the result.
Receiver::GetChannelMappingReply mapping(int channel, const char *id, Receiver::Channel receiverChannel)
{
    Receiver::GetChannelMappingReply m;
    m.set_channel(channel);
    m.set_receiverid(id);
    m.set_receiverchannel(receiverChannel);
    return m;
}

// GoogleTest builds a new fixture for each TEST_F, so scripted replies and call counts do not
// carry over between tests. That is why a test can expect a count of exactly 1.
class ReceiverTest : public ClientTest
{
protected:
    ReceiverTest()
    {
        receivers = addService<ReceiverClientService>();
        connectToFake();
    }

    // Runs even when an ASSERT has left the test early, so streams a test started are stopped
    // before the receivers pointer is released. Tests that already stopped them reach this as a
    // repeated stop, which has to stay harmless.
    ~ReceiverTest() override { appData->channel()->stopAsyncStreams(); }

    QSharedPointer<ReceiverClientService> receivers;
};

} // namespace

// Uses plain TEST because it needs a service that was never connected; the fixture would connect
// it.
TEST(ReceiverClientServiceIdentity, IdNameAndMetatypes)
{
    // Declared before appData and service, so these two are destroyed after them.
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ReceiverClientService service(appData);

    // The id is pinned as a literal; comparing id() with serviceId() alone would let both change
    // together unnoticed.
    EXPECT_EQ(service.id(), QStringLiteral("{D77A09E7-369B-4387-8495-32EC90948851}"));
    EXPECT_EQ(ReceiverClientService::serviceId(), service.id());
    EXPECT_EQ(service.name(), QStringLiteral("Receiver Client Service"));
    EXPECT_TRUE(service.dependencies().isEmpty());
    EXPECT_EQ(service.startupType(), Common::Service::Automatic);
    EXPECT_FALSE(service.isRunning());

    // Qt can copy the argument of a queued signal only if its type is registered, and the stream
    // tests connect with Qt::QueuedConnection. The fully qualified names matter, since the lookup
    // is by exact text.
    for (const char *name : {"Veltrane::Norvastile::Proto::Receiver::Status",
                             "Veltrane::Norvastile::Proto::Receiver::Event",
                             "Veltrane::Norvastile::Proto::Receiver::GetChannelMappingReply",
                             "Veltrane::Norvastile::Proto::Receiver::GetReceiversReply",
                             "Veltrane::Norvastile::Proto::Receiver::GetDetectedReceiversReply"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;

    // Without a channel nothing is sent and nothing is written.
    double frequency = 3;
    EXPECT_EQ(service.getFrequency(0, frequency).code(), ErrorUnknown);
    EXPECT_EQ(frequency, 3);
}

// --- receivers ---------------------------------------------------------------

TEST_F(ReceiverTest, AddReceiverSendsAddressThenNameAndKeepsTheIdOfARefusal)
{
    const std::string path = receiverPath("AddReceiver");
    Receiver::AddReceiverReply reply;
    *reply.mutable_status() = statusReply(Success, "");
    reply.set_id("rx-9");
    fake.reply(path, reply);

    QString id = QStringLiteral("before");
    EXPECT_FALSE(static_cast<bool>(receivers->addReceiver("Main", "10.1.2.3", id)));
    EXPECT_EQ(id, QStringLiteral("rx-9"));
    // ip is field 1, name field 2.
    EXPECT_EQ(fake.lastCall(path)->requests.at(0), std::string("\x0a\x08" "10.1.2.3" "\x12\x04" "Main", 16));

    // A refusal still went through: its id (none here) is written.
    Receiver::AddReceiverReply refused;
    *refused.mutable_status() = statusReply(ErrorAlreadyExists, "exists");
    // Replaces the earlier script for this path. The id is unset in this reply and so reads as
    // empty, which is why "rx-9" must be gone afterwards.
    fake.reply(path, refused);
    const Core::Status result = receivers->addReceiver("Main", "10.1.2.3", id);
    EXPECT_EQ(result.code(), ErrorAlreadyExists);
    EXPECT_EQ(result.message(), QStringLiteral("exists"));
    EXPECT_TRUE(id.isEmpty());

    // A transport failure leaves it.
    id = QStringLiteral("kept");
    // Here the RPC itself fails and there is no reply to take an id from. This gRPC code maps to
    // its own error code and a fixed text, unlike UNAVAILABLE, which the list test sees as
    // ErrorGrpc.
    fake.fail(path, grpc::StatusCode::PERMISSION_DENIED);
    const Core::Status denied = receivers->addReceiver("Main", "10.1.2.3", id);
    EXPECT_EQ(denied.code(), ErrorPermissionDenied);
    EXPECT_EQ(denied.message(), QStringLiteral("Permission Denied!"));
    EXPECT_EQ(id, QStringLiteral("kept"));
}

// Every setter sends its fields and returns the controller's code and text.
TEST_F(ReceiverTest, SettersSendTheirFieldsAndReturnTheControllersRefusal)
{
    // One row per setter: call makes the request, and check parses what the fake recorded. Checks
    // use EXPECT, so one wrong field does not hide the others.
    struct Case
    {
        const char *method;
        std::function<Core::Status(ReceiverClientService &)> call;
        std::function<void(const RecordedCall &)> check;
    };
    const Case cases[] = {
        {"UpdateReceiver",
         [](ReceiverClientService &s) { return s.updateReceiver("rx-1", QString::fromUtf8("Pr\xc3\xa9"), "10.0.0.2"); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::UpdateReceiverRequest>();
             EXPECT_EQ(r.id(), "rx-1");
             // The name is compared as UTF-8 bytes: the accented letter is one QString character
             // but two bytes, c3 a9, on the wire. A Latin-1 conversion would give one byte and
             // fail.
             EXPECT_EQ(r.name(), "Pr\xc3\xa9");
             EXPECT_EQ(r.ip(), "10.0.0.2");
             // id field 1, ip field 2, name field 3.
             EXPECT_EQ(c.requests.at(0).substr(0, 6), std::string("\x0a\x04rx-1", 6));
             // After tag, length and the four characters of the id (2 + 4 = 6 bytes), index 6
             // holds the next tag. 0x12 is field 2, the ip, although the C++ call passes the name
             // before the ip. Both are strings, so the compiler would not notice a swap.
             EXPECT_EQ(c.requests.at(0)[6], '\x12');
         }},
        {"RemoveReceiver", [](ReceiverClientService &s) { return s.removeReceiver("rx-2"); },
         [](const RecordedCall &c) { EXPECT_EQ(c.request<Receiver::RemoveReceiverRequest>().id(), "rx-2"); }},
        {"SetChannelMapping",
         [](ReceiverClientService &s) { return s.setChannelMapping(3, "rx-1", Receiver::None); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetChannelMappingRequest>();
             EXPECT_EQ(r.channel(), 3);
             EXPECT_EQ(r.receiverid(), "rx-1");
             EXPECT_EQ(r.receiverchannel(), Receiver::None);
         }},
        {"SetFrequency", [](ReceiverClientService &s) { return s.setFrequency(1, 2250.5); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetFrequencyRequest>();
             EXPECT_EQ(r.channel(), 1);
             // Exact comparison works because the numbers in this table, such as 2250.5 and 18.5,
             // have exact binary representations.
             EXPECT_EQ(r.frequency(), 2250.5);
         }},
        {"SetModulation", [](ReceiverClientService &s) { return s.setModulation(2, Receiver::M_SoqpskTg); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetModulationRequest>();
             EXPECT_EQ(r.channel(), 2);
             EXPECT_EQ(r.modulation(), Receiver::M_SoqpskTg);
         }},
        {"SetBitRate", [](ReceiverClientService &s) { return s.setBitRate(1, 10e6); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetBitRateRequest>();
             EXPECT_EQ(r.channel(), 1);
             EXPECT_EQ(r.rate(), 10e6);
         }},
        {"SetIfFilterMode", [](ReceiverClientService &s) { return s.setIfFilterMode(1, Receiver::IFM_Manual); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetIfFilterModeRequest>();
             EXPECT_EQ(r.channel(), 1);
             EXPECT_EQ(r.mode(), Receiver::IFM_Manual);
         }},
        {"SetIfFilterBandwidth", [](ReceiverClientService &s) { return s.setIfFilterBandwidth(1, 4e6); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetIfFilterBandwidthRequest>();
             EXPECT_EQ(r.channel(), 1);
             EXPECT_EQ(r.bandwidth(), 4e6);
         }},
        {"SetAgcScale", [](ReceiverClientService &s) { return s.setAgcScale(1, 18.5); },
         [](const RecordedCall &c) {
             const auto r = c.request<Receiver::SetAgcScaleRequest>();
             EXPECT_EQ(r.channel(), 1);
             EXPECT_EQ(r.scale(), 18.5);
         }},
        {"ApplySettings", [](ReceiverClientService &s) { return s.applySettings(5); },
         [](const RecordedCall &c) { EXPECT_EQ(c.request<Receiver::ApplySettingsRequest>().channel(), 5); }},
        {"ZeroAgc", [](ReceiverClientService &s) { return s.zeroAgc(4); },
         [](const RecordedCall &c) { EXPECT_EQ(c.request<Receiver::ZeroAgcRequest>().channel(), 4); }},
    };
    for (const Case &c : cases) {
        // Adds the method name to any failure below, since the rows share the same assertion
        // lines.
        SCOPED_TRACE(c.method);
        const std::string path = receiverPath(c.method);
        // Setters get a bare status as their whole reply, whereas AddReceiver and the getters
        // carry it inside a larger message. A refusal is scripted because its code and text differ
        // from a default-constructed success.
        fake.reply(path, statusReply(ErrorNotAllowed, "not now"));
        const Core::Status result = c.call(*receivers);
        EXPECT_EQ(result.code(), ErrorNotAllowed);
        EXPECT_EQ(result.message(), QStringLiteral("not now"));
        // An ASSERT, so the test ends before lastCall is dereferenced if no request was recorded.
        // Each method appears once in the table, hence 1.
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

// --- channel getters ---------------------------------------------------------

namespace {

// Lets one loop drive getters with different reply types and out-types. Values pass through as
// double, and rows with an enum convert on the way in and out.
struct GetterCase
{
    const char *method;
    // Scripts a reply whose status refuses, with value as its value (none when 0).
    std::function<void(FakeController &, const std::string &, double value)> script;
    // Calls the getter for channel 2 with out as its out-value.
    std::function<Core::Status(ReceiverClientService &, double &out)> call;
};

// Works for any reply that has a status field. The reply is taken by value, so the caller's
// message is unchanged and a temporary can be passed.
template <class Reply>
Reply refused(Reply reply)
{
    *reply.mutable_status() = statusReply(ErrorNotFound, "no receiver");
    return reply;
}

// Shared by the refusal test and the dead-controller test, so a getter added here is covered by
// both. Each row asks for channel 2, which the request check relies on.
std::vector<GetterCase> getterCases()
{
    return {
        {"GetFrequency",
         [](FakeController &f, const std::string &p, double v) {
             Receiver::GetFrequencyReply r;
             r.set_frequency(v);
             f.reply(p, refused(r));
         },
         [](ReceiverClientService &s, double &out) { return s.getFrequency(2, out); }},
        {"GetModulation",
         [](FakeController &f, const std::string &p, double v) {
             Receiver::GetModulationReply r;
             // The number goes through int because the table carries doubles; 2.0 becomes the enum
             // value 2.
             r.set_modulation(static_cast<Receiver::Modulation>(int(v)));
             f.reply(p, refused(r));
         },
         [](ReceiverClientService &s, double &out) {
             // The enum starts from out, not from a default, so a getter that writes nothing hands
             // the caller's number back. Starting from zero would make an untouched value look
             // like one that was written.
             auto modulation = static_cast<Receiver::Modulation>(int(out));
             const Core::Status status = s.getModulation(2, modulation);
             out = modulation;
             return status;
         }},
        {"GetBitRate",
         [](FakeController &f, const std::string &p, double v) {
             Receiver::GetBitRateReply r;
             r.set_rate(v);
             f.reply(p, refused(r));
         },
         [](ReceiverClientService &s, double &out) { return s.getBitRate(2, out); }},
        {"GetIfFilterMode",
         [](FakeController &f, const std::string &p, double v) {
             Receiver::GetIfFilterModeReply r;
             r.set_mode(static_cast<Receiver::IfFilterMode>(int(v)));
             f.reply(p, refused(r));
         },
         [](ReceiverClientService &s, double &out) {
             auto mode = static_cast<Receiver::IfFilterMode>(int(out));
             const Core::Status status = s.getIfFilterMode(2, mode);
             out = mode;
             return status;
         }},
        {"GetIfFilterBandwidth",
         [](FakeController &f, const std::string &p, double v) {
             Receiver::GetIfFilterBandwidthReply r;
             r.set_bandwidth(v);
             f.reply(p, refused(r));
         },
         [](ReceiverClientService &s, double &out) { return s.getIfFilterBandwidth(2, out); }},
        {"GetAgcScale",
         [](FakeController &f, const std::string &p, double v) {
             Receiver::GetAgcScaleReply r;
             r.set_scale(v);
             f.reply(p, refused(r));
         },
         [](ReceiverClientService &s, double &out) { return s.getAgcScale(2, out); }},
    };
}

} // namespace

TEST_F(ReceiverTest, GettersReturnTheRefusalAndStillWriteTheValue)
{
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        const std::string path = receiverPath(c.method);
        // The second round matters because a zero may be absent from the encoded reply. The getter
        // must still write 0 over the caller's 7 instead of taking an absent field as nothing to
        // report.
        for (double value : {2.0, 0.0}) {
            c.script(fake, path, value);
            // 7 differs from both scripted values, so a getter that skipped the write is caught in
            // either round.
            double out = 7;
            const Core::Status result = c.call(*receivers, out);
            EXPECT_EQ(result.code(), ErrorNotFound);
            EXPECT_EQ(result.message(), QStringLiteral("no receiver"));
            EXPECT_EQ(out, value);
        }
        // Tag 0x08 is field 1 as a varint, followed by channel 2. The length is given explicitly
        // so the comparison covers exactly these two bytes.
        EXPECT_EQ(fake.lastCall(path)->requests.at(0), std::string("\x08\x02", 2));
    }
}

TEST_F(ReceiverTest, GettersOnADeadControllerGiveErrorGrpcAndLeaveTheValue)
{
    // Stopped before any getter runs, so no call can receive a reply. The loop needs no scripts
    // for the same reason.
    fake.stop();
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        // Starts at a non-zero value so that a getter resetting its output on failure would show
        // up as 0.
        double out = 1;
        const Core::Status result = c.call(*receivers, out);
        EXPECT_EQ(result.code(), ErrorGrpc);
        // Only the presence of a text is required, not its wording, in contrast to the scripted
        // failures.
        EXPECT_FALSE(result.message().isEmpty());
        EXPECT_EQ(out, 1);
    }
    QVector<double> bandwidths{1, 2};
    EXPECT_EQ(receivers->getSupportedIfFilterBandwidths(0, bandwidths).code(), ErrorGrpc);
    EXPECT_EQ(bandwidths, QVector<double>({1, 2}));
}

TEST_F(ReceiverTest, SupportedBandwidthsReplaceTheCallersList)
{
    const std::string path = receiverPath("GetSupportedIfFilterBandwidths");
    Receiver::GetSupportedIfFilterBandwidthsReply reply = refused(Receiver::GetSupportedIfFilterBandwidthsReply());
    // The list is filled in a reply that also refuses, so the test covers a written list and a
    // returned error in one call.
    for (double bandwidth : {0.5e6, 1e6, 4e6})
        reply.add_bandwidths(bandwidth);
    fake.reply(path, reply);

    // Four old entries against three new ones: appending would give 7, and overwriting in place
    // would leave a stale fourth.
    QVector<double> bandwidths{9, 9, 9, 9};
    EXPECT_EQ(receivers->getSupportedIfFilterBandwidths(3, bandwidths).code(), ErrorNotFound);
    EXPECT_EQ(bandwidths, QVector<double>({0.5e6, 1e6, 4e6}));
    EXPECT_EQ(fake.lastRequest<Receiver::GetSupportedIfFilterBandwidthsRequest>(path).channel(), 3);

    // A reply with neither status nor bandwidths counts as success with an empty list, so the
    // three values from the previous call must be cleared.
    fake.reply(path, Receiver::GetSupportedIfFilterBandwidthsReply());
    EXPECT_FALSE(static_cast<bool>(receivers->getSupportedIfFilterBandwidths(3, bandwidths)));
    EXPECT_TRUE(bandwidths.isEmpty());
}

// --- lists -------------------------------------------------------------------

TEST_F(ReceiverTest, ListsAppendInArrivalOrderAndKeepWhatCameBeforeAFailure)
{
    const std::string receiversPath = receiverPath("GetReceivers");
    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>{
                                   receiver("c", "10.0.0.3", "C"), receiver("d", "10.0.0.4", "D"),
                                   receiver("e", "10.0.0.5", "E")});
    // Unlike the bandwidth getter, the stream readers append: 2 entries here plus 3 streamed make
    // 5, with the caller's own first.
    QVector<Receiver::GetReceiversReply> list{receiver("a", "", ""), receiver("b", "", "")};
    EXPECT_FALSE(static_cast<bool>(receivers->getReceivers(list)));
    // An ASSERT because list[4] is indexed below.
    ASSERT_EQ(list.size(), 5);
    QStringList ids;
    for (const auto &r : list)
        ids << QString::fromStdString(r.id());
    EXPECT_EQ(ids, QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(list[4].ip(), "10.0.0.5");

    // A broken stream keeps what arrived.
    const std::string mappingsPath = receiverPath("GetAllChannelMappings");
    // Both messages are delivered before the stream ends with an error. The caller therefore gets
    // a partial list along with ErrorGrpc, and must check the status before treating the list as
    // complete.
    fake.stream(mappingsPath,
                std::vector<Receiver::GetChannelMappingReply>{mapping(0, "c", Receiver::Combiner),
                                                              mapping(1, "", Receiver::None)},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"));
    QVector<Receiver::GetChannelMappingReply> mappings;
    const Core::Status broken = receivers->getAllChannelMappings(mappings);
    EXPECT_EQ(broken.code(), ErrorGrpc);
    EXPECT_EQ(broken.message(), QStringLiteral("link lost"));
    ASSERT_EQ(mappings.size(), 2);
    EXPECT_EQ(mappings[0].receiverchannel(), Receiver::Combiner);
    EXPECT_EQ(mappings[1].receiverchannel(), Receiver::None);

    // A mapping refused by its code is none: it and what follows are not
    // listed, and the read reports the refusal.
    Receiver::GetChannelMappingReply refusedMap = mapping(1, "c", Receiver::Combiner);
    *refusedMap.mutable_status() = statusReply(ErrorNotFound, "gone");
    // The refusal sits in the middle of a stream that itself ends normally. Of the three messages
    // only the first is listed, although the third is valid, and the error comes from the refused
    // message rather than from gRPC.
    fake.stream(mappingsPath, std::vector<Receiver::GetChannelMappingReply>{mapping(0, "d", Receiver::Channel1),
                                                                            refusedMap,
                                                                            mapping(2, "", Receiver::None)});
    // Needed because the reader appends; without it the two earlier mappings would stay and the
    // size would be 3 instead of 1.
    mappings.clear();
    // This local hides the refused() template for the rest of the test.
    const Core::Status refused = receivers->getAllChannelMappings(mappings);
    EXPECT_EQ(refused.code(), ErrorNotFound);
    EXPECT_EQ(refused.message(), QStringLiteral("gone"));
    ASSERT_EQ(mappings.size(), 1);
    EXPECT_EQ(mappings[0].receiverid(), "d");
}

// --- streams -----------------------------------------------------------------

TEST_F(ReceiverTest, EventsAreDispatchedByTypeWithEmptyPayloadsForMissingOnes)
{
    // Gives the lambdas a thread to run in: queued slots are delivered through the event loop of
    // the context's thread, so log is touched there and needs no lock.
    QObject context;
    QStringList log;
    // Slashes separate the fields so that empty ones stay visible: a receiver with nothing set
    // becomes "//".
    auto text = [](const Receiver::GetReceiversReply &r) {
        return QStringLiteral("%1/%2/%3").arg(QString::fromStdString(r.id()), QString::fromStdString(r.ip()),
                                              QString::fromStdString(r.name()));
    };
    QObject::connect(
        receivers.data(), &ReceiverClientService::detectedReceiverAdded, &context,
        [&log](QString ip, QString model, QString alias) {
            // join keeps empty parts, so three empty texts leave "detected+" followed by three
            // spaces.
            log << QStringList{"detected+", ip, model, alias}.join(' ');
        },
        Qt::QueuedConnection);
    // This signal carries only the ip, although the event behind it has a model and alias too.
    QObject::connect(
        receivers.data(), &ReceiverClientService::detectedReceiverRemoved, &context,
        [&log](QString ip) { log << "detected- " + ip; }, Qt::QueuedConnection);
    QObject::connect(
        receivers.data(), &ReceiverClientService::receiverAdded, &context,
        [&](const Receiver::GetReceiversReply &r) { log << "added " + text(r); }, Qt::QueuedConnection);
    QObject::connect(
        receivers.data(), &ReceiverClientService::receiverUpdated, &context,
        [&](const Receiver::GetReceiversReply &r) { log << "updated " + text(r); }, Qt::QueuedConnection);
    QObject::connect(
        receivers.data(), &ReceiverClientService::receiverRemoved, &context,
        [&](const Receiver::GetReceiversReply &r) { log << "removed " + text(r); }, Qt::QueuedConnection);
    QObject::connect(
        receivers.data(), &ReceiverClientService::channelMapChanged, &context,
        [&log](const Receiver::GetChannelMappingReply &m) {
            log << QStringLiteral("map %1 %2 %3")
                       .arg(m.channel())
                       .arg(QString::fromStdString(m.receiverid()))
                       .arg(m.receiverchannel());
        },
        Qt::QueuedConnection);

    // Takes an int so that raw numbers can be put in the type field as well as named values.
    auto typed = [](int type) {
        Receiver::Event e;
        e.set_type(static_cast<Receiver::Event::Type>(type));
        return e;
    };
    // Attaches a receiver whatever the type is, which also gives events whose payload does not
    // match their type.
    auto withReceiver = [&](int type) {
        Receiver::Event e = typed(type);
        *e.mutable_receiver() = receiver("rx-1", "10.0.0.1", "A");
        return e;
    };
    Receiver::Event detected = typed(Receiver::Event::DetectedReceiverAdded);
    detected.mutable_detectedreceiver()->set_ip("10.0.0.9");
    detected.mutable_detectedreceiver()->set_model("RT");
    detected.mutable_detectedreceiver()->set_alias("Spare");
    // Copies the payload too, so the two detected cases differ in type alone and dispatch has to
    // go by type.
    Receiver::Event detectedGone = detected;
    detectedGone.set_type(Receiver::Event::DetectedReceiverRemoved);
    Receiver::Event mapped = typed(Receiver::Event::ChannelMappingChanged);
    *mapped.mutable_channelmapping() = mapping(2, "rx-1", Receiver::Combiner);
    // Has a proper payload, so its missing signal comes from the type and not from an empty event.
    Receiver::Event frequency = typed(Receiver::Event::FrequencyChanged);
    frequency.mutable_frequency()->set_frequency(2250);

    struct Case
    {
        Receiver::Event event;
        const char *expected; // null: nothing
    };
    // The order is significant: events are pushed on one stream, and the log is compared as a
    // whole sequence.
    const Case cases[] = {
        {detected, "detected+ 10.0.0.9 RT Spare"},
        {detectedGone, "detected- 10.0.0.9"},
        {withReceiver(Receiver::Event::ReceiverAdded), "added rx-1/10.0.0.1/A"},
        {withReceiver(Receiver::Event::ReceiverUpdated), "updated rx-1/10.0.0.1/A"},
        {withReceiver(Receiver::Event::ReceiverRemoved), "removed rx-1/10.0.0.1/A"},
        {mapped, "map 2 rx-1 2"},
        // Without a payload, or with another type's: empty texts, channel 0, Channel1.
        {typed(Receiver::Event::ChannelMappingChanged), "map 0  0"},
        {typed(Receiver::Event::ReceiverAdded), "added //"},
        {withReceiver(Receiver::Event::DetectedReceiverAdded), "detected+   "},
        {frequency, nullptr},
        {typed(Receiver::Event::ModulationChanged), nullptr},
        {typed(Receiver::Event::BitRateChanged), nullptr},
        {typed(Receiver::Event::IfFilterModeChanged), nullptr},
        {typed(Receiver::Event::IfFilterBandwidthChanged), nullptr},
        {typed(Receiver::Event::AgcScaleChanged), nullptr},
        {withReceiver(12), nullptr},
        {withReceiver(40), nullptr},
    };

    fake.eventStream(statusPath);
    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    // Starting is asynchronous, so the test waits for the stream to open; an event pushed earlier
    // would have no open stream to reach.
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
    ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));

    QStringList expected;
    for (const Case &c : cases) {
        // The result of 1 confirms that the event went out on the single open stream. Without that
        // check, a lost event with a null expectation would pass unnoticed.
        ASSERT_EQ(fake.push(eventsPath, c.event), 1);
        if (c.expected)
            expected << QString::fromUtf8(c.expected);
    }
    // A last event marks the end: everything before it has been dispatched.
    fake.push(eventsPath, withReceiver(Receiver::Event::ReceiverRemoved));
    // The marker is needed because silence cannot be waited for. Of the 17 cases 9 expect a line,
    // so with the marker the log must hold 10; a line from a silent type would make the comparison
    // fail.
    expected << QStringLiteral("removed rx-1/10.0.0.1/A");

    // Uses >= so that surplus lines end the wait at once and show up in the comparison, instead of
    // running into a timeout.
    ASSERT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }));
    EXPECT_EQ(log, expected);
}

TEST_F(ReceiverTest, StatusesArriveAndBothStreamsStopTogether)
{
    QObject context;
    QStringList ids;
    QObject::connect(
        receivers.data(), &ReceiverClientService::statusReady, &context,
        [&ids](const Receiver::Status &status) {
            // Records the channel count with the id, which shows that the nested list survived the
            // queued copy.
            ids << QStringLiteral("%1:%2").arg(QString::fromStdString(status.id())).arg(status.channel_size());
        },
        Qt::QueuedConnection);

    fake.eventStream(statusPath);
    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    appData->channel()->startAsyncStreams(); // no second subscription
    // Waits before counting, since the calls reach the fake asynchronously and a count read too
    // early could be 0.
    ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
    EXPECT_EQ(fake.callCount(statusPath), 1);
    EXPECT_EQ(fake.callCount(eventsPath), 1);

    Receiver::Status status;
    status.set_id("rx-1");
    // Each add_channel call appends an entry, even one with no fields set, so the count is 2. The
    // message is reused with a new id, so the second status has 2 channels as well.
    status.add_channel()->set_rssi(-70);
    status.add_channel();
    fake.push(statusPath, status);
    status.set_id("rx-2");
    fake.push(statusPath, status);
    ASSERT_TRUE(waitUntil([&] { return ids.size() == 2; }));
    EXPECT_EQ(ids, QStringList({"rx-1:2", "rx-2:2"}));

    appData->channel()->stopAsyncStreams();
    // Waiting for zero open streams shows that the fake saw both calls end, not merely that the
    // client stopped listening.
    EXPECT_TRUE(fake.waitForOpenStreams(statusPath, 0));
    EXPECT_TRUE(fake.waitForOpenStreams(eventsPath, 0));
    appData->channel()->stopAsyncStreams(); // nothing left to stop
}
