/*
 * Carries feed settings and frequency bands between plain C++ values and a controller's gRPC
 * service, and republishes the controller's feed events as Qt signals. A setting travels with the
 * feed it belongs to, so small templates put the feed in before the inherited call sends the
 * request. Bands are unpacked by one function for both the list read and the band events, so the
 * two give the same result for the same message. Events arrive through the stream added in the
 * constructor and go out through onEvent.
 */
#include "services/feedclientservice.h"

namespace Veltrane {

namespace Proto = Norvastile::Proto::Feed;
using Grpc::ReplyStatus;

namespace {

// The one place where a received band is unpacked. A new band field has to be added here and, for
// sending, in both addFrequencyBand and updateFrequencyBand. A field the controller leaves unset
// reads as the protobuf default, zero or an empty string.
FrequencyBand toBand(const Proto::GetFrequencyBandsReply &reply)
{
    FrequencyBand band;
    band.id = QString::fromStdString(reply.id());
    band.feed = reply.feed();
    band.name = QString::fromStdString(reply.name());
    band.minFrequency = reply.min();
    band.maxFrequency = reply.max();
    band.detectorGainAz = reply.detectorgainaz();
    band.detectorGainEl = reply.detectorgainel();
    band.alignmentAngle = reply.alignmentangle();
    return band;
}

// The load and save requests are separate generated types with the same setters, hence the
// template. Items keep their order and duplicates, and an empty vector gives a request without
// items.
template <class Request>
Request configurationRequest(Feed feed, const QVector<Proto::ConfigItem> &items)
{
    Request request;
    for (Proto::ConfigItem item : items)
        request.add_items(item);
    request.set_feed(feed);
    return request;
}

// Works for request types that have set_feed. The plain getters send the result as it is, while
// the setters and the line operations add their own fields first.
template <class Request>
Request feedRequest(Feed feed)
{
    Request request;
    request.set_feed(feed);
    return request;
}

} // namespace

FeedClientService::FeedClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Feed Client Service"), appData, parent)
{
    // Registered under their full names, so that queued connections can find the types. All the
    // registering comes before addStream, so it is done before an event can be emitted.
    qRegisterMetaType<Proto::Event>("Veltrane::Norvastile::Proto::Feed::Event");
    qRegisterMetaType<FrequencyBand>("Veltrane::FrequencyBand");
    // The enums the signals carry, so that queued connections can copy them.
    qRegisterMetaType<Feed>("Veltrane::Feed");
    qRegisterMetaType<FeedType>("Veltrane::FeedType");
    qRegisterMetaType<Proto::Mode>("Veltrane::Norvastile::Proto::Feed::Mode");
    addStream<Proto::EventRequest, Proto::Event>(
        QStringLiteral("Feed"), &Stub::AsyncGetEvents,
        [this](const Proto::Event &event) { onEvent(event); });
}

FeedClientService::~FeedClientService()
{
    // The handler holds a bare this, so the streams have to end before the base class destructor
    // runs; after that onEvent would work on a destroyed object.
    stopStreams();
}

Core::Status FeedClientService::loadConfiguration(Feed feed, QVector<Proto::ConfigItem> items)
{
    // The template argument has to be the request type that the stub method takes; load and save
    // differ in these two places only.
    return call(&Stub::LoadConfiguration,
                configurationRequest<Proto::LoadConfigurationRequest>(feed, items),
                ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::saveConfiguration(Feed feed, QVector<Proto::ConfigItem> items)
{
    return call(&Stub::SaveConfiguration,
                configurationRequest<Proto::SaveConfigurationRequest>(feed, items),
                ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getEnable(Feed feed, bool &enable)
{
    return call(&Stub::GetEnable, feedRequest<Proto::GetEnableRequest>(feed),
                ReplyStatus::CodeAndDescription,
                [&enable](const Proto::GetEnableReply &reply) { enable = reply.enable(); });
}

Core::Status FeedClientService::setEnable(Feed feed, bool enable)
{
    // The feed is already in the request, so only the new value is added before sending.
    auto request = feedRequest<Proto::SetEnableRequest>(feed);
    request.set_enable(enable);
    return call(&Stub::SetEnable, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getType(Feed feed, FeedType &type)
{
    return call(&Stub::GetType, feedRequest<Proto::GetTypeRequest>(feed),
                ReplyStatus::CodeAndDescription,
                [&type](const Proto::GetTypeReply &reply) { type = reply.type(); });
}

Core::Status FeedClientService::setType(Feed feed, FeedType type)
{
    auto request = feedRequest<Proto::SetTypeRequest>(feed);
    request.set_type(type);
    return call(&Stub::SetType, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getMode(Feed feed, Proto::Mode &mode)
{
    return call(&Stub::GetMode, feedRequest<Proto::GetModeRequest>(feed),
                ReplyStatus::CodeAndDescription,
                [&mode](const Proto::GetModeReply &reply) { mode = reply.mode(); });
}

Core::Status FeedClientService::setMode(Feed feed, Proto::Mode mode)
{
    auto request = feedRequest<Proto::SetModeRequest>(feed);
    request.set_mode(mode);
    return call(&Stub::SetMode, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getScanFrequency(Feed feed, unsigned &frequency)
{
    return call(&Stub::GetScanFrequency, feedRequest<Proto::GetScanFrequencyRequest>(feed),
                ReplyStatus::CodeAndDescription,
                [&frequency](const Proto::GetScanFrequencyReply &reply) {
                    frequency = reply.frequency();
                });
}

Core::Status FeedClientService::setScanFrequency(Feed feed, quint32 freq)
{
    auto request = feedRequest<Proto::SetScanFrequencyRequest>(feed);
    request.set_frequency(freq);
    return call(&Stub::SetScanFrequency, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getLinesSwap(Feed feed, bool &swap)
{
    return call(&Stub::GetLinesSwap, feedRequest<Proto::GetLinesSwapRequest>(feed),
                ReplyStatus::CodeAndDescription,
                [&swap](const Proto::GetLinesSwapReply &reply) { swap = reply.swap(); });
}

Core::Status FeedClientService::setLinesSwap(Feed feed, bool swap)
{
    auto request = feedRequest<Proto::SetLinesSwapRequest>(feed);
    request.set_swap(swap);
    return call(&Stub::SetLinesSwap, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getLineInvert(Feed feed, int line, bool &invert)
{
    auto request = feedRequest<Proto::GetLineInvertRequest>(feed);
    // Feed and line together name the value to read; setLineInvert addresses it in the same way.
    request.set_line(line);
    return call(&Stub::GetLineInvert, request, ReplyStatus::CodeAndDescription,
                [&invert](const Proto::GetLineInvertReply &reply) { invert = reply.invert(); });
}

Core::Status FeedClientService::setLineInvert(Feed feed, int line, bool invert)
{
    auto request = feedRequest<Proto::SetLineInvertRequest>(feed);
    request.set_line(line);
    request.set_invert(invert);
    return call(&Stub::SetLineInvert, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::getFrequencyBands(Feed feed, QVector<FrequencyBand> &bands)
{
    // Each reply carries one band, added behind those already in the vector, so a caller that
    // wants a fresh list passes an empty one.
    return readList(&Stub::GetFrequencyBands, feedRequest<Proto::GetFrequencyBandsRequest>(feed),
                    [&](const Proto::GetFrequencyBandsReply &reply) { bands.append(toBand(reply)); });
}

Core::Status FeedClientService::addFrequencyBand(FrequencyBand &band)
{
    // No id is set here, even if band holds one: the controller's reply brings the id of the new
    // band.
    Proto::AddFrequencyBandRequest request;
    request.set_feed(band.feed);
    request.set_name(band.name.toStdString());
    request.set_min(band.minFrequency);
    request.set_max(band.maxFrequency);
    request.set_detgainaz(band.detectorGainAz);
    request.set_detgainel(band.detectorGainEl);
    request.set_alignmentangle(band.alignmentAngle);
    // Held in a local first, because the reply lambda may run on a refusal too. Only a success,
    // for which Core::Status tests as false, moves the id into band; after a failure band.id keeps
    // its old value.
    std::string id;
    const Core::Status result =
        call(&Stub::AddFrequencyBand, request, ReplyStatus::CodeAndDescription,
             [&id](const Proto::AddFrequencyBandReply &reply) { id = reply.id(); });
    if (!result)
        band.id = QString::fromStdString(id);
    return result;
}

Core::Status FeedClientService::updateFrequencyBand(const FrequencyBand &band)
{
    Proto::UpdateFrequencyBandRequest request;
    // The id tells which band is meant. The other fields are all sent, not just the changed ones,
    // so start from a complete band such as getFrequencyBands gives.
    request.set_id(band.id.toStdString());
    request.set_feed(band.feed);
    request.set_name(band.name.toStdString());
    request.set_min(band.minFrequency);
    request.set_max(band.maxFrequency);
    request.set_detgainaz(band.detectorGainAz);
    request.set_detgainel(band.detectorGainEl);
    request.set_alignmentangle(band.alignmentAngle);
    return call(&Stub::UpdateFrequencyBand, request, ReplyStatus::CodeAndDescription);
}

Core::Status FeedClientService::deleteFrequencyBand(const QString &id)
{
    Proto::DeleteFrequencyBandRequest request;
    request.set_id(id.toStdString());
    return call(&Stub::DeleteFrequencyBand, request, ReplyStatus::CodeAndDescription);
}

// Each case reads the member that goes with its type and passes on the feed found there, so a
// receiver can tell which feed changed.
void FeedClientService::onEvent(const Proto::Event &event)
{
    // A member other than the one a type expects reads as that member's
    // default message.
    switch (event.type()) {
    case Proto::Event::EnableChanged:
        emit enableChanged(event.enable().feed(), event.enable().enable());
        break;
    case Proto::Event::ModeChanged:
        emit modeChanged(event.mode().feed(), event.mode().mode());
        break;
    case Proto::Event::TypeChanged:
        emit typeChanged(event.feedtype().feed(), event.feedtype().type());
        break;
    case Proto::Event::ScanFrequencyChanged:
        emit scanFrequencyChanged(event.scanfrequency().feed(), event.scanfrequency().frequency());
        break;
    case Proto::Event::LinesSwappedChanged:
        emit linesSwapChanged(event.linesswap().feed(), event.linesswap().swap());
        break;
    case Proto::Event::LineInvertChanged:
        emit lineInvertChanged(event.lineinvert().feed(), event.lineinvert().line(),
                               event.lineinvert().invert());
        break;
    // The three band events share one member and one conversion, so even a deleted band arrives as
    // a FrequencyBand, with the id that tells which one to drop.
    case Proto::Event::FrequencyBandAdded:
        emit frequencyBandAdded(toBand(event.freqband()));
        break;
    case Proto::Event::FrequencyBandUpdated:
        emit frequencyBandUpdated(toBand(event.freqband()));
        break;
    case Proto::Event::FrequencyBandDeleted:
        emit frequencyBandDeleted(toBand(event.freqband()));
        break;
    // Types without a case raise no signal.
    default:
        break;
    }
}

} // namespace Veltrane
