/*
 * Simulates a two-axis pedestal controller behind a fake gRPC server: log-in and tokens, motion
 * commands, status messages and auto-stow. Each incoming call first passes the token check in the
 * call hook; a motion call then runs its handler under one mutex, after the axes have been brought
 * up to the present, and the events it collected are pushed once the mutex is free. A publisher
 * thread pushes the status at a fixed rate, and an auto-stow runs on a thread of its own. The
 * mutex guards axes, tokens and flags, while a second one guards the simulated clock. Construction
 * installs the scripts, start() opens the server and the threads, and stop() joins the threads
 * before it closes the server.
 */
#include "controllersim.h"

#include "simaxis.h"
#include "simmodule.h"

#include "nv-motion.pb.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/random.h>

namespace Veltrane {
namespace Test {

namespace Auth = Norvastile::Proto::Auth;
namespace Motion = Norvastile::Proto::Motion;
namespace StatusProto = Norvastile::Proto::Status;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double Pi = 3.14159265358979323846;

// Longest step of the axis simulation, in seconds.
constexpr double MaxStep = 0.005;
// Tokens count from a second before they are issued, so that a frozen clock
// accepts them.
constexpr int64_t NotBeforeMargin = 1000;
// How long an auto-stow may take to reach the stow position.
constexpr auto StowTimeout = std::chrono::seconds(120);

std::string path(const char *service, const char *method)
{
    return simPath(service, method);
}

// The same strings install the scripts, identify calls in checkCall and address the pushes, so a
// path has to be changed here and nowhere else.
const std::string LoginPath = path("Auth", "Login");
const std::string RefreshPath = path("Auth", "RefreshAccessToken");
const std::string AuthEventsPath = path("Auth", "GetEvents");
const std::string UserAccountsPath = path("Auth", "GetUserAccounts");
const std::string StatusPath = path("Status", "GetStatus");
const std::string MotionEventsPath = path("Motion", "GetEvents");
const std::string AutoStowPath = path("Motion", "AutoStow");

// Real wall-clock time. Private::nowMs hides this name inside the class, which is why the class
// writes Test::nowMs() when it wants the unsimulated time.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 32 random bytes from the kernel as hex: unguessable, and opaque to the client.
std::string newToken()
{
    unsigned char bytes[32];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // asks for the remainder until the buffer is full.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (errno != EINTR)
            std::abort(); // no randomness, no tokens
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    // Each byte gives two digits, high half first: 0x3f becomes "3f", and 32 bytes make a token of
    // 64 characters.
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

bool sameSecret(const std::string &a, const std::string &b)
{
    // CRYPTO_memcmp takes the same time wherever the contents differ. It reads the same length
    // from both buffers, so the sizes have to be compared first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

const char *axisName(int axis)
{
    switch (axis) {
    case Az:
        return "Az";
    case El:
        return "El";
    case AllAxes:
        return "both axes";
    default:
        return "?";
    }
}

const char *modeName(AxisOpMode mode)
{
    switch (mode) {
    case AOM_Standby:
        return "Standby";
    case AOM_Manual:
        return "Manual";
    case AOM_Slave:
        return "Slave";
    case AOM_Search:
        return "Search";
    case AOM_Track:
        return "Track";
    default:
        return "Invalid";
    }
}

// The target that track and slave modes follow: a slow pass across the sky.
double passPosition(int axis, double t)
{
    // Az swings between -60 and 60 degrees in 240 s, El between 25 and 65 degrees in 180 s. At t =
    // 0 that gives Az 0 and El 45, where the simulation starts.
    return axis == Az ? 60 * std::sin(2 * Pi * t / 240) : 45 + 20 * std::sin(2 * Pi * t / 180);
}

// The time derivative of passPosition; change the two together, or the axes get a velocity that
// does not fit their target. The peaks are about 1.57 deg/s for Az and 0.70 deg/s for El.
double passVelocity(int axis, double t)
{
    return axis == Az ? 60 * 2 * Pi / 240 * std::cos(2 * Pi * t / 240)
                      : 20 * 2 * Pi / 180 * std::cos(2 * Pi * t / 180);
}

// Search: a small circle around where the search began.
double searchPosition(int axis, double center, double t)
{
    // Radius 2 degrees, one turn in 8 s. The callers pass simTime, not the time since the search
    // began, so a search joins the circle at whatever phase simTime has then: at a multiple of 8 s
    // the target is the center in Az and 2 degrees above it in El.
    return center + 2 * (axis == Az ? std::sin(2 * Pi * t / 8) : std::cos(2 * Pi * t / 8));
}

// The time derivative of searchPosition, with a peak of about 1.57 deg/s; the center is constant
// and drops out.
double searchVelocity(int axis, double t)
{
    return 2 * 2 * Pi / 8 * (axis == Az ? std::cos(2 * Pi * t / 8) : -std::sin(2 * Pi * t / 8));
}

} // namespace

// Holds the whole state of the simulation and is the host that the modules see. The server's
// handlers, the publisher and the auto-stow thread all keep a pointer to it, so it must stay in
// place and stop() has to run before it is destroyed. Methods whose names end in Locked expect the
// caller to hold mutex, which is not recursive.
class ControllerSim::Private : public SimHost
{
public:
    using Events = std::vector<Motion::Event>;

    Private(Options o, const TestPki &pki)
        : opts(std::move(o)), fakeController(FakeController::Transport::Tls, pki),
          axes{SimAxis(SimAxis::azimuthLimits()), SimAxis(SimAxis::elevationLimits())},
          random(std::random_device()())
    {
        // Both anchors must be set before anything asks for the simulated time. Without a start
        // time in the options the simulated clock begins at the system time.
        clockAnchorSystemMs = Test::nowMs();
        clockAnchorMs = opts.clockStartMs.value_or(clockAnchorSystemMs);
        opts.channels = std::max(0, opts.channels);
        // The axes start in Track and already on the pass, so there is no slew to catch up with
        // the target after construction.
        for (int i = 0; i < 2; ++i) {
            axes[i].mode = AOM_Track;
            axes[i].position = passPosition(i, 0);
            axes[i].follow(passPosition(i, 0), passVelocity(i, 0));
        }
        lastStep = Clock::now();
        // Needs the options and the clock anchors in place, since the list of user accounts is
        // built in here from both.
        installScripts();
        modules = makeSimModules(*this);
        for (const auto &module : modules)
            module->install();
        // The blanket refusals and the awkward reads come last, when this class and the modules
        // have installed their own scripts.
        if (opts.refuseReads)
            refuseEveryRead(*this, opts.refuseReads->code, opts.refuseReads->text);
        if (opts.refuseCommands)
            refuseEveryCommand(*this, opts.refuseCommands->code, opts.refuseCommands->text);
        if (opts.awkwardReads)
            makeReadsAwkward(*this);
    }

    // --- SimHost ----------------------------------------------------------
    FakeController &fake() override { return fakeController; }
    const ControllerSimOptions &options() const override { return opts; }
    void log(const std::string &line) const override
    {
        // The callback may be empty. Some callers hold mutex while they log, the motion handlers
        // among them, so the callback must not call status(), publish() or anything else that
        // takes mutex: it would deadlock. It can also be called from several threads.
        if (opts.log)
            opts.log(line);
    }
    int64_t nowMs() const override
    {
        // Simulated time is the anchor plus the real time since then, scaled by clockRate. With
        // the anchor at 1000000 and a rate of 2, 1500 ms later it reads 1003000; a rate of 0
        // freezes it. Only clockMutex is taken, so this may be called with mutex held.
        std::lock_guard<std::mutex> lock(clockMutex);
        const int64_t elapsed = Test::nowMs() - clockAnchorSystemMs;
        return clockAnchorMs + static_cast<int64_t>(std::llround(double(elapsed) * opts.clockRate));
    }
    void setNowMs(int64_t ms) override
    {
        // Both anchors move together: the elapsed time starts again from zero at ms, and the clock
        // goes on from there at the same rate.
        std::lock_guard<std::mutex> lock(clockMutex);
        clockAnchorSystemMs = Test::nowMs();
        clockAnchorMs = ms;
    }

    // --- auth -------------------------------------------------------------
    grpc::Status checkCall(const RecordedCall &call)
    {
        // These two calls are how a client obtains an access token, so they cannot be asked to
        // carry one.
        if (call.method == LoginPath || call.method == RefreshPath)
            return grpc::Status::OK;
        const std::optional<std::string> token = call.metadataValue("accesstoken");
        {
            // The block ends before beginAutoStow is called, because that takes the same mutex
            // again. A call without a token and one with an unknown token both end up at end() and
            // get the same answer.
            std::lock_guard<std::mutex> lock(mutex);
            // Expired tokens are dropped before the lookup, so a token that is still found needs
            // only its start time checked.
            pruneTokens(nowMs());
            const auto it = token ? accessTokens.find(*token) : accessTokens.end();
            if (it == accessTokens.end() || it->second.notbefore() > nowMs())
                return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "Access token missing or expired");
        }
        // Refused, the command moves nothing.
        if (call.method == AutoStowPath && !opts.refuseCommands)
            beginAutoStow();
        return grpc::Status::OK;
    }

    // The caller holds mutex. A token is good up to and including its notafter: one that ends at
    // 5000 survives at 5000 and goes at 5001. erase returns the next element, so the loops must
    // not advance the iterator after it.
    void pruneTokens(int64_t now)
    {
        for (auto it = accessTokens.begin(); it != accessTokens.end();)
            it = it->second.notafter() < now ? accessTokens.erase(it) : std::next(it);
        for (auto it = refreshTokens.begin(); it != refreshTokens.end();)
            it = it->second.notafter() < now ? refreshTokens.erase(it) : std::next(it);
    }

    // The first user, then the further ones.
    std::vector<UserSpec> users() const
    {
        // Built afresh from the options on each call. The order matters: login takes the first
        // match, and userAccounts numbers the users by it.
        std::vector<UserSpec> all{{opts.username, opts.password, opts.role}};
        all.insert(all.end(), opts.moreUsers.begin(), opts.moreUsers.end());
        return all;
    }

    // Compares the request with each user in turn and hands out a refresh token for the first
    // whose name and password both match. A user configured with an empty name can't log in. The
    // access token comes later, from refresh().
    void login(const Auth::LoginRequest &request, Auth::LoginReply *reply)
    {
        std::optional<UserSpec> user;
        for (const UserSpec &candidate : users()) {
            if (!candidate.name.empty() && request.username() == candidate.name
                && sameSecret(request.password(), candidate.password)) {
                user = candidate;
                break;
            }
        }
        // The refusal travels in the reply's own status, while the gRPC call itself succeeds. An
        // unknown name and a wrong password get the same text.
        if (!user) {
            setReply(reply->mutable_status(), ErrorPermissionDenied, "Invalid username or password");
            log("Log-in refused for \"" + printable(request.username()) + "\"");
            return;
        }
        const int64_t now = nowMs();
        Auth::RefreshToken token;
        token.set_token(newToken());
        // Times are in milliseconds of simulated time, so the lifetime must count milliseconds as
        // well. Issued at 10000 with a lifetime of 60000, a token is valid from 9000 to 70000.
        token.set_notbefore(now - NotBeforeMargin);
        token.set_notafter(now + opts.refreshTokenLifetime.count());
        token.set_username(user->name);
        token.set_role(user->role);
        {
            // Each log-in adds its own entry, so several sessions of one user exist side by side.
            // Pruning at this point keeps expired entries from piling up.
            std::lock_guard<std::mutex> lock(mutex);
            pruneTokens(now);
            refreshTokens[token.token()] = token;
        }
        setReply(reply->mutable_status());
        *reply->mutable_token() = token;
        log("Logged in \"" + user->name + "\" (" + roleName(user->role) + ")");
    }

    void refresh(const Auth::RefreshToken &request, Auth::AccessReply *reply)
    {
        const int64_t now = nowMs();
        Auth::AccessToken token;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pruneTokens(now);
            // Only the token string of the request is used. The user name and role come from the
            // stored entry further down, so whatever the client writes into those fields has no
            // effect.
            const auto it = refreshTokens.find(request.token());
            if (it == refreshTokens.end() || it->second.notbefore() > now) {
                setReply(reply->mutable_status(), ErrorPermissionDenied, "Refresh token invalid or expired");
                log("Access token refused: refresh token invalid or expired");
                return;
            }
            // The refresh token stays in its map and can be used again until it expires. The
            // access token gets its full lifetime from now, even if the refresh token ends sooner.
            token.set_token(newToken());
            token.set_notbefore(now - NotBeforeMargin);
            token.set_notafter(now + opts.accessTokenLifetime.count());
            token.set_username(it->second.username());
            token.set_role(it->second.role());
            accessTokens[token.token()] = token;
            ++accessIssued;
        }
        setReply(reply->mutable_status());
        *reply->mutable_token() = token;
        log("Access token issued to \"" + token.username() + "\"");
    }

