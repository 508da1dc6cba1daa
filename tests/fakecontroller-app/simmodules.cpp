/*
 * Holds what the modules share: it builds the gRPC path a script is registered under, makes text
 * from the wire fit for the log, and creates the modules. makeSimModules() calls one factory per
 * module, and the position in its list is the install order. The factories are declared here
 * rather than in a header, so each signature must match its definition or linking fails.
 */
#include "simmodule.h"

namespace Veltrane {
namespace Test {

std::string simPath(const char *service, const char *method)
{
    return std::string("/Veltrane.Norvastile.Proto.") + service + ".GrpcService/" + method;
}

std::string printable(const std::string &text)
{
    std::string line;
    for (char c : text.substr(0, 64))
        line += (c >= 0x20 && c < 0x7f) ? c : '?';
    return line;
}

std::unique_ptr<SimModule> makeSystemSim(SimHost &host);
std::unique_ptr<SimModule> makeLogSim(SimHost &host);
std::unique_ptr<SimModule> makeDehydratorSim(SimHost &host);
std::unique_ptr<SimModule> makeTrackSim(SimHost &host);
std::unique_ptr<SimModule> makeDesignateSim(SimHost &host);
std::unique_ptr<SimModule> makeFeedSim(SimHost &host);
std::unique_ptr<SimModule> makeSearchSim(SimHost &host);
std::unique_ptr<SimModule> makeSlaveSim(SimHost &host);
std::unique_ptr<SimModule> makeReceiverSim(SimHost &host);
std::unique_ptr<SimModule> makeScopeSim(SimHost &host);
std::unique_ptr<SimModule> makeScopeRecorderSim(SimHost &host);
std::unique_ptr<SimModule> makeStatusOutputSim(SimHost &host);

std::vector<std::unique_ptr<SimModule>> makeSimModules(SimHost &host)
{
    std::vector<std::unique_ptr<SimModule>> modules;
    // One line per module: modules.push_back(make<Service>Sim(host));
    modules.push_back(makeSystemSim(host));
    modules.push_back(makeLogSim(host));
    modules.push_back(makeDehydratorSim(host));
    modules.push_back(makeTrackSim(host));
    modules.push_back(makeDesignateSim(host));
    modules.push_back(makeFeedSim(host));
    modules.push_back(makeSearchSim(host));
    modules.push_back(makeSlaveSim(host));
    modules.push_back(makeReceiverSim(host));
    modules.push_back(makeScopeSim(host));
    modules.push_back(makeScopeRecorderSim(host));
    modules.push_back(makeStatusOutputSim(host));
    return modules;
}

} // namespace Test
} // namespace Veltrane
