// The one check of the controller's numbers: its bounds, its pass over a
// message, and the three ways a message enters the client (a reply, a list
// read, a stream message), each over the fake controller.

#include "rpc/clientchannel.h"
#include "rpc/controllervalue.h"
#include "rpc/systemclientservice.h"
#include "services/designateclientservice.h"
#include "support/clienttest.h"

#include "common.pb.h"
#include "nv-designate.pb.h"
#include "nv-feed.pb.h"
#include "nv-motion.pb.h"
#include "nv-scope.pb.h"
#include "nv-status.pb.h"
#include "nv-system.pb.h"
#include "nv-track.pb.h"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace System = Veltrane::Norvastile::Proto::System;
namespace DesignateProto = Veltrane::Norvastile::Proto::Designate;

namespace {

// Both serve as inputs and as markers of a lost value. NaN is unequal even to itself, so it has to
// be found with isnan and not by comparison.
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// What the check leaves of value: itself, or unknown.
void expectKept(double checked, double value, bool kept)
{
    // A kept value must come back exactly, with no rounding or clamping to the bound. EXPECT_EQ
    // takes -0.0 and 0.0 as equal, so a lost sign of zero would pass here. On the other branch a
    // comparison with NaN would always fail, hence isnan.
    if (kept)
        EXPECT_EQ(checked, value) << value;
    else
        EXPECT_TRUE(std::isnan(checked)) << value << " gave " << checked;
}

} // namespace

TEST(ControllerValue, BoundsTable)
{
    using namespace ControllerValue;
    // nextafter gives the very next double above the bound. With the bound itself in the table as
    // kept and this neighbour as unknown, the limit is pinned as inclusive, to the last bit, on
    // both signs.
    const double aboveDegrees = std::nextafter(MaxDegrees, Inf);
    const double aboveMagnitude = std::nextafter(MaxMagnitude, Inf);
    struct Case
    {
        double value;
        double bound;
        bool kept;
    };
    // The same number can fall either way: 6.4e6 is lost against MaxDegrees and kept against
    // MaxMagnitude. Values beyond a bound become unknown; they are not cut down to it.
    const Case cases[] = {
        {0.0, MaxDegrees, true},
        {-0.0, MaxDegrees, true},
        {359.999, MaxDegrees, true},
        {-720.0, MaxDegrees, true},
        {MaxDegrees, MaxDegrees, true},
        {-MaxDegrees, MaxDegrees, true},
        {aboveDegrees, MaxDegrees, false},
        {-aboveDegrees, MaxDegrees, false},
        {6.4e6, MaxDegrees, false}, // metres are no angle
        {6.4e6, MaxMagnitude, true},
        {4.2e10, MaxMagnitude, true}, // a frequency in Hz
        {std::numeric_limits<double>::denorm_min(), MaxMagnitude, true},
        {MaxMagnitude, MaxMagnitude, true},
        {-MaxMagnitude, MaxMagnitude, true},
        {aboveMagnitude, MaxMagnitude, false},
        {1e300, MaxMagnitude, false},
        {-1e300, MaxMagnitude, false},
        {std::numeric_limits<double>::max(), MaxMagnitude, false},
        {Inf, MaxMagnitude, false},
        {-Inf, MaxDegrees, false},
        {NaN, MaxMagnitude, false},
    };
    for (const Case &c : cases) {
        // expectKept reports its own line on failure, the same for every row, so the trace has to
        // name the row.
        SCOPED_TRACE(testing::Message() << c.value << " within " << c.bound);
        expectKept(checked(c.value, c.bound), c.value, c.kept);
    }
    EXPECT_FALSE(isKnown(NaN));
    EXPECT_TRUE(isKnown(0.0));
    // An empty optional and one holding NaN both come out empty, so a caller has a single case of
    // "unknown" to handle.
    EXPECT_EQ(known(std::optional<double>()), std::nullopt);
    EXPECT_EQ(known(std::optional<double>(NaN)), std::nullopt);
    EXPECT_EQ(known(std::optional<double>(2.5)), std::optional<double>(2.5));
}

