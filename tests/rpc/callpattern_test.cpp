/*
 * Checks how a unary call becomes a Core::Status, which converts to true on an error. An answered
 * call takes its code from the status nested in the reply and still hands out the value; a
 * transport failure is folded into a few codes, and without a stub the call gives ErrorUnknown.
 * Two scope objects affect the calls made while they live: CallOutcome keeps what the transport
 * said, and CallDeadline limits the wait. The last tests run calls on other threads while the
 * channel is replaced or the service is stopped.
 */
#include "rpc/callpattern.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "support/clienttest.h"

#include "nv-status.grpc.pb.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

TEST(TransportStatusMapping, Table)
{
    struct Case
    {
        grpc::StatusCode code;
        const char *message;
        int expectedCode;
        const char *expectedMessage;
    };
    // OK leaves the result as it was, PERMISSION_DENIED gives 9 with a fixed text in place of the
    // transport's, and the other codes listed give 8 with the transport's own text, even an empty
    // one.
    const Case cases[] = {
        {grpc::StatusCode::OK, "", 13, "kept"},
        {grpc::StatusCode::PERMISSION_DENIED, "no rights", 9, "Permission Denied!"},
        {grpc::StatusCode::UNAVAILABLE, "failed to connect", 8, "failed to connect"},
        {grpc::StatusCode::CANCELLED, "Cancelled", 8, "Cancelled"},
        {grpc::StatusCode::UNAUTHENTICATED, "bad token", 8, "bad token"},
        {grpc::StatusCode::UNIMPLEMENTED, "", 8, ""},
    };
    for (const Case &c : cases) {
        // Starts with a code and text that no mapping produces, so that an untouched result can be
        // told from a written one.
        Core::Status result(13, QStringLiteral("kept"));
        Grpc::toCoreStatus(grpc::Status(c.code, c.message), result);
        EXPECT_EQ(result.code(), c.expectedCode) << c.message;
        EXPECT_EQ(result.message(), QString::fromUtf8(c.expectedMessage)) << c.message;
    }
}

namespace {

const std::string getPort = ClientTest::path("Status", "GetUdpPort");
const std::string getRates = ClientTest::path("Status", "GetUdpSupportedRates");

// The nested status is set even for a success; a reply that lacks it has a test of its own.
StatusProto::GetUdpPortReply portReply(int port, Veltrane::StatusCode code, const char *text)
{
    StatusProto::GetUdpPortReply reply;
    reply.set_port(port);
    reply.mutable_status()->set_code(code);
    reply.mutable_status()->set_description(text);
    return reply;
}

class CallPatternTest : public ClientTest
{
protected:
    CallPatternTest()
    {
        status = addService<StatusClientService>();
        connectToFake();
    }

    // The bare template, as a service with another reply form would use it.
    Core::Status getPortWith(Grpc::ReplyStatus form, int &port)
    {
        auto stub = std::shared_ptr<StatusProto::GrpcService::Stub>(
            StatusProto::GrpcService::NewStub(channelForTemplateTests()));
        // The port is written only by this function, which gets the reply, so a caller's preset
        // value shows whether a reply was handed over.
        return Grpc::unaryCall(stub, &StatusProto::GrpcService::Stub::GetUdpPort,
                               StatusProto::GetUdpPortRequest(), form,
                               [&port](const StatusProto::GetUdpPortReply &reply) {
                                   port = reply.port();
                               });
    }

    // Each call makes a new channel that has nothing to do with the service's. It must trust the
    // test CA to reach the fake.
    std::shared_ptr<grpc::Channel> channelForTemplateTests()
    {
        // The service's own channel is private; a plain TLS channel to the fake will do.
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = TestPki::trusted().caCertPem();
        return grpc::CreateChannel(fake.address(), grpc::SslCredentials(options));
    }

    QSharedPointer<StatusClientService> status;
};

} // namespace

