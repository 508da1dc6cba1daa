#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Veltrane {

// The one way what the controller's streams send (statuses, events) reaches
// a receiver: queued to the GUI thread, and only while the streams run.
// open() when they start, then connect; close() when they stop: a message
// still queued then (sent before the stop, delivered after it) is dropped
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
    void close()
    {
        for (const std::shared_ptr<Closable> &batch : m_batches)
            batch->close();
        m_batches.clear();
        m_receiver.reset();
    }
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

    // The same for a stream of many messages a second, handed over in
    // batches: each to slot, in order, the first after a quiet spell at
    // once, those that come within holdMs of a handover together when that
    // time is over. The GUI thread wakes once a batch, not once a message.
    template <class Sender, class Message, class Slot>
    QMetaObject::Connection connectBatched(const Sender *sender, void (Sender::*signal)(const Message &),
                                           int holdMs, Slot &&slot)
    {
        if (!m_receiver || !sender)
            return QMetaObject::Connection();
        auto batch = std::make_shared<Batch<Message>>(m_receiver.get(), holdMs, std::forward<Slot>(slot));
        m_batches.push_back(batch);
        // On the sender's thread.
        return QObject::connect(
            sender, signal, m_receiver.get(), [batch](const Message &message) { batch->add(message); },
            Qt::DirectConnection);
    }

private:
    class Closable
    {
    public:
        virtual ~Closable() = default;
        virtual void close() = 0;
    };

    // Messages taken on the sender's thread and handed over on the
    // receiver's. Nothing is posted to the receiver once the gate closed it,
    // and the receiver goes only after that.
    template <class Message>
    class Batch final : public Closable, public std::enable_shared_from_this<Batch<Message>>
    {
    public:
        Batch(QObject *receiver, int holdMs, std::function<void(const Message &)> slot)
            : m_receiver(receiver), m_holdMs(holdMs), m_slot(std::move(slot))
        {
        }

        void add(const Message &message)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed)
                return;
            m_pending.push_back(message);
            if (m_handing)
                return;
            m_handing = true;
            QMetaObject::invokeMethod(m_receiver, [batch = this->weak_from_this()] { handOver(batch); },
                                      Qt::QueuedConnection);
        }

        void close() override
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            m_pending.clear();
        }

    private:
        // The receiver's thread: what came meanwhile, then a hold.
        static void handOver(const std::weak_ptr<Batch> &weak)
        {
            const std::shared_ptr<Batch> batch = weak.lock();
            if (!batch)
                return;
            std::vector<Message> taken;
            {
                std::lock_guard<std::mutex> lock(batch->m_mutex);
                taken.swap(batch->m_pending);
                if (taken.empty())
                    batch->m_handing = false;
            }
            if (taken.empty())
                return;
            for (const Message &message : taken) {
                // A message may end the streams, and the rest is dropped.
                if (batch->closed())
                    return;
                batch->m_slot(message);
            }
            if (!batch->closed())
                QTimer::singleShot(batch->m_holdMs, batch->m_receiver, [weak] { handOver(weak); });
        }

        bool closed() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_closed;
        }

        QObject *const m_receiver;
        const int m_holdMs;
        const std::function<void(const Message &)> m_slot;
        mutable std::mutex m_mutex;
        std::vector<Message> m_pending; // under m_mutex
        bool m_handing = false;         // a handover or a hold is under way; under m_mutex
        bool m_closed = false;          // under m_mutex
    };

    std::unique_ptr<QObject> m_receiver;
    std::vector<std::shared_ptr<Closable>> m_batches;
};

} // namespace Veltrane
