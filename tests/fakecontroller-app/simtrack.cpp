// The Track service of the simulated controller: every tracking setting kept
// per channel (and once for the tracking loop), getters answering what the
// setters stored, each change announced on GetEvents, a stored configuration
// that SaveConfiguration writes and LoadConfiguration restores, and the
// settings that the status shows put into it.

#include "controllersim.h"
#include "simmodule.h"

#include "nv-track.pb.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Veltrane
{
namespace Test
{

namespace
{

namespace Track = Norvastile::Proto::Track;
namespace StatusProto = Norvastile::Proto::Status;
using Events = std::vector<Track::Event>;

// install registers the stream under this path and serve pushes to it, so both have to use the
// same string for an event to reach its stream.
const std::string EventsPath = simPath("Track", "GetEvents");

// The values of one tracking channel. These initial values never pass through the setters' checks,
// so a new default has to be one that the matching check in install would accept. The TrackSim
// constructor replaces name, source and frequency for each channel it creates.
struct ChannelSettings {
    bool enable = true;
    std::string name;
    Track::InputType inputType = Track::IT_Norvastile;
    Track::Source source = Track::S_Input1;
    double frequency = 0;             // MHz
    // dB against the RSSI (0..100), the channel dialog's defaults: the
    // status's tracking channels lie between acquire and saturation.
    double saturationThreshold = 100;
    bool autoRxEnable = true;
    double acquireThreshold = 50;
    // Width in dB of the band just below acquireThreshold in which amendStatus reports a channel
    // as in hysteresis. With 0 there is no such band.
    double acquireHysteresis = 3;
    double agcScale = 20;  // dB/V
    double agcZero = -100; // dBm
    int strobeDelay = 0;   // microseconds
    Track::SampleDiscard sampleDiscard = Track::SD_20Percent;
    // The axis value itself is the index, so Az and El have to be 0 and 1 for these two-element
    // arrays. The status shows this bandwidth while dynamicBwEnable is false.
    std::array<double, 2> noiseBandwidth{{2, 2}}; // by axis
    std::array<double, 2> dampingFactor{{0.707, 0.707}};
    bool dynamicBwEnable = false;
    double amImpedance = 50; // ohms
    double amOffset = 0;     // volts
    double agcImpedance = 1000;
    double agcOffset = 0;
};

// The values that exist once, whatever the number of channels. Some of them steer what amendStatus
// reports, such as the bandwidth range and mpcAngle; others, such as smoothing and loopUpdateRate,
// are only stored and returned.
struct LoopSettings {
    // Zero-based index into Settings::channels. It starts at 0 even when there are no channels, so
    // code that uses it as an index has to check the bounds first, as amendStatus does.
    int activeChannel = 0;
    double dynamicBwGain = 1;
    double dynamicBwThreshold = 0.5;
    double dynamicBwThresholdGain = 2;
    // The setter keeps bnMin at or below bnMax, and amendStatus relies on that order when it
    // limits an adapted bandwidth to this range.
    double bnMax = 5;
    double bnMin = 0.5;
    double estimateFc = 0.1;
    int smoothing = 4;
    bool mpcEnable = true;
    double mpcAngle = 5;
    bool rateMemoryEnable = true;
    int rateMemoryTimeout = 10;
    bool positionMemory = true;
    bool autoRxSelect = false;
    double autoRxThreshold = 3;
    bool autoGainSelect = true;
    bool errorFilterEnable = false;
    double errorFilterFrequency = 10;
    int errorFilterLength = 8;
    bool scmHighPassFilterEnable = false;
    int loopUpdateRate = 100;
};

// One complete configuration. The position in channels is the channel number used by the requests.
// Being a plain value, it is copied whole by assignment, which is how the stored set is first made
// from the live one.
struct Settings {
    LoopSettings loop;
    std::vector<ChannelSettings> channels;
};

// Refusals of values; an empty text accepts.
const auto anyValue = [](const auto &) { return std::string(); };
std::string finiteValue(double value)
{
    return finite({value}) ? std::string() : "Invalid value";
}
// Zero is refused here, unlike in notNegative. Both return the text that goes back to the client,
// so an empty result means the value may be stored.
std::string positive(double value)
{
    return finite({value}) && value > 0 ? std::string() : "The value must be above 0";
}
std::string notNegative(double value)
{
    return finite({value}) && value >= 0 ? std::string() : "The value must not be negative";
}

// The event of the given type carrying reply as its payload: the member
// numbered type + 2.
template <class Reply>
Track::Event makeEvent(Track::Event::Type type, const Reply &reply)
{
    // Building the event through reflection lets one template serve all event types, at the price
    // of tying the enum to the field numbers: a type with value 3 needs its payload in field 5. A
    // new event type has to follow that numbering, because the lookup result is used without a
    // check.
    Track::Event event;
    event.set_type(type);
    const auto *member = Track::Event::descriptor()->FindFieldByNumber(type + 2);
    // The generic CopyFrom needs both messages to be of the same type, so the Reply passed in has
    // to be the very message type declared for that event's field.
    event.GetReflection()->MutableMessage(&event, member)->CopyFrom(reply);
    return event;
}

// Holds a live and a stored set of settings. install connects each setting to a getter, a setter
// and a configuration item; the handlers then work on the live set, and load and save copy items
// between the two. The constructor only fills the settings, so no request is served until install
// has run.
class TrackSim : public SimModule
{
public:
    explicit TrackSim(SimHost &host)
        : m_host(host)
    {
        // A negative channel count is treated as no channels. The number of channels is fixed from
        // here on: nothing resizes either vector later, so an index that is valid for m_live is
        // valid for m_stored too.
        const int channels = std::max(0, host.options().channels);
        for (int i = 0; i < channels; ++i) {
            ChannelSettings c;
            c.name = simBandName(i); // the meters show "1 - S-Band"
            // Channel i starts on the source with the numeric value i, and channels past the last
            // input share S_Input16. Without the limit the cast could yield a number that is no
            // source at all.
            c.source = static_cast<Track::Source>(std::min(i, static_cast<int>(Track::S_Input16)));
            c.frequency = simStartFrequencyMHz(i);
            m_live.channels.push_back(c);
        }
        // Starting with equal sets means that a LoadConfiguration before any save brings back
        // these start values instead of an empty configuration.
        m_stored = m_live;
    }

    void install() override;
    void amendStatus(StatusProto::Status &status) override;

private:
    // A configuration item: copies its values between two sets of settings
    // (for one channel when per channel) and tells the events of its values.
    struct Item {
        // False for loop items; itemsOf then plans the item once with channel -1, and its copy and
        // announce functions ignore the channel.
        bool perChannel = false;
        // Returns whether the target differed before the copy. LoadConfiguration uses this to
        // announce changes only, while SaveConfiguration ignores it. The channel is not checked
        // here, so a per-channel item must be given a valid one.
        std::function<bool(const Settings &from, Settings &to, int channel)> copy;
        std::function<Events(const Settings &settings, int channel)> announce;
    };

    // Reads m_live without locking, so the caller must already hold m_mutex. It must not take the
    // lock itself: it is called from handlers that serve runs under that mutex, and std::mutex
    // cannot be locked twice by one thread.
    bool validChannel(int channel) const
    {
        return channel >= 0 && channel < static_cast<int>(m_live.channels.size());
    }

    // Runs fn under the lock; logs the request and sends the events after.
    template <class Request, class Reply, class Fn>
    void serve(const std::string &method, Fn fn)
    {
        // The handler keeps this and a copy of fn, so the module has to outlive the requests
        // served by the fake. Because the handler is not mutable, fn must be callable as const.
        m_host.fake().onUnary<Request, Reply>(
            simPath("Track", method.c_str()),
            [this, method, fn](const Request &request, Reply *reply) {
                // Collected per request, so that fn can build events from the settings while they
                // are locked and the sending can wait until the lock is released.
                Events events;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    fn(request, reply, events);
                }
                // Reads are left out of the log. Everything else is logged, including
                // LoadConfiguration, SaveConfiguration and setters whose value was refused, since
                // this runs whatever fn decided. The test goes by the method name, so a new read
                // method should start with "Get".
                if (method.compare(0, 3, "Get") != 0)
                    m_host.log("Track " + method + " " + printable(request.ShortDebugString()));
                for (const Track::Event &event : events)
                    m_host.fake().push(EventsPath, event);
                // A refusal is not a transport error: the call itself succeeds and the reason
                // travels in the reply's own status, which fn has filled in through setReply.
                return grpc::Status::OK;
            });
    }

    // Installs one per-channel setting. put writes a value into a reply, take reads it from a set
    // request, and check returns a refusal text or an empty one. The member pointer ties all of
    // them to one field of ChannelSettings.
    template <class GetRequest, class GetReply, class SetRequest, class T, class Put, class Take,
              class Check>
    void channelSetting(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                        T ChannelSettings::*member, Put put, Take take, Check check);

    // Like channelSetting, but for a value kept per axis. It needs no put, take or check: the
    // messages share the fields axis and value, and the value must be above 0.
    template <class GetRequest, class GetReply, class SetRequest>
    void axisSetting(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                     std::array<double, 2> ChannelSettings::*member);

    template <class GetRequest, class GetReply, class SetRequest, class T, class Put, class Take,
              class Check>
    void loopSetting(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                     T LoopSettings::*member, Put put, Take take, Check check);

    // Installs two loop values that are read, checked, stored and announced as one setting. first
    // and second have to be in the order in which put, take and check handle them; when both have
    // the same type, the compiler does not notice a swap.
    template <class GetRequest, class GetReply, class SetRequest, class A, class B, class Put,
              class Take, class Check>
    void loopPair(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                  A LoopSettings::*first, B LoopSettings::*second, Put put, Take take, Check check);

    // Registers the load and save handlers. They look up m_items when a request arrives, not now,
    // so install may call this before the settings have added their items.
    void installConfiguration();
    // The items a configuration request names, each with its channel; a
    // refusal text when one cannot be.
    std::vector<std::pair<const Item *, int>>
    itemsOf(const google::protobuf::RepeatedField<int> &items, int channel,
            std::string *refusal) const;

    // Kept by reference, so the host has to outlive this module.
    SimHost &m_host;
    mutable std::mutex m_mutex; // guards everything below
    // The values in effect: getters, setters and the status work on these, while m_stored changes
    // only through SaveConfiguration. Both exist only in memory and end with this object.
    Settings m_live;
    Settings m_stored;
    // Keyed by the ConfigItem number and filled only while install runs. Pointers to its entries
    // stay valid, as std::map does not move its nodes, which the plans made by itemsOf depend on.
    std::map<int, Item> m_items;
};

template <class GetRequest, class GetReply, class SetRequest, class T, class Put, class Take,
          class Check>
void TrackSim::channelSetting(const std::string &name, Track::ConfigItem item,
                              Track::Event::Type type, T ChannelSettings::*member, Put put,
                              Take take, Check check)
{
    // Shared by the getter, the setter's event and the announcement after a load, so an event
    // carries the same message that a getter would return at that moment. It captures by value
    // because the handlers outlive this call. The channel has to be checked before it is called.
    auto reply = [member, put](const Settings &settings, int channel) {
        GetReply r;
        setReply(r.mutable_status());
        r.set_channel(channel);
        put(r, settings.channels[channel].*member);
        return r;
    };
    serve<GetRequest, GetReply>(
        "Get" + name, [this, reply](const GetRequest &request, GetReply *r, Events &) {
            if (!validChannel(request.channel()))
                return setReply(r->mutable_status(), ErrorInvalidArg, "Invalid channel");
            *r = reply(m_live, request.channel());
        });
    serve<SetRequest, StatusReply>(
        "Set" + name, [this, type, member, take, check, reply](const SetRequest &request,
                                                               StatusReply *r, Events &events) {
            if (!validChannel(request.channel()))
                return setReply(r, ErrorInvalidArg, "Invalid channel");
            // The value is read and checked before anything is written, so a refused request
            // leaves m_live as it was and sends no event.
            const T value = take(request);
            const std::string refusal = check(value);
            if (!refusal.empty())
                return setReply(r, ErrorInvalidArg, refusal);
            m_live.channels[request.channel()].*member = value;
            // Built after the assignment, so it carries the new value. A setter announces even
            // when the value is the same as before; only a load leaves out unchanged values.
            events.push_back(makeEvent(type, reply(m_live, request.channel())));
            setReply(r);
        });
    // Creates the entry under the item's number. Using the same ConfigItem for two settings would
    // make the second replace the first, which could then no longer be loaded or saved.
    Item &entry = m_items[item];
    entry.perChannel = true;
    entry.copy = [member](const Settings &from, Settings &to, int channel) {
        T &value = to.channels[channel].*member;
        // The comparison has to come before the assignment, as value refers to the target itself.
        // With 60 live and 50 stored, a load returns true and leaves 50; repeating it returns
        // false.
        const bool changed = !(value == from.channels[channel].*member);
        value = from.channels[channel].*member;
        return changed;
    };
    entry.announce = [type, reply](const Settings &settings, int channel) {
        return Events{makeEvent(type, reply(settings, channel))};
    };
}

template <class GetRequest, class GetReply, class SetRequest>
void TrackSim::axisSetting(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                           std::array<double, 2> ChannelSettings::*member)
{
    auto reply = [member](const Settings &settings, int channel, int axis) {
        GetReply r;
        setReply(r.mutable_status());
        r.set_channel(channel);
        r.set_axis(static_cast<Axis>(axis));
        r.set_value((settings.channels[channel].*member)[axis]);
        return r;
    };
    serve<GetRequest, GetReply>(
        "Get" + name, [this, reply](const GetRequest &request, GetReply *r, Events &) {
            if (!validChannel(request.channel()))
                return setReply(r->mutable_status(), ErrorInvalidArg, "Invalid channel");
            // A reply holds a single value, so a getter takes one axis at a time. AllAxes is
            // accepted by the setter only.
            if (request.axis() != Az && request.axis() != El)
                return setReply(r->mutable_status(), ErrorInvalidArg, "Invalid axis");
            *r = reply(m_live, request.channel(), request.axis());
        });
    serve<SetRequest, StatusReply>(
        "Set" + name,
        [this, type, member, reply](const SetRequest &request, StatusReply *r, Events &events) {
            if (!validChannel(request.channel()))
                return setReply(r, ErrorInvalidArg, "Invalid channel");
            // AllAxes is expanded into both axes, so the loop below stores the value twice and
            // sends two events, one per axis. Any other axis is refused before the value is looked
            // at.
            std::vector<int> axes;
            if (request.axis() == Az || request.axis() == El)
                axes = {request.axis()};
            else if (request.axis() == AllAxes)
                axes = {Az, El};
            else
                return setReply(r, ErrorInvalidArg, "Invalid axis");
            // Checked once before the loop, so a request for both axes is either applied to both
            // or to neither.
            const std::string refusal = positive(request.value());
            if (!refusal.empty())
                return setReply(r, ErrorInvalidArg, refusal);
            for (int axis : axes) {
                (m_live.channels[request.channel()].*member)[axis] = request.value();
                events.push_back(makeEvent(type, reply(m_live, request.channel(), axis)));
            }
            setReply(r);
        });
    Item &entry = m_items[item];
    entry.perChannel = true;
    // Both axes form one configuration item: they are compared and copied together, so an axis
    // cannot be loaded or saved alone.
    entry.copy = [member](const Settings &from, Settings &to, int channel) {
        auto &values = to.channels[channel].*member;
        const bool changed = values != from.channels[channel].*member;
        values = from.channels[channel].*member;
        return changed;
    };
    // Gives one event per axis. After a load both are sent even if only one of the two values has
    // changed.
    entry.announce = [type, reply](const Settings &settings, int channel) {
        return Events{makeEvent(type, reply(settings, channel, Az)),
                      makeEvent(type, reply(settings, channel, El))};
    };
}

template <class GetRequest, class GetReply, class SetRequest, class T, class Put, class Take,
          class Check>
void TrackSim::loopSetting(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                           T LoopSettings::*member, Put put, Take take, Check check)
{
    // Takes no channel, since the value sits in settings.loop. As with the per-channel settings,
    // getter, setter and load all build their message here.
    auto reply = [member, put](const Settings &settings) {
        GetReply r;
        setReply(r.mutable_status());
        put(r, settings.loop.*member);
        return r;
    };
    serve<GetRequest, GetReply>("Get" + name, [this, reply](const GetRequest &, GetReply *r,
                                                            Events &) { *r = reply(m_live); });
    serve<SetRequest, StatusReply>(
        "Set" + name, [this, type, member, take, check, reply](const SetRequest &request,
                                                               StatusReply *r, Events &events) {
            const T value = take(request);
            const std::string refusal = check(value);
            if (!refusal.empty())
                return setReply(r, ErrorInvalidArg, refusal);
            m_live.loop.*member = value;
            events.push_back(makeEvent(type, reply(m_live)));
            setReply(r);
        });
    // perChannel keeps its default of false, which makes itemsOf plan this item once, whatever
    // channel the request names.
    Item &entry = m_items[item];
    entry.copy = [member](const Settings &from, Settings &to, int) {
        const bool changed = !(to.loop.*member == from.loop.*member);
        to.loop.*member = from.loop.*member;
        return changed;
    };
    entry.announce = [type, reply](const Settings &settings, int) {
        return Events{makeEvent(type, reply(settings))};
    };
}

template <class GetRequest, class GetReply, class SetRequest, class A, class B, class Put,
          class Take, class Check>
void TrackSim::loopPair(const std::string &name, Track::ConfigItem item, Track::Event::Type type,
                        A LoopSettings::*first, B LoopSettings::*second, Put put, Take take,
                        Check check)
{
    auto reply = [first, second, put](const Settings &settings) {
        GetReply r;
        setReply(r.mutable_status());
        put(r, settings.loop.*first, settings.loop.*second);
        return r;
    };
    serve<GetRequest, GetReply>("Get" + name, [this, reply](const GetRequest &, GetReply *r,
                                                            Events &) { *r = reply(m_live); });
    serve<SetRequest, StatusReply>(
        "Set" + name, [this, type, first, second, take, check,
                       reply](const SetRequest &request, StatusReply *r, Events &events) {
            // The check sees both new values together, so a rule that relates them, such as
            // minimum and maximum, never compares a new value with an old one.
            const std::pair<A, B> values = take(request);
            const std::string refusal = check(values.first, values.second);
            if (!refusal.empty())
                return setReply(r, ErrorInvalidArg, refusal);
            m_live.loop.*first = values.first;
            m_live.loop.*second = values.second;
            // One event carries both values and is built only after both are stored, so clients
            // are not shown a half-changed pair.
            events.push_back(makeEvent(type, reply(m_live)));
            setReply(r);
        });
    Item &entry = m_items[item];
    // Both values belong to one item, so a change in either counts as a change and both are
    // copied.
    entry.copy = [first, second](const Settings &from, Settings &to, int) {
        const bool changed =
            !(to.loop.*first == from.loop.*first && to.loop.*second == from.loop.*second);
        to.loop.*first = from.loop.*first;
        to.loop.*second = from.loop.*second;
        return changed;
    };
    entry.announce = [type, reply](const Settings &settings, int) {
        return Events{makeEvent(type, reply(settings))};
    };
}

// Connects the whole service. Each call below names the three message types, the method suffix,
// the configuration item, the event type and the field. These have to belong together, because the
// item and event numbers are plain arguments that the compiler does not match against the
// messages.
void TrackSim::install()
{
    using namespace Track;
    using E = Event;
    m_host.fake().eventStream(EventsPath);
    installConfiguration();

    // The active channel is a loop setting whose value is a channel.
    loopSetting<GetActiveChannelRequest, GetActiveChannelReply, SetActiveChannelRequest>(
        "ActiveChannel", CI_ActiveChannel, E::ActiveChannelChanged, &LoopSettings::activeChannel,
        [](auto &r, int v) { r.set_channel(v); }, [](const auto &r) { return r.channel(); },
        [this](int channel) { return validChannel(channel) ? std::string() : "Invalid channel"; });

    // --- per channel
    channelSetting<GetEnableRequest, GetEnableReply, SetEnableRequest>(
        "Enable", CI_Enable, E::EnableChanged, &ChannelSettings::enable,
        [](auto &r, bool v) { r.set_enable(v); }, [](const auto &r) { return r.enable(); },
        anyValue);
    // The limit is 64 bytes as counted by std::string, so a UTF-8 name with multi-byte characters
    // reaches it with fewer characters. An empty name is accepted, and so is one that another
    // channel already has.
    channelSetting<GetNameRequest, GetNameReply, SetNameRequest>(
        "Name", CI_Name, E::NameChanged, &ChannelSettings::name,
        [](auto &r, const std::string &v) { r.set_name(v); },
        [](const auto &r) { return r.name(); },
        [](const std::string &v) {
            return v.size() <= 64 ? std::string() : "The name is too long";
        });
    // A protobuf enum field can deliver a number that is not a declared value, which is why this
    // setter and the ones for source and sample discard ask the generated IsValid function.
    channelSetting<GetInputTypeRequest, GetInputTypeReply, SetInputTypeRequest>(
        "InputType", CI_InputType, E::InputTypeChanged, &ChannelSettings::inputType,
        [](auto &r, InputType v) { r.set_type(v); }, [](const auto &r) { return r.type(); },
        [](InputType v) { return InputType_IsValid(v) ? std::string() : "Invalid input type"; });
    channelSetting<GetSourceRequest, GetSourceReply, SetSourceRequest>(
        "Source", CI_Source, E::SourceChanged, &ChannelSettings::source,
        [](auto &r, Source v) { r.set_source(v); }, [](const auto &r) { return r.source(); },
        [](Source v) { return Source_IsValid(v) ? std::string() : "Invalid source"; });
    channelSetting<GetFrequencyRequest, GetFrequencyReply, SetFrequencyRequest>(
        "Frequency", CI_Frequency, E::FrequencyChanged, &ChannelSettings::frequency,
        [](auto &r, double v) { r.set_frequency(v); }, [](const auto &r) { return r.frequency(); },
        positive);
    channelSetting<GetSaturationThresholdRequest, GetSaturationThresholdReply,
                   SetSaturationThresholdRequest>(
        "SaturationThreshold", CI_SaturationThreshold, E::SaturationThresholdChanged,
        &ChannelSettings::saturationThreshold, [](auto &r, double v) { r.set_threhold(v); },
        [](const auto &r) { return r.threshold(); }, finiteValue);
    channelSetting<GetAutoRxEnableRequest, GetAutoRxEnableReply, SetAutoRxEnableRequest>(
        "AutoRxEnable", CI_AutoRxEnable, E::AutoRxEnableChanged, &ChannelSettings::autoRxEnable,
        [](auto &r, bool v) { r.set_enable(v); }, [](const auto &r) { return r.enable(); },
        anyValue);
    // Only the value itself is checked, not its relation to the saturation threshold. amendStatus
    // compares the RSSI with each threshold separately and does not need them in any order.
    channelSetting<GetAcquireThresholdRequest, GetAcquireThresholdReply,
                   SetAcquireThresholdRequest>(
        "AcquireThreshold", CI_AcquireThreshold, E::AcquireThresholdChanged,
        &ChannelSettings::acquireThreshold, [](auto &r, double v) { r.set_threshold(v); },
        [](const auto &r) { return r.threshold(); }, finiteValue);
    channelSetting<GetAcquireHysteresisRequest, GetAcquireHysteresisReply,
                   SetAcquireHysteresisRequest>(
        "AcquireHysteresis", CI_AcquireHysteresis, E::AcquireHysteresisChanged,
        &ChannelSettings::acquireHysteresis, [](auto &r, double v) { r.set_hysteresis(v); },
        [](const auto &r) { return r.hysteresis(); }, notNegative);
    channelSetting<GetAgcScaleRequest, GetAgcScaleReply, SetAgcScaleRequest>(
        "AgcScale", CI_AgcScale, E::AgcScaleChanged, &ChannelSettings::agcScale,
        [](auto &r, double v) { r.set_scale(v); }, [](const auto &r) { return r.scale(); },
        finiteValue);
    channelSetting<GetAgcZeroRequest, GetAgcZeroReply, SetAgcZeroRequest>(
        "AgcZero", CI_AgcZero, E::AgcZeroChanged, &ChannelSettings::agcZero,
        [](auto &r, double v) { r.set_rssi(v); }, [](const auto &r) { return r.rssi(); },
        finiteValue);
    channelSetting<GetStrobeDelayRequest, GetStrobeDelayReply, SetStrobeDelayRequest>(
        "StrobeDelay", CI_StrobeDelay, E::StrobeDelayChanged, &ChannelSettings::strobeDelay,
        [](auto &r, int v) { r.set_delay(v); }, [](const auto &r) { return r.delay(); },
        [](int v) { return v >= 0 ? std::string() : "The delay must not be negative"; });
    channelSetting<GetSampleDiscardRequest, GetSampleDiscardReply, SetSampleDiscardRequest>(
        "SampleDiscard", CI_SampleDiscard, E::SampleDiscardChanged, &ChannelSettings::sampleDiscard,
        [](auto &r, SampleDiscard v) { r.set_discard(v); },
        [](const auto &r) { return r.discard(); },
        [](SampleDiscard v) {
            return SampleDiscard_IsValid(v) ? std::string() : "Invalid sample discard";
        });
    // No functions are passed here or for DampingFactor, because axisSetting handles the fields
    // itself and refuses values that are not above 0.
    axisSetting<GetNoiseBandwidthRequest, GetNoiseBandwidthReply, SetNoiseBandwidthRequest>(
        "NoiseBandwidth", CI_NoiseBandwidth, E::NoiseBandwidthChanged,
        &ChannelSettings::noiseBandwidth);
    axisSetting<GetDampingFactorRequest, GetDampingFactorReply, SetDampingFactorRequest>(
        "DampingFactor", CI_DampingFactor, E::DampingFactorChanged,
        &ChannelSettings::dampingFactor);
    channelSetting<GetDynamicBwEnableRequest, GetDynamicBwEnableReply, SetDynamicBwEnableRequest>(
        "DynamicBwEnable", CI_DynamicBwEnable, E::DynamicBwEnableChanged,
        &ChannelSettings::dynamicBwEnable, [](auto &r, bool v) { r.set_enable(v); },
        [](const auto &r) { return r.enable(); }, anyValue);
    channelSetting<GetAmSourceImpedanceRequest, GetAmSourceImpedanceReply,
                   SetAmSourceImpedanceRequest>(
        "AmSourceImpedance", CI_AmImpedance, E::AmImpedanceChanged, &ChannelSettings::amImpedance,
        [](auto &r, double v) { r.set_impedance(v); }, [](const auto &r) { return r.impedance(); },
        positive);
    channelSetting<GetAmOffsetVoltageRequest, GetAmOffsetVoltageReply, SetAmOffsetVoltageRequest>(
        "AmOffsetVoltage", CI_AmOffset, E::AmOffsetChanged, &ChannelSettings::amOffset,
        [](auto &r, double v) { r.set_offset(v); }, [](const auto &r) { return r.offset(); },
        finiteValue);
    channelSetting<GetAgcSourceImpedanceRequest, GetAgcSourceImpedanceReply,
                   SetAgcSourceImpedanceRequest>(
        "AgcSourceImpedance", CI_AgcImpedance, E::AgcImpedanceChanged,
        &ChannelSettings::agcImpedance, [](auto &r, double v) { r.set_impedance(v); },
        [](const auto &r) { return r.impedance(); }, positive);
    channelSetting<GetAgcOffsetVoltageRequest, GetAgcOffsetVoltageReply,
                   SetAgcOffsetVoltageRequest>(
        "AgcOffsetVoltage", CI_AgcOffset, E::AgcOffsetChanged, &ChannelSettings::agcOffset,
        [](auto &r, double v) { r.set_offset(v); }, [](const auto &r) { return r.offset(); },
        finiteValue);

    // --- tracking loop
    loopSetting<GetDynamicBwGainRequest, GetDynamicBwGainReply, SetDynamicBwGainRequest>(
        "DynamicBwGain", CI_DynamicBwGain, E::DynamicBwGainChanged, &LoopSettings::dynamicBwGain,
        [](auto &r, double v) { r.set_gain(v); }, [](const auto &r) { return r.gain(); },
        notNegative);
    loopSetting<GetDynamicBwThresholdRequest, GetDynamicBwThresholdReply,
                SetDynamicBwThresholdRequest>(
        "DynamicBwThreshold", CI_DynamicBwThreshold, E::DynamicBwThresholdChanged,
        &LoopSettings::dynamicBwThreshold, [](auto &r, double v) { r.set_threshold(v); },
        [](const auto &r) { return r.threshold(); }, finiteValue);
    loopSetting<GetDynamicBwThresholdGainRequest, GetDynamicBwThresholdGainReply,
                SetDynamicBwThresholdGainRequest>(
        "DynamicBwThresholdGain", CI_DynamicBwThresholdGain, E::DynamicBwThresholdGainChanged,
        &LoopSettings::dynamicBwThresholdGain, [](auto &r, double v) { r.set_gain(v); },
        [](const auto &r) { return r.gain(); }, notNegative);
    // The maximum comes first in the member pointers and in all three functions. Both values are
    // doubles, so reversing the order in one place would still compile and would exchange the
    // limits.
    loopPair<GetDynamicBwRangeRequest, GetDynamicBwRangeReply, SetDynamicBwRangeRequest>(
        "DynamicBwRange", CI_DynamicBwRange, E::DynamicBwRangeChanged, &LoopSettings::bnMax,
        &LoopSettings::bnMin,
        [](auto &r, double max, double min) {
            r.set_bnmax(max);
            r.set_bnmin(min);
        },
        [](const auto &r) { return std::make_pair(r.bnmax(), r.bnmin()); },
        [](double max, double min) {
            if (!positive(min).empty() || !positive(max).empty())
                return std::string("The bandwidths must be above 0");
            // Equal limits are accepted and pin the adapted bandwidth to one value. A maximum of 5
            // with a minimum of 0.5 passes; a maximum of 1 with a minimum of 2 is refused.
            return min <= max ? std::string() : "The minimum is above the maximum";
        });
    loopSetting<GetDynamicBwFilterRequest, GetDynamicBwFilterReply, SetDynamicBwFilterRequest>(
        "DynamicBwFilter", CI_DynamicBwFilter, E::DynamicBwFilterChanged, &LoopSettings::estimateFc,
        [](auto &r, double v) { r.set_estimatefc(v); },
        [](const auto &r) { return r.estimatefc(); }, positive);
    loopSetting<GetDynamicBwSmoothingRequest, GetDynamicBwSmoothingReply,
                SetDynamicBwSmoothingRequest>(
        "DynamicBwSmoothing", CI_DynamicBwSmoothing, E::DynamicBwSmoothingChanged,
        &LoopSettings::smoothing, [](auto &r, int v) { r.set_smoothingfactor(v); },
        [](const auto &r) { return r.smoothingfactor(); },
        [](int v) { return v >= 1 ? std::string() : "The smoothing factor must be at least 1"; });
    // The angle is checked even when the request switches the function off, because it is stored
    // in either case. Both 0 and 90 are accepted; at 0, amendStatus reports clipping as active
    // only for an elevation below 0.
    loopPair<GetMpcRequest, GetMpcReply, SetMpcRequest>(
        "Mpc", CI_Mpc, E::MpcChanged, &LoopSettings::mpcEnable, &LoopSettings::mpcAngle,
        [](auto &r, bool enable, double angle) {
            r.set_enable(enable);
            r.set_angle(angle);
        },
        [](const auto &r) { return std::make_pair(r.enable(), r.angle()); },
        [](bool, double angle) {
            return finite({angle}) && angle >= 0 && angle <= 90 ? std::string()
                                                                : "The angle must be 0 to 90";
        });
    loopPair<GetRateMemoryRequest, GetRateMemoryReply, SetRateMemoryRequest>(
        "RateMemory", CI_RateMem, E::RateMemoryChanged, &LoopSettings::rateMemoryEnable,
        &LoopSettings::rateMemoryTimeout,
        [](auto &r, bool enable, int timeout) {
            r.set_enable(enable);
            r.set_timeout(timeout);
        },
        [](const auto &r) { return std::make_pair(r.enable(), static_cast<int>(r.timeout())); },
        [](bool, int timeout) {
            return timeout >= 0 ? std::string() : "The timeout must not be negative";
        });
    loopSetting<GetPositionMemoryRequest, GetPositionMemoryReply, SetPositionMemoryRequest>(
        "PositionMemory", CI_PositionMem, E::PositionMemoryChanged, &LoopSettings::positionMemory,
        [](auto &r, bool v) { r.set_enable(v); }, [](const auto &r) { return r.enable(); },
        anyValue);
    loopPair<GetAutoRxSelectRequest, GetAutoRxSelectReply, SetAutoRxSelectRequest>(
        "AutoRxSelect", CI_AutoRxSelect, E::AutoRxSelectChanged, &LoopSettings::autoRxSelect,
        &LoopSettings::autoRxThreshold,
        [](auto &r, bool enable, double threshold) {
            r.set_enable(enable);
            r.set_threshold(threshold);
        },
        [](const auto &r) { return std::make_pair(r.enable(), r.threshold()); },
        [](bool, double threshold) { return finiteValue(threshold); });
    loopSetting<GetAutoGainSelectRequest, GetAutoGainSelectReply, SetAutoGainSelectRequest>(
        "AutoGainSelect", CI_AutoGainSelect, E::AutoGainSelectChanged,
        &LoopSettings::autoGainSelect, [](auto &r, bool v) { r.set_enable(v); },
        [](const auto &r) { return r.enable(); }, anyValue);
    loopSetting<GetErrorFilterEnableRequest, GetErrorFilterEnableReply,
                SetErrorFilterEnableRequest>(
        "ErrorFilterEnable", CI_ErrorFilterEnable, E::ErrorFilterEnableChanged,
        &LoopSettings::errorFilterEnable, [](auto &r, bool v) { r.set_enable(v); },
        [](const auto &r) { return r.enable(); }, anyValue);
    loopSetting<GetErrorFilterFreqRequest, GetErrorFilterFreqReply, SetErrorFilterFreqRequest>(
        "ErrorFilterFrequency", CI_ErrorFilterFreq, E::ErrorFilterFreqChanged,
        &LoopSettings::errorFilterFrequency, [](auto &r, double v) { r.set_frequency(v); },
        [](const auto &r) { return r.frequency(); }, positive);
    loopSetting<GetErrorFilterLengthRequest, GetErrorFilterLengthReply,
                SetErrorFilterLengthRequest>(
        "ErrorFilterLength", CI_ErrorFilterLength, E::ErrorFilterLengthChanged,
        &LoopSettings::errorFilterLength, [](auto &r, int v) { r.set_length(v); },
        [](const auto &r) { return r.length(); },
        [](int v) { return v >= 1 ? std::string() : "The length must be at least 1"; });
    loopSetting<GetScmHighPassFilterEnableRequest, GetScmHighPassFilterEnableReply,
                SetScmHighPassFilterEnableRequest>(
        "ScmHighPassFilterEnable", CI_ScmHighPassFilterEnable, E::scmHighPassEnableChanged,
        &LoopSettings::scmHighPassFilterEnable, [](auto &r, bool v) { r.set_enable(v); },
        [](const auto &r) { return r.enable(); }, anyValue);
    loopSetting<GetLoopUpdateRateRequest, GetLoopUpdateRateReply, SetLoopUpdateRateRequest>(
        "LoopUpdateRate", CI_LoopUpdateRate, E::loopUpdateRateChanged,
        &LoopSettings::loopUpdateRate, [](auto &r, int v) { r.set_rate(v); },
        [](const auto &r) { return r.rate(); },
        [](int v) { return v >= 1 ? std::string() : "The rate must be at least 1"; });
}

// Turns a request into a list of copy steps without changing anything, so load and save apply
// either all named items or none. The caller must hold m_mutex and must test refusal, not the size
// of the result: a request without items also gives an empty plan but is no error.
std::vector<std::pair<const TrackSim::Item *, int>>
TrackSim::itemsOf(const google::protobuf::RepeatedField<int> &items, int channel,
                  std::string *refusal) const
{
    std::vector<std::pair<const Item *, int>> plan;
    // The channel is checked before the items are looked at, so even a request that names loop
    // items alone needs -1 or an existing channel.
    const bool allChannels = channel == -1;
    if (!allChannels && !validChannel(channel)) {
        *refusal = "Invalid channel";
        return {};
    }
    // With two channels, CI_All and channel -1 plan a loop item once and a per-channel item for
    // channels 0 and 1. With channel 1 instead, the loop item is still planned once and the
    // per-channel item for channel 1 only.
    auto add = [&](const Item &item) {
        if (!item.perChannel)
            plan.emplace_back(&item, -1);
        else if (allChannels)
            for (int c = 0; c < static_cast<int>(m_live.channels.size()); ++c)
                plan.emplace_back(&item, c);
        else
            plan.emplace_back(&item, channel);
    };
    for (int number : items) {
        // CI_All stands for every registered item, in ascending number because m_items is a sorted
        // map. It goes straight to add and so skips the test below, which makes it the only way to
        // reach per-channel items with channel -1.
        if (number == Track::CI_All) {
            for (const auto &entry : m_items)
                add(entry.second);
            continue;
        }
        // This item is never registered in m_items, so without the early continue the lookup below
        // would refuse the whole request as unknown.
        if (number == Track::CI_OverheadPass)
            continue; // kept by the motion side; nothing to do here
        const auto found = m_items.find(number);
        if (found == m_items.end()) {
            *refusal = "Unknown configuration item " + std::to_string(number);
            // Steps already planned are dropped, so one bad number refuses the valid items listed
            // before it as well.
            return {};
        }
        // A channel's item needs its channel.
        if (found->second.perChannel && allChannels) {
            *refusal = "Configuration item " + std::to_string(number) + " needs a channel";
            return {};
        }
        // Items named twice, or named next to CI_All, are planned twice. That does no harm: the
        // second copy finds equal values and so announces nothing on a load.
        add(found->second);
    }
    return plan;
}

void TrackSim::installConfiguration()
{
    using namespace Track;
    serve<LoadConfigurationRequest, StatusReply>(
        "LoadConfiguration",
        [this](const LoadConfigurationRequest &request, StatusReply *r, Events &events) {
            std::string refusal;
            // serve already holds m_mutex here, and keeps it until the plan has been carried out,
            // so the settings cannot change between planning and copying.
            const auto plan = itemsOf(request.items(), request.channel(), &refusal);
            if (!refusal.empty())
                return setReply(r, ErrorInvalidArg, refusal);
            for (const auto &[item, channel] : plan) {
                // The copy runs first and decides whether there is anything to announce, so the
                // event is built from the restored value. An item whose live and stored values
                // already agree stays silent.
                if (item->copy(m_stored, m_live, channel)) {
                    const Events changed = item->announce(m_live, channel);
                    events.insert(events.end(), changed.begin(), changed.end());
                }
            }
            setReply(r);
        });
    serve<SaveConfigurationRequest, StatusReply>(
        "SaveConfiguration",
        [this](const SaveConfigurationRequest &request, StatusReply *r, Events &) {
            std::string refusal;
            const auto plan = itemsOf(request.items(), request.channel(), &refusal);
            if (!refusal.empty())
                return setReply(r, ErrorInvalidArg, refusal);
            // Same plan as for a load, with source and target exchanged. The live values do not
            // change, so the result of copy is ignored and no event is sent.
            for (const auto &[item, channel] : plan)
                item->copy(m_live, m_stored, channel);
            setReply(r);
        });
}

// Overwrites the tracking part of a status that already holds simulated RSSI, bandwidths and
// pointing error. It reads some of these before replacing them and exchanges the errors of two
// channels, so it should run once per freshly built status: a second run would swap the errors
// back.
void TrackSim::amendStatus(StatusProto::Status &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const LoopSettings &loop = m_live.loop;
    StatusProto::TrackStatus *track = status.mutable_track();
    track->set_autochannelselect(loop.autoRxSelect);
    track->set_autogainselect(loop.autoGainSelect);
    // Without an elevation axis the fallback of 90 keeps clipping inactive, because mpcAngle can
    // be at most 90 and the comparison below is strict. With an angle of 5, an elevation of 4.9
    // makes it active and exactly 5 does not.
    const double elevation = status.axis_size() > El ? status.axis(El).positionactual() : 90;
    StatusProto::MultiPathClipStatus *mpc = track->mutable_multipathclip();
    mpc->set_enabled(loop.mpcEnable);
    mpc->set_angle(loop.mpcAngle);
    mpc->set_active(loop.mpcEnable && elevation < loop.mpcAngle);
    track->mutable_ratememory()->set_enabled(loop.rateMemoryEnable);
    track->mutable_ratememory()->set_timeout(loop.rateMemoryTimeout);
    track->mutable_positionmemory()->set_enabled(loop.positionMemory);

    // The pointing error belongs to the channel being tracked.
    const int active = loop.activeChannel;
    // The error is taken to arrive in channel 0 and is exchanged with that of the active channel.
    // Channel 0 needs no exchange, and the upper bound protects the index when the status lists
    // fewer channels than are configured.
    if (active > 0 && active < track->channels_size())
        track->mutable_channels(0)->mutable_error()->Swap(
            track->mutable_channels(active)->mutable_error());
    track->set_activechannel(active);

    // The status and the settings may differ in their number of channels; only those present in
    // both are amended, and further status channels stay as they came.
    for (int i = 0; i < track->channels_size() && i < static_cast<int>(m_live.channels.size());
         ++i) {
        const ChannelSettings &settings = m_live.channels[i];
        StatusProto::TrackChannelStatus *channel = track->mutable_channels(i);
        channel->set_enabled(settings.enable);
        channel->set_frequency(settings.frequency);
        // The comparisons are strict, so an RSSI equal to the threshold does not count. A disabled
        // channel is reported as neither saturated, acquired nor in hysteresis, whatever its RSSI.
        channel->set_issaturated(settings.enable && channel->rssi() > settings.saturationThreshold);
        channel->set_isacquired(settings.enable && channel->rssi() > settings.acquireThreshold);
        // Uses the acquired flag set just above, so the order of these lines matters. With a
        // threshold of 50 and a hysteresis of 3, an RSSI of 51 is acquired, 48 is in hysteresis
        // and 47 is neither. It depends on the current RSSI alone, not on whether the channel was
        // acquired before.
        channel->set_inhysteresis(settings.enable && !channel->isacquired()
                                  && channel->rssi()
                                         > settings.acquireThreshold - settings.acquireHysteresis);
        // The loop's bandwidth: the channel's own, or adapted within the range.
        auto bandwidth = [&](int axis, double adapted) {
            // With a range of 0.5 to 5, an adapted value of 7 becomes 5, 0.2 becomes 0.5 and 3
            // stays. When adapting is off, the incoming value is ignored and the channel's own
            // setting is shown.
            return settings.dynamicBwEnable ? std::max(loop.bnMin, std::min(loop.bnMax, adapted))
                                            : settings.noiseBandwidth[axis];
        };
        // The incoming bandwidth is read from the same message that takes the result, so each axis
        // is read before it is overwritten.
        CoordHcs *bn = channel->mutable_dynamicbandwidth();
        bn->set_az(bandwidth(Az, bn->az()));
        bn->set_el(bandwidth(El, bn->el()));
    }
}

} // namespace

// TrackSim is local to this file, so this is how other code gets one. The caller owns the module
// and still has to call install on it.
std::unique_ptr<SimModule> makeTrackSim(SimHost &host)
{
    return std::make_unique<TrackSim>(host);
}

} // namespace Test
} // namespace Veltrane
