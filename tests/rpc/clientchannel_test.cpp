#include "rpc/accesstokenholder.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "support/clienttest.h"
#include "support/logcapture.h"

#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QtTest/QTest>

#include <chrono>
#include <functional>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

const std::string statusStream = ClientTest::path("Status", "GetStatus");

class ChannelTest : public ClientTest
{
protected:
    ChannelTest()
    {
        fake.eventStream(statusStream);
        addService<StatusClientService>();
        journal.reset(new SignalJournal(channel()));
    }

    ClientChannel *channel() { return appData->channel().data(); }

    std::unique_ptr<SignalJournal> journal;
};

// The channel's session signals and the streams' and link's around them, in
// the order they come: "announced" (aboutToDisconnect), "session started",
// "session ended", "started", "stopped", "disconnected".
class SessionJournal
{
public:
    explicit SessionJournal(ClientChannel *channel)
    {
        const std::pair<void (ClientChannel::*)(), const char *> recorded[] = {
            {&ClientChannel::aboutToDisconnect, "announced"},
            {&ClientChannel::sessionStarted, "session started"},
            {&ClientChannel::sessionEnded, "session ended"},
            {&ClientChannel::onStreamsStarted, "started"},
            {&ClientChannel::onStreamsStopped, "stopped"},
            {&ClientChannel::onDisconnected, "disconnected"},
        };
        for (const auto &signal : recorded) {
            const QString name = QString::fromLatin1(signal.second);
            QObject::connect(channel, signal.first, &m_context, [this, name] { names << name; });
        }
    }

    QStringList names;

private:
    QObject m_context;
};

// Logs user in, as the Auth client service does: its access token is what
// the channel's calls carry.
void logInAs(ClientChannel *channel, const char *user, Norvastile::Proto::Auth::UserRole role)
{
    Norvastile::Proto::Auth::AccessToken token;
    token.set_token("access");
    token.set_username(user);
    token.set_role(role);
    channel->accessTokenHolder()->set(token);
}

} // namespace

// The first poll after the channel became ready reports it: before a clock
// the test starts then ticks once at one and a half polls' interval (timers
// of one thread come in the order they are due, however late).
TEST_F(ChannelTest, TheFirstPollAfterTheLinkIsReadyReportsIt)
{
    StatusProto::GetUdpPortReply port;
    port.set_port(5000);
    fake.reply(path("Status", "GetUdpPort"), port);
    connectToFake();
    // A call is answered once the channel is ready.
    auto status = appData->getService<StatusClientService>(StatusClientService::serviceId());
    int read = 0;
    ASSERT_FALSE(static_cast<bool>(status->getUdpPort(read)));
    ASSERT_EQ(read, 5000);
    DrivenClock clock(1500, Qt::PreciseTimer);
    int ticksWhenReported = -1;
    QObject context;
    QObject::connect(channel(), &ClientChannel::onConnected, &context, [&] { ticksWhenReported = clock.ticks(); });
    ASSERT_TRUE(journal->waitFor(QStringLiteral("connected")));
    EXPECT_EQ(ticksWhenReported, 0);
    EXPECT_TRUE(channel()->isConnected());
    EXPECT_EQ(journal->names(), QStringList{QStringLiteral("connected")});
}

TEST_F(ChannelTest, ControllerGoneThenBack)
{
    ASSERT_TRUE(connectAndWait());
    channel()->restartAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    journal->clear();

    fake.stop();
    ASSERT_TRUE(journal->waitFor(QStringLiteral("disconnected"), 15000));
    EXPECT_EQ(journal->names(), (QStringList{"stopped", "disconnected"}));
    EXPECT_FALSE(channel()->isConnected());

    journal->clear();
    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(journal->waitFor(QStringLiteral("connected"), 15000));
    EXPECT_EQ(journal->names(), QStringList{"connected"});
    // Nothing restarts the streams but the caller.
    QTest::qWait(300);
    EXPECT_EQ(fake.openStreams(statusStream), 0);
}

TEST_F(ChannelTest, RestartStopsThenStartsTheStreams)
{
    ASSERT_TRUE(connectAndWait());
    journal->clear();
    channel()->restartAsyncStreams();
    EXPECT_EQ(journal->names(), (QStringList{"stopped", "started"}));
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    channel()->restartAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    EXPECT_TRUE(waitUntil([&] { return fake.callCount(statusStream) == 2; }));
}

