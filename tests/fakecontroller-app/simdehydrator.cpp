// The Dehydrator service of the simulated controller: a dehydrator that
// cycles its compressor, with pressures, humidity and flow that follow, a
// humidity alarm now and then, its network settings kept in memory, and its
// status streamed once a second. The SNMP community is never logged.

#include "simservice.h"

#include "nv-dehydrator.pb.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Veltrane {
namespace Test {

namespace Dehydrator = Norvastile::Proto::Dehydrator;

namespace {

constexpr auto StatusPeriod = std::chrono::seconds(1);
// One compressor cycle, in seconds: running for the first part of it.
constexpr double Cycle = 90;
// 0.4 * 90 = 36 s running, then 54 s at rest.
constexpr double CompressorShare = 0.4;

std::string path(const char *method)
{
    return simPath("Dehydrator", method);
}

const std::string StatusPath = path("GetStatus");

bool validIpv4(const std::string &text)
{
    int parts = 0;
    size_t start = 0;
    // Includes start == size, so that a trailing dot yields an empty last part and "1.2.3.4." is
    // refused.
    while (start <= text.size()) {
        // find() gives npos for the last part; min() turns that into the end of the text, and
        // start then passes it and ends the loop.
        const size_t end = std::min(text.find('.', start), text.size());
        const std::string part = text.substr(start, end - start);
        // The length test comes before std::stoi and keeps it from overflowing. Leading zeros
        // pass: "010" is read as 10.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)
            || std::stoi(part) > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

// The settings live in members that the handlers use under m_mutex. The readings are not stored:
// statusLocked() works them out from the elapsed time, so the streamed status and a requested one
// follow the same curves.
class DehydratorSim : public SimModule
{
public:
    explicit DehydratorSim(SimHost &host) : m_host(host) {}

    void install() override
    {
        FakeController &fake = m_host.fake();
        fake.eventStream(StatusPath);

        // Registered without unary(), because the reply is the status message itself, replaced as
        // a whole by what statusLocked() returns.
        fake.onUnary<Dehydrator::StatusRequest, Dehydrator::Status>(
            path("GetCurrentStatus"), [this](const auto &, Dehydrator::Status *reply) {
                std::lock_guard<std::mutex> lock(m_mutex);
                *reply = statusLocked();
                return grpc::Status::OK;
            });
        unary<Dehydrator::GetEnableRequest, Dehydrator::GetEnableReply>(
            "GetEnable", [this](const auto &, auto *reply) { reply->set_enable(m_enable); });
        unary<Dehydrator::SetEnableRequest, StatusReply>("SetEnable", [this](const auto &request, auto *) {
            m_enable = request.enable();
            m_host.log(std::string("Dehydrator ") + (m_enable ? "enabled" : "disabled"));
        });
        unary<Dehydrator::GetIpAddressRequest, Dehydrator::GetIpAddressReply>(
            "GetIpAddress", [this](const auto &, auto *reply) { reply->set_ip(m_ip); });
        unary<Dehydrator::SetIpAddressRequest, StatusReply>("SetIpAddress", [this](const auto &request, auto *reply) {
            // Checked before anything is stored, so a refused address leaves the old one in place.
            // This setReply() replaces the success that unary() has already put into the reply.
            if (!validIpv4(request.ip())) {
                setReply(reply, ErrorInvalidArg, "Not an IPv4 address");
                return;
            }
            m_ip = request.ip();
            m_host.log("Dehydrator address " + m_ip);
        });
        unary<Dehydrator::GetSnmpCommunityRequest, Dehydrator::GetSnmpCommunityReply>(
            "GetSnmpCommunity", [this](const auto &, auto *reply) { reply->set_community(m_community); });
        unary<Dehydrator::SetSnmpCommunityRequest, StatusReply>(
            "SetSnmpCommunity", [this](const auto &request, auto *reply) {
                const std::string &community = request.community();
                // size() counts bytes, so a community with multi-byte characters reaches the limit
                // sooner.
                if (community.empty() || community.size() > 32) {
                    setReply(reply, ErrorInvalidArg, "The community must have 1 to 32 characters");
                    return;
                }
                m_community = community;
                m_host.log("Dehydrator SNMP community changed"); // never its value
            });
        unary<Dehydrator::GetPollRateRequest, Dehydrator::GetPollRateReply>(
            "GetPollRate", [this](const auto &, auto *reply) { reply->set_rate(m_pollRate); });
        unary<Dehydrator::SetPollRateRequest, StatusReply>("SetPollRate", [this](const auto &request, auto *reply) {
            // Both ends are allowed: 1 and 3600 pass, 0 and 3601 do not. The rate is only kept for
            // GetPollRate; the status stream runs at StatusPeriod whatever its value.
            if (request.rate() < 1 || request.rate() > 3600) {
                setReply(reply, ErrorNotInLimits, "The poll rate must lie from 1 to 3600 s");
                return;
            }
            m_pollRate = request.rate();
        });
        // These handlers touch no member, so they need neither this nor the lock.
        for (const char *method : {"SaveConfiguration", "LoadConfiguration"}) {
            fake.onUnary<Dehydrator::SaveConfigurationRequest, StatusReply>(
                path(method), [](const auto &, StatusReply *reply) {
                    setReply(reply);
                    return grpc::Status::OK;
                });
        }
    }

    void start() override
    {
        // Follows install(), which declares the stream that the ticks push to.
        m_ticker.start(StatusPeriod, [this] { sendStatus(); });
    }

    void stop() override { m_ticker.stop(); }

private:
    template <class Request, class Reply, class Fn>
    void unary(const char *method, Fn fn)
    {
        // Holds m_mutex for the whole handler, so fn must not lock it again: std::mutex is not
        // recursive. fn is captured by copy because the handler outlives this call. The reply
        // starts as a success that fn may overwrite, and the gRPC status is OK even for a refusal,
        // which travels in the reply.
        m_host.fake().onUnary<Request, Reply>(path(method), [this, fn](const Request &request, Reply *reply) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A StatusReply is the status itself, while the other replies carry it in a field. The
            // branch must be chosen at compile time, as the two kinds do not share these calls.
            if constexpr (std::is_same<Reply, StatusReply>::value)
                setReply(reply);
            else
                setReply(reply->mutable_status());
            fn(request, reply);
            return grpc::Status::OK;
        });
    }

    // The dehydrator now, from the time since the simulation began.
    Dehydrator::Status statusLocked() const
    {
        Dehydrator::Status s;
        s.set_connected(m_enable);
        // Switched off, it reports only that it is not connected; the readings keep their protobuf
        // defaults.
        if (!m_enable)
            return s;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begin).count();
        // Position in the cycle, from 0 up to 1: at t = 108 s, 18 / 90 = 0.2, so the compressor
        // runs and the tank is half full. At 0.7 it is half full again, but draining. Both
        // formulas give 1 at 0.4, so the pressures do not jump when the compressor stops.
        const double phase = std::fmod(t, Cycle) / Cycle;
        const bool running = phase < CompressorShare;
        // The tank fills while the compressor runs and drains slowly after.
        const double fill = running ? phase / CompressorShare : 1 - (phase - CompressorShare) / (1 - CompressorShare);
        // Humidity climbs across a slow wave and sets off its alarm at the top.
        const double humidity = 4 + 3.5 * std::sin(2 * 3.14159265358979 * t / 600) - 1.5 * fill;
        s.set_system(true);
        s.set_compressor(running);
        s.set_fan(running);
        s.set_heater(humidity > 6);
        // At the crest of the 600 s wave the humidity is 7.5 - 1.5 * fill, so it exceeds 7 only
        // while fill is below a third. The alarm therefore comes and goes with the compressor
        // cycle, and the heater, with its lower threshold, is on whenever the alarm is.
        s.set_highhumidity(humidity > 7);
        s.set_totalalarm(s.highhumidity());
        s.set_outletpressure(2.5 + 0.3 * fill);
        s.set_tankpressure(60 + 40 * fill);
        s.set_humidity(humidity);
        s.set_flow(running ? 1.8 : 0.4);
        s.set_temperature(72 + 8 * fill);
        s.set_runtime(1250 + t / 3600);
        // The running part in minutes: 36 / 60 = 0.6.
        s.set_lastruntime(Cycle * CompressorShare / 60);
        return s;
    }

    void sendStatus()
    {
        Dehydrator::Status status;
        {
            // Held only while the status is worked out; the push comes after the release, so a
            // slow one does not block the handlers.
            std::lock_guard<std::mutex> lock(m_mutex);
            status = statusLocked();
        }
        m_host.fake().push(StatusPath, status);
    }

    SimHost &m_host;
    // A steady clock, so that setting the system time does not make the readings jump. Being
    // const, it needs no lock.
    const std::chrono::steady_clock::time_point m_begin = std::chrono::steady_clock::now();
    std::mutex m_mutex; // guards everything below but the ticker

    bool m_enable = true;
    std::string m_ip = "192.168.10.50";
    // SNMP's well-known default, until the operator sets another.
    std::string m_community = "public";
    int m_pollRate = 5;
    // Last, so that it stops before the rest goes.
    SimTicker m_ticker;
};

} // namespace

// The module keeps a reference to host, which must outlive it.
std::unique_ptr<SimModule> makeDehydratorSim(SimHost &host)
{
    return std::make_unique<DehydratorSim>(host);
}

} // namespace Test
} // namespace Veltrane
