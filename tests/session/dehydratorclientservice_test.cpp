/*
 * Runs the dehydrator client service against a fake controller and checks both directions of the
 * traffic. The fixture adds the service and connects it; a test then sets up replies under a
 * method's path, calls the service, and compares the returned code, text and value, or the request
 * the fake recorded. Streamed statuses take another way: the fake's stream is set up first, then
 * the channel's streams are started, and what is pushed comes out of the service as a signal.
 */
#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "support/clienttest.h"

#include "nv-dehydrator.pb.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QSignalSpy>

#include <functional>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Dehydrator = Veltrane::Norvastile::Proto::Dehydrator;

namespace {

std::string dehydratorPath(const char *method)
{
    return ClientTest::path("Dehydrator", method);
}

// Initialised at namespace scope, outside any fixture, which works because the path helper is
// called without a ClientTest object.
const std::string statusPath = dehydratorPath("GetStatus");

class DehydratorTest : public ClientTest
{
protected:
    DehydratorTest()
    {
        dehydrator = addService<DehydratorClientService>();
        connectToFake();
    }

    // Runs before the members are destroyed, so the streams are told to stop while this fixture
    // still holds the service.
    ~DehydratorTest() override { appData->channel()->stopAsyncStreams(); }

    QSharedPointer<DehydratorClientService> dehydrator;
};

} // namespace

TEST(DehydratorClientServiceIdentity, IdNameAndMetatype)
{
    // Declared before the AppData, so both are destroyed after it and after the service.
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    DehydratorClientService dehydrator(appData);
    EXPECT_EQ(dehydrator.id(), QStringLiteral("{7A6CA2D8-925C-438F-9B12-DF9E8BDFC013}"));
    EXPECT_EQ(DehydratorClientService::serviceId(), dehydrator.id());
    EXPECT_EQ(dehydrator.name(), QStringLiteral("Dehydrator Client Service"));
    EXPECT_EQ(dehydrator.startupType(), Common::Service::Automatic);
    // A lookup by name gives UnknownType unless the type was registered under exactly this
    // spelling, namespaces included.
    EXPECT_NE(QMetaType::type("Veltrane::Norvastile::Proto::Dehydrator::Status"),
              int(QMetaType::UnknownType));
}

