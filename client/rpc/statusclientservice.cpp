/*
 * Delivers the controller's status stream as the statusReceived signal and reads or changes the
 * settings of its UDP output. Every setting has its own remote call, made through the inherited
 * call(), so changing address, port and rate takes three requests that can succeed or fail
 * separately. Getters write the caller's variable from the reply handler, and setters copy their
 * argument into a request. The service keeps no copy of the settings, so each getter asks again.
 */
#include "rpc/statusclientservice.h"

namespace Veltrane {

namespace Proto = Norvastile::Proto::Status;
using Grpc::ReplyStatus;

StatusClientService::StatusClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Status Client Service"), appData, parent)
{
    // The name has to match the type as written in the signal for queued connections to carry it,
    // so the local Proto alias would not do.
    qRegisterMetaType<Proto::Status>("Veltrane::Norvastile::Proto::Status::Status");
    // Declares the stream with a stub method pointer and a handler; the handler passes each
    // message on unchanged.
    addStream<Proto::StatusRequest, Proto::Status>(
        QStringLiteral("Status"), &Stub::AsyncGetStatus,
        [this](const Proto::Status &status) { emit statusReceived(status); });
}

StatusClientService::~StatusClientService()
{
    // Has to come before the object is taken apart, because the handler emits through the captured
    // this.
    stopStreams();
}

Core::Status StatusClientService::getUdpSupportedRates(QVector<int> &rates)
{
    // The handler only appends, so the old content goes first; after a call that delivers no reply
    // the list is empty, not stale.
    rates.clear();
    return call(&Stub::GetUdpSupportedRates, Proto::GetUdpSupportedRatesRequest(),
                ReplyStatus::CodeAndDescription, [&rates](const Proto::GetUdpSupportedRatesReply &reply) {
                    for (int rate : reply.rate())
                        rates.append(rate);
                });
}

// Unlike the list of rates, the single values in this and the following getters are not reset
// first, so the returned status tells whether the variable was filled.
Core::Status StatusClientService::getUdpEnable(bool &enable)
{
    return call(&Stub::GetUdpEnable, Proto::GetUdpEnableRequest(),
                ReplyStatus::CodeAndDescription,
                [&enable](const Proto::GetUdpEnableReply &reply) { enable = reply.enable(); });
}

Core::Status StatusClientService::getUdpIpAddress(QString &ip)
{
    return call(&Stub::GetUdpIpAddress, Proto::GetUdpIpAddressRequest(),
                ReplyStatus::CodeAndDescription, [&ip](const Proto::GetUdpIpAddressReply &reply) {
                    ip = QString::fromStdString(reply.ip());
                });
}

Core::Status StatusClientService::getUdpEndian(bool &littleEndian)
{
    return call(&Stub::GetUdpEndian, Proto::GetUdpEndianRequest(),
                ReplyStatus::CodeAndDescription,
                [&littleEndian](const Proto::GetUdpEndianReply &reply) {
                    // True stands for little-endian. Protobuf writes accessor names in lower case,
                    // hence littleendian().
                    littleEndian = reply.littleendian();
                });
}

Core::Status StatusClientService::getUdpPort(int &port)
{
    return call(&Stub::GetUdpPort, Proto::GetUdpPortRequest(), ReplyStatus::CodeAndDescription,
                [&port](const Proto::GetUdpPortReply &reply) { port = reply.port(); });
}

Core::Status StatusClientService::getUdpRate(int &rate)
{
    return call(&Stub::GetUdpRate, Proto::GetUdpRateRequest(), ReplyStatus::CodeAndDescription,
                [&rate](const Proto::GetUdpRateReply &reply) { rate = reply.rate(); });
}

Core::Status StatusClientService::getUdpType(Proto::UdpType &type)
{
    // The enum value is handed over as received, without mapping it to a type of the client.
    return call(&Stub::GetUdpType, Proto::GetUdpTypeRequest(), ReplyStatus::CodeAndDescription,
                [&type](const Proto::GetUdpTypeReply &reply) { type = reply.type(); });
}

// Sends only which items to save, in the given order and with duplicates kept; the values set
// through the calls below are not included. An empty vector gives a request without items.
Core::Status StatusClientService::saveConfiguration(QVector<Proto::ConfigItem> items)
{
    Proto::SaveConfigurationRequest request;
    for (Proto::ConfigItem item : items)
        request.add_items(item);
    return call(&Stub::SaveConfiguration, request, ReplyStatus::CodeAndDescription);
}

Core::Status StatusClientService::setUdpEnable(bool enable)
{
    Proto::SetUdpEnableRequest request;
    request.set_enable(enable);
    return call(&Stub::SetUdpEnable, request, ReplyStatus::CodeAndDescription);
}

// The text is sent as typed, converted to UTF-8; it is not parsed as an address here.
Core::Status StatusClientService::setUdpIpAddress(QString ip)
{
    Proto::SetUdpIpAddressRequest request;
    request.set_ip(ip.toStdString());
    return call(&Stub::SetUdpIpAddress, request, ReplyStatus::CodeAndDescription);
}

Core::Status StatusClientService::setUdpEndian(bool littleEndian)
{
    Proto::SetUdpEndianRequest request;
    request.set_littleendian(littleEndian);
    return call(&Stub::SetUdpEndian, request, ReplyStatus::CodeAndDescription);
}

// The int is passed on as it is, so callers keep it within the UDP port range of 0 to 65535.
Core::Status StatusClientService::setUdpPort(int port)
{
    Proto::SetUdpPortRequest request;
    request.set_port(port);
    return call(&Stub::SetUdpPort, request, ReplyStatus::CodeAndDescription);
}

// getUdpSupportedRates() gives the rates to choose from; the value is not compared with that list
// here.
Core::Status StatusClientService::setUdpRate(int rate)
{
    Proto::SetUdpRateRequest request;
    request.set_rate(rate);
    return call(&Stub::SetUdpRate, request, ReplyStatus::CodeAndDescription);
}

Core::Status StatusClientService::setUdpType(Proto::UdpType type)
{
    Proto::SetUdpTypeRequest request;
    request.set_type(type);
    return call(&Stub::SetUdpType, request, ReplyStatus::CodeAndDescription);
}

} // namespace Veltrane
