// The Scope service of the simulated controller: one selectable tracking
// channel, started and stopped, sending a block of its five traces ten times
// a second while it runs.

#include "simservice.h"

#include "nv-scope.pb.h"

#include <algorithm>
#include <cmath>

namespace Veltrane {
namespace Test {

namespace Scope = Norvastile::Proto::Scope;

namespace {

// A block holds 20 ms of samples but one is due each 100 ms, so the traces show the first fifth of
// each period and skip the rest.
constexpr auto BlockPeriod = std::chrono::milliseconds(100);
constexpr int BlockSamples = 2500; // 20 ms at 125000 samples per second
constexpr double SampleRate = 125000;
constexpr double Pi = 3.14159265358979323846;

class ScopeSim : public SimService<Scope::Event>
{
public:
    explicit ScopeSim(SimHost &host) : SimService(host, "Scope")
    {
        // A negative channel count gives no channels. Ids are indexes into names and start at 0,
        // while the names count from 1: id 0 is "Track Channel 1".
        for (int i = 0; i < std::max(0, host.options().channels); ++i)
            names.push_back("Track Channel " + std::to_string(i + 1));
    }

    void install() override
    {
        FakeController &fake = host().fake();
        serveEvents();
        fake.eventStream(path("GetData"));

        serverStream<Scope::GetChannelsRequest, Scope::GetChannelsReply>(
            "GetChannels", [this](const auto &, std::vector<Scope::GetChannelsReply> *replies) {
                for (size_t i = 0; i < names.size(); ++i) {
                    Scope::GetChannelsReply reply;
                    setReply(reply.mutable_status());
                    reply.set_id(static_cast<int>(i));
                    reply.set_name(names[i]);
                    replies->push_back(reply);
                }
                return grpc::Status::OK;
            });
        unary<Scope::GetActiveChannelRequest, Scope::GetActiveChannelReply>(
            "GetActiveChannel", [this](const auto &, Scope::GetActiveChannelReply *reply, Events &) {
                *reply = activeLocked();
            });
        unary<Scope::SetActiveChannelRequest, StatusReply>(
            "SetActiveChannel", [this](const Scope::SetActiveChannelRequest &request, StatusReply *reply,
                                       Events &events) {
                // Checked before active changes, so a refused request leaves the selection alone.
                // With no channels each id is refused.
                if (request.id() < 0 || request.id() >= static_cast<int>(names.size()))
                    return setReply(reply, ErrorInvalidArg, "No channel " + std::to_string(request.id()));
                setReply(reply);
                // Choosing the current channel again succeeds without an event.
                if (request.id() == active)
                    return;
                active = request.id();
                Scope::Event event;
                event.set_type(Scope::Event::ChannelChanged);
                *event.mutable_activechannel() = activeLocked();
                events.push_back(event);
                host().log("Scope on " + names[static_cast<size_t>(active)]);
            });
        unary<Scope::IsRunningRequest, Scope::IsRunningReply>(
            "IsRunning", [this](const auto &, Scope::IsRunningReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_running(running);
            });
        unary<Scope::StartRequest, StatusReply>("Start", [this](const auto &, StatusReply *reply, Events &events) {
            // Only Start looks for a channel. Starting a running scope or stopping a stopped one
            // still answers with success, because setRunningLocked ignores a state that does not
            // change.
            if (names.empty())
                return setReply(reply, ErrorNotAllowed, "No channel to scope");
            setRunningLocked(true, events);
            setReply(reply);
        });
        unary<Scope::StopRequest, StatusReply>("Stop", [this](const auto &, StatusReply *reply, Events &events) {
            setRunningLocked(false, events);
            setReply(reply);
        });
    }

    void start() override
    {
        // The ticker runs whether or not the scope does; publishBlock returns early while it is
        // stopped.
        ticker.start(BlockPeriod, [this] { publishBlock(); });
    }

    void stop() override { ticker.stop(); }

private:
    Scope::GetActiveChannelReply activeLocked() const
    {
        Scope::GetActiveChannelReply reply;
        setReply(reply.mutable_status());
        reply.set_id(active);
        // Without channels active is still 0, so the reply then has id 0 and an empty name.
        if (active >= 0 && active < static_cast<int>(names.size()))
            reply.set_name(names[static_cast<size_t>(active)]);
        return reply;
    }

    // The handlers call this without taking mutex() themselves, and publishBlock reads running
    // under that mutex. The event is added only on a real change.
    void setRunningLocked(bool run, Events &events)
    {
        if (run == running)
            return;
        running = run;
        Scope::Event event;
        event.set_type(run ? Scope::Event::Started : Scope::Event::Stopped);
        events.push_back(event);
        host().log(run ? "Scope started" : "Scope stopped");
    }

    // One block of the five traces: two strobes in quadrature, an AM tone,
    // and the AGC voltage and DQM that depend on the channel.
    void publishBlock()
    {
        Scope::GetDataReply block;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (!running)
                return;
            // The count advances only while running, so signal time stands still during a stop and
            // goes on from there. Block 3 starts at 0.3 s and its last sample lies at 0.3 + 2499 /
            // 125000 = 0.319992 s.
            const double start = static_cast<double>(blocks++) * BlockPeriod.count() / 1000.0;
            // The AGC in volts: the channel's RSSI in the status (85 dB falling
            // by 1 dB a channel) over the default AGC scale of 20 dB/V.
            const double agc = (85.0 - active) / 20.0;
            Scope::ChannelData *traces[5];
            for (int id = 0; id < 5; ++id) {
                // A repeated message field keeps its elements in place as it grows, so the earlier
                // pointers stay valid while later traces are added.
                traces[id] = block.add_channel();
                traces[id]->set_id(id);
                traces[id]->mutable_samples()->Reserve(BlockSamples);
            }
            for (int i = 0; i < BlockSamples; ++i) {
                const double t = start + i / SampleRate;
                // One strobe cycle is 125 samples, so a block holds 20 cycles.
                const double phase = std::fmod(t * 1000, 1.0); // 1 kHz strobes
                traces[0]->add_samples(phase < 0.5 ? 1.0 : 0.0);
                // A quarter cycle ahead of the first strobe: high while the phase is below 0.25 or
                // from 0.75 on.
                traces[1]->add_samples(std::fmod(phase + 0.25, 1.0) < 0.5 ? 1.0 : 0.0);
                // The slow 3 Hz factor moves the tone's peak between 0.14 and 0.26. One swing
                // takes a third of a second, so it shows across blocks rather than within one.
                traces[2]->add_samples(0.2 * std::sin(2 * Pi * 1000 * t) * (1 + 0.3 * std::sin(2 * Pi * 3 * t)));
                traces[3]->add_samples(agc + 0.1 * std::sin(2 * Pi * 0.5 * t) + 0.025 * std::sin(2 * Pi * 2100 * t));
                traces[4]->add_samples(0.92 + 0.05 * std::sin(2 * Pi * 0.2 * t));
            }
        }
        // The block is a local copy of everything it needs, so it is sent after the lock is
        // released.
        host().fake().push(path("GetData"), block);
    }

    std::vector<std::string> names;
    int active = 0;
    bool running = false;
    long blocks = 0;
    SimTicker ticker;
};

} // namespace

std::unique_ptr<SimModule> makeScopeSim(SimHost &host)
{
    return std::make_unique<ScopeSim>(host);
}

} // namespace Test
} // namespace Veltrane
