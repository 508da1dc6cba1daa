/*
 * Turns scope requests into gRPC calls and the controller's two server streams into Qt signals.
 * Each public method builds a request, passes it with a stub method to call or readList, and
 * copies the answer into the caller's references from a lambda. The constructor adds the streams,
 * whose messages reach onEvent for state changes and onData for samples, and the destructor ends
 * them. The class keeps no copy of the scope's state, so callers either ask again or follow the
 * signals.
 */
#include "services/scopeclientservice.h"

#include "services/channelnames.h"

namespace Veltrane {

namespace Scope = Norvastile::Proto::Scope;
using Grpc::ReplyStatus;

ScopeClientService::ScopeClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Scope Client Service"), appData, parent)
{
    // The text must match the type as spelled in the onData slot, because Qt looks up the argument
    // types of queued calls by that name.
    qRegisterMetaType<Scope::GetDataReply>("Veltrane::Norvastile::Proto::Scope::GetDataReply");

    // Started in this order, and stopped in it too.
    addStream<Scope::EventRequest, Scope::Event>(
        QStringLiteral("Scope Event"), &Stub::AsyncGetEvents,
        [this](const Scope::Event &event) { onEvent(event); });
    addStream<Scope::GetDataRequest, Scope::GetDataReply>(
        QStringLiteral("Scope Data"), &Stub::AsyncGetData,
        [this](const Scope::GetDataReply &data) { onData(data); });
}

ScopeClientService::~ScopeClientService()
{
    // Both stream lambdas hold this and call its members, so the streams have to end before
    // destruction moves on to the base class.
    stopStreams();
}

Core::Status ScopeClientService::StartScope()
{
    return call(&Stub::Start, Scope::StartRequest(), ReplyStatus::CodeOnly);
}

Core::Status ScopeClientService::StopScope()
{
    return call(&Stub::Stop, Scope::StopRequest(), ReplyStatus::CodeOnly);
}

Core::Status ScopeClientService::setActiveChannel(int id)
{
    Scope::SetActiveChannelRequest request;
    request.set_id(id);
    return call(&Stub::SetActiveChannel, request, ReplyStatus::CodeOnly);
}

Core::Status ScopeClientService::isRunning(bool &running)
{
    // running is written only in the lambda and otherwise keeps the caller's value, so check the
    // status before using it.
    return call(&Stub::IsRunning, Scope::IsRunningRequest(), ReplyStatus::CodeOnly,
                [&running](const Scope::IsRunningReply &reply) { running = reply.running(); });
}

Core::Status ScopeClientService::getActiveChannel(int &id, QString &name)
{
    return call(&Stub::GetActiveChannel, Scope::GetActiveChannelRequest(), ReplyStatus::CodeOnly,
                [&](const Scope::GetActiveChannelReply &reply) {
                    id = reply.id();
                    name = QString::fromStdString(reply.name());
                });
}

Core::Status ScopeClientService::getChannels(QVector<QString> &names)
{
    return readList(&Stub::GetChannels, Scope::GetChannelsRequest(),
                    [&names](const Scope::GetChannelsReply &reply) {
                        insertChannelName(names, reply.id(), QString::fromStdString(reply.name()));
                    });
}

void ScopeClientService::onEvent(const Scope::Event &event)
{
    switch (event.type()) {
    case Scope::Event::Started:
        emit onRunningChanged(true);
        break;
    case Scope::Event::Stopped:
        emit onRunningChanged(false);
        break;
    case Scope::Event::ChannelChanged:
        // Without the payload: channel 0.
        emit onChannelChanged(event.activechannel().id());
        break;
    default:
        break;
    }
}

// One reply can carry several traces: entries 0 and 3 give two signals, in the order sent. Each
// block is copied out of the message into its own vector, and an entry without samples gives an
// empty one.
void ScopeClientService::onData(const Scope::GetDataReply &data)
{
    // Every trace number goes out; the model drops those it has no trace for.
    for (const Scope::ChannelData &entry : data.channel())
        emit onChannelData(entry.id(),
                           QVector<double>(entry.samples().begin(), entry.samples().end()));
}

} // namespace Veltrane