    // --- simulation -------------------------------------------------------
    // Under mutex: brings the axes up to the present.
    void advanceLocked()
    {
        // This is the steady clock, not the simulated one: clockRate and moveClock change time
        // stamps and token lifetimes but not how fast the axes move.
        const Clock::time_point now = Clock::now();
        double dt = std::chrono::duration<double>(now - lastStep).count();
        lastStep = now;
        dt = std::min(dt, 1.0); // a stalled process does not fly the axes
        // Cuts the elapsed time into steps of at most MaxStep: 12 ms become 5, 5 and 2. With dt
        // capped at one second this takes about 200 rounds at most.
        while (dt > 0) {
            const double h = std::min(dt, MaxStep);
            simTime += h;
            for (int i = 0; i < 2; ++i) {
                SimAxis &axis = axes[i];
                // Without servo power the axes stay where they are, but simTime runs on, and with
                // it the pass they would follow.
                if (!servoPower)
                    continue;
                // A following axis gets a fresh target before each step. Slave and Track share the
                // pass, and only Search has its own. An auto-stow leaves the modes as they were,
                // so the stowing flag is what keeps this branch away from its move.
                if (!stowing && axis.drive == SimAxis::Drive::Follow) {
                    if (axis.mode == AOM_Search)
                        axis.follow(searchPosition(i, axis.searchCenter, simTime), searchVelocity(i, simTime));
                    else
                        axis.follow(passPosition(i, simTime), passVelocity(i, simTime));
                }
                axis.step(h);
            }
            dt -= h;
        }
    }

