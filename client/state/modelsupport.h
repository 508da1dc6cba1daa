#pragma once

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/streamgate.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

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

// For a receiver that reads nothing when the streams start: connect(gate)
// makes the gate's connections while the channel is connected (at once when
// it is), before the streams start, so that nothing the streams send at
// their start is lost; each stop of the streams drops what they queued and
// connects anew for the next run; the link's end closes the gate. A
// receiver that reads at the start opens its gate itself, before it reads.
template <class Connect>
void connectWhileStreamsRun(StreamGate &gate, const AppData *appData, QObject *context, Connect connect)
{
    const QSharedPointer<ClientChannel> channel =
        appData ? appData->channel() : QSharedPointer<ClientChannel>();
    if (!channel)
        return;
    const auto open = [&gate, connect] {
        gate.open();
        connect(gate);
    };
    QObject::connect(channel.data(), &ClientChannel::onConnected, context, open);
    QObject::connect(channel.data(), &ClientChannel::onStreamsStopped, context, [&gate, open] {
        if (gate.isOpen())
            open();
    });
    QObject::connect(channel.data(), &ClientChannel::onDisconnected, context, [&gate] { gate.close(); });
    if (channel->isConnected())
        open();
}

} // namespace Veltrane
