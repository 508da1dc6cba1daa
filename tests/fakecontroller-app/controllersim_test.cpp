// The simulated controller on its own: command line, TLS files, the axis
// model, and log-in and token checks seen through bare gRPC stubs.

#include "controllersim.h"
#include "simmodule.h"
#include "simaxis.h"

#include "nv-auth.grpc.pb.h"
#include "nv-motion.grpc.pb.h"
#include "nv-scoperecorder.grpc.pb.h"
#include "nv-slave.grpc.pb.h"
#include "nv-status.grpc.pb.h"
#include "nv-track.grpc.pb.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/stat.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Recorder = Veltrane::Norvastile::Proto::ScopeRecorder;
namespace Slave = Veltrane::Norvastile::Proto::Slave;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

// Uses the system clock because the results are compared with the tokens' notBefore and notAfter,
// which count ms since 1970. A steady clock counts from another start and could not be compared
// with them.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// --- command line ------------------------------------------------------------

TEST(CommandLine, ParsesUsers)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *name;
        const char *password;
        Auth::UserRole role;
    };
    // The name ends at the first colon and the role starts after the last one; whatever lies
    // between is the password. So "bob:se:cr:et:view" gives "bob", "se:cr:et" and VIEW, while
    // "bob:secret" has one colon too few to hold three parts.
    const Case cases[] = {
        {"bob:secret:OPERATE", true, "bob", "secret", Auth::USER_ROLE_OPERATE},
        {"bob:se:cr:et:view", true, "bob", "se:cr:et", Auth::USER_ROLE_VIEW},
        {"root:x:Admin", true, "root", "x", Auth::USER_ROLE_ADMIN},
        {"eng:x:FACTORY", true, "eng", "x", Auth::USER_ROLE_FACTORY},
        {"bob:secret", false, "", "", Auth::USER_ROLE_INVALID},        // no role
        {"bob:secret:OWNER", false, "", "", Auth::USER_ROLE_INVALID},  // unknown role
        {"bob::OPERATE", false, "", "", Auth::USER_ROLE_INVALID},      // empty password
        {":secret:OPERATE", false, "", "", Auth::USER_ROLE_INVALID},   // empty name
        {"bob", false, "", "", Auth::USER_ROLE_INVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<UserSpec> user = parseUser(c.text);
        // An assertion rather than an expectation: on a mismatch the test ends here. Past it, an
        // empty result can only belong to a row that is meant to be invalid, so the skip below
        // hides no failure.
        ASSERT_EQ(user.has_value(), c.valid);
        if (!user)
            continue;
        EXPECT_EQ(user->name, c.name);
        EXPECT_EQ(user->password, c.password);
        EXPECT_EQ(user->role, c.role);
    }
}

TEST(CommandLine, ParsesListenAddresses)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *host;
        int port;
        bool loopback;
    };
    // The edges of the accepted form: port 0 is valid and means a free port, 65535 is the highest,
    // so 65536 is one too many. An IPv6 host needs both brackets, since otherwise its own colons
    // could not be told from the one before the port.
    const Case cases[] = {
        {"127.0.0.1:50051", true, "127.0.0.1", 50051, true},
        {"127.1.2.3:0", true, "127.1.2.3", 0, true},
        {"localhost:6000", true, "localhost", 6000, true},
        {"[::1]:50051", true, "[::1]", 50051, true},
        {"0.0.0.0:50051", true, "0.0.0.0", 50051, false},
        {"192.168.1.20:50051", true, "192.168.1.20", 50051, false},
        {"127.0.0.1", false, "", 0, false},       // no port
        {":50051", false, "", 0, false},          // no host
        {"127.0.0.1:65536", false, "", 0, false}, // port too big
        {"127.0.0.1:-1", false, "", 0, false},
        {"::1:50051", false, "", 0, false},       // IPv6 without brackets
        {"[::1:50051", false, "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ListenAddress> address = parseListenAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid);
        if (!address)
            continue;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(isLoopback(address->host), c.loopback);
    }
}