    // Call with mutex held: each draw changes the state of the generator, which must not be used
    // from two threads at once.
    double noise(double sigma) { return std::normal_distribution<double>(0, sigma)(random); }

    StatusProto::Status statusLocked()
    {
        // Brings positions and flags up to date first, so that the message describes this moment
        // and not the last command or publication. The caller holds mutex.
        advanceLocked();
        StatusProto::Status s;
        s.set_time(nowMs());
        s.set_safetycontrollerokay(true);
        s.set_feedcontrollerokay(true);
        s.set_servopowerenabled(servoPower);
        s.set_autostowenabled(autoStowEnable);
        s.set_ethercatenabled(true);
        s.set_externalinterlocks(true);
        s.set_manonplatform(false);
        s.set_runswitch(true);
        s.set_servoboxclosed(true);
        s.set_shortingpluginstalled(true);
        // The pin is either in its holder or in the pedestal, so this is the opposite of stowed.
        s.set_stowpininholder(!stowed);
        s.set_systemokay(true);
        s.set_servomode(servoPower ? SM_On : SM_Off);
        for (int i = 0; i < 2; ++i)
            fillAxis(i, s.add_axis());
        fillTrack(s.mutable_track());
        s.set_timesynchronized(true);
        s.set_timevalid(true);
        // The first match decides. With auto-stow disabled the status reads AS_NotInstalled even
        // while the pedestal is stowed or moving there.
        s.set_autostow(!autoStowEnable ? AS_NotInstalled
                           : stowing   ? AS_Moving
                           : stowed    ? AS_Stowed
                                       : AS_Unstowed);
        return s;
    }

    void fillAxis(int index, StatusProto::AxisStatus *a)
    {
        const SimAxis &axis = axes[index];
        a->set_axis(static_cast<Axis>(index));
        a->set_modeactive(axis.mode);
        // Without servo power Standby counts as the active mode and the others as disabled,
        // whatever axis.mode holds. With power exactly the axis's own mode is active.
        auto state = [&](AxisOpMode mode) {
            if (!servoPower)
                return mode == AOM_Standby ? AOMS_Active : AOMS_Disabled;
            return axis.mode == mode ? AOMS_Active : AOMS_Inactive;
        };
        StatusProto::AxisModeState *modes = a->mutable_modestate();
        modes->set_standby(state(AOM_Standby));
        modes->set_manual(state(AOM_Manual));
        modes->set_search(state(AOM_Search));
        modes->set_slave(state(AOM_Slave));
        modes->set_track(state(AOM_Track));

        // One noisy sample serves both the actual position and the encoder, so the encoder less
        // the offset equals the reported position. Two separate draws would break that.
        const double measured = axis.position + noise(0.0005);
        a->set_positioncommand(axis.target);
        a->set_positionactual(measured);
        a->set_velocitycommand(axis.velocityCommand);
        a->set_velocityactual(axis.velocity + noise(0.001));
        // A base load plus shares for speed and acceleration: at 10 deg/s and 5 deg/s² it is 0.8 +
        // 0.5 + 0.5 = 1.8 before noise. Without power it is exactly zero.
        a->set_currentactual(servoPower ? 0.8 + 0.05 * std::abs(axis.velocity)
                                              + 0.1 * std::abs(axis.acceleration) + noise(0.01)
                                        : 0.0);
        a->set_softlimitmin(axis.atSoftMin);
        a->set_softlimitmax(axis.atSoftMax);
        a->set_hardlimitmin(axis.atHardMin);
        a->set_hardlimitmax(axis.atHardMax);
        a->set_autoacquireenabled(axis.autoAcquire);
        a->set_safetorqueon(!servoPower);
        a->set_servohardwareenabled(true);
        a->set_servookay(true);
        a->set_servopowerenabled(servoPower);
        a->set_servoready(servoPower);
        a->set_accelactual(axis.acceleration);
        a->set_positionencoder(measured + axis.offset);
        a->set_positionoffset(axis.offset);
        a->set_positionstabilized(axis.position);
        // The slave position is filled in only while the axis really slaves; otherwise it is zero
        // and marked as not valid.
        const bool slaved = servoPower && axis.mode == AOM_Slave;
        a->set_slavevalid(slaved);
        a->set_slaveposition(slaved ? passPosition(index, simTime) : 0.0);
    }

    void fillTrack(StatusProto::TrackStatus *t)
    {
        // One axis in another mode, or lost servo power, is enough to drop the channels to their
        // idle signal.
        const bool tracking = servoPower && axes[Az].mode == AOM_Track && axes[El].mode == AOM_Track;
        t->set_autochannelselect(false);
        t->set_autogainselect(true);
        StatusProto::MultiPathClipStatus *mpc = t->mutable_multipathclip();
        mpc->set_enabled(true);
        mpc->set_active(axes[El].position < 5);
        mpc->set_angle(5);
        StatusProto::RateMemoryStatus *rate = t->mutable_ratememory();
        rate->set_enabled(true);
        rate->set_timeout(10);
        t->mutable_positionmemory()->set_enabled(true);
        StatusProto::OverheadPassStatus *overhead = t->mutable_overheadpass();
        overhead->set_enabled(true);
        overhead->set_active(axes[El].position > 85);
        t->set_activechannel(0);

        for (int i = 0; i < opts.channels; ++i) {
            // Channels are numbered from 1 in the message, while the helpers for band and
            // frequency take the index from 0.
            StatusProto::TrackChannelStatus *c = t->add_channels();
            c->set_channel(i + 1);
            c->set_frequencyband(simBandName(i));
            c->set_frequency(simStartFrequencyMHz(i));
            // RSSI in dB on the meters' 0..100 scale, against the channels'
            // default thresholds (acquire 50, saturation 100, hysteresis 3):
            // tracking channels acquired and below saturation, from 85 dB
            // falling by 1 dB a channel; idle ones near 30 dB, not acquired.
            const double rssi = (tracking ? 85.0 - 1.0 * i : 31.0 - 0.25 * i) + noise(0.3);
            // Tracking, the first channel has about 85 and the third 83; idle, they have about 31
            // and 30.5. The fall of 1 dB a channel reaches the threshold of 50 at index 35, so
            // channels from there on can read as not acquired.
            c->set_rssi(rssi);
            // Maps 20..90 dB to 0..1 and clamps the rest: 85 dB gives about 0.93, 31 dB about
            // 0.16.
            c->set_dqm(std::max(0.0, std::min(1.0, (rssi - 20) / 70)));
            // The first channel shows the real lag of the axes behind their target. The others,
            // and the first when it is not tracking, show noise alone, which is wider when idle.
            const double errorAz = tracking && i == 0 ? axes[Az].target - axes[Az].position : 0.0;
            const double errorEl = tracking && i == 0 ? axes[El].target - axes[El].position : 0.0;
            c->mutable_error()->set_az(errorAz + noise(tracking ? 0.002 : 0.05));
            c->mutable_error()->set_el(errorEl + noise(tracking ? 0.002 : 0.05));
            c->set_issaturated(rssi > 100);
            c->set_isacquired(rssi > 50);
            c->set_inhysteresis(false);
            c->mutable_dynamicbandwidth()->set_az(2.0);
            c->mutable_dynamicbandwidth()->set_el(2.0);
            c->mutable_dynamicsestimate()->set_az(0.1 * std::abs(axes[Az].velocity));
            c->mutable_dynamicsestimate()->set_el(0.1 * std::abs(axes[El].velocity));
            c->set_enabled(true);
            c->set_strobesvalid(true);
            c->set_beamwidth(0.8);
            c->set_receiverconnected(true);
        }
    }

