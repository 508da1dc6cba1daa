#include "widgets/frameclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace Veltrane {

namespace {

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
        connect(this, &QTimer::timeout, this, [this] { m_last.start(); });
    }

    // Something was handled: a tick at once when the last one is at least
    // the spacing ago (also one that waits: it comes now, in this wake-up),
    // else one an interval after the last.
    void due()
    {
        if (receivers <= 0)
            return;
        const qint64 since = m_last.isValid() ? m_last.elapsed() : m_interval;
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
    QElapsedTimer m_last; // the last tick
};

QHash<int, QPointer<Ticker>> &tickers()
{
    static QHash<int, QPointer<Ticker>> all;
    return all;
}

// Sees every event the GUI thread handles. The clocks' own ticks and the
// paints they cause change nothing of what the receivers show.
class Handled : public QObject
{
public:
    explicit Handled(QCoreApplication *application) : QObject(application) { application->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return false;
        case QEvent::Timer:
            if (dynamic_cast<Ticker *>(watched))
                return false;
            break;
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
    static QPointer<Handled> handled;
    if (!handled)
        handled = new Handled(application);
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

bool FrameClock::isRunning(int intervalMs)
{
    const QPointer<Ticker> ticker = tickers().value(intervalMs);
    return ticker && ticker->isActive();
}

} // namespace Veltrane
