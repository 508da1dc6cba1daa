// The Receiver service of the simulated controller: configured receivers,
// the map from tracking channels to receiver channels, each tracking
// channel's receiver settings, events for every change, and a status per
// receiver once a second.

#include "simservice.h"

#include "nv-receiver.pb.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Veltrane {
namespace Test {

namespace Receiver = Norvastile::Proto::Receiver;

namespace {

constexpr auto StatusPeriod = std::chrono::milliseconds(1000);

// The receiver settings of one tracking channel. They belong to the tracking channel, not to a
// receiver, so they survive a change of mapping. The defaults have a second use: statusLocked()
// reports them for a receiver channel that no tracking channel is mapped to.
struct ChannelSettings
{
    // The constructor overwrites this for every tracking channel, so 2250.5 shows only in the
    // status of unmapped receiver channels.
    double frequency = 2250.5; // MHz
    Receiver::Modulation modulation = Receiver::M_PcmFmSingleSymbol;
    double bitRate = 5e6; // bit/s
    Receiver::IfFilterMode ifFilterMode = Receiver::IFM_Auto;
    double ifFilterBandwidth = 6e6; // Hz
    double agcScale = 20;           // dB/V
    // Set by ZeroAgc; nothing sets it back.
    bool agcZeroed = false;
};

// In Hz. Both the list sent to clients and the test in SetIfFilterBandwidth, so a value added here
// is at once offered and accepted.
const double SupportedBandwidths[] = {0.5e6, 1e6, 2e6, 4e6, 6e6, 10e6, 20e6};

// Two lists, mappings and settings, are indexed by tracking channel and keep their length after
// construction; receivers grows and shrinks and is looked up by id. A mapping links the two sides
// by naming a receiver id and one of its channels. Handlers change this state and queue events,
// while the ticker's callback turns the same state into statuses, so both sides must go through
// mutex().
class ReceiverSim : public SimService<Receiver::Event>
{
public:
    explicit ReceiverSim(SimHost &host) : SimService(host, "Receiver")
    {
        // A negative option counts as no channels. Mappings and settings then stay empty, and
        // every request that names a channel is refused.
        const int channels = std::max(0, host.options().channels);
        settings.resize(static_cast<size_t>(channels));
        for (int i = 0; i < channels; ++i) {
            Receiver::GetChannelMappingReply map;
            map.set_channel(i);
            // None together with an empty receiver id is the unmapped state; RemoveReceiver puts a
            // channel back into it.
            map.set_receiverchannel(Receiver::None);
            mappings.push_back(map);
            // Tuned where the track channel is.
            settings[static_cast<size_t>(i)].frequency = simStartFrequencyMHz(i);
        }
        // Two receivers feeding the first channels; the rest unmapped.
        addReceiverLocked("192.0.2.21", "Receiver A");
        addReceiverLocked("192.0.2.22", "Receiver B");
        // The ids are the ones the two calls above hand out: lastId starts at 0, so the first
        // receiver is rx-1 and the second rx-2. Adding another receiver before them would shift
        // the numbers and point these mappings elsewhere.
        const struct
        {
            const char *id;
            Receiver::Channel channel;
        } initial[] = {{"rx-1", Receiver::Channel1}, {"rx-1", Receiver::Channel2}, {"rx-2", Receiver::Combiner}};
        // Stops at the shorter of the two lists. With two tracking channels only the rx-1 entries
        // are used; with five, channels 3 and 4 stay unmapped.
        for (size_t i = 0; i < mappings.size() && i < std::size(initial); ++i) {
            mappings[i].set_receiverid(initial[i].id);
            mappings[i].set_receiverchannel(initial[i].channel);
        }
        // A fixed list, independent of the configured receivers: adding or removing one does not
        // change it. The third address is not configured at the start.
        detected = {{"192.0.2.21", "RT-1000", "Receiver A"},
                    {"192.0.2.22", "RT-1000", "Receiver B"},
                    {"192.0.2.23", "RT-2000", "Spare"}};
    }

