#pragma once

#include "rpc/clientchannel.h"
#include "state/appdata.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstddef>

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

} // namespace Veltrane
