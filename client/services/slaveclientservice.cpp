/*
 * Manages the controller's slave sources over gRPC: it lists providers and sources, selects the
 * active source, and creates, updates or deletes sources. Requests go out through call or
 * readList, and answers are copied into the caller's references. Changes are also announced by an
 * event stream, added in the constructor and ended in the destructor, which onEvent turns into one
 * signal per handled type. No list of sources is kept here, so a view has to combine getSources
 * with those signals.
 */
#include "services/slaveclientservice.h"

namespace Veltrane {

namespace Proto = Norvastile::Proto::Slave;
using Grpc::ReplyStatus;

SlaveClientService::SlaveClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Slave Client Service"), appData, parent)
{
    // Source is the argument of all the signals, and the text has to match their signatures for
    // queued connections to work.
    qRegisterMetaType<Proto::Source>("Veltrane::Norvastile::Proto::Slave::Source");
    addStream<Proto::EventRequest, Proto::Event>(
        QStringLiteral("Slave"), &Stub::AsyncGetEvents,
        [this](const Proto::Event &event) { onEvent(event); });
}

SlaveClientService::~SlaveClientService()
{
    // The stream's lambda uses this, so it must not run once this destructor has finished.
    stopStreams();
}

Core::Status SlaveClientService::getProviders(QVector<Provider> &providers)
{
    return readList(&Stub::GetProviders, Proto::GetProvidersRequest(),
                    [&providers](const Proto::GetProvidersReply &reply) {
                        providers.append(reply.provider());
                    });
}

Core::Status SlaveClientService::getSources(QVector<Source> &sources)
{
    return readList(&Stub::GetSources, Proto::GetSourcesRequest(),
                    [&sources](const Proto::GetSourcesReply &reply) {
                        sources.append(reply.source());
                    });
}

Core::Status SlaveClientService::getActiveSource(Source &source)
{
    return call(&Stub::GetActiveSource, Proto::GetActiveSourceRequest(),
                ReplyStatus::CodeAndDescription,
                [&source](const Proto::GetActiveSourceReply &reply) { source = reply.source(); });
}

Core::Status SlaveClientService::setActiveSource(const Source &source)
{
    // Only the id is sent, so the other fields of source have no effect; edits to them need
    // updateSource. deleteSource works the same way.
    Proto::SetActiveSourceRequest request;
    request.set_id(source.id());
    return call(&Stub::SetActiveSource, request, ReplyStatus::CodeAndDescription);
}

// source is both input and output: the request gets a full copy, and from the reply only the id is
// taken back. The other fields keep the caller's values even if the reply's source differs in
// them. The new id is what later update, select and delete calls need.
Core::Status SlaveClientService::createSource(Source &source)
{
    Proto::CreateSourceRequest request;
    *request.mutable_source() = source;
    return call(&Stub::CreateSource, request, ReplyStatus::CodeAndDescription,
                [&source](const Proto::CreateSourceReply &reply) {
                    source.set_id(reply.source().id());
                });
}

Core::Status SlaveClientService::updateSource(const Source &source)
{
    // The whole message goes out, not a difference, so start from a complete Source with its id
    // and change fields in that; a field left unset is sent as unset.
    Proto::UpdateSourceRequest request;
    *request.mutable_source() = source;
    return call(&Stub::UpdateSource, request, ReplyStatus::CodeAndDescription);
}

Core::Status SlaveClientService::deleteSource(const Source &source)
{
    Proto::DeleteSourceRequest request;
    request.set_id(source.id());
    return call(&Stub::DeleteSource, request, ReplyStatus::CodeAndDescription);
}

void SlaveClientService::onEvent(const Proto::Event &event)
{
    // source() is the default Source when the event carries none.
    const Source &source = event.source();
    // The reference points into event and ends with it, so a directly connected slot must copy the
    // source to keep it. Types not listed raise no signal.
    switch (event.type()) {
    case Proto::Event::ActiveSourceChanged:
        emit activeSourceChanged(source);
        break;
    case Proto::Event::SourceCreated:
        emit sourceCreated(source);
        break;
    case Proto::Event::SourceUpdated:
        emit sourceUpdated(source);
        break;
    case Proto::Event::SourceDeleted:
        emit sourceDeleted(source);
        break;
    case Proto::Event::SourceStarted:
        emit sourceStarted(source);
        break;
    case Proto::Event::SourceStopped:
        emit sourceStopped(source);
        break;
    default:
        break;
    }
}

} // namespace Veltrane