    // --- motion -----------------------------------------------------------
    // Runs fn under the lock; the events it collected go out after.
    template <class Request, class Reply, class Fn>
    void motion(const char *method, Fn fn)
    {
        // The handler keeps its own copy of fn and is called later by the server, so fn must not
        // capture locals of the installing function by reference.
        fakeController.onUnary<Request, Reply>(path("Motion", method), [this, fn](const Request &request, Reply *reply) {
            Events events;
            {
                // fn runs with mutex held and must not take it again. The axes are advanced first,
                // so a command acts on present positions and the time before it is still simulated
                // under the old command.
                std::lock_guard<std::mutex> lock(mutex);
                advanceLocked();
                fn(request, reply, events);
            }
            // Pushed in the order in which fn added them, and before the handler returns its
            // reply. A refused request has added none, so nothing goes out for it.
            for (const Motion::Event &event : events)
                fakeController.push(MotionEventsPath, event);
            return grpc::Status::OK;
        });
    }

    // Some replies are a StatusReply themselves, others carry one as a field. The plain overload
    // wins for the former, which lets checkMove and getterAxis serve both kinds.
    static StatusReply *statusOf(StatusReply *reply) { return reply; }
    template <class Reply>
    static StatusReply *statusOf(Reply *reply)
    {
        return reply->mutable_status();
    }

    // The axes a per-axis request names (both for AllAxes); none when invalid.
    static std::vector<int> axesOf(int axis)
    {
        if (axis == Az || axis == El)
            return {axis};
        // The order is visible outside: it decides the order of the change events and which axis a
        // refusal names first.
        if (axis == AllAxes)
            return {Az, El};
        return {};
    }

    // Why a move or a mode other than Standby is not possible now; empty: it is.
    std::string commandRefusalLocked() const
    {
        // The first reason that applies is the one reported. The caller holds mutex.
        if (!servoPower)
            return "Servo power is off";
        if (stowing)
            return "Auto-stow in progress";
        if (stowed)
            return "The pedestal is stowed";
        return {};
    }

    // Writes a refusal into the reply and returns false, or returns true and leaves the reply to
    // the caller. The arguments are checked first, then the state of the pedestal, then the mode
    // of each axis. Nothing is changed here, so a move for both axes is refused as a whole when
    // one of them is not in Manual.
    template <class Reply>
    bool checkMove(Reply *reply, const std::vector<int> &which, std::initializer_list<double> values)
    {
        if (which.empty() || !finite(values)) {
            setReply(statusOf(reply), ErrorInvalidArg, which.empty() ? "Invalid axis" : "Invalid value");
            return false;
        }
        const std::string refusal = commandRefusalLocked();
        if (!refusal.empty()) {
            setReply(statusOf(reply), ErrorNotAllowed, refusal);
            return false;
        }
        for (int i : which) {
            if (axes[i].mode != AOM_Manual) {
                setReply(statusOf(reply), ErrorNotAllowed, std::string(axisName(i)) + " is not in Manual mode");
                return false;
            }
        }
        return true;
    }

    // A getter's axis: Az or El only.
    template <class Reply>
    SimAxis *getterAxis(int axis, Reply *reply)
    {
        // A getter returns a single value, so AllAxes is refused as well. The success status is
        // already set when a pointer comes back, and the caller only adds its value. The pointer
        // refers to guarded state: use it only under mutex.
        if (axis != Az && axis != El) {
            setReply(statusOf(reply), ErrorInvalidArg, "Invalid axis");
            return nullptr;
        }
        setReply(statusOf(reply));
        return &axes[axis];
    }

    // Sets the mode and the matching drive together, without checking whether the mode is allowed;
    // that is up to SetOpMode. The caller holds mutex.
    void setModeLocked(int index, AxisOpMode mode)
    {
        SimAxis &axis = axes[index];
        axis.mode = mode;
        switch (mode) {
        case AOM_Standby:
        case AOM_Manual:
            axis.hold();
            break;
        case AOM_Search:
            // The center has to be stored before the first target is computed from it, and
            // advanceLocked goes on using it for the rest of the search.
            axis.searchCenter = axis.position;
            axis.follow(searchPosition(index, axis.searchCenter, simTime), 0);
            break;
        // Slave and Track. The zero velocity is a placeholder: advanceLocked supplies position and
        // velocity before the next step.
        default:
            axis.follow(passPosition(index, simTime), 0);
            break;
        }
    }

