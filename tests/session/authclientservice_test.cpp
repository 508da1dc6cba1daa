#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"
#include "support/logcapture.h"

#include "nv-auth.pb.h"
#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

const std::string loginPath = ClientTest::path("Auth", "Login");
const std::string refreshPath = ClientTest::path("Auth", "RefreshAccessToken");

class AuthTest : public ClientTest
{
protected:
    AuthTest()
    {
        auth = addService<AuthClientService>();
        fake.onUnary<Auth::LoginRequest, Auth::LoginReply>(
            loginPath, [](const Auth::LoginRequest &request, Auth::LoginReply *reply) {
                if (request.username() == "op" && request.password() == "secret") {
                    reply->mutable_token()->set_token("refresh-1");
                    reply->mutable_token()->set_username("op");
                    reply->mutable_token()->set_notafter(123456);
                } else {
                    reply->mutable_status()->set_code(Veltrane::ErrorPermissionDenied);
                    reply->mutable_status()->set_description("bad credentials");
                }
                return grpc::Status::OK;
            });
    }

    // A refresh that hands out an access token valid in [notBefore, notAfter].
    void scriptAccessToken(qint64 notBefore, qint64 notAfter, const char *token = "access-1")
    {
        Auth::AccessReply reply;
        reply.mutable_token()->set_token(token);
        reply.mutable_token()->set_notbefore(notBefore);
        reply.mutable_token()->set_notafter(notAfter);
        reply.mutable_token()->set_role(Auth::USER_ROLE_OPERATE);
        fake.reply(refreshPath, reply);
    }

    void setControllerTime(qint64 time)
    {
        Norvastile::Proto::Status::Status status;
        status.set_time(time);
        appData->statusModel()->onStatus(status);
    }

    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(AuthTest, LoginWithRightAndWrongPasswords)
{
    connectToFake();
    const Core::Status wrong = auth->login(QStringLiteral("op"), QStringLiteral("guess"));
    EXPECT_EQ(wrong.code(), Veltrane::ErrorPermissionDenied);
    EXPECT_EQ(wrong.message(), QStringLiteral("bad credentials"));

    const Core::Status right = auth->login(QStringLiteral("op"), QStringLiteral("secret"));
    EXPECT_FALSE(static_cast<bool>(right));
    EXPECT_EQ(fake.lastRequest<Auth::LoginRequest>(loginPath).password(), "secret");
    EXPECT_FALSE(fake.lastCall(loginPath)->metadataValue("accesstoken").has_value());

    // The first access token is asked for with the whole refresh token.
    scriptAccessToken(1, 100000);
    EXPECT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
    const Auth::RefreshToken sent = fake.lastRequest<Auth::RefreshToken>(refreshPath);
    EXPECT_EQ(sent.token(), "refresh-1");
    EXPECT_EQ(sent.username(), "op");
    EXPECT_EQ(sent.notafter(), 123456);
    EXPECT_EQ(auth->accessToken().token(), "access-1");
}

TEST_F(AuthTest, RefusedRefreshKeepsTheOldAccessToken)
{
    connectToFake();
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    scriptAccessToken(1, 100000, "first");
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));

    Auth::AccessReply refused;
    refused.mutable_status()->set_code(Veltrane::ErrorNotAllowed);
    refused.mutable_token()->set_token("ignored");
    fake.reply(refreshPath, refused);
    EXPECT_EQ(auth->refreshAccessToken().code(), Veltrane::ErrorNotAllowed);
    EXPECT_EQ(auth->accessToken().token(), "first");
}

TEST_F(AuthTest, TokenCheckKeepsOrRefreshes)
{
    struct Case
    {
        qint64 notBefore;
        qint64 notAfter;
        qint64 now;
        bool refreshes;
    };
    // "now" runs on from the status's time by the time since it arrived,
    // a few milliseconds here: the cases keep clear of the edge by that much.
    // The controller's own clock may be ahead of it by the statuses' lag.
    const Case cases[] = {
        {1000, 10000, 8800, false}, // up to notAfter - 1000 less the lag: kept
        {1000, 10000, 8980, true},  // within the lag of it: the controller may be past it
        {1000, 10000, 9001, true},  // past it
        {1000, 10000, 5000, false},
        {1000, 10000, 500, true}, // not yet after notBefore
        {0, 10000, 5000, true},
        {1000, 0, 5000, true},
        {5000, 5000, 5000, true},
        {1000, 10000, 0, true}, // no status yet
    };
    ASSERT_TRUE(connectAndWait());
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    for (const Case &c : cases) {
        scriptAccessToken(c.notBefore, c.notAfter);
        ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
        appData->statusModel()->reset();
        if (c.now)
            setControllerTime(c.now);
        const int before = fake.callCount(refreshPath);
        auth->checkAccessToken();
        EXPECT_EQ(fake.callCount(refreshPath) - before, c.refreshes ? 1 : 0)
            << c.notBefore << " " << c.notAfter << " " << c.now;
    }
}

