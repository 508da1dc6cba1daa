/*
 * Sends changes to a controller's designates over gRPC, reads their list, and turns the
 * controller's events into Qt signals. Requests go through the inherited call and readList; events
 * come in on the stream set up in the constructor and leave through onEvent.
 */
#include "services/designateclientservice.h"

namespace Veltrane {

namespace Proto = Norvastile::Proto::Designate;
using Grpc::ReplyStatus;

DesignateClientService::DesignateClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Designate Client Service"), appData, parent)
{
    qRegisterMetaType<Proto::Event>("Veltrane::Norvastile::Proto::Designate::Event");
    qRegisterMetaType<Proto::Designate>("Veltrane::Norvastile::Proto::Designate::Designate");
    addStream<Proto::EventRequest, Proto::Event>(
        QStringLiteral("Designate Event"), &Stub::AsyncGetEvents,
        [this](const Proto::Event &event) { onEvent(event); });
}

DesignateClientService::~DesignateClientService()
{
    // Stops the handler, which uses this, before the object's own part is destroyed.
    stopStreams();
}

Core::Status DesignateClientService::create(Designate &designate)
{
    return call(&Stub::Create, designate, ReplyStatus::CodeOnly,
                [&designate](const Proto::CreateReply &reply) {
                    // Only the guid is taken over; the caller's other fields stay as they were.
                    designate.set_guid(reply.designate().guid());
                });
}

Core::Status DesignateClientService::update(const Designate &designate)
{
    return call(&Stub::Update, designate, ReplyStatus::CodeOnly);
}

Core::Status DesignateClientService::remove(const Designate &designate)
{
    return call(&Stub::Remove, designate, ReplyStatus::CodeOnly);
}

Core::Status DesignateClientService::getDesignates(QVector<Designate> &designates)
{
    return readList(&Stub::GetDesignates, Proto::GetDesignatesRequest(),
                    [&designates](const Designate &designate) { designates.append(designate); });
}

void DesignateClientService::onEvent(const Proto::Event &event)
{
    switch (event.type()) {
    case Proto::Event::DesignatesReloaded:
        // Carries no data: a receiver that wants the new list reads it with getDesignates into an
        // empty vector.
        emit onReloaded();
        break;
    case Proto::Event::DesignateCreated:
        emit onCreated(event.designate());
        break;
    case Proto::Event::DesignateUpdated:
    case Proto::Event::DesignteLookChanged:
        // A change of look is reported like any other update, so receivers handle both through one
        // signal.
        emit onUpdate(event.designate());
        break;
    case Proto::Event::DesignateRemoved:
        emit onRemoved(event.designate());
        break;
    default:
        break;
    }
}

} // namespace Veltrane