    void installMotion()
    {
        using namespace Motion;
        // The stream on which the setters below announce their changes to listening clients.
        fakeController.eventStream(MotionEventsPath);

        // These three commands are accepted and change nothing in the simulation.
        motion<LoadConfigurationRequest, StatusReply>(
            "LoadConfiguration", [](const auto &, StatusReply *reply, Events &) { setReply(reply); });
        motion<SaveConfigurationRequest, StatusReply>(
            "SaveConfiguration", [](const auto &, StatusReply *reply, Events &) { setReply(reply); });
        motion<ClearFaultsRequest, StatusReply>("ClearFaults",
                                                [](const auto &, StatusReply *reply, Events &) { setReply(reply); });

        motion<GetServoModeRequest, GetServoModeReply>(
            "GetServoMode", [this](const auto &, GetServoModeReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_mode(servoPower ? SM_On : SM_Off);
            });
        motion<EnableServoPowerRequest, StatusReply>(
            "EnableServoPower", [this](const EnableServoPowerRequest &request, StatusReply *reply, Events &) {
                servoPower = request.enable();
                // Switching off puts both axes in Standby under the brake. Switching on does not
                // bring the old modes back: the axes stay in Standby until SetOpMode is called. A
                // running stow notices the loss at its next check.
                if (!servoPower) {
                    for (SimAxis &axis : axes) {
                        axis.mode = AOM_Standby;
                        axis.brake();
                    }
                }
                setReply(reply);
                log(std::string("Servo power ") + (servoPower ? "on" : "off"));
            });

        motion<GetOpModeRequest, GetOpModeReply>(
            "GetOpMode", [this](const GetOpModeRequest &request, GetOpModeReply *reply, Events &) {
                reply->set_axis(request.axis());
                if (SimAxis *axis = getterAxis(request.axis(), reply))
                    reply->set_mode(axis->mode);
            });
        motion<SetOpModeRequest, StatusReply>(
            "SetOpMode", [this](const SetOpModeRequest &request, StatusReply *reply, Events &) {
                const std::vector<int> which = axesOf(request.axis());
                const AxisOpMode mode = request.mode();
                // Numbers outside the named modes are stopped here; setModeLocked would otherwise
                // take them for its default branch and follow the pass.
                if (which.empty() || mode <= AOM_Invalid || mode >= NumOfAxisOpMode) {
                    setReply(reply, ErrorInvalidArg, which.empty() ? "Invalid axis" : "Invalid mode");
                    return;
                }
                const std::string refusal = commandRefusalLocked();
                // Standby is accepted even without servo power, during a stow or when stowed, so
                // an axis can be halted at any time.
                if (mode != AOM_Standby && !refusal.empty()) {
                    setReply(reply, ErrorNotAllowed, refusal);
                    return;
                }
                for (int i : which)
                    setModeLocked(i, mode);
                setReply(reply);
                log(std::string("Mode ") + modeName(mode) + " on " + axisName(request.axis()));
            });

        motion<MovePositionRequest, StatusReply>(
            "MovePosition", [this](const MovePositionRequest &request, StatusReply *reply, Events &) {
                const std::vector<int> which = axesOf(request.axis());
                if (!checkMove(reply, which,
                               {request.position(), request.velocity(), request.accel(), request.decel()}))
                    return;
                // The position may be negative, being an angle, but speed and accelerations are
                // magnitudes. This comes before the loop so that neither axis has started when the
                // request is refused.
                if (request.velocity() < 0 || request.accel() < 0 || request.decel() < 0) {
                    setReply(reply, ErrorInvalidArg, "Negative velocity or acceleration");
                    return;
                }
                const bool relative = request.type() == MovePositionRequest::Relative;
                for (int i : which) {
                    SimAxis &axis = axes[i];
                    // A relative move builds on the target of a move still under way. With the
                    // axis at 3 on its way to 10, "by 5" leads to 15, not to 8, so steps sent in
                    // quick succession add up.
                    const double from = axis.drive == SimAxis::Drive::Position ? axis.target : axis.position;
                    axis.moveTo(relative ? from + request.position() : request.position(), request.velocity(),
                                request.accel(), request.decel());
                }
                setReply(reply);
                std::ostringstream line;
                line << "Move " << (relative ? "by " : "to ") << request.position() << " deg on "
                     << axisName(request.axis());
                log(line.str());
            });
        motion<MoveVelocityRequest, StatusReply>(
            "MoveVelocity", [this](const MoveVelocityRequest &request, StatusReply *reply, Events &) {
                const std::vector<int> which = axesOf(request.axis());
                if (!checkMove(reply, which, {request.velocity(), request.accel(), request.decel()}))
                    return;
                // The velocity may be negative, as its sign is the direction; only the
                // accelerations must not be.
                if (request.accel() < 0 || request.decel() < 0) {
                    setReply(reply, ErrorInvalidArg, "Negative acceleration");
                    return;
                }
                for (int i : which) {
                    axes[i].run(request.velocity(), request.accel(), request.decel());
                    // Only accepted runs are recorded, and for AllAxes the same value goes into
                    // both histories. runVelocities hands them out.
                    runHistory[i].push_back(request.velocity());
                }
                setReply(reply);
            });

        motion<GetAutoAcquireRequest, GetAutoAcquireReply>(
            "GetAutoAcquire", [this](const GetAutoAcquireRequest &request, GetAutoAcquireReply *reply, Events &) {
                reply->set_axis(request.axis());
                if (SimAxis *axis = getterAxis(request.axis(), reply))
                    reply->set_enable(axis->autoAcquire);
            });
        // Settings such as this one do not consult commandRefusalLocked, so they are accepted
        // without servo power and when stowed.
        motion<SetAutoAcquireRequest, StatusReply>(
            "SetAutoAcquire", [this](const SetAutoAcquireRequest &request, StatusReply *reply, Events &) {
                const std::vector<int> which = axesOf(request.axis());
                if (which.empty())
                    return setReply(reply, ErrorInvalidArg, "Invalid axis");
                for (int i : which)
                    axes[i].autoAcquire = request.enable();
                setReply(reply);
            });

        motion<GetGearRatioRequest, GetGearRatioReply>(
            "GetGearRatio", [this](const GetGearRatioRequest &request, GetGearRatioReply *reply, Events &) {
                reply->set_axis(request.axis());
                if (SimAxis *axis = getterAxis(request.axis(), reply)) {
                    reply->set_inputrevs(axis->gearInputRevs);
                    reply->set_outputrevs(axis->gearOutputRevs);
                }
            });
        motion<SetGearRatioRequest, StatusReply>(
            "SetGearRatio", [this](const SetGearRatioRequest &request, StatusReply *reply, Events &events) {
                const std::vector<int> which = axesOf(request.axis());
                // The finite test is needed besides the comparisons, because NaN <= 0 is false and
                // would get through.
                if (which.empty() || !finite({request.inputrevs(), request.outputrevs()})
                    || request.inputrevs() <= 0 || request.outputrevs() <= 0)
                    return setReply(reply, ErrorInvalidArg, which.empty() ? "Invalid axis" : "Invalid gear ratio");
                // A request for both axes makes two events, Az then El. Each starts as a copy of
                // the request, which still says AllAxes, so its axis is then overwritten with the
                // single one.
                for (int i : which) {
                    axes[i].gearInputRevs = request.inputrevs();
                    axes[i].gearOutputRevs = request.outputrevs();
                    Event &event = events.emplace_back();
                    event.set_type(Event::GearRatioChanged);
                    *event.mutable_gearratio() = request;
                    event.mutable_gearratio()->set_axis(static_cast<Axis>(i));
                }
                setReply(reply);
            });

        motion<GetOffsetRequest, GetOffsetReply>(
            "GetOffset", [this](const GetOffsetRequest &request, GetOffsetReply *reply, Events &) {
                reply->set_axis(request.axis());
                if (SimAxis *axis = getterAxis(request.axis(), reply))
                    reply->set_offset(axis->offset);
            });
        motion<SetOffsetRequest, StatusReply>(
            "SetOffset", [this](const SetOffsetRequest &request, StatusReply *reply, Events &events) {
                const std::vector<int> which = axesOf(request.axis());
                if (which.empty() || !finite({request.offset()}))
                    return setReply(reply, ErrorInvalidArg, which.empty() ? "Invalid axis" : "Invalid offset");
                for (int i : which) {
                    // The encoder stays; the axis reports the encoder less
                    // the offset.
                    SimAxis &axis = axes[i];
                    // With position 30 and offset 2 the encoder reads 32. A new offset of 5 gives
                    // a shift of -3 and position 27, and 27 + 5 is still 32. Target and search
                    // center shift as well, or the axis would start to move because of a mere
                    // change of scale.
                    const double shift = axis.offset - request.offset();
                    axis.offset = request.offset();
                    axis.position += shift;
                    axis.target += shift;
                    axis.searchCenter += shift;
                    Event &event = events.emplace_back();
                    event.set_type(Event::OffsetChanged);
                    *event.mutable_offset() = request;
                    event.mutable_offset()->set_axis(static_cast<Axis>(i));
                }
                setReply(reply);
            });

        motion<GetPositionLimitsEnableRequest, GetPositionLimitsEnableReply>(
            "GetPositionLimitsEnable",
            [this](const GetPositionLimitsEnableRequest &request, GetPositionLimitsEnableReply *reply, Events &) {
                reply->set_axis(request.axis());
                if (SimAxis *axis = getterAxis(request.axis(), reply))
                    reply->set_enable(axis->limitsEnabled);
            });
        motion<SetPositionLimitsEnableRequest, StatusReply>(
            "SetPositionLimitsEnable",
            [this](const SetPositionLimitsEnableRequest &request, StatusReply *reply, Events &events) {
                const std::vector<int> which = axesOf(request.axis());
                if (which.empty())
                    return setReply(reply, ErrorInvalidArg, "Invalid axis");
                for (int i : which) {
                    axes[i].limitsEnabled = request.enable();
                    Event &event = events.emplace_back();
                    event.set_type(Event::LimitEnableChanged);
                    *event.mutable_limitsenable() = request;
                    event.mutable_limitsenable()->set_axis(static_cast<Axis>(i));
                }
                setReply(reply);
            });

        motion<GetLimitRequest, GetLimitReply>(
            "GetLimit", [this](const GetLimitRequest &request, GetLimitReply *reply, Events &) {
                reply->set_type(request.type());
                reply->set_axis(request.axis());
                // Checked before getterAxis, which would report success for a valid axis, and
                // before limit() is asked for a type that does not exist.
                if (!LimitType_IsValid(request.type()))
                    return setReply(reply->mutable_status(), ErrorInvalidArg, "Invalid limit type");
                if (SimAxis *axis = getterAxis(request.axis(), reply))
                    reply->set_value(axis->limit(request.type()));
            });
        motion<SetLimitRequest, StatusReply>(
            "SetLimit", [this](const SetLimitRequest &request, StatusReply *reply, Events &events) {
                const std::vector<int> which = axesOf(request.axis());
                // The type picks the entry in limits below, so an invalid one must be refused
                // before the loop.
                if (which.empty() || !LimitType_IsValid(request.type()) || !finite({request.value()}))
                    return setReply(reply, ErrorInvalidArg, which.empty() ? "Invalid axis" : "Invalid limit");
                for (int i : which) {
                    axes[i].limits[request.type()] = request.value();
                    Event &event = events.emplace_back();
                    event.set_type(Event::LimitChanged);
                    *event.mutable_limit() = request;
                    event.mutable_limit()->set_axis(static_cast<Axis>(i));
                }
                setReply(reply);
            });

        motion<GetStowPositionRequest, GetStowPositionReply>(
            "GetStowPosition", [this](const auto &, GetStowPositionReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_az(stowAz);
                reply->set_el(stowEl);
            });
        motion<SetStowPositionRequest, StatusReply>(
            "SetStowPosition", [this](const SetStowPositionRequest &request, StatusReply *reply, Events &events) {
                if (!finite({request.az(), request.el()}))
                    return setReply(reply, ErrorInvalidArg, "Invalid stow position");
                stowAz = request.az();
                stowEl = request.el();
                Event &event = events.emplace_back();
                event.set_type(Event::StowPositionChanged);
                *event.mutable_stow() = request;
                setReply(reply);
            });

        motion<GetAutoStowEnableRequest, GetAutoStowEnableReply>(
            "GetAutoStowEnable", [this](const auto &, GetAutoStowEnableReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_enable(autoStowEnable);
            });
        motion<SetAutoStowEnableRequest, StatusReply>(
            "SetAutoStowEnable",
            [this](const SetAutoStowEnableRequest &request, StatusReply *reply, Events &events) {
                // A stow run reads this flag only when it begins, so clearing it does not
                // interrupt one that is already moving.
                autoStowEnable = request.enable();
                Event &event = events.emplace_back();
                event.set_type(Event::AutoStowEnableChanged);
                *event.mutable_autostowenable() = request;
                setReply(reply);
            });
        motion<GetAutoStowPositionErrorRequest, GetAutoStowPositionErrorReply>(
            "GetAutoStowPositionError", [this](const auto &, GetAutoStowPositionErrorReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_error(autoStowPositionError);
            });
        motion<SetAutoStowPositionErrorRequest, StatusReply>(
            "SetAutoStowPositionError",
            [this](const SetAutoStowPositionErrorRequest &request, StatusReply *reply, Events &events) {
                // This is the tolerance for each axis on arrival at the stow position. Zero is
                // allowed and demands an exact match; NaN and infinity are caught by finite.
                if (!finite({request.error()}) || request.error() < 0)
                    return setReply(reply, ErrorInvalidArg, "Invalid position error");
                autoStowPositionError = request.error();
                Event &event = events.emplace_back();
                event.set_type(Event::AutoStowPositionErrorChanged);
                *event.mutable_autostowpositionerror() = request;
                setReply(reply);
            });
        motion<GetAutoStowPinTimeoutRequest, GetAutoStowPinTimeoutReply>(
            "GetAutoStowPinTimeout", [this](const auto &, GetAutoStowPinTimeoutReply *reply, Events &) {
                setReply(reply->mutable_status());
                reply->set_timeout(autoStowPinTimeout);
            });
        motion<SetAutoStowPinTimeoutRequest, StatusReply>(
            "SetAutoStowPinTimeout",
            [this](const SetAutoStowPinTimeoutRequest &request, StatusReply *reply, Events &events) {
                if (request.timeout() < 0)
                    return setReply(reply, ErrorInvalidArg, "Invalid pin timeout");
                autoStowPinTimeout = request.timeout();
                Event &event = events.emplace_back();
                event.set_type(Event::AutoStowPinTimeoutChanged);
                *event.mutable_autostowpintimeout() = request;
                setReply(reply);
            });

        // Open as soon as the call comes, as on a real controller: the client
        // writes nothing and keeps its side open. Held open until the auto-stow
        // run has pushed its replies (see beginAutoStow).
        fakeController.eventStreamOnOpen(AutoStowPath);
    }