TEST_F(ChannelTest, DisconnectWhileConnected)
{
    ASSERT_TRUE(connectAndWait());
    channel()->restartAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    journal->clear();

    channel()->disconnectFromHost();
    EXPECT_EQ(journal->names(), (QStringList{"stopped", "disconnected"}));
    EXPECT_FALSE(channel()->isConnected());
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 0));

    // Operations have no stub now.
    auto status = appData->getService<StatusClientService>(StatusClientService::serviceId());
    int port = 3;
    EXPECT_EQ(status->getUdpPort(port).code(), Veltrane::ErrorUnknown);

    journal->clear();
    channel()->disconnectFromHost();
    EXPECT_TRUE(journal->names().isEmpty());
}

TEST_F(ChannelTest, ConnectWhileConnectedDropsTheOldChannelFirst)
{
    ASSERT_TRUE(connectAndWait());
    journal->clear();
    connectToFake();
    EXPECT_EQ(journal->names(), (QStringList{"stopped", "disconnected"}));
    ASSERT_TRUE(journal->waitFor(QStringLiteral("connected")));
}

TEST_F(ChannelTest, DisconnectWhileConnectingIsSilent)
{
    fake.stop();
    connectToFake();
    QTest::qWait(100);
    channel()->disconnectFromHost();
    ASSERT_TRUE(fake.start());
    QTest::qWait(2500); // the poll is stopped: nothing may report the controller
    EXPECT_TRUE(journal->names().isEmpty());
    EXPECT_FALSE(channel()->isConnected());
}

TEST_F(ChannelTest, DestructionWithStreamsStartedWhileNotConnectedDoesNotHang)
{
    fake.stop();
    connectToFake();
    channel()->startAsyncStreams();
    // ~ClientTest destroys AppData and its channel here.
}

TEST_F(ChannelTest, ShutdownEndsEverythingOnceAndForGood)
{
    ASSERT_TRUE(connectAndWait());
    channel()->restartAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    journal->clear();

    channel()->shutdown();
    EXPECT_EQ(journal->names(), (QStringList{"stopped", "disconnected"}));
    EXPECT_TRUE(channel()->isShutDown());
    EXPECT_FALSE(channel()->isConnected());
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 0));
    auto status = appData->getService<StatusClientService>(StatusClientService::serviceId());
    int port = 3;
    EXPECT_EQ(status->getUdpPort(port).code(), Veltrane::ErrorUnknown); // no stub any more

    // Nothing connects or subscribes afterwards; a second shutdown is silent.
    journal->clear();
    connectToFake();
    channel()->startAsyncStreams();
    channel()->shutdown();
    QTest::qWait(1500);
    EXPECT_TRUE(journal->names().isEmpty());
    EXPECT_FALSE(channel()->isConnected());
    EXPECT_EQ(fake.callCount(statusStream), 1);
}

// Streams started while the controller was away keep trying to open; the
// shutdown ends them without a word, as the channel never was connected.
TEST_F(ChannelTest, ShutdownWhileNotConnectedIsSilent)
{
    fake.stop();
    connectToFake();
    channel()->startAsyncStreams();
    QTest::qWait(700); // the first attempt has failed and waits to try again
    journal->clear();
    const auto begin = std::chrono::steady_clock::now();
    channel()->shutdown();
    // The waits before the next attempts are cancelled, not sat out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(journal->names().isEmpty());
}

// A session runs from the streams' start after a log-in until the link
// goes; its number changes at either end.
TEST_F(ChannelTest, ASessionRunsFromTheStreamsStartUntilTheLinkIsLost)
{
    ASSERT_TRUE(connectAndWait());
    EXPECT_FALSE(channel()->inSession());
    const quint64 before = channel()->sessionNumber();
    SessionJournal session(channel());
    channel()->restartAsyncStreams();
    EXPECT_EQ(session.names, (QStringList{"stopped", "session started", "started"}));
    EXPECT_TRUE(channel()->inSession());
    const quint64 during = channel()->sessionNumber();
    EXPECT_NE(during, before);
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));

    // Lost, the link leaves nothing to announce: it is gone already.
    session.names.clear();
    bool connectedWhenEnded = true;
    QObject context;
    QObject::connect(channel(), &ClientChannel::sessionEnded, &context,
                     [&] { connectedWhenEnded = channel()->isConnected(); });
    fake.stop();
    ASSERT_TRUE(waitUntil([&] { return session.names.contains("disconnected"); }, 15000));
    EXPECT_EQ(session.names, (QStringList{"stopped", "session ended", "disconnected"}));
    EXPECT_FALSE(connectedWhenEnded);
    EXPECT_FALSE(channel()->inSession());
    EXPECT_NE(channel()->sessionNumber(), during);
}