TEST_F(CallPatternTest, CodeAndDescriptionStillWritesTheValue)
{
    fake.reply(getPort, portReply(4000, Veltrane::ErrorNotFound, "no such port"));
    int port = -1;
    const Core::Status result = status->getUdpPort(port);
    // True means an error. The value is handed out all the same, so a caller must check the result
    // before relying on the port.
    EXPECT_TRUE(static_cast<bool>(result));
    EXPECT_EQ(result.code(), Veltrane::ErrorNotFound);
    EXPECT_EQ(result.message(), QStringLiteral("no such port"));
    EXPECT_EQ(port, 4000);
}

TEST_F(CallPatternTest, ReplyFormsTable)
{
    struct Case
    {
        Grpc::ReplyStatus form;
        int code;
        const char *message;
    };
    // The fake sends the same reply both times; CodeOnly drops its description and leaves the
    // message empty.
    const Case cases[] = {
        {Grpc::ReplyStatus::CodeAndDescription, Veltrane::ErrorNotFound, "no such port"},
        {Grpc::ReplyStatus::CodeOnly, Veltrane::ErrorNotFound, ""},
    };
    fake.reply(getPort, portReply(4001, Veltrane::ErrorNotFound, "no such port"));
    for (const Case &c : cases) {
        // Set back for each case, so that 4001 must come from this call and not from the one
        // before.
        int port = -1;
        const Core::Status result = getPortWith(c.form, port);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(port, 4001);
    }
}

TEST_F(CallPatternTest, PermissionDeniedOverridesTheReply)
{
    fake.fail(getPort, grpc::StatusCode::PERMISSION_DENIED, "role too low");
    int port = 7;
    const Core::Status result = status->getUdpPort(port);
    EXPECT_EQ(result.code(), Veltrane::ErrorPermissionDenied);
    // The controller's "role too low" does not get through: this code has a fixed text.
    EXPECT_EQ(result.message(), QStringLiteral("Permission Denied!"));
    // No reply came, so the port keeps the value it had before the call.
    EXPECT_EQ(port, 7);
}

TEST_F(CallPatternTest, DeadControllerGivesErrorGrpcAndKeepsOutValues)
{
    fake.reply(getPort, portReply(4000, Veltrane::Success, ""));
    // The reply scripted above can no longer be delivered, so a port of 4000 would be wrong here.
    fake.stop();
    int port = 7;
    const Core::Status result = status->getUdpPort(port);
    EXPECT_EQ(result.code(), Veltrane::ErrorGrpc);
    // The wording comes from the transport and may vary, so only its presence is checked.
    EXPECT_FALSE(result.message().isEmpty());
    EXPECT_EQ(port, 7);

    QVector<int> rates{1, 2};
    const Core::Status listResult = status->getUdpSupportedRates(rates);
    EXPECT_EQ(listResult.code(), Veltrane::ErrorGrpc);
    // Unlike the single port, the list does not keep its old content: {1, 2} is emptied although
    // the call failed.
    EXPECT_TRUE(rates.isEmpty());
}

