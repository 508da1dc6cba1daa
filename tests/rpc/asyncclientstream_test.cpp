/*
 * Exercises server streams from the fake controller to the client at two levels. The first group
 * goes through the whole client: a message pushed at the fake completes on the queue thread, the
 * service emits it as a signal, and a recorder stores it while the test thread polls. The second
 * group drives one subscription with its own channel, stub and queue thread. In both, a test waits
 * until the fake reports the stream open before it pushes, because a push reaches only streams
 * open at that moment.
 */
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/asyncclientthread.h"
#include "rpc/statusclientservice.h"
#include "services/motionclientservice.h"
#include "support/clienttest.h"
#include "support/logcapture.h"

#include "nv-auth.pb.h"
#include "nv-status.grpc.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
    // The direct connection runs the lambda on whichever thread emits the signal, so the recorder
    // sees the real delivery thread. It also means that the lambda and the test body touch the
    // members concurrently, hence the mutex.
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
    // Locks through times(), so it must not be called with m_mutex held: the mutex is not
    // recursive.
    int count() const { return times().size(); }
    int onGuiThread() const
    {
        QMutexLocker lock(&m_mutex);
        return m_onGuiThread;
    }

private:
    // Receiver of the connection, which ends when this object is destroyed. As the first member it
    // goes last, after the mutex and the list, so emission must have stopped before the recorder
    // is destroyed.
    QObject m_context;
    mutable QMutex m_mutex;
    QVector<qint64> m_times;
    int m_onGuiThread = 0;
};

// Wires the services in a fixed order: the fake is scripted first, the services are added before
// connectToFake() because that call sets the channel on the services registered by then, and the
// recorder is connected before a test can start the streams, so it misses no status.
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

    // Waits for the Status stream only; a test that needs the Auth stream waits for it itself. A
    // failed assertion here leaves this helper, not the test that called it.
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
    // push() gives the number of streams reached, so 1 shows that the message went to exactly one
    // subscription. The times run from 1 to 300, which makes times[0] equal 1 and times[299] equal
    // 300 when nothing is lost, doubled or reordered.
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

    // The stop is checked from both ends: the fake sees no open stream and a further push reaches
    // 0 streams, while the recorder stays at the one status it had.
    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 0));
    EXPECT_EQ(fake.push(statusStream, statusAt(2)), 0);
    // That nothing arrives cannot be polled for, so a late delivery gets a fixed time to show up.
    QTest::qWait(200);
    EXPECT_EQ(recorder->count(), 1);
}

TEST_F(StreamTest, DoubleStartSubscribesOnceAndDoubleStopIsHarmless)
{
    QSignalSpy started(appData->channel().data(), &ClientChannel::onStreamsStarted);
    startStreams();
    appData->channel()->startAsyncStreams();
    // The signal comes once per start call, even for the second one, which opens nothing new. The
    // fake's call count below is what proves the single subscription.
    EXPECT_EQ(started.count(), 2);
    QTest::qWait(200);
    EXPECT_EQ(fake.callCount(statusStream), 1);
    EXPECT_EQ(fake.openStreams(statusStream), 1);

    appData->channel()->stopAsyncStreams();
    appData->channel()->stopAsyncStreams();
    // A third stop, this time on the service itself, after the channel has already stopped its
    // streams.
    status->stopStreams();
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 0));
}

// A stream the controller ends, with an error or with OK, while the
// connection stays up: the subscription is opened again on its own.
TEST_F(StreamTest, StreamEndedByTheControllerIsOpenedAgain)
{
    startStreams();
    struct Case
    {
        grpc::Status end;
        const char *logged;
    };
    const Case cases[] = {
        {grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"),
         "Stream \"Status\" ended: UNAVAILABLE (restarting); opening it again in 500 ms"},
        {grpc::Status::OK, "Stream \"Status\" ended: OK; opening it again in 500 ms"},
    };
    // Runs on across the cases: the first sends 1 and 2, the second 3 and 4, one status before the
    // end of the stream and one after it. The final list therefore shows that reopening neither
    // loses nor repeats a status.
    qint64 time = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        LogCapture log;
        // The fake's count adds up over the cases, so each compares with its own start: 1 becomes
        // 2 in the first case, 2 becomes 3 in the second.
        const int calls = fake.callCount(statusStream);
        ASSERT_EQ(fake.push(statusStream, statusAt(++time)), 1);
        // The status has to be received before the stream is ended. It also starts the back-off
        // over, which is why the second case logs 500 ms again and not a longer wait.
        ASSERT_TRUE(waitUntil([&] { return recorder->count() == time; }));
        ASSERT_EQ(fake.endStreams(statusStream, c.end), 1);

        // Starting the streams meanwhile adds no second subscription.
        appData->channel()->startAsyncStreams();
        ASSERT_TRUE(fake.waitForCall(statusStream, calls + 1, std::chrono::seconds(5)));
        ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
        ASSERT_EQ(fake.push(statusStream, statusAt(++time)), 1);
        ASSERT_TRUE(waitUntil([&] { return recorder->count() == time; }));
        EXPECT_EQ(fake.callCount(statusStream), calls + 1);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.messages().join('\n').toStdString();
    }
    EXPECT_EQ(recorder->times(), (QVector<qint64>{1, 2, 3, 4}));
}

