// The System service of the simulated controller: name, version, site and
// sun, clock and time synchronisation, antenna dimensions, EtherCAT VLAN,
// discrete I/O, restart and shutdown (announced, not done) and a firmware
// upload acknowledged chunk by chunk.

#include "simservice.h"

#include "nv-system.pb.h"

#include "math/suntracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

namespace Veltrane {
namespace Test {

namespace System = Norvastile::Proto::System;

namespace {

// Answers the System calls from state held in memory and reports changes on an event stream.
// install() registers the handlers, mainly through unary() and list(), which hold m_mutex while a
// lambda runs; unary() sends the events the lambda returns once the lock is released. start() runs
// tick() on a ticker that announces the sun and the time status and ends uploads whose client has
// gone quiet. Firmware uploads are thus driven from two sides, the request handler and the ticker,
// which share m_upload under the same mutex. Methods ending in Locked do not lock and expect the
// caller to hold it.
constexpr int64_t ChunkSize = 16384;
// How long the client may stay quiet before an upload counts as complete.
constexpr auto UploadQuiet = std::chrono::milliseconds(300);
// Pace of the sun and of the time-status events.
constexpr auto SunPeriod = std::chrono::seconds(1);
constexpr auto EventPeriod = std::chrono::seconds(5);

std::string path(const char *method)
{
    return simPath("System", method);
}

// Both paths are kept as constants because the same string is needed to register the stream and to
// push to it later.
const std::string EventsPath = path("GetEvents");
const std::string FirmwarePath = path("UpdateFirmware");

// The sun seen from the site at ms since 1970 (UTC).
CoordHcs sunAt(const CoordGps &site, int64_t ms)
{
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1 ms
    // gives (-1 - 999) / 1000 = -1 s, and -1000 ms gives -1999 / 1000 = -1 s.
    const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    Common::SunTracker tracker;
    // std::tm counts years from 1900 and months from 0.
    tracker.setDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    // The milliseconds left over after rounding down are never negative: for -1 ms they are -1 +
    // 1000 = 999, which adds 0.999 s.
    tracker.setTime(utc.tm_hour, utc.tm_min, utc.tm_sec + double(ms - int64_t(seconds) * 1000) / 1000.0, 0.0);
    tracker.setLocation(site.lat(), site.lon(), site.alt());
    tracker.calculate();
    CoordHcs sun;
    sun.set_az(tracker.az());
    sun.set_el(tracker.el());
    // The range is a fixed figure; the tracker supplies only the two angles.
    sun.set_range(1.496e11);
    return sun;
}

class SystemSim : public SimModule
{
public:
    // Fills the state without taking the lock, since no handler or ticker of this object runs
    // before install() and start(). Each table gets one entry per enum value in ascending order,
    // so that an id is also the index of its entry; the lookups in the handlers rely on this.
    explicit SystemSim(SimHost &host) : m_host(host)
    {
        m_location.set_lat(host.options().latitude);
        m_location.set_lon(host.options().longitude);
        m_location.set_alt(host.options().altitude);
        m_ntpServers = {"ntp1.site.local", "192.168.10.1"};
        const google::protobuf::EnumDescriptor *inputs = System::DiscreteInputId_descriptor();
        // Needs enum values that run from 0 without a gap: FindValueByNumber() returns null for a
        // number that is not defined, and the result is used at once.
        for (int i = 0; i < System::DI_NumOfDiscreteInputIds; ++i) {
            System::DiscreteInput input;
            input.set_id(static_cast<System::DiscreteInputId>(i));
            // Cuts the three characters of the prefix, so DI_RunSwitch is shown as RunSwitch.
            input.set_name(inputs->FindValueByNumber(i)->name().substr(3));
            input.set_desc("Discrete input " + std::to_string(i));
            m_inputs.push_back(input);
        }
        // Inputs not listed here keep the protobuf default, false. Indexing by id is possible
        // because the loop above has filled the whole table.
        for (auto id : {System::DI_RunSwitch, System::DI_SafeLed, System::DI_EthercatEnabled,
                        System::DI_SystemOk, System::DI_ShortingPlugInstalled,
                        System::DI_ServoBoxClosed, System::DI_StowPinInHolder,
                        System::DI_AzServoOk, System::DI_ElServoOk, System::DI_AzServoPower,
                        System::DI_ElServoPower, System::DI_AzServoReady, System::DI_ElServoReady,
                        System::DI_ExternalInterlocks, System::DI_Dehydrator_SystemOn})
            m_inputs[id].set_state(true);
        // Built by the same scheme as the inputs, with the same need for gapless enum values and
        // with "DO_" as the prefix cut off.
        const google::protobuf::EnumDescriptor *outputs = System::DiscreteOutputId_descriptor();
        for (int i = 0; i < System::DO_NumOfDiscreteOutputIds; ++i) {
            System::DiscreteOutput output;
            output.set_id(static_cast<System::DiscreteOutputId>(i));
            output.set_name(outputs->FindValueByNumber(i)->name().substr(3));
            output.set_desc("Discrete output " + std::to_string(i));
            m_outputs.push_back(output);
        }
        for (auto id : {System::DO_ServoAcEnable, System::DO_AzHardwareEnable,
                        System::DO_ElHardwareEnable, System::DO_ControlRoomEnable,
                        System::DO_GpsPowerEnable, System::DO_Lna1PowerEnable})
            m_outputs[id].set_state(true);
    }

