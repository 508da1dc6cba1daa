#include "widgets/frameclock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Veltrane;

namespace {

// An interval of its own: the clocks are the process's.
constexpr int Interval = 40;
constexpr int Spacing = Interval * 3 / 4;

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

// The time by which the clocks space their ticks, set by the test: it moves
// only when the test moves it, however the machine runs.
struct DrivenClock
{
    DrivenClock() { FrameClock::useClock([this] { return now; }); }
    ~DrivenClock() { FrameClock::useClock(nullptr); }
    // Far beyond the last run's ticks (the clocks outlive a test).
    qint64 now = (start += 1000000);
    static inline qint64 start = 0;
};

// What happened, in order: "tick" for a tick of the first receiver, "m<ms>"
// when a marker started with it timed out.
using Log = std::vector<std::string>;

// Something for the GUI thread to handle, as a status or a key is. Handling
// it starts markers, precise timers that time out in the order of their
// deadlines with the clocks' own: a tick that comes before a marker of d ms
// started here came within d ms of the event; one after a marker of 0 ms
// waited. (A marker is itself something handled.)
class Handled : public QObject
{
public:
    explicit Handled(Log &log) : m_log(log) {}

    void post(std::vector<int> markersMs)
    {
        QCoreApplication::postEvent(this, new Event(std::move(markersMs)));
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        for (const int ms : static_cast<Event *>(event)->markersMs) {
            auto *marker = new QTimer(this);
            marker->setSingleShot(true);
            marker->setTimerType(Qt::PreciseTimer);
            QObject::connect(marker, &QTimer::timeout, this, [this, ms, marker] {
                m_log.push_back("m" + std::to_string(ms));
                marker->deleteLater();
            });
            marker->start(ms);
        }
        return true;
    }

private:
    struct Event : QEvent
    {
        explicit Event(std::vector<int> ms) : QEvent(QEvent::User), markersMs(std::move(ms)) {}
        const std::vector<int> markersMs;
    };

    Log &m_log;
};

struct Receiver
{
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::vector<int> ticks; // the timer event of each call
};

// Runs the event loop until the log holds count entries and the clock has
// nothing due (at most 5 s).
void settle(const Log &log, size_t count)
{
    (void)QTest::qWaitFor([&] { return log.size() >= count && !FrameClock::isRunning(Interval); }, 5000);
}

} // namespace

// One tick for all receivers of an interval, after what the thread
// handled: at once when the last tick is three quarters of the interval
// ago, else when the interval is over; nothing while nothing is handled.
TEST(FrameClock, ReceiversTickTogetherAfterWhatTheThreadHandledAndNotOnTheirOwn)
{
    DrivenClock clock;
    TimerEvents events;
    Log log;
    Handled handled(log);
    Receiver receivers[3];
    // The first repaints a window at each tick, as the instruments do: the
    // paints are nothing handled.
    auto *window = new QWidget;
    receivers[0].context.reset(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (Receiver &r : receivers) {
        FrameClock::connect(Interval, r.context.get(), [&r, &events, &log, window, first = &r == &receivers[0]] {
            r.ticks.push_back(events.count);
            if (!first)
                return;
            log.push_back("tick");
            window->update();
        });
    }

    // Once soon after the connection.
    settle(log, 1);
    ASSERT_EQ(log, Log{"tick"});
    // Nothing handled (qWait only sleeps and looks): no tick, no timer.
    QTest::qWait(5 * Interval);
    EXPECT_EQ(log, Log{"tick"});
    EXPECT_FALSE(FrameClock::isRunning(Interval));

    // Something handled so long after the last tick: a tick at once, before
    // a marker of 0 ms; else one that waits for the interval to be over.
    // The marker, handled in turn, brings one more tick after it.
    struct Case
    {
        int since; // ms of the clock since the last tick
        bool atOnce;
    };
    for (const Case c : {Case{Spacing, true}, Case{0, false}, Case{10, false}, Case{Spacing - 1, false},
                         Case{3 * Interval, true}}) {
        SCOPED_TRACE(c.since);
        log.clear();
        clock.now += c.since;
        if (c.atOnce) {
            handled.post({0});
            settle(log, 3);
            ASSERT_EQ(log, (Log{"tick", "m0", "tick"}));
        } else {
            const int rest = Interval - c.since;
            handled.post({0, rest});
            settle(log, 4);
            ASSERT_EQ(log, (Log{"m0", "tick", "m" + std::to_string(rest), "tick"}));
        }
    }

    // Many things handled while a tick waits: that one tick.
    log.clear();
    clock.now += 1;
    for (int i = 0; i < 5; ++i)
        handled.post({});
    handled.post({2 * Interval});
    settle(log, 3);
    ASSERT_EQ(log, (Log{"tick", "m" + std::to_string(2 * Interval), "tick"}));

    // Called together: by one timer event at each tick.
    for (const Receiver &r : receivers)
        EXPECT_EQ(r.ticks, receivers[0].ticks);

    // One gone: the others go on, it is called no more.
    receivers[1].context.reset();
    const size_t called = receivers[1].ticks.size();
    const size_t before = receivers[0].ticks.size();
    clock.now += Interval;
    handled.post({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivers[0].ticks.size() == before + 1; }, 5000));
    EXPECT_EQ(receivers[1].ticks.size(), called);
    EXPECT_EQ(receivers[2].ticks, receivers[0].ticks);

    // All gone: nothing ticks; a new receiver gets its first tick.
    receivers[0].context.reset();
    receivers[2].context.reset();
    clock.now += Interval;
    handled.post({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(FrameClock::isRunning(Interval));
    QObject again;
    int calls = 0;
    FrameClock::connect(Interval, &again, [&calls] { ++calls; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
}
