// Feeds: the settings of four feeds and their frequency bands, kept in memory
// (getters answer what setters stored), each change announced on the event
// stream. Load and save of the configuration answer success and change nothing.

#include "simservice.h"

#include "nv-feed.pb.h"

#include <algorithm>
#include <array>

namespace Veltrane {
namespace Test {

namespace {

namespace Proto = Norvastile::Proto::Feed;

struct FeedState
{
    bool enable = false;
    FeedType type = FT_Unused;
    Proto::Mode mode = Proto::M_Normal;
    uint32_t scanFrequency = 1000;
    bool linesSwap = false;
    std::array<bool, 2> lineInvert{{false, false}};
};

bool validFeed(int feed)
{
    return feed >= F_Feed1 && feed <= F_Feed4;
}

std::string feedName(int feed)
{
    return "feed " + std::to_string(feed + 1);
}

class FeedSim : public SimService<Proto::Event>
{
public:
    explicit FeedSim(SimHost &host) : SimService(host, "Feed")
    {
        feeds[F_Feed1] = {true, FT_Veltrane_Escan, Proto::M_Normal, 2000, false, {{false, false}}};
        feeds[F_Feed2] = {true, FT_Standard_Escan, Proto::M_Normal, 1000, false, {{false, true}}};
        // Each band's name is what the status's track channels report.
        addBand(F_Feed1, "S-Band", 2200, 2300, 0.85, 0.85, 0);
        addBand(F_Feed1, "L-Band", 1435, 1540, 1.9, 1.9, 12.5);
        addBand(F_Feed2, "C-Band", 4400, 4950, 0.42, 0.44, -3);
        addBand(F_Feed2, "X-Band", 8025, 8400, 0.22, 0.23, 0);
    }