    void install() override
    {
        FakeController &fake = m_host.fake();
        // unary() and tick() push their events to this stream, so it is registered ahead of the
        // handlers that can cause one.
        fake.eventStream(EventsPath);

        // A lambda for a call that changes nothing returns an empty vector, which leaves unary()
        // with no event to send.
        unary<System::GetVersionRequest, System::GetVersionReply>(
            "GetVersion", [](const auto &, auto *reply) {
                Version *v = reply->mutable_version();
                v->set_imajor(1);
                v->set_iminor(4);
                v->set_ipatch(2);
                v->set_commit("simulated");
                v->set_candidate(VC_Release);
                return std::vector<System::Event>();
            });
        unary<System::GetNameRequest, System::GetNameReply>("GetName", [this](const auto &, auto *reply) {
            reply->set_name(m_name);
            return std::vector<System::Event>();
        });
        unary<System::SetNameRequest, StatusReply>("SetName", [this](const auto &request, auto *reply) {
            std::vector<System::Event> events;
            // A refusal returns before m_name is touched and without an event, so listeners hear
            // only of names that took effect.
            if (request.name().empty() || request.name().size() > 64) {
                setReply(reply, ErrorInvalidArg, "The name must have 1 to 64 characters");
                return events;
            }
            m_name = request.name();
            // printable() is applied for the log line alone; the stored name and the event carry
            // the text as received.
            m_host.log("Controller renamed \"" + printable(m_name) + "\"");
            events.push_back(event(System::Event::NameChanged));
            events.back().mutable_name()->set_name(m_name);
            return events;
        });
        unary<System::GetLocationRequest, System::GetLocationReply>(
            "GetLocation", [this](const auto &, auto *reply) {
                *reply->mutable_location() = m_location;
                return std::vector<System::Event>();
            });
        unary<CoordGps, StatusReply>("SetLocation", [this](const CoordGps &request, auto *reply) {
            std::vector<System::Event> events;
            // Has to come before the range test: a comparison with NaN is false, so a NaN latitude
            // would slip through "abs(lat) > 90".
            if (!finite({request.lat(), request.lon(), request.alt()})) {
                setReply(reply, ErrorInvalidArg, "Invalid value");
                return events;
            }
            // The limits themselves are valid, so the poles and a longitude of -180 or 180 are
            // accepted. The altitude has no range, it only has to be finite.
            if (std::abs(request.lat()) > 90 || std::abs(request.lon()) > 180) {
                setReply(reply, ErrorNotInLimits, "Latitude or longitude out of range");
                return events;
            }
            m_location = request;
            m_host.log("Site location set");
            events.push_back(event(System::Event::LocationChanged));
            *events.back().mutable_location() = m_location;
            // The sun's angles depend on the site, so the new position is sent at once instead of
            // waiting for the next tick. sunEventLocked() reads m_location, which must therefore
            // be assigned already.
            events.push_back(sunEventLocked());
            return events;
        });
        unary<System::GetSunPositionRequest, System::GetSunPositionReply>(
            "GetSunPosition", [this](const auto &, auto *reply) {
                *reply->mutable_sun() = sunLocked();
                return std::vector<System::Event>();
            });
        unary<System::GetReflectorDiameterRequest, System::GetReflectorDiameterReply>(
            "GetReflectorDiameter", [this](const auto &, auto *reply) {
                reply->set_diameter(m_reflector);
                return std::vector<System::Event>();
            });
        unary<System::SetReflectorDiameterRequest, StatusReply>(
            "SetReflectorDiameter", [this](const auto &request, auto *reply) {
                std::vector<System::Event> events;
                // The finite test also catches NaN, for which both comparisons would be false.
                // Zero is refused here, while the aperture below may be 0.
                if (!finite({request.diameter()}) || request.diameter() <= 0 || request.diameter() > 100) {
                    setReply(reply, ErrorNotInLimits, "The diameter must lie above 0 and up to 100 m");
                    return events;
                }
                m_reflector = request.diameter();
                events.push_back(event(System::Event::ReflectorDiameterChanged));
                events.back().mutable_reflector()->set_diameter(m_reflector);
                return events;
            });
        unary<System::GetAcqAidApertureRequest, System::GetAcqAidApertureReply>(
            "GetAcqAidAperture", [this](const auto &, auto *reply) {
                reply->set_aperture(m_acqAid);
                return std::vector<System::Event>();
            });
        unary<System::SetAcqAidApertureRequest, StatusReply>(
            "SetAcqAidAperture", [this](const auto &request, auto *reply) {
                std::vector<System::Event> events;
                // Zero is a valid aperture, hence "< 0" where the reflector diameter uses "<= 0".
                if (!finite({request.aperture()}) || request.aperture() < 0 || request.aperture() > 100) {
                    setReply(reply, ErrorNotInLimits, "The aperture must lie from 0 to 100 m");
                    return events;
                }
                m_acqAid = request.aperture();
                events.push_back(event(System::Event::AcqAidApertureChanged));
                events.back().mutable_acqaid()->set_aperture(m_acqAid);
                return events;
            });
        unary<System::GetDateAndTimeRequest, System::GetDateAndTimeReply>(
            "GetDateAndTime", [this](const auto &, auto *reply) {
                // The host clock counts milliseconds and the reply whole seconds; the division
                // drops the rest, so 1999 ms is reported as 1.
                reply->set_timestamp(nowLocked() / 1000);
                return std::vector<System::Event>();
            });
        unary<System::SetDateAndTimeRequest, StatusReply>(
            "SetDateAndTime", [this](const auto &request, auto *reply) {
                // The limits also keep the multiplication by 1000 below far from overflow: the
                // largest product is about 3.25e13, well inside 64 bits.
                if (request.timestamp() < 0 || request.timestamp() > 32503680000LL) {
                    setReply(reply, ErrorNotInLimits, "Time out of range");
                    return std::vector<System::Event>();
                }
                // Sets the clock of the host, not a copy kept here. This must happen before
                // sunEventLocked(), which reads that clock through nowLocked() and would otherwise
                // report the sun for the old time.
                m_host.setNowMs(request.timestamp() * 1000);
                m_host.log("Clock set");
                return std::vector<System::Event>{sunEventLocked()};
            });
        unary<System::GetPtpDomainRequest, System::GetPtpDomainReply>(
            "GetPtpDomain", [this](const auto &, auto *reply) {
                reply->set_domain(m_ptpDomain);
                return std::vector<System::Event>();
            });
        unary<System::SetPtpDomainRequest, StatusReply>(
            "SetPtpDomain", [this](const auto &request, auto *reply) {
                // The accepting branch writes no status because unary() has preset Success; the
                // other short setters below rely on the same. The stored domain shows up again in
                // the tracking text of timeStatusLocked().
                if (request.domain() < 0 || request.domain() > 127)
                    setReply(reply, ErrorNotInLimits, "The PTP domain must lie from 0 to 127");
                else
                    m_ptpDomain = request.domain();
                return std::vector<System::Event>();
            });
        unary<System::GetTimeStatusRequest, System::GetTimeStatusReply>(
            "GetTimeStatus", [this](const auto &, auto *reply) {
                *reply = timeStatusLocked();
                return std::vector<System::Event>();
            });
        // Each server travels in a reply with a status of its own. With no server configured the
        // list is empty and no reply is sent.
        list<System::GetNtpServersRequest, System::GetNtpServersReply>("GetNtpServers", [this] {
            std::vector<System::GetNtpServersReply> replies;
            for (const std::string &server : m_ntpServers) {
                replies.emplace_back();
                setReply(replies.back().mutable_status());
                replies.back().set_server(server);
            }
            return replies;
        });
        unary<System::AddNtpServerRequest, StatusReply>("AddNtpServer", [this](const auto &request, auto *reply) {
            // Duplicates are found by exact, case-sensitive comparison. A new server goes to the
            // end of the list, so the first one keeps the "^*" mark that timeStatusLocked() gives
            // to index 0.
            if (request.server().empty() || request.server().size() > 253)
                setReply(reply, ErrorInvalidArg, "Invalid server name");
            else if (std::find(m_ntpServers.begin(), m_ntpServers.end(), request.server()) != m_ntpServers.end())
                setReply(reply, ErrorAlreadyExists, "The server is configured already");
            else
                m_ntpServers.push_back(request.server());
            return std::vector<System::Event>();
        });
        unary<System::DeleteNtpServerRequest, StatusReply>(
            "DeleteNtpServer", [this](const auto &request, auto *reply) {
                // Removing one match is enough, as AddNtpServer refuses duplicates. When the first
                // server is erased, the next one moves to index 0 and takes over the "^*" mark.
                const auto it = std::find(m_ntpServers.begin(), m_ntpServers.end(), request.server());
                if (it == m_ntpServers.end())
                    setReply(reply, ErrorNotFound, "No such server");
                else
                    m_ntpServers.erase(it);
                return std::vector<System::Event>();
            });
        // The lambda returns by value, so the table is copied while list() holds the lock, and
        // later changes do not touch the replies.
        list<System::GetAllDiscreteInputsRequest, System::DiscreteInput>(
            "GetAllDiscreteInputs", [this] { return m_inputs; });
        list<System::GetAllDiscreteOutputsRequest, System::DiscreteOutput>(
            "GetAllDiscreteOutputs", [this] { return m_outputs; });
        unary<System::GetDiscreteInputRequest, System::GetDiscreteInputReply>(
            "GetDiscreteInput", [this](const auto &request, auto *reply) {
                // The id comes from the client and serves as an index, so it is checked against
                // the table size first. For an unknown id the reply carries the error, the id as
                // asked for and the default state.
                if (request.id() < 0 || request.id() >= int(m_inputs.size()))
                    setReply(reply->mutable_status(), ErrorInvalidArg, "No such input");
                else
                    reply->set_state(m_inputs[request.id()].state());
                reply->set_id(request.id());
                return std::vector<System::Event>();
            });
        unary<System::GetDiscreteOutputRequest, System::GetDiscreteOutputReply>(
            "GetDiscreteOutput", [this](const auto &request, auto *reply) {
                if (request.id() < 0 || request.id() >= int(m_outputs.size()))
                    setReply(reply->mutable_status(), ErrorInvalidArg, "No such output");
                else
                    reply->set_state(m_outputs[request.id()].state());
                reply->set_id(request.id());
                return std::vector<System::Event>();
            });
        unary<System::SetDiscreteOutputRequest, StatusReply>(
            "SetDiscreteOutput", [this](const auto &request, auto *reply) {
                std::vector<System::Event> events;
                // Must return before the reference below is formed, since indexing a vector out of
                // range is undefined behaviour.
                if (request.id() < 0 || request.id() >= int(m_outputs.size())) {
                    setReply(reply, ErrorInvalidArg, "No such output");
                    return events;
                }
                // Taken by reference so that set_state() changes the table entry itself; the event
                // then gets a copy of the updated entry.
                System::DiscreteOutput &output = m_outputs[request.id()];
                output.set_state(request.state());
                m_host.log("Output " + output.name() + (request.state() ? " on" : " off"));
                // Sent for each accepted call, even when the output already had the requested
                // state.
                events.push_back(event(System::Event::DiscreteOutputChanged));
                *events.back().mutable_dout() = output;
                return events;
            });
        unary<System::GetEthercatVlanRequest, System::GetEthercatVlanReply>(
            "GetEthercatVlan", [this](const auto &, auto *reply) {
                reply->set_vlan(m_vlan);
                return std::vector<System::Event>();
            });
        unary<System::SetEthercatVlanRequest, StatusReply>(
            "SetEthercatVlan", [this](const auto &request, auto *reply) {
                // 0 and 4094 are both accepted; a refused id leaves m_vlan as it was.
                if (request.vlan() < 0 || request.vlan() > 4094)
                    setReply(reply, ErrorNotInLimits, "The VLAN id must lie from 0 to 4094");
                else
                    m_vlan = request.vlan();
                return std::vector<System::Event>();
            });
        for (const char *method : {"SaveConfiguration", "LoadConfiguration"}) {
            fake.onUnary<System::SaveConfigurationRequest, StatusReply>(
                path(method), [](const auto &, StatusReply *reply) {
                    setReply(reply);
                    return grpc::Status::OK;
                });
        }
        // The client gets the preset Success and listeners get a Restart event, while the settings
        // held here stay as they are. Shutdown works the same way.
        unary<System::RestartRequest, StatusReply>("Restart", [this](const auto &, auto *) {
            m_host.log("Restart requested (simulated: nothing restarts)");
            return std::vector<System::Event>{event(System::Event::Restart)};
        });
        unary<System::ShutdownRequest, StatusReply>("Shutdown", [this](const auto &, auto *) {
            m_host.log("Shutdown requested (simulated: nothing shuts down)");
            return std::vector<System::Event>{event(System::Event::Shutdown)};
        });
        installFirmware();
    }

