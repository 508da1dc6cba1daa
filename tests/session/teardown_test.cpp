// A client torn down while a worker thread calls through it, within the
// first second of connecting, round after round.

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "support/clienttest.h"
#include "support/logcapture.h"

#include "nv-auth.pb.h"
#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <random>
#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

// One fake controller serves all rounds, and each round builds its own AppData and services, so
// nothing of the client carries over. Besides not crashing, a round must destroy the auth service
// on the test's thread.
TEST(SessionTeardown, WorkerCallsInFlightThroughTeardownWithinTheFirstSecond)
{
    SettingsSandbox settings;
    CaDirectory ca;
    LogCapture log;
    FakeController fake;
    Auth::LoginReply login;
    login.mutable_token()->set_token("refresh");
    fake.reply(ClientTest::path("Auth", "Login"), login);
    Auth::AccessReply access;
    access.mutable_token()->set_token("access");
    fake.reply(ClientTest::path("Auth", "RefreshAccessToken"), access);
    StatusProto::GetUdpPortReply port;
    port.set_port(5000);
    fake.reply(ClientTest::path("Status", "GetUdpPort"), port);
    fake.eventStream(ClientTest::path("Status", "GetStatus"));
    fake.eventStream(ClientTest::path("Auth", "GetEvents"));
    ASSERT_TRUE(fake.start());

    // The fixed seed repeats the same run of delays, so a failing round number can be tried again.
    std::mt19937 random(31);
    std::uniform_int_distribution<int> delayMs(0, 120);
    int callsMade = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto appData = QSharedPointer<AppData>::create();
        auto auth = QSharedPointer<AuthClientService>::create(appData);
        auto status = QSharedPointer<StatusClientService>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(auth);
        appData->serviceManager().toStrongRef()->registerService(status);
        appData->serviceManager().toStrongRef()->startServices();
        // Stays null if the service outlives its round, so the check below catches a leak as well
        // as destruction on the wrong thread.
        QThread *authDestroyedOn = nullptr;
        QObject::connect(auth.data(), &QObject::destroyed,
                         [&authDestroyedOn] { authDestroyedOn = QThread::currentThread(); });

        appData->channel()->connectToHost(QString::fromStdString(fake.address()));
        ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("pw"))));
        ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
        appData->channel()->restartAsyncStreams();

        // The worker holds the service only for the length of each call.
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        QWeakPointer<StatusClientService> weakStatus = status;
        // Without the test's own reference, the worker's short-lived one can be the last, and the
        // service then dies on the worker thread.
        status.reset();
        // stop and calls belong to the round, so the worker must be joined before it ends. An
        // ASSERT before the join would return with a joinable thread, which terminates the
        // program.
        std::thread worker([&stop, &calls, weakStatus] {
            while (!stop) {
                const QSharedPointer<StatusClientService> service = weakStatus.toStrongRef();
                if (!service)
                    break;
                int value = 0;
                (void)service->getUdpPort(value); // racing the teardown: any answer
                ++calls;
            }
        });

        QTest::qWait(delayMs(random));
        // Half the rounds end as the main window does, half by the destructor alone.
        if (round % 2 == 0)
            appData->shutdown();
        auth.reset();
        appData.reset();
        // Set only after the client is gone, so the worker keeps calling through the whole
        // teardown.
        stop = true;
        worker.join();
        callsMade += calls;

        EXPECT_EQ(authDestroyedOn, QThread::currentThread());
    }
    // A delay of 0 ms may leave a round without a call, so only the sum is checked; zero would
    // mean nothing was raced.
    EXPECT_GT(callsMade, 0);
    QTest::qWait(50); // whatever was queued to objects now gone
    EXPECT_FALSE(log.contains(QStringLiteral("Timers cannot")));
    EXPECT_FALSE(log.contains(QStringLiteral("outside its thread")));
}
