/*
 * Drives the controller's scope recorder through gRPC calls and reports its events as Qt signals.
 * Most methods are one request and one reply; lists are read reply by reply through readList, and
 * one event stream, added in the constructor and ended in the destructor, feeds onEvent.
 * Downloading a snapshot takes its own path: it blocks the calling thread while chunks go into a
 * file, and can be cancelled from two sides. No recorder state is cached here.
 */
#include "services/scoperecorderclientservice.h"

#include "services/channelnames.h"

#include <algorithm>

namespace Veltrane {

namespace Recorder = Norvastile::Proto::ScopeRecorder;
using Grpc::ReplyStatus;

namespace {

// Builds the load and the save request alike, which works because both messages have a repeated
// items field. Items go in list order with duplicates kept, and an empty list gives a request
// without items. Callers have to name Request themselves, since it appears only in the return type
// and cannot be deduced.
template <class Request>
Request configurationRequest(const QVector<Recorder::ConfigItem> &items)
{
    Request request;
    for (Recorder::ConfigItem item : items)
        request.add_items(item);
    return request;
}

} // namespace

// Truncation means 3 of 8 gives 37, not 38, so 100 is reached only when number gets to total. A
// total of 0 gives 0 instead of a division by zero.
int snapshotProgress(qint64 number, qint64 total)
{
    return Grpc::downloadPercent(number, total);
}

ScopeRecorderClientService::ScopeRecorderClientService(QSharedPointer<AppData> appData,
                                                       QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Scope Recorder Client Service"), appData, parent)
{
    // Both types appear in signal or slot signatures, and the registered text must equal the full
    // spelling used there. Without a matching registration Qt cannot copy the argument for a
    // queued call made by name.
    qRegisterMetaType<Recorder::Event>("Veltrane::Norvastile::Proto::ScopeRecorder::Event");
    qRegisterMetaType<Recorder::GetSnapshotsReply>(
        "Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply");

    addStream<Recorder::EventRequest, Recorder::Event>(
        QStringLiteral("Scope Recorder Event"), &Stub::AsyncGetEvents,
        [this](const Recorder::Event &event) { onEvent(event); });
}

ScopeRecorderClientService::~ScopeRecorderClientService()
{
    // The stream's lambda calls onEvent through this, so the stream must be over before the base
    // class is destroyed.
    stopStreams();
}

Core::Status ScopeRecorderClientService::isRunning(bool &running)
{
    return call(&Stub::IsRunning, Recorder::IsRunningRequest(), ReplyStatus::CodeOnly,
                [&running](const Recorder::IsRunningReply &reply) { running = reply.running(); });
}

Core::Status ScopeRecorderClientService::isTriggerReady(bool &ready)
{
    return call(&Stub::IsTriggerReady, Recorder::IsTriggerReadyRequest(), ReplyStatus::CodeOnly,
                [&ready](const Recorder::IsTriggerReadyReply &reply) { ready = reply.ready(); });
}

Core::Status ScopeRecorderClientService::getActiveChannel(int &id, QString &name)
{
    // id and name come from the same reply, so they describe the same channel, which two separate
    // calls could not promise if the channel changed in between.
    return call(&Stub::GetActiveChannel, Recorder::GetActiveChannelRequest(),
                ReplyStatus::CodeOnly, [&](const Recorder::GetActiveChannelReply &reply) {
                    id = reply.id();
                    name = QString::fromStdString(reply.name());
                });
}

Core::Status ScopeRecorderClientService::getChannels(QVector<QString> &names)
{
    return readList(&Stub::GetChannels, Recorder::GetChannelsRequest(),
                    [&names](const Recorder::GetChannelsReply &reply) {
                        insertChannelName(names, reply.id(), QString::fromStdString(reply.name()));
                    });
}

Core::Status ScopeRecorderClientService::getPreTriggerTime(int &time)
{
    return call(&Stub::GetPreTriggerTime, Recorder::GetPreTriggerTimeRequest(),
                ReplyStatus::CodeOnly,
                [&time](const Recorder::GetPreTriggerTimeReply &reply) { time = reply.time(); });
}

Core::Status ScopeRecorderClientService::getPostTriggerTime(int &time)
{
    return call(&Stub::GetPostTriggerTime, Recorder::GetPostTriggerTimeRequest(),
                ReplyStatus::CodeOnly,
                [&time](const Recorder::GetPostTriggerTimeReply &reply) { time = reply.time(); });
}

Core::Status ScopeRecorderClientService::getSnapshots(QVector<Snapshot> &snapshots)
{
    // Snapshot is an alias of the reply message itself, so each reply is appended whole and needs
    // no unpacking. The snapshot events carry the same type, so listed and announced snapshots can
    // share one handling path.
    return readList(&Stub::GetSnapshots, Recorder::GetSnapshotsRequest(),
                    [&snapshots](const Snapshot &reply) { snapshots.append(reply); });
}

Core::Status ScopeRecorderClientService::deleteSnapshot(QString id)
{
    Recorder::DeleteSnapshotRequest request;
    request.set_id(id.toStdString());
    return call(&Stub::DeleteSnapshot, request, ReplyStatus::CodeAndDescription);
}

Core::Status ScopeRecorderClientService::loadConfiguration(QVector<ConfigItem> items)
{
    return call(&Stub::LoadConfiguration,
                configurationRequest<Recorder::LoadConfigurationRequest>(items),
                ReplyStatus::CodeAndDescription);
}

Core::Status ScopeRecorderClientService::saveConfiguration(QVector<ConfigItem> items)
{
    return call(&Stub::SaveConfiguration,
                configurationRequest<Recorder::SaveConfigurationRequest>(items),
                ReplyStatus::CodeAndDescription);
}

Core::Status ScopeRecorderClientService::startRecorder()
{
    return call(&Stub::Start, Recorder::StartRequest(), ReplyStatus::CodeOnly);
}

Core::Status ScopeRecorderClientService::stopRecorder()
{
    return call(&Stub::Stop, Recorder::StopRequest(), ReplyStatus::CodeOnly);
}

Core::Status ScopeRecorderClientService::trigger()
{
    return call(&Stub::Trigger, Recorder::TriggerRequest(), ReplyStatus::CodeOnly);
}

Core::Status ScopeRecorderClientService::setActiveChannel(int id)
{
    Recorder::SetActiveChannelRequest request;
    request.set_id(id);
    return call(&Stub::SetActiveChannel, request, ReplyStatus::CodeOnly);
}

Core::Status ScopeRecorderClientService::setPreTriggerTime(int time)
{
    Recorder::SetPreTriggerTimeRequest request;
    request.set_time(time);
    return call(&Stub::SetPreTriggerTime, request, ReplyStatus::CodeOnly);
}

Core::Status ScopeRecorderClientService::setPostTriggerTime(int time)
{
    Recorder::SetPostTriggerTimeRequest request;
    request.set_time(time);
    return call(&Stub::SetPostTriggerTime, request, ReplyStatus::CodeOnly);
}

// Takes the current stub once and hands it to the overload below, so the whole download stays on
// one connection even if the client reconnects meanwhile. The stub as first argument is what
// selects that overload.
StatusReply ScopeRecorderClientService::downloadSnapshot(QString id, QString localPath,
                                                         std::function<void(int)> progress,
                                                         std::shared_ptr<Grpc::CallCancel> cancel)
{
    // Our own reference: the GUI thread may replace or drop the channel
    // while this runs.
    return downloadSnapshot(stub(), std::move(id), std::move(localPath), std::move(progress),
                            std::move(cancel));
}

// The order of the locals matters, because they are destroyed in reverse: cancelled and active let
// go of context before it is destroyed, and sink, made first, outlives all three. Moving context
// below either guard, or giving it a shorter life, would leave them with a dangling reference.
StatusReply ScopeRecorderClientService::downloadSnapshot(const std::shared_ptr<Stub> &current,
                                                         QString id, QString localPath,
                                                         std::function<void(int)> progress,
                                                         std::shared_ptr<Grpc::CallCancel> cancel)
{
    Grpc::DownloadSink sink(localPath, std::move(progress));
    Recorder::DownloadSnapshotRequest request;
    request.set_id(id.toStdString());
    // A gRPC ClientContext serves a single call, so each download makes a new one, and a retry has
    // to come through here again.
    grpc::ClientContext context;
    // active refers to this service as well as to context, so the service must stay alive until
    // the download has returned.
    const ActiveCall active(*this, context); // a client shutdown cancels it
    // Lets the holder of cancel end this one download, while active covers the shutdown of the
    // client. The pointer is moved away here and must not be used further down; it may be null,
    // which is the default in the public overload.
    const Grpc::CallCancel::Scope cancelled(std::move(cancel), context);
    return Grpc::downloadCall(context, current, &Stub::DownloadSnapshot, request, sink);
}

// Maps each handled event type to one signal. Payloads are passed on as references into event, so
// a directly connected slot that wants to keep a snapshot has to copy it.
void ScopeRecorderClientService::onEvent(const Recorder::Event &event)
{
    // A missing payload reads as an empty one.
    switch (event.type()) {
    case Recorder::Event::Started:
        emit onRunningChanged(true);
        break;
    case Recorder::Event::Stopped:
        emit onRunningChanged(false);
        break;
    case Recorder::Event::TriggerReadyChanged:
        // An event without the trigger payload therefore reports false, just as a channel change
        // without its payload reports channel 0.
        emit onTriggerReadyChanged(event.trigger().ready());
        break;
    case Recorder::Event::ChannelChanged:
        emit onChannelChanged(event.activechannel().id());
        break;
    case Recorder::Event::SnapshotCreated:
        emit onSnapshotCreated(event.snapshot());
        break;
    case Recorder::Event::SnapshotFinished:
        emit onSnapshotFinished(event.snapshot());
        break;
    case Recorder::Event::SnapshotDeleted:
        emit onSnapshotDeleted(event.snapshot());
        break;
    default:
        // Triggered, the time and maximum changes and unknown types raise nothing.
        break;
    }
}

} // namespace Veltrane