// Exit, Change Server, a power suspend and a cancelled log-in disconnect the
// channel: it announces that first, while a call still reaches the
// controller; what closes with the session after reaches it no more.
TEST_F(ChannelTest, ADeliberateDisconnectIsAnnouncedWhileTheLinkIsUp)
{
    fake.reply(path("Status", "GetUdpPort"), Norvastile::Proto::Status::GetUdpPortReply());
    const auto status = appData->getService<StatusClientService>(StatusClientService::serviceId());
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "shutdown" : "disconnect");
        ASSERT_TRUE(connectAndWait());
        channel()->restartAsyncStreams();
        SessionJournal session(channel());
        bool reached = false;
        bool connectedWhenEnded = true;
        QObject context;
        QObject::connect(channel(), &ClientChannel::aboutToDisconnect, &context, [&] {
            int port = 0;
            reached = channel()->isConnected() && !status->getUdpPort(port);
            // Asked again from the announcement, the disconnect is the same one.
            channel()->disconnectFromHost();
        });
        QObject::connect(channel(), &ClientChannel::sessionEnded, &context,
                         [&] { connectedWhenEnded = channel()->isConnected(); });
        if (shutdown)
            channel()->shutdown();
        else
            channel()->disconnectFromHost();
        EXPECT_TRUE(reached);
        EXPECT_FALSE(connectedWhenEnded);
        EXPECT_EQ(session.names, (QStringList{"announced", "stopped", "session ended", "disconnected"}));

        // Not connected, there is nothing to announce or to end.
        session.names.clear();
        channel()->disconnectFromHost();
        EXPECT_TRUE(session.names.isEmpty());
    }
}

// Another user, or the same user in another role, logging in ends the
// session before the streams stop; the same user logging in again keeps it.
TEST_F(ChannelTest, AnotherUsersLogInEndsTheSession)
{
    ASSERT_TRUE(connectAndWait());
    logInAs(channel(), "op", Norvastile::Proto::Auth::USER_ROLE_OPERATE);
    channel()->restartAsyncStreams();
    SessionJournal session(channel());
    const quint64 first = channel()->sessionNumber();

    channel()->restartAsyncStreams();
    EXPECT_EQ(session.names, (QStringList{"stopped", "started"}));
    EXPECT_EQ(channel()->sessionNumber(), first);

    const struct
    {
        const char *user;
        Norvastile::Proto::Auth::UserRole role;
    } others[] = {{"op", Norvastile::Proto::Auth::USER_ROLE_VIEW},
                  {"admin", Norvastile::Proto::Auth::USER_ROLE_VIEW}};
    quint64 last = first;
    for (const auto &other : others) {
        session.names.clear();
        logInAs(channel(), other.user, other.role);
        channel()->restartAsyncStreams();
        EXPECT_EQ(session.names, (QStringList{"session ended", "stopped", "session started", "started"}))
            << other.user;
        EXPECT_TRUE(channel()->inSession());
        EXPECT_NE(channel()->sessionNumber(), last);
        last = channel()->sessionNumber();
    }
}

