#pragma once

// Finding and waiting for the application's top-level windows in widget tests.

#include "support/clienttest.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace Veltrane {
namespace Test {

// The visible window of type T (the first one the application lists), or null.
template <class T>
T *visibleWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Waits for a visible window of type T other than previous (which may have
// gone meanwhile).
template <class T>
T *waitForWindow(const QPointer<T> &previous = QPointer<T>(), int timeoutMs = 15000)
{
    T *found = nullptr;
    const bool hadPrevious = !previous.isNull();
    auto fresh = [&] { return found && (!hadPrevious || previous.isNull() || found != previous.data()); };
    waitUntil([&] {
        found = visibleWindow<T>();
        return fresh();
    }, timeoutMs);
    return fresh() ? found : nullptr;
}

// Deletes every top-level window (those a failed test left open too) and
// what waits for deletion.
inline void deleteAllWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows.append(widget);
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class T>
int visibleWindowCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<T *>(widget) && widget->isVisible())
            ++count;
    }
    return count;
}

} // namespace Test
} // namespace Veltrane