TEST(CommandLine, ParsesRefusals)
{
    struct Case
    {
        const char *text;
        bool valid;
        StatusCode code;
        const char *message;
    };
    // The split is at the first colon, so "1:a:b" keeps "a:b" as its text, and both "9" and "13:"
    // give an empty one. The code must lie in 1 to 13 and be written plainly: "011" is refused
    // although its value would be 11.
    const Case cases[] = {
        {"11:Not now", true, ErrorNotAllowed, "Not now"},
        {"9", true, ErrorPermissionDenied, ""},
        {"1:a:b", true, ErrorUnknown, "a:b"},
        {"13:", true, ErrorFaultActive, ""},
        {"0:fine", false, Success, ""},   // no refusal
        {"14:busy", false, Success, ""},  // Running is no error
        {"x:busy", false, Success, ""},
        {":busy", false, Success, ""},
        {"", false, Success, ""},
        {"011:busy", false, Success, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto refusal = parseRefusal(c.text);
        ASSERT_EQ(refusal.has_value(), c.valid);
        if (!refusal)
            continue;
        EXPECT_EQ(refusal->code, c.code);
        EXPECT_EQ(refusal->text, c.message);
    }
}

// --- TLS files ---------------------------------------------------------------

TEST(TlsFiles, WrittenFilesReadBackWithAPrivateKey)
{
    QTemporaryDir temp;
    // Neither "nested" nor "tls" exists yet, so the write below also proves that missing parent
    // directories are created.
    const std::string dir = temp.filePath("nested/tls").toStdString();
    const TestPki pki = TestPki::generate("Files", {"192.0.2.7"});

    std::string error;
    ASSERT_TRUE(writeTlsFiles(dir, pki, &error)) << error;
    struct stat key{};
    ASSERT_EQ(::stat((dir + "/server.key").c_str(), &key), 0);
    // st_mode holds the file type as well, so the mask keeps only the nine permission bits. 0600
    // is read and write for the owner and nothing for group and others.
    EXPECT_EQ(key.st_mode & 0777, 0600u);

    const std::optional<TestPki> read = readTlsFiles(dir, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->caCertPem(), pki.caCertPem());
    EXPECT_EQ(read->serverCertPem(), pki.serverCertPem());
    EXPECT_EQ(read->serverKeyPem(), pki.serverKeyPem());

    // Making certificates again replaces the files, the key staying private.
    ::chmod((dir + "/server.key").c_str(), 0644);
    // The key file now exists with mode 0644. A mode passed when opening a file applies only if
    // the file is created, so a writer relying on that alone would leave 0644 in place; the check
    // below demands that an existing file is tightened again.
    ASSERT_TRUE(writeTlsFiles(dir, TestPki::trusted(), &error)) << error;
    ASSERT_EQ(::stat((dir + "/server.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(readTlsFiles(dir, &error)->serverCertPem(), TestPki::trusted().serverCertPem());
}

TEST(TlsFiles, RefusesMissingOrMismatchedFiles)
{
    QTemporaryDir temp;
    const std::string dir = temp.path().toStdString();
    std::string error;
    // The directory exists but is empty. The error has to name the missing file, so that a user of
    // the command line can tell what to supply.
    EXPECT_FALSE(readTlsFiles(dir, &error));
    EXPECT_NE(error.find("server.crt"), std::string::npos);

    // A certificate with another certificate's key.
    ASSERT_TRUE(writeTlsFiles(dir, TestPki::trusted(), &error));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before readTlsFiles opens it. The key written is well formed on its own, so only the
    // comparison with the certificate can turn it down.
    std::ofstream(dir + "/server.key", std::ios::trunc) << TestPki::other().serverKeyPem();
    EXPECT_FALSE(readTlsFiles(dir, &error));
    EXPECT_NE(error.find("not the key"), std::string::npos) << error;

    std::ofstream(dir + "/server.crt", std::ios::trunc) << "not a certificate";
    EXPECT_FALSE(readTlsFiles(dir, &error));
}

// --- axis model --------------------------------------------------------------

void runFor(SimAxis &axis, double seconds)
{
    // Advances the model in fixed 5 ms steps without waiting, so 30 simulated seconds are 6000
    // calls and take no real time to speak of. The cast drops a remainder shorter than one step.
    for (int i = 0; i < static_cast<int>(seconds / 0.005); ++i)
        axis.step(0.005);
}

TEST(SimAxis, PositionMoveStopsOnTargetWithinItsSpeed)
{
    SimAxis axis(SimAxis::elevationLimits());
    axis.position = 10;
    // The way from 10 to 40 is 30 degrees. With 4 deg/s as the top speed and ramps of 8 deg/s^2,
    // each ramp takes 0.5 s and covers 1 degree, and the 28 degrees between take 7 s, so the move
    // lasts about 8 s.
    axis.moveTo(40, 4, 8, 8);
    double fastest = 0;
    double furthest = 0;
    // Steps by hand instead of through runFor, because the highest speed and furthest position
    // must be sampled after each step; the end state alone would not show a brief overshoot. 4000
    // steps are 20 s, well beyond the 8 s the move needs.
    for (int i = 0; i < 4000; ++i) {
        axis.step(0.005);
        fastest = std::max(fastest, std::abs(axis.velocity));
        furthest = std::max(furthest, axis.position);
    }
    EXPECT_DOUBLE_EQ(axis.position, 40);
    EXPECT_EQ(axis.velocity, 0);
    EXPECT_EQ(axis.drive, SimAxis::Drive::Hold);
    // The small margin allows for rounding in the summed speed increments. The position check
    // after it has none: the axis must never pass 40, not even by a rounding error.
    EXPECT_LE(fastest, 4 + 1e-9);
    EXPECT_LE(furthest, 40); // no overshoot

    // A target beyond the soft limit ends at the limit.
    axis.moveTo(120, 0, 0, 0);
    // The zeros given to this move cannot mean standing still: the axis has 52 degrees to go, from
    // 40 to 92, and must average more than 1.7 deg/s to arrive within these 30 s.
    runFor(axis, 30);
    EXPECT_DOUBLE_EQ(axis.position, 92);
    EXPECT_TRUE(axis.atSoftMax);
}

TEST(SimAxis, VelocityMoveRampsAndStopsAtTheLimitsInForce)
{
    SimAxis axis(SimAxis::azimuthLimits());
    // At 3 deg/s^2 the axis reaches 3 deg/s after 1 s and the requested 6 after 2 s, so the check
    // at 3 s sees a settled speed. The tolerance of 0.02 in the first check leaves room for one
    // step's gain, 3 * 0.005 = 0.015.
    axis.run(6, 3, 3);
    runFor(axis, 1);
    EXPECT_NEAR(axis.velocity, 3, 0.02); // accelerating at 3 deg/s^2
    runFor(axis, 2);
    EXPECT_NEAR(axis.velocity, 6, 1e-9);

    // Faster than the system maximum is capped.
    axis.run(500, 0, 0);
    runFor(axis, 3);
    EXPECT_DOUBLE_EQ(axis.velocity, axis.limit(Motion::SystemMaxVelocity));

    // No new command is given: the capped run goes on until the soft limit at 270 stops it. The
    // hard stop lies 5 degrees further, at 275, so its flag must still be clear.
    runFor(axis, 20);
    EXPECT_DOUBLE_EQ(axis.position, 270);
    EXPECT_TRUE(axis.atSoftMax);
    EXPECT_FALSE(axis.atHardMax);

    // Without position limits it goes on to the hard stop.
    axis.limitsEnabled = false;
    // Again without a new command: the run held at the soft limit has to stay in force and resume
    // once the limits are off. A model that dropped the command at 270 would stay there. The soft
    // limit flag also clears, as it tells only of a limit that applies.
    runFor(axis, 2);
    EXPECT_DOUBLE_EQ(axis.position, 275);
    EXPECT_TRUE(axis.atHardMax);
    EXPECT_FALSE(axis.atSoftMax);
}

// --- log-in and tokens through bare stubs ---------------------------------------

// Bob with the password "pw" and no status stream.
ControllerSimOptions bobOptions()
{
    return ControllerSimOptions::quiet("bob", "pw");
}

// A channel to the simulation over TLS, trusting the test CA.
std::shared_ptr<grpc::Channel> tlsChannel(const ControllerSim &sim)
{
    // Call this only after start(): with port 0 the real port is known once the sim listens. The
    // root given here matches the sim's default certificates, so a sim built with another TestPki
    // could not be reached over this channel. Creating the channel does not connect yet; the first
    // call does.
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = TestPki::trusted().caCertPem();
    return grpc::CreateChannel(sim.address(), grpc::SslCredentials(tls));
}

// Runs a fresh sim with two accounts, an administrator and a viewer, for each test. Tokens and the
// count of issued ones therefore never carry over from one test to the next, and the free port
// keeps sims from colliding. The helpers wrap single calls and hand back whatever shows a refusal:
// the reply for log-in and refresh, the gRPC status for a motion call.
class SimAuth : public ::testing::Test
{
protected:
    SimAuth()
    {
        ControllerSimOptions options;
        options.username = "bob";
        options.password = "right:pass";
        options.role = Auth::USER_ROLE_ADMIN;
        options.moreUsers = {{"vic", "look:only", Auth::USER_ROLE_VIEW}};
        options.rateHz = 0;
        options.accessTokenLifetime = std::chrono::milliseconds(60000);
        sim = std::make_unique<ControllerSim>(options);
        // An expectation, since googletest's fatal assertions return from the enclosing function
        // and cannot be used in a constructor.
        EXPECT_TRUE(sim->start());
        channel = tlsChannel(*sim);
        auth = Auth::GrpcService::NewStub(channel);
        motion = Motion::GrpcService::NewStub(channel);
    }

    // The password comes first and the user name second, which is easy to swap as both are
    // strings. A refused log-in is still a successful gRPC call with the refusal inside the reply,
    // so the expectation here holds for wrong passwords too and callers must look at the reply's
    // status.
    Auth::LoginReply login(const std::string &password, const std::string &username = "bob")
    {
        grpc::ClientContext context;
        Auth::LoginRequest request;
        request.set_username(username);
        request.set_password(password);
        Auth::LoginReply reply;
        EXPECT_TRUE(auth->Login(&context, request, &reply).ok());
        return reply;
    }

    // The refresh token message is itself the request, so a test can alter one field of it and
    // send the rest unchanged. As with log-in, a refusal arrives in the reply.
    Auth::AccessReply refresh(const Auth::RefreshToken &token)
    {
        grpc::ClientContext context;
        Auth::AccessReply reply;
        EXPECT_TRUE(auth->RefreshAccessToken(&context, token, &reply).ok());
        return reply;
    }

    // A motion call carrying token (none when empty).
    grpc::Status getOffset(const std::string &token)
    {
        // A ClientContext serves one call only, so each helper makes its own.
        grpc::ClientContext context;
        if (!token.empty())
            context.AddMetadata("accesstoken", token);
        Motion::GetOffsetRequest request;
        Motion::GetOffsetReply reply;
        // Returns the gRPC status and drops the reply, because a missing or invalid access token
        // ends the call with a gRPC error and never reaches the reply's own status.
        return motion->GetOffset(&context, request, &reply);
    }

    // Members are destroyed in reverse order, so the stubs and the channel go before the server
    // they talk to. Keep the sim first.
    std::unique_ptr<ControllerSim> sim;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<Auth::GrpcService::Stub> auth;
    std::unique_ptr<Motion::GrpcService::Stub> motion;
};

TEST_F(SimAuth, WrongPasswordIsRefusedWithoutToken)
{
    // The near misses matter most: one character short catches a comparison by prefix, and the
    // trailing space catches a password that is trimmed before it is compared.
    for (const char *password : {"wrong", "right:pas", "right:pass ", ""}) {
        SCOPED_TRACE(password);
        const Auth::LoginReply reply = login(password);
        EXPECT_EQ(reply.status().code(), ErrorPermissionDenied);
        EXPECT_FALSE(reply.status().description().empty());
        EXPECT_TRUE(reply.token().token().empty());
    }
    EXPECT_EQ(sim->accessTokensIssued(), 0);
}

TEST_F(SimAuth, TokensCarryRealTimesAndOpenTheOtherCalls)
{
    const int64_t before = nowMs();
    // Needs "this->" because the new variable has the same name as the method and hides it from
    // its own initialiser on.
    const Auth::LoginReply login = this->login("right:pass");
    ASSERT_EQ(login.status().code(), Success);
    const Auth::RefreshToken &refreshToken = login.token();
    EXPECT_FALSE(refreshToken.token().empty());
    EXPECT_EQ(refreshToken.username(), "bob");
    EXPECT_EQ(refreshToken.role(), Auth::USER_ROLE_ADMIN);
    // A second early, so that a frozen clock accepts them.
    EXPECT_GE(refreshToken.notbefore(), before - 1000);
    // The issue time lies between the two clock readings and notBefore is 1000 ms earlier, so both
    // bounds are shifted by 1000. The second reading is taken after the reply and cannot be too
    // low.
    EXPECT_LE(refreshToken.notbefore(), nowMs() - 1000);
    EXPECT_GT(refreshToken.notafter(), refreshToken.notbefore());

    EXPECT_EQ(getOffset("").error_code(), grpc::StatusCode::PERMISSION_DENIED);

    const Auth::AccessReply access = refresh(refreshToken);
    ASSERT_EQ(access.status().code(), Success);
    const Auth::AccessToken &token = access.token();
    EXPECT_NE(token.token(), refreshToken.token());
    EXPECT_EQ(token.username(), "bob");
    EXPECT_EQ(token.role(), Auth::USER_ROLE_ADMIN);
    EXPECT_GE(token.notbefore(), refreshToken.notbefore());
    EXPECT_EQ(token.notafter() - token.notbefore(), 61000); // 60 s, from a second early

    EXPECT_TRUE(getOffset(token.token()).ok());
    EXPECT_EQ(getOffset(token.token() + "0").error_code(), grpc::StatusCode::PERMISSION_DENIED);
    // The two kinds of token are not interchangeable: a valid refresh token opens no other call,
    // though it belongs to the same user and is still in date.
    EXPECT_EQ(getOffset(refreshToken.token()).error_code(), grpc::StatusCode::PERMISSION_DENIED);

    // A refresh token the sim did not issue gets no access token.
    Auth::RefreshToken forged = refreshToken;
    // Only the token text changes, to the same length; user, role and times stay those of a real
    // token. The refusal must thus come from the text itself and not from a field that looks
    // wrong.
    forged.set_token(std::string(refreshToken.token().size(), 'a'));
    const Auth::AccessReply refused = refresh(forged);
    EXPECT_EQ(refused.status().code(), ErrorPermissionDenied);
    EXPECT_TRUE(refused.token().token().empty());
    // Counts access tokens alone: the log-in adds nothing, the accepted refresh adds one and the
    // refused one leaves the count as it was.
    EXPECT_EQ(sim->accessTokensIssued(), 1);
}

TEST_F(SimAuth, EveryUserLogsInWithItsOwnRoleAndIsListed)
{
    const Auth::LoginReply viewer = login("look:only", "vic");
    ASSERT_EQ(viewer.status().code(), Success);
    const Auth::AccessReply access = refresh(viewer.token());
    EXPECT_EQ(access.token().username(), "vic");
    EXPECT_EQ(access.token().role(), Auth::USER_ROLE_VIEW);
    // One user's password does not open another's account.
    EXPECT_EQ(login("right:pass", "vic").status().code(), ErrorPermissionDenied);
    EXPECT_EQ(login("look:only").status().code(), ErrorPermissionDenied);

    grpc::ClientContext context;
    context.AddMetadata("accesstoken", access.token().token());
    auto reader = auth->GetUserAccounts(&context, Auth::GetUserAccountsRequest());
    std::vector<std::string> accounts;
    Auth::UserAccount account;
    // Read returns false once the stream has ended, and only then does Finish give the final
    // status without leaving messages unread.
    while (reader->Read(&account))
        accounts.push_back(account.username() + " " + std::to_string(account.role()));
    EXPECT_TRUE(reader->Finish().ok());
    // Each entry is the name and the number of the role, 3 for ADMIN and 1 for VIEW. The order is
    // fixed too: the main account first, then moreUsers.
    EXPECT_EQ(accounts, (std::vector<std::string>{"bob 3", "vic 1"}));
}

// Logs in over channel as the client does; the access token (empty when
// refused).
Auth::AccessToken accessToken(const std::shared_ptr<grpc::Channel> &channel, const std::string &user,
                              const std::string &password)
{
    auto auth = Auth::GrpcService::NewStub(channel);
    Auth::LoginRequest request;
    request.set_username(user);
    request.set_password(password);
    Auth::LoginReply login;
    grpc::ClientContext loginContext;
    EXPECT_TRUE(auth->Login(&loginContext, request, &login).ok());
    Auth::AccessReply access;
    grpc::ClientContext refreshContext;
    // Runs even after a refused log-in. The token sent is then empty, the refusal comes back
    // inside a successful call, and the caller gets an access token with empty text, which is why
    // the tests check for that before going on.
    EXPECT_TRUE(auth->RefreshAccessToken(&refreshContext, login.token(), &access).ok());
    return access.token();
}

TEST(SimTokens, ExpiredAccessTokenIsRefused)
{
    ControllerSimOptions options = bobOptions();
    // Short enough to wait out in a test, yet the first call below has to reach the sim within
    // these 300 ms of the token being issued.
    options.accessTokenLifetime = std::chrono::milliseconds(300);
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());

    auto channel = tlsChannel(sim);
    auto motion = Motion::GrpcService::NewStub(channel);
    const Auth::AccessToken token = accessToken(channel, "bob", "pw");
    ASSERT_FALSE(token.token().empty());

    auto call = [&] {
        grpc::ClientContext context;
        context.AddMetadata("accesstoken", token.token());
        Motion::GetStowPositionReply reply;
        return motion->GetStowPosition(&context, Motion::GetStowPositionRequest(), &reply).error_code();
    };
    EXPECT_EQ(call(), grpc::StatusCode::OK);
    // Waits by the token's own notAfter instead of a fixed time. The loop goes on while the times
    // are equal, so the next call is strictly past the end. This works because the sim's clock is
    // the system clock unless the options set another.
    while (nowMs() <= token.notafter())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(call(), grpc::StatusCode::PERMISSION_DENIED);
}

// A unary call of the simulation with an access token; its reply.
template <class Stub, class Request, class Reply>
Reply call(Stub &stub, grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
           const std::string &token, const Request &request = Request())
{
    // Request and Reply are deduced from the method pointer, so a read without parameters can
    // leave the request out and send an empty one. Use this only where a refusal is carried in the
    // reply: a call that ends with a gRPC error fails the expectation below.
    grpc::ClientContext context;
    context.AddMetadata("accesstoken", token);
    Reply reply;
    EXPECT_TRUE((stub.*method)(&context, request, &reply).ok());
    return reply;
}

// The meters show 0 to 100 dB. While tracking, every channel lies between
// the channel's acquire and saturation thresholds, the first near 85 dB and
// each next one lower; in Standby the channels are idle, below acquire.
TEST(SimTrack, TrackingRssiLiesBetweenAcquireAndSaturation)
{
    ControllerSimOptions options = bobOptions();
    options.channels = 16;
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());

    auto channel = tlsChannel(sim);
    const std::string token = accessToken(channel, "bob", "pw").token();
    ASSERT_FALSE(token.empty());

    auto track = Track::GrpcService::NewStub(channel);
    using TrackStub = Track::GrpcService::Stub;
    const double saturation = call(*track, &TrackStub::GetSaturationThreshold, token).threhold();
    const double acquire = call(*track, &TrackStub::GetAcquireThreshold, token).threshold();
    const double hysteresis = call(*track, &TrackStub::GetAcquireHysteresis, token).hysteresis();
    EXPECT_EQ(saturation, 100);
    EXPECT_EQ(acquire, 50);
    EXPECT_EQ(hysteresis, 3);

    const auto tracking = sim.status();
    ASSERT_EQ(tracking.axis_size(), 2);
    EXPECT_EQ(tracking.axis(Az).modeactive(), AOM_Track);
    ASSERT_EQ(tracking.track().channels_size(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const auto &c = tracking.track().channels(i);
        // The lower bound is 50 + 3 = 53 dB, so each channel clears the threshold by more than the
        // hysteresis and none can be acquired and in the hysteresis band at once.
        EXPECT_GT(c.rssi(), acquire + hysteresis);
        EXPECT_LT(c.rssi(), saturation);
        EXPECT_LT(c.rssi(), 100);
        EXPECT_TRUE(c.isacquired());
        EXPECT_FALSE(c.issaturated());
        EXPECT_FALSE(c.inhysteresis());
    }
    EXPECT_NEAR(tracking.track().channels(0).rssi(), 85, 2);
    // From about 85 to about 70 dB over 15 steps is roughly 1 dB per channel. Even at the near
    // ends of both tolerances, 83 and 72, the gap is 11 dB, above the 10 asked for next.
    EXPECT_NEAR(tracking.track().channels(15).rssi(), 70, 2);
    EXPECT_GT(tracking.track().channels(0).rssi(), tracking.track().channels(15).rssi() + 10);

    auto motion = Motion::GrpcService::NewStub(channel);
    Motion::SetOpModeRequest standby;
    standby.set_axis(AllAxes);
    standby.set_mode(AOM_Standby);
    // A command's reply is the status itself, so the code is read from it directly; the replies of
    // reads hold the status beside their values.
    ASSERT_EQ(call(*motion, &Motion::GrpcService::Stub::SetOpMode, token, standby).code(), Success);
    const auto idle = sim.status();
    ASSERT_EQ(idle.track().channels_size(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const auto &c = idle.track().channels(i);
        EXPECT_NEAR(c.rssi(), 30, 5);
        EXPECT_FALSE(c.isacquired());
        EXPECT_FALSE(c.inhysteresis());
    }
}

// Reads answer the simulation's values with every double made awkward: more
// decimals than an editor shows, or beyond any range, by field number.
TEST(SimRefusals, AwkwardReadsRewriteEveryDoubleOfAnswers)
{
    // Three neighbouring field numbers give the three different values, so a message with several
    // numbers does not answer the same one throughout. Exact comparison is right here, as protobuf
    // carries a double bit for bit.
    EXPECT_EQ(awkwardValue(3), 12.345678);
    EXPECT_EQ(awkwardValue(4), 98765.4321);
    EXPECT_EQ(awkwardValue(5), -98765.4321);
    ControllerSimOptions options = bobOptions();
    options.awkwardReads = true;
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());
    auto channel = tlsChannel(sim);
    const std::string token = accessToken(channel, "bob", "pw").token();
    ASSERT_FALSE(token.empty());

    auto track = Track::GrpcService::NewStub(channel);
    const Track::GetMpcReply mpc = call(*track, &Track::GrpcService::Stub::GetMpc, token);
    EXPECT_EQ(mpc.status().code(), Success);
    EXPECT_EQ(mpc.angle(), awkwardValue(3)); // field 3
    Track::GetFrequencyRequest channel0;
    const Track::GetFrequencyReply frequency =
        call(*track, &Track::GrpcService::Stub::GetFrequency, token, channel0);
    EXPECT_EQ(frequency.status().code(), Success);
    EXPECT_EQ(frequency.frequency(), awkwardValue(3));
    // What the client sends is kept as sent; only the answer is awkward.
    Track::SetMpcRequest set;
    set.set_enable(true);
    set.set_angle(20);
    EXPECT_EQ(call(*track, &Track::GrpcService::Stub::SetMpc, token, set).code(), Success);
    // Only the flag can show that the command was stored, because booleans are not rewritten. The
    // angle would read back as awkwardValue(3) whatever had been set, so comparing it with 20
    // would fail.
    EXPECT_TRUE(call(*track, &Track::GrpcService::Stub::GetMpc, token).enable());
}

// Every Get and Is call and every list answers the refusal; log-in, commands
// and the subscriptions go on.
TEST(SimRefusals, EveryReadIsRefusedAndNothingElse)
{
    ControllerSimOptions options = bobOptions();
    options.refuseReads = ControllerSimOptions::Refusal{ErrorNotAllowed, "not now"};
    std::vector<std::string> log;
    // The log callback refers to both the lines and this mutex, so they are declared before the
    // sim and outlive it. The lock keeps a line logged from another thread from changing the
    // vector while the test reads it.
    std::mutex logMutex;
    options.log = [&](const std::string &line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(line);
    };
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());
    {
        std::lock_guard<std::mutex> lock(logMutex);
        ASSERT_FALSE(log.empty());
        // rfind with position 0 can match only at the very start, which makes this a prefix test;
        // the line may go on after the text. Code 11 is ErrorNotAllowed.
        EXPECT_EQ(log.front().rfind("Refusing every read with code 11 \"not now\"", 0), 0u) << log.front();
    }

    auto channel = tlsChannel(sim);
    const std::string token = accessToken(channel, "bob", "pw").token();
    ASSERT_FALSE(token.empty()) << "log-in is no read";

    auto track = Track::GrpcService::NewStub(channel);
    auto motion = Motion::GrpcService::NewStub(channel);
    auto recorder = Recorder::GrpcService::NewStub(channel);
    using TrackStub = Track::GrpcService::Stub;
    const auto expectRefused = [](const StatusReply &status, const char *what) {
        EXPECT_EQ(status.code(), ErrorNotAllowed) << what;
        EXPECT_EQ(status.description(), "not now") << what;
    };
    Track::GetFrequencyRequest channel0;
    const Track::GetFrequencyReply frequency = call(*track, &TrackStub::GetFrequency, token, channel0);
    expectRefused(frequency.status(), "GetFrequency");
    EXPECT_EQ(frequency.frequency(), 0) << "no value beside the refusal";
    expectRefused(call(*track, &TrackStub::GetMpc, token).status(), "GetMpc");
    expectRefused(call(*motion, &Motion::GrpcService::Stub::GetOffset, token).status(), "GetOffset");
    expectRefused(call(*recorder, &Recorder::GrpcService::Stub::IsRunning, token).status(), "IsRunning");

    // A list: one message holding the refusal, and no entry.
    {
        auto slave = Slave::GrpcService::NewStub(channel);
        grpc::ClientContext context;
        context.AddMetadata("accesstoken", token);
        auto reader = slave->GetSources(&context, Slave::GetSourcesRequest());
        std::vector<Slave::GetSourcesReply> replies;
        Slave::GetSourcesReply reply;
        while (reader->Read(&reply))
            replies.push_back(reply);
        EXPECT_TRUE(reader->Finish().ok());
        // Must be fatal, since the lines after it use the first element.
        ASSERT_EQ(replies.size(), 1u);
        expectRefused(replies[0].status(), "GetSources");
        EXPECT_FALSE(replies[0].has_source());
    }
    // A list whose messages carry no status ends with the refusal.
    {
        auto auth = Auth::GrpcService::NewStub(channel);
        grpc::ClientContext context;
        context.AddMetadata("accesstoken", token);
        auto reader = auth->GetUserAccounts(&context, Auth::GetUserAccountsRequest());
        Auth::UserAccount account;
        EXPECT_FALSE(reader->Read(&account));
        const grpc::Status end = reader->Finish();
        EXPECT_EQ(end.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
        EXPECT_EQ(end.error_message(), "not now");
    }

    // A command still takes effect and is announced; statuses still flow.
    grpc::ClientContext eventsContext;
    eventsContext.AddMetadata("accesstoken", token);
    auto events = track->GetEvents(&eventsContext, Track::EventRequest());
    // Opening the stream on the client does not mean that the server has taken it up yet. Without
    // this wait the command could be announced before anyone listens, and the Read below would
    // wait for an event already gone.
    ASSERT_TRUE(sim.fake().waitForOpenStreams("/Veltrane.Norvastile.Proto.Track.GrpcService/GetEvents", 1));
    Track::SetMpcRequest mpc;
    mpc.set_enable(true);
    mpc.set_angle(12.5);
    EXPECT_EQ(call(*track, &TrackStub::SetMpc, token, mpc).code(), Success);
    Track::Event event;
    ASSERT_TRUE(events->Read(&event));
    EXPECT_EQ(event.type(), Track::Event::MpcChanged);
    EXPECT_EQ(event.mpc().angle(), 12.5);
    // The subscription stays open by itself, so Finish would block without the cancel. The status
    // it returns is ignored, as a cancelled call does not end with OK.
    eventsContext.TryCancel();
    events->Finish();

    auto status = StatusProto::GrpcService::NewStub(channel);
    grpc::ClientContext statusContext;
    statusContext.AddMetadata("accesstoken", token);
    auto statuses = status->GetStatus(&statusContext, StatusProto::StatusRequest());
    // Read blocks this thread until a status arrives, and with a rate of 0 only publish() sends
    // one, so a second thread has to do it. publish() returns 0 until the stream is open; the loop
    // tries up to 200 times, 10 ms apart, for about 2 s.
    std::thread publisher([&] {
        // Until the stream is open and has taken one.
        for (int i = 0; i < 200 && sim.publish() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    StatusProto::Status first;
    // Not a fatal assertion: returning before the join would destroy a running std::thread, which
    // ends the whole program.
    EXPECT_TRUE(statuses->Read(&first));
    publisher.join();
    EXPECT_EQ(first.axis_size(), 2);
    statusContext.TryCancel();
    statuses->Finish();
}

// Permission refused: the lists without a status say so through gRPC.
TEST(SimRefusals, PermissionDeniedListsEndPermissionDenied)
{
    ControllerSimOptions options = bobOptions();
    options.refuseReads = ControllerSimOptions::Refusal{ErrorPermissionDenied, "no"};
    ControllerSim sim(options);
    ASSERT_TRUE(sim.start());
    auto channel = tlsChannel(sim);
    const std::string token = accessToken(channel, "bob", "pw").token();
    // Matters more here than elsewhere: a call without a valid token also ends with
    // PERMISSION_DENIED, so with an empty token the list check below would pass without the
    // refusal being tested.
    ASSERT_FALSE(token.empty());

    auto auth = Auth::GrpcService::NewStub(channel);
    grpc::ClientContext context;
    context.AddMetadata("accesstoken", token);
    auto reader = auth->GetUserAccounts(&context, Auth::GetUserAccountsRequest());
    Auth::UserAccount account;
    EXPECT_FALSE(reader->Read(&account));
    EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::PERMISSION_DENIED);
    auto motion = Motion::GrpcService::NewStub(channel);
    // The same refusal takes another way for a unary read: the gRPC call succeeds, as the helper
    // expects, and the code is in the reply's status.
    EXPECT_EQ(call(*motion, &Motion::GrpcService::Stub::GetGearRatio, token).status().code(),
              ErrorPermissionDenied);
}

} // namespace
