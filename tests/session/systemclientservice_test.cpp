/*
 * Checks the system service of the client against a scripted fake controller: events, getters,
 * setters, list reads and firmware upload. Most tests share a fixture that registers the service
 * and connects it; a test scripts the fake, calls the service and compares the result, the values
 * written and the requests the fake recorded. Tables drive the broad tests, and one getter table
 * serves both the refusal and the transport failure test, which differ in whether values get
 * written. The firmware tests share helpers that build an image, answer its chunks and log
 * progress. A script must be in place before the call it answers.
 */
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "support/clienttest.h"

#include "nv-system.pb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

std::string systemPath(const char *method)
{
    return ClientTest::path("System", method);
}

const std::string eventsPath = systemPath("GetEvents");
const std::string firmwarePath = systemPath("UpdateFirmware");

// Adds a refusal to a reply that keeps its values, so a test can tell whether the client still
// reads them. The reply is taken by value, and the caller's own stays unchanged.
template <class Reply>
Reply refused(Reply reply)
{
    *reply.mutable_status() = statusReply(ErrorNotSupported, "not here");
    return reply;
}

class SystemTest : public ClientTest
{
protected:
    // The service is registered before the connection is made, so a test body starts with both in
    // place.
    SystemTest()
    {
        system = addService<SystemClientService>();
        connectToFake();
    }

    // Runs before the service pointer and the base class are destroyed, so the streams are told to
    // stop while the service still exists.
    ~SystemTest() override { appData->channel()->stopAsyncStreams(); }

    QSharedPointer<SystemClientService> system;
};

} // namespace

