#pragma once

#include "rpc/clientchannel.h"
#include "state/appdata.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstddef>
#include <memory>
#include <utility>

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

private:
    std::unique_ptr<QObject> m_receiver;
};

} // namespace Veltrane