    // Both deadlines start at the present moment, so the first tick already sends the sun and the
    // time status. The Ticks object lives inside the mutable lambda, which carries the deadlines
    // from one tick to the next; a new start() begins with fresh ones.
    void start() override
    {
        const auto now = std::chrono::steady_clock::now();
        m_ticker.start(std::chrono::milliseconds(100),
                       [this, ticks = Ticks{now, now}]() mutable { tick(ticks); });
    }

    // Without the ticker no periodic events go out, and an upload that ends on a full chunk is not
    // completed.
    void stop() override { m_ticker.stop(); }

private:
    static System::Event event(System::Event::Type type)
    {
        System::Event e;
        e.set_type(type);
        return e;
    }

    // A unary method: fn(request, reply) runs under the lock, with the
    // reply's status preset to Success; the events it returns go out after.
    template <class Request, class Reply, class Fn>
    void unary(const char *method, Fn fn)
    {
        // fn is captured by copy, because the lambda passed to unary() does not outlive install().
        // A refusal set by fn still ends in grpc::Status::OK; the error is carried by the reply's
        // status.
        m_host.fake().onUnary<Request, Reply>(path(method), [this, fn](const Request &request, Reply *reply) {
            std::vector<System::Event> events;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                setReply(statusOf(reply));
                events = fn(request, reply);
            }
            // The events are pushed outside the inner block, after the lock is released, so other
            // calls need not wait while they go out.
            for (const System::Event &e : events)
                m_host.fake().push(EventsPath, e);
            return grpc::Status::OK;
        });
    }

