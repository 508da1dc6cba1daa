#include "widgets/frameclock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QtTest/QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Veltrane;

namespace {

// Counts the timer events the application delivers.
class TimerEvents : public QObject
{
public:
    TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
    int count = 0;
};

struct Receiver
{
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::vector<int> ticks;     // the timer event of each call
    std::vector<qint64> times;  // ms of the test's clock
};

// Something for the GUI thread to handle, as a status or a key is.
void handleSomething()
{
    static QObject target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
}

} // namespace

// One tick for all receivers of an interval, after what the thread
// handled, at most one in three quarters of the interval; nothing while
// nothing is handled.
TEST(FrameClock, ReceiversTickTogetherAfterWhatTheThreadHandledAndNotOnTheirOwn)
{
    // An interval of its own: the clocks are the process's.
    constexpr int Interval = 40;
    TimerEvents events;
    QElapsedTimer clock;
    clock.start();
    Receiver receivers[3];
    for (Receiver &r : receivers)
        FrameClock::connect(Interval, r.context.get(), [&r, &events, &clock] {
            r.ticks.push_back(events.count);
            r.times.push_back(clock.elapsed());
        });

    // Once soon after the connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivers[2].ticks.size() == 1; }, 5000));
    // Nothing handled (qWait only sleeps and looks): no tick, no timer.
    QTest::qWait(5 * Interval);
    EXPECT_EQ(receivers[0].ticks.size(), 1u);
    EXPECT_FALSE(FrameClock::isRunning(Interval));

    // Something every 5 ms for a while: ticks at most every 30 ms, and at
    // least as often as the interval allows on a busy machine.
    const qint64 from = clock.elapsed();
    while (clock.elapsed() < from + 20 * Interval) {
        handleSomething();
        QTest::qWait(5);
    }
    const std::vector<qint64> &times = receivers[0].times;
    ASSERT_GE(times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], Interval * 3 / 4 - 1) << i;
    // Called together: by one timer event at each tick.
    for (const Receiver &r : receivers)
        EXPECT_EQ(r.ticks, receivers[0].ticks);

    // Quiet again: one tick at most for what came last, then none.
    QTest::qWait(2 * Interval);
    const size_t settled = times.size();
    QTest::qWait(5 * Interval);
    EXPECT_EQ(times.size(), settled);
    EXPECT_FALSE(FrameClock::isRunning(Interval));

    // A single event after the quiet: a tick at once, not an interval later.
    const qint64 handled = clock.elapsed();
    handleSomething();
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() == settled + 1; }, 5000));
    EXPECT_LT(times.back() - handled, Interval / 2);

    // One gone: the others go on, it is called no more.
    receivers[1].context.reset();
    const size_t called = receivers[1].ticks.size();
    const size_t before = times.size();
    handleSomething();
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() == before + 1; }, 5000));
    EXPECT_EQ(receivers[1].ticks.size(), called);

    // All gone: nothing ticks; a new receiver gets its first tick.
    receivers[0].context.reset();
    receivers[2].context.reset();
    handleSomething();
    QCoreApplication::processEvents();
    EXPECT_FALSE(FrameClock::isRunning(Interval));
    QObject again;
    int calls = 0;
    FrameClock::connect(Interval, &again, [&calls] { ++calls; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
}