    void install() override
    {
        serveEvents();
        unary<Proto::LoadConfigurationRequest, StatusReply>(
            "LoadConfiguration", [this](const auto &request, StatusReply *reply, Events &) {
                configuration(request.feed(), reply, "loaded");
            });
        unary<Proto::SaveConfigurationRequest, StatusReply>(
            "SaveConfiguration", [this](const auto &request, StatusReply *reply, Events &) {
                configuration(request.feed(), reply, "saved");
            });

        getter<Proto::GetEnableRequest, Proto::GetEnableReply>(
            "GetEnable", [](const FeedState &f, Proto::GetEnableReply *r) { r->set_enable(f.enable); });
        getter<Proto::GetTypeRequest, Proto::GetTypeReply>(
            "GetType", [](const FeedState &f, Proto::GetTypeReply *r) { r->set_type(f.type); });
        getter<Proto::GetModeRequest, Proto::GetModeReply>(
            "GetMode", [](const FeedState &f, Proto::GetModeReply *r) { r->set_mode(f.mode); });
        getter<Proto::GetScanFrequencyRequest, Proto::GetScanFrequencyReply>(
            "GetScanFrequency",
            [](const FeedState &f, Proto::GetScanFrequencyReply *r) { r->set_frequency(f.scanFrequency); });
        getter<Proto::GetLinesSwapRequest, Proto::GetLinesSwapReply>(
            "GetLinesSwap", [](const FeedState &f, Proto::GetLinesSwapReply *r) { r->set_swap(f.linesSwap); });
        unary<Proto::GetLineInvertRequest, Proto::GetLineInvertReply>(
            "GetLineInvert", [this](const auto &request, Proto::GetLineInvertReply *reply, Events &) {
                reply->set_feed(request.feed());
                reply->set_line(request.line());
                if (!validFeed(request.feed()) || request.line() < 0 || request.line() > 1) {
                    setReply(reply->mutable_status(), ErrorInvalidArg, "Invalid feed or line");
                    return;
                }
                setReply(reply->mutable_status());
                reply->set_invert(feeds[request.feed()].lineInvert[request.line()]);
            });

        setter<Proto::SetEnableRequest, Proto::GetEnableReply>(
            "SetEnable", Proto::Event::EnableChanged, &Proto::Event::mutable_enable,
            [](const Proto::SetEnableRequest &q, FeedState &f, Proto::GetEnableReply *e) {
                f.enable = q.enable();
                e->set_enable(f.enable);
                return std::string();
            });
        setter<Proto::SetTypeRequest, Proto::GetTypeReply>(
            "SetType", Proto::Event::TypeChanged, &Proto::Event::mutable_feedtype,
            [](const Proto::SetTypeRequest &q, FeedState &f, Proto::GetTypeReply *e) {
                if (!FeedType_IsValid(q.type()))
                    return std::string("Invalid feed type");
                f.type = q.type();
                e->set_type(f.type);
                return std::string();
            });
        setter<Proto::SetModeRequest, Proto::GetModeReply>(
            "SetMode", Proto::Event::ModeChanged, &Proto::Event::mutable_mode,
            [](const Proto::SetModeRequest &q, FeedState &f, Proto::GetModeReply *e) {
                if (q.mode() < Proto::M_Normal || q.mode() >= Proto::NumOfModes)
                    return std::string("Invalid mode");
                f.mode = q.mode();
                e->set_mode(f.mode);
                return std::string();
            });
        setter<Proto::SetScanFrequencyRequest, Proto::GetScanFrequencyReply>(
            "SetScanFrequency", Proto::Event::ScanFrequencyChanged, &Proto::Event::mutable_scanfrequency,
            [](const Proto::SetScanFrequencyRequest &q, FeedState &f, Proto::GetScanFrequencyReply *e) {
                if (q.frequency() < 100 || q.frequency() > 20000)
                    return std::string("Scan frequency out of range (100 to 20000 Hz)");
                f.scanFrequency = q.frequency();
                e->set_frequency(f.scanFrequency);
                return std::string();
            });
        setter<Proto::SetLinesSwapRequest, Proto::GetLinesSwapReply>(
            "SetLinesSwap", Proto::Event::LinesSwappedChanged, &Proto::Event::mutable_linesswap,
            [](const Proto::SetLinesSwapRequest &q, FeedState &f, Proto::GetLinesSwapReply *e) {
                f.linesSwap = q.swap();
                e->set_swap(f.linesSwap);
                return std::string();
            });
        setter<Proto::SetLineInvertRequest, Proto::GetLineInvertReply>(
            "SetLineInvert", Proto::Event::LineInvertChanged, &Proto::Event::mutable_lineinvert,
            [](const Proto::SetLineInvertRequest &q, FeedState &f, Proto::GetLineInvertReply *e) {
                if (q.line() < 0 || q.line() > 1)
                    return std::string("Invalid line");
                f.lineInvert[q.line()] = q.invert();
                e->set_line(q.line());
                e->set_invert(q.invert());
                return std::string();
            });

        list<Proto::GetFrequencyBandsRequest, Proto::GetFrequencyBandsReply>(
            "GetFrequencyBands", [this](const Proto::GetFrequencyBandsRequest &request) {
                std::vector<Proto::GetFrequencyBandsReply> replies;
                for (const Proto::GetFrequencyBandsReply &band : bands) {
                    if (request.feed() == F_FeedAll || request.feed() == band.feed())
                        replies.push_back(band);
                }
                return replies;
            });
        unary<Proto::AddFrequencyBandRequest, Proto::AddFrequencyBandReply>(
            "AddFrequencyBand", [this](const Proto::AddFrequencyBandRequest &request,
                                       Proto::AddFrequencyBandReply *reply, Events &events) {
                const std::string why = bandRefusal(request.feed(), request.name(), request.min(), request.max(),
                                                    {request.detgainaz(), request.detgainel(), request.alignmentangle()});
                if (!why.empty()) {
                    setReply(reply->mutable_status(), ErrorInvalidArg, why);
                    return;
                }
                const Proto::GetFrequencyBandsReply &band =
                    addBand(request.feed(), request.name(), request.min(), request.max(), request.detgainaz(),
                            request.detgainel(), request.alignmentangle());
                setReply(reply->mutable_status());
                reply->set_id(band.id());
                events.push_back(bandEvent(Proto::Event::FrequencyBandAdded, band));
                host().log("Band \"" + printable(band.name()) + "\" added to " + feedName(band.feed()));
            });
        unary<Proto::UpdateFrequencyBandRequest, StatusReply>(
            "UpdateFrequencyBand", [this](const Proto::UpdateFrequencyBandRequest &request, StatusReply *reply,
                                          Events &events) {
                Proto::GetFrequencyBandsReply *band = findBand(request.id());
                if (!band) {
                    setReply(reply, ErrorNotFound, "No such frequency band");
                    return;
                }
                const std::string why = bandRefusal(request.feed(), request.name(), request.min(), request.max(),
                                                    {request.detgainaz(), request.detgainel(), request.alignmentangle()});
                if (!why.empty()) {
                    setReply(reply, ErrorInvalidArg, why);
                    return;
                }
                fillBand(*band, request.feed(), request.name(), request.min(), request.max(), request.detgainaz(),
                         request.detgainel(), request.alignmentangle());
                setReply(reply);
                events.push_back(bandEvent(Proto::Event::FrequencyBandUpdated, *band));
                host().log("Band \"" + printable(band->name()) + "\" updated");
            });
        unary<Proto::DeleteFrequencyBandRequest, StatusReply>(
            "DeleteFrequencyBand",
            [this](const Proto::DeleteFrequencyBandRequest &request, StatusReply *reply, Events &events) {
                Proto::GetFrequencyBandsReply *band = findBand(request.id());
                if (!band) {
                    setReply(reply, ErrorNotFound, "No such frequency band");
                    return;
                }
                events.push_back(bandEvent(Proto::Event::FrequencyBandDeleted, *band));
                host().log("Band \"" + printable(band->name()) + "\" deleted");
                bands.erase(bands.begin() + (band - bands.data()));
                setReply(reply);
            });
    }

private:
    void configuration(int feed, StatusReply *reply, const char *what)
    {
        if (!validFeed(feed) && feed != F_FeedAll) {
            setReply(reply, ErrorInvalidArg, "Invalid feed");
            return;
        }
        setReply(reply);
        host().log(std::string("Feed configuration ") + what);
    }