    void install() override
    {
        FakeController &fake = host().fake();
        // Registers the stream that publishStatuses() pushes to; the two paths must stay the same.
        fake.eventStream(path("GetStatus"));
        serveEvents();
        installReceivers();
        installMappings();
        installSettings();
    }

    void start() override
    {
        // Started here and not in the constructor or install(), so statuses are published only
        // once the controller is listening.
        ticker.start(StatusPeriod, [this] { publishStatuses(); });
    }

    void stop() override { ticker.stop(); }

private:
    using Events = SimService::Events;

    // The constructor fills these with plain brace lists, so the order of the fields matters.
    struct Detected
    {
        std::string ip, model, alias;
    };

    // --- receivers ----------------------------------------------------------
    std::string addReceiverLocked(const std::string &ip, const std::string &name)
    {
        Receiver::GetReceiversReply receiver;
        // Numbers are not reused: after rx-2 is removed, the next receiver is still rx-3. An old
        // id held by a client can therefore not hit a newer receiver.
        receiver.set_id("rx-" + std::to_string(++lastId));
        receiver.set_ip(ip);
        receiver.set_name(name);
        receivers.push_back(receiver);
        return receiver.id();
    }

    // The pointer leads into the receivers vector and is good only until a receiver is added or
    // removed. An empty id finds nothing, because every id starts with "rx-"; GetConnected relies
    // on this for unmapped channels.
    Receiver::GetReceiversReply *findReceiverLocked(const std::string &id)
    {
        const auto it = std::find_if(receivers.begin(), receivers.end(),
                                     [&id](const Receiver::GetReceiversReply &r) { return r.id() == id; });
        return it == receivers.end() ? nullptr : &*it;
    }

    // A refusal for a malformed receiver; empty when acceptable.
    static std::string receiverRefusal(const std::string &ip, const std::string &name)
    {
        // Tests only for emptiness; the form of the address is not examined, so a host name passes
        // too. AddReceiver and UpdateReceiver share this test.
        if (ip.empty())
            return "The receiver needs an IP address";
        if (name.empty())
            return "The receiver needs a name";
        return {};
    }

    // The event carries its own copy, so a later update or removal does not alter an event already
    // queued.
    static Receiver::Event receiverEvent(Receiver::Event::Type type, const Receiver::GetReceiversReply &receiver)
    {
        Receiver::Event event;
        event.set_type(type);
        *event.mutable_receiver() = receiver;
        return event;
    }