    // A server-streamed list, read under the lock when asked for.
    template <class Request, class Reply, class Fn>
    void list(const char *method, Fn fn)
    {
        // Returning a status with the replies ends the call after the first request, so the whole
        // list is one answer.
        m_host.fake().onEachRequest<Request, Reply>(
            path(method), [this, fn](const Request &, std::vector<Reply> *replies) -> std::optional<grpc::Status> {
                std::lock_guard<std::mutex> lock(m_mutex);
                *replies = fn();
                return grpc::Status::OK;
            });
    }

    // Some replies are a bare StatusReply, others contain one. For a bare StatusReply this
    // non-template overload is preferred; the template serves the rest through mutable_status(),
    // so unary() can preset either kind.
    static StatusReply *statusOf(StatusReply *reply) { return reply; }
    template <class Reply>
    static StatusReply *statusOf(Reply *reply)
    {
        return reply->mutable_status();
    }

    int64_t nowLocked() const { return m_host.nowMs(); }

    CoordHcs sunLocked() const { return sunAt(m_location, nowLocked()); }

    System::Event sunEventLocked() const
    {
        System::Event sun = event(System::Event::SunPositionChanged);
        *sun.mutable_sun() = sunLocked();
        return sun;
    }

    // Builds the three report texts. Only the server names, their number and the PTP domain come
    // from the settings; the other figures are constants or follow from the position in the list,
    // so equal settings give equal text.
    System::GetTimeStatusReply timeStatusLocked() const
    {
        System::GetTimeStatusReply reply;
        setReply(reply.mutable_status());
        std::string sources = "MS Name/IP address         Stratum Poll Reach LastRx Last sample\n"
                              "===============================================================\n";
        std::string stats = "Name/IP Address            NP  NR  Span  Frequency  Freq Skew  Offset  Std Dev\n"
                            "==============================================================================\n";
        for (size_t i = 0; i < m_ntpServers.size(); ++i) {
            char line[160];
            // The figures grow with the index: server 0 shows stratum 2, last reception 17 and
            // offset -12us, server 1 shows 3, 22 and +28us. The constant 0377 is octal and is
            // printed with %o, so it appears as 377.
            std::snprintf(line, sizeof line, "%s %-27.27s %2d %4d %5o %6d %+8dus\n", i == 0 ? "^*" : "^-",
                          m_ntpServers[i].c_str(), 2 + int(i), 6, 0377, 17 + int(i) * 5, -12 + int(i) * 40);
            sources += line;
            // The precision .27 cuts long names, which may have up to 253 characters, so the
            // columns stay aligned and the line fits the buffer. The offset uses the formula of
            // the sources table, so both tables agree.
            std::snprintf(line, sizeof line, "%-27.27s %3d %3d %4dm %+10.3f %10.3f %+7dus %6dus\n",
                          m_ntpServers[i].c_str(), 12, 7, 34, 0.012, 0.044, -12 + int(i) * 40, 35);
            stats += line;
        }
        reply.set_sources(sources);
        reply.set_sourcestats(stats);
        // Names the first server, or "-" when the list is empty, which avoids reading
        // m_ntpServers[0] of an empty vector.
        reply.set_tracking("Reference ID    : C0A80A01 (" + (m_ntpServers.empty() ? std::string("-") : m_ntpServers[0])
                           + ")\nStratum         : 3\nSystem time     : 0.000012 seconds fast of NTP time\n"
                             "Leap status     : Normal\nPTP domain      : "
                           + std::to_string(m_ptpDomain) + "\n");
        return reply;
    }

