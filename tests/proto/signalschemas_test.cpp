// Wire forms of the Receiver, Scope and ScopeRecorder schemas that a
// controller relies on.

#include "nv-receiver.pb.h"
#include "nv-scope.pb.h"
#include "nv-scoperecorder.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>

namespace Receiver = Veltrane::Norvastile::Proto::Receiver;
namespace Scope = Veltrane::Norvastile::Proto::Scope;
namespace Recorder = Veltrane::Norvastile::Proto::ScopeRecorder;

TEST(ReceiverSchema, ChannelNoneTravelsAs255)
{
    EXPECT_EQ(Receiver::None, 255);
    EXPECT_EQ(Receiver::NumOfChannels, 3);

    Receiver::SetChannelMappingRequest request;
    request.set_receiverchannel(Receiver::None);
    // Tag 18 is field 3 as a varint. 255 needs two bytes, since a varint byte holds seven bits: ff
    // carries the low seven and the continuation bit, 01 the last one.
    EXPECT_EQ(request.SerializeAsString(), std::string("\x18\xff\x01", 3));

    // Channel1 is the default: no field 4, and it decodes as Channel1.
    Receiver::GetChannelMappingReply reply;
    reply.set_channel(2);
    reply.set_receiverchannel(Receiver::Channel1);
    // Only field 2 is written. A reader therefore cannot tell a mapping to Channel1 from one that
    // was never set.
    EXPECT_EQ(reply.SerializeAsString(), std::string("\x10\x02", 2));
    Receiver::GetChannelMappingReply parsed;
    ASSERT_TRUE(parsed.ParseFromString(reply.SerializeAsString()));
    EXPECT_EQ(parsed.receiverchannel(), Receiver::Channel1);
}

TEST(ReceiverSchema, ReceiverFieldsAndUtf8)
{
    Receiver::AddReceiverRequest add;
    add.set_ip("10.0.0.1");
    add.set_name("A");
    // The address stands in a literal of its own because its leading digits would be swallowed by
    // the \x08 escape. The total is 2 + 8 + 2 + 1 = 13 bytes.
    EXPECT_EQ(add.SerializeAsString(), std::string("\x0a\x08" "10.0.0.1" "\x12\x01" "A", 13));

    Receiver::UpdateReceiverRequest update;
    update.set_id("7");
    update.set_ip("x");
    update.set_name("\xc3\xa9"); // é
    // The id takes field 1 here, which moves ip and name up to 2 and 3 compared with the add
    // request. The length before the name is 2 because it counts UTF-8 bytes, not characters.
    EXPECT_EQ(update.SerializeAsString(), std::string("\x0a\x01" "7" "\x12\x01" "x" "\x1a\x02\xc3\xa9", 10));
}

TEST(ReceiverSchema, StatusChannelsAndPackedBandwidths)
{
    Receiver::GetSupportedIfFilterBandwidthsReply reply;
    reply.add_bandwidths(1);
    reply.add_bandwidths(2);
    // Field 3, length-delimited: packed.
    const std::string bytes = reply.SerializeAsString();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], '\x1a');
    // The length is 16 for two elements, so each takes eight bytes. As varints, 1 and 2 would take
    // one byte each.
    EXPECT_EQ(bytes[1], '\x10');

    const google::protobuf::Descriptor *status = Receiver::Status::descriptor();
    EXPECT_EQ(status->FindFieldByName("channel")->number(), 7);
    EXPECT_TRUE(status->FindFieldByName("channel")->is_repeated());
    EXPECT_EQ(Receiver::ChannelStatus::descriptor()->FindFieldByName("agcZeroValue")->number(), 8);
}

TEST(ReceiverSchema, EventWithoutPayloadDecodesDefaults)
{
    Receiver::Event event;
    ASSERT_TRUE(event.ParseFromString(std::string("\x08\x05", 2)));
    EXPECT_EQ(event.type(), Receiver::Event::ChannelMappingChanged);
    // The type and the payload are independent on the wire: type 5 announces a mapping change, yet
    // no member is set. The accessors below return default instances and leave the case untouched,
    // so a reader that needs real data must look at Msg_case() first.
    EXPECT_EQ(event.Msg_case(), Receiver::Event::MSG_NOT_SET);
    EXPECT_EQ(event.channelmapping().channel(), 0);
    EXPECT_TRUE(event.channelmapping().receiverid().empty());
    EXPECT_EQ(event.channelmapping().receiverchannel(), Receiver::Channel1);
    EXPECT_EQ(Receiver::Event::descriptor()->FindFieldByName("agcScale")->number(), 10);
}

