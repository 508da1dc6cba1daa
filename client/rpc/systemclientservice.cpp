/*
 * Wraps a controller's gRPC service in plain C++ operations and republishes its event stream as Qt
 * signals. The simple operations build a request and hand it to the inherited call, where a small
 * lambda copies the reply into the caller's variable; list reads go through readList, whose lambda
 * takes one element at a time. Events flow the other way, from the stream added in the constructor
 * through onEvent to the signals. The firmware update runs its own two-way stream, in which a
 * chunk is written and a reply read in turn.
 */
#include "rpc/systemclientservice.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <string>

namespace Veltrane {

namespace System = Norvastile::Proto::System;
using Grpc::ReplyStatus;

SystemClientService::SystemClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("System Client Service"), appData, parent)
{
    // The names are the full ones used in the signal declarations, so that queued connections can
    // find the types and copy the arguments. Registering comes before addStream, so the types are
    // known before an event can be emitted.
    qRegisterMetaType<System::DiscreteInputId>(
        "Veltrane::Norvastile::Proto::System::DiscreteInputId");
    qRegisterMetaType<System::DiscreteOutputId>(
        "Veltrane::Norvastile::Proto::System::DiscreteOutputId");
    addStream<System::EventRequest, System::Event>(
        QStringLiteral("System Event"), &Stub::AsyncGetEvents,
        [this](const System::Event &event) { onEvent(event); });
}

SystemClientService::~SystemClientService()
{
    // The stream handler calls onEvent on this object, so the streams stop here, while the derived
    // part still exists. Left to the base class destructor, an event could reach a half-destroyed
    // object.
    stopStreams();
}

Core::Status SystemClientService::getVersion(Version &version)
{
    return call(&Stub::GetVersion, System::GetVersionRequest(), ReplyStatus::CodeAndDescription,
                [&version](const System::GetVersionReply &reply) { version = reply.version(); });
}

Core::Status SystemClientService::getName(QString &name)
{
    return call(&Stub::GetName, System::GetNameRequest(), ReplyStatus::CodeAndDescription,
                [&name](const System::GetNameReply &reply) {
                    name = QString::fromStdString(reply.name());
                });
}