    // --- firmware ---------------------------------------------------------
    // The client sends numbered chunks of up to 16384 bytes and never ends
    // its side: a short chunk is the last, and so is a full one after which
    // the client falls quiet (or no chunk at all).
    void installFirmware()
    {
        // An image of 40000 bytes arrives as 16384, 16384 and 7232; the third chunk is short and
        // finishes the upload here. One of 32768 bytes is two full chunks, so this handler cannot
        // tell that it is over, and checkUploadLocked() ends it after the quiet time.
        m_host.fake().onEachRequest<System::UpdateFirmwareRequest, System::UpdateFirmwareReply>(
            FirmwarePath,
            [this](const System::UpdateFirmwareRequest &chunk,
                   std::vector<System::UpdateFirmwareReply> *replies) -> std::optional<grpc::Status> {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Number 0 discards whatever an earlier upload left behind, so a client can begin
                // again after a failure.
                if (chunk.number() == 0) {
                    m_upload = Upload();
                    m_host.log("Firmware upload started");
                }
                // m_upload.chunks counts the accepted chunks and so equals the next number
                // expected: after chunks 0 and 1 it is 2, and a repeated 1 or an early 3 fails.
                if (chunk.number() != m_upload.chunks || int64_t(chunk.data().size()) > ChunkSize) {
                    replies->push_back(firmwareReply(System::UpdateFirmwareReply::UpdateFailed,
                                                     "Chunk out of order", ErrorInvalidArg));
                    // Marked inactive so that the ticker does not later finish an upload that has
                    // already failed.
                    m_upload.active = false;
                    return grpc::Status::OK;
                }
                m_upload.active = true;
                ++m_upload.chunks;
                m_upload.bytes += int64_t(chunk.data().size());
                // The quiet time is measured from here, so each accepted chunk restarts it.
                m_upload.lastChunk = std::chrono::steady_clock::now();
                m_upload.lastFull = int64_t(chunk.data().size()) == ChunkSize;
                replies->push_back(firmwareReply(System::UpdateFirmwareReply::DownloadFirmware,
                                                 "Received " + std::to_string(m_upload.bytes) + " bytes"));
                // More data may follow a full chunk, so no status is returned and the call stays
                // open.
                if (m_upload.lastFull)
                    return std::nullopt;
                // The progress reply is already in the list, so the closing replies follow it in
                // order.
                finishUploadLocked(replies);
                return grpc::Status::OK;
            });
    }