// May the client command the controller now: only within a session whose
// log-in is in force, the session user's token held and its renewal not
// refused.
TEST_F(ChannelTest, MayCommandOnlyWithTheSessionsLogInInForce)
{
    using Norvastile::Proto::Auth::USER_ROLE_OPERATE;
    using Norvastile::Proto::Auth::USER_ROLE_VIEW;
    const std::shared_ptr<Grpc::AccessTokenHolder> token = channel()->accessTokenHolder();
    token->addWriter(); // as the Auth client service does
    ASSERT_TRUE(connectAndWait());
    logInAs(channel(), "op", USER_ROLE_OPERATE);
    EXPECT_FALSE(channel()->mayCommand()); // no session yet
    channel()->restartAsyncStreams();
    EXPECT_TRUE(channel()->mayCommand());

    const struct
    {
        const char *what;
        std::function<void()> step;
        bool may;
    } steps[] = {
        {"renewal refused", [&] { token->setRenewalRefused(); }, false},
        {"token given up", [&] { token->set({}); }, false},
        {"the same user again", [&] { logInAs(channel(), "op", USER_ROLE_OPERATE); }, true},
        {"another role, before its streams start", [&] { logInAs(channel(), "op", USER_ROLE_VIEW); }, false},
        {"its session", [&] { channel()->restartAsyncStreams(); }, true},
        {"link gone", [&] { channel()->disconnectFromHost(); }, false},
    };
    for (const auto &step : steps) {
        step.step();
        EXPECT_EQ(channel()->mayCommand(), step.may) << step.what;
    }
    token->removeWriter();
}

TEST(ChannelTrust, CertificateFromAnotherCaNeverConnects)
{
    SettingsSandbox settings;
    CaDirectory ca(&TestPki::trusted());
    FakeController rogue(FakeController::Transport::Tls, TestPki::other());
    ASSERT_TRUE(rogue.start());
    auto appData = QSharedPointer<AppData>::create();
    SignalJournal journal(appData->channel().data());
    appData->channel()->connectToHost(QString::fromStdString(rogue.address()));
    QTest::qWait(3000);
    EXPECT_FALSE(appData->channel()->isConnected());
    EXPECT_TRUE(journal.names().isEmpty());
}

// 127.0.0.2 is loopback as well, but the trusted server certificate names
// only 127.0.0.1 and localhost; one that names 127.0.0.2 is taken there.
TEST(ChannelTrust, ServerCertificateMustNameTheDialledAddress)
{
    const TestPki naming = TestPki::generate("Names 127.0.0.2", {"127.0.0.2"});
    struct Case
    {
        const char *name;
        const TestPki *pki;
        bool connects;
    };
    const Case cases[] = {{"names another address", &TestPki::trusted(), false},
                          {"names the dialled address", &naming, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsSandbox settings;
        CaDirectory ca(c.pki);
        FakeController fake(FakeController::Transport::Tls, *c.pki);
        ASSERT_TRUE(fake.start("127.0.0.2", 0));
        auto appData = QSharedPointer<AppData>::create();
        SignalJournal journal(appData->channel().data());
        appData->channel()->connectToHost(QString::fromStdString(fake.address()));
        if (c.connects) {
            EXPECT_TRUE(journal.waitFor(QStringLiteral("connected")));
        } else {
            QTest::qWait(3000);
            EXPECT_FALSE(appData->channel()->isConnected());
            EXPECT_TRUE(journal.names().isEmpty());
        }
    }
}

TEST(ChannelTrust, PlaintextServerNeverConnects)
{
    SettingsSandbox settings;
    CaDirectory ca(&TestPki::trusted());
    FakeController plain(FakeController::Transport::Plaintext);
    ASSERT_TRUE(plain.start());
    auto appData = QSharedPointer<AppData>::create();
    SignalJournal journal(appData->channel().data());
    appData->channel()->connectToHost(QString::fromStdString(plain.address()));
    QTest::qWait(3000);
    EXPECT_FALSE(appData->channel()->isConnected());
    EXPECT_TRUE(journal.names().isEmpty());
    EXPECT_EQ(plain.calls().size(), 0u);
}

TEST(ChannelTrust, MissingCaCertIsLogged)
{
    SettingsSandbox settings;
    CaDirectory noCa(nullptr);
    LogCapture log;
    auto appData = QSharedPointer<AppData>::create();
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to read CA cert")));
}

TEST(ChannelTrust, CaCertIsReadOnce)
{
    SettingsSandbox settings;
    CaDirectory ca(&TestPki::trusted());
    LogCapture log;
    FakeController fake;
    ASSERT_TRUE(fake.start());
    auto appData = QSharedPointer<AppData>::create();
    // Removing the file after construction changes nothing.
    QFile::remove(QStringLiteral("ca.crt"));
    appData->channel()->connectToHost(QString::fromStdString(fake.address()));
    EXPECT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to read CA cert")));
}
