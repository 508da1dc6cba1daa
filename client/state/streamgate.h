#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <utility>

namespace Veltrane {

// The one way what the controller's event streams send reaches a receiver
// (the statuses come through StatusBatch, on the same rule): queued to the
// GUI thread, and only while the streams run.
// open() before they start (or as they start), then connect; open() again
// or close() when they stop: a message still queued then (sent before the stop, delivered after it) is dropped
// with the receiver it was queued for, so that nothing of an ended stream
// shows as the controller's now. Connections last until the next open() or
// close(): a receiver makes them again after each open().
class StreamGate
{
public:
    StreamGate() = default;
    StreamGate(const StreamGate &) = delete;
    StreamGate &operator=(const StreamGate &) = delete;
    ~StreamGate() { close(); }

    // A new receiver; what the old one had queued is dropped.
    void open()
    {
        close();
        m_receiver = std::make_unique<QObject>();
    }
    void close() { m_receiver.reset(); }
    bool isOpen() const { return bool(m_receiver); }

    // Connects the signal, queued, to slot through the open gate; nothing
    // when it is closed.
    template <class Sender, class Signal, class Slot>
    QMetaObject::Connection connect(const Sender *sender, Signal signal, Slot &&slot)
    {
        if (!m_receiver || !sender)
            return QMetaObject::Connection();
        return QObject::connect(sender, signal, m_receiver.get(), std::forward<Slot>(slot),
                                Qt::QueuedConnection);
    }

    // The same for a member function of receiver, which must outlive the
    // gate's connections (the gate is its member, or its private's).
    template <class Sender, class Signal, class Receiver, class Object, class... Args>
    QMetaObject::Connection connect(const Sender *sender, Signal signal, Receiver *receiver,
                                    void (Object::*slot)(Args...))
    {
        return connect(sender, signal,
                       [receiver, slot](Args... args) { (receiver->*slot)(std::forward<Args>(args)...); });
    }

private:
    std::unique_ptr<QObject> m_receiver;
};

} // namespace Veltrane
