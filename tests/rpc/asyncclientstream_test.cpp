#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "support/clienttest.h"

#include "nv-auth.pb.h"
#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

const std::string statusStream = ClientTest::path("Status", "GetStatus");
const std::string authEvents = ClientTest::path("Auth", "GetEvents");

StatusProto::Status statusAt(qint64 time)
{
    StatusProto::Status status;
    status.set_time(time);
    return status;
}

// Collects what the Status service emits, as it arrives on the queue's thread.
class StatusRecorder
{
public:
    explicit StatusRecorder(StatusClientService *service)
    {
        QObject::connect(
            service, &StatusClientService::statusReceived, &m_context,
            [this](const StatusProto::Status &status) {
                QMutexLocker lock(&m_mutex);
                m_times.append(status.time());
                if (QThread::currentThread() == qApp->thread())
                    ++m_onGuiThread;
            },
            Qt::DirectConnection);
    }

    QVector<qint64> times() const
    {
        QMutexLocker lock(&m_mutex);
        return m_times;
    }
    int count() const { return times().size(); }
    int onGuiThread() const
    {
        QMutexLocker lock(&m_mutex);
        return m_onGuiThread;
    }

private:
    QObject m_context;
    mutable QMutex m_mutex;
    QVector<qint64> m_times;
    int m_onGuiThread = 0;
};

class StreamTest : public ClientTest
{
protected:
    StreamTest()
    {
        fake.eventStream(statusStream);
        fake.eventStream(authEvents);
        status = addService<StatusClientService>();
        auth = addService<AuthClientService>();
        recorder.reset(new StatusRecorder(status.data()));
        connectToFake();
    }

    // Stop delivery before the recorder goes away.
    ~StreamTest() override { appData->channel()->stopAsyncStreams(); }

    void startStreams()
    {
        appData->channel()->startAsyncStreams();
        ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    }

    QSharedPointer<StatusClientService> status;
    QSharedPointer<AuthClientService> auth;
    std::unique_ptr<StatusRecorder> recorder;
};

} // namespace

TEST_F(StreamTest, DeliversEveryMessageInOrderOnTheQueueThread)
{
    startStreams();
    constexpr int count = 300;
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(fake.push(statusStream, statusAt(i)), 1);
    ASSERT_TRUE(waitUntil([&] { return recorder->count() == count; }));

    const QVector<qint64> times = recorder->times();
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(times[i], i + 1);
    EXPECT_EQ(recorder->onGuiThread(), 0);
}

TEST_F(StreamTest, StopCancelsAndNothingFollows)
{
    startStreams();
    fake.push(statusStream, statusAt(1));
    ASSERT_TRUE(waitUntil([&] { return recorder->count() == 1; }));

    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 0));
    EXPECT_EQ(fake.push(statusStream, statusAt(2)), 0);
    QTest::qWait(200);
    EXPECT_EQ(recorder->count(), 1);
}

TEST_F(StreamTest, DoubleStartSubscribesOnceAndDoubleStopIsHarmless)
{
    QSignalSpy started(appData->channel().data(), &ClientChannel::onStreamsStarted);
    startStreams();
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(started.count(), 2);
    QTest::qWait(200);
    EXPECT_EQ(fake.callCount(statusStream), 1);
    EXPECT_EQ(fake.openStreams(statusStream), 1);

    appData->channel()->stopAsyncStreams();
    appData->channel()->stopAsyncStreams();
    status->stopStreams();
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 0));
}

TEST_F(StreamTest, StreamEndedByTheControllerStaysSilentUntilRestarted)
{
    startStreams();
    fake.push(statusStream, statusAt(1));
    ASSERT_TRUE(waitUntil([&] { return recorder->count() == 1; }));
    fake.endStreams(statusStream, grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 0));

    // Starting again without a stop changes nothing: the subscription exists.
    appData->channel()->startAsyncStreams();
    QTest::qWait(200);
    EXPECT_EQ(fake.callCount(statusStream), 1);

    appData->channel()->restartAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    fake.push(statusStream, statusAt(2));
    ASSERT_TRUE(waitUntil([&] { return recorder->count() == 2; }));
    EXPECT_EQ(recorder->times().last(), 2);
}

TEST_F(StreamTest, UserEventsAreDispatchedByType)
{
    QSignalSpy created(auth.data(), &AuthClientService::userCreated);
    QSignalSpy updated(auth.data(), &AuthClientService::userUpdated);
    QSignalSpy deleted(auth.data(), &AuthClientService::userDeleted);
    startStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(authEvents, 1));

    Auth::Event event;
    event.set_type(Auth::Event::UserCreated);
    event.mutable_account()->set_username("ann");
    fake.push(authEvents, event);
    event.set_type(Auth::Event::UserUpdated);
    event.mutable_account()->set_username("bob");
    fake.push(authEvents, event);
    Auth::Event bare; // deleted, without an account
    bare.set_type(Auth::Event::UserDeleted);
    fake.push(authEvents, bare);
    Auth::Event unknown;
    unknown.set_type(static_cast<Auth::Event::Type>(7));
    fake.push(authEvents, unknown);
    event.set_type(Auth::Event::UserCreated);
    event.mutable_account()->set_username("last");
    fake.push(authEvents, event);

    ASSERT_TRUE(waitUntil([&] { return created.count() == 2; }));
    ASSERT_EQ(updated.count(), 1);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(created.at(0).at(0).value<Auth::UserAccount>().username(), "ann");
    EXPECT_EQ(updated.at(0).at(0).value<Auth::UserAccount>().username(), "bob");
    EXPECT_EQ(deleted.at(0).at(0).value<Auth::UserAccount>().username(), "");
}

TEST_F(StreamTest, ManyStartStopCyclesWithTrafficInFlight)
{
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        qint64 time = 0;
        while (pushing) {
            fake.push(statusStream, statusAt(++time));
            Auth::Event event;
            event.mutable_account()->set_username("x");
            fake.push(authEvents, event);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    for (int cycle = 0; cycle < 40; ++cycle) {
        appData->channel()->startAsyncStreams();
        QTest::qWait(cycle % 4 == 0 ? 30 : 2);
        appData->channel()->stopAsyncStreams();
    }
    appData->channel()->startAsyncStreams();
    pushing = false;
    pusher.join();
    EXPECT_GT(recorder->count(), 0);
    // The destructor of AppData tears down a live subscription.
}
