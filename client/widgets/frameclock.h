#pragma once

#include <QMetaObject>
#include <QtGlobal>

#include <functional>

class QObject;

namespace Veltrane {

// The instruments' repaint ticks. Every receiver of one interval shares one
// clock, so the repaints of a tick land in one paint of the window and one
// flush to the screen, instead of one each at moments of their own.
//
// A clock ticks only after the GUI thread handled something (a status, a
// reply, a key, a timer of another part): whatever its receivers show can
// change only then. It ticks at once, after what woke the thread, unless
// its last tick is less than three quarters of its interval ago; then one
// interval after the last, or with the next thing handled after those
// three quarters, whichever comes first. So it never wakes the thread on
// its own while nothing happens, keeps to the wake-ups of a steady stream,
// and what changed shows within one interval.
namespace FrameClock {

// Calls slot in the context's thread after something was handled, at most
// once in three quarters of intervalMs milliseconds and within intervalMs,
// until the context is destroyed; once soon after the connection.
QMetaObject::Connection connect(int intervalMs, QObject *context, std::function<void()> slot);

// Whether a tick of this interval is due (tests).
bool isRunning(int intervalMs);

// The clock in ms by which the clocks space their ticks: a clock the test
// drives; null, the monotonic clock (tests).
void useClock(std::function<qint64()> nowMs);

} // namespace FrameClock

} // namespace Veltrane
