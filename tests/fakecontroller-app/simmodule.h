#pragma once

// The extension point of the simulated controller: each controller service
// beyond Auth, Status and Motion is a SimModule in a file of its own
// (sim<service>.cpp), listed once in simmodules.cpp.
//
// Plain C++17, no Qt. A module keeps its own state under its own lock; its
// scripts run on gRPC's threads.

#include "fakecontroller.h"

#include "common.pb.h"
#include "nv-status.pb.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane {
namespace Test {

struct ControllerSimOptions;

// What a module may use of the simulated controller.
class SimHost
{
public:
    virtual ~SimHost() = default;

    virtual FakeController &fake() = 0;
    virtual const ControllerSimOptions &options() const = 0;
    // One line for the operator watching the tool; silent without a logger.
    virtual void log(const std::string &line) const = 0;
    // The controller's clock, in ms since 1970 (what statuses carry).
    virtual int64_t nowMs() const = 0;
    // Sets the controller's clock; it runs on at its rate from there.
    virtual void setNowMs(int64_t ms) = 0;
};

class SimModule
{
public:
    virtual ~SimModule() = default;

    // Sets the module's scripts (and event streams) on host.fake().
    virtual void install() = 0;
    // After the controller started listening, and before it stops.
    virtual void start() {}
    virtual void stop() {}
    // Adds the module's share to a status about to be published. Called on
    // the publishing thread, outside the simulation's lock.
    virtual void amendStatus(Norvastile::Proto::Status::Status &status) { (void)status; }
};

// Every module of the simulated controller, in the order they install.
std::vector<std::unique_ptr<SimModule>> makeSimModules(SimHost &host);

// Scripts every read of every service to be refused with code and text, in
// place of the modules' scripts (see ControllerSimOptions::refuseReads).
void refuseEveryRead(SimHost &host, StatusCode code, const std::string &text);

// The same for every unary command (see ControllerSimOptions::refuseCommands).
void refuseEveryCommand(SimHost &host, StatusCode code, const std::string &text);

// Rewrites the numbers of every read's answer (see
// ControllerSimOptions::awkwardReads).
void makeReadsAwkward(SimHost &host);

// The number that awkward reads give a double or float field.
double awkwardValue(int fieldNumber);

// --- helpers shared by the modules ---------------------------------------

// "/Veltrane.Norvastile.Proto.<service>.GrpcService/<method>"
std::string simPath(const char *service, const char *method);

inline void setReply(StatusReply *reply, StatusCode code = Success, const std::string &text = {})
{
    reply->set_code(code);
    reply->set_description(text);
}

inline bool finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A name from the wire, fit for one log line.
std::string printable(const std::string &text);

// Track channel i (from 0) starts tuned into the S, L, C and X bands in turn.
inline const char *simBandName(int channel)
{
    static const char *const names[] = {"S-Band", "L-Band", "C-Band", "X-Band"};
    return names[channel % 4];
}
inline double simStartFrequencyMHz(int channel)
{
    static const double base[] = {2200, 1435, 4400, 8025};
    return base[channel % 4] + 5.0 * (channel / 4);
}

} // namespace Test
} // namespace Veltrane
