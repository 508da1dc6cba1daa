// The UDP status output of the simulated controller's Status service: the
// settings are kept and checked (a dotted IPv4 destination, a port from 1024,
// a supported rate); nothing is sent. Saving and loading the configuration
// succeed and change nothing.

#include "simmodule.h"

#include "nv-status.pb.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace Veltrane {
namespace Test {

namespace StatusProto = Norvastile::Proto::Status;

namespace {

// Registers unary handlers on the fake controller that let a client read and change a few settings
// held in memory. install() routes the methods through two wrappers: get() writes the status
// itself and lets a lambda fill in the value, while set() leaves the whole answer to its lambda,
// so each setter has to write its own status. Both wrappers take the same mutex, so a read never
// meets a half-done write. Setters with limits check first and store afterwards, and a refused
// request leaves the old value in place.
const int SupportedRates[] = {1, 5, 10, 20, 50, 100};

bool isIpv4(const std::string &text)
{
    int parts = 0;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, '.')) {
        // The length and digit tests come before std::stoi, which would throw on an empty or
        // non-numeric part; with at most three digits the number cannot overflow.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)
            || std::stoi(part) > 255)
            return false;
        ++parts;
    }
    // std::getline yields no empty part after a final dot, so "1.2.3.4." also counts four parts
    // and needs the check on the last character. For an empty text the count is 0 and && stops
    // before back(), which requires a non-empty string.
    return parts == 4 && text.back() != '.';
}

class StatusOutputSim : public SimModule
{
public:
    explicit StatusOutputSim(SimHost &host) : m_host(host) {}

    void install() override
    {
        get<StatusProto::GetUdpSupportedRatesRequest, StatusProto::GetUdpSupportedRatesReply>(
            "GetUdpSupportedRates", [](auto *reply) {
                for (const int rate : SupportedRates)
                    reply->add_rate(rate);
            });
        get<StatusProto::GetUdpEnableRequest, StatusProto::GetUdpEnableReply>(
            "GetUdpEnable", [this](auto *reply) { reply->set_enable(m_enable); });
        get<StatusProto::GetUdpTypeRequest, StatusProto::GetUdpTypeReply>(
            "GetUdpType", [this](auto *reply) { reply->set_type(m_type); });
        get<StatusProto::GetUdpIpAddressRequest, StatusProto::GetUdpIpAddressReply>(
            "GetUdpIpAddress", [this](auto *reply) { reply->set_ip(m_ip); });
        get<StatusProto::GetUdpPortRequest, StatusProto::GetUdpPortReply>(
            "GetUdpPort", [this](auto *reply) { reply->set_port(m_port); });
        get<StatusProto::GetUdpRateRequest, StatusProto::GetUdpRateReply>(
            "GetUdpRate", [this](auto *reply) { reply->set_rate(m_rate); });
        get<StatusProto::GetUdpEndianRequest, StatusProto::GetUdpEndianReply>(
            "GetUdpEndian", [this](auto *reply) { reply->set_littleendian(m_littleEndian); });

        // The settings are kept as they are set: saving and loading change nothing.
        set<StatusProto::SaveConfigurationRequest>("SaveConfiguration",
                                                   [](const auto &, StatusReply *reply) { setReply(reply); });
        set<StatusProto::LoadConfigurationRequest>("LoadConfiguration",
                                                   [](const auto &, StatusReply *reply) { setReply(reply); });
        set<StatusProto::SetUdpEnableRequest>("SetUdpEnable", [this](const auto &request, StatusReply *reply) {
            m_enable = request.enable();
            m_host.log(std::string("UDP status output ") + (m_enable ? "on" : "off"));
            setReply(reply);
        });
        set<StatusProto::SetUdpTypeRequest>("SetUdpType", [this](const auto &request, StatusReply *reply) {
            // Only this one type is accepted, so m_type keeps its initial value through every
            // successful call.
            if (request.type() != StatusProto::UT_Standard_V1)
                return setReply(reply, ErrorInvalidArg, "Unsupported message type");
            m_type = request.type();
            setReply(reply);
        });
        set<StatusProto::SetUdpIpAddressRequest>(
            "SetUdpIpAddress", [this](const auto &request, StatusReply *reply) {
                if (!isIpv4(request.ip()))
                    return setReply(reply, ErrorInvalidArg, "Invalid IP address");
                m_ip = request.ip();
                setReply(reply);
            });
        set<StatusProto::SetUdpPortRequest>("SetUdpPort", [this](const auto &request, StatusReply *reply) {
            // Both bounds are valid ports: 1024 and 65535 pass, 1023 does not.
            if (request.port() < 1024 || request.port() > 65535)
                return setReply(reply, ErrorNotInLimits, "Port out of range");
            m_port = request.port();
            setReply(reply);
        });
        set<StatusProto::SetUdpRateRequest>("SetUdpRate", [this](const auto &request, StatusReply *reply) {
            // Checked against the same table that GetUdpSupportedRates hands out, so the two
            // cannot drift apart: 20 passes, 25 is refused.
            if (std::find(std::begin(SupportedRates), std::end(SupportedRates), request.rate())
                == std::end(SupportedRates))
                return setReply(reply, ErrorInvalidArg, "Unsupported rate");
            m_rate = request.rate();
            setReply(reply);
        });
        set<StatusProto::SetUdpEndianRequest>("SetUdpEndian", [this](const auto &request, StatusReply *reply) {
            m_littleEndian = request.littleendian();
            setReply(reply);
        });
    }

private:
    // fn is copied into the handler, because the lambda passed by install() is gone by the time a
    // call arrives. The handler holds its copy as const, so fn cannot be a mutable lambda.
    template <class Request, class Reply, class Fn>
    void get(const char *method, Fn fn)
    {
        m_host.fake().onUnary<Request, Reply>(simPath("Status", method), [this, fn](const Request &, Reply *reply) {
            std::lock_guard<std::mutex> lock(m_mutex);
            setReply(reply->mutable_status());
            fn(reply);
            return grpc::Status::OK;
        });
    }

    template <class Request, class Fn>
    void set(const char *method, Fn fn)
    {
        m_host.fake().onUnary<Request, StatusReply>(simPath("Status", method),
                                                    [this, fn](const Request &request, StatusReply *reply) {
                                                        std::lock_guard<std::mutex> lock(m_mutex);
                                                        fn(request, reply);
                                                        // The gRPC call itself succeeds even when a setting
                                                        // is refused; the error travels in the StatusReply.
                                                        return grpc::Status::OK;
                                                    });
    }

    // The handlers use this reference on each call, so the host must outlive the module.
    SimHost &m_host;
    std::mutex m_mutex;
    // The initial values pass the setters' own checks, for example 10 is in SupportedRates. Keep
    // it so when changing one.
    bool m_enable = false;
    StatusProto::UdpType m_type = StatusProto::UT_Standard_V1;
    std::string m_ip = "127.0.0.1";
    int m_port = 6535;
    int m_rate = 10;
    bool m_littleEndian = true;
};

} // namespace

std::unique_ptr<SimModule> makeStatusOutputSim(SimHost &host)
{
    return std::make_unique<StatusOutputSim>(host);
}

} // namespace Test
} // namespace Veltrane
