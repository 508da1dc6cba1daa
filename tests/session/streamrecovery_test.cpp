// The controller ends the status stream while the connection stays up: the
// session carries on by itself, without a new log-in.

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"
#include "support/logcapture.h"

#include "nv-auth.pb.h"
#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

// Full method names as the fake sees them. They serve both to script replies and to tell calls
// apart in the call hook.
const std::string loginPath = ClientTest::path("Auth", "Login");
const std::string refreshPath = ClientTest::path("Auth", "RefreshAccessToken");
const std::string statusStream = ClientTest::path("Status", "GetStatus");
const std::string portPath = ClientTest::path("Status", "GetUdpPort");

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A controller whose access tokens live 4 s on its clock (the system clock,
// as its statuses say), that refuses every call without a valid one and
// streams a status every 50 ms.
class StreamRecoveryTest : public ClientTest
{
protected:
    // Replies and call hook are in place before the pusher starts, because that thread uses the
    // fake from its first pass.
    StreamRecoveryTest()
    {
        auth = addService<AuthClientService>();
        status = addService<StatusClientService>();

        Auth::LoginReply login;
        login.mutable_token()->set_token("refresh");
        fake.reply(loginPath, login);
        fake.onUnary<Auth::RefreshToken, Auth::AccessReply>(
            refreshPath, [this](const Auth::RefreshToken &, Auth::AccessReply *reply) {
                // Guards validUntil, which the call hook searches for other calls.
                std::lock_guard<std::mutex> lock(mutex);
                const qint64 now = nowMs();
                const std::string token = "access-" + std::to_string(++issued);
                reply->mutable_token()->set_token(token);
                reply->mutable_token()->set_notbefore(now);
                reply->mutable_token()->set_notafter(now + 4000);
                // The hook accepts just the tokens in this map. A renewal adds an entry and leaves
                // the older token valid for the rest of its 4 s.
                validUntil[token] = now + 4000;
                return grpc::Status::OK;
            });
        // Log-in and renewal pass without an access token, since they are the way to get one.
        // Other calls, the status stream included, are refused when the token is missing, unknown
        // or expired: one issued at 1000 ms is good up to 5000 ms and refused from 5001 ms.
        fake.setCallHook([this](const RecordedCall &call) {
            if (call.method == loginPath || call.method == refreshPath)
                return grpc::Status::OK;
            const std::optional<std::string> token = call.metadataValue("accesstoken");
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = token ? validUntil.find(*token) : validUntil.end();
            if (it == validUntil.end() || it->second < nowMs())
                return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "token");
            return grpc::Status::OK;
        });
        StatusProto::GetUdpPortReply port;
        port.set_port(5000);
        fake.reply(portPath, port);
        fake.eventStream(statusStream);

        pusher = std::thread([this] {
            while (!stopPushing) {
                StatusProto::Status message;
                message.set_time(nowMs());
                // The result is ignored: pushing goes on while the stream is down.
                fake.push(statusStream, message);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    ~StreamRecoveryTest() override
    {
        // Set before the join, or the loop would not end. The thread must be gone before the
        // members and the inherited fake are destroyed.
        stopPushing = true;
        pusher.join();
    }

    qint64 modelTime() const { return appData->statusModel()->status().time(); }

    QSharedPointer<AuthClientService> auth;
    QSharedPointer<StatusClientService> status;
    std::mutex mutex;
    int issued = 0;
    std::map<std::string, qint64> validUntil;
    std::atomic<bool> stopPushing{false};
    std::thread pusher;
};

} // namespace

TEST_F(StreamRecoveryTest, StatusesResumeAndTheTokenIsRenewedWhileTheStreamIsDown)
{
    ASSERT_TRUE(connectAndWait());
    // A true Core::Status is a failure, hence ASSERT_FALSE. The order matters: log-in, then the
    // first access token, then the restart that opens the streams with it.
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("pw"))));
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
    appData->channel()->restartAsyncStreams();
    ASSERT_TRUE(waitUntil([&] { return modelTime() > 0; }));
    LogCapture log;

    // Ended with OK: open again after the first back-off.
    qint64 endedAt = nowMs();
    ASSERT_EQ(fake.endStreams(statusStream, grpc::Status::OK), 1);
    // The 100 ms margin keeps a status pushed just before the end, but handled late, from passing
    // as one of the new stream.
    ASSERT_TRUE(waitUntil([&] { return modelTime() > endedAt + 100; }, 5000));

    // Ended with UNAVAILABLE and refused for a while: no status comes, yet
    // the token is renewed in time on the clock run on from the last status.
    const int refreshes = fake.callCount(refreshPath);
    // Scripted before the stream is ended, so that the first attempt to reopen it is already
    // refused.
    fake.fail(statusStream, grpc::StatusCode::UNAVAILABLE, "restarting");
    ASSERT_EQ(fake.endStreams(statusStream,
                              grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting")),
              1);
    endedAt = nowMs();
    // The wait of 6 s is longer than a token's 4 s life, so a renewal in time must fall within it.
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(refreshPath) > refreshes; }, 6000));
    // The model holds nothing newer than the end of the stream, so no fresh status prompted the
    // renewal.
    EXPECT_LE(modelTime(), endedAt);

    const qint64 restoredAt = nowMs();
    fake.eventStream(statusStream);
    EXPECT_TRUE(waitUntil([&] { return modelTime() > restoredAt; }, 10000));

    EXPECT_EQ(fake.callCount(loginPath), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Stream \"Status\" ended: OK")));
    EXPECT_TRUE(log.contains(QStringLiteral("Stream \"Status\" ended: UNAVAILABLE (restarting)")));
    // The hook lets this call through only with a valid token, so its success shows that the
    // renewed one is in use.
    int port = 0;
    const Core::Status result = status->getUdpPort(port);
    EXPECT_FALSE(static_cast<bool>(result)) << result.message().toStdString();
    EXPECT_EQ(port, 5000);
}
