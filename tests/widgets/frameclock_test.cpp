#include "widgets/frameclock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QtTest/QTest>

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

} // namespace

TEST(FrameClock, ReceiversOfOneIntervalTickInOneTimerEventUntilTheyAreGone)
{
    // An interval of its own: the timers are the process's.
    constexpr int Interval = 7;
    TimerEvents events;
    struct Receiver
    {
        std::unique_ptr<QObject> context = std::make_unique<QObject>();
        std::vector<int> ticks; // the timer event of each call
    };
    Receiver receivers[3];
    for (Receiver &r : receivers)
        FrameClock::connect(Interval, r.context.get(), [&r, &events] { r.ticks.push_back(events.count); });
    EXPECT_TRUE(FrameClock::isRunning(Interval));

    ASSERT_TRUE(QTest::qWaitFor([&] { return receivers[0].ticks.size() >= 5; }, 5000));
    // Called together: by one timer event at each tick.
    for (const Receiver &r : receivers) {
        ASSERT_GE(r.ticks.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(r.ticks[i], receivers[0].ticks[i]) << i;
    }

    // One gone: the others go on, it is called no more.
    receivers[1].context.reset();
    const size_t called = receivers[1].ticks.size();
    const size_t before = receivers[0].ticks.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivers[0].ticks.size() >= before + 3; }, 5000));
    EXPECT_EQ(receivers[1].ticks.size(), called);
    EXPECT_TRUE(FrameClock::isRunning(Interval));

    // All gone: the timer stops; a new receiver starts it again.
    receivers[0].context.reset();
    receivers[2].context.reset();
    EXPECT_FALSE(FrameClock::isRunning(Interval));
    QObject again;
    int calls = 0;
    FrameClock::connect(Interval, &again, [&calls] { ++calls; });
    EXPECT_TRUE(FrameClock::isRunning(Interval));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls >= 2; }, 5000));
}
