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
