/*
 * Checks which calls carry the access token and with what value. A probe service calls methods by
 * path, the fake controller records the metadata, and the tests read the "accesstoken" entry back.
 * A missing entry and an empty one are different results: the first means that nothing was added,
 * the second that the Auth service had no token to give.
 */
#include "probeservice.h"

#include "rpc/authclientservice.h"
#include "support/clienttest.h"

#include "nv-auth.pb.h"

#include <gtest/gtest.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

// Gives nullopt when the call had no token entry, and an empty string when the entry was there but
// empty. If the call never reached the fake, the test fails as well.
std::optional<std::string> tokenSentWith(FakeController &fake, ProbeService &probe,
                                         const std::string &method)
{
    probe.callMethod(method);
    const std::optional<RecordedCall> call = fake.lastCall(method);
    EXPECT_TRUE(call.has_value()) << method;
    return call ? call->metadataValue("accesstoken") : std::nullopt;
}

class AuthenticatorTest : public ClientTest
{
protected:
    // Does not connect: each test first decides whether there is an Auth service and then calls
    // connectToFake(), which sets the channel on the services registered so far.
    AuthenticatorTest() { probe = addService<ProbeService>(); }

    QSharedPointer<ProbeService> probe;
};

} // namespace

TEST_F(AuthenticatorTest, OnlyTheTwoTokenCallsGoWithoutTheToken)
{
    addService<AuthClientService>();
    connectToFake();
    struct Case
    {
        std::string method;
        bool carriesToken;
    };
    // The name must match exactly, including case: "LoginX", "login" and "Refresh" all carry the
    // token.
    const Case cases[] = {
        {path("Auth", "Login"), false},
        {path("Auth", "RefreshAccessToken"), false},
        {path("Auth", "LoginX"), true},
        {path("Auth", "login"), true},
        {path("Auth", "RefreshAccessTokens"), true},
        {path("Auth", "Refresh"), true},
        {path("Motion", "Login"), false}, // the simple name is what counts
        {path("Auth", "GetUserAccounts"), true},
    };
    for (const Case &c : cases) {
        const std::optional<std::string> token = tokenSentWith(fake, *probe, c.method);
        EXPECT_EQ(token.has_value(), c.carriesToken) << c.method;
    }
}

TEST_F(AuthenticatorTest, EmptyTokenIsSentBeforeTheFirstRefresh)
{
    addService<AuthClientService>();
    connectToFake();
    const std::optional<std::string> token =
        tokenSentWith(fake, *probe, path("Status", "GetUdpPort"));
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, "");
}

TEST_F(AuthenticatorTest, CurrentAccessTokenIsSent)
{
    auto auth = addService<AuthClientService>();
    connectToFake();
    Auth::AccessReply reply;
    reply.mutable_token()->set_token("access-1");
    fake.reply(path("Auth", "RefreshAccessToken"), reply);
    // A Core::Status converts to true on an error, so false here means that the refresh succeeded.
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));

    EXPECT_EQ(tokenSentWith(fake, *probe, path("Status", "GetUdpPort")),
              std::optional<std::string>("access-1"));

    // Logging out clears the token but the entry is still sent, now empty.
    EXPECT_FALSE(auth->logout());
    EXPECT_EQ(tokenSentWith(fake, *probe, path("Status", "GetUdpPort")),
              std::optional<std::string>(""));

    // With the Auth service gone, calls go without the token again.
    appData->serviceManager().toStrongRef()->unregisterService(auth->id());
    // The test's own reference would keep the service alive after it is unregistered.
    auth.reset();
    EXPECT_FALSE(tokenSentWith(fake, *probe, path("Status", "GetUdpPort")).has_value());
}

TEST_F(AuthenticatorTest, WithoutAuthServiceNothingIsAdded)
{
    connectToFake();
    // No entry at all, in contrast to the empty one sent when an Auth service is present.
    EXPECT_FALSE(tokenSentWith(fake, *probe, path("Status", "GetUdpPort")).has_value());
}