// What ErrorGrpc and ErrorPermissionDenied fold together stays readable
// beside the result: only the transport's "no answer" codes read as not
// answered, the token's refusals as such, and every other code or a
// refusal in the reply as a refusal.
TEST_F(CallPatternTest, TheCallsOutcomeKeepsWhatTheTransportSaid)
{
    struct Case
    {
        const char *name;
        // Run just before the case's call, not when the table is built, since each script replaces
        // the previous answer for the same method.
        std::function<void()> script;
        grpc::StatusCode code;
        Grpc::Answer answer;
    };
    // PERMISSION_DENIED appears twice with different answers: the text "Access token missing or
    // expired" makes it TokenRefused, "role too low" makes it Denied. A refusal inside a reply
    // leaves the transport code at OK, so the answer has to be worked out from the result too.
    const Case cases[] = {
        {"taken", [&] { fake.reply(getPort, portReply(1, Veltrane::Success, "")); }, grpc::StatusCode::OK,
         Grpc::Answer::Taken},
        {"refused in the reply", [&] { fake.reply(getPort, portReply(1, Veltrane::ErrorNotAllowed, "mode")); },
         grpc::StatusCode::OK, Grpc::Answer::Refused},
        {"denied in the reply",
         [&] { fake.reply(getPort, portReply(1, Veltrane::ErrorPermissionDenied, "not for you")); },
         grpc::StatusCode::OK, Grpc::Answer::Denied},
        {"unavailable", [&] { fake.fail(getPort, grpc::StatusCode::UNAVAILABLE, "link"); },
         grpc::StatusCode::UNAVAILABLE, Grpc::Answer::NotAnswered},
        {"deadline", [&] { fake.fail(getPort, grpc::StatusCode::DEADLINE_EXCEEDED, "late"); },
         grpc::StatusCode::DEADLINE_EXCEEDED, Grpc::Answer::NotAnswered},
        {"cancelled", [&] { fake.fail(getPort, grpc::StatusCode::CANCELLED, "gone"); },
         grpc::StatusCode::CANCELLED, Grpc::Answer::NotAnswered},
        {"unauthenticated", [&] { fake.fail(getPort, grpc::StatusCode::UNAUTHENTICATED, "who"); },
         grpc::StatusCode::UNAUTHENTICATED, Grpc::Answer::TokenRefused},
        {"token expired",
         [&] { fake.fail(getPort, grpc::StatusCode::PERMISSION_DENIED, "Access token missing or expired"); },
         grpc::StatusCode::PERMISSION_DENIED, Grpc::Answer::TokenRefused},
        {"denied", [&] { fake.fail(getPort, grpc::StatusCode::PERMISSION_DENIED, "role too low"); },
         grpc::StatusCode::PERMISSION_DENIED, Grpc::Answer::Denied},
        {"failed precondition", [&] { fake.fail(getPort, grpc::StatusCode::FAILED_PRECONDITION, "no"); },
         grpc::StatusCode::FAILED_PRECONDITION, Grpc::Answer::Refused},
        {"invalid argument", [&] { fake.fail(getPort, grpc::StatusCode::INVALID_ARGUMENT, "no"); },
         grpc::StatusCode::INVALID_ARGUMENT, Grpc::Answer::Refused},
        {"unimplemented", [&] { fake.fail(getPort, grpc::StatusCode::UNIMPLEMENTED, "no"); },
         grpc::StatusCode::UNIMPLEMENTED, Grpc::Answer::Refused},
        {"internal", [&] { fake.fail(getPort, grpc::StatusCode::INTERNAL, "no"); }, grpc::StatusCode::INTERNAL,
         Grpc::Answer::Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        int port = 0;
        // Has to exist before the call: it is not passed to it, but picks up the outcome of a call
        // made while it is in scope. A new one for each case keeps the outcomes apart.
        const Grpc::CallOutcome outcome;
        const Core::Status result = status->getUdpPort(port);
        EXPECT_EQ(outcome.code(), c.code);
        EXPECT_EQ(outcome.answer(result), c.answer);
    }

    // Without a channel nothing answers.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    appData->channel()->disconnectFromHost();
    int port = 0;
    const Grpc::CallOutcome outcome;
    const Core::Status result = status->getUdpPort(port);
    // The code differs from the ErrorGrpc of a failed call, yet the answer is the same: nobody
    // answered.
    EXPECT_EQ(result.code(), Veltrane::ErrorUnknown);
    EXPECT_EQ(outcome.answer(result), Grpc::Answer::NotAnswered);
}

TEST_F(CallPatternTest, NestedStatusAbsentReadsAsSuccess)
{
    StatusProto::GetUdpPortReply reply;
    // Only the port is set. The absent nested status reads as code 0 with no text, which counts as
    // success.
    reply.set_port(99);
    fake.reply(getPort, reply);
    int port = 0;
    const Core::Status result = status->getUdpPort(port);
    EXPECT_FALSE(static_cast<bool>(result));
    EXPECT_TRUE(result.message().isEmpty());
    EXPECT_EQ(port, 99);
}

TEST(CallPatternNoChannel, EveryOperationGivesErrorUnknownWithoutAStub)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    // Built directly and never given a channel, so it has no stub and each operation must return
    // before any call is made.
    StatusClientService status(appData);
    int port = 5;
    const Core::Status get = status.getUdpPort(port);
    EXPECT_EQ(get.code(), Veltrane::ErrorUnknown);
    EXPECT_TRUE(get.message().isEmpty());
    EXPECT_EQ(port, 5);
    QVector<int> rates;
    EXPECT_EQ(status.getUdpSupportedRates(rates).code(), Veltrane::ErrorUnknown);
    EXPECT_EQ(status.setUdpPort(1).code(), Veltrane::ErrorUnknown);
}

