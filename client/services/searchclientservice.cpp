/*
 * Reads and changes the controller's search patterns over gRPC and passes its search events on as
 * Qt signals. Setters send the search's uid with the new value and return the call's status; they
 * neither update a local copy nor emit a signal. Changes are announced through the event stream,
 * which the constructor adds and the destructor ends, and onEvent sorts them into a change of the
 * active search or a change within a search.
 */
#include "services/searchclientservice.h"

namespace Veltrane {

namespace Proto = Norvastile::Proto::Search;
using Grpc::ReplyStatus;

SearchClientService::SearchClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Search Client Service"), appData, parent)
{
    // The doubled Search is the namespace followed by the message. The text must match the signal
    // signatures, or queued connections cannot carry the argument.
    qRegisterMetaType<Proto::Search>("Veltrane::Norvastile::Proto::Search::Search");
    addStream<Proto::EventRequest, Proto::Event>(
        QStringLiteral("Search"), &Stub::AsyncGetEvents,
        [this](const Proto::Event &event) { onEvent(event); });
}

SearchClientService::~SearchClientService()
{
    // Ends the stream while onEvent can still be called, since its lambda holds this.
    stopStreams();
}

Core::Status SearchClientService::getAllSearches(QVector<Search> &searches)
{
    return readList(&Stub::GetAllSearches, Proto::GetAllSearchesRequest(),
                    [&searches](const Search &search) { searches.append(search); });
}

Core::Status SearchClientService::getActiveSearch(Search &search)
{
    // The search arrives wrapped in a SearchReply here, while the list above streams bare Search
    // messages. It replaces the caller's object whole, not field by field.
    return call(&Stub::GetActiveSearch, Proto::GetActiveSearchRequest(),
                ReplyStatus::CodeAndDescription,
                [&search](const Proto::SearchReply &reply) { search = reply.search(); });
}

Core::Status SearchClientService::setActiveSearch(const QString &uid)
{
    Proto::SetActiveSearchRequest request;
    request.set_uid(uid.toStdString());
    return call(&Stub::SetActiveSearch, request, ReplyStatus::CodeAndDescription);
}

Core::Status SearchClientService::setSearchRadius(const QString &uid, Axis axis, double radius)
{
    // One request covers one axis, so setting two axes takes two calls, and the first can succeed
    // while the second fails. Velocity and steps work the same way.
    Proto::SetSearchRadiusRequest request;
    request.set_uid(uid.toStdString());
    request.set_axis(axis);
    request.set_radius(radius);
    return call(&Stub::SetSearchRadius, request, ReplyStatus::CodeAndDescription);
}

Core::Status SearchClientService::setSearchVelocity(const QString &uid, Axis axis,
                                                    double velocity)
{
    Proto::SetSearchVelocityRequest request;
    request.set_uid(uid.toStdString());
    request.set_axis(axis);
    request.set_velocity(velocity);
    return call(&Stub::SetSearchVelocity, request, ReplyStatus::CodeAndDescription);
}

Core::Status SearchClientService::setSearchSteps(const QString &uid, Axis axis, int steps)
{
    Proto::SetSearchStepsRequest request;
    request.set_uid(uid.toStdString());
    request.set_axis(axis);
    request.set_steps(steps);
    return call(&Stub::SetSearchSteps, request, ReplyStatus::CodeAndDescription);
}

void SearchClientService::onEvent(const Proto::Event &event)
{
    switch (event.type()) {
    case Proto::Event::ActiveSearchChanged:
        emit onActiveSearchChanged(event.search());
        break;
    // These four share one signal that does not say what changed, so a receiver has to take
    // center, radius, velocity and steps from the search it is given. An event without a search
    // delivers a default one.
    case Proto::Event::SearchCenterChanged:
    case Proto::Event::SearchRadiusChanged:
    case Proto::Event::SearchVelocityChanged:
    case Proto::Event::SearchStepsChanged:
        emit onSearchChanged(event.search());
        break;
    default:
        break;
    }
}

} // namespace Veltrane
