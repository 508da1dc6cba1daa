// veltrane-fake-controller: a simulated controller to run the client against.
// A test tool: its users, tokens and state in memory, nothing persisted.

#include "controllersim.h"
#include "support/lsansuppressions.h"
#include "simmodule.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>

using namespace Veltrane::Test;

namespace {

// One string for --help and for the usage errors. The limits and some defaults quoted here are
// repeated as numbers in main() and must be changed together with them.
const char *const Usage =
    "Usage: veltrane-fake-controller --user NAME:PASSWORD:ROLE --tls-dir DIR [options]\n"
    "\n"
    "  --user NAME:PASSWORD:ROLE  a user; ROLE is VIEW, OPERATE, ADMIN or FACTORY\n"
    "                             (repeat it for more users)\n"
    "  --tls-dir DIR              holds server.crt, server.key and ca.crt\n"
    "  --make-certs               first write a throw-away CA (ca.crt) and server\n"
    "                             certificate and key into DIR, replacing those files\n"
    "  --listen HOST:PORT         address to listen on (default 127.0.0.1:50051;\n"
    "                             [::1]:PORT for IPv6)\n"
    "  --channels N               track channels in the status (default 16, at most 64)\n"
    "  --rate HZ                  statuses per second (default 10, at most 1000)\n"
    "  --beacon [HOST:]PORT       send the controller's beacon there once a second\n"
    "                             (HOST an IPv4 address, default 127.0.0.1; the\n"
    "                             client listens on port 6666)\n"
    "  --name NAME                the controller name in the beacon (default\n"
    "                             \"Fake Controller\"; 31 bytes are sent)\n"
    "  --clock-start TIME         the controller's clock starts at TIME, UTC, as\n"
    "                             2003-10-17T19:30:30Z (default: the system clock)\n"
    "  --clock-rate R             controller seconds per second (default 1; 0 freezes\n"
    "                             the clock)\n"
    "  --latitude DEG, --longitude DEG, --altitude M\n"
    "                             the site (default -35.3985, 148.9819, 680 m); the\n"
    "                             sun is computed for it from the clock\n"
    "  --refuse-reads CODE:TEXT   refuse every read (Get... and Is... calls, and the\n"
    "                             lists) with that StatusCode (1 to 13) and text;\n"
    "                             log-in, commands and subscriptions still work\n"
    "  --awkward-reads            answer every read with numbers that an editor\n"
    "                             would clamp or round: each double and float\n"
    "                             becomes 12.345678, 98765.4321 or -98765.4321\n"
    "\n"
    "Stops on Ctrl-C or SIGTERM.\n";

// Keeps lines whole when the simulation logs while main() prints.
std::mutex outputMutex;

// Writes one line with the local time in front, as in "14:03:07.042 Listening on ...". main() also
// hands it to the simulation as its log function. std::endl flushes each line, which matters when
// the output is a pipe: the end-to-end test waits there for the "Listening on" line.
void print(const std::string &line)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, ms);
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << stamp << ' ' << line << std::endl;
}

// Reports the message on stderr and returns the exit status 2, so that main() can write "return
// fail(...)".
int fail(const std::string &message)
{
    std::cerr << "veltrane-fake-controller: " << message << "\n";
    return 2;
}

// Accepts text that is a number from start to end and lies within low and high, both included:
// "20" passes, while "20x" and an empty text do not. On failure *value keeps what it had.
bool parseNumber(const char *text, double low, double high, double *value)
{
    char *end = nullptr;
    const double number = std::strtod(text, &end);
    // The range test is written as a negation so that "nan" is refused too: each comparison with
    // it is false.
    if (end == text || *end != '\0' || !(number >= low && number <= high))
        return false;
    *value = number;
    return true;
}

// Keeps the password out of the process listing from here on.
void scrubPassword(char *argument)
{
    // Overwrites what lies between the first and the last colon, so "pilot:pa55:word:VIEW" becomes
    // "pilot:*********:VIEW". The length stays the same, as the text is changed in place. With
    // fewer than two colons the loop does not run.
    char *first = std::strchr(argument, ':');
    char *last = std::strrchr(argument, ':');
    for (char *c = first ? first + 1 : last; c && c < last; ++c)
        *c = '*';
}

} // namespace

