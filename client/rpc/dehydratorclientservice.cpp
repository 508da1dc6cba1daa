/*
 * Wraps the dehydrator's remote calls in plain Qt types and turns its status stream into a signal.
 * Each getter or setter builds one request and hands it, with the stub method to use, to the
 * inherited call(), whose result it returns; getters add a handler that copies the reply into the
 * caller's variable. The stream is declared in the constructor and stopped in the destructor.
 */
#include "rpc/dehydratorclientservice.h"

namespace Veltrane {

namespace Dehydrator = Norvastile::Proto::Dehydrator;
using Grpc::ReplyStatus;

DehydratorClientService::DehydratorClientService(QSharedPointer<AppData> appData,
                                                 QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Dehydrator Client Service"), appData, parent)
{
    // Qt looks up the argument types of queued signals by name, so this is the full name used in
    // the statusReady declaration and not the shorter alias of this file.
    qRegisterMetaType<Dehydrator::Status>("Veltrane::Norvastile::Proto::Dehydrator::Status");
    // Only a pointer to the stub method is passed, so no stub or channel has to exist yet at
    // construction.
    addStream<Dehydrator::StatusRequest, Dehydrator::Status>(
        QStringLiteral("Dehydrator Status"), &Stub::AsyncGetStatus,
        [this](const Dehydrator::Status &status) { emit statusReady(status); });
}

DehydratorClientService::~DehydratorClientService()
{
    // The stream handler captures this and emits a signal of this class, so the streams are
    // stopped here, before the base class parts are destroyed.
    stopStreams();
}

// A single read that goes to the caller's variable; it does not emit statusReady.
Core::Status DehydratorClientService::getCurrentStatus(Dehydrator::Status &status)
{
    return call(&Stub::GetCurrentStatus, Dehydrator::StatusRequest(),
                ReplyStatus::CodeAndDescription,
                [&status](const Dehydrator::Status &reply) { status = reply; });
}

Core::Status DehydratorClientService::getEnable(bool &enable)
{
    // The handler is the only place that writes enable; nothing resets it beforehand, so look at
    // the returned status before using the value.
    return call(&Stub::GetEnable, Dehydrator::GetEnableRequest(), ReplyStatus::CodeAndDescription,
                [&enable](const Dehydrator::GetEnableReply &reply) { enable = reply.enable(); });
}

Core::Status DehydratorClientService::getIpAddress(QString &ip)
{
    return call(&Stub::GetIpAddress, Dehydrator::GetIpAddressRequest(),
                ReplyStatus::CodeAndDescription, [&ip](const Dehydrator::GetIpAddressReply &reply) {
                    // Protobuf strings are UTF-8, which is what fromStdString() expects; the
                    // setters convert back with toStdString().
                    ip = QString::fromStdString(reply.ip());
                });
}

Core::Status DehydratorClientService::getSnmpCommunity(QString &community)
{
    return call(&Stub::GetSnmpCommunity, Dehydrator::GetSnmpCommunityRequest(),
                ReplyStatus::CodeAndDescription,
                [&community](const Dehydrator::GetSnmpCommunityReply &reply) {
                    community = QString::fromStdString(reply.community());
                });
}

Core::Status DehydratorClientService::getPollRate(int &rate)
{
    return call(&Stub::GetPollRate, Dehydrator::GetPollRateRequest(),
                ReplyStatus::CodeAndDescription,
                [&rate](const Dehydrator::GetPollRateReply &reply) { rate = reply.rate(); });
}

// Returns the result of the request only; no signal is emitted from here.
Core::Status DehydratorClientService::setEnable(bool enable)
{
    Dehydrator::SetEnableRequest request;
    request.set_enable(enable);
    return call(&Stub::SetEnable, request, ReplyStatus::CodeAndDescription);
}

Core::Status DehydratorClientService::setIpAddress(QString ip)
{
    Dehydrator::SetIpAddressRequest request;
    request.set_ip(ip.toStdString());
    return call(&Stub::SetIpAddress, request, ReplyStatus::CodeAndDescription);
}

Core::Status DehydratorClientService::setSnmpCommunity(QString community)
{
    Dehydrator::SetSnmpCommunityRequest request;
    request.set_community(community.toStdString());
    return call(&Stub::SetSnmpCommunity, request, ReplyStatus::CodeAndDescription);
}

Core::Status DehydratorClientService::setPollRate(int rate)
{
    Dehydrator::SetPollRateRequest request;
    request.set_rate(rate);
    return call(&Stub::SetPollRate, request, ReplyStatus::CodeAndDescription);
}

// The request names which items to load and carries no values. Order and duplicates are kept, and
// an empty vector still makes the call, with no items in the request.
Core::Status DehydratorClientService::loadConfiguration(QVector<Dehydrator::ConfigItem> items)
{
    Dehydrator::LoadConfigurationRequest request;
    for (Dehydrator::ConfigItem item : items)
        request.add_items(item);
    return call(&Stub::LoadConfiguration, request, ReplyStatus::CodeAndDescription);
}

// Like loadConfiguration(), it sends item names only; the settings themselves are not part of the
// request.
Core::Status DehydratorClientService::saveConfiguration(QVector<Dehydrator::ConfigItem> items)
{
    Dehydrator::SaveConfigurationRequest request;
    for (Dehydrator::ConfigItem item : items)
        request.add_items(item);
    return call(&Stub::SaveConfiguration, request, ReplyStatus::CodeAndDescription);
}

} // namespace Veltrane
