// The auto-stow task against the fake controller: what each run reports,
// also with several runs at once, and how it ends with its session.

#include "dialogs/autostowtask.h"
#include "dialogs/pooltask.h"
#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "support/clienttest.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

const std::string autoStowPath = ClientTest::path("Motion", "AutoStow");

// The description travels with the code and is what the task hands on as the message, so the
// expected journals below repeat these texts.
StatusReply reply(StatusCode code, const std::string &text)
{
    StatusReply r;
    r.set_code(code);
    r.set_description(text);
    return r;
}

// What one task reported, received queued on this thread as a panel would.
struct Journal
{
    // The code is formatted as its number: Running with "Moving to stow" is stored as "14 Moving
    // to stow".
    QStringList statuses; // "<code> <message>"
    QStringList errors;
};

// Tasks run on the global thread pool while the test's thread owns the journals. Reports cross
// over as queued calls to context, so a journal is touched by the test's thread alone and needs no
// lock.
class AutoStowTest : public ClientTest
{
protected:
    AutoStowTest()
    {
        motion = addService<MotionClientService>();
        EXPECT_TRUE(connectAndWait());
    }

    // Waits for the pool before the members and the base class go away, so that no task is still
    // running against a fixture that is being destroyed.
    ~AutoStowTest() override { EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000)); }

    // Makes a task for the given data, or for the fixture's own when none is passed, and puts it
    // on the pool. The returned journal fills only while this thread processes events.
    std::shared_ptr<Journal> start(QSharedPointer<AppData> data = QSharedPointer<AppData>())
    {
        // Shared with both lambdas, so a report that arrives late still finds its journal even if
        // the test has dropped its own pointer.
        auto journal = std::make_shared<Journal>();
        auto *task = new AutoStowTask(data ? data : appData);
        QObject::connect(task, &AutoStowTask::statusChanged, &context,
                         [journal](StatusCode code, const QString &message) {
                             journal->statuses << QStringLiteral("%1 %2").arg(code).arg(message);
                         },
                         Qt::QueuedConnection);
        QObject::connect(task, &AutoStowTask::error, &context,
                         [journal](StatusCode code, const QString &message) {
                             journal->errors << QStringLiteral("%1 %2").arg(code).arg(message);
                         },
                         Qt::QueuedConnection);
        // Started after both connections exist, because a fast run could otherwise report before
        // anyone listens. The pointer is not used after this, since a pool deletes an
        // auto-deleting runnable when its run ends.
        QThreadPool::globalInstance()->start(task, 0);
        return journal;
    }

    // Every run ended and what it reported arrived.
    bool settle()
    {
        // The wait comes first: once the pool is idle, everything the tasks reported is already
        // posted to this thread. A run that hangs gives false after 30 seconds.
        if (!QThreadPool::globalInstance()->waitForDone(30000))
            return false;
        // waitForDone() blocks without running an event loop, so the queued reports are delivered
        // here. Checking a journal before this would miss them.
        QCoreApplication::processEvents();
        return true;
    }

    // Receiver of the queued reports. It lives on the test's thread, which decides where the
    // lambdas run, and its destruction cuts their connections.
    QObject context;
    QSharedPointer<MotionClientService> motion;
};

} // namespace

