#pragma once

// ControllerSim: a simulated controller on top of FakeController, for trying
// the client by hand (veltrane-fake-controller), end-to-end tests and the
// benchmarks. It serves:
//   Auth    Login and RefreshAccessToken for its users (one, or more), with
//           real notBefore / notAfter times (ms since 1970 on the system
//           clock); GetUserAccounts lists the users
//           (with names and times); GetEvents stays open and
//           quiet.
//   Status  GetStatus: the machine state (two axes, N track channels) pushed to
//           every open stream at the configured rate, or by publish().
//   Motion  servo power, axis modes, position and velocity moves driving the
//           simulated axes; offsets, limits, gear ratios, limit enables, auto
//           acquisition, stow position and auto-stow settings kept in memory
//           and announced on GetEvents; AutoStow, started when the call
//           opens (no request, no half-close needed), answered with Running
//           progress and a final reply.
//   Beacon  with a target set, the controller's beacon (name, hardware id, RPC
//           port) about once a second by UDP.
// With refuseReads set it refuses every read, with awkwardReads it answers
// them with awkward numbers (see ControllerSimOptions).
// Every call but Login and RefreshAccessToken needs a valid "accesstoken".
// Nothing logged carries a password or a token.
//
// Plain C++17, no Qt. Every method may be called from any thread.

#include "fakecontroller.h"
#include "simbeacon.h"

#include "common.pb.h"
#include "nv-auth.pb.h"
#include "nv-status.pb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane {
namespace Test {

// An account of the simulated controller.
struct UserSpec
{
    std::string name;
    std::string password;
    Norvastile::Proto::Auth::UserRole role = Norvastile::Proto::Auth::USER_ROLE_INVALID;
};

struct ControllerSimOptions
{
    std::string host = "127.0.0.1";
    int port = 0; // 0: a free port (see address())

    std::string username;
    std::string password;
    Norvastile::Proto::Auth::UserRole role = Norvastile::Proto::Auth::USER_ROLE_OPERATE;
    // Further accounts that may log in; GetUserAccounts lists them after
    // the first.
    std::vector<UserSpec> moreUsers;

    int channels = 4;    // track channels in each status
    double rateHz = 10;  // statuses per second; 0: only publish() sends them

    std::chrono::milliseconds accessTokenLifetime{60000};
    std::chrono::milliseconds refreshTokenLifetime{12 * 3600 * 1000};
    std::chrono::milliseconds autoStowStep{500}; // pace of the auto-stow progress

    // The controller's clock (statuses, GetDateAndTime, tokens, the sun):
    // from clockStartMs (ms since 1970, UTC; none: the system clock) on at
    // clockRate controller seconds per second (0 freezes it).
    std::optional<int64_t> clockStartMs;
    double clockRate = 1.0;

    // The site (GetLocation, the sun): degrees, east positive; metres.
    double latitude = -35.3985;
    double longitude = 148.9819;
    double altitude = 680;

    // Beacons announcing the controller to this target, one per
    // beaconInterval while the sim runs; none without a target.
    std::optional<BeaconTarget> beacon;
    std::chrono::milliseconds beaconInterval{1000};
    std::string name = "Fake Controller"; // the name in the beacon
    std::string hardwareId;               // empty: "SIM-<RPC port>"

    // A controller that refuses every read, with this code and text: each
    // unary call whose name begins with Get or Is answers a reply that holds
    // nothing but that status, and each list (a server stream whose name
    // begins with Get, but for the subscriptions GetEvents, GetStatus and
    // GetData) one such message. A list whose messages carry no status
    // ends with the text as a gRPC error instead: PERMISSION_DENIED for
    // ErrorPermissionDenied, else FAILED_PRECONDITION. Log-in, commands and
    // subscriptions work as ever.
    struct Refusal
    {
        StatusCode code = ErrorNotAllowed;
        std::string text;
    };
    std::optional<Refusal> refuseReads;

    // A controller that refuses every command with this code and text: each
    // unary call that is not a read (nor Login, RefreshAccessToken)
    // answers a reply that holds nothing but that status (a reply without a
    // status ends as a gRPC error, as for refuseReads), and auto-stow
    // answers that status as its only message and moves nothing. Reads,
    // log-in, downloads and subscriptions work as ever.
    std::optional<Refusal> refuseCommands;