// Needs no controller, so it builds the service by hand instead of using the fixture. The enum
// types have to be known to the meta-object system by name, since a queued signal copies its
// arguments by their registered type.
TEST(SystemClientServiceIdentity, IdNameAndMetatypes)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    SystemClientService system(appData);

    EXPECT_EQ(system.id(), QStringLiteral("{11B55692-82A1-4915-90D9-2C46CD11798C}"));
    EXPECT_EQ(SystemClientService::serviceId(), system.id());
    EXPECT_EQ(system.name(), QStringLiteral("System Client Service"));
    EXPECT_TRUE(system.dependencies().isEmpty());
    EXPECT_EQ(system.startupType(), Common::Service::Automatic);
    EXPECT_FALSE(system.isRunning());
    for (const char *name : {"Veltrane::Norvastile::Proto::System::DiscreteInputId",
                             "Veltrane::Norvastile::Proto::System::DiscreteOutputId"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

// The service has no channel here. The outputs start with marker values, because a read that wrote
// zeros or empty texts would go unnoticed if they started out empty.
TEST(SystemClientServiceNoChannel, TimeReadsGiveErrorUnknownAndNoValues)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    SystemClientService system(appData);

    qint64 timestamp = 17;
    Core::Status result = system.getDateAndTime(timestamp);
    EXPECT_EQ(result.code(), ErrorUnknown);
    EXPECT_TRUE(result.message().isEmpty());
    EXPECT_EQ(timestamp, 17);

    QString sources = "a", stats = "b", tracking = "c";
    result = system.getTimeStatus(sources, stats, tracking);
    EXPECT_EQ(result.code(), ErrorUnknown);
    EXPECT_TRUE(result.message().isEmpty());
    // One comparison covers the three texts: a change to any of them, or a swap, breaks "abc".
    EXPECT_EQ(sources + stats + tracking, QStringLiteral("abc"));
}

// --- event dispatch ----------------------------------------------------------

TEST_F(SystemTest, EventsAreDispatchedByTypeWithDefaultsForMissingPayloads)
{
    // Receiver of the connections below. Queued slots run in the thread this object lives in, the
    // test's own, so the log needs no lock even if the signals come from another thread.
    QObject context;
    QStringList log;
    auto record = [&log](const QString &line) { log << line; };
    QObject::connect(
        system.data(), &SystemClientService::discreteInputChanged, &context,
        [=](System::DiscreteInputId id, bool state) {
            // The id is an enum and the state a bool, and both are formatted as integers: id 49
            // with state true becomes "din 49 1".
            record(QStringLiteral("din %1 %2").arg(id).arg(state));
        },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::discreteOutputChanged, &context,
        [=](System::DiscreteOutputId id, bool state) {
            record(QStringLiteral("dout %1 %2").arg(id).arg(state));
        },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::locationChanged, &context,
        [=](double lat, double lon, double alt) {
            record(QStringLiteral("location %1 %2 %3").arg(lat).arg(lon).arg(alt));
        },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::nameChanged, &context,
        [=](const QString &name) { record(QStringLiteral("name %1").arg(name)); },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::sunPositionChanged, &context,
        [=](double az, double el) { record(QStringLiteral("sun %1 %2").arg(az).arg(el)); },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::reflectorDiameterChanged, &context,
        [=](double diameter) { record(QStringLiteral("reflector %1").arg(diameter)); },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::acqAidApertureChanged, &context,
        [=](double aperture) { record(QStringLiteral("acqaid %1").arg(aperture)); },
        Qt::QueuedConnection);
    QObject::connect(
        system.data(), &SystemClientService::timeStatusChanged, &context,
        [=](const QString &sources, const QString &stats, const QString &tracking) {
            record(QStringLiteral("time %1|%2|%3").arg(sources, stats, tracking));
        },
        Qt::QueuedConnection);

    // Takes a plain int so that the table can also hold types without a name here, such as 1 and
    // 42.
    auto typed = [](int type) {
        System::Event e;
        e.set_type(static_cast<System::Event::Type>(type));
        return e;
    };
    // The event is built by a function so that each row can fill in its own payload. The expected
    // text is the line the slots above would log for it.
    struct Case
    {
        std::function<System::Event()> event;
        const char *expected; // null: nothing
    };
    const Case cases[] = {
        {[&] {
             auto e = typed(System::Event::LocationChanged);
             e.mutable_location()->set_lat(-33.5);
             e.mutable_location()->set_lon(151.25);
             e.mutable_location()->set_alt(40);
             return e;
         },
         "location -33.5 151.25 40"},
        {[&] {
             auto e = typed(System::Event::SunPositionChanged);
             e.mutable_sun()->set_az(123.5);
             e.mutable_sun()->set_el(45.25);
             // The signal carries azimuth and elevation only, so the range must not show up in the
             // expected line.
             e.mutable_sun()->set_range(1.5e11);
             return e;
         },
         "sun 123.5 45.25"},
        {[&] {
             auto e = typed(System::Event::DiscreteInputChanged);
             e.mutable_din()->set_id(System::DI_Dehydrator_TotalAlarm);
             e.mutable_din()->set_state(true);
             return e;
         },
         "din 49 1"},
        {[&] {
             auto e = typed(System::Event::DiscreteOutputChanged);
             e.mutable_dout()->set_id(System::DO_CameraPowerEnable);
             e.mutable_dout()->set_state(true);
             return e;
         },
         "dout 15 1"},
        {[&] {
             auto e = typed(System::Event::NameChanged);
             e.mutable_name()->set_name("NVCU Süd");
             return e;
         },
         "name NVCU Süd"},
        {[&] {
             auto e = typed(System::Event::ReflectorDiameterChanged);
             e.mutable_reflector()->set_diameter(3.7);
             return e;
         },
         "reflector 3.7"},
        {[&] {
             auto e = typed(System::Event::AcqAidApertureChanged);
             e.mutable_acqaid()->set_aperture(0.45);
             return e;
         },
         "acqaid 0.45"},
        {[&] {
             auto e = typed(System::Event::TimeStatus);
             e.mutable_timestatus()->set_sources("src");
             e.mutable_timestatus()->set_sourcestats("stats");
             e.mutable_timestatus()->set_tracking("trk");
             return e;
         },
         "time src|stats|trk"},
        // Nothing for these, payload or not.
        {[&] { return typed(1); }, nullptr},
        {[&] { return typed(System::Event::Restart); }, nullptr},
        {[&] { return typed(System::Event::Shutdown); }, nullptr},
        {[&] {
             auto e = typed(42);
             // The payload is a valid name, so a dispatcher that went by the payload instead of
             // the type would log "name x" and fail the test.
             e.mutable_name()->set_name("x");
             return e;
         },
         nullptr},
        // Without a payload: zeros, false, id 0, empty texts.
        {[&] { return typed(System::Event::DiscreteOutputChanged); }, "dout 0 0"},
        {[&] { return typed(System::Event::DiscreteInputChanged); }, "din 0 0"},
        {[&] { return typed(System::Event::LocationChanged); }, "location 0 0 0"},
        {[&] { return typed(System::Event::TimeStatus); }, "time ||"},
        {[&] { return typed(System::Event::NameChanged); }, "name "},
        // With another type's payload: the expected one reads as empty.
        {[&] {
             auto e = typed(System::Event::ReflectorDiameterChanged);
             e.mutable_acqaid()->set_aperture(9);
             return e;
         },
         "reflector 0"},
    };

    // The stream is scripted, then started, then awaited. An event pushed before the stream is
    // open would have no receiver.
    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));

    QStringList expected;
    for (const Case &c : cases) {
        // One stream took the event. The assertion stops the test here rather than letting the
        // wait below run out for a lost event.
        ASSERT_EQ(fake.push(eventsPath, c.event()), 1);
        if (c.expected)
            expected << QString::fromUtf8(c.expected);
    }
    // End mark. Events arrive in order, so once this line is logged, anything wrongly logged for
    // the silent types is in the log too. The table's 18 rows expect 14 lines, and this one makes
    // 15.
    auto last = typed(System::Event::AcqAidApertureChanged);
    last.mutable_acqaid()->set_aperture(-1);
    fake.push(eventsPath, last);
    expected << QStringLiteral("acqaid -1");

    // The queued slots are delivered while this waits. A surplus line may end the wait early, but
    // then the comparison of the whole lists fails.
    ASSERT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }));
    EXPECT_EQ(log, expected);
}

// --- getters -----------------------------------------------------------------

