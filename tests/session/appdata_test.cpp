/*
 * Checks the life cycle of AppData against a fake controller: looking services up, reconnecting,
 * shutting down and being destroyed. Fixture tests script the streams they need on the fake,
 * register services, connect, and then restart the streams before they push or count anything.
 * Release is observed from outside, through weak pointers that must turn null and through the
 * fake's count of open streams, which must fall to zero. The last test builds its objects itself,
 * without the fixture, so that it decides where each lifetime ends.
 */
#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "services/receiverclientservice.h"
#include "services/scopeclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/appsettings.h"
#include "state/receivermodel.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"

#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

const std::string statusStream = ClientTest::path("Status", "GetStatus");

// Fixture that scripts the status stream in its constructor, so the stream is in place before a
// test body connects. Tests that need further streams add them before they connect.
class AppDataTest : public ClientTest
{
protected:
    AppDataTest() { fake.eventStream(statusStream); }
};

} // namespace

TEST_F(AppDataTest, GetServiceFindsByIdOrGivesNull)
{
    // The returned pointer is kept so that the lookup below can be compared with it: the same
    // instance must come back, not an equal copy.
    auto status = addService<StatusClientService>();
    EXPECT_EQ(appData->getService<StatusClientService>(StatusClientService::serviceId()), status);
    EXPECT_TRUE(appData->getService<StatusClientService>(QStringLiteral("{nope}")).isNull());
    EXPECT_FALSE(appData->settings().isNull());
    EXPECT_FALSE(appData->statusModel().isNull());
    EXPECT_FALSE(appData->serverModel().isNull());
}

TEST_F(AppDataTest, ReconnectLeavesOneStatusConnection)
{
    addService<StatusClientService>();
    ASSERT_TRUE(connectAndWait());
    // Dropping the channel and connecting again is what could leave a second subscription to the
    // status model behind. One pushed message would then arrive twice.
    appData->channel()->disconnectFromHost();
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(statusStream));

    QSignalSpy received(appData->statusModel().data(), &StatusModel::statusReceived);
    StatusProto::Status message;
    message.set_time(42);
    fake.push(statusStream, message);
    ASSERT_TRUE(received.wait(5000));
    // The first signal has ended the wait above. These 200 ms let the event loop deliver a
    // duplicate, which would raise the count to 2.
    QTest::qWait(200);
    EXPECT_EQ(received.count(), 1);
}

TEST_F(AppDataTest, StreamsStartAndStopResetTheStatusModel)
{
    StatusProto::Status message;
    message.set_time(42);
    // Fed straight into the model, so neither a connection nor a stream is needed. The time goes
    // from 42 to 0 on the stop, and it is checked without running the event loop, so the reset has
    // to happen within the call.
    appData->statusModel()->onStatus(message);
    ASSERT_EQ(appData->statusModel()->status().time(), 42);
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(appData->statusModel()->status().time(), 0);

    // Set to 42 again, since the stop has already left 0 and a start that reset nothing would
    // otherwise pass.
    appData->statusModel()->onStatus(message);
    appData->channel()->startAsyncStreams();
    EXPECT_EQ(appData->statusModel()->status().time(), 0);
}

// What the main window does on close, while the event loop runs: the models
// hear the channel go, the services are stopped and let go, here.
TEST_F(AppDataTest, ShutdownStopsAndReleasesEverythingOnThisThread)
{
    // Only weak pointers are kept: the strong one returned by addService is gone at the end of the
    // statement, so the test itself does not keep the service alive.
    QWeakPointer<StatusClientService> weakStatus = addService<StatusClientService>();
    QWeakPointer<AuthClientService> weakAuth = addService<AuthClientService>();
    appData->serviceManager().toStrongRef()->startServices();
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(statusStream));

    // Attached after the connection is up, so the journal holds only what the shutdown causes.
    SignalJournal journal(appData->channel().data());
    QThread *destroyedOn = nullptr;
    // The connection has no context object, so the lambda runs directly in the thread that
    // destroys the service, and currentThread() names that thread. The strong reference lasts only
    // for this statement and does not delay the release.
    QObject::connect(weakAuth.toStrongRef().data(), &QObject::destroyed,
                     [&] { destroyedOn = QThread::currentThread(); });

    appData->shutdown();
    EXPECT_TRUE(appData->isShutDown());
    EXPECT_EQ(journal.names(), (QStringList{"stopped", "disconnected"}));
    EXPECT_TRUE(weakStatus.isNull());
    EXPECT_TRUE(weakAuth.isNull());
    EXPECT_EQ(destroyedOn, QThread::currentThread());
    EXPECT_TRUE(appData->getService<StatusClientService>(StatusClientService::serviceId()).isNull());
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 0));

    // Idempotent, and the destructor has nothing left to say.
    journal.clear();
    appData->shutdown();
    appData.reset();
    EXPECT_TRUE(journal.names().isEmpty());
}