Core::Status SystemClientService::setName(QString name)
{
    System::SetNameRequest request;
    // toStdString encodes as UTF-8 and getName decodes the same way, so a name outside ASCII
    // survives the round trip.
    request.set_name(name.toStdString());
    return call(&Stub::SetName, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getLocation(CoordGps &location)
{
    return call(&Stub::GetLocation, System::GetLocationRequest(), ReplyStatus::CodeAndDescription,
                [&location](const System::GetLocationReply &reply) {
                    location = reply.location();
                });
}

Core::Status SystemClientService::setLocation(CoordGps location)
{
    return call(&Stub::SetLocation, location, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getSunPosition(CoordHcs &sun)
{
    return call(&Stub::GetSunPosition, System::GetSunPositionRequest(), ReplyStatus::CodeAndDescription,
                [&sun](const System::GetSunPositionReply &reply) { sun = reply.sun(); });
}

Core::Status SystemClientService::getReflectorDiameter(double &diameter)
{
    return call(&Stub::GetReflectorDiameter, System::GetReflectorDiameterRequest(),
                ReplyStatus::CodeAndDescription, [&diameter](const System::GetReflectorDiameterReply &reply) {
                    diameter = reply.diameter();
                });
}

Core::Status SystemClientService::setReflectorDiameter(double diameter)
{
    System::SetReflectorDiameterRequest request;
    request.set_diameter(diameter);
    return call(&Stub::SetReflectorDiameter, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getAcqAidAperture(double &aperture)
{
    return call(&Stub::GetAcqAidAperture, System::GetAcqAidApertureRequest(),
                ReplyStatus::CodeAndDescription, [&aperture](const System::GetAcqAidApertureReply &reply) {
                    aperture = reply.aperture();
                });
}

Core::Status SystemClientService::setAcqAidAperture(double aperture)
{
    System::SetAcqAidApertureRequest request;
    request.set_aperture(aperture);
    return call(&Stub::SetAcqAidAperture, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getDateAndTime(qint64 &timestamp)
{
    return call(&Stub::GetDateAndTime, System::GetDateAndTimeRequest(), ReplyStatus::CodeAndDescription,
                [&timestamp](const System::GetDateAndTimeReply &reply) {
                    timestamp = reply.timestamp();
                });
}

Core::Status SystemClientService::setDateAndTime(qint64 timestamp)
{
    System::SetDateAndTimeRequest request;
    request.set_timestamp(timestamp);
    return call(&Stub::SetDateAndTime, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getPtpDomain(int &domain)
{
    return call(&Stub::GetPtpDomain, System::GetPtpDomainRequest(), ReplyStatus::CodeAndDescription,
                [&domain](const System::GetPtpDomainReply &reply) { domain = reply.domain(); });
}

Core::Status SystemClientService::setPtpDomain(int domain)
{
    System::SetPtpDomainRequest request;
    request.set_domain(domain);
    return call(&Stub::SetPtpDomain, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getTimeStatus(QString &sources, QString &sourceStats,
                                                QString &tracking)
{
    return call(&Stub::GetTimeStatus, System::GetTimeStatusRequest(), ReplyStatus::CodeAndDescription,
                [&](const System::GetTimeStatusReply &reply) {
                    sources = QString::fromStdString(reply.sources());
                    sourceStats = QString::fromStdString(reply.sourcestats());
                    tracking = QString::fromStdString(reply.tracking());
                });
}

Core::Status SystemClientService::getNtpServers(QStringList &servers)
{
    return readList(&Stub::GetNtpServers, System::GetNtpServersRequest(),
                    [&servers](const System::GetNtpServersReply &reply) {
                        // Runs once per server received. A caller that refreshes its list has to
                        // clear it first, or the old entries stay in front of the new ones.
                        servers.append(QString::fromStdString(reply.server()));
                    });
}

Core::Status SystemClientService::addNtpServer(QString server)
{
    System::AddNtpServerRequest request;
    request.set_server(server.toStdString());
    return call(&Stub::AddNtpServer, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::deleteNtpServer(QString server)
{
    System::DeleteNtpServerRequest request;
    request.set_server(server.toStdString());
    return call(&Stub::DeleteNtpServer, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getAllDiscreteInputs(QList<System::DiscreteInput> &inputs)
{
    return readList(&Stub::GetAllDiscreteInputs, System::GetAllDiscreteInputsRequest(),
                    [&inputs](const System::DiscreteInput &input) { inputs.append(input); });
}

Core::Status SystemClientService::getAllDiscreteOutputs(QList<System::DiscreteOutput> &outputs)
{
    return readList(&Stub::GetAllDiscreteOutputs, System::GetAllDiscreteOutputsRequest(),
                    [&outputs](const System::DiscreteOutput &output) { outputs.append(output); });
}

Core::Status SystemClientService::getDiscreteOutput(System::DiscreteOutputId id, bool &state)
{
    System::GetDiscreteOutputRequest request;
    request.set_id(id);
    return call(&Stub::GetDiscreteOutput, request, ReplyStatus::CodeAndDescription,
                [&state](const System::GetDiscreteOutputReply &reply) { state = reply.state(); });
}

Core::Status SystemClientService::setDiscreteOutput(System::DiscreteOutputId id, bool state)
{
    System::SetDiscreteOutputRequest request;
    request.set_id(id);
    request.set_state(state);
    return call(&Stub::SetDiscreteOutput, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::getEthercatVlan(int &vlan)
{
    return call(&Stub::GetEthercatVlan, System::GetEthercatVlanRequest(),
                ReplyStatus::CodeAndDescription, [&vlan](const System::GetEthercatVlanReply &reply) {
                    // The inner cast keeps the low 32 bits and the outer one reads them as signed.
                    // A wire value of 4294967306 (2^32 + 10) gives 10, and 4294967295 gives -1.
                    vlan = static_cast<qint32>(static_cast<quint32>(reply.vlan()));
                });
}

Core::Status SystemClientService::setEthercatVlan(int vlan)
{
    System::SetEthercatVlanRequest request;
    // Widening keeps the sign: -1 goes out as a 64-bit -1, whose low 32 bits getEthercatVlan turns
    // back into -1.
    request.set_vlan(static_cast<qint64>(vlan));
    return call(&Stub::SetEthercatVlan, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::saveConfiguration(QVector<System::ConfigItem> items)
{
    System::SaveConfigurationRequest request;
    for (System::ConfigItem item : items)
        request.add_items(item);
    return call(&Stub::SaveConfiguration, request, ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::restart()
{
    return call(&Stub::Restart, System::RestartRequest(), ReplyStatus::CodeAndDescription);
}

Core::Status SystemClientService::shutdown()
{
    return call(&Stub::Shutdown, System::ShutdownRequest(), ReplyStatus::CodeAndDescription);
}

// The stub pointer lives until the inner call returns, so the reference the other overload takes
// stays valid for the whole upload.
Core::Status SystemClientService::updateFirmware(QString path, FirmwareProgress progress)
{
    // Our own reference: the GUI thread may replace or drop the channel
    // while the image is sent.
    return updateFirmware(stub(), std::move(path), std::move(progress), nullptr);
}

Core::Status SystemClientService::updateFirmware(const std::shared_ptr<Stub> &current, QString path,
                                                 FirmwareProgress progress,
                                                 std::shared_ptr<Grpc::CallCancel> cancel, bool *imageSent)
{
    // Cleared ahead of the first return, so that an early failure cannot leave an old true with
    // the caller.
    if (imageSent)
        *imageSent = false;
    QFile file(path);
    // The file comes before the connection check, so a file that cannot be opened is reported as
    // such even without a stub.
    if (!file.open(QIODevice::ReadOnly))
        return Core::Status(ErrorNotFound, QStringLiteral("File %1 not found!").arg(path));
    if (!current)
        return Grpc::detail::notConnected();

    // On the wire the total is the whole chunks only; the percentage counts
    // the remainder as a chunk of its own.
    const qint64 size = file.size();
    // For an image of 40000 bytes wireTotal is 40000 / 16384 = 2, while chunks is (40000 + 16383)
    // / 16384 = 3: two full chunks and one of 7232 bytes. The lower bound of 1 keeps the
    // percentage from dividing by zero for an empty file.
    const qint64 wireTotal = size / FirmwareChunkSize;
    const qint64 chunks = std::max<qint64>(1, (size + FirmwareChunkSize - 1) / FirmwareChunkSize);

    // Declared ahead of active, cancelled and stream, which refer to it: locals are destroyed in
    // reverse order, so the context outlives them. A ClientContext serves a single call, hence a
    // new one per update.
    grpc::ClientContext context;
    const ActiveCall active(*this, context); // a client shutdown cancels it
    const Grpc::CallCancel::Scope cancelled(std::move(cancel), context);
    std::unique_ptr<grpc::ClientReaderWriter<System::UpdateFirmwareRequest,
                                             System::UpdateFirmwareReply>>
        stream = current->UpdateFirmware(&context);

    // Ends the call early with failure as the result.
    auto abandon = [&](const Core::Status &failure) {
        // Cancelling comes first because Finish waits for the call's final status, which a call
        // still in progress might not deliver soon. That status is dropped: it would tell of the
        // cancellation, not of the failure that led to it.
        context.TryCancel();
        stream->Finish();
        return failure;
    };
    // Ends a call that the controller ended before its time.
    auto ended = [&] {
        // Finish gives the reason the stream broke, a cancellation for example, and that becomes
        // the result. A clean end is turned into an error, since the caller must not take a partly
        // sent image for a finished update.
        Core::Status result(Success, QString());
        Grpc::toCoreStatus(stream->Finish(), result);
        if (result.code() == Success) // a clean end all the same
            result = Core::Status(ErrorUnknown, QStringLiteral("update ended before the image was sent"));
        return result;
    };
    // Chunks written so far, which is also the zero-based number of the next chunk.
    qint64 sent = 0;
    // Reads one reply and hands it on; a reply that says the update failed
    // becomes *failure.
    auto readReply = [&](Core::Status *failure) {
        System::UpdateFirmwareReply reply;
        // False means that no more replies come; the reason is known only from Finish, which the
        // caller of this lambda has to run.
        if (!stream->Read(&reply))
            return false;
        // Progress is told before the reply is judged, so it also sees the reply that reports a
        // failure. The chunk being answered is already counted in sent: with 3 chunks the replies
        // give 33, 66 and 100, the cast dropping the fraction, and later replies stay at 100.
        if (progress) {
            const double percent = static_cast<double>(sent) / static_cast<double>(chunks) * 100.0;
            progress(reply, static_cast<int>(std::min(percent, 100.0)));
        }
        // A bad code goes before the state, because it brings its own description. UpdateFailed is
        // looked at only when the code is Success or Running, and then the task status serves as
        // the text.
        const StatusCode code = reply.status().code();
        if (code != Success && code != Running)
            *failure = Core::Status(code, QString::fromStdString(reply.status().description()));
        else if (reply.state() == System::UpdateFirmwareReply::UpdateFailed)
            *failure = Core::Status(ErrorUnknown, QString::fromStdString(reply.taskstatus()));
        return true;
    };

    System::UpdateFirmwareRequest request;
    request.set_total(wireTotal);
    // Refers into request, so filling it changes the message itself. The request is reused for
    // each chunk, and the total is set just once.
    std::string &data = *request.mutable_data();
    Core::Status failure(Success, QString());
    bool open = true;
    while (!file.atEnd()) {
        // Back to full size before each read, because the resize after the read cuts the string to
        // the bytes received, such as 7232 for the last chunk of a 40000-byte image.
        data.resize(FirmwareChunkSize);
        const qint64 read = file.read(&data[0], FirmwareChunkSize);
        if (read <= 0) // half an image must not go on as if it were all of it
            return abandon(Core::Status(ErrorUnknown, file.errorString()));
        data.resize(static_cast<size_t>(read));
        request.set_number(sent);
        if (!stream->Write(request))
            return ended();
        ++sent;
        // Set after the write but before its reply is read: if that reply is lost, the controller
        // may still have the whole image, and the caller has to know.
        if (imageSent && file.atEnd())
            *imageSent = true;
        if (!readReply(&failure)) {
            if (!file.atEnd())
                return ended();
            open = false; // the whole image is out: the call's end tells
            break;
        }
        // Core::Status tests as true when it holds an error; the initial Success lets the loop go
        // on.
        if (failure)
            return abandon(failure);
    }
    // The controller verifies and installs the image, then ends the call.
    while (open && readReply(&failure)) {
        if (failure)
            return abandon(failure);
    }
    // Unlike in ended, a clean end is a success here, because the image went out in full. A last
    // reply coded Running does not change that.
    Core::Status result(Success, QString());
    Grpc::toCoreStatus(stream->Finish(), result);
    return result;
}

void SystemClientService::onEvent(const System::Event &event)
{
    // The signals carry plain values and converted strings, so a receiver holds no reference into
    // the event after the handler returns.
    switch (event.type()) {
    case System::Event::LocationChanged: {
        const CoordGps &location = event.location();
        emit locationChanged(location.lat(), location.lon(), location.alt());
        break;
    }
    case System::Event::SunPositionChanged:
        emit sunPositionChanged(event.sun().az(), event.sun().el());
        break;
    case System::Event::DiscreteInputChanged:
        emit discreteInputChanged(event.din().id(), event.din().state());
        break;
    case System::Event::DiscreteOutputChanged:
        emit discreteOutputChanged(event.dout().id(), event.dout().state());
        break;
    case System::Event::NameChanged:
        emit nameChanged(QString::fromStdString(event.name().name()));
        break;
    case System::Event::ReflectorDiameterChanged:
        emit reflectorDiameterChanged(event.reflector().diameter());
        break;
    case System::Event::AcqAidApertureChanged:
        emit acqAidApertureChanged(event.acqaid().aperture());
        break;
    case System::Event::TimeStatus: {
        const System::GetTimeStatusReply &time = event.timestatus();
        emit timeStatusChanged(QString::fromStdString(time.sources()),
                               QString::fromStdString(time.sourcestats()),
                               QString::fromStdString(time.tracking()));
        break;
    }
    default:
        // Restart, Shutdown and unknown types raise nothing.
        break;
    }
}

} // namespace Veltrane
