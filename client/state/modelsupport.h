#pragma once

#include "rpc/clientchannel.h"
#include "state/appdata.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Veltrane {

// Left and vertically centred (129): the list models' cell alignment.
constexpr int AlignLeftVCenter = Qt::AlignLeft | Qt::AlignVCenter;

// headers[section] for the horizontal header in the display role; an empty
// value for any other orientation, role or section.
template <std::size_t N>
QVariant horizontalHeader(const char *const (&headers)[N], int section,
                          Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= static_cast<int>(N))
        return QVariant();
    return QString::fromUtf8(headers[section]);
}

// The service T registered under T::serviceId(); null when there is none.
template <class T>
QSharedPointer<T> findService(const AppData *appData)
{
    return appData ? appData->getService<T>(T::serviceId()) : QSharedPointer<T>();
}

// Connects the client channel's stream start and stop to the model's slots
// of the same names; false when there is no channel.
template <class Model>
bool followStreams(const AppData *appData, Model *model)
{
    const QSharedPointer<ClientChannel> channel =
        appData ? appData->channel() : QSharedPointer<ClientChannel>();
    if (!channel)
        return false;
    QObject::connect(channel.data(), &ClientChannel::onStreamsStarted, model,
                     &Model::onStreamsStarted);
    QObject::connect(channel.data(), &ClientChannel::onStreamsStopped, model,
                     &Model::onStreamsStopped);
    return true;
}

// A model's connections to its service's signals: made when the streams
// start, dropped when they stop (or with the model). Dropping the old set
// before making a new one keeps a model from being connected twice.
class ServiceConnections
{
public:
    ServiceConnections() = default;
    ServiceConnections(const ServiceConnections &) = delete;
    ServiceConnections &operator=(const ServiceConnections &) = delete;
    ~ServiceConnections() { disconnectAll(); }

    ServiceConnections &operator<<(const QMetaObject::Connection &connection)
    {
        m_connections.append(connection);
        return *this;
    }

    void disconnectAll()
    {
        for (const QMetaObject::Connection &connection : qAsConst(m_connections))
            QObject::disconnect(connection);
        m_connections.clear();
    }

private:
    QVector<QMetaObject::Connection> m_connections;
};

// The one way a stream's messages reach a model: queued to the GUI thread,
// and only while the streams run. open() when they start, close() when they
// have stopped: a message still queued then (sent before the stop, delivered
// after it) is dropped with the receiver it was queued for, so that nothing
// of an ended stream shows as the controller's now.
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