namespace {

// One getter: a script that makes the fake answer with a value and a refusal, a call that turns
// the value into text, and the text expected. The text stays empty if the getter wrote nothing,
// which lets the same row serve the test of failed transports.
struct GetterCase
{
    const char *method;
    std::function<void(FakeController &, const std::string &)> script; // reply code 3
    std::function<Core::Status(SystemClientService &, QString &)> call; // value as text
    const char *written;
};

// Values in the replies are chosen to differ from the defaults, since the calls take a zero, false
// or empty value as "not written". A new row has to keep to this, or it would fail the refusal
// test.
std::vector<GetterCase> getterCases()
{
    return {
        {"GetVersion",
         [](FakeController &f, const std::string &p) {
             System::GetVersionReply r;
             r.mutable_version()->set_imajor(2);
             r.mutable_version()->set_iminor(7);
             r.mutable_version()->set_ipatch(1);
             r.mutable_version()->set_commit("abc123");
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             Version version;
             const Core::Status result = s.getVersion(version);
             // A major number of zero means that the version was not filled in; the text then
             // stays empty. The script's 2.7.1 with its commit becomes "2.7.1 abc123".
             if (version.imajor())
                 v = QStringLiteral("%1.%2.%3 %4")
                         .arg(version.imajor())
                         .arg(version.iminor())
                         .arg(version.ipatch())
                         .arg(QString::fromStdString(version.commit()));
             return result;
         },
         "2.7.1 abc123"},
        {"GetName",
         [](FakeController &f, const std::string &p) {
             System::GetNameReply r;
             r.set_name("Mast 3 – Nord");
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) { return s.getName(v); }, "Mast 3 – Nord"},
        {"GetLocation",
         [](FakeController &f, const std::string &p) {
             System::GetLocationReply r;
             r.mutable_location()->set_lat(51.5);
             r.mutable_location()->set_lon(-0.125);
             r.mutable_location()->set_alt(35);
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             CoordGps location;
             const Core::Status result = s.getLocation(location);
             // The altitude stands for the whole position: 35 in the script, 0 in a fresh
             // CoordGps.
             if (location.alt())
                 v = QStringLiteral("%1 %2 %3").arg(location.lat()).arg(location.lon()).arg(
                     location.alt());
             return result;
         },
         "51.5 -0.125 35"},
        {"GetSunPosition",
         [](FakeController &f, const std::string &p) {
             System::GetSunPositionReply r;
             r.mutable_sun()->set_az(181.5);
             r.mutable_sun()->set_el(12.25);
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             CoordHcs sun;
             const Core::Status result = s.getSunPosition(sun);
             // Azimuth 0 is a real direction, but here it marks an untouched value, so the script
             // uses 181.5.
             if (sun.az())
                 v = QStringLiteral("%1 %2").arg(sun.az()).arg(sun.el());
             return result;
         },
         "181.5 12.25"},
        {"GetReflectorDiameter",
         [](FakeController &f, const std::string &p) {
             System::GetReflectorDiameterReply r;
             r.set_diameter(2.4);
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             // Starts at 0 so that a value left alone can be told from the 2.4 of the script.
             double d = 0;
             const Core::Status result = s.getReflectorDiameter(d);
             if (d)
                 v = QString::number(d);
             return result;
         },
         "2.4"},
        {"GetAcqAidAperture",
         [](FakeController &f, const std::string &p) {
             System::GetAcqAidApertureReply r;
             r.set_aperture(0.3);
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             double a = 0;
             const Core::Status result = s.getAcqAidAperture(a);
             if (a)
                 v = QString::number(a);
             return result;
         },
         "0.3"},
        {"GetDateAndTime",
         [](FakeController &f, const std::string &p) {
             System::GetDateAndTimeReply r;
             r.set_timestamp(4102444800LL); // past 2038
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             // Must be 64 bits wide: the scripted 4102444800 is above 2147483647, the largest
             // signed 32-bit value, and would not survive a narrower type on the way.
             qint64 t = 0;
             const Core::Status result = s.getDateAndTime(t);
             if (t)
                 v = QString::number(t);
             return result;
         },
         "4102444800"},
        {"GetPtpDomain",
         [](FakeController &f, const std::string &p) {
             System::GetPtpDomainReply r;
             r.set_domain(127);
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             int d = 0;
             // The number is compared as text, so 127 has to come back as exactly "127".
             const Core::Status result = s.getPtpDomain(d);
             if (d)
                 v = QString::number(d);
             return result;
         },
         "127"},
        {"GetTimeStatus",
         [](FakeController &f, const std::string &p) {
             System::GetTimeStatusReply r;
             // Holds a line break on purpose: the text has to reach the caller as it is, neither
             // cut at the first line nor trimmed.
             r.set_sources("MS Name/IP\n^* ntp1");
             r.set_sourcestats("ntp1 12 7");
             r.set_tracking("Stratum : 2");
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             QString a, b, c;
             const Core::Status result = s.getTimeStatus(a, b, c);
             // The separators show which text went where, so two outputs swapped by the getter
             // would be noticed.
             if (!a.isEmpty())
                 v = a + "|" + b + "|" + c;
             return result;
         },
         "MS Name/IP\n^* ntp1|ntp1 12 7|Stratum : 2"},
        {"GetDiscreteOutput",
         [](FakeController &f, const std::string &p) {
             System::GetDiscreteOutputReply r;
             r.set_id(System::DO_GpsPowerEnable);
             r.set_state(true);
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             bool state = false;
             // The id asked for is the same as the one in the reply. That it was really sent is
             // checked separately on the recorded request.
             const Core::Status result = s.getDiscreteOutput(System::DO_GpsPowerEnable, state);
             if (state)
                 v = QStringLiteral("on");
             return result;
         },
         "on"},
        {"GetEthercatVlan",
         [](FakeController &f, const std::string &p) {
             System::GetEthercatVlanReply r;
             r.set_vlan(4294967297LL); // 2^32 + 1: the low 32 bits are 1
             f.reply(p, refused(r));
         },
         [](SystemClientService &s, QString &v) {
             // The output is an int while the field in the reply holds more than 32 bits. Of
             // 4294967297, what is left after taking off 4294967296 is 1, which is not zero and so
             // counts as written.
             int vlan = 0;
             const Core::Status result = s.getEthercatVlan(vlan);
             if (vlan)
                 v = QString::number(vlan);
             return result;
         },
         "1"},
    };
}

} // namespace