// Reads the options, makes or loads the certificates, blocks the stop signals, starts the
// simulation and then sleeps until a signal arrives. Exit status 0 means help or a requested stop;
// 2 means a bad option, a certificate error or a failed start.
int main(int argc, char **argv)
{
    std::string listen = "127.0.0.1:50051";
    std::string tlsDir;
    bool makeCerts = false;
    std::vector<UserSpec> users;
    // A double because parseNumber() writes one; the option check lets whole numbers through only,
    // so the later cast to int loses nothing.
    double channels = 16;
    double rate = 10;
    std::optional<BeaconTarget> beacon;
    std::string name = ControllerSimOptions().name;
    ControllerSimOptions defaults;
    std::optional<int64_t> clockStart;
    double clockRate = defaults.clockRate;
    double latitude = defaults.latitude;
    double longitude = defaults.longitude;
    double altitude = defaults.altitude;
    std::optional<ControllerSimOptions::Refusal> refuseReads;
    bool awkwardReads = false;

    // An option with a value consumes the next argument through ++i, whatever it looks like. A
    // repeated option replaces the earlier value, except --user, which adds another user.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::cout << Usage;
            return 0;
        } else if (option == "--make-certs") {
            makeCerts = true;
        } else if (option == "--awkward-reads") {
            awkwardReads = true;
        } else if (!hasValue) {
            // The options without a value are handled above, so they may come last. Anything else
            // in last place ends here, a misspelt option included, which is why the message names
            // both causes.
            return fail("unknown option or missing value: " + option + "\n\n" + Usage);
        } else if (option == "--listen") {
            listen = argv[++i];
        } else if (option == "--tls-dir") {
            tlsDir = argv[++i];
        } else if (option == "--user") {
            // Parsed before scrubbing, because scrubPassword() overwrites the argument itself.
            // Scrubbing comes before the check so that it happens for a refused value too.
            const std::optional<UserSpec> user = parseUser(argv[++i]);
            scrubPassword(argv[i]);
            if (!user)
                return fail("--user wants NAME:PASSWORD:ROLE with ROLE VIEW, OPERATE, ADMIN or FACTORY");
            users.push_back(*user);
        } else if (option == "--channels") {
            // The range is checked first, so the cast to int cannot overflow. For 2.5 the cast
            // gives 2, which differs, and the value is refused; "1e1" passes as 10.
            if (!parseNumber(argv[++i], 0, 64, &channels) || channels != static_cast<int>(channels))
                return fail("--channels wants a whole number from 0 to 64");
        } else if (option == "--rate") {
            // The lower bound keeps the rate above zero; 0.01 means one status in 100 s.
            if (!parseNumber(argv[++i], 0.01, 1000, &rate))
                return fail("--rate wants a number of statuses per second from 0.01 to 1000");
        } else if (option == "--beacon") {
            beacon = parseBeaconTarget(argv[++i]);
            if (!beacon)
                return fail("--beacon wants [HOST:]PORT with HOST an IPv4 address and PORT from 1 to 65535");
        } else if (option == "--name") {
            name = argv[++i];
        } else if (option == "--clock-start") {
            clockStart = parseUtcTime(argv[++i]);
            if (!clockStart)
                return fail("--clock-start wants a UTC time as 2003-10-17T19:30:30Z");
        } else if (option == "--clock-rate") {
            if (!parseNumber(argv[++i], 0, 1000, &clockRate))
                return fail("--clock-rate wants a number from 0 to 1000");
        } else if (option == "--latitude") {
            if (!parseNumber(argv[++i], -90, 90, &latitude))
                return fail("--latitude wants degrees from -90 to 90");
        } else if (option == "--longitude") {
            if (!parseNumber(argv[++i], -180, 180, &longitude))
                return fail("--longitude wants degrees from -180 to 180");
        } else if (option == "--altitude") {
            if (!parseNumber(argv[++i], -500, 10000, &altitude))
                return fail("--altitude wants metres from -500 to 10000");
        } else if (option == "--refuse-reads") {
            refuseReads = parseRefusal(argv[++i]);
            if (!refuseReads)
                return fail("--refuse-reads wants CODE:TEXT with CODE a StatusCode from 1 to 13");
        } else {
            return fail("unknown option: " + option + "\n\n" + Usage);
        }
    }
    // Checked after the loop, since the options may come in any order.
    if (users.empty())
        return fail("--user is required\n\n" + std::string(Usage));
    if (tlsDir.empty())
        return fail("--tls-dir is required\n\n" + std::string(Usage));
    const std::optional<ListenAddress> address = parseListenAddress(listen);
    if (!address)
        return fail("--listen wants HOST:PORT, not " + listen);

    std::string error;
    if (makeCerts) {
        // The server certificate names the listening host too, unless it is a wildcard.
        std::vector<std::string> hosts;
        if (address->host != "0.0.0.0" && address->host != "[::]")
            hosts.push_back(address->host);
        if (!writeTlsFiles(tlsDir, TestPki::generate("Veltrane Fake Controller", hosts), &error))
            return fail(error);
        print("Wrote a throw-away CA and server certificate to " + tlsDir);
    }
    // Read from the directory even when just written, so both ways of starting use the files on
    // disk, including the ca.crt a client gets from there.
    const std::optional<TestPki> pki = readTlsFiles(tlsDir, &error);
    if (!pki)
        return fail(error);

    // Ctrl-C and SIGTERM are taken by sigwait below; every thread started from
    // here on inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the simulation is created. A thread with these signals unblocked could
    // receive one, and its default action would end the process without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ControllerSimOptions options;
    options.host = address->host;
    options.port = address->port;
    // The first user fills the single-user fields and the rest go to moreUsers, which stays empty
    // for one user. front() is valid because an empty list was refused above.
    options.username = users.front().name;
    options.password = users.front().password;
    options.role = users.front().role;
    options.moreUsers.assign(users.begin() + 1, users.end());
    options.channels = static_cast<int>(channels);
    options.rateHz = rate;
    options.beacon = beacon;
    options.name = name;
    options.clockStartMs = clockStart;
    options.clockRate = clockRate;
    options.latitude = latitude;
    options.longitude = longitude;
    options.altitude = altitude;
    options.refuseReads = refuseReads;
    options.awkwardReads = awkwardReads;
    options.log = print;

    ControllerSim sim(options, *pki);
    if (!sim.start())
        return fail("cannot listen on " + listen + " (address in use or not this machine's?)"
                    + (beacon ? " or reach the beacon target" : ""));

    // A stream prints 20 as "20", where std::to_string would give "20.000000".
    std::ostringstream hertz;
    hertz << rate;
    if (!isLoopback(address->host))
        print("Warning: " + address->host + " is not a loopback address; whoever reaches it can try to log in");
    std::string userList;
    // Builds a list such as "pilot" (VIEW), "chief" (ADMIN), with the comma left out before the
    // first name.
    for (const UserSpec &user : users)
        userList += (userList.empty() ? "\"" : ", \"") + user.name + "\" (" + roleName(user.role) + ")";
    // The end-to-end test finds the address by the words "Listening on", so they must stay. It is
    // asked from the simulation rather than taken from the option, since port 0 leaves the choice
    // of port open.
    print("Listening on " + sim.address() + " with TLS from " + tlsDir + "; " + (users.size() > 1 ? "users " : "user ")
          + userList + ", " + std::to_string(options.channels) + " channels at "
          + hertz.str() + " Hz");

    if (beacon) {
        const BeaconContent content = sim.beaconContent();
        // Cut to 31 bytes, the part of the name that is sent, so the log shows what a receiver
        // gets.
        print("Beacon to " + beacon->host + ":" + std::to_string(beacon->port) + " every second: \""
              + printable(content.name.substr(0, 31)) + "\", hardware id " + printable(content.hardwareId)
              + ", RPC port " + std::to_string(content.rpcPort));
    }

    int signal = 0;
    // A signal that came during the start has been pending since it was blocked and is taken here
    // at once.
    sigwait(&signals, &signal);
    print(std::string("Stopping (") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    sim.stop();
    return 0;
}