    // The text goes into the task status in each case, but into the status message only with an
    // error code; a successful reply has an empty message there.
    static System::UpdateFirmwareReply firmwareReply(System::UpdateFirmwareReply::State state,
                                                     const std::string &text, StatusCode code = Success)
    {
        System::UpdateFirmwareReply reply;
        setReply(reply.mutable_status(), code, code == Success ? std::string() : text);
        reply.set_state(state);
        reply.set_taskstatus(text);
        return reply;
    }

    // Appends the closing replies instead of sending them, because its callers deliver them
    // differently: the request handler returns them with its status, checkUploadLocked() pushes
    // them. Clearing active first keeps the ticker from finishing the same upload again, whichever
    // way this ends.
    void finishUploadLocked(std::vector<System::UpdateFirmwareReply> *replies)
    {
        m_upload.active = false;
        // Reached with 0 bytes when chunk 0 is empty or when the client opened the call and sent
        // no chunk.
        if (m_upload.bytes == 0) {
            replies->push_back(firmwareReply(System::UpdateFirmwareReply::UpdateFailed, "The image is empty",
                                             ErrorInvalidArg));
            m_host.log("Firmware upload refused: empty image");
            return;
        }
        replies->push_back(firmwareReply(System::UpdateFirmwareReply::VerifyFirmware, "Verifying image"));
        replies->push_back(firmwareReply(System::UpdateFirmwareReply::UpdateFirmware, "Installing image"));
        replies->push_back(firmwareReply(System::UpdateFirmwareReply::UpdateFinished,
                                         "Update finished; restart the controller to run it"));
        m_host.log("Firmware image of " + std::to_string(m_upload.bytes) + " bytes received (not installed)");
    }

