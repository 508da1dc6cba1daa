/*
 * Pins the numbers of the shared messages and enums, so that a renumbered field or enumerator
 * fails here. Generated constants are compared with literal numbers, descriptors are looked up by
 * name or number, and serialized messages are compared with bytes written out by hand. Parsing is
 * checked the other way, from raw bytes to what the accessors return. The tests share no state and
 * can run in any order.
 */
#include "common.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>
#include <string>

namespace {

// Encodes a message holding one varint field, as the controller would send it.
std::string varintField(int number, std::uint64_t value)
{
    std::string bytes;
    google::protobuf::io::StringOutputStream raw(&bytes);
    google::protobuf::io::CodedOutputStream out(&raw);
    google::protobuf::internal::WireFormatLite::WriteUInt64(number, value, &out);
    // The coded stream takes buffer space from the string in blocks larger than the data. Trim()
    // hands the unused tail back, so the string holds just the field when it is returned. For
    // number 1 and value 9 that is 08 09: the tag (1 << 3 | 0), then the value.
    out.Trim();
    return bytes;
}

struct EnumCase
{
    const char *name;
    int value;
    int wire;
};

} // namespace

TEST(CommonSchema, EnumValuesMatchTheController)
{
    const EnumCase cases[] = {
        {"Success", Veltrane::Success, 0},
        {"ErrorGrpc", Veltrane::ErrorGrpc, 8},
        {"ErrorPermissionDenied", Veltrane::ErrorPermissionDenied, 9},
        {"Running", Veltrane::Running, 14},
        {"AllAxes", Veltrane::AllAxes, 2},
        {"NumOfAxisInputModes", Veltrane::NumOfAxisInputModes, 6},
        {"AOM_Track", Veltrane::AOM_Track, 5},
        {"AOMS_Acquire", Veltrane::AOMS_Acquire, 4},
        {"SM_On", Veltrane::SM_On, 3},
        {"AS_Stowed", Veltrane::AS_Stowed, 4},
        {"NumOfFeeds", Veltrane::NumOfFeeds, 4},
        {"F_FeedAll", Veltrane::F_FeedAll, 255},
        {"FT_Conical_Scan", Veltrane::FT_Conical_Scan, 3},
        {"U_DegreesC", Veltrane::U_DegreesC, 4},
        {"VC_Release", Veltrane::VC_Release, 4},
    };
    for (const EnumCase &c : cases)
        EXPECT_EQ(c.value, c.wire) << c.name;
}

TEST(CommonSchema, FeedAllTravelsAs255)
{
    const google::protobuf::EnumValueDescriptor *value =
        Veltrane::Feed_descriptor()->FindValueByName("F_FeedAll");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->number(), 255);
    // The count is itself an enumerator, so number 4 resolves to a name, while 5 resolves to
    // nothing although F_FeedAll lies further up.
    EXPECT_EQ(Veltrane::Feed_descriptor()->FindValueByNumber(4)->name(), "NumOfFeeds");
    EXPECT_EQ(Veltrane::Feed_descriptor()->FindValueByNumber(5), nullptr);
}

TEST(CommonSchema, StatusReplyFieldNumbers)
{
    Veltrane::StatusReply reply;
    reply.set_code(Veltrane::ErrorNotInLimits);
    reply.set_description("x");
    // Tag 08 is field 1 as a varint, holding 0c = 12; tag 12 is field 2 with length 1, then the
    // letter.
    EXPECT_EQ(reply.SerializeAsString(), std::string("\x08\x0c\x12\x01x", 5));

    Veltrane::StatusReply parsed;
    ASSERT_TRUE(parsed.ParseFromString(varintField(1, 9)));
    EXPECT_EQ(parsed.code(), Veltrane::ErrorPermissionDenied);
    EXPECT_TRUE(parsed.description().empty());
}

TEST(CommonSchema, VersionFieldNumbers)
{
    Veltrane::Version version;
    version.set_imajor(1);
    version.set_iminor(2);
    version.set_ipatch(3);
    version.set_commit("ab");
    version.set_candidate(Veltrane::VC_Beta);
    version.set_candidatenumber(7);
    // The literal is split before "ab" because both letters are hex digits and would otherwise be
    // read as part of the \x02 escape.
    EXPECT_EQ(version.SerializeAsString(),
              std::string("\x08\x01\x10\x02\x18\x03\x22\x02"
                          "ab\x28\x02\x30\x07",
                          14));
}

TEST(CommonSchema, CoordinateFieldNumbers)
{
    const google::protobuf::Descriptor *hcs = Veltrane::CoordHcs::descriptor();
    EXPECT_EQ(hcs->FindFieldByName("az")->number(), 1);
    EXPECT_EQ(hcs->FindFieldByName("el")->number(), 2);
    EXPECT_EQ(hcs->FindFieldByName("range")->number(), 3);
    const google::protobuf::Descriptor *gps = Veltrane::CoordGps::descriptor();
    EXPECT_EQ(gps->FindFieldByName("lat")->number(), 1);
    EXPECT_EQ(gps->FindFieldByName("lon")->number(), 2);
    EXPECT_EQ(gps->FindFieldByName("alt")->number(), 3);
    const google::protobuf::Descriptor *ecef = Veltrane::CoordEcef::descriptor();
    EXPECT_EQ(ecef->FindFieldByName("x")->number(), 1);
    EXPECT_EQ(ecef->FindFieldByName("y")->number(), 2);
    EXPECT_EQ(ecef->FindFieldByName("z")->number(), 3);
}

TEST(CommonSchema, EmptyReplyReadsAsSuccess)
{
    Veltrane::StatusReply reply;
    // Zero bytes are a valid protobuf message, so parsing succeeds and the code falls back to its
    // default.
    ASSERT_TRUE(reply.ParseFromString(std::string()));
    EXPECT_EQ(reply.code(), Veltrane::Success);
    EXPECT_TRUE(reply.description().empty());
}