TEST(SignalSchemas, ServicesAndMethodCounts)
{
    struct Case
    {
        const google::protobuf::ServiceDescriptor *service;
        const char *fullName;
        int methods;
        int serverStreams;
    };
    // Each service is reached through a message of its own file, which also links that schema in,
    // so no lookup by name is needed. Taking service(0) relies on the service being the first in
    // its file.
    const Case cases[] = {
        {Receiver::Status::descriptor()->file()->service(0), "Veltrane.Norvastile.Proto.Receiver.GrpcService", 28, 5},
        {Scope::Event::descriptor()->file()->service(0), "Veltrane.Norvastile.Proto.Scope.GrpcService", 8, 3},
        {Recorder::Event::descriptor()->file()->service(0), "Veltrane.Norvastile.Proto.ScopeRecorder.GrpcService",
         20, 4},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.service, nullptr);
        EXPECT_EQ(c.service->full_name(), c.fullName);
        EXPECT_EQ(c.service->method_count(), c.methods) << c.fullName;
        int streams = 0;
        for (int i = 0; i < c.service->method_count(); ++i)
            streams += c.service->method(i)->server_streaming() ? 1 : 0;
        // The method count alone would not notice a call that changed from streaming to a single
        // reply.
        EXPECT_EQ(streams, c.serverStreams) << c.fullName;
    }
    EXPECT_EQ(Receiver::Status::descriptor()->file()->message_type_count(), 43);
}

TEST(ScopeSchema, SamplesArePacked)
{
    Scope::ChannelData data;
    data.set_id(3);
    data.add_samples(0.5);
    // 0.5 is 3fe0000000000000 as a double and is sent low byte first, after tag 12 and length 8.
    // The explicit length 12 is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(data.SerializeAsString(), std::string("\x08\x03\x12\x08\x00\x00\x00\x00\x00\x00\xe0\x3f", 12));

    Scope::Event event;
    ASSERT_TRUE(event.ParseFromString(std::string("\x08\x02", 2)));
    EXPECT_EQ(event.type(), Scope::Event::ChannelChanged);
    // Reading the member afterwards gives id 0, which could also be a real channel id; only the
    // has_ call tells the two apart.
    EXPECT_FALSE(event.has_activechannel());
    EXPECT_EQ(event.activechannel().id(), 0);
}

TEST(ScopeRecorderSchema, SettersCarryTheirValueInField2)
{
    Recorder::SetPreTriggerTimeRequest pre;
    pre.set_time(5);
    // Tag 10 is field 2 as a varint (2 << 3 | 0), followed by the value.
    EXPECT_EQ(pre.SerializeAsString(), std::string("\x10\x05", 2));
    Recorder::SetPostTriggerTimeRequest post;
    post.set_time(7);
    EXPECT_EQ(post.SerializeAsString(), std::string("\x10\x07", 2));
    Recorder::SetMaxSnapshotsRequest max;
    max.set_max(9);
    EXPECT_EQ(max.SerializeAsString(), std::string("\x10\x09", 2));

    // A peer that writes field 1 is not heard.
    Recorder::SetPreTriggerTimeRequest fromField1;
    // The parse still succeeds, so a peer using the wrong number gets no error; the time just
    // stays at 0.
    ASSERT_TRUE(fromField1.ParseFromString(std::string("\x08\x05", 2)));
    EXPECT_EQ(fromField1.time(), 0);
}

TEST(ScopeRecorderSchema, SnapshotRecordAndEmptyEvent)
{
    const google::protobuf::Descriptor *snapshot = Recorder::GetSnapshotsReply::descriptor();
    EXPECT_EQ(snapshot->FindFieldByName("datetime")->number(), 5);
    EXPECT_EQ(snapshot->FindFieldByName("datetime")->type(), google::protobuf::FieldDescriptor::TYPE_INT64);
    EXPECT_EQ(Recorder::GetSnapshotsReply::SS_Finished, 2);
    // A bytes field may hold arbitrary binary data, whereas a proto3 string must be valid UTF-8.
    EXPECT_EQ(Recorder::DownloadSnapshotReply::descriptor()->FindFieldByName("data")->type(),
              google::protobuf::FieldDescriptor::TYPE_BYTES);

    Recorder::Event event;
    // The two equal bytes differ in meaning: the first is the tag of field 1, the second is type
    // 8.
    ASSERT_TRUE(event.ParseFromString(std::string("\x08\x08", 2)));
    EXPECT_EQ(event.type(), Recorder::Event::SnapshotCreated);
    EXPECT_TRUE(event.snapshot().id().empty());
    // The missing snapshot reads as a default instance, so its status is the zero enumerator and
    // its id is empty.
    EXPECT_EQ(event.snapshot().status(), Recorder::GetSnapshotsReply::SS_Unknown);
    EXPECT_FALSE(event.trigger().ready());
}
