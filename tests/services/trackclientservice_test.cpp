/*
 * Tests TrackClientService mostly through tables and protobuf descriptors. For the operations, a
 * row names the RPC and gives its call, with request, reply and out-value as text; the descriptor
 * supplies the message types, so one loop can script the fake, make the call and compare what was
 * sent. Further tests cover a service without a channel, transport failures and the exact bytes of
 * configuration requests. Events use a second table: a row becomes an Event pushed on the stream,
 * and the queued signals are logged as text and compared in order.
 */
#include "rpc/clientchannel.h"
#include "services/trackclientservice.h"
#include "support/clienttest.h"
#include "trackoperations.h"

#include "nv-track.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <QMetaMethod>
#include <QMetaType>
#include <QStringList>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

using namespace Veltrane;
using namespace Veltrane::Test;
using namespace Veltrane::Test::TrackOps;
namespace pb = google::protobuf;

namespace {

// Any message of the proto file leads to the same file descriptor, so Event serves as the way in.
// The lookup takes the service's bare name, without its package, and gives null if there is none.
const pb::ServiceDescriptor *trackService()
{
    return Track::Event::descriptor()->file()->FindServiceByName("GrpcService");
}

std::string trackPath(const std::string &method)
{
    return ClientTest::path("Track", method.c_str());
}

const std::string eventsPath = trackPath("GetEvents");

// --- messages by descriptor ----------------------------------------------------

const pb::MethodDescriptor *method(const std::string &name)
{
    // Null for a name the service does not have, so a caller has to check the result before using
    // it.
    return trackService()->FindMethodByName(name);
}

// The prototype stays with the factory, while New() makes a message that the caller owns, hence
// the unique_ptr. type has to be a compiled-in message, as the generated factory knows no others.
std::unique_ptr<pb::Message> newMessage(const pb::Descriptor *type)
{
    return std::unique_ptr<pb::Message>(
        pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// A parse error is reported with the type and the text, but the message is still returned. The
// fatal assertions of gtest cannot be used in a function that returns a value.
std::unique_ptr<pb::Message> fromText(const pb::Descriptor *type, const std::string &textFormat)
{
    std::unique_ptr<pb::Message> message = newMessage(type);
    EXPECT_TRUE(pb::TextFormat::ParseFromString(textFormat, message.get()))
        << type->name() << ": " << textFormat;
    return message;
}

// A reply of the method's type holding values, with a refusal as its status.
std::unique_ptr<pb::Message> refusedReply(const pb::MethodDescriptor *rpc,
                                          const std::string &values, const std::string &why)
{
    // why is put between quotes as it is, so it must not contain a quote or a backslash, which
    // text format would read as syntax.
    const std::string status = "code: ErrorNotInLimits description: \"" + why + "\"";
    // An RPC may answer with a bare StatusReply, in which case the status is the whole message and
    // values is not used. Other replies carry it in a status field next to their values. Comparing
    // pointers is enough because a message type has one descriptor in its pool.
    if (rpc->output_type() == StatusReply::descriptor())
        return fromText(rpc->output_type(), status);
    return fromText(rpc->output_type(), "status { " + status + " } " + values);
}

class TrackTest : public ClientTest
{
protected:
    TrackTest()
    {
        track = addService<TrackClientService>();
        connectToFake();
    }

    // A destructor's body runs before the members are destroyed, so the streams are stopped while
    // track still holds the service.
    ~TrackTest() override { appData->channel()->stopAsyncStreams(); }

    QSharedPointer<TrackClientService> track;
};

} // namespace

TEST(TrackClientServiceIdentity, IdNameAndMetatypes)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    // Created directly and never started, which is why isRunning() must be false below.
    TrackClientService track(appData);

    EXPECT_EQ(track.id(), QStringLiteral("{01B0A01E-F734-4B56-B3DC-513726ECCE46}"));
    EXPECT_EQ(TrackClientService::serviceId(), track.id());
    EXPECT_EQ(track.name(), QStringLiteral("Track Client Service"));
    EXPECT_TRUE(track.dependencies().isEmpty());
    EXPECT_EQ(track.startupType(), Common::Service::Automatic);
    EXPECT_FALSE(track.isRunning());

    // No other service in this program registers them.
    for (const char *name : {"Veltrane::Norvastile::Proto::Track::Event", "Veltrane::Axis",
                             "int32_t"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

TEST(TrackClientServiceNoChannel, OperationsGiveErrorUnknownAndWriteNothing)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    TrackClientService track(appData);

    // Two different non-zero values, so that zeroing or swapping them would be noticed.
    double min = 1, max = 2;
    EXPECT_EQ(track.getDynamicBwRange(min, max).code(), ErrorUnknown);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(track.setFrequency(0, 2200).code(), ErrorUnknown);
}

// Every operation: its RPC, the request it sends, the controller's code and
// text in its result and, for the getters, the out-values taken from the reply
// even though the controller refused.
TEST_F(TrackTest, EveryOperationSendsItsRequestAndTakesTheReply)
{
    // Guards the table itself: a dropped row would otherwise just shorten the loop and pass.
    // Adding an operation means raising this number.
    EXPECT_EQ(std::size(operations), 71u);
    for (const Operation &op : operations) {
        SCOPED_TRACE(op.rpc);
        const pb::MethodDescriptor *rpc = method(op.rpc);
        // A misspelt rpc in the table gives null and ends the test here, before the descriptor is
        // dereferenced.
        ASSERT_NE(rpc, nullptr);
        const std::string path = trackPath(op.rpc);
        // Contains the RPC's name, so a status that belongs to a different operation cannot match.
        const std::string why = std::string("refused by ") + op.rpc;
        fake.reply(path, *refusedReply(rpc, op.reply, why));

        // The row's call renders what it read as text, which lets one string comparison serve
        // getters with different value types.
        QString out;
        const Core::Status result = op.call(*track, out);
        EXPECT_EQ(result.code(), ErrorNotInLimits);
        EXPECT_EQ(result.message(), QString::fromStdString(why));
        EXPECT_EQ(out, QString::fromUtf8(op.out));

        ASSERT_EQ(fake.callCount(path), 1);
        // The fake records raw bytes. They are parsed back into the input type and compared field
        // by field, so the request text in the table does not have to follow the wire order.
        const std::unique_ptr<pb::Message> sent = newMessage(rpc->input_type());
        ASSERT_TRUE(sent->ParseFromString(fake.lastCall(path)->requests.at(0)));
        const std::unique_ptr<pb::Message> expected = fromText(rpc->input_type(), op.request);
        EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*sent, *expected))
            << "sent: " << sent->ShortDebugString()
            << "\nexpected: " << expected->ShortDebugString();
    }
    // Nothing else went out.
    EXPECT_EQ(fake.calls().size(), std::size(operations));
}

TEST_F(TrackTest, AGetterAcceptedWritesItsValueWithSuccess)
{
    // The two values differ, and the reply is filled with max first while the call takes min
    // first. Mixing up the pair would give 0.75 where 0.5 is expected.
    Track::GetDynamicBwRangeReply reply;
    reply.set_bnmax(0.75);
    reply.set_bnmin(0.5);
    fake.reply(trackPath("GetDynamicBwRange"), reply);
    double min = 0, max = 0;
    const Core::Status result = track->getDynamicBwRange(min, max);
    EXPECT_EQ(result.code(), Success);
    EXPECT_TRUE(result.message().isEmpty());
    EXPECT_EQ(min, 0.5);
    EXPECT_EQ(max, 0.75);
}

TEST_F(TrackTest, TransportFailuresLeaveOutValuesUntouched)
{
    // A sample of getters of every shape.
    const char *sample[] = {"GetAgcScale", "GetName", "GetNoiseBandwidth", "GetDynamicBwRange",
                            "GetRateMemory", "GetSource"};
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // row. A name that is not in the table has no row to refer to, so it throws, and gtest reports
    // that as a failure.
    auto find = [](const char *rpc) -> const Operation & {
        for (const Operation &op : operations)
            if (std::string(op.rpc) == rpc)
                return op;
        throw std::logic_error(rpc);
    };
    // What each getter reports when it wrote nothing: its starting values.
    // A service that was never given a channel calls nothing.
    std::map<std::string, QString> untouched;
    {
        TrackClientService idle(appData);
        for (const char *rpc : sample) {
            QString out;
            EXPECT_EQ(find(rpc).call(idle, out).code(), ErrorUnknown);
            // These texts are the yardstick for both kinds of failure below, so neither loop has
            // to know the starting values of a getter.
            untouched[rpc] = out;
        }
    }

    for (const char *rpc : sample) {
        SCOPED_TRACE(rpc);
        fake.fail(trackPath(rpc), grpc::StatusCode::PERMISSION_DENIED, "role");
        QString out;
        const Core::Status result = find(rpc).call(*track, out);
        EXPECT_EQ(result.code(), ErrorPermissionDenied);
        // The server's own text, "role", does not reach the caller; the result has the fixed
        // wording.
        EXPECT_EQ(result.message(), QStringLiteral("Permission Denied!"));
        EXPECT_EQ(out, untouched[rpc]);
        // Keeps the check above meaningful: if a row's reply rendered the same as the starting
        // values, a getter that did write would pass unnoticed.
        EXPECT_NE(out, QString::fromUtf8(find(rpc).out));
    }

    // The controller is gone.
    fake.stop();
    for (const char *rpc : sample) {
        SCOPED_TRACE(rpc);
        QString out;
        const Core::Status result = find(rpc).call(*track, out);
        EXPECT_EQ(result.code(), ErrorGrpc);
        // The text is not one the test scripted, so it is checked for being there and not for its
        // wording.
        EXPECT_FALSE(result.message().isEmpty());
        EXPECT_EQ(out, untouched[rpc]);
    }
    // A setter has no out-value to compare, so its code is what shows the failure.
    EXPECT_EQ(track->setAgcScale(0, 1).code(), ErrorGrpc);
}

// --- configuration -------------------------------------------------------------

TEST_F(TrackTest, ConfigurationRequestsKeepChannelOrderAndDuplicates)
{
    const std::string load = trackPath("LoadConfiguration");
    const std::string save = trackPath("SaveConfiguration");
    // Left at its defaults, which the service takes as acceptance.
    StatusReply ok;
    fake.reply(load, ok);
    fake.reply(save, ok);
    // Channel -1 on the wire. 10 is the tag of field 2 as a varint, and protobuf extends a
    // negative int32 to 64 bits, which takes ten bytes: nine FF and a final 01. With the tag that
    // makes the length of 11.
    const std::string minusOne("\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11);

    // Channel-independent items go with channel -1.
    EXPECT_FALSE(static_cast<bool>(track->loadConfiguration(-1, {Track::CI_DynamicBwRange})));
    // 0A is the tag of field 1 as a length-delimited block, 01 its length and 05 the one item; the
    // channel follows. Given with a length, as the std::string constructor would otherwise stop at
    // a zero byte.
    EXPECT_EQ(fake.lastCall(load)->requests.at(0), std::string("\x0a\x01\x05", 3) + minusOne);

    // Nothing to save: channel -1 alone; the controller's answer decides.
    StatusReply refused;
    refused.set_code(ErrorInvalidArg);
    refused.set_description("no items");
    fake.reply(save, refused);
    const Core::Status empty = track->saveConfiguration(-1, {});
    EXPECT_EQ(empty.code(), ErrorInvalidArg);
    EXPECT_EQ(empty.message(), QStringLiteral("no items"));
    // An empty repeated field takes no bytes, so the request is the channel's eleven bytes and
    // nothing more.
    EXPECT_EQ(fake.lastCall(save)->requests.at(0), minusOne);
    // Accepting again, because rows below that save go over this path and expect no error.
    fake.reply(save, ok);

    // Per-channel items with their channel, in order, duplicates kept.
    struct Case
    {
        bool save;
        int channel;
        QVector<Track::ConfigItem> items;
    };
    // The first row uses channel 0, a default that is left off the wire, so its request is just
    // the packed items: tag 0A, length 2, then 64 hex twice, which is 100. The final check finds
    // it at index 1, since the load for channel -1 was call 0.
    const Case cases[] = {
        {false, 0, {Track::CI_Enable, Track::CI_Enable}},
        {true, 2, {Track::CI_Frequency, Track::CI_Name, Track::CI_Frequency}},
        {true, -1,
         {Track::CI_DynamicBwGain, Track::CI_DynamicBwThreshold, Track::CI_DynamicBwThresholdGain,
          Track::CI_DynamicBwRange, Track::CI_ScmHighPassFilterEnable, Track::CI_LoopUpdateRate,
          Track::CI_ErrorFilterLength, Track::CI_DynamicBwSmoothing}},
        {false, 7, {Track::CI_Source, Track::CI_All, Track::CI_AgcOffset}},
    };
    for (const Case &c : cases) {
        const Core::Status result = c.save ? track->saveConfiguration(c.channel, c.items)
                                           : track->loadConfiguration(c.channel, c.items);
        // Converted to bool, the status of an accepted call is false.
        EXPECT_FALSE(static_cast<bool>(result));
        // Loads are parsed as SaveConfigurationRequest too. The wire format carries no type name,
        // so matching field numbers and types are enough, and both branches of the conditional
        // need one common type.
        const auto request = c.save ? fake.lastRequest<Track::SaveConfigurationRequest>(save)
                                    : fake.lastRequest<Track::SaveConfigurationRequest>(load);
        EXPECT_EQ(request.channel(), c.channel);
        // Stops before the loop if the sizes differ, since items(i) must not be called past the
        // end.
        ASSERT_EQ(request.items_size(), c.items.size());
        for (int i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(request.items(i), c.items[i]) << i;
    }
    // The two items 100 of the first case, packed.
    EXPECT_EQ(fake.calls(load).at(1).requests.at(0), std::string("\x0a\x02\x64\x64", 4));
}

// --- events --------------------------------------------------------------------

namespace {

// Logs every signal of the service, received by queued connection on this
// thread.
class SignalLog
{
public:
    explicit SignalLog(TrackClientService *service) : m_service(service)
    {
        using T = TrackClientService;
        // A pointer to member has no name to print, so the name is passed beside it and must match
        // the one used in the event table.
        record(&T::onEnableChanged, "onEnableChanged");
        record(&T::onNameChanged, "onNameChanged");
        record(&T::onFrequencyChanged, "onFrequencyChanged");
        record(&T::onAgcScaleChanged, "onAgcScaleChanged");
        record(&T::onAgcZeroChanged, "onAgcZeroChanged");
        record(&T::onNoiseBandwidthChanged, "onNoiseBandwidthChanged");
        record(&T::onDampingFactorChanged, "onDampingFactorChanged");
        record(&T::onDynamicBwEnableChanged, "onDynamicBwEnableChanged");
        record(&T::onDynamicBwEstimateFcChanged, "onDynamicBwEstimateFcChanged");
        record(&T::onDynamicBwGainChanged, "onDynamicBwGainChanged");
        record(&T::onDynamicBwRangeChanged, "onDynamicBwRangeChanged");
        record(&T::onDynamicBwThresholdChanged, "onDynamicBwThresholdChanged");
        record(&T::onDynamicBwThresholdGainChanged, "onDynamicBwThresholdGainChanged");
        record(&T::onMpcChanged, "onMpcChanged");
        record(&T::onRateMemoryChanged, "onRateMemoryChanged");
        record(&T::onPositionMemoryChanged, "onPositionMemoryChanged");
        record(&T::onAutoRxSelectChanged, "onAutoRxSelectChanged");
        record(&T::onAutoRxEnableChanged, "onAutoRxEnableChanged");
        record(&T::onAutoGainSelectChanged, "onAutoGainSelectChanged");
        record(&T::onAmSourceImpedanceChanged, "onAmSourceImpedanceChanged");
        record(&T::onAmOffsetVoltageChanged, "onAmOffsetVoltageChanged");
        record(&T::onAgcSourceImpedanceChanged, "onAgcSourceImpedanceChanged");
        record(&T::onAgcOffsetVoltageChanged, "onAgcOffsetVoltageChanged");
        record(&T::onLoopUpdateRateChanged, "onLoopUpdateRateChanged");
    }

    QStringList entries;
    // Goes up by one per record() call. The test compares it with the number of signals in the
    // meta-object, which exposes one left out of the constructor.
    int signalsRecorded = 0;

private:
    // Args is deduced from the signal, so the handler takes the same parameters and passes them to
    // joined(). A scale signal with 3 and 20.5 becomes "onAgcScaleChanged(3, 20.5)".
    template <class... Args>
    void record(void (TrackClientService::*signal)(Args...), const char *name)
    {
        ++signalsRecorded;
        // A queued connection stores copies of the arguments, so their types must be known to Qt's
        // meta-type system. With m_context as receiver the handler runs on the thread that made
        // the log, and the connection ends with the log, so the captured this does not outlive it.
        QObject::connect(
            m_service, signal, &m_context,
            [this, name](Args... args) {
                entries << QStringLiteral("%1(%2)")
                               .arg(QLatin1String(name), joined(QStringLiteral(", "), args...));
            },
            Qt::QueuedConnection);
    }

    TrackClientService *m_service;
    QObject m_context;
};

// One event to push together with the log line it should give. Keeping member apart from type lets
// a row leave the payload out or send one that belongs to another type.
struct EventCase
{
    int type;
    const char *payload; // text format of the member
    const char *signal;  // what is emitted; null: nothing
    int member = -1;     // field of the payload; -1: type + 2, 0: none
};

// Every type value, the gap 20 and an unknown one, each with its own member.
const EventCase eventCases[] = {
    {0, "channel: 3 scale: 20.5", "onAgcScaleChanged(3, 20.5)"},
    {1, "channel: 3 axis: El value: 0.75", "onNoiseBandwidthChanged(3, 1, 0.75)"},
    {2, "channel: 2 axis: El value: 0.707", "onDampingFactorChanged(2, 1, 0.707)"},
    {3, "channel: 2", nullptr},
    {4, "channel: 1 enable: true", "onDynamicBwEnableChanged(true)"},
    {5, "gain: 1.5", "onDynamicBwGainChanged(1.5)"},
    {6, "threshold: 0.25", "onDynamicBwThresholdChanged(0.25)"},
    {7, "gain: 3", "onDynamicBwThresholdGainChanged(3)"},
    {8, "bnMax: 0.75 bnMin: 0.5", "onDynamicBwRangeChanged(0.5, 0.75)"},
    {9, "estimateFc: 0.05", "onDynamicBwEstimateFcChanged(0.05)"},
    {10, "enable: true angle: 4.5", "onMpcChanged(true, 4.5)"},
    {11, "enable: true timeout: 30", "onRateMemoryChanged(true, 30)"},
    {12, "enable: true", "onPositionMemoryChanged(true)"},
    {13, "enable: true threshold: 6.5", "onAutoRxSelectChanged(true, 6.5)"},
    {14, "enable: true", "onAutoGainSelectChanged(true)"},
    {15, "channel: 3 enable: true", "onEnableChanged(3, true)"},
    {16, "channel: 1 name: \"S\303\274d \316\251\"", "onNameChanged(1, \"S\303\274d \316\251\")"},
    {17, "channel: 1 type: IT_Norvastile", nullptr},
    {18, "channel: 2 frequency: 2251.5", "onFrequencyChanged(2, 2251.5)"},
    {19, "channel: 1 threhold: -3", nullptr},
    {20, "", nullptr, 0},
    {21, "channel: 1 threshold: 3", nullptr},
    {22, "channel: 1 hysteresis: 1", nullptr},
    {23, "channel: 1 delay: 10", nullptr},
    {24, "channel: 1 discard: SD_20Percent", nullptr},
    {25, "channel: 2 enable: true", "onAutoRxEnableChanged(2, true)"},
    {26, "channel: 1 rssi: -95.5", "onAgcZeroChanged(1, -95.5)"},
    {27, "channel: 1 impedance: 50", "onAmSourceImpedanceChanged(1, 50)"},
    {28, "channel: 1 offset: -0.25", "onAmOffsetVoltageChanged(1, -0.25)"},
    {29, "channel: 2 impedance: 75", "onAgcSourceImpedanceChanged(2, 75)"},
    {30, "channel: 2 offset: 0.125", "onAgcOffsetVoltageChanged(2, 0.125)"},
    {31, "enable: true", nullptr},
    {32, "frequency: 12", nullptr},
    {33, "enable: true", nullptr},
    {34, "rate: 200", "onLoopUpdateRateChanged(200)"},
    {35, "channel: 1 source: S_Input2", nullptr},
    {36, "length: 16", nullptr},
    {37, "smoothingFactor: 8", nullptr},
    {99, "channel: 1 scale: 2", nullptr, 2},
    // Without a payload, or with another type's: zeros, false, "".
    {0, "channel: 1 frequency: 2200", "onAgcScaleChanged(0, 0)", 20},
    {1, "", "onNoiseBandwidthChanged(0, 0, 0)", 0},
    {8, "", "onDynamicBwRangeChanged(0, 0)", 0},
    {11, "channel: 1 enable: true", "onRateMemoryChanged(false, 0)", 17},
    {16, "", "onNameChanged(0, \"\")", 0},
};

Track::Event makeEvent(const EventCase &c)
{
    Track::Event event;
    event.set_type(static_cast<Track::Event::Type>(c.type));
    // With member left at -1, type 18 puts its payload in field 20. The row with type 0 and member
    // 20 therefore sends a frequency payload under the type for the scale, and 0 sets no field at
    // all.
    const int member = c.member < 0 ? c.type + 2 : c.member;
    if (member > 0) {
        const pb::FieldDescriptor *field = Track::Event::descriptor()->FindFieldByNumber(member);
        EXPECT_NE(field, nullptr) << member;
        // The expectation above reports a missing field but does not leave the function, so null
        // has to be kept away from the reflection call.
        if (field) {
            // MutableMessage returns the submessage inside event and creates it if needed, so the
            // text is parsed straight into place, whatever type the field has.
            EXPECT_TRUE(pb::TextFormat::ParseFromString(
                c.payload, event.GetReflection()->MutableMessage(&event, field)))
                << c.payload;
        }
    }
    return event;
}

} // namespace

TEST_F(TrackTest, EveryEventTypeRaisesItsSignalOnAQueuedConnection)
{
    SignalLog log(track.data());
    const QMetaObject &meta = TrackClientService::staticMetaObject;
    int declared = 0;
    // Starting at methodOffset() skips what the base classes declare. The comparison gives a bool,
    // which adds 1 for a signal and 0 for a slot or other method.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        declared += meta.method(i).methodType() == QMetaMethod::Signal;
    // Pins the number of signals, and the next check pins that the log listens to as many. A newly
    // declared signal fails here until the number and the log are brought up to date.
    EXPECT_EQ(declared, 24);
    EXPECT_EQ(log.signalsRecorded, declared);

    // The path is served before the client subscribes to it, and the wait below makes sure the
    // stream is open before the first push.
    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));

    QStringList expected;
    for (const EventCase &c : eventCases) {
        ASSERT_EQ(fake.push(eventsPath, makeEvent(c)), 1);
        // Rows without a signal add no line. If one of them did signal, the lists would differ
        // from that place on.
        if (c.signal)
            expected << QString::fromUtf8(c.signal);
    }
    // A last event marks the end: everything before it has been dispatched.
    ASSERT_EQ(fake.push(eventsPath, makeEvent({34, "rate: -1", nullptr})), 1);
    // No row uses a rate of -1, so this line cannot be mistaken for the one from "rate: 200".
    expected << QStringLiteral("onLoopUpdateRateChanged(-1)");

    // The test is >= because surplus lines can carry the size past the expected count between two
    // checks. The wait then still ends, and the comparison below shows which line was too many.
    ASSERT_TRUE(waitUntil([&] { return log.entries.size() >= expected.size(); }));
    EXPECT_EQ(log.entries, expected);
}