    void installReceivers()
    {
        // Loading and saving only answer Success: the state lives in memory, and neither call
        // changes it or sends an event.
        unary<Receiver::LoadConfigurationRequest, StatusReply>(
            "LoadConfiguration", [](const auto &, StatusReply *reply, Events &) { setReply(reply); });
        unary<Receiver::SaveConfigurationRequest, StatusReply>(
            "SaveConfiguration", [](const auto &, StatusReply *reply, Events &) { setReply(reply); });

        serverStream<Receiver::GetDetectedReceiversRequest, Receiver::GetDetectedReceiversReply>(
            "GetDetectedReceivers", [this](const auto &, std::vector<Receiver::GetDetectedReceiversReply> *replies) {
                for (const Detected &d : detected) {
                    Receiver::GetDetectedReceiversReply reply;
                    reply.set_ip(d.ip);
                    reply.set_model(d.model);
                    reply.set_alias(d.alias);
                    replies->push_back(reply);
                }
                return grpc::Status::OK;
            });
        serverStream<Receiver::GetReceiversRequest, Receiver::GetReceiversReply>(
            "GetReceivers", [this](const auto &, std::vector<Receiver::GetReceiversReply> *replies) {
                *replies = receivers;
                return grpc::Status::OK;
            });

        unary<Receiver::AddReceiverRequest, Receiver::AddReceiverReply>(
            "AddReceiver", [this](const Receiver::AddReceiverRequest &request, Receiver::AddReceiverReply *reply,
                                  Events &events) {
                const std::string refusal = receiverRefusal(request.ip(), request.name());
                // setReply() returns void, so returning its call writes the refusal and leaves the
                // handler in one statement. The handlers below do the same.
                if (!refusal.empty())
                    return setReply(reply->mutable_status(), ErrorInvalidArg, refusal);
                // An address may occur once and is compared as text; names may repeat.
                for (const Receiver::GetReceiversReply &r : receivers) {
                    if (r.ip() == request.ip())
                        return setReply(reply->mutable_status(), ErrorAlreadyExists,
                                        "A receiver with address " + request.ip() + " exists");
                }
                reply->set_id(addReceiverLocked(request.ip(), request.name()));
                setReply(reply->mutable_status());
                // back() is the new receiver, since addReceiverLocked() appends it.
                events.push_back(receiverEvent(Receiver::Event::ReceiverAdded, receivers.back()));
                host().log("Receiver \"" + printable(request.name()) + "\" added as " + reply->id());
            });
        unary<Receiver::UpdateReceiverRequest, StatusReply>(
            "UpdateReceiver", [this](const Receiver::UpdateReceiverRequest &request, StatusReply *reply,
                                     Events &events) {
                Receiver::GetReceiversReply *receiver = findReceiverLocked(request.id());
                if (!receiver)
                    return setReply(reply, ErrorNotFound, "No receiver " + printable(request.id()));
                const std::string refusal = receiverRefusal(request.ip(), request.name());
                if (!refusal.empty())
                    return setReply(reply, ErrorInvalidArg, refusal);
                // Reached only after both tests, so a refused request changes nothing. The id
                // stays as it is, which keeps the mappings to this receiver valid.
                receiver->set_ip(request.ip());
                receiver->set_name(request.name());
                setReply(reply);
                events.push_back(receiverEvent(Receiver::Event::ReceiverUpdated, *receiver));
                host().log("Receiver " + printable(request.id()) + " updated");
            });
        unary<Receiver::RemoveReceiverRequest, StatusReply>(
            "RemoveReceiver", [this](const Receiver::RemoveReceiverRequest &request, StatusReply *reply,
                                     Events &events) {
                Receiver::GetReceiversReply *receiver = findReceiverLocked(request.id());
                if (!receiver)
                    return setReply(reply, ErrorNotFound, "No receiver " + printable(request.id()));
                // A copy is needed because erase() below moves later receivers down over this
                // element, leaving the pointer at another receiver or past the end. The mapping
                // loop, the event and the log line use the copy.
                const Receiver::GetReceiversReply removed = *receiver;
                // Turns the pointer back into a position: the distance from data() is the index, 1
                // for the second receiver.
                receivers.erase(receivers.begin() + (receiver - receivers.data()));
                // Its tracking channels lose their receiver.
                for (Receiver::GetChannelMappingReply &map : mappings) {
                    if (map.receiverid() != removed.id())
                        continue;
                    // Id and channel are cleared together, so no mapping keeps the id of a
                    // receiver that is gone. Each channel affected gets its own event, queued
                    // ahead of ReceiverRemoved.
                    map.clear_receiverid();
                    map.set_receiverchannel(Receiver::None);
                    events.push_back(mappingEvent(map));
                }
                setReply(reply);
                events.push_back(receiverEvent(Receiver::Event::ReceiverRemoved, removed));
                host().log("Receiver " + printable(removed.id()) + " removed");
            });
    }

    // --- channel map ----------------------------------------------------------
    static Receiver::Event mappingEvent(const Receiver::GetChannelMappingReply &map)
    {
        Receiver::Event event;
        event.set_type(Receiver::Event::ChannelMappingChanged);
        *event.mutable_channelmapping() = map;
        return event;
    }

    // With four tracking channels, 0 to 3 are valid and -1 and 4 are not. The size of mappings
    // stands for settings too, because the constructor gives both the same length; code that
    // resizes one must resize the other.
    bool validChannelLocked(int channel) const
    {
        return channel >= 0 && channel < static_cast<int>(mappings.size());
    }

    // Gives the number as the client sent it, from 0. The log lines add 1, so channel 0 appears
    // there as "Tracking channel 1".
    static std::string noChannel(int channel) { return "No tracking channel " + std::to_string(channel); }

