#include "widgets/frameclock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

namespace Veltrane {

namespace {

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::function<qint64()> &clock()
{
    static std::function<qint64()> now = monotonicMs;
    return now;
}

// One clock per interval, with the count of its receivers; owned by the
// application object.
class Ticker : public QTimer
{
public:
    explicit Ticker(int intervalMs, QObject *parent)
        : QTimer(parent), m_interval(intervalMs), m_spacing(intervalMs * 3 / 4)
    {
        setSingleShot(true);
        setTimerType(Qt::PreciseTimer);
        connect(this, &QTimer::timeout, this, [this] { m_last = clock()(); });
    }

    // Something was handled: a tick at once when the last one is at least
    // the spacing ago (also one that waits: it comes now, in this wake-up),
    // else one an interval after the last.
    void due()
    {
        if (receivers <= 0)
            return;
        const qint64 since = m_last ? clock()() - *m_last : m_interval;
        if (since >= m_spacing) {
            if (!isActive() || remainingTime() > 0)
                start(0);
        } else if (!isActive()) {
            start(static_cast<int>(m_interval - since));
        }
    }

    int receivers = 0;

private:
    const int m_interval;
    const int m_spacing;
    std::optional<qint64> m_last; // the clock at the last tick
};

QHash<int, QPointer<Ticker>> &tickers()
{
    static QHash<int, QPointer<Ticker>> all;
    return all;
}

// The application's event filter through which the clocks learn that the
// GUI thread handled something. The paints that ticks cause change nothing
// of what the receivers show, and are passed over; a clock's own tick finds
// it still running, and starts nothing.
class HandledEventWatch : public QObject
{
public:
    explicit HandledEventWatch(QCoreApplication *application) : QObject(application)
    {
        application->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return false;
        default:
            break;
        }
        for (const QPointer<Ticker> &ticker : qAsConst(tickers())) {
            if (ticker)
                ticker->due();
        }
        return false;
    }
};

} // namespace

QMetaObject::Connection FrameClock::connect(int intervalMs, QObject *context, std::function<void()> slot)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!context || !slot || !application)
        return QMetaObject::Connection();
    static QPointer<HandledEventWatch> watch;
    if (!watch)
        watch = new HandledEventWatch(application);
    QPointer<Ticker> &ticker = tickers()[intervalMs];
    if (!ticker)
        ticker = new Ticker(intervalMs, application);
    ++ticker->receivers;
    QObject::connect(context, &QObject::destroyed, ticker, [t = ticker.data()] {
        // Stopped, not deleted: this runs in a call on the ticker.
        if (--t->receivers <= 0) {
            t->receivers = 0;
            t->stop();
        }
    });
    const QMetaObject::Connection connection = QObject::connect(ticker, &QTimer::timeout, context, std::move(slot));
    ticker->due();
    return connection;
}

void FrameClock::useClock(std::function<qint64()> nowMs)
{
    clock() = nowMs ? std::move(nowMs) : monotonicMs;
}

bool FrameClock::isRunning(int intervalMs)
{
    const QPointer<Ticker> ticker = tickers().value(intervalMs);
    return ticker && ticker->isActive();
}

} // namespace Veltrane
