#pragma once

#include <QMetaObject>

#include <functional>

class QObject;

namespace Veltrane {

// The instruments' repaint ticks. Every receiver of one interval shares one
// timer, so the repaints of a tick land in one paint of the window and one
// flush to the screen, instead of one each at moments of their own. The
// timer runs while any receiver of its interval lives.
namespace FrameClock {

// Calls slot in the context's thread every intervalMs milliseconds until the
// context is destroyed.
QMetaObject::Connection connect(int intervalMs, QObject *context, std::function<void()> slot);

// Whether a timer of this interval is running (tests).
bool isRunning(int intervalMs);

} // namespace FrameClock

} // namespace Veltrane