// The controller refuses the stream again and again: 0.5 s, 1 s, 2 s between
// the attempts; a message received starts the back-off over.
TEST_F(StreamTest, OpeningAgainBacksOffUntilAMessageArrives)
{
    using Clock = std::chrono::steady_clock;
    // The hook outlives this body (the stream keeps reopening until the
    // fixture goes), so it holds what it writes.
    struct Arrivals
    {
        std::mutex mutex;
        std::vector<Clock::time_point> times;
    };
    const auto log = std::make_shared<Arrivals>();
    const std::string stream = statusStream;
    // Installed before the streams start, so that entry 0 is the first opening and the later
    // entries are the attempts to open again.
    fake.setCallHook([log, stream](const RecordedCall &call) {
        if (call.method == stream) {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->times.push_back(Clock::now());
        }
        // The hook only records. The refusals come from fake.fail() below, which can be switched
        // on and off while the stream keeps trying.
        return grpc::Status::OK;
    });
    auto arrived = [log] {
        std::lock_guard<std::mutex> lock(log->mutex);
        return log->times.size();
    };

    startStreams();
    fake.push(statusStream, statusAt(1));
    ASSERT_TRUE(waitUntil([&] { return recorder->count() == 1; }));
    // The refusal must be in place before the stream is ended, or the first attempt to reopen
    // would succeed.
    fake.fail(statusStream, grpc::StatusCode::UNAVAILABLE, "busy");
    // Taken before the stream is ended, so the measured gap cannot come out shorter than the wait
    // itself.
    const Clock::time_point firstEnd = Clock::now();
    fake.endStreams(statusStream, grpc::Status(grpc::StatusCode::UNAVAILABLE, "busy"));
    // Three arrivals are the first opening and two refused attempts. The 2 s wait before the
    // fourth is now running, which leaves time to script a working stream again.
    ASSERT_TRUE(waitUntil([&] { return arrived() == 3; }));
    fake.eventStream(statusStream); // the fourth attempt gets through
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1, std::chrono::seconds(5)));
    fake.push(statusStream, statusAt(2));
    ASSERT_TRUE(waitUntil([&] { return recorder->count() == 2; }));
    const Clock::time_point secondEnd = Clock::now();
    fake.endStreams(statusStream, grpc::Status(grpc::StatusCode::UNAVAILABLE, "busy"));
    // The fifth arrival is the attempt after the second end. The script is still a working stream,
    // so this one stays open.
    ASSERT_TRUE(waitUntil([&] { return arrived() == 5; }));
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));

    // Each wait runs from the end of the call before it: the refused
    // attempts end as soon as they arrive.
    std::lock_guard<std::mutex> lock(log->mutex);
    const std::vector<Clock::time_point> &arrivals = log->times;
    // Arrival i + 1 is measured from entry i here. Arrival 0 has no wait before it and is left
    // out; arrival 3 opened a stream that lived on, so the last gap starts at secondEnd and not at
    // that arrival.
    const Clock::time_point from[] = {firstEnd, arrivals[1], arrivals[2], secondEnd};
    const int expectedMs[] = {500, 1000, 2000, 500};
    for (size_t i = 0; i < 4; ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i + 1] - from[i]).count();
        // The window is 50 ms below and 500 ms above the nominal wait, for example 450 to 1000 ms
        // for the first gap and 1950 to 2500 ms for the third.
        EXPECT_GE(gap, expectedMs[i] - 50) << i;
        EXPECT_LE(gap, expectedMs[i] + 500) << i;
    }
}

// A service registered after the channel was set has no stub: its
// subscription waits for one and opens at the next start of the streams.
TEST_F(StreamTest, SubscriptionWithoutAStubStartsOnceTheChannelIsSet)
{
    const std::string motionEvents = path("Motion", "GetEvents");
    fake.eventStream(motionEvents);
    // The fixture's constructor has already connected, so this service comes too late to be given
    // a channel.
    auto late = addService<MotionClientService>();
    appData->channel()->startAsyncStreams();
    QTest::qWait(200);
    EXPECT_EQ(fake.callCount(motionEvents), 0);

    connectToFake(); // sets the channel on every registered service
    appData->channel()->startAsyncStreams();
    EXPECT_TRUE(fake.waitForOpenStreams(motionEvents, 1));
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    QTest::qWait(100);
    // Still the one call from the first start: neither setting the channel again nor the second
    // start reopened the Status stream that was already running.
    EXPECT_EQ(fake.callCount(statusStream), 1);
}

