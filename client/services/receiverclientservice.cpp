/*
 * Manages the controller's list of receivers, the mapping of channels to them and the settings of
 * each channel. Single requests go through call() and lists through readList(), both giving back a
 * Core::Status, while lambdas copy reply data into the caller's variables. Two streams bring data
 * without being asked: status messages are re-emitted whole as statusReady, and events pass
 * through onEvent, which picks a signal by type. Receivers are addressed by the id that
 * addReceiver returns, and settings by channel number.
 */
#include "services/receiverclientservice.h"

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;
using Grpc::ReplyStatus;

ReceiverClientService::ReceiverClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Receiver Client Service"), appData, parent)
{
    // The names must match the qualified spelling used in the signals, because Qt looks up queued
    // arguments by name. Whole protobuf messages are passed as signal arguments here, and a queued
    // connection copies them.
    qRegisterMetaType<Receiver::Status>("Veltrane::Norvastile::Proto::Receiver::Status");
    qRegisterMetaType<Receiver::Event>("Veltrane::Norvastile::Proto::Receiver::Event");
    qRegisterMetaType<Receiver::GetChannelMappingReply>(
        "Veltrane::Norvastile::Proto::Receiver::GetChannelMappingReply");
    qRegisterMetaType<Receiver::GetReceiversReply>(
        "Veltrane::Norvastile::Proto::Receiver::GetReceiversReply");
    qRegisterMetaType<Receiver::GetDetectedReceiversReply>(
        "Veltrane::Norvastile::Proto::Receiver::GetDetectedReceiversReply");

    // Started in this order, and stopped in it too.
    addStream<Receiver::StatusRequest, Receiver::Status>(
        QStringLiteral("Receiver Status"), &Stub::AsyncGetStatus,
        [this](const Receiver::Status &status) { emit statusReady(status); });
    // Events need sorting by type and so go through onEvent, whereas a status message is passed on
    // as it came. Both handlers capture this.
    addStream<Receiver::EventRequest, Receiver::Event>(
        QStringLiteral("Receiver Event"), &Stub::AsyncGetEvents,
        [this](const Receiver::Event &event) { onEvent(event); });
}

ReceiverClientService::~ReceiverClientService()
{
    // Ends both streams while the derived part still exists, since their handlers emit this
    // class's signals.
    stopStreams();
}

// The new id comes from the controller's reply. Keep it: updateReceiver, removeReceiver and
// setChannelMapping all need it. Name and ip are both strings, so swapping them compiles without
// complaint.
Core::Status ReceiverClientService::addReceiver(QString name, QString ip, QString &id)
{
    Receiver::AddReceiverRequest request;
    request.set_ip(ip.toStdString());
    request.set_name(name.toStdString());
    return call(&Stub::AddReceiver, request, ReplyStatus::CodeAndDescription,
                [&id](const Receiver::AddReceiverReply &reply) {
                    id = QString::fromStdString(reply.id());
                });
}

// Name and ip are both sent each time, so a caller that changes only one passes the current value
// of the other.
Core::Status ReceiverClientService::updateReceiver(QString id, QString name, QString ip)
{
    Receiver::UpdateReceiverRequest request;
    request.set_id(id.toStdString());
    request.set_ip(ip.toStdString());
    request.set_name(name.toStdString());
    return call(&Stub::UpdateReceiver, request, ReplyStatus::CodeAndDescription);
}

Core::Status ReceiverClientService::removeReceiver(QString id)
{
    Receiver::RemoveReceiverRequest request;
    request.set_id(id.toStdString());
    return call(&Stub::RemoveReceiver, request, ReplyStatus::CodeAndDescription);
}

// Appends to receivers and does not clear it: a vector that already holds 2 entries has 5 after
// the controller lists 3. Pass an empty one for a fresh list.
Core::Status ReceiverClientService::getReceivers(QVector<Receiver::GetReceiversReply> &receivers)
{
    return readList(&Stub::GetReceivers, Receiver::GetReceiversRequest(),
                    [&receivers](const Receiver::GetReceiversReply &reply) {
                        receivers.append(reply);
                    });
}

// Appends too, one entry per reply. The entries have the same type that channelMapChanged carries,
// so a list loaded here can be kept up to date from that signal.
Core::Status
ReceiverClientService::getAllChannelMappings(QVector<Receiver::GetChannelMappingReply> &mappings)
{
    return readList(&Stub::GetAllChannelMappings, Receiver::GetAllChannelMappingsRequest(),
                    [&mappings](const Receiver::GetChannelMappingReply &reply) {
                        mappings.append(reply);
                    });
}