    // A getter of one feed's value: the reply names the feed.
    template <class Request, class Reply, class Fill>
    void getter(const char *method, Fill fill)
    {
        unary<Request, Reply>(method, [this, fill](const Request &request, Reply *reply, Events &) {
            reply->set_feed(request.feed());
            if (!validFeed(request.feed())) {
                setReply(reply->mutable_status(), ErrorInvalidArg, "Invalid feed");
                return;
            }
            setReply(reply->mutable_status());
            fill(feeds[request.feed()], reply);
        });
    }

    // A setter of one feed's value, announced with the matching reply message
    // as the event's payload. apply gives why it refuses, or nothing.
    template <class Request, class Payload, class Apply>
    void setter(const char *method, Proto::Event::Type type, Payload *(Proto::Event::*member)(), Apply apply)
    {
        unary<Request, StatusReply>(method, [this, method, type, member, apply](const Request &request,
                                                                                StatusReply *reply, Events &events) {
            if (!validFeed(request.feed())) {
                setReply(reply, ErrorInvalidArg, "Invalid feed");
                return;
            }
            Proto::Event event;
            event.set_type(type);
            Payload *payload = (event.*member)();
            const std::string why = apply(request, feeds[request.feed()], payload);
            if (!why.empty()) {
                setReply(reply, ErrorInvalidArg, why);
                return;
            }
            setReply(payload->mutable_status());
            payload->set_feed(request.feed());
            setReply(reply);
            events.push_back(event);
            host().log(std::string(method) + " on " + feedName(request.feed()));
        });
    }

    static std::string bandRefusal(int feed, const std::string &name, double min, double max,
                                   std::initializer_list<double> others)
    {
        if (!validFeed(feed))
            return "Invalid feed";
        if (name.empty())
            return "A band needs a name";
        if (!finite({min, max}) || !finite(others) || min <= 0 || max <= min)
            return "Invalid frequency range or gains";
        return {};
    }

    static void fillBand(Proto::GetFrequencyBandsReply &band, int feed, const std::string &name, double min,
                         double max, double gainAz, double gainEl, double alignment)
    {
        band.set_feed(static_cast<Feed>(feed));
        band.set_name(name);
        band.set_min(min);
        band.set_max(max);
        band.set_detectorgainaz(gainAz);
        band.set_detectorgainel(gainEl);
        band.set_alignmentangle(alignment);
    }

    const Proto::GetFrequencyBandsReply &addBand(int feed, const std::string &name, double min, double max,
                                                 double gainAz, double gainEl, double alignment)
    {
        Proto::GetFrequencyBandsReply band;
        band.set_id("band-" + std::to_string(++lastBand));
        fillBand(band, feed, name, min, max, gainAz, gainEl, alignment);
        bands.push_back(band);
        return bands.back();
    }

    Proto::GetFrequencyBandsReply *findBand(const std::string &id)
    {
        const auto it = std::find_if(bands.begin(), bands.end(),
                                     [&id](const Proto::GetFrequencyBandsReply &band) { return band.id() == id; });
        return it == bands.end() ? nullptr : &*it;
    }

    static Proto::Event bandEvent(Proto::Event::Type type, const Proto::GetFrequencyBandsReply &band)
    {
        Proto::Event event;
        event.set_type(type);
        *event.mutable_freqband() = band;
        return event;
    }

    // Under mutex().
    std::array<FeedState, 4> feeds;
    std::vector<Proto::GetFrequencyBandsReply> bands;
    int lastBand = 0;
};

} // namespace

std::unique_ptr<SimModule> makeFeedSim(SimHost &host)
{
    return std::make_unique<FeedSim>(host);
}

} // namespace Test
} // namespace Veltrane
