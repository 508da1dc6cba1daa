// Slave sources: one Ethernet provider and a few sources kept in memory, one
// of them active; sources are created, updated, deleted, started and stopped
// by the client and each change is announced on the event stream.

#include "simservice.h"

#include "nv-slave.pb.h"

#include <arpa/inet.h>

namespace Veltrane {
namespace Test {

namespace {

namespace Proto = Norvastile::Proto::Slave;

// Keeps the slave sources in a vector and lets clients edit it through handlers that run under the
// base class's mutex. CreateSource and UpdateSource pass the client's message through refusal()
// before storing it, and the server keeps control of the id and the running flag. Events are
// collected as full copies and sent after the lock is released, so they stay valid even when the
// source is gone. The active source cannot be deleted, which keeps the active id pointing at a
// stored source. This id ties each built-in source to the one provider.
const char *const EthernetProvider = "ethernet";

// inet_pton gives 1 only for a full dotted address, so "192.0.2" and an empty string are both
// rejected. The parsed address is thrown away; sources keep the text as it was sent.
bool isIpv4(const std::string &text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

class SlaveSim : public SimService<Proto::Event>
{
public:
    explicit SlaveSim(SimHost &host) : SimService(host, "Slave")
    {
        Proto::Provider ethernet;
        ethernet.set_id(EthernetProvider);
        ethernet.set_name("Ethernet");
        ethernet.set_desc("Positions in UDP datagrams");
        ethernet.set_type(Proto::PT_Ethernet);
        providers.push_back(ethernet);

        // Ids follow the order of these calls: this source becomes source-1 and the next one
        // source-2, so the first source a client creates is source-3.
        add("Tracking Radar", "Range radar position feed", "192.0.2.10", "255.255.255.255", 5000, true);
        add("Mission Computer", "Predicted positions", "198.51.100.0", "255.255.255.0", 5001, false);
        // front() needs at least one source, so this has to come after the add() calls.
        active = sources.front().id();
    }

    void install() override
    {
        serveEvents();
        list<Proto::GetProvidersRequest, Proto::GetProvidersReply>(
            "GetProviders", [this](const Proto::GetProvidersRequest &) {
                // Each provider travels in a reply of its own with its own status, as the sources
                // do below.
                std::vector<Proto::GetProvidersReply> replies;
                for (const Proto::Provider &provider : providers) {
                    replies.emplace_back();
                    setReply(replies.back().mutable_status());
                    *replies.back().mutable_provider() = provider;
                }
                return replies;
            });
        list<Proto::GetSourcesRequest, Proto::GetSourcesReply>("GetSources", [this](const Proto::GetSourcesRequest &) {
            std::vector<Proto::GetSourcesReply> replies;
            for (const Proto::Source &source : sources) {
                replies.emplace_back();
                setReply(replies.back().mutable_status());
                *replies.back().mutable_source() = source;
            }
            return replies;
        });
        unary<Proto::GetActiveSourceRequest, Proto::GetActiveSourceReply>(
            "GetActiveSource", [this](const auto &, Proto::GetActiveSourceReply *reply, Events &) {
                const Proto::Source *source = find(active);
                if (!source) {
                    setReply(reply->mutable_status(), ErrorNotFound, "No active source");
                    return;
                }
                setReply(reply->mutable_status());
                *reply->mutable_source() = *source;
            });
        unary<Proto::SetActiveSourceRequest, StatusReply>(
            "SetActiveSource", [this](const Proto::SetActiveSourceRequest &request, StatusReply *reply, Events &events) {
                const Proto::Source *source = find(request.id());
                if (!source) {
                    setReply(reply, ErrorNotFound, "No such source");
                    return;
                }
                active = source->id();
                setReply(reply);
                events.push_back(event(Proto::Event::ActiveSourceChanged, *source));
                host().log("Active slave source \"" + printable(source->name()) + "\"");
            });
        unary<Proto::CreateSourceRequest, Proto::CreateSourceReply>(
            "CreateSource", [this](const Proto::CreateSourceRequest &request, Proto::CreateSourceReply *reply,
                                   Events &events) {
                // Checked before an id is drawn, so a refused request uses up no number and leaves
                // the list as it was.
                const std::string why = refusal(request.source());
                if (!why.empty()) {
                    setReply(reply->mutable_status(), ErrorInvalidArg, why);
                    return;
                }
                Proto::Source source = request.source();
                // Whatever id and running flag the client sent are overwritten: a new source gets
                // a fresh id and starts out stopped.
                source.set_id(newId());
                source.set_running(false);
                // May move the whole vector, so the reply and the event below are filled from the
                // local copy and not from a pointer into sources.
                sources.push_back(source);
                setReply(reply->mutable_status());
                *reply->mutable_source() = source;
                events.push_back(event(Proto::Event::SourceCreated, source));
                host().log("Slave source \"" + printable(source.name()) + "\" created");
            });
        unary<Proto::UpdateSourceRequest, StatusReply>(
            "UpdateSource", [this](const Proto::UpdateSourceRequest &request, StatusReply *reply, Events &events) {
                // The id is looked up before the content is judged, so an unknown id with bad
                // settings is reported as not found.
                Proto::Source *source = find(request.source().id());
                if (!source) {
                    setReply(reply, ErrorNotFound, "No such source");
                    return;
                }
                const std::string why = refusal(request.source());
                if (!why.empty()) {
                    setReply(reply, ErrorInvalidArg, why);
                    return;
                }
                // The assignment below replaces the whole message, so the flag has to be saved
                // first. The id survives because the source was found by that same id.
                const bool running = source->running();
                *source = request.source();
                source->set_running(running); // started and stopped by their own calls
                setReply(reply);
                events.push_back(event(Proto::Event::SourceUpdated, *source));
                host().log("Slave source \"" + printable(source->name()) + "\" updated");
            });
        unary<Proto::DeleteSourceRequest, StatusReply>(
            "DeleteSource", [this](const Proto::DeleteSourceRequest &request, StatusReply *reply, Events &events) {
                Proto::Source *source = find(request.id());
                if (!source) {
                    setReply(reply, ErrorNotFound, "No such source");
                    return;
                }
                // Without this check active could name a source that is gone, and GetActiveSource
                // would fail until another was chosen. It also means the list never becomes empty.
                if (source->id() == active) {
                    setReply(reply, ErrorNotAllowed, "The active source cannot be deleted");
                    return;
                }
                // The event and the log line read through source, so both come before the erase;
                // afterwards the pointer would refer to the next source or to the end of the
                // vector.
                events.push_back(event(Proto::Event::SourceDeleted, *source));
                host().log("Slave source \"" + printable(source->name()) + "\" deleted");
                // Turns the pointer back into an index. With three sources, deleting the second
                // gives 1, and the third moves down into its place.
                sources.erase(sources.begin() + (source - sources.data()));
                setReply(reply);
            });
        run<Proto::StartSourceRequest>("StartSource", true, Proto::Event::SourceStarted);
        run<Proto::StopSourceRequest>("StopSource", false, Proto::Event::SourceStopped);
    }

private:
    // Bypasses refusal(), so the values passed in must meet its rules by hand. Otherwise a client
    // that sent the source back unchanged through UpdateSource would be refused.
    void add(const char *name, const char *desc, const char *ip, const char *mask, int port, bool running)
    {
        Proto::Source source;
        source.set_id(newId());
        source.set_providerid(EthernetProvider);
        source.set_name(name);
        source.set_desc(desc);
        source.set_running(running);
        Proto::EthernetSource *ethernet = source.mutable_ethernet();
        ethernet->set_srcip(ip);
        ethernet->set_srcipmask(mask);
        ethernet->set_dstport(port);
        ethernet->set_timeout(500);
        sources.push_back(source);
    }

    // The counter only goes up, so the id of a deleted source is not handed out again: after
    // source-3 is deleted, the next one is source-4.
    std::string newId() { return "source-" + std::to_string(++lastId); }

    // The pointer holds only until sources grows or shrinks, and only under the mutex. Null means
    // that no source has this id.
    Proto::Source *find(const std::string &id)
    {
        for (Proto::Source &source : sources) {
            if (source.id() == id)
                return &source;
        }
        return nullptr;
    }

    // Why the source cannot be stored; empty when it can.
    std::string refusal(const Proto::Source &source) const
    {
        // The tests run in order and the first failure gives the text, so a source with several
        // faults reports one at a time.
        bool known = false;
        for (const Proto::Provider &provider : providers)
            known = known || provider.id() == source.providerid();
        if (!known)
            return "Unknown provider";
        if (source.name().empty())
            return "A source needs a name";
        // Must come before ethernet() is read: on an unset field that accessor returns a default
        // message, and the client would be told about a bad address instead.
        if (!source.has_ethernet())
            return "An Ethernet source needs its Ethernet settings";
        const Proto::EthernetSource &ethernet = source.ethernet();
        if (!isIpv4(ethernet.srcip()) || !isIpv4(ethernet.srcipmask()))
            return "Invalid source address or mask";
        // Ports 1 and 65535 are both accepted, while 0 is refused. For the timeout below, 0 is
        // allowed.
        if (ethernet.dstport() < 1 || ethernet.dstport() > 65535)
            return "Invalid port";
        if (ethernet.timeout() < 0)
            return "Invalid timeout";
        return {};
    }

    static Proto::Event event(Proto::Event::Type type, const Proto::Source &source)
    {
        Proto::Event e;
        e.set_type(type);
        *e.mutable_source() = source;
        return e;
    }

    // Serves both StartSource and StopSource; Request needs only an id(). The source does not have
    // to be the active one, and several can be running at once.
    template <class Request>
    void run(const char *method, bool running, Proto::Event::Type type)
    {
        unary<Request, StatusReply>(method, [this, running, type](const Request &request, StatusReply *reply,
                                                                  Events &events) {
            Proto::Source *source = find(request.id());
            if (!source) {
                setReply(reply, ErrorNotFound, "No such source");
                return;
            }
            // Set without looking at the old value, so starting a running source succeeds and is
            // announced again.
            source->set_running(running);
            setReply(reply);
            events.push_back(event(type, *source));
            host().log("Slave source \"" + printable(source->name()) + (running ? "\" started" : "\" stopped"));
        });
    }

    // Under mutex().
    std::vector<Proto::Provider> providers;
    std::vector<Proto::Source> sources;
    std::string active;
    int lastId = 0;
};

} // namespace

// The module holds host by reference, so host has to live at least as long as the returned object.
std::unique_ptr<SimModule> makeSlaveSim(SimHost &host)
{
    return std::make_unique<SlaveSim>(host);
}

} // namespace Test
} // namespace Veltrane