TEST_F(AuthTest, FailedRefreshEndsTheLoginOnce)
{
    ASSERT_TRUE(connectAndWait());
    QSignalSpy loginRequired(auth.data(), &AuthClientService::loginRequired);
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    scriptAccessToken(1000, 10000);
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));

    fake.fail(refreshPath, grpc::StatusCode::UNAUTHENTICATED, "expired");
    auth->checkAccessToken(); // time 0: refresh, which fails
    EXPECT_EQ(loginRequired.count(), 1);
    EXPECT_TRUE(auth->accessToken().token().empty());

    const int calls = fake.callCount(refreshPath);
    auth->checkAccessToken(); // no refresh token any more
    QTest::qWait(1200);       // and no timer
    EXPECT_EQ(loginRequired.count(), 1);
    EXPECT_EQ(fake.callCount(refreshPath), calls);
}

// No status for a while (a stream the controller ended, a quiet one): the
// controller's clock runs on by ours, and the token is still renewed in time.
TEST_F(AuthTest, ControllerClockRunsOnWithoutStatuses)
{
    ASSERT_TRUE(connectAndWait());
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    scriptAccessToken(1000, 10000);
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
    // Started before the status: at least as long as the model's clock ran.
    QElapsedTimer sinceStatus;
    sinceStatus.start();
    setControllerTime(8500);
    const int before = fake.callCount(refreshPath);
    // Checked until it renews: at 9000 on the controller's clock less the
    // statuses' lag, not before that much of ours has passed since its status.
    ASSERT_TRUE(waitUntil([&] {
        auth->checkAccessToken();
        return fake.callCount(refreshPath) > before;
    }));
    EXPECT_GE(sinceStatus.elapsed(), 500 - appData->channel()->controllerClockLag());
    EXPECT_EQ(fake.callCount(refreshPath), before + 1);
}

// The timer's own tick refreshes, the controller refuses: the session ends
// and the timer is torn down from inside its own timeout.
TEST_F(AuthTest, RefusedRefreshOnATimerTickEndsTheSession)
{
    ASSERT_TRUE(connectAndWait());
    QSignalSpy loginRequired(auth.data(), &AuthClientService::loginRequired);
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    Auth::AccessReply refused;
    refused.mutable_status()->set_code(Veltrane::ErrorNotAllowed);
    fake.reply(refreshPath, refused);

    ASSERT_TRUE(loginRequired.wait(3000));
    EXPECT_EQ(fake.callCount(refreshPath), 1);
    EXPECT_TRUE(auth->accessToken().token().empty());
    QTest::qWait(1500); // no timer left to tick
    EXPECT_EQ(loginRequired.count(), 1);
    EXPECT_EQ(fake.callCount(refreshPath), 1);
}

// A log-in and a log-out from a worker thread: the timer still starts and
// stops on the service's own thread, and ticks there.
TEST_F(AuthTest, LoginAndLogoutFromAnotherThreadDriveTheTimerOnItsThread)
{
    LogCapture log;
    ASSERT_TRUE(connectAndWait());
    scriptAccessToken(5, 5); // never valid: every tick refreshes
    Core::Status result(-1, QString());
    std::thread([&] { result = auth->login(QStringLiteral("op"), QStringLiteral("secret")); })
        .join();
    EXPECT_FALSE(static_cast<bool>(result));
    ASSERT_TRUE(waitUntil([&] { return fake.callCount(refreshPath) >= 2; }, 5000));

    std::thread([&] { EXPECT_FALSE(auth->logout()); }).join();
    EXPECT_TRUE(auth->accessToken().token().empty());
    QTest::qWait(100); // the queued stop runs
    const int calls = fake.callCount(refreshPath);
    QTest::qWait(1500);
    EXPECT_EQ(fake.callCount(refreshPath), calls);
    EXPECT_FALSE(log.contains(QStringLiteral("Timers cannot")));
}

// A log-out that overtakes the timer start of a log-in made elsewhere.
TEST_F(AuthTest, LogoutBeforeTheQueuedTimerStartLeavesNoTimer)
{
    ASSERT_TRUE(connectAndWait());
    scriptAccessToken(5, 5);
    std::thread([&] { EXPECT_FALSE(auth->login(QStringLiteral("op"), QStringLiteral("secret"))); }).join();
    EXPECT_FALSE(auth->logout()); // before the event loop ran the queued start
    QTest::qWait(1500);
    EXPECT_EQ(fake.callCount(refreshPath), 0);
}

TEST_F(AuthTest, NotConnectedCheckDoesNothing)
{
    connectToFake(); // calls work at once; the poll has not seen it ready yet
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    ASSERT_FALSE(appData->channel()->isConnected());
    QSignalSpy loginRequired(auth.data(), &AuthClientService::loginRequired);
    fake.fail(refreshPath, grpc::StatusCode::UNAVAILABLE, "down");
    auth->checkAccessToken();
    EXPECT_EQ(fake.callCount(refreshPath), 0);
    EXPECT_EQ(loginRequired.count(), 0);
}