    // --- auto-stow --------------------------------------------------------
    // A call of AutoStow came in (from the call hook). One run at a time: a
    // call that comes while one runs gets the rest of that run's replies.
    void beginAutoStow()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Once stop() has set stopping, no new run may begin, or its thread could be started after
        // stop() has joined the old one.
        if (autoStowRunning || stopping)
            return;
        // Joining with mutex held cannot deadlock: autoStowRunning was cleared under this mutex,
        // so the old thread has already given it up and needs it no more. The join is required
        // because assigning to a joinable std::thread terminates the program.
        if (autoStowThread.joinable())
            autoStowThread.join(); // finished: it clears autoStowRunning last
        autoStowRunning = true;
        autoStowThread = std::thread([this] { runAutoStow(); });
    }

    // Waits for d, false when the sim stops meanwhile.
    bool pause(Clock::duration d)
    {
        // The mutex is released during the wait, but the caller must not hold it on entry. stop()
        // sets stopping and notifies wake, so a pause ends early then instead of delaying the
        // shutdown.
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, d, [this] { return stopping; });
    }

    void sendStow(StatusCode code, const std::string &text)
    {
        StatusReply reply;
        setReply(&reply, code, text);
        fakeController.push(AutoStowPath, reply);
    }

    void runAutoStow()
    {
        // The call opens right after the hook that started this run.
        const Clock::time_point openBy = Clock::now() + std::chrono::seconds(5);
        // Looks every 2 ms until the stream is open, for 5 s at most, and ends early on stop. If
        // no stream has opened by then, the run goes ahead all the same.
        while (fakeController.openStreams(AutoStowPath) == 0 && Clock::now() < openBy && pause(std::chrono::milliseconds(2))) {
        }
        // The final reply must be pushed before the streams are ended. The sequence returns its
        // outcome instead of sending it, so each way out of it passes through here and gets the
        // same ending.
        const auto [code, text] = autoStowSequence();
        sendStow(code, text);
        fakeController.endStreams(AutoStowPath);
        log("Auto-stow: " + text);
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared here for every outcome, so the early returns of the sequence need not do it.
        // Until then moves stay refused and the status shows a stow in progress.
        stowing = false;
        autoStowRunning = false;
    }

    // Does the work of one run: it retracts the pin if the pedestal is stowed, otherwise it drives
    // to the stow position and inserts the pin. It holds mutex only in short blocks, never across
    // pause or sendStow, so that status and commands go on meanwhile.
    std::pair<StatusCode, std::string> autoStowSequence()
    {
        bool unstow = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!autoStowEnable)
                return {ErrorNotAllowed, "Auto-stow is not installed"};
            if (!servoPower)
                return {ErrorNotAllowed, "Servo power is off"};
            // A call of AutoStow toggles: whether it stows or unstows depends on this flag alone,
            // read once at the start.
            unstow = stowed;
            if (!unstow) {
                // Time up to now belongs to the old motion and is simulated before moveTo replaces
                // it. The stow then travels at half the system's maximum velocity.
                advanceLocked();
                stowing = true;
                const double stow[2] = {stowAz, stowEl};
                for (int i = 0; i < 2; ++i)
                    axes[i].moveTo(stow[i], axes[i].limit(Motion::SystemMaxVelocity) / 2, 0, 0);
            }
        }

        if (unstow) {
            sendStow(Running, "Retracting stow pin");
            if (!pause(opts.autoStowStep))
                return {ErrorUnknown, "Stopped"};
            std::lock_guard<std::mutex> lock(mutex);
            // Cleared only after the pause, so moves are refused until the pin is out. The axes
            // are still in Standby from the stow and stay there until a mode is set.
            stowed = false;
            return {Success, "Unstowed"};
        }

        log("Auto-stow: moving to stow position");
        const Clock::time_point giveUp = Clock::now() + StowTimeout;
        // Each round sends one progress reply, waits autoStowStep and then looks at the axes; that
        // step therefore sets both the rate of the replies and how soon an arrival is noticed.
        for (;;) {
            sendStow(Running, "Moving to stow position");
            if (!pause(opts.autoStowStep))
                return {ErrorUnknown, "Stopped"};
            std::lock_guard<std::mutex> lock(mutex);
            advanceLocked();
            // The axes do not step without power, so waiting any longer would only run into the
            // timeout.
            if (!servoPower)
                return {ErrorFaultActive, "Servo power lost"};
            const double stow[2] = {stowAz, stowEl};
            bool there = true;
            for (int i = 0; i < 2; ++i) {
                // Arrived means at rest and within the tolerance. With El to stow at 90 and a
                // tolerance of 0.5, an axis holding at 89.6 has arrived and one holding at 89.4
                // has failed. The faster axis holds and waits while the other still drives.
                const bool arrived = axes[i].drive == SimAxis::Drive::Hold
                    && std::abs(axes[i].position - stow[i]) <= autoStowPositionError;
                // Stopped short: by Standby, or at a limit before the stow position.
                if (!arrived && axes[i].drive != SimAxis::Drive::Position)
                    return {ErrorFaultActive, "Stow position not reached"};
                there = there && arrived;
            }
            if (there)
                break;
            if (Clock::now() > giveUp)
                return {ErrorFaultActive, "Stow position not reached"};
        }

        sendStow(Running, "Inserting stow pin");
        if (!pause(opts.autoStowStep))
            return {ErrorUnknown, "Stopped"};
        std::lock_guard<std::mutex> lock(mutex);
        // Standby keeps the axes from following a pass or a search again once stowing is cleared
        // at the end of the run.
        for (int i = 0; i < 2; ++i) {
            axes[i].mode = AOM_Standby;
            axes[i].hold();
        }
        stowed = true;
        return {Success, "Stowed"};
    }

    // The accounts an administrator sees: the simulation's user and two
    // more. The list is fixed; the tool keeps no accounts.
    // Its users, with names and the times of their last log-in and password
    // change, as an administrator's list shows them.
    std::vector<Auth::UserAccount> userAccounts() const
    {
        // These times are in seconds, unlike the token times, hence the division.
        const int64_t now = nowMs() / 1000;
        std::vector<Auth::UserAccount> accounts;
        for (const UserSpec &user : users()) {
            // Taken before the new account is added, so it counts from 0. The first user logged in
            // just now and changed the password 30 days ago; the second logged in 5 hours ago and
            // changed it 60 days ago.
            const int64_t n = static_cast<int64_t>(accounts.size());
            accounts.emplace_back();
            accounts.back().set_username(user.name);
            accounts.back().set_firstname("Simulated");
            accounts.back().set_lastname("User " + std::to_string(n + 1));
            accounts.back().set_role(user.role);
            accounts.back().set_lastlogin(now - 3600 * 5 * n);
            accounts.back().set_lastpwchange(now - 86400 * 30 * (n + 1));
        }
        return accounts;
    }

    // --- set-up -----------------------------------------------------------
    void installScripts()
    {
        // checkCall sees the calls through this hook and decides by its status whether they are
        // let in.
        fakeController.setCallHook([this](const RecordedCall &call) { return checkCall(call); });
        fakeController.onUnary<Auth::LoginRequest, Auth::LoginReply>(
            LoginPath, [this](const Auth::LoginRequest &request, Auth::LoginReply *reply) {
                login(request, reply);
                return grpc::Status::OK;
            });
        fakeController.onUnary<Auth::RefreshToken, Auth::AccessReply>(
            RefreshPath, [this](const Auth::RefreshToken &request, Auth::AccessReply *reply) {
                refresh(request, reply);
                return grpc::Status::OK;
            });
        fakeController.eventStream(AuthEventsPath);
        // The list is computed once, at this point, so its times relate to the construction of the
        // simulation and do not move with the clock.
        fakeController.stream(UserAccountsPath, userAccounts());
        fakeController.eventStream(StatusPath);
        installMotion();
    }

    void runPublisher()
    {
        // rateHz must be above zero; start() creates this thread only then. A rate of 10 gives a
        // period of 100 ms.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / opts.rateHz));
        Clock::time_point next = Clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // publish() takes mutex itself by way of currentStatus(), so it has to be free during
            // the call.
            lock.unlock();
            publish();
            lock.lock();
            next += period;
            const Clock::time_point now = Clock::now();
            // A delay of up to one period is made up by publishing sooner; a longer one moves the
            // schedule. With a period of 100 ms and next at 1000, a time of 1050 keeps 1000, but
            // 1150 sets next to 1150.
            if (next < now - period)
                next = now; // fell behind: no burst to catch up
            wake.wait_until(lock, next, [this] { return stopping; });
        }
    }

    StatusProto::Status currentStatus()
    {
        StatusProto::Status s;
        {
            // The lock covers only the simulation's own part. The modules amend the copy
            // afterwards, without mutex held.
            std::lock_guard<std::mutex> lock(mutex);
            s = statusLocked();
        }
        for (const auto &module : modules)
            module->amendStatus(s);
        return s;
    }

    int publish() { return fakeController.push(StatusPath, currentStatus()); }

    // Read from several threads without a lock, which works because nothing changes it after the
    // constructor.
    Options opts;
    FakeController fakeController;
    BeaconSender beaconSender;
    // Declared after fakeController and so destroyed before it; the modules were built with a
    // reference to this host.
    std::vector<std::unique_ptr<SimModule>> modules;

    // When both locks are needed, mutex comes first and this one second, as when statusLocked asks
    // for the time. Taking them the other way round could deadlock.
    mutable std::mutex clockMutex; // guards the two clock anchors
    int64_t clockAnchorSystemMs = 0;
    int64_t clockAnchorMs = 0;

    mutable std::mutex mutex; // guards everything below
    std::vector<double> runHistory[2]; // the velocities each axis took
    // Interrupts the waits of the publisher and of pause() when stopping is set.
    std::condition_variable wake;
    bool stopping = false;
    std::thread publisher;
    std::thread autoStowThread;
    // True for the whole run, from the call hook to the last reply, including an unstow. The flag
    // stowing covers only a run that drives to the stow position.
    bool autoStowRunning = false;

    // Both maps are keyed by the token string. An entry leaves when pruneTokens finds it expired.
    std::map<std::string, Auth::RefreshToken> refreshTokens;
    std::map<std::string, Auth::AccessToken> accessTokens;
    int accessIssued = 0;

    SimAxis axes[2];
    bool servoPower = true;
    double stowAz = 0;
    double stowEl = 90;
    bool autoStowEnable = true;
    double autoStowPositionError = 0.5;
    int autoStowPinTimeout = 10000;
    bool stowed = false;
    bool stowing = false;

    std::mt19937 random;
    Clock::time_point lastStep;
    // Advances with the steps of the axes and not with the clock, so a stall longer than a second
    // is partly left out. It sets the place on the pass and on the search circle.
    double simTime = 0; // seconds
};