    // Ends an upload whose client has fallen quiet.
    void checkUploadLocked()
    {
        FakeController &fake = m_host.fake();
        const auto now = std::chrono::steady_clock::now();
        // m_emptySince times a call that has sent nothing; once chunks arrive that wait is void
        // and must not count for a later call.
        if (m_upload.active)
            m_emptySince.reset();
        if (!m_upload.active) {
            // A call without any chunk: an empty image.
            if (fake.openStreams(FirmwarePath) == 0) {
                // With no call open there is nothing to time, so the next one starts its full wait
                // from the beginning.
                m_emptySince.reset();
                return;
            }
            // Records when the open call was first noticed; later ticks keep that time, otherwise
            // the wait would never run out.
            if (!m_emptySince)
                m_emptySince = now;
            if (now - *m_emptySince < UploadQuiet)
                return;
            m_upload = Upload(); // nothing of an earlier upload counts
        } else if (!m_upload.lastFull || now - m_upload.lastChunk < UploadQuiet) {
            // Still waiting for the next chunk. As this is tested every 100 ms, the upload ends
            // roughly 300 to 400 ms after its last full chunk.
            return;
        }
        m_emptySince.reset();
        // No request is being answered at this point, so the replies are pushed to the open
        // stream, and before endStreams(), as nothing can follow the end of a stream.
        std::vector<System::UpdateFirmwareReply> replies;
        finishUploadLocked(&replies);
        for (const auto &reply : replies)
            fake.push(FirmwarePath, reply);
        fake.endStreams(FirmwarePath);
    }