TEST_F(AuthTest, SecondLoginLeavesOneTimer)
{
    ASSERT_TRUE(connectAndWait());
    scriptAccessToken(5, 5); // never valid: every tick refreshes
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("secret"))));
    const int before = fake.callCount(refreshPath);
    // Counted against a clock of the refresh timer's interval.
    DrivenClock clock(1000);
    ASSERT_TRUE(clock.waitForTicks(3));
    const int refreshes = fake.callCount(refreshPath) - before;
    EXPECT_GE(refreshes, clock.ticks() - 1);
    EXPECT_LE(refreshes, clock.ticks() + 1) << "more than one refresh timer is running";
}

TEST_F(AuthTest, LoginWithoutTokenLeavesNothingToRefresh)
{
    ASSERT_TRUE(connectAndWait());
    fake.reply(loginPath, Auth::LoginReply());
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("x"))));
    auth->checkAccessToken();
    EXPECT_EQ(fake.callCount(refreshPath), 0);
}

TEST_F(AuthTest, LogoutAlwaysSucceeds)
{
    const Core::Status status = auth->logout();
    EXPECT_FALSE(static_cast<bool>(status));
    EXPECT_TRUE(status.message().isEmpty());
    EXPECT_TRUE(auth->accessToken().token().empty());
}

TEST_F(AuthTest, UserAdministrationRequests)
{
    connectToFake();
    Veltrane::StatusReply ok;
    for (const char *method : {"CreateUser", "UpdateUserName", "UpdateUserRole", "DeleteUser",
                               "ChangePassword", "ResetPassword"})
        fake.reply(path("Auth", method), ok);

    EXPECT_FALSE(static_cast<bool>(auth->createUser(QStringLiteral("ann"), QStringLiteral("Ann"),
                                                    QStringLiteral("Lee"),
                                                    Auth::USER_ROLE_ADMIN)));
    const auto create = fake.lastRequest<Auth::CreateUserRequest>(path("Auth", "CreateUser"));
    EXPECT_EQ(create.username(), "ann");
    EXPECT_EQ(create.firstname(), "Ann");
    EXPECT_EQ(create.lastname(), "Lee");
    EXPECT_EQ(create.role(), Auth::USER_ROLE_ADMIN);

    EXPECT_FALSE(static_cast<bool>(auth->updateUserName(QStringLiteral("ann"), QStringLiteral("A."), QStringLiteral("L."))));
    EXPECT_EQ(fake.lastRequest<Auth::UpdateUserNameRequest>(path("Auth", "UpdateUserName"))
                  .lastname(),
              "L.");
    EXPECT_FALSE(static_cast<bool>(auth->updateUserRole(QStringLiteral("ann"), Auth::USER_ROLE_VIEW)));
    EXPECT_EQ(fake.lastRequest<Auth::UpdateUserRoleRequest>(path("Auth", "UpdateUserRole")).role(),
              Auth::USER_ROLE_VIEW);
    EXPECT_FALSE(static_cast<bool>(auth->deleteUser(QStringLiteral("ann"))));
    EXPECT_EQ(fake.lastRequest<Auth::DeleteUserRequest>(path("Auth", "DeleteUser")).username(),
              "ann");

    // The confirmation goes out as given, even when it differs.
    EXPECT_FALSE(static_cast<bool>(auth->changePassword(QStringLiteral("ann"), QStringLiteral("old"),
                                                        QStringLiteral("new"), QStringLiteral("other"))));
    const auto change =
        fake.lastRequest<Auth::ChangePasswordRequest>(path("Auth", "ChangePassword"));
    EXPECT_EQ(change.currentpassword(), "old");
    EXPECT_EQ(change.newpassword(), "new");
    EXPECT_EQ(change.confirmpassword(), "other");
    EXPECT_FALSE(static_cast<bool>(auth->resetPassword(QStringLiteral("ann"), QStringLiteral("n1"), QStringLiteral("n2"))));
    const auto reset = fake.lastRequest<Auth::ResetPasswordRequest>(path("Auth", "ResetPassword"));
    EXPECT_EQ(reset.newpassword(), "n1");
    EXPECT_EQ(reset.confirmpassword(), "n2");

    Veltrane::StatusReply refused;
    refused.set_code(Veltrane::ErrorAlreadyExists);
    refused.set_description("exists");
    fake.reply(path("Auth", "CreateUser"), refused);
    const Core::Status result = auth->createUser(QStringLiteral("ann"), QString(), QString(),
                                                 Auth::USER_ROLE_VIEW);
    EXPECT_EQ(result.code(), Veltrane::ErrorAlreadyExists);
    EXPECT_EQ(result.message(), QStringLiteral("exists"));
}

TEST_F(AuthTest, UserAccountsListRead)
{
    connectToFake();
    std::vector<Auth::UserAccount> accounts(2);
    accounts[0].set_username("a");
    accounts[1].set_username("b");
    fake.stream(path("Auth", "GetUserAccounts"), accounts,
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "cut"));

    QVector<Auth::UserAccount> read(3); // emptied first
    const Core::Status result = auth->getUserAccounts(read);
    EXPECT_EQ(result.code(), Veltrane::ErrorGrpc);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].username(), "a");
    EXPECT_EQ(read[1].username(), "b");
}