    void installMappings()
    {
        serverStream<Receiver::GetAllChannelMappingsRequest, Receiver::GetChannelMappingReply>(
            "GetAllChannelMappings", [this](const auto &, std::vector<Receiver::GetChannelMappingReply> *replies) {
                *replies = mappings;
                // The stored mappings carry no status of their own; Success is written into the
                // copies being sent.
                for (Receiver::GetChannelMappingReply &map : *replies)
                    setReply(map.mutable_status());
                return grpc::Status::OK;
            });
        unary<Receiver::GetChannelMappingRequest, Receiver::GetChannelMappingReply>(
            "GetChannelMapping", [this](const Receiver::GetChannelMappingRequest &request,
                                        Receiver::GetChannelMappingReply *reply, Events &) {
                if (!validChannelLocked(request.channel())) {
                    // The refusal names the channel asked for, as there is no stored mapping to
                    // copy it from.
                    reply->set_channel(request.channel());
                    return setReply(reply->mutable_status(), ErrorInvalidArg, noChannel(request.channel()));
                }
                *reply = mappings[static_cast<size_t>(request.channel())];
                // Must follow the assignment above, which replaces the whole reply including its
                // status.
                setReply(reply->mutable_status());
            });
        unary<Receiver::SetChannelMappingRequest, StatusReply>(
            "SetChannelMapping", [this](const Receiver::SetChannelMappingRequest &request, StatusReply *reply,
                                        Events &events) {
                if (!validChannelLocked(request.channel()))
                    return setReply(reply, ErrorInvalidArg, noChannel(request.channel()));
                // Held as an int because a proto3 enum field can carry a number that has no name;
                // the range test below turns those away.
                const int receiverChannel = request.receiverchannel();
                // None is tested apart from the range, so it is accepted whatever its number is.
                const bool validChannel = receiverChannel == Receiver::None
                    || (receiverChannel >= 0 && receiverChannel < Receiver::NumOfChannels);
                if (!validChannel)
                    return setReply(reply, ErrorInvalidArg, "Invalid receiver channel");
                // An empty id is allowed and means no receiver; only a non-empty one must exist.
                if (!request.receiverid().empty() && !findReceiverLocked(request.receiverid()))
                    return setReply(reply, ErrorNotFound, "No receiver " + printable(request.receiverid()));
                Receiver::GetChannelMappingReply &map = mappings[static_cast<size_t>(request.channel())];
                // Id and channel are stored as given, without being tied to each other: a receiver
                // id with None is accepted, and GetConnected then reports the channel as not
                // connected.
                map.set_receiverid(request.receiverid());
                map.set_receiverchannel(request.receiverchannel());
                setReply(reply);
                events.push_back(mappingEvent(map));
                host().log("Tracking channel " + std::to_string(request.channel() + 1) + " mapped to "
                           + (request.receiverid().empty() ? std::string("no receiver")
                                                           : printable(request.receiverid())));
            });
        unary<Receiver::GetConnectedRequest, Receiver::GetConnectedReply>(
            "GetConnected", [this](const Receiver::GetConnectedRequest &request, Receiver::GetConnectedReply *reply,
                                   Events &) {
                // Set before the test, so that a refusal carries the channel as well.
                reply->set_channel(request.channel());
                if (!validChannelLocked(request.channel()))
                    return setReply(reply->mutable_status(), ErrorInvalidArg, noChannel(request.channel()));
                const Receiver::GetChannelMappingReply &map = mappings[static_cast<size_t>(request.channel())];
                // Worked out from the mapping alone: the receiver must still be configured and the
                // channel must not be None. An unmapped channel has an empty id, which
                // findReceiverLocked() does not find.
                reply->set_connected(findReceiverLocked(map.receiverid()) && map.receiverchannel() != Receiver::None);
                setReply(reply->mutable_status());
            });
    }