// Ties a channel to one channel of a receiver. The channel argument is the number the settings
// below take; receiverChannel is the receiver's own.
Core::Status ReceiverClientService::setChannelMapping(int channel, QString receiverId,
                                                      Receiver::Channel receiverChannel)
{
    Receiver::SetChannelMappingRequest request;
    request.set_channel(channel);
    request.set_receiverid(receiverId.toStdString());
    request.set_receiverchannel(receiverChannel);
    return call(&Stub::SetChannelMapping, request, ReplyStatus::CodeAndDescription);
}

// As in the other getters, frequency is written only by the reply handler; on a failure the
// returned status is what counts, not the variable.
Core::Status ReceiverClientService::getFrequency(int channel, double &frequency)
{
    Receiver::GetFrequencyRequest request;
    request.set_channel(channel);
    return call(&Stub::GetFrequency, request, ReplyStatus::CodeAndDescription,
                [&frequency](const Receiver::GetFrequencyReply &reply) {
                    frequency = reply.frequency();
                });
}

// The value goes out as given, without scaling or a range check, so a refusal shows only in the
// returned status.
Core::Status ReceiverClientService::setFrequency(int channel, double frequency)
{
    Receiver::SetFrequencyRequest request;
    request.set_channel(channel);
    request.set_frequency(frequency);
    return call(&Stub::SetFrequency, request, ReplyStatus::CodeAndDescription);
}

// The channel number selects whose setting is read; the reply holds just the modulation, so the
// caller has to remember which channel it asked for.
Core::Status ReceiverClientService::getModulation(int channel, Receiver::Modulation &modulation)
{
    Receiver::GetModulationRequest request;
    request.set_channel(channel);
    return call(&Stub::GetModulation, request, ReplyStatus::CodeAndDescription,
                [&modulation](const Receiver::GetModulationReply &reply) {
                    modulation = reply.modulation();
                });
}

Core::Status ReceiverClientService::setModulation(int channel, Receiver::Modulation modulation)
{
    Receiver::SetModulationRequest request;
    request.set_channel(channel);
    request.set_modulation(modulation);
    return call(&Stub::SetModulation, request, ReplyStatus::CodeAndDescription);
}

// The rate is handed over in the same unit that setBitRate sends, as neither converts it.
Core::Status ReceiverClientService::getBitRate(int channel, double &rate)
{
    Receiver::GetBitRateRequest request;
    request.set_channel(channel);
    return call(&Stub::GetBitRate, request, ReplyStatus::CodeAndDescription,
                [&rate](const Receiver::GetBitRateReply &reply) { rate = reply.rate(); });
}

Core::Status ReceiverClientService::setBitRate(int channel, double rate)
{
    Receiver::SetBitRateRequest request;
    request.set_channel(channel);
    request.set_rate(rate);
    return call(&Stub::SetBitRate, request, ReplyStatus::CodeAndDescription);
}

// Mode and bandwidth of the filter are separate settings with separate calls; reading one says
// nothing of the other.
Core::Status ReceiverClientService::getIfFilterMode(int channel, Receiver::IfFilterMode &mode)
{
    Receiver::GetIfFilterModeRequest request;
    request.set_channel(channel);
    return call(&Stub::GetIfFilterMode, request, ReplyStatus::CodeAndDescription,
                [&mode](const Receiver::GetIfFilterModeReply &reply) { mode = reply.mode(); });
}

Core::Status ReceiverClientService::setIfFilterMode(int channel, Receiver::IfFilterMode mode)
{
    Receiver::SetIfFilterModeRequest request;
    request.set_channel(channel);
    request.set_mode(mode);
    return call(&Stub::SetIfFilterMode, request, ReplyStatus::CodeAndDescription);
}

// Gives the bandwidths to choose from for setIfFilterBandwidth, asked per channel.
Core::Status ReceiverClientService::getSupportedIfFilterBandwidths(int channel,
                                                                   QVector<double> &bandwidths)
{
    Receiver::GetSupportedIfFilterBandwidthsRequest request;
    request.set_channel(channel);
    return call(&Stub::GetSupportedIfFilterBandwidths, request, ReplyStatus::CodeAndDescription,
                [&bandwidths](const Receiver::GetSupportedIfFilterBandwidthsReply &reply) {
                    // Replaces the caller's vector, unlike the list readers above, which append.
                    // The numbers are copied out because the reply does not outlive the call; a
                    // reply with none leaves the vector empty.
                    bandwidths = QVector<double>(reply.bandwidths().begin(),
                                                 reply.bandwidths().end());
                });
}

