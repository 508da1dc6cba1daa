/*
 * Pins the Track schema: its service, messages, event members, enum numbers and wire bytes. Much
 * of it follows a pattern, so the tests derive the expected names or numbers from a rule and spell
 * out the exceptions. One list of setting names generates the expected Get and Set methods, and
 * the position of a row in the event table gives both the type number and the field number. The
 * wire test covers what the descriptor checks don't show, such as packing, negative numbers,
 * defaults and unknown enum values.
 */
#include "nv-track.grpc.pb.h"
#include "nv-track.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <set>
#include <string>
#include <vector>

namespace
{

namespace Track = Veltrane::Norvastile::Proto::Track;
namespace pb = google::protobuf;

// Starting from a generated message ties this to the Track schema's own file, so the schema is
// linked in and no pool lookup is needed. The result belongs to protobuf and must not be deleted.
const pb::ServiceDescriptor *trackService()
{
    return Track::Event::descriptor()->file()->FindServiceByName("GrpcService");
}

// The settings in the order of their Get/Set methods.
const char *const Settings[] = {
    "ActiveChannel",
    "Enable",
    "Name",
    "InputType",
    "Source",
    "Frequency",
    "SaturationThreshold",
    "AutoRxEnable",
    "AcquireThreshold",
    "AcquireHysteresis",
    "AgcScale",
    "AgcZero",
    "StrobeDelay",
    "SampleDiscard",
    "NoiseBandwidth",
    "DampingFactor",
    "DynamicBwEnable",
    "DynamicBwGain",
    "DynamicBwThreshold",
    "DynamicBwThresholdGain",
    "DynamicBwRange",
    "DynamicBwFilter",
    "DynamicBwSmoothing",
    "Mpc",
    "RateMemory",
    "PositionMemory",
    "AutoRxSelect",
    "AutoGainSelect",
    "AmSourceImpedance",
    "AmOffsetVoltage",
    "AgcSourceImpedance",
    "AgcOffsetVoltage",
    "ErrorFilterEnable",
    "ErrorFilterFrequency",
    "ErrorFilterLength",
    "ScmHighPassFilterEnable",
    "LoopUpdateRate",
};

// Copies the value as it lies in memory. Protobuf sends doubles low byte first, so the result
// matches the wire form only on a little-endian host.
std::string bytesOfDouble(double value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

TEST(TrackSchema, MethodsInDeclarationOrderWithTheirMessages)
{
    const pb::ServiceDescriptor *service = trackService();
    EXPECT_EQ(service->full_name(), "Veltrane.Norvastile.Proto.Track.GrpcService");
    // Three methods stand outside the pattern and each of the 37 settings adds two: 3 + 37 * 2 =
    // 77. As an assertion it also keeps expected[i] in range in the loop below, so a new setting
    // must be added both to the list and to this number.
    ASSERT_EQ(service->method_count(), 77);

    struct Expected {
        std::string name, input, output;
    };
    std::vector<Expected> expected = {
        {"GetEvents", "EventRequest", "Event"},
        {"LoadConfiguration", "LoadConfigurationRequest", "StatusReply"},
        {"SaveConfiguration", "SaveConfigurationRequest", "StatusReply"},
    };
    // Copying each entry into a std::string makes the == below compare text and lets + join it to
    // the prefixes.
    for (const std::string setting : Settings) {
        // The one setting whose messages are named apart from its methods.
        const std::string messages =
            setting == "ErrorFilterFrequency" ? "ErrorFilterFreq" : setting;
        expected.push_back(
            {"Get" + setting, "Get" + messages + "Request", "Get" + messages + "Reply"});
        // A setter has no reply message of its own; it answers with the shared StatusReply.
        expected.push_back({"Set" + setting, "Set" + messages + "Request", "StatusReply"});
    }
    for (int i = 0; i < service->method_count(); ++i) {
        const pb::MethodDescriptor *m = service->method(i);
        SCOPED_TRACE(m->name());
        EXPECT_EQ(m->name(), expected[i].name);
        EXPECT_EQ(m->input_type()->name(), expected[i].input);
        EXPECT_EQ(m->output_type()->name(), expected[i].output);
        EXPECT_FALSE(m->client_streaming());
        // Only GetEvents, at index 0, streams its answers.
        EXPECT_EQ(m->server_streaming(), i == 0);
    }
    // Each setting brings three messages, a Get request, a Get reply and a Set request, which
    // makes 111. The event request, the event and the load and save requests bring it to 115;
    // StatusReply belongs to another package and isn't counted.
    EXPECT_EQ(service->file()->message_type_count(), 115);
    EXPECT_EQ(service->file()->enum_type_count(), 4);
    EXPECT_EQ(service->file()->package(), "Veltrane.Norvastile.Proto.Track");
}

TEST(TrackSchema, EveryGetReplyStartsWithItsStatus)
{
    const pb::FileDescriptor *file = trackService()->file();
    for (int i = 0; i < file->message_type_count(); ++i) {
        const pb::Descriptor *message = file->message_type(i);
        const std::string &name = message->name();
        // Picks the replies by prefix and suffix: GetMpcReply passes, SetMpcRequest fails the
        // first test and GetMpcRequest the second. The prefix is tested first, so size() - 5 is
        // worked out only for names that begin with Get. New Get replies are covered without
        // touching this test.
        if (name.compare(0, 3, "Get") != 0 || name.compare(name.size() - 5, 5, "Reply") != 0)
            continue;
        SCOPED_TRACE(name);
        const pb::FieldDescriptor *status = message->FindFieldByNumber(1);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->name(), "status");
        EXPECT_EQ(status->message_type()->full_name(), "Veltrane.StatusReply");
    }
}

// The member that goes with event type t is field t + 2; there is no type 20.
TEST(TrackSchema, EventMembersFollowTheirTypes)
{
    struct Member {
        const char *type, *member, *reply;
    };
    // The position of a row is its type number, so rows must not be sorted or removed. The null
    // row keeps place 20 empty; without it each later row would be checked against the number
    // before its own.
    const Member members[] = {
        {"AgcScaleChanged", "agcScale", "GetAgcScaleReply"},
        {"NoiseBandwidthChanged", "NoiseBandwidth", "GetNoiseBandwidthReply"},
        {"DampingFactorChanged", "dampingFactor", "GetDampingFactorReply"},
        {"ActiveChannelChanged", "activeChannel", "GetActiveChannelReply"},
        {"DynamicBwEnableChanged", "dynBwEnable", "GetDynamicBwEnableReply"},
        {"DynamicBwGainChanged", "dynBwGain", "GetDynamicBwGainReply"},
        {"DynamicBwThresholdChanged", "dynBwThreshold", "GetDynamicBwThresholdReply"},
        {"DynamicBwThresholdGainChanged", "dynBwThresholdGain", "GetDynamicBwThresholdGainReply"},
        {"DynamicBwRangeChanged", "dynBwRange", "GetDynamicBwRangeReply"},
        {"DynamicBwFilterChanged", "dynBwFilter", "GetDynamicBwFilterReply"},
        {"MpcChanged", "mpc", "GetMpcReply"},
        {"RateMemoryChanged", "rateMemory", "GetRateMemoryReply"},
        {"PositionMemoryChanged", "positionMemory", "GetPositionMemoryReply"},
        {"AutoRxSelectChanged", "autoRxSelect", "GetAutoRxSelectReply"},
        {"AutoGainSelectChanged", "autoGainSelect", "GetAutoGainSelectReply"},
        {"EnableChanged", "enable", "GetEnableReply"},
        {"NameChanged", "name", "GetNameReply"},
        {"InputTypeChanged", "inputType", "GetInputTypeReply"},
        {"FrequencyChanged", "frequency", "GetFrequencyReply"},
        {"SaturationThresholdChanged", "saturationThreshold", "GetSaturationThresholdReply"},
        {nullptr, nullptr, nullptr},
        {"AcquireThresholdChanged", "acquireThreshold", "GetAcquireThresholdReply"},
        {"AcquireHysteresisChanged", "AcquireHysteresis", "GetAcquireHysteresisReply"},
        {"StrobeDelayChanged", "strobeDelay", "GetStrobeDelayReply"},
        {"SampleDiscardChanged", "sampleDiscard", "GetSampleDiscardReply"},
        {"AutoRxEnableChanged", "autoRxEnable", "GetAutoRxEnableReply"},
        {"AgcZeroChanged", "agcZero", "GetAgcZeroReply"},
        {"AmImpedanceChanged", "amImpedance", "GetAmSourceImpedanceReply"},
        {"AmOffsetChanged", "amOffset", "GetAmOffsetVoltageReply"},
        {"AgcImpedanceChanged", "agcImpedance", "GetAgcSourceImpedanceReply"},
        {"AgcOffsetChanged", "agcOffset", "GetAgcOffsetVoltageReply"},
        {"ErrorFilterEnableChanged", "errorFilterEnable", "GetErrorFilterEnableReply"},
        {"ErrorFilterFreqChanged", "errorFilterFreq", "GetErrorFilterFreqReply"},
        {"scmHighPassEnableChanged", "scmHighPassEnable", "GetScmHighPassFilterEnableReply"},
        {"loopUpdateRateChanged", "loopUpdateRate", "GetLoopUpdateRateReply"},
        {"SourceChanged", "source", "GetSourceReply"},
        {"ErrorFilterLengthChanged", "errorFilterLength", "GetErrorFilterLengthReply"},
        {"DynamicBwSmoothingChanged", "dynBwSmoothing", "GetDynamicBwSmoothingReply"},
    };
    const pb::Descriptor *event = Track::Event::descriptor();
    const pb::EnumDescriptor *type = Track::Event::Type_descriptor();
    ASSERT_EQ(type->value_count(), 37);
    // One more than the types, since field 1 holds the type itself. Together with the loop, the
    // two counts catch a type or member added beyond the end of the table.
    ASSERT_EQ(event->field_count(), 38);
    ASSERT_EQ(event->oneof_decl_count(), 1);
    EXPECT_EQ(event->oneof_decl(0)->name(), "Msg");
    EXPECT_EQ(event->FindFieldByNumber(1)->name(), "type");

    for (int t = 0; t < static_cast<int>(std::size(members)); ++t) {
        SCOPED_TRACE(t);
        const Member &m = members[t];
        const pb::EnumValueDescriptor *value = type->FindValueByNumber(t);
        // For SourceChanged, t is 35 and the member is field 37. For the null row the lookups are
        // 20 and 22, and both must find nothing.
        const pb::FieldDescriptor *field = event->FindFieldByNumber(t + 2);
        if (!m.type) {
            EXPECT_EQ(value, nullptr);
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(value->name(), m.type);
        EXPECT_EQ(field->name(), m.member);
        EXPECT_EQ(field->message_type()->name(), m.reply);
        // Membership in the one oneof means that setting a member clears whichever was set before,
        // so an event carries at most one payload.
        EXPECT_EQ(field->containing_oneof(), event->oneof_decl(0));
    }
}

TEST(TrackSchema, ConfigItemsHaveTheirGaps)
{
    const pb::EnumDescriptor *items = Track::ConfigItem_descriptor();
    // A set drops the declaration order and merges aliases, so only the numbers in use are
    // compared: 0 to 18, and 100 to 120 without 105, which makes 39.
    std::set<int> numbers;
    for (int i = 0; i < items->value_count(); ++i)
        numbers.insert(items->value(i)->number());
    std::set<int> expected;
    for (int n = 0; n <= 18; ++n)
        expected.insert(n);
    for (int n = 100; n <= 120; ++n)
        if (n != 105)
            expected.insert(n);
    EXPECT_EQ(numbers, expected);
    // Names that differ from their settings.
    EXPECT_EQ(Track::CI_RateMem, 7);
    EXPECT_EQ(Track::CI_PositionMem, 8);
    EXPECT_EQ(Track::CI_OverheadPass, 9);
    EXPECT_EQ(Track::CI_ErrorFilterFreq, 14);
    EXPECT_EQ(Track::CI_AmImpedance, 116);
    EXPECT_EQ(Track::CI_AgcOffset, 119);
    EXPECT_EQ(Track::CI_Source, 120);

    EXPECT_EQ(Track::S_Input16, 15);
    EXPECT_EQ(Track::S_Combiner1, 16);
    // The combiners run from 16 to 23, directly after S_Input16 at 15.
    EXPECT_EQ(Track::S_Combiner8, 23);
    EXPECT_EQ(Track::IT_Norvastile, 2);
    EXPECT_EQ(Track::SD_30Percent, 3);
}

TEST(TrackSchema, WireEncodings)
{
    Track::LoadConfigurationRequest load;
    EXPECT_EQ(load.SerializeAsString(), "");
    load.add_items(Track::CI_DynamicBwRange);
    load.set_channel(-1);
    // The items are packed: tag 0a, length 1, value 5. A negative channel is sign-extended to 64
    // bits, and at seven bits a byte that takes ten bytes: nine ff and a final 01. The total is 3
    // + 1 + 10 = 14.
    EXPECT_EQ(load.SerializeAsString(),
              std::string("\x0a\x01\x05\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 14));

    // The maximum comes first.
    Track::SetDynamicBwRangeRequest range;
    range.set_bnmin(0.5);
    range.set_bnmax(0.75);
    // The minimum was set first, but the output follows the field numbers: 09 is field 1 and 11 is
    // field 2, both with eight-byte values.
    EXPECT_EQ(range.SerializeAsString(),
              "\x09" + bytesOfDouble(0.75) + "\x11" + bytesOfDouble(0.5));
    Track::GetDynamicBwRangeReply rangeReply;
    // In the reply the status occupies field 1, so both limits move up by one: 11 is now the
    // maximum and 19 the minimum. Tag 11 therefore means the minimum in the request and the
    // maximum in the reply.
    ASSERT_TRUE(
        rangeReply.ParseFromString("\x11" + bytesOfDouble(0.75) + "\x19" + bytesOfDouble(0.5)));
    EXPECT_EQ(rangeReply.bnmax(), 0.75);
    EXPECT_EQ(rangeReply.bnmin(), 0.5);

    // The saturation threshold's reply spells its value "threhold".
    EXPECT_NE(Track::GetSaturationThresholdReply::descriptor()->FindFieldByName("threhold"),
              nullptr);
    EXPECT_EQ(Track::GetSaturationThresholdReply::descriptor()->FindFieldByName("threshold"),
              nullptr);
    EXPECT_EQ(Track::SetSaturationThresholdRequest::descriptor()->FindFieldByNumber(2)->name(),
              "threshold");

    // A reply without status reads as Success; zeros are not sent.
    Track::GetAgcScaleReply agc;
    // Only field 2, the channel, is sent. Reading the absent status gives a default instance, so a
    // caller cannot tell it from a success that was really reported.
    ASSERT_TRUE(agc.ParseFromString("\x10\x03"));
    EXPECT_EQ(agc.status().code(), Veltrane::Success);
    EXPECT_EQ(agc.status().description(), "");
    EXPECT_EQ(agc.channel(), 3);
    EXPECT_EQ(Track::GetEnableRequest().SerializeAsString(), "");
    EXPECT_EQ(Track::GetMpcRequest().SerializeAsString(), "");

    // Open enumerations keep numbers outside their lists.
    Track::GetSourceReply source;
    // Tag 18 is field 3, and the second 18 is the value 24, one past S_Combiner8. The cast lets
    // the test compare a number that has no enumerator.
    ASSERT_TRUE(source.ParseFromString(std::string("\x18\x18", 2)));
    EXPECT_EQ(static_cast<int>(source.source()), 24);
    Track::SaveConfigurationRequest save;
    // 0x69 is 105, the number left out of the configuration items. It stays in the list instead of
    // being dropped, so code that switches over items must expect values without a name.
    ASSERT_TRUE(save.ParseFromString(std::string("\x0a\x01\x69", 3)));
    ASSERT_EQ(save.items_size(), 1);
    EXPECT_EQ(static_cast<int>(save.items(0)), 105);
}