    // --- per-channel settings ---------------------------------------------------
    // A getter of one setting: the reply carries the channel, its status and
    // (for a valid channel) the value that get() writes.
    template <class Request, class Reply, class Get>
    void getter(const char *method, Get get)
    {
        // get is captured by copy because the handler is called long after installSettings() has
        // returned. It receives the settings of a channel already checked, so the lambdas passed
        // in need no range test.
        unary<Request, Reply>(method, [this, get](const Request &request, Reply *reply, Events &) {
            reply->set_channel(request.channel());
            if (!validChannelLocked(request.channel()))
                return setReply(reply->mutable_status(), ErrorInvalidArg, noChannel(request.channel()));
            get(settings[static_cast<size_t>(request.channel())], reply);
            setReply(reply->mutable_status());
        });
    }

    // A setter of one setting: check() gives a refusal or nothing, set()
    // stores the value and fills the event's payload, announced as type.
    template <class Request, class Check, class Set>
    void setter(const char *method, Receiver::Event::Type type, Check check, Set set)
    {
        // The order is the rule here: channel, then value, then the change. A refused request
        // therefore stores nothing and sends no event. An accepted one sends its event even if the
        // value is the same as before.
        unary<Request, StatusReply>(method, [this, type, check, set](const Request &request, StatusReply *reply,
                                                                    Events &events) {
            if (!validChannelLocked(request.channel()))
                return setReply(reply, ErrorInvalidArg, noChannel(request.channel()));
            const std::string refusal = check(request);
            if (!refusal.empty())
                return setReply(reply, ErrorInvalidArg, refusal);
            Receiver::Event event;
            event.set_type(type);
            set(request, settings[static_cast<size_t>(request.channel())], event);
            setReply(reply);
            events.push_back(event);
        });
    }

    // Refuses zero, negative numbers, infinities and NaN. positive(-1, "bit rate") gives "Invalid
    // bit rate"; an empty string means accepted, as setter() expects of its check.
    static std::string positive(double value, const char *what)
    {
        return finite({value}) && value > 0 ? std::string() : std::string("Invalid ") + what;
    }