// Every double of a message, in singular, repeated, nested and oneof
// fields, against the angle bound where it is an angle and the other one
// elsewhere; what a message does not hold it leaves out.
TEST(ControllerValue, EveryDoubleOfAMessageAgainstItsBound)
{
    // Bad and good values sit side by side in one message, so a check that gave up at the first
    // bad field, or spoiled its neighbours, would show.
    StatusProto::Status status;
    StatusProto::AxisStatus *azimuth = status.add_axis();
    azimuth->set_positionactual(2e6);   // an angle: beyond any pedestal
    azimuth->set_positioncommand(-123.5);
    azimuth->set_currentactual(2e6);    // amperes: not an angle
    azimuth->set_accelactual(1e300);
    // A second axis, and below a second channel, show that the pass goes on beyond the first
    // element of a repeated field.
    status.add_axis()->set_velocityactual(-Inf);
    StatusProto::TrackChannelStatus *channel = status.mutable_track()->add_channels();
    channel->set_frequency(2250.5);
    channel->set_rssi(-1e300);
    channel->mutable_error()->set_az(NaN);
    channel->mutable_error()->set_el(0.25);
    status.mutable_track()->add_channels()->set_beamwidth(1.5e6);
    status.mutable_track()->mutable_multipathclip()->set_angle(Inf);
    ControllerValue::check(status);

    // The same 2e6 is lost as a position and kept as a current: the field decides the bound, not
    // the size of the number.
    expectKept(status.axis(0).positionactual(), 2e6, false);
    expectKept(status.axis(0).positioncommand(), -123.5, true);
    expectKept(status.axis(0).currentactual(), 2e6, true);
    expectKept(status.axis(0).accelactual(), 1e300, false);
    expectKept(status.axis(1).velocityactual(), -Inf, false);
    expectKept(status.track().channels(0).frequency(), 2250.5, true);
    expectKept(status.track().channels(0).rssi(), -1e300, false);
    expectKept(status.track().channels(0).error().az(), NaN, false);
    expectKept(status.track().channels(0).error().el(), 0.25, true);
    expectKept(status.track().channels(1).beamwidth(), 1.5e6, false);
    expectKept(status.track().multipathclip().angle(), Inf, false);
    // Fields that were unset must still be unset after the pass. Reaching into a submessage
    // through its mutable accessor would create it, and has_error() would then be true for the
    // second channel.
    EXPECT_FALSE(status.track().channels(0).has_dynamicbandwidth());
    EXPECT_FALSE(status.track().channels(1).has_error());

    // Repeated doubles: the scope's samples.
    Norvastile::Proto::Scope::GetDataReply data;
    Norvastile::Proto::Scope::ChannelData *trace = data.add_channel();
    for (const double sample : {1.0, NaN, 1e13, -5e11, -Inf})
        trace->add_samples(sample);
    // Samples are judged by the wider bound: 1e13 is beyond it, -5e11 within.
    ControllerValue::check(data);
    // NaN marks a sample that must be lost. The lost ones stay in the list as NaN, so the count
    // remains 5 and every later sample keeps its index.
    const double kept[] = {1.0, NaN, NaN, -5e11, NaN};
    ASSERT_EQ(data.channel(0).samples_size(), 5);
    for (int i = 0; i < 5; ++i)
        expectKept(data.channel(0).samples(i), kept[i], !std::isnan(kept[i]));

    // A oneof: ECEF metres are kept, latitudes are angles.
    DesignateProto::Designate ecef;
    ecef.mutable_ecef()->set_x(6.4e6);
    ecef.mutable_ecef()->set_y(1e300);
    // Set beside the ECEF position and read back with it below, so this angle is no member of the
    // same oneof.
    ecef.mutable_look()->set_az(7e6);
    ControllerValue::check(ecef);
    expectKept(ecef.ecef().x(), 6.4e6, true);
    expectKept(ecef.ecef().y(), 1e300, false);
    expectKept(ecef.look().az(), 7e6, false);
    DesignateProto::Designate gps;
    gps.mutable_gps()->set_lat(2e6);
    gps.mutable_gps()->set_alt(8848);
    // Passed as the base class, the message offers no static type to go by; its fields have to be
    // found at run time.
    ControllerValue::check(static_cast<google::protobuf::Message &>(gps));
    expectKept(gps.gps().lat(), 2e6, false);
    expectKept(gps.gps().alt(), 8848, true);
    EXPECT_FALSE(gps.has_look());
}

// The angle fields are double fields of the schema: a name that no longer
// matches would check an angle against the wider bound.
TEST(ControllerValue, AngleFieldsAreDoubleFieldsOfTheSchema)
{
    // Their files registered with the generated pool.
    for (const google::protobuf::Descriptor *type :
         {CoordHcs::descriptor(), StatusProto::Status::descriptor(),
          Norvastile::Proto::Motion::Event::descriptor(), Norvastile::Proto::Track::GetMpcReply::descriptor(),
          Norvastile::Proto::Feed::GetFrequencyBandsReply::descriptor()})
        ASSERT_NE(type, nullptr);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(ControllerValue::angleFields().empty());
    for (const std::string &name : ControllerValue::angleFields()) {
        const google::protobuf::FieldDescriptor *field =
            google::protobuf::DescriptorPool::generated_pool()->FindFieldByName(name);
        // The lookup gives null for a name the pool does not know, and the next line dereferences
        // the result.
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->cpp_type(), google::protobuf::FieldDescriptor::CPPTYPE_DOUBLE) << name;
    }
}

