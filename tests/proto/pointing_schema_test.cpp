/*
 * Checks the Designate, Feed, Gsa, Search and Slave schemas through protobuf reflection rather
 * than through serialized bytes. Most checks are table driven: a row names a message or service,
 * the descriptor is fetched from the generated pool by full name, and its numbers, oneofs or
 * methods are compared with the row. Lookup by name works only once the schemas are registered, so
 * tests that use the pool call linkSchemas() first. Enum values are read from the generated
 * constants and need no such step.
 */
#include "nv-designate.grpc.pb.h"
#include "nv-feed.grpc.pb.h"
#include "nv-gsa.grpc.pb.h"
#include "nv-search.grpc.pb.h"
#include "nv-slave.grpc.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>
#include <vector>

namespace {

using google::protobuf::DescriptorPool;

struct FieldCase
{
    const char *message; // full name below Veltrane.Norvastile.Proto.
    const char *field;
    int number;
    const char *oneof; // "" when the field is in none
};

// Yields null when the pool knows no such type, whether the name is misspelt or its schema was not
// registered. Nested types are reached with a dot, as in "Search.Search.Steps".
const google::protobuf::Descriptor *message(const std::string &name)
{
    return DescriptorPool::generated_pool()->FindMessageTypeByName(
        "Veltrane.Norvastile.Proto." + name);
}

// Forces the generated descriptors of every schema into the pool.
void linkSchemas()
{
    (void)Veltrane::Norvastile::Proto::Designate::Designate::descriptor();
    (void)Veltrane::Norvastile::Proto::Feed::Event::descriptor();
    (void)Veltrane::Norvastile::Proto::Gsa::Event::descriptor();
    (void)Veltrane::Norvastile::Proto::Search::Search::descriptor();
    (void)Veltrane::Norvastile::Proto::Slave::Source::descriptor();
}

} // namespace

TEST(PointingSchemas, FieldNumbersGapsAndOneofs)
{
    // The lookups below pass strings and refer to no generated symbol, so a linker could drop a
    // schema's object file from a static library. This has to run before the first message() call.
    linkSchemas();
    const FieldCase cases[] = {
        {"Designate.Designate", "look", 4, ""},
        {"Designate.Designate", "hcs", 5, "coords"},
        {"Designate.Designate", "gps", 6, "coords"},
        {"Designate.Designate", "ecef", 7, "coords"},
        {"Designate.CreateReply", "designate", 2, ""},
        {"Designate.Event", "designate", 2, ""},
        {"Feed.Event", "enable", 2, "Msg"},
        {"Feed.Event", "lineInvert", 7, "Msg"},
        {"Feed.Event", "freqBand", 12, "Msg"},
        {"Feed.GetFrequencyBandsReply", "detectorGainAz", 7, ""},
        {"Feed.GetFrequencyBandsReply", "alignmentAngle", 9, ""},
        {"Feed.AddFrequencyBandRequest", "detGainAz", 5, ""},
        {"Feed.AddFrequencyBandRequest", "alignmentAngle", 7, ""},
        {"Feed.UpdateFrequencyBandRequest", "detGainEl", 7, ""},
        {"Feed.UpdateFrequencyBandRequest", "alignmentAngle", 8, ""},
        {"Feed.GetLineInvertReply", "invert", 4, ""},
        {"Feed.LoadConfigurationRequest", "feed", 2, ""},
        {"Search.Search", "allowableSteps", 10, ""},
        {"Search.Search.Steps", "el", 2, ""},
        {"Search.SetSearchStepsRequest", "steps", 3, ""},
        {"Slave.Source", "running", 5, ""},
        {"Slave.Source", "ethernet", 10, "Sources"},
        {"Slave.Event", "source", 2, "Msg"},
        {"Slave.EthernetSource", "timeout", 4, ""},
        {"Gsa.GetXmtrAmOutputReply", "sum", 2, ""},
        {"Gsa.SetXmtrAmOutputRequest", "sum", 1, ""},
        {"Gsa.SetXmtrAmOutputRequest", "el", 3, ""},
        {"Gsa.SetSimulationErrorRequest", "error", 1, ""},
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(std::string(c.message) + "." + c.field);
        // Both assertions below leave the whole test at the first missing message or field, since
        // later lines dereference the pointers. The trace above tells which row it was.
        const google::protobuf::Descriptor *type = message(c.message);
        ASSERT_NE(type, nullptr);
        const google::protobuf::FieldDescriptor *field = type->FindFieldByName(c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->number(), c.number);
        // An optional proto3 field is held in a synthetic oneof by protobuf. The "real" accessor
        // leaves those out, so such a field counts as being in none.
        const google::protobuf::OneofDescriptor *oneof = field->real_containing_oneof();
        // The left side is a std::string, so the names are compared by content and not by pointer.
        // No oneof becomes an empty string, which matches the "" in the table.
        EXPECT_EQ(oneof ? oneof->name() : std::string(), c.oneof);
    }
    // The gaps the controller leaves.
    for (int number = 8; number <= 11; ++number)
        EXPECT_EQ(message("Feed.Event")->FindFieldByNumber(number), nullptr) << number;
    // Field 5 is running and field 10 is ethernet, so the four numbers between them must stay
    // unassigned.
    for (int number = 6; number <= 9; ++number)
        EXPECT_EQ(message("Slave.Source")->FindFieldByNumber(number), nullptr) << number;
    // The Gsa event is a message without fields, so it carries neither a type nor a payload.
    EXPECT_EQ(message("Gsa.Event")->field_count(), 0);
}