    // Each setting is a getter and setter pair over one field of ChannelSettings. To add one, give
    // it a field with a default, a pair here and, if it belongs in the status, a line in
    // statusLocked(). The set lambdas must fill in the event's channel themselves, since setter()
    // only sets the type.
    void installSettings()
    {
        using namespace Receiver;
        getter<GetFrequencyRequest, GetFrequencyReply>(
            "GetFrequency", [](const ChannelSettings &s, GetFrequencyReply *r) { r->set_frequency(s.frequency); });
        setter<SetFrequencyRequest>(
            "SetFrequency", Event::FrequencyChanged,
            [](const SetFrequencyRequest &r) { return positive(r.frequency(), "frequency"); },
            [](const SetFrequencyRequest &r, ChannelSettings &s, Event &e) {
                s.frequency = r.frequency();
                e.mutable_frequency()->set_channel(r.channel());
                e.mutable_frequency()->set_frequency(s.frequency);
            });

        getter<GetModulationRequest, GetModulationReply>(
            "GetModulation", [](const ChannelSettings &s, GetModulationReply *r) { r->set_modulation(s.modulation); });
        setter<SetModulationRequest>(
            "SetModulation", Event::ModulationChanged,
            [](const SetModulationRequest &r) {
                // Shuts out M_Unknown as well as NumOfModulations, the count that ends the enum,
                // and anything beyond it.
                return r.modulation() > M_Unknown && r.modulation() < NumOfModulations ? std::string()
                                                                                       : "Invalid modulation";
            },
            [](const SetModulationRequest &r, ChannelSettings &s, Event &e) {
                s.modulation = r.modulation();
                e.mutable_modulation()->set_channel(r.channel());
                e.mutable_modulation()->set_modulation(s.modulation);
            });

        getter<GetBitRateRequest, GetBitRateReply>(
            "GetBitRate", [](const ChannelSettings &s, GetBitRateReply *r) { r->set_rate(s.bitRate); });
        setter<SetBitRateRequest>(
            "SetBitRate", Event::BitRateChanged,
            [](const SetBitRateRequest &r) { return positive(r.rate(), "bit rate"); },
            [](const SetBitRateRequest &r, ChannelSettings &s, Event &e) {
                s.bitRate = r.rate();
                e.mutable_bitrate()->set_channel(r.channel());
                e.mutable_bitrate()->set_rate(s.bitRate);
            });

        getter<GetIfFilterModeRequest, GetIfFilterModeReply>(
            "GetIfFilterMode", [](const ChannelSettings &s, GetIfFilterModeReply *r) { r->set_mode(s.ifFilterMode); });
        setter<SetIfFilterModeRequest>(
            "SetIfFilterMode", Event::IfFilterModeChanged,
            [](const SetIfFilterModeRequest &r) {
                // Names the two accepted modes one by one, so a mode added to the enum stays
                // refused until it is listed here.
                return r.mode() == IFM_Auto || r.mode() == IFM_Manual ? std::string() : "Invalid IF filter mode";
            },
            [](const SetIfFilterModeRequest &r, ChannelSettings &s, Event &e) {
                s.ifFilterMode = r.mode();
                e.mutable_iffiltermode()->set_channel(r.channel());
                e.mutable_iffiltermode()->set_mode(s.ifFilterMode);
            });

        // The list is the same for every channel, but going through getter() still refuses an
        // invalid channel and puts the channel into the reply.
        getter<GetSupportedIfFilterBandwidthsRequest, GetSupportedIfFilterBandwidthsReply>(
            "GetSupportedIfFilterBandwidths", [](const ChannelSettings &, GetSupportedIfFilterBandwidthsReply *r) {
                for (double bandwidth : SupportedBandwidths)
                    r->add_bandwidths(bandwidth);
            });
        getter<GetIfFilterBandwidthRequest, GetIfFilterBandwidthReply>(
            "GetIfFilterBandwidth",
            [](const ChannelSettings &s, GetIfFilterBandwidthReply *r) { r->set_bandwidth(s.ifFilterBandwidth); });
        setter<SetIfFilterBandwidthRequest>(
            "SetIfFilterBandwidth", Event::IfFilterBandwidthChanged,
            [](const SetIfFilterBandwidthRequest &r) {
                // Compares the doubles exactly: 6e6 is accepted, 6.1e6 is not, and there is no
                // rounding to the nearest entry. NaN equals nothing and is refused.
                return std::find(std::begin(SupportedBandwidths), std::end(SupportedBandwidths), r.bandwidth())
                        != std::end(SupportedBandwidths)
                    ? std::string()
                    : "Unsupported IF filter bandwidth";
            },
            [](const SetIfFilterBandwidthRequest &r, ChannelSettings &s, Event &e) {
                s.ifFilterBandwidth = r.bandwidth();
                e.mutable_iffilterbw()->set_channel(r.channel());
                e.mutable_iffilterbw()->set_bandwidth(s.ifFilterBandwidth);
            });

        getter<GetAgcScaleRequest, GetAgcScaleReply>(
            "GetAgcScale", [](const ChannelSettings &s, GetAgcScaleReply *r) { r->set_scale(s.agcScale); });
        setter<SetAgcScaleRequest>(
            "SetAgcScale", Event::AgcScaleChanged,
            [](const SetAgcScaleRequest &r) { return positive(r.scale(), "AGC scale"); },
            [](const SetAgcScaleRequest &r, ChannelSettings &s, Event &e) {
                s.agcScale = r.scale();
                e.mutable_agcscale()->set_channel(r.channel());
                e.mutable_agcscale()->set_scale(s.agcScale);
            });

        // The setters have already stored their values, and the statuses show them without waiting
        // for this call. It only checks the channel and writes a log line, and sends no event.
        unary<ApplySettingsRequest, StatusReply>(
            "ApplySettings", [this](const ApplySettingsRequest &request, StatusReply *reply, Events &) {
                if (!validChannelLocked(request.channel()))
                    return setReply(reply, ErrorInvalidArg, noChannel(request.channel()));
                setReply(reply);
                host().log("Receiver settings applied to tracking channel " + std::to_string(request.channel() + 1));
            });
        unary<ZeroAgcRequest, StatusReply>(
            "ZeroAgc", [this](const ZeroAgcRequest &request, StatusReply *reply, Events &) {
                if (!validChannelLocked(request.channel()))
                    return setReply(reply, ErrorInvalidArg, noChannel(request.channel()));
                // Sends no event; a client sees it in the next status of the receiver channel this
                // tracking channel is mapped to. Repeating the call changes nothing.
                settings[static_cast<size_t>(request.channel())].agcZeroed = true;
                setReply(reply);
            });
    }