TEST_F(AutoStowTest, RelaysEachStatusAndReportsAFailedEnd)
{
    const struct
    {
        const char *name;
        std::vector<StatusReply> replies;
        // How the call itself ends, separately from the codes in the replies. "refused" ends with
        // OK, yet its last reply carries an error code, so the same text is expected as a status
        // and as an error.
        grpc::Status end;
        QStringList statuses;
        // A failed call keeps its own text for UNAVAILABLE ("8 link lost"), while
        // PERMISSION_DENIED shows the client's wording instead of the "role" sent with it.
        QStringList errors;
    } cases[] = {
        {"stowed",
         {reply(Running, "Moving to stow"), reply(Running, "Inserting pin"), reply(Success, "Stowed")},
         grpc::Status::OK,
         {"14 Moving to stow", "14 Inserting pin", "0 Stowed"},
         {}},
        {"link lost",
         {reply(Running, "Moving to stow")},
         grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"),
         {"14 Moving to stow"},
         {"8 link lost"}},
        {"refused",
         {reply(ErrorNotAllowed, "Servo power is off")},
         grpc::Status::OK,
         {"11 Servo power is off"},
         {"11 Servo power is off"}},
        {"permission",
         {},
         grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"),
         {},
         {"9 Permission Denied!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.streamOnOpen(autoStowPath, c.replies, c.end);
        const std::shared_ptr<Journal> journal = start();
        ASSERT_TRUE(settle());
        EXPECT_EQ(journal->statuses, c.statuses);
        EXPECT_EQ(journal->errors, c.errors);
    }
}

TEST_F(AutoStowTest, WithoutTheServiceNothingHappens)
{
    // The stream is scripted although no call is expected: a run that did call would then leave "0
    // Stowed" in the journal instead of passing unnoticed.
    fake.streamOnOpen(autoStowPath, std::vector<StatusReply>{reply(Success, "Stowed")});
    // A newly created AppData has no motion service registered, unlike the fixture's.
    const std::shared_ptr<Journal> journal = start(QSharedPointer<AppData>::create());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(journal->statuses.isEmpty());
    EXPECT_TRUE(journal->errors.isEmpty());
    EXPECT_EQ(fake.callCount(autoStowPath), 0);
}

TEST_F(AutoStowTest, RunsAtTheSameTimeReportOnlyTheirOwnStream)
{
    fake.eventStreamOnOpen(autoStowPath);
    const std::shared_ptr<Journal> first = start();
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "first only"));
    // The message has to arrive before the second run starts. Otherwise it could reach both
    // streams and "first only" would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return first->statuses.size() == 1; }));

    const std::shared_ptr<Journal> second = start();
    // Both streams must be open before the next push, or the second run could miss "to both".
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 2));
    fake.push(autoStowPath, reply(Running, "to both"));
    fake.push(autoStowPath, reply(Success, "done"));
    // Lets both runs finish. Without it the streams stay open and settle() would wait out its time
    // limit.
    fake.endStreams(autoStowPath);
    ASSERT_TRUE(settle());

    EXPECT_EQ(first->statuses, QStringList({"14 first only", "14 to both", "0 done"}));
    EXPECT_EQ(second->statuses, QStringList({"14 to both", "0 done"}));
    EXPECT_TRUE(first->errors.isEmpty());
    EXPECT_TRUE(second->errors.isEmpty());
}

TEST_F(AutoStowTest, TheClientsShutdownEndsARunningStow)
{
    fake.eventStreamOnOpen(autoStowPath); // never ends by itself
    const std::shared_ptr<Journal> journal = start();
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    appData->shutdown();
    ASSERT_TRUE(settle());
    // One error and no more, whatever its text: the shutdown is reported once, not again for the
    // cancelled call.
    EXPECT_EQ(journal->errors.size(), 1);
}

// A run belongs to the session it was made in, as the downloads do: when
// that ends before the run starts, it never calls; a running call is
// cancelled. A run made outside any session ends when one starts. Each says
// why.
TEST_F(AutoStowTest, ARunEndsWithTheSessionItWasMadeIn)
{
    const struct
    {
        const char *name;
        bool inSession;
        bool started; // on the pool before the end
        // Runs in the middle of a case, either before the task is started or while its stream is
        // open.
        std::function<void()> end;
    } cases[] = {
        {"ended before it started", true, false, [&] { appData->channel()->disconnectFromHost(); }},
        {"ended while it ran", true, true, [&] { appData->channel()->disconnectFromHost(); }},
        {"made outside one, one started", false, true, [&] { appData->channel()->startAsyncStreams(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case leaves the channel disconnected, so the later ones have to connect again.
        if (!appData->channel()->isConnected()) {
            ASSERT_TRUE(connectAndWait());
        }
        if (c.inSession)
            appData->channel()->startAsyncStreams();
        // Being connected is not yet being in a session: that begins with startAsyncStreams(),
        // which the third case leaves for its end step.
        ASSERT_EQ(appData->channel()->inSession(), c.inSession);
        // Clears the previous case's calls, so callCount() below counts this case alone. The
        // stream is scripted again after it.
        fake.reset();
        fake.eventStreamOnOpen(autoStowPath); // never ends by itself
        auto journal = std::make_shared<Journal>();
        // Wired by hand instead of through start(), because the first case needs the task made
        // inside the session but started after it ended.
        auto *task = new AutoStowTask(appData);
        QObject::connect(task, &AutoStowTask::error, &context,
                         [journal](StatusCode code, const QString &message) {
                             journal->errors << QStringLiteral("%1 %2").arg(code).arg(message);
                         },
                         Qt::QueuedConnection);
        if (c.started) {
            QThreadPool::globalInstance()->start(task, 0);
            // The end has to hit a call that is really running, so the case waits until the fake
            // sees the stream.
            ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
        }
        c.end();
        if (!c.started)
            QThreadPool::globalInstance()->start(task, 0);
        ASSERT_TRUE(settle());
        // The cancelled call may close on the fake's side a little later than the task ends, hence
        // a wait for zero open streams and not a plain check.
        EXPECT_TRUE(fake.waitForOpenStreams(autoStowPath, 0));
        EXPECT_EQ(fake.callCount(autoStowPath), c.started ? 1 : 0);
        EXPECT_EQ(journal->errors, QStringList{QStringLiteral("%1 %2").arg(ErrorUnknown).arg(sessionEndedText())});
        appData->channel()->disconnectFromHost();
    }
}