namespace {

const std::string sunPath = ClientTest::path("System", "GetSunPosition");
const std::string systemEventsPath = ClientTest::path("System", "GetEvents");
const std::string designatesPath = ClientTest::path("Designate", "GetDesignates");

class ControllerValueEntryTest : public ClientTest
{
protected:
    ControllerValueEntryTest()
    {
        system = addService<SystemClientService>();
        designates = addService<DesignateClientService>();
        // ASSERT_ macros return from the function and cannot be used in a constructor. A failed
        // connection is therefore recorded, but the test body still runs.
        EXPECT_TRUE(connectAndWait());
    }

    QSharedPointer<SystemClientService> system;
    QSharedPointer<DesignateClientService> designates;
};

// Each of these is unfit for an angle. The first four break the wider bound too; -2e6 breaks only
// the angle bound.
const double BadValues[] = {NaN, Inf, -Inf, 1e300, -2e6};

} // namespace

TEST_F(ControllerValueEntryTest, AReplyIsCheckedBeforeItsValuesAreTaken)
{
    for (const double bad : BadValues) {
        SCOPED_TRACE(bad);
        System::GetSunPositionReply reply;
        reply.mutable_sun()->set_az(bad);
        reply.mutable_sun()->set_el(45.5);
        fake.reply(sunPath, reply);
        // Fresh for each value, so a NaN left from the turn before cannot make this one pass.
        CoordHcs sun;
        // The error is false on success: a bad number does not fail the call, it only makes that
        // one field unknown, and the elevation beside it arrives unchanged.
        ASSERT_FALSE(system->getSunPosition(sun));
        EXPECT_TRUE(std::isnan(sun.az()));
        EXPECT_EQ(sun.el(), 45.5);
    }
}

TEST_F(ControllerValueEntryTest, EachMessageOfAListIsChecked)
{
    std::vector<DesignateProto::Designate> list(2);
    list[0].set_name("first");
    list[0].mutable_hcs()->set_az(10.0);
    list[1].set_name("second");
    for (const double bad : BadValues) {
        SCOPED_TRACE(bad);
        list[0].mutable_hcs()->set_el(bad);
        // ECEF z is held to the wider bound, where -2e6 would be kept, so 2e13 stands in for it.
        // NaN compares unequal to -2e6 and goes in as itself.
        list[1].mutable_ecef()->set_z(bad == -2e6 ? 2e13 : bad);
        fake.stream(designatesPath, list);
        QVector<DesignateProto::Designate> read;
        ASSERT_FALSE(designates->getDesignates(read));
        // Both messages must arrive, bad values or not; the indexing below relies on it.
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(read[0].hcs().az(), 10.0);
        EXPECT_TRUE(std::isnan(read[0].hcs().el()));
        EXPECT_TRUE(std::isnan(read[1].ecef().z()));
    }
}

TEST_F(ControllerValueEntryTest, AStreamMessageIsCheckedBeforeItsHandler)
{
    fake.eventStream(systemEventsPath);
    // The stream has to be open before anything is pushed, as a push goes only to streams open at
    // that time.
    ASSERT_TRUE(restartStreamsAndWait(systemEventsPath));
    // The service is a member of the fixture and outlives this body. Tying the connection to
    // context ends it with the locals that the lambda refers to.
    QObject context;
    QVector<QPair<double, double>> announced;
    QObject::connect(system.data(), &SystemClientService::sunPositionChanged, &context,
                     [&](double az, double el) { announced.append({az, el}); });
    for (const double bad : BadValues) {
        SCOPED_TRACE(bad);
        // Emptied before the push, or the wait below would be satisfied by the previous turn's
        // signal.
        announced.clear();
        System::Event event;
        event.set_type(System::Event::SunPositionChanged);
        event.mutable_sun()->set_az(12.5);
        event.mutable_sun()->set_el(bad);
        ASSERT_EQ(fake.push(systemEventsPath, event), 1);
        // The signal comes some time after the push. If it never came, announced[0] would read
        // past the end of an empty vector, so the test has to stop here.
        ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
        EXPECT_EQ(announced[0].first, 12.5);
        // The event is not dropped for its bad elevation: the signal is still emitted, with NaN in
        // that place and the azimuth intact.
        EXPECT_TRUE(std::isnan(announced[0].second));
    }
}