TEST_F(StreamTest, UserEventsAreDispatchedByType)
{
    QSignalSpy created(auth.data(), &AuthClientService::userCreated);
    QSignalSpy updated(auth.data(), &AuthClientService::userUpdated);
    QSignalSpy deleted(auth.data(), &AuthClientService::userDeleted);
    startStreams();
    // startStreams() has waited for the Status stream only, and an event pushed before this one is
    // open would be lost.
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
    // A type that none of the three signals stands for. It must raise no signal and must not end
    // the stream, which the event after it shows.
    unknown.set_type(static_cast<Auth::Event::Type>(7));
    fake.push(authEvents, unknown);
    event.set_type(Auth::Event::UserCreated);
    event.mutable_account()->set_username("last");
    fake.push(authEvents, event);

    // Events arrive in the order pushed and "last" is the final one, so a second userCreated means
    // that the others have been handled. The two counts below can then be checked without waiting.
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
        // The results of push() are ignored: during a stop there may be no stream to reach, and
        // that is expected here.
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
        // Every fourth cycle lasts 30 ms, so messages can flow before the stop; the other 30
        // cycles last 2 ms, so that the stop can hit a subscription that is still opening.
        QTest::qWait(cycle % 4 == 0 ? 30 : 2);
        appData->channel()->stopAsyncStreams();
    }
    appData->channel()->startAsyncStreams();
    // Statuses come through, however long a subscription takes to open.
    EXPECT_TRUE(waitUntil([&] { return recorder->count() > 0; }));
    // The checks between the thread's start and join() must not leave the test early, since
    // destroying a joinable std::thread ends the program. That is why the one above is an EXPECT.
    pushing = false;
    pusher.join();
    // The destructor of AppData tears down a live subscription.
}

// --- one subscription on its own ----------------------------------------------

namespace {

using StatusStream = Grpc::AsyncClientStream<StatusProto::StatusRequest, StatusProto::Status>;

// A subscription driven directly: its own channel to the fake, queue thread
// and stub, no client service around it.
class DirectStreamTest : public ClientTest
{
protected:
    // The queue thread runs before any test makes a stream. The channel must trust the test CA, or
    // the TLS handshake with the fake fails.
    DirectStreamTest()
    {
        fake.eventStream(statusStream);
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = TestPki::trusted().caCertPem();
        channel = grpc::CreateChannel(fake.address(), grpc::SslCredentials(options));
        stub = StatusProto::GrpcService::NewStub(channel);
        thread.start();
    }

    // Runs after the test body, so streams that are locals of a test are destroyed before the
    // queue thread stops.
    ~DirectStreamTest() override { thread.stop(); }

    // The stream does not know the stub: it gets a function that opens the call on the queue with
    // the tag it is handed. That function uses the fixture's stub, so the stream must not outlive
    // the fixture.
    std::unique_ptr<StatusStream> makeStream(StatusStream::Handler handler)
    {
        return std::make_unique<StatusStream>(
            thread.queue(),
            [this](grpc::ClientContext *context, const StatusProto::StatusRequest &request,
                   grpc::CompletionQueue *queue, void *tag) {
                return stub->AsyncGetStatus(context, request, queue, tag);
            },
            std::move(handler), QStringLiteral("Direct"));
    }

    Grpc::AsyncClientThread thread;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<StatusProto::GrpcService::Stub> stub;
};

} // namespace

TEST_F(DirectStreamTest, HandlerMayStopItsOwnSubscription)
{
    std::atomic<int> handled{0};
    // Declared before it is assigned because the handler refers to it. The handler cannot run
    // before start(), and by then the pointer is set.
    std::unique_ptr<StatusStream> stream;
    stream = makeStream([&](const StatusProto::Status &) {
        ++handled;
        stream->stop();
    });
    stream->start();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    fake.push(statusStream, statusAt(1));
    // May come before or after the cancel, so its result is not checked. Either way the handler
    // must not see it, and the count stays at 1.
    fake.push(statusStream, statusAt(2));

    // The cancel reaches the controller: stop() neither deadlocked nor read on.
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 0));
    QTest::qWait(100);
    EXPECT_EQ(handled.load(), 1);
    EXPECT_FALSE(stream->isActive());
    EXPECT_EQ(fake.callCount(statusStream), 1); // and it is not opened again
}

TEST_F(DirectStreamTest, StopFromAnotherThreadWaitsForTheRunningHandler)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    auto stream = makeStream([&](const StatusProto::Status &) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        left = true;
    });
    stream->start();
    ASSERT_TRUE(fake.waitForOpenStreams(statusStream, 1));
    fake.push(statusStream, statusAt(1));
    // From here the handler is inside its 300 ms sleep, so stop() is sure to be called while it is
    // still running unless this thread is held up that long.
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));

    stream->stop();
    EXPECT_TRUE(left.load()) << "stop() returned while the handler still ran";
    // Destroys the stopped stream while the queue thread is still running; the fixture stops that
    // thread later.
    stream.reset();
}

TEST_F(DirectStreamTest, WithoutAStubTheSubscriptionStaysInactive)
{
    // The opening function returns a null reader, as it would with no stub to call. start() must
    // then leave the stream inactive, and stop() must still return.
    StatusStream stream(
        thread.queue(),
        [](grpc::ClientContext *, const StatusProto::StatusRequest &, grpc::CompletionQueue *,
           void *) { return std::unique_ptr<grpc::ClientAsyncReader<StatusProto::Status>>(); },
        [](const StatusProto::Status &) {}, QStringLiteral("No stub"));
    stream.start();
    EXPECT_FALSE(stream.isActive());
    stream.stop();
}