Core::Status ReceiverClientService::getIfFilterBandwidth(int channel, double &bandwidth)
{
    Receiver::GetIfFilterBandwidthRequest request;
    request.set_channel(channel);
    return call(&Stub::GetIfFilterBandwidth, request, ReplyStatus::CodeAndDescription,
                [&bandwidth](const Receiver::GetIfFilterBandwidthReply &reply) {
                    bandwidth = reply.bandwidth();
                });
}

// Sent as given and not compared with the supported list here; a caller offering a choice should
// fill it from getSupportedIfFilterBandwidths.
Core::Status ReceiverClientService::setIfFilterBandwidth(int channel, double bandwidth)
{
    Receiver::SetIfFilterBandwidthRequest request;
    request.set_channel(channel);
    request.set_bandwidth(bandwidth);
    return call(&Stub::SetIfFilterBandwidth, request, ReplyStatus::CodeAndDescription);
}

Core::Status ReceiverClientService::getAgcScale(int channel, double &scale)
{
    Receiver::GetAgcScaleRequest request;
    request.set_channel(channel);
    return call(&Stub::GetAgcScale, request, ReplyStatus::CodeAndDescription,
                [&scale](const Receiver::GetAgcScaleReply &reply) { scale = reply.scale(); });
}

// Sets the scale to a given number, while zeroAgc sends no number at all.
Core::Status ReceiverClientService::setAgcScale(int channel, double scale)
{
    Receiver::SetAgcScaleRequest request;
    request.set_channel(channel);
    request.set_scale(scale);
    return call(&Stub::SetAgcScale, request, ReplyStatus::CodeAndDescription);
}

// The request names only the channel and carries no setting, so the values have to be sent through
// the setters before this call.
Core::Status ReceiverClientService::applySettings(int channel)
{
    Receiver::ApplySettingsRequest request;
    request.set_channel(channel);
    return call(&Stub::ApplySettings, request, ReplyStatus::CodeAndDescription);
}

// No value comes back, only the status.
Core::Status ReceiverClientService::zeroAgc(int channel)
{
    Receiver::ZeroAgcRequest request;
    request.set_channel(channel);
    return call(&Stub::ZeroAgc, request, ReplyStatus::CodeAndDescription);
}

// Emits at most one signal per event. The messages passed on belong to event, so a directly
// connected slot that wants to keep one must copy it.
void ReceiverClientService::onEvent(const Receiver::Event &event)
{
    // A payload other than the type's reads as an empty one.
    switch (event.type()) {
    case Receiver::Event::DetectedReceiverAdded: {
        // Receivers found but not necessarily added have no id here; they are told apart by ip.
        const Receiver::GetDetectedReceiversReply &detected = event.detectedreceiver();
        emit detectedReceiverAdded(QString::fromStdString(detected.ip()),
                                   QString::fromStdString(detected.model()),
                                   QString::fromStdString(detected.alias()));
        break;
    }
    case Receiver::Event::DetectedReceiverRemoved:
        // Only the ip is passed on, which a listener matches with the ip from
        // detectedReceiverAdded to drop the right entry.
        emit detectedReceiverRemoved(QString::fromStdString(event.detectedreceiver().ip()));
        break;
    case Receiver::Event::ReceiverAdded:
        // Added, updated and removed share this payload, so the type alone says which happened.
        emit receiverAdded(event.receiver());
        break;
    case Receiver::Event::ReceiverUpdated:
        emit receiverUpdated(event.receiver());
        break;
    case Receiver::Event::ReceiverRemoved:
        // Carries the whole message and not just an id, so listeners can use the same code to find
        // the entry as for an update.
        emit receiverRemoved(event.receiver());
        break;
    case Receiver::Event::ChannelMappingChanged:
        // Holds a single mapping, not the full table, so a listener changes one entry and leaves
        // the rest.
        emit channelMapChanged(event.channelmapping());
        break;
    default:
        // The per-channel setting changes and unknown types raise nothing.
        break;
    }
}

} // namespace Veltrane