TEST_F(DehydratorTest, EveryStreamedStatusIsEmittedInOrder)
{
    fake.eventStream(statusPath);
    QVector<double> humidities;
    // Declared after the vector and therefore destroyed before it, which ends the connection
    // before the lambda's target goes.
    QObject context;
    // The queued connection runs the lambda on the thread of context, the test's own, so the
    // vector needs no lock. It fills only while that thread handles events.
    QObject::connect(
        dehydrator.data(), &DehydratorClientService::statusReady, &context,
        [&](const Dehydrator::Status &status) { humidities << status.humidity(); },
        Qt::QueuedConnection);
    appData->channel()->startAsyncStreams();
    appData->channel()->startAsyncStreams(); // no second subscription
    // Pushing starts only once the subscription is open at the fake; the count of 1 also covers
    // the repeated start above.
    ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));
    for (int i = 1; i <= 20; ++i) {
        Dehydrator::Status status;
        // The humidity doubles as a sequence number: index 0 must hold 1 and index 19 must hold
        // 20, so a lost, repeated or swapped status shows.
        status.set_humidity(i);
        status.set_connected(true);
        fake.push(statusPath, status);
    }
    ASSERT_TRUE(waitUntil([&] { return humidities.size() == 20; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(humidities[i], i + 1);
}

TEST_F(DehydratorTest, GettersAndSettersTakeTheControllersCodeAndText)
{
    // This reply carries an error and a value at once, to show that the getter hands over both.
    // The other replies leave their status unset, which has to read as Success.
    Dehydrator::GetEnableReply enable;
    *enable.mutable_status() = statusReply(ErrorNotSupported, "no dehydrator");
    enable.set_enable(true);
    fake.reply(dehydratorPath("GetEnable"), enable);
    Dehydrator::GetIpAddressReply ip;
    ip.set_ip("192.168.10.40");
    fake.reply(dehydratorPath("GetIpAddress"), ip);
    Dehydrator::GetSnmpCommunityReply community;
    // These are the UTF-8 bytes of é. The t ends the second escape because it is no hex digit.
    community.set_community("s3cr\xc3\xa9t");
    fake.reply(dehydratorPath("GetSnmpCommunity"), community);
    Dehydrator::GetPollRateReply rate;
    rate.set_rate(30);
    fake.reply(dehydratorPath("GetPollRate"), rate);
    Dehydrator::Status current;
    current.set_totalalarm(true);
    current.set_tankpressure(8.5);
    fake.reply(dehydratorPath("GetCurrentStatus"), current);

    bool on = false;
    Core::Status result = dehydrator->getEnable(on);
    EXPECT_EQ(result.code(), ErrorNotSupported);
    EXPECT_EQ(result.message(), QStringLiteral("no dehydrator"));
    EXPECT_TRUE(on); // written: the transport went through
    QString text;
    EXPECT_EQ(dehydrator->getIpAddress(text).code(), Success);
    EXPECT_EQ(text, QStringLiteral("192.168.10.40"));
    EXPECT_EQ(dehydrator->getSnmpCommunity(text).code(), Success);
    EXPECT_EQ(text, QStringLiteral("s3crét"));
    int seconds = 0;
    EXPECT_EQ(dehydrator->getPollRate(seconds).code(), Success);
    EXPECT_EQ(seconds, 30);
    Dehydrator::Status status;
    result = dehydrator->getCurrentStatus(status);
    EXPECT_EQ(result.code(), Success);
    EXPECT_TRUE(result.message().isEmpty());
    EXPECT_TRUE(status.totalalarm());
    EXPECT_EQ(status.tankpressure(), 8.5);

    // One row per call: the method name gives the path, call runs the service, and check reads the
    // request that arrived at the fake.
    struct Case
    {
        const char *method;
        std::function<Core::Status()> call;
        std::function<void(const RecordedCall &)> check;
    };
    const Case cases[] = {
        {"SetEnable", [&] { return dehydrator->setEnable(true); },
         [](const RecordedCall &c) { EXPECT_TRUE(c.request<Dehydrator::SetEnableRequest>().enable()); }},
        {"SetIpAddress", [&] { return dehydrator->setIpAddress("10.0.0.9"); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Dehydrator::SetIpAddressRequest>().ip(), "10.0.0.9");
         }},
        {"SetSnmpCommunity", [&] { return dehydrator->setSnmpCommunity(QStringLiteral("prïvate")); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Dehydrator::SetSnmpCommunityRequest>().community(),
                       "pr\xc3\xafvate");
         }},
        {"SetPollRate", [&] { return dehydrator->setPollRate(15); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Dehydrator::SetPollRateRequest>().rate(), 15);
         }},
        {"SaveConfiguration",
         [&] {
             return dehydrator->saveConfiguration(
                 {Dehydrator::CI_IpAddress, Dehydrator::CI_PollRate});
         },
         [](const RecordedCall &c) {
             const auto r = c.request<Dehydrator::SaveConfigurationRequest>();
             // ASSERT leaves only this lambda, but that is enough to keep the indexed reads below
             // from running on a shorter list.
             ASSERT_EQ(r.items_size(), 2);
             EXPECT_EQ(r.items(0), Dehydrator::CI_IpAddress);
             EXPECT_EQ(r.items(1), Dehydrator::CI_PollRate);
         }},
        {"LoadConfiguration", [&] { return dehydrator->loadConfiguration({Dehydrator::CI_All}); },
         [](const RecordedCall &c) {
             const auto r = c.request<Dehydrator::LoadConfigurationRequest>();
             ASSERT_EQ(r.items_size(), 1);
             EXPECT_EQ(r.items(0), Dehydrator::CI_All);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = dehydratorPath(c.method);
        // Each method is refused the same way, so the row proves two things: the refusal comes
        // back with its text, and the request had been sent complete.
        fake.reply(path, statusReply(ErrorInvalidArg, "bad value"));
        result = c.call();
        EXPECT_EQ(result.code(), ErrorInvalidArg);
        EXPECT_EQ(result.message(), QStringLiteral("bad value"));
        // Exactly one call means no retry after the refusal, and it guarantees a recorded call for
        // the dereference below.
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

TEST_F(DehydratorTest, UnreachableControllerLeavesValuesUntouched)
{
    fake.stop();
    // Neither 12 here nor the humidity of 3 below is a default, so a getter that reset its output
    // on a transport failure would be noticed. A refusal inside a reply is different: there the
    // value is written.
    int rate = 12;
    const Core::Status result = dehydrator->getPollRate(rate);
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_EQ(rate, 12);
    Dehydrator::Status status;
    status.set_humidity(3);
    EXPECT_EQ(dehydrator->getCurrentStatus(status).code(), ErrorGrpc);
    EXPECT_EQ(status.humidity(), 3);
}