TEST(PointingSchemas, EnumValues)
{
    namespace Designate = Veltrane::Norvastile::Proto::Designate;
    namespace Feed = Veltrane::Norvastile::Proto::Feed;
    // The spelling is part of the schema, so both the name and the number are pinned. Correcting
    // it in the .proto would break this test.
    EXPECT_EQ(Designate::Event::Type_Name(Designate::Event::DesignteLookChanged),
              "DesignteLookChanged");
    EXPECT_EQ(Designate::Event::DesignteLookChanged, 4);
    EXPECT_EQ(Feed::Event::FrequencyBandAdded, 10);
    EXPECT_EQ(Feed::Event::FrequencyBandDeleted, 12);
    // These four missing types match the missing fields 8 to 11 of Feed.Event, shifted by two. In
    // the same way FrequencyBandAdded is 10 and freqBand is field 12.
    for (int value = 6; value <= 9; ++value)
        EXPECT_FALSE(Feed::Event::Type_IsValid(value)) << value;
    EXPECT_EQ(Feed::CI_FrequencyBands, 7);
    EXPECT_EQ(Feed::NumOfModes, 8);
    EXPECT_EQ(Veltrane::Norvastile::Proto::Search::Event::SearchStepsChanged, 4);
    EXPECT_EQ(Veltrane::Norvastile::Proto::Slave::Event::SourceStopped, 5);
    // Zero is the protobuf default, so a provider type that was never set reads as Ethernet.
    EXPECT_EQ(Veltrane::Norvastile::Proto::Slave::PT_Ethernet, 0);
}

TEST(PointingSchemas, ServicesAndTheirMethodOrder)
{
    linkSchemas();
    struct ServiceCase
    {
        const char *service;
        std::vector<std::string> methods;
    };
    const ServiceCase cases[] = {
        {"Designate", {"GetEvents", "Reload", "GetDesignates", "Create", "Update", "Remove"}},
        {"Search",
         {"GetEvents", "GetAllSearches", "GetSearch", "GetActiveSearch", "SetActiveSearch",
          "SetSearchRadius", "SetSearchVelocity", "SetSearchSteps"}},
        {"Slave",
         {"GetEvents", "GetProviders", "GetSources", "GetActiveSource", "SetActiveSource",
          "CreateSource", "UpdateSource", "DeleteSource", "StartSource", "StopSource"}},
        {"Gsa",
         {"GetEvents", "GetXmtrPowerEnable", "SetXmtrPowerEnable", "GetXmtrPowerLevel",
          "SetXmtrPowerLevel", "GetXmtrFrequency", "SetXmtrFrequency", "GetXmtrAmOutput",
          "SetXmtrAmOutput", "GetSimulationEnable", "SetSimulationEnable",
          "SetSimulationError"}},
    };
    for (const ServiceCase &c : cases) {
        SCOPED_TRACE(c.service);
        const google::protobuf::ServiceDescriptor *service =
            DescriptorPool::generated_pool()->FindServiceByName(
                std::string("Veltrane.Norvastile.Proto.") + c.service + ".GrpcService");
        ASSERT_NE(service, nullptr);
        std::vector<std::string> methods;
        for (int i = 0; i < service->method_count(); ++i)
            methods.push_back(service->method(i)->name());
        // Comparing whole vectors checks count, spelling and order at once. gRPC addresses a
        // method by its name, so the order is held more strictly here than a call needs.
        EXPECT_EQ(methods, c.methods);
        // Method 0 is GetEvents in each row, which the comparison above has just checked; it must
        // answer with a stream.
        EXPECT_TRUE(service->method(0)->server_streaming());
    }

    const google::protobuf::ServiceDescriptor *feed =
        DescriptorPool::generated_pool()->FindServiceByName(
            "Veltrane.Norvastile.Proto.Feed.GrpcService");
    ASSERT_NE(feed, nullptr);
    // Feed is checked by its method count and one method in detail, so a renamed method other than
    // GetFrequencyBands would pass here.
    EXPECT_EQ(feed->method_count(), 19);
    const google::protobuf::MethodDescriptor *bands = feed->FindMethodByName("GetFrequencyBands");
    ASSERT_NE(bands, nullptr);
    EXPECT_TRUE(bands->server_streaming());
    EXPECT_EQ(bands->output_type()->name(), "GetFrequencyBandsReply");
}