    // A controller whose reads answer values that an editor would clamp or
    // round: every double and float in the answer of a read (unary or list,
    // not the subscriptions) becomes, by its field number, 12.345678 (more
    // decimals than any editor shows), 98765.4321 or -98765.4321 (beyond
    // any range). Everything else is the simulation's.
    bool awkwardReads = false;

    // One line per event worth telling (log-ins, commands); null: silent.
    std::function<void(const std::string &line)> log;

    // One user and no status stream: what a test of the simulation starts
    // from.
    static ControllerSimOptions quiet(std::string username, std::string password)
    {
        ControllerSimOptions options;
        options.username = std::move(username);
        options.password = std::move(password);
        options.rateHz = 0;
        return options;
    }
};

class ControllerSim
{
public:
    using Options = ControllerSimOptions;

    explicit ControllerSim(Options options, const TestPki &pki = TestPki::trusted());
    ~ControllerSim();

    ControllerSim(const ControllerSim &) = delete;
    ControllerSim &operator=(const ControllerSim &) = delete;

    // Listens on options.host:options.port and starts the status pace (and
    // the beacons). False when it cannot listen or reach the beacon target.
    // After a stop() it listens again where it did before ...
    bool start();
    // ... or on another port of its host: the same controller, its state
    // and certificate, under another address.
    bool start(int port);
    void stop();
    std::string address() const;

    // The server underneath, for its recordings.
    FakeController &fake();

    // The machine state now (the simulation advanced to this moment).
    Norvastile::Proto::Status::Status status();
    // Pushes status() to every open GetStatus stream; how many it reached.
    int publish();

    // Moves the controller's clock on (or back) by `by`, as SetDateAndTime
    // would; it runs on at its rate from there. Tokens are judged by it: on
    // past a token's notAfter, the controller refuses the token.
    void moveClock(std::chrono::milliseconds by);
    // The velocity the axis (Az or El) runs at by the last MoveVelocity it
    // took; 0 while it holds, moves to a position or follows a mode.
    double runVelocity(int axis);
    // Every velocity the axis took by MoveVelocity, in order.
    std::vector<double> runVelocities(int axis) const;

    // How many access tokens were issued so far.
    int accessTokensIssued() const;

    // The beacon sent while running (for the listening port).
    BeaconContent beaconContent() const;
    // Beacons sent since start.
    int beaconsSent() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// --- command line helpers ----------------------------------------------------

// "NAME:PASSWORD:ROLE"; the password may itself hold colons. ROLE is VIEW,
// OPERATE, ADMIN or FACTORY (any case). Nothing for a malformed text.
std::optional<UserSpec> parseUser(const std::string &text);

// "CODE:TEXT" or "CODE": an error code of StatusCode (1 to 13) and the text
// that goes with it (empty when none), for --refuse-reads. Nothing for a
// malformed text.
std::optional<ControllerSimOptions::Refusal> parseRefusal(const std::string &text);

// Role name for a log line ("OPERATE").
std::string roleName(Norvastile::Proto::Auth::UserRole role);

struct ListenAddress
{
    std::string host; // gRPC's form: "127.0.0.1", "[::1]", "localhost"
    int port = 0;
};

// "YYYY-MM-DDTHH:MM:SS[.fff][Z]" as ms since 1970, UTC. Nothing for a
// malformed text or a date before 1970.
std::optional<int64_t> parseUtcTime(const std::string &text);

// "HOST:PORT" or "[V6]:PORT", port 0 to 65535. Nothing for a malformed text.
std::optional<ListenAddress> parseListenAddress(const std::string &text);

// True for 127.0.0.0/8, [::1] and "localhost".
bool isLoopback(const std::string &host);

// --- TLS files ------------------------------------------------------------------

// The file names in a TLS directory.
extern const char *const CaCertFile;     // "ca.crt"
extern const char *const ServerCertFile; // "server.crt"
extern const char *const ServerKeyFile;  // "server.key"

// Writes pki's CA certificate, server certificate and key into dir (created
// if missing); the key file is readable by its owner only. False and a reason
// in *error when a file cannot be written.
bool writeTlsFiles(const std::string &dir, const TestPki &pki, std::string *error);

// Reads the server certificate and key (and the CA certificate, if present)
// from dir and checks that the key belongs to the certificate.
std::optional<TestPki> readTlsFiles(const std::string &dir, std::string *error);

} // namespace Test
} // namespace Veltrane