// A refusal inside a reply is not a transport failure: the call itself went through. The getters
// hand on the controller's code and text and also write the values that came with them, so callers
// cannot take a changed output as a sign of success.
TEST_F(SystemTest, GettersReturnTheControllersRefusalAndStillWrite)
{
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        c.script(fake, systemPath(c.method));
        QString value;
        const Core::Status result = c.call(*system, value);
        EXPECT_EQ(result.code(), ErrorNotSupported);
        EXPECT_EQ(result.message(), QStringLiteral("not here"));
        EXPECT_EQ(value, QString::fromUtf8(c.written));
    }
    // The getter's only argument besides the output is the id, and the table compares just the
    // outputs. This looks at the request to see that the id was sent.
    EXPECT_EQ(fake.lastRequest<System::GetDiscreteOutputRequest>(systemPath("GetDiscreteOutput"))
                  .id(),
              System::DO_GpsPowerEnable);
}

// The counterpart of the refusal test: without a reply there is nothing to write. The same scripts
// are set before the fake is stopped, so a missing script cannot be the reason for the failure.
TEST_F(SystemTest, TransportFailuresLeaveValuesUntouched)
{
    for (const GetterCase &c : getterCases())
        c.script(fake, systemPath(c.method));
    fake.stop();
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        // Empty at the start and filled only by a getter that wrote its output, so staying empty
        // proves that the output was left alone.
        QString value;
        const Core::Status result = c.call(*system, value);
        EXPECT_EQ(result.code(), ErrorGrpc);
        EXPECT_FALSE(result.message().isEmpty());
        EXPECT_TRUE(value.isEmpty());
    }
}

// This status code has a result code of its own instead of the ErrorGrpc that other transport
// failures give. The message is a fixed text; the "role" sent by the controller does not appear in
// it.
TEST_F(SystemTest, PermissionDeniedByTheTransport)
{
    fake.fail(systemPath("Restart"), grpc::StatusCode::PERMISSION_DENIED, "role");
    const Core::Status result = system->restart();
    EXPECT_EQ(result.code(), ErrorPermissionDenied);
    EXPECT_EQ(result.message(), QStringLiteral("Permission Denied!"));
}

// --- setters -----------------------------------------------------------------

