#include "widgets/frameclock.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace Veltrane {

namespace {

// One timer per interval, with the count of its receivers; owned by the
// application object.
class Ticker : public QTimer
{
public:
    using QTimer::QTimer;
    int receivers = 0;
};

QHash<int, QPointer<Ticker>> &tickers()
{
    static QHash<int, QPointer<Ticker>> all;
    return all;
}

} // namespace

QMetaObject::Connection FrameClock::connect(int intervalMs, QObject *context, std::function<void()> slot)
{
    if (!context || !slot)
        return QMetaObject::Connection();
    QPointer<Ticker> &ticker = tickers()[intervalMs];
    if (!ticker) {
        ticker = new Ticker(QCoreApplication::instance());
        ticker->setInterval(intervalMs);
    }
    ++ticker->receivers;
    if (!ticker->isActive())
        ticker->start();
    QObject::connect(context, &QObject::destroyed, ticker, [t = ticker.data()] {
        // Stopped, not deleted: this runs in a call on the ticker.
        if (--t->receivers <= 0) {
            t->receivers = 0;
            t->stop();
        }
    });
    return QObject::connect(ticker, &QTimer::timeout, context, std::move(slot));
}

bool FrameClock::isRunning(int intervalMs)
{
    const QPointer<Ticker> ticker = tickers().value(intervalMs);
    return ticker && ticker->isActive();
}

} // namespace Veltrane