TEST_F(CallPatternTest, CallsFromOtherThreadsSurviveChannelReplacement)
{
    fake.reply(getPort, portReply(4000, Veltrane::Success, ""));
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));

    std::atomic<bool> running{true};
    std::atomic<int> answered{0};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&] {
            while (running) {
                // New for each call, so a success counts only if this call wrote 4000. A success
                // with another port ends up among the unexpected results.
                int port = 0;
                const Core::Status result = status->getUdpPort(port);
                // Success, no stub (1) or a call cut by the old channel (8).
                if (!result && port == 4000)
                    ++answered;
                else if (result.code() != Veltrane::ErrorUnknown
                         && result.code() != Veltrane::ErrorGrpc)
                    ++unexpected;
            }
        });
    }
    for (int round = 0; round < 10; ++round) {
        connectToFake();
        // Time for calls on the new channel; the shorter wait at the end of the round is for calls
        // that find no stub.
        QTest::qWait(20);
        appData->channel()->disconnectFromHost();
        // disconnectFromHost drops the stubs only once connected; force it.
        status->setChannel(nullptr);
        QTest::qWait(5);
    }
    connectToFake();
    // Answered on the last channel, however long it takes to come up.
    EXPECT_TRUE(waitUntil([&] { return answered.load() > 0; }));
    // Must be reached whatever the checks above find, since the caller threads loop until it is
    // cleared and have to be joined.
    running = false;
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(unexpected.load(), 0);
}

// Within a CallDeadline (the earliest of nested ones) a call the controller
// leaves unanswered ends at the deadline, as not answered; outside one it
// waits as ever, until the service is stopped.
TEST_F(CallPatternTest, ACallDeadlineEndsWhatTheControllerLeavesUnanswered)
{
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    // The fake takes the call but does not answer it, so only a deadline or a cancel can end it.
    fake.hold(getPort);
    std::promise<std::pair<Core::Status, qint64>> scoped;
    std::atomic<bool> unscopedDone{false};
    Core::Status unscoped;
    std::thread caller([&] {
        QElapsedTimer elapsed;
        elapsed.start();
        Core::Status result;
        {
            const Grpc::CallDeadline outer(std::chrono::milliseconds(300));
            // The inner limit is later than the outer one and must not extend it: the call ends
            // after about 300 ms, not after 60 s.
            const Grpc::CallDeadline inner(std::chrono::seconds(60));
            int port = 7;
            result = status->getUdpPort(port);
        }
        scoped.set_value({result, elapsed.elapsed()});
        // Both deadlines are out of scope by now, so this second call has no time limit and is
        // held until the service stops.
        int port = 7;
        unscoped = status->getUdpPort(port);
        unscopedDone = true;
    });

    std::future<std::pair<Core::Status, qint64>> ended = scoped.get_future();
    // A bounded wait instead of get(), so that a deadline that fails to work is reported and the
    // test still reaches the stop and the join below.
    const bool endedInTime = ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(endedInTime);
    if (endedInTime) {
        const auto [result, ms] = ended.get();
        EXPECT_EQ(result.code(), Veltrane::ErrorGrpc);
        EXPECT_GE(ms, 300);
        EXPECT_TRUE(fake.waitForOpenStreams(getPort, 1)); // the call after it, held
        // One second is well past the 300 ms of the first call, so a deadline that carried over to
        // this one would show.
        EXPECT_FALSE(waitUntil([&] { return unscopedDone.load(); }, 1000));
    }
    status->stop(); // cancels whatever still waits
    // The thread writes the plain variable unscoped, so it may be read only after the join.
    caller.join();
    status->start();
    EXPECT_EQ(unscoped.code(), Veltrane::ErrorGrpc);
    // If the first call did not end in time, stop() cancels that one instead, and the second call
    // is then expected not to reach the fake.
    EXPECT_EQ(fake.callCount(getPort), endedInTime ? 2 : 1);
}