TEST_F(SystemTest, SettersSendTheirFieldsAndReturnTheControllersRefusal)
{
    // The call is made on the service, and the check then looks at what the fake recorded, either
    // as a parsed message or as raw bytes where the encoding itself matters.
    struct Case
    {
        const char *method;
        std::function<Core::Status(SystemClientService &)> call;
        std::function<void(const RecordedCall &)> check;
    };
    const Case cases[] = {
        {"SetName", [](SystemClientService &s) { return s.setName(QStringLiteral("Mast Süd")); },
         [](const RecordedCall &c) {
             // The literal is split because a hex escape takes in every hex digit that follows: in
             // one piece, the "d" would become part of the escape. The two bytes are the UTF-8
             // form of "ü".
             EXPECT_EQ(c.request<System::SetNameRequest>().name(), "Mast S\xc3\xbc" "d");
         }},
        {"SetLocation",
         [](SystemClientService &s) {
             CoordGps location;
             location.set_lat(-12.5);
             location.set_lon(130.75);
             location.set_alt(22);
             return s.setLocation(location);
         },
         [](const RecordedCall &c) {
             // The request is the bare CoordGps, not a message that wraps one.
             const auto r = c.request<CoordGps>();
             EXPECT_EQ(r.lat(), -12.5);
             EXPECT_EQ(r.lon(), 130.75);
             EXPECT_EQ(r.alt(), 22);
         }},
        {"SetReflectorDiameter", [](SystemClientService &s) { return s.setReflectorDiameter(4.5); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<System::SetReflectorDiameterRequest>().diameter(), 4.5);
         }},
        {"SetAcqAidAperture", [](SystemClientService &s) { return s.setAcqAidAperture(0.6); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<System::SetAcqAidApertureRequest>().aperture(), 0.6);
         }},
        {"SetDateAndTime", [](SystemClientService &s) { return s.setDateAndTime(1700000000); },
         [](const RecordedCall &c) {
             // Field 2 (tag 0x10); there is no field 1.
             EXPECT_EQ(c.requests.at(0).substr(0, 1), "\x10");
             // In the tag checked above, the low three bits are the wire type, 0 for a varint, and
             // the rest is the field number: 2 * 8 + 0 = 16, or 0x10.
             EXPECT_EQ(c.request<System::SetDateAndTimeRequest>().timestamp(), 1700000000);
         }},
        {"SetPtpDomain", [](SystemClientService &s) { return s.setPtpDomain(24); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<System::SetPtpDomainRequest>().domain(), 24);
         }},
        {"AddNtpServer", [](SystemClientService &s) { return s.addNtpServer("ntp.example"); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<System::AddNtpServerRequest>().server(), "ntp.example");
         }},
        {"DeleteNtpServer", [](SystemClientService &s) { return s.deleteNtpServer("10.0.0.1"); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<System::DeleteNtpServerRequest>().server(), "10.0.0.1");
         }},
        {"SetDiscreteOutput",
         [](SystemClientService &s) { return s.setDiscreteOutput(System::DO_LnaCLoGain, true); },
         [](const RecordedCall &c) {
             const auto r = c.request<System::SetDiscreteOutputRequest>();
             EXPECT_EQ(r.id(), System::DO_LnaCLoGain);
             // A false state would be the proto3 default and so look the same as a field never
             // set; the row sends true.
             EXPECT_TRUE(r.state());
         }},
        {"SetEthercatVlan", [](SystemClientService &s) { return s.setEthercatVlan(-1); },
         [](const RecordedCall &c) {
             // Sign-extended: ten bytes of varint after the tag.
             EXPECT_EQ(c.requests.at(0).size(), 11u);
             // A varint carries 7 bits per byte, so the 64 bits of the extended value need ten
             // bytes, eleven with the tag. Reading it back must give -1 again.
             EXPECT_EQ(c.request<System::SetEthercatVlanRequest>().vlan(), -1);
         }},
        {"SaveConfiguration",
         [](SystemClientService &s) {
             // The items are not in numeric order, and the bytes expected are 6, 1, 2: the list is
             // sent in the order given, unsorted.
             return s.saveConfiguration(
                 {System::CI_EthercatVlan, System::CI_Location, System::CI_NtpServers});
         },
         [](const RecordedCall &c) {
             // Packed: one length-delimited field holding 6, 1, 2.
             EXPECT_EQ(c.requests.at(0), std::string("\x0a\x03\x06\x01\x02", 5));
         }},
        {"Restart", [](SystemClientService &s) { return s.restart(); },
         [](const RecordedCall &c) { EXPECT_EQ(c.requests.at(0), ""); }},
        {"Shutdown", [](SystemClientService &s) { return s.shutdown(); },
         [](const RecordedCall &c) { EXPECT_EQ(c.requests.at(0), ""); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = systemPath(c.method);
        // The reply to a setter is a bare status message. It refuses on purpose, so that a setter
        // which dropped the reply and reported success would be caught.
        fake.reply(path, statusReply(ErrorNotAllowed, "locked"));
        const Core::Status result = c.call(*system);
        EXPECT_EQ(result.code(), ErrorNotAllowed);
        EXPECT_EQ(result.message(), QStringLiteral("locked"));
        // Has to hold before the next line, which dereferences the last recorded call. It also
        // shows that a refused setter is not repeated.
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

// --- list reads --------------------------------------------------------------

TEST_F(SystemTest, ListReadsAppendAndKeepWhatCameBeforeAFailure)
{
    // Two entries: a good one without a status, then one that carries a refusal.
    std::vector<System::GetNtpServersReply> servers(2);
    servers[0].set_server("ntp1.example");
    *servers[1].mutable_status() = statusReply(ErrorUnknown, "refused");
    // The refused entry has a name too, so it can only be left out because of its code and not for
    // being empty.
    servers[1].set_server("10.1.1.1");
    fake.stream(systemPath("GetNtpServers"), servers);
    // Not empty at the start: the read has to append to the list, not replace it.
    QStringList list{"already"};
    // A server refused by its code is none: not listed; the read reports it.
    const Core::Status refused = system->getNtpServers(list);
    EXPECT_EQ(refused.code(), ErrorUnknown);
    EXPECT_EQ(refused.message(), QStringLiteral("refused"));
    EXPECT_EQ(list, QStringList({"already", "ntp1.example"}));

    std::vector<System::DiscreteInput> inputs(2);
    inputs[0].set_id(System::DI_RunSwitch);
    inputs[0].set_name("RUN");
    inputs[0].set_state(true);
    inputs[1].set_id(System::DI_AutoStowInserted);
    // Both inputs are sent before the stream ends with an error, so the read has two good entries
    // in hand when it fails.
    fake.stream(systemPath("GetAllDiscreteInputs"), inputs,
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"));
    // Starts with one default entry. With the two from the stream the size becomes 3, and the
    // entries read sit at index 1 and 2.
    QList<System::DiscreteInput> readInputs{System::DiscreteInput()};
    const Core::Status failed = system->getAllDiscreteInputs(readInputs);
    EXPECT_EQ(failed.code(), ErrorGrpc);
    EXPECT_EQ(failed.message(), QStringLiteral("link lost"));
    ASSERT_EQ(readInputs.size(), 3);
    EXPECT_EQ(readInputs[1].name(), "RUN");
    EXPECT_TRUE(readInputs[1].state());
    EXPECT_EQ(readInputs[2].id(), System::DI_AutoStowInserted);

    std::vector<System::DiscreteOutput> outputs(3);
    // Ids 28, 29 and 30. The last one is checked below against its name, which ties the order of
    // the list to the order of the stream.
    for (int i = 0; i < 3; ++i)
        outputs[i].set_id(static_cast<System::DiscreteOutputId>(28 + i));
    fake.stream(systemPath("GetAllDiscreteOutputs"), outputs);
    QList<System::DiscreteOutput> readOutputs;
    // The plain case after the two failures: false means no error, and a list empty at the start
    // holds just what was streamed.
    EXPECT_FALSE(static_cast<bool>(system->getAllDiscreteOutputs(readOutputs)));
    ASSERT_EQ(readOutputs.size(), 3);
    EXPECT_EQ(readOutputs[2].id(), System::DO_LnaCLoGain);
}

// --- firmware update ---------------------------------------------------------

namespace {

// What the progress function saw, from whichever thread.
class ProgressLog
{
public:
    // The function returned points back to this log, so the log must outlive the update it is
    // passed to. An entry reads state, task status, percent: "1 chunk 0 50" is state 1 with the
    // text "chunk 0" at 50 %.
    SystemClientService::FirmwareProgress function()
    {
        return [this](System::UpdateFirmwareReply reply, int percent) {
            QMutexLocker lock(&m_mutex);
            m_entries << QStringLiteral("%1 %2 %3")
                             .arg(reply.state())
                             .arg(QString::fromStdString(reply.taskstatus()))
                             .arg(percent);
        };
    }
    QStringList entries() const
    {
        // Returns a copy made under the lock, so the caller can compare it while further entries
        // are still coming in.
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

private:
    // Mutable because the const entries() has to lock it as well.
    mutable QMutex m_mutex;
    QStringList m_entries;
};

// Fills the image so that no two of the chunks used here are alike. i * 7 repeats every 256 bytes
// and 16384 is a multiple of 256, so without the second term all full chunks would be equal. With
// it, byte 0 is 0 and byte 16384 is 114689 & 0xff = 1, and a chunk sent twice or out of order
// shows up.
QByteArray imageOfSize(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + i / 16384) & 0xff);
    return image;
}

// Uses one fixed name per directory, and opening for writing truncates the file, so a second call
// replaces the first image. The check is an EXPECT because ASSERT returns without a value and
// cannot be used in a function that returns one.
QString writeImage(const QTemporaryDir &dir, const QByteArray &image)
{
    const QString path = dir.filePath(QStringLiteral("nvcu.img"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
    return path;
}

// Leaves the status in the reply unset, which the client reads as no error. A test that needs a
// code sets it afterwards.
System::UpdateFirmwareReply firmwareReply(System::UpdateFirmwareReply::State state,
                                          const std::string &text)
{
    System::UpdateFirmwareReply reply;
    reply.set_state(state);
    reply.set_taskstatus(text);
    return reply;
}

// A controller that answers each chunk and, after `chunks` of them, verifies,
// installs and ends the call.
void scriptUpload(FakeController &fake, int chunks)
{
    // Shared, because the handler is called long after this function has returned, and copies of
    // the handler must count together. Scripting the next upload makes a new counter that starts
    // at zero.
    auto received = std::make_shared<std::atomic<int>>(0);
    fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
        firmwarePath,
        [received, chunks](const System::UpdateFirmwareRequest &request,
                           std::vector<System::UpdateFirmwareReply> *replies)
            -> std::optional<grpc::Status> {
            replies->push_back(firmwareReply(System::UpdateFirmwareReply::DownloadFirmware,
                                             "chunk " + std::to_string(request.number())));
            // No status keeps the call open for the next chunk. With chunks = 2, the first request
            // counts to 1 and leaves it open; the second counts to 2, so the two closing replies
            // follow and the call ends with OK.
            if (++*received < chunks)
                return std::nullopt;
            replies->push_back(firmwareReply(System::UpdateFirmwareReply::VerifyFirmware, "v"));
            replies->push_back(firmwareReply(System::UpdateFirmwareReply::UpdateFinished, "ok"));
            return grpc::Status::OK;
        });
}

} // namespace

TEST_F(SystemTest, FirmwareIsSentInChunksWithTheWireTotalAndProgress)
{
    // The wire total is the size divided by 16384 and rounded down, while the percentages go by
    // the real number of chunks. For 40000 bytes the total is 2, but three chunks are sent, the
    // last with 40000 - 32768 = 7232 bytes, and progress runs 33, 66, 100. An exact multiple such
    // as 16384 must not bring an empty chunk at the end.
    struct Case
    {
        int size;
        std::vector<int> chunkSizes;
        int wireTotal;
        QStringList progress;
    };
    const Case cases[] = {
        {10000, {10000}, 0, {"1 chunk 0 100", "2 v 100", "4 ok 100"}},
        {16384, {16384}, 1, {"1 chunk 0 100", "2 v 100", "4 ok 100"}},
        {32768, {16384, 16384}, 2, {"1 chunk 0 50", "1 chunk 1 100", "2 v 100", "4 ok 100"}},
        {40000,
         {16384, 16384, 7232},
         2,
         {"1 chunk 0 33", "1 chunk 1 66", "1 chunk 2 100", "2 v 100", "4 ok 100"}},
    };
    QTemporaryDir dir;
    // The fake goes on counting from one case to the next, so the expected number of calls grows
    // with the loop.
    int calls = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray image = imageOfSize(c.size);
        const QString path = writeImage(dir, image);
        // The script needs the number of chunks in advance, as this is how it knows when to verify
        // and finish.
        scriptUpload(fake, int(c.chunkSizes.size()));
        ProgressLog progress;
        const Core::Status result = system->updateFirmware(path, progress.function());
        EXPECT_EQ(result.code(), Success);
        EXPECT_TRUE(result.message().isEmpty());
        // Replies after the last chunk, verify and finish, stay at 100: the percentage tells how
        // much was sent, not how far the installation is.
        EXPECT_EQ(progress.entries(), c.progress);

        ASSERT_EQ(fake.callCount(firmwarePath), ++calls);
        const RecordedCall call = *fake.lastCall(firmwarePath);
        // An assertion, since the loop below reads a request for each expected chunk.
        ASSERT_EQ(call.requests.size(), c.chunkSizes.size());
        QByteArray sent;
        for (size_t i = 0; i < c.chunkSizes.size(); ++i) {
            const auto chunk = call.request<System::UpdateFirmwareRequest>(i);
            // Chunks are numbered from 0, while the same wire total is repeated in each of them.
            EXPECT_EQ(chunk.number(), qint64(i));
            EXPECT_EQ(chunk.total(), c.wireTotal);
            EXPECT_EQ(int(chunk.data().size()), c.chunkSizes[i]);
            sent += QByteArray::fromStdString(chunk.data());
        }
        // Comparing the joined data covers order, gaps and repeats at once, thanks to the pattern
        // of the image.
        EXPECT_EQ(sent, image);
    }
}

TEST_F(SystemTest, EmptyFirmwareSendsNothingAndReportsZero)
{
    QTemporaryDir dir;
    const QString path = writeImage(dir, QByteArray());
    // Answers as soon as the call is opened. A handler that runs per request would never be
    // called, because an empty image has no chunk to send.
    fake.streamOnOpen(firmwarePath,
                      std::vector<System::UpdateFirmwareReply>{firmwareReply(
                          System::UpdateFirmwareReply::UpdateFailed, "empty image")});
    ProgressLog progress;
    // A failed state without a code of its own: code 1 and the task status.
    const Core::Status result = system->updateFirmware(path, progress.function());
    EXPECT_EQ(result.code(), ErrorUnknown);
    EXPECT_EQ(result.message(), QStringLiteral("empty image"));
    EXPECT_EQ(progress.entries(), QStringList({"5 empty image 0"}));
    // The call was made, but without a single message in it. This is unlike a missing file, where
    // no call is made at all.
    EXPECT_TRUE(fake.lastCall(firmwarePath)->requests.empty());
}

TEST_F(SystemTest, AnUpdateStopsAtTheFirstFailure)
{
    // Each case answers the chunk numbered `at` with `answer` (the others
    // with a good reply), then ends the call with `end`, or leaves it open.
    struct Case
    {
        const char *name;
        int at;
        StatusCode code;
        System::UpdateFirmwareReply::State state;
        std::optional<grpc::Status> end;
        int chunksSent;
        int resultCode;
        QString message;
        QStringList progress;
    };
    using S = System::UpdateFirmwareReply;
    // Five chunks make each step 20 %. The reply that stops the update is still reported as
    // progress before the result is returned. Its code decides the result, or ErrorUnknown if a
    // failed state comes without one; the code Running stops nothing. If the call itself ends, its
    // error is returned, and a clean end after two of five chunks is an error as well.
    const Case cases[] = {
        {"refused, left open", 0, ErrorNotSupported, S::DownloadFirmware, std::nullopt, 1, ErrorNotSupported,
         "answer 0", {"1 answer 0 20"}},
        {"failed state", 1, Success, S::UpdateFailed, std::nullopt, 2, ErrorUnknown, "answer 1",
         {"1 chunk 0 20", "5 answer 1 40"}},
        {"failed state with a code", 0, ErrorInvalidArg, S::UpdateFailed, std::nullopt, 1, ErrorInvalidArg,
         "answer 0", {"5 answer 0 20"}},
        {"running is progress", 0, Running, S::DownloadFirmware, std::nullopt, 5, Success, "",
         {"1 answer 0 20", "1 chunk 1 40", "1 chunk 2 60", "1 chunk 3 80", "1 chunk 4 100", "4 ok 100"}},
        {"ended with an error", 0, Success, S::DownloadFirmware, grpc::Status(grpc::StatusCode::INTERNAL, "disk full"),
         -1, ErrorGrpc, "disk full", {"1 answer 0 20"}},
        {"ended cleanly too soon", 1, Success, S::DownloadFirmware, grpc::Status::OK, -1, ErrorUnknown,
         "update ended before the image was sent", {"1 chunk 0 20", "1 answer 1 40"}},
    };
    QTemporaryDir dir;
    // 81920 bytes, exactly five chunks numbered 0 to 4. The handler below relies on 4 being the
    // last.
    const QString path = writeImage(dir, imageOfSize(5 * 16384));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        fake.onEachRequest<System::UpdateFirmwareRequest, S>(
            firmwarePath, [c](const System::UpdateFirmwareRequest &request, std::vector<S> *replies)
                              -> std::optional<grpc::Status> {
                // Chunks other than the chosen one get a good reply, and the last one, number 4,
                // finishes the update. In this table only the row with Running gets that far.
                if (request.number() != c.at) {
                    replies->push_back(firmwareReply(S::DownloadFirmware, "chunk " + std::to_string(request.number())));
                    if (request.number() < 4)
                        return std::nullopt;
                    replies->push_back(firmwareReply(S::UpdateFinished, "ok"));
                    return grpc::Status::OK;
                }
                // The text names the chunk, so the progress entries show which reply the client
                // stopped at. The description stays empty for Success, which leaves the task
                // status as the source of the message for a failed state.
                S answer = firmwareReply(c.state, "answer " + std::to_string(request.number()));
                answer.mutable_status()->set_code(c.code);
                answer.mutable_status()->set_description(c.code == Success ? "" : answer.taskstatus());
                replies->push_back(answer);
                // Without a status the controller leaves the call open, so it is up to the client
                // to stop sending and end it.
                return c.end;
            });
        ProgressLog progress;
        const Core::Status result = system->updateFirmware(path, progress.function());
        EXPECT_EQ(result.code(), c.resultCode);
        EXPECT_EQ(result.message(), c.message);
        EXPECT_EQ(progress.entries(), c.progress);
        // Given up: the call is cancelled and nothing more was sent.
        EXPECT_TRUE(fake.waitForOpenStreams(firmwarePath, 0));
        // A count of -1 is not checked. It is used in the two rows where the controller itself
        // ends the call.
        if (c.chunksSent >= 0) {
            EXPECT_EQ(int(fake.lastCall(firmwarePath)->requests.size()), c.chunksSent);
        }
    }
}

// The file is looked for before anything is sent, so neither progress nor a call may show up.
TEST_F(SystemTest, MissingFirmwareFileIsNotFoundWithThePathAndNoCall)
{
    QTemporaryDir dir;
    // A path that looks like a format is taken as it is.
    const QString path = dir.filePath(QStringLiteral("%s %1 %n.img"));
    ProgressLog progress;
    const Core::Status result = system->updateFirmware(path, progress.function());
    EXPECT_EQ(result.code(), ErrorNotFound);
    // Joined with + instead of arg(), so the "%1" in the path is not replaced in the expected text
    // either.
    EXPECT_EQ(result.message(), QStringLiteral("File ") + path + QStringLiteral(" not found!"));
    EXPECT_TRUE(progress.entries().isEmpty());
    EXPECT_EQ(fake.callCount(firmwarePath), 0);

    // Without a progress function the update still runs.
    const QString image = writeImage(dir, imageOfSize(20000));
    // 20000 bytes make two chunks, 16384 and 3616, and the script finishes after the second.
    scriptUpload(fake, 2);
    EXPECT_EQ(system->updateFirmware(image, {}).code(), Success);
}

// The GUI thread drops the channel while a pool thread sends the image.
TEST_F(SystemTest, FirmwareUpdateOnAPoolThreadOutlivesTheChannel)
{
    QTemporaryDir dir;
    const QString path = writeImage(dir, imageOfSize(3 * 16384));
    // The update must start on a live channel, as the test is about losing it halfway.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));

    // The lock, the condition and the two values below are shared by the fake's handler and this
    // thread. They let the test stop the upload at a known point instead of relying on timing.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int answered = 0;
    fake.onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
        firmwarePath,
        [&](const System::UpdateFirmwareRequest &request,
            std::vector<System::UpdateFirmwareReply> *replies) -> std::optional<grpc::Status> {
            // The wait gives up the lock while it blocks, so the test can meanwhile read answered
            // and set released. The limit of 10 s keeps a failed test from hanging here.
            std::unique_lock<std::mutex> lock(mutex);
            if (request.number() == 1)
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
            replies->push_back(firmwareReply(System::UpdateFirmwareReply::DownloadFirmware, "c"));
            ++answered;
            changed.notify_all();
            // After chunk 2, the third and last, the call ends with OK but without a finished
            // state. Since the whole image has been sent by then, the client takes this as
            // success.
            if (request.number() < 2)
                return std::nullopt;
            return grpc::Status::OK;
        });

    ProgressLog progress;
    std::atomic<bool> done{false};
    // Starts with -1 so that an update that never ran cannot pass for a success.
    Core::Status result(-1, QString());
    // Declared after the objects its task refers to, so it is destroyed first. Its destructor
    // waits for the task, which keeps those objects alive even if an assertion leaves the test
    // early.
    QThreadPool pool;
    pool.start(QRunnable::create([&] {
        result = system->updateFirmware(path, progress.function());
        // Set after the result is written. The atomic makes that result visible to the test once
        // it sees true.
        done = true;
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Chunk 0 has been answered and chunk 1 is held back until released is set, so the count
        // stays at 1 and the update is in the middle of its work.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return answered == 1; }));
    }
    appData->channel()->disconnectFromHost();
    qint64 timestamp = 5;
    // A new call finds no channel and fails at once with the same code as a service that never had
    // one, while the upload that is already running keeps going.
    EXPECT_EQ(system->getDateAndTime(timestamp).code(), ErrorUnknown);
    {
        // Changed under the lock, so the handler cannot test the old value and then miss the
        // notification.
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    pool.waitForDone();
    EXPECT_EQ(result.code(), Success);
    // Three entries up to 100 show that the chunks held back at the disconnect were still sent and
    // answered afterwards.
    EXPECT_EQ(progress.entries(), QStringList({"1 c 33", "1 c 66", "1 c 100"}));
}