// The models that follow the receiver and scope services hold no service:
// the shutdown lets them go all the same, and events no longer reach the
// models.
TEST_F(AppDataTest, ShutdownReleasesTheServicesTheModelsFollow)
{
    const std::vector<std::string> streams{
        path("Receiver", "GetEvents"), path("Receiver", "GetStatus"), path("Scope", "GetEvents"),
        path("Scope", "GetData"), path("ScopeRecorder", "GetEvents")};
    for (const std::string &stream : streams)
        fake.eventStream(stream);
    QWeakPointer<ReceiverClientService> weakReceiver = addService<ReceiverClientService>();
    QWeakPointer<ScopeClientService> weakScope = addService<ScopeClientService>();
    QWeakPointer<ScopeRecorderClientService> weakRecorder =
        addService<ScopeRecorderClientService>();
    appData->serviceManager().toStrongRef()->startServices();
    ASSERT_TRUE(connectAndWait());
    appData->channel()->restartAsyncStreams();
    for (const std::string &stream : streams)
        ASSERT_TRUE(fake.waitForOpenStreams(stream, 1)) << stream;

    // This strong reference is deliberate: it keeps the service alive past the shutdown, so its
    // signal can still be emitted afterwards. That is why weakReceiver is not expected to be null
    // below, unlike the other two.
    const QSharedPointer<ReceiverClientService> receiver = weakReceiver.toStrongRef();
    Norvastile::Proto::Receiver::GetReceiversReply added;
    added.set_id("rx-1");
    emit receiver->receiverAdded(added);
    ASSERT_TRUE(waitUntil([&] { return appData->receiverModel()->rowCount() == 1; }));

    appData->shutdown();
    for (const std::string &stream : streams)
        EXPECT_TRUE(fake.waitForOpenStreams(stream, 0)) << stream;
    EXPECT_TRUE(weakScope.isNull());
    EXPECT_TRUE(weakRecorder.isNull());
    // Held here only: no longer registered, no longer followed.
    EXPECT_TRUE(appData->getService<ReceiverClientService>(ReceiverClientService::serviceId())
                    .isNull());
    // A new id, so that a model still listening would grow to two rows instead of merely updating
    // rx-1.
    added.set_id("rx-2");
    emit receiver->receiverAdded(added);
    // Gives a queued delivery its chance to run; without it, a connection that still existed could
    // go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(appData->receiverModel()->rowCount(), 1);
}

// Without shutdown() the destructor ends the session on its own, but no
// receiver hears of it: they reach AppData through holders being cleared.
TEST_F(AppDataTest, DestructorWithoutShutdownEmitsNothing)
{
    addService<StatusClientService>();
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(restartStreamsAndWait(statusStream));

    SignalJournal journal(appData->channel().data());
    appData.reset();
    EXPECT_TRUE(journal.names().isEmpty());
    EXPECT_TRUE(fake.waitForOpenStreams(statusStream, 0));
}

// A call blocked in the controller is cancelled by the shutdown, whatever
// thread made it.
TEST_F(AppDataTest, ShutdownCancelsCallsInFlight)
{
    // Held strongly, because the worker is still inside a call on this service while the shutdown
    // lets go of the registered one.
    auto status = addService<StatusClientService>();
    const std::string portPath = path("Status", "GetUdpPort");
    // The hook outlives this body (the fake keeps serving until the fixture
    // goes), so it holds what it reads.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Keeps the port call waiting in the fake, polling the flag every 5 ms, while calls to other
    // methods pass straight through.
    fake.setCallHook([portPath, release](const RecordedCall &call) {
        while (call.method == portPath && !*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return grpc::Status::OK;
    });
    connectToFake();
    Core::Status result(-1, QString());
    std::thread worker([&] {
        int port = 0;
        result = status->getUdpPort(port);
    });
    // The shutdown must meet a call that has already reached the controller, not one that the
    // worker has yet to make.
    ASSERT_TRUE(fake.waitForCall(portPath));
    appData->shutdown();
    // The flag is still false here, so the hook cannot have let the call finish. Joining also
    // makes it safe to read result, which the worker wrote.
    worker.join(); // returns without the controller's answer
    *release = true;
    EXPECT_EQ(result.code(), Veltrane::ErrorGrpc);
}

TEST(AppDataLifetime, EverythingIsDestroyedAtExit)
{
    // Declared outside the inner block, so the settings, the certificates and the fake outlive the
    // session, and the fake can still be asked about its streams at the end.
    SettingsSandbox settings;
    CaDirectory ca;
    FakeController fake;
    fake.eventStream(ClientTest::path("Status", "GetStatus"));
    fake.eventStream(ClientTest::path("Auth", "GetEvents"));
    ASSERT_TRUE(fake.start());

    QWeakPointer<AppData> weakData;
    QWeakPointer<ClientChannel> weakChannel;
    QWeakPointer<AuthClientService> weakAuth;
    QWeakPointer<StatusClientService> weakStatus;
    QWeakPointer<Common::ServiceManager> weakManager;
    {
        // The strong pointers live only in this block, and shutdown() is not called. Each service
        // is created with appData and registered with its manager, so strong references in both
        // directions would form a cycle, and the weak pointers would stay set after the block.
        auto appData = QSharedPointer<AppData>::create();
        auto auth = QSharedPointer<AuthClientService>::create(appData);
        auto status = QSharedPointer<StatusClientService>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(auth);
        appData->serviceManager().toStrongRef()->registerService(status);
        appData->serviceManager().toStrongRef()->startServices();
        appData->channel()->connectToHost(QString::fromStdString(fake.address()));
        ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
        appData->channel()->restartAsyncStreams();
        ASSERT_TRUE(fake.waitForOpenStreams(ClientTest::path("Status", "GetStatus"), 1));
        // A call through the authenticator, so the credentials have met the services.
        int port = 0;
        (void)status->getUdpPort(port); // the call is what counts, not its answer

        weakData = appData;
        weakChannel = appData->channel();
        weakAuth = auth;
        weakStatus = status;
        weakManager = appData->serviceManager();
    }
    EXPECT_TRUE(weakData.isNull());
    EXPECT_TRUE(weakChannel.isNull()); // its destructor stopped the queue's thread
    EXPECT_TRUE(weakAuth.isNull());
    EXPECT_TRUE(weakStatus.isNull());
    EXPECT_TRUE(weakManager.isNull());
    // Seen from the controller's side: destroying the session must also close the stream, not just
    // free the client's objects.
    EXPECT_TRUE(fake.waitForOpenStreams(ClientTest::path("Status", "GetStatus"), 0));
}
