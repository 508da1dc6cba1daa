#pragma once

// Finding and waiting for the application's top-level windows in widget
// tests, and typing into them.

#include "support/clienttest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWidget>
#include <QWheelEvent>
#include <QWindow>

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

// Shows window and makes it the active one, as a click into it would.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

inline bool giveFocus(QWidget *widget)
{
    widget->setFocus();
    return waitUntil([widget] { return widget->hasFocus(); });
}

// A key event through window as the platform delivers it: to the window
// first, then to its focused widget.
inline void sendKey(QWidget *window, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(window->windowHandle(), &event);
}

// The key held down in window: a press, auto-repeated presses, a release.
inline void holdKey(QWidget *window, Qt::Key key, int repeats = 3)
{
    sendKey(window, QEvent::KeyPress, key);
    for (int i = 0; i < repeats; ++i)
        sendKey(window, QEvent::KeyPress, key, true);
    sendKey(window, QEvent::KeyRelease, key);
}

// The text view shows in the cell at index: its delegate's text for the
// model's value.
inline QString shownText(const QAbstractItemView *view, const QModelIndex &index)
{
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(view->itemDelegate(index));
    return delegate ? delegate->displayText(index.data(), view->locale()) : index.data().toString();
}

// Picks row of box as the operator does: opens its list and presses Enter
// on the entry. False when the list did not open or close.
inline bool pickInList(QComboBox *box, int row)
{
    box->showPopup();
    QAbstractItemView *list = box->view();
    if (!waitUntil([list] { return list->isVisible(); }))
        return false;
    list->setCurrentIndex(box->model()->index(row, box->modelColumn(), box->rootModelIndex()));
    QTest::keyClick(list, Qt::Key_Return);
    return waitUntil([list] { return !list->isVisible(); });
}

// Steps through a closed box by key and wheel as a held arrow key and a
// wheel turn do: Down with auto-repeats, Up, End, a letter, wheel turns.
inline void stepClosedBox(QComboBox *box, const QString &letter)
{
    box->setFocus();
    holdKey(box->window(), Qt::Key_Down);
    holdKey(box->window(), Qt::Key_Up);
    holdKey(box->window(), Qt::Key_End, 0);
    QTest::keyClicks(box, letter);
    for (const int steps : {-1, -1, 1}) {
        const QPoint at = box->rect().center();
        QWheelEvent wheel(QPointF(at), QPointF(box->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    }
}

} // namespace Test
} // namespace Veltrane
