#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QSharedPointer>
#include <QThread>

namespace Veltrane {

// Lets go of a reference that a task on the thread pool holds (the
// application data, a client service), on the thread of the application
// object, where those are made and destroyed: a task may hold the last
// reference when the client shuts down. AppData::shutdown() waits for the
// tasks and lets go of what they handed back.
template <class T>
void releaseOnGuiThread(QSharedPointer<T> &ref)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!ref || !app || QThread::currentThread() == app->thread()) {
        ref.reset();
        return;
    }
    QSharedPointer<T> held;
    held.swap(ref);
    QMetaObject::invokeMethod(
        app, [held = std::move(held)]() mutable { held.reset(); }, Qt::QueuedConnection);
}

} // namespace Veltrane