    // --- status ---------------------------------------------------------------
    void publishStatuses()
    {
        // The statuses are built under the lock and pushed after it is released, so the handlers
        // do not wait for the stream, and all statuses of one round show the same state.
        std::vector<Receiver::Status> statuses;
        {
            std::lock_guard<std::mutex> lock(mutex());
            // Counts rounds, not milliseconds. At one round a second it serves statusLocked() as a
            // time in seconds.
            ++ticks;
            for (size_t r = 0; r < receivers.size(); ++r)
                statuses.push_back(statusLocked(receivers[r], static_cast<int>(r)));
        }
        for (const Receiver::Status &status : statuses)
            host().fake().push(path("GetStatus"), status);
    }

    // Builds one receiver's status from its record, the mappings that point at it and waves driven
    // by ticks. index is the position in the list, not the number in the id.
    Receiver::Status statusLocked(const Receiver::GetReceiversReply &receiver, int index) const
    {
        Receiver::Status status;
        status.set_id(receiver.id());
        status.set_name(receiver.name());
        status.set_address(receiver.ip());
        status.set_model("RT-1000");
        // The second receiver in the list has index 1 and reports SN-1001 and Rack 2. Both follow
        // the position, so they move up when an earlier receiver is removed.
        status.set_serial("SN-" + std::to_string(1000 + index));
        status.set_location("Rack " + std::to_string(index + 1));
        const double t = ticks;
        for (int c = 0; c < Receiver::NumOfChannels; ++c) {
            Receiver::ChannelStatus *channel = status.add_channel();
            // The settings of the tracking channel this receiver channel feeds.
            ChannelSettings s;
            // Looks the mapping up backwards, from receiver channel to tracking channel. There is
            // no break, so if several tracking channels share a receiver channel, the highest one
            // wins. If none matches, s keeps the defaults. At the start, rx-2's Combiner takes the
            // settings of tracking channel 2.
            for (size_t m = 0; m < mappings.size(); ++m) {
                if (mappings[m].receiverid() == receiver.id() && mappings[m].receiverchannel() == c)
                    s = settings[m];
            }
            channel->set_frequency(s.frequency);
            // Swings by 4 around 78, less 2 for each further channel: channel 0 stays between 74
            // and 82, channel 1 between 72 and 80. index and c shift the phase, so the receivers
            // and channels do not move in step.
            channel->set_rssi(78 + 4 * std::sin(t / 7 + index + c) - 2 * c); // dB, as the track channels
            // Stays between 0.82 and 0.98, and so below 1.
            channel->set_dqm(0.9 + 0.08 * std::sin(t / 5 + c));
            channel->set_modulation(s.modulation);
            channel->set_bitrate(s.bitRate);
            channel->set_agcscale(s.agcScale);
            channel->set_agczeroed(s.agcZeroed);
            // A fixed 0.12 once ZeroAgc has been called for the mapped tracking channel, otherwise
            // 0.
            channel->set_agczerovalue(s.agcZeroed ? 0.12 : 0);
        }
        return status;
    }

    // The order counts: a receiver's position gives its serial number and rack in the status.
    std::vector<Receiver::GetReceiversReply> receivers;
    std::vector<Detected> detected;
    std::vector<Receiver::GetChannelMappingReply> mappings; // one per tracking channel
    std::vector<ChannelSettings> settings;                 // likewise
    // The number in the last id given out. It only goes up; lowering it would repeat ids.
    int lastId = 0;
    long ticks = 0;
    // Declared last and so destroyed first, before the vectors its callback reads.
    SimTicker ticker;
};

} // namespace

// The only way to this class from outside the file. simmodules.cpp declares the same signature
// itself, so the two must change together.
std::unique_ptr<SimModule> makeReceiverSim(SimHost &host)
{
    return std::make_unique<ReceiverSim>(host);
}

} // namespace Test
} // namespace Veltrane