ControllerSim::ControllerSim(Options options, const TestPki &pki)
    : d(std::make_unique<Private>(std::move(options), pki))
{
}

ControllerSim::~ControllerSim()
{
    // The threads use d and have to be joined before it goes; destroying a joinable std::thread
    // would also terminate the program.
    stop();
}

bool ControllerSim::start()
{
    return start(d->opts.port);
}

bool ControllerSim::start(int port)
{
    // The server comes first because the beacon announces the port that the server reports. If the
    // beacon fails, the server is stopped again, so a failed start leaves nothing running.
    if (!d->fakeController.start(d->opts.host, port))
        return false;
    if (d->opts.beacon) {
        std::string error;
        if (!d->beaconSender.start(*d->opts.beacon, beaconContent(), d->opts.beaconInterval, &error)) {
            d->log(error);
            d->fakeController.stop();
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Reset so that the simulation can be started again after a stop(). A rate of zero means
        // no publisher, and a status then goes out only through publish().
        d->stopping = false;
        if (d->opts.rateHz > 0 && !d->publisher.joinable())
            d->publisher = std::thread([this] { d->runPublisher(); });
    }
    for (const auto &module : d->modules)
        module->start();
    return true;
}

void ControllerSim::stop()
{
    {
        // Set under the mutex, so that a thread between testing the flag and going to sleep cannot
        // miss the notification that follows.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->beaconSender.stop();
    for (const auto &module : d->modules)
        module->stop();
    // The joins happen without mutex, which both threads need in order to finish. The server is
    // stopped last because they may still push to it until then. The joinable tests make a second
    // stop() harmless here.
    if (d->publisher.joinable())
        d->publisher.join();
    if (d->autoStowThread.joinable())
        d->autoStowThread.join();
    d->fakeController.stop();
}

std::string ControllerSim::address() const
{
    return d->fakeController.address();
}

FakeController &ControllerSim::fake()
{
    return d->fakeController;
}

Norvastile::Proto::Status::Status ControllerSim::status()
{
    // Also moves the axes up to the present, so asking for the status is itself a step of the
    // simulation.
    return d->currentStatus();
}

int ControllerSim::publish()
{
    return d->publish();
}

void ControllerSim::moveClock(std::chrono::milliseconds by)
{
    // A negative step turns the clock back. Moving it forward past a lifetime expires tokens at
    // once, while the axes, which run on the steady clock, do not notice.
    d->setNowMs(d->nowMs() + by.count());
}

double ControllerSim::runVelocity(int axis)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Advances first, so an axis that has left its velocity run since the last step reports 0 and
    // not an outdated command. An invalid axis also gives 0.
    d->advanceLocked();
    if (axis != Az && axis != El)
        return 0;
    const SimAxis &simAxis = d->axes[axis];
    return simAxis.drive == SimAxis::Drive::Velocity ? simAxis.commandVelocity : 0;
}

std::vector<double> ControllerSim::runVelocities(int axis) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy made under the lock, so the caller can go through it while further runs are
    // added. An invalid axis gives an empty list.
    return axis == Az || axis == El ? d->runHistory[axis] : std::vector<double>();
}

int ControllerSim::accessTokensIssued() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->accessIssued;
}

BeaconContent ControllerSim::beaconContent() const
{
    // The real port is known from the server, so call this after the server has started.
    const int port = d->fakeController.port();
    BeaconContent content;
    content.name = d->opts.name;
    // Without a configured id the port makes one up, such as "SIM-8080", which keeps simulations
    // on different ports of one host apart.
    content.hardwareId = d->opts.hardwareId.empty() ? "SIM-" + std::to_string(port) : d->opts.hardwareId;
    content.rpcPort = uint16_t(port);
    return content;
}

int ControllerSim::beaconsSent() const
{
    return d->beaconSender.sent();
}

} // namespace Test
} // namespace Veltrane