    // Deadlines of the periodic events. They use the steady clock, so setting the simulated time
    // does not disturb their pace.
    struct Ticks
    {
        std::chrono::steady_clock::time_point nextSun;
        std::chrono::steady_clock::time_point nextTimeStatus;
    };

    // Every 100 ms: ends a quiet upload; announces the sun once a second
    // and the time status every EventPeriod.
    void tick(Ticks &ticks)
    {
        // A unique_lock rather than a lock_guard, because it is released by hand before the events
        // are pushed.
        std::unique_lock<std::mutex> lock(m_mutex);
        checkUploadLocked();
        const auto now = std::chrono::steady_clock::now();
        std::vector<System::Event> events;
        if (now >= ticks.nextSun) {
            // Advances from the planned time, not from now, so late ticks do not add up to a
            // drift: a tick 40 ms late still leaves the next deadline a full second after the
            // planned one. After a longer delay the missed events follow one per tick.
            ticks.nextSun += SunPeriod;
            events.push_back(sunEventLocked());
        }
        if (now >= ticks.nextTimeStatus) {
            ticks.nextTimeStatus += EventPeriod;
            System::Event time = event(System::Event::TimeStatus);
            *time.mutable_timestatus() = timeStatusLocked();
            events.push_back(time);
        }
        // The events are complete copies by now, so pushing them needs no lock and does not hold
        // up the handlers.
        lock.unlock();
        for (const System::Event &e : events)
            m_host.fake().push(EventsPath, e);
    }

    // Progress of an upload. A default-constructed one is the starting state, with chunk 0
    // expected and no bytes received, which is why assigning Upload() serves as the reset.
    struct Upload
    {
        // True from an accepted chunk until the upload finishes or fails. A short chunk finishes
        // within its handler, so an upload the ticker finds active is one whose last chunk was
        // full.
        bool active = false;
        int64_t chunks = 0;
        int64_t bytes = 0;
        bool lastFull = false;
        std::chrono::steady_clock::time_point lastChunk;
    };

    SimHost &m_host;
    std::mutex m_mutex; // guards everything below but the ticker

    std::string m_name = "NVCU Simulator";
    CoordGps m_location;
    double m_reflector = 3.7;
    double m_acqAid = 0.6;
    int m_ptpDomain = 0;
    std::vector<std::string> m_ntpServers;
    int64_t m_vlan = 100;
    // Both tables are indexed by id and keep their size after the constructor; adding or removing
    // entries would break the lookups.
    std::vector<System::DiscreteInput> m_inputs;
    std::vector<System::DiscreteOutput> m_outputs;
    Upload m_upload;
    // Holds no value unless an open call without chunks is being timed.
    std::optional<std::chrono::steady_clock::time_point> m_emptySince;
    // Last, so that it stops before the rest goes.
    SimTicker m_ticker;
};

} // namespace

// The caller owns the module. It keeps a reference to host, which must outlive it.
std::unique_ptr<SimModule> makeSystemSim(SimHost &host)
{
    return std::make_unique<SystemSim>(host);
}

} // namespace Test
} // namespace Veltrane
