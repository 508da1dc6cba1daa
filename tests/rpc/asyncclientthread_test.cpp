/*
 * Checks the thread that serves a gRPC completion queue, without any network: a grpc::Alarm puts a
 * tag on the queue when it is due or cancelled. For a successful completion the thread runs the
 * tag's action, for a failed one only its release step. Most tests call stop() right after setting
 * the alarms, so their checks hold only if stop() drains the queue and waits for the thread. The
 * queue holds plain pointers, so tags and alarms have to live until then.
 */
#include "rpc/asyncclientthread.h"
#include "rpc/completiontag.h"

#include <gtest/gtest.h>

#include <grpcpp/alarm.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using Veltrane::Grpc::AsyncClientThread;
using Veltrane::Grpc::CompletionTag;

namespace {

gpr_timespec now()
{
    return gpr_now(GPR_CLOCK_REALTIME);
}

gpr_timespec inSeconds(int seconds)
{
    return gpr_time_add(now(), gpr_time_from_seconds(seconds, GPR_TIMESPAN));
}

} // namespace

TEST(AsyncClientThread, StopBeforeStartAndTwiceReturns)
{
    AsyncClientThread never;
    // Without a start there is no running thread to wait for, and stop() must still return, twice.
    never.stop();
    never.stop();

    AsyncClientThread started;
    started.start();
    started.stop();
    started.stop();
    EXPECT_TRUE(started.isFinished());
}

TEST(AsyncClientThread, RunsActionsOnItsThreadAndDrainsBeforeStopReturns)
{
    AsyncClientThread thread;
    thread.start();

    constexpr int count = 50;
    std::atomic<int> ran{0};
    std::atomic<int> onOtherThread{0};
    std::vector<std::unique_ptr<CompletionTag>> tags;
    std::vector<std::unique_ptr<grpc::Alarm>> alarms;
    for (int i = 0; i < count; ++i) {
        tags.emplace_back(new CompletionTag([&] {
            // The object under test is itself the QThread, so its address identifies the thread
            // that runs the action.
            if (QThread::currentThread() != &thread)
                ++onOtherThread;
            ++ran;
        }));
        alarms.emplace_back(new grpc::Alarm);
        alarms.back()->Set(thread.queue(), now(), tags.back().get());
    }
    // Nothing waits for the alarms before this call, so a count of 50 afterwards shows that stop()
    // lets the queued completions run.
    thread.stop();
    EXPECT_EQ(ran.load(), count);
    EXPECT_EQ(onOtherThread.load(), 0);
}

TEST(AsyncClientThread, FailedCompletionRunsNoActionButReleases)
{
    AsyncClientThread thread;
    thread.start();

    std::atomic<bool> ran{false};
    std::atomic<int> released{0};
    // The second function is the release step. It may return an owner for the thread to drop; here
    // it returns none and just counts.
    CompletionTag tag([&] { ran = true; },
                      [&] {
                          ++released;
                          return std::shared_ptr<void>();
                      });
    grpc::Alarm alarm;
    // Due in a minute, so it cannot fire by itself before it is cancelled.
    alarm.Set(thread.queue(), inSeconds(60), &tag);
    alarm.Cancel(); // completes with ok == false
    thread.stop();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(released.load(), 1);
}

TEST(AsyncClientThread, NullTagIsIgnored)
{
    AsyncClientThread thread;
    thread.start();
    grpc::Alarm alarm;
    alarm.Set(thread.queue(), now(), nullptr);
    std::atomic<bool> ran{false};
    CompletionTag tag([&] { ran = true; });
    grpc::Alarm second;
    // An ordinary tag beside the null one shows that the queue is still served.
    second.Set(thread.queue(), now(), &tag);
    thread.stop();
    EXPECT_TRUE(ran.load());
}

TEST(AsyncClientThread, ReleasedObjectIsDroppedAfterTheCompletion)
{
    // A tag may hand back the object that owns it; the thread drops it only
    // after the tag is done with, so this must run clean under ASan.
    struct Owner
    {
        std::shared_ptr<Owner> self;
        std::unique_ptr<CompletionTag> tag;
    };
    std::weak_ptr<Owner> watch;
    AsyncClientThread thread;
    thread.start();
    grpc::Alarm alarm;
    {
        auto owner = std::make_shared<Owner>();
        Owner *raw = owner.get();
        // Captures a raw pointer on purpose: a shared one would make the owner hold itself through
        // its tag as well, and moving self out would not break that cycle.
        owner->tag.reset(new CompletionTag([] {}, [raw] { return std::move(raw->self); }));
        // The owner now keeps itself alive. Once the block ends this is the last strong reference,
        // and the release step moves it out to the thread.
        owner->self = owner;
        watch = owner;
        alarm.Set(thread.queue(), now(), owner->tag.get());
    }
    thread.stop();
    EXPECT_TRUE(watch.expired());
}

TEST(AsyncClientThread, StartedButNotYetLoopingStillStopsCleanly)
{
    // Repeated because the outcome depends on timing: stop() may come before or after the thread
    // has entered its loop.
    for (int i = 0; i < 20; ++i) {
        AsyncClientThread thread;
        std::atomic<bool> ran{false};
        CompletionTag tag([&] { ran = true; });
        grpc::Alarm alarm;
        alarm.Set(thread.queue(), now(), &tag);
        thread.start();
        thread.stop(); // may race with the loop's start
        EXPECT_TRUE(thread.isFinished());
    }
}
