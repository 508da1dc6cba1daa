// The real client (AppData with the Auth, Status and Motion client services,
// over TLS) against the simulated controller, in-process and as a program.

#include "controllersim.h"
#include "support/clienttest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/statusclientservice.h"
#include "services/motionclientservice.h"
#include "state/statusmodel.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include <signal.h>
#include <sys/types.h>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;

namespace {

// gRPC method paths in the form /package.Service/Method. The simulated controller's recorder looks
// streams and calls up by them, so they must match the service names letter for letter.
const std::string MotionEvents = "/Veltrane.Norvastile.Proto.Motion.GrpcService/GetEvents";
const std::string AutoStowPath = "/Veltrane.Norvastile.Proto.Motion.GrpcService/AutoStow";

// Motion waits allow for axes moving at a few degrees per second.
constexpr int MoveTimeoutMs = 30000;

// Holds one client and, for the in-process tests, one simulated controller. A test first calls
// startSim() or fills address from startProgram(), then makeClient(), connect() and logIn(), in
// that order. The pointers are null until those steps have run, and model() and axis() dereference
// them unchecked. Results reach the client asynchronously, so tests poll with waitUntil() rather
// than compare straight after a command.
class EndToEnd : public ::testing::Test
{
protected:
    // Static, because startSim() uses it as a default argument. The password contains a colon on
    // purpose for the tests: its first part alone, "s3cret", serves as a wrong password. At 50 Hz
    // a status is due every 20 ms, which keeps the polling waits short.
    static ControllerSimOptions defaultOptions()
    {
        ControllerSimOptions options;
        options.username = "operator";
        options.password = "s3cret:pass";
        options.role = Auth::USER_ROLE_OPERATE;
        options.channels = 3;
        options.rateHz = 50;
        options.autoStowStep = std::chrono::milliseconds(20);
        return options;
    }

    // The services go before the AppData they were created with, and the controller goes last, so
    // the client still has its server while it shuts down. Resetting a null pointer does nothing,
    // which covers the tests that run the program and never set sim.
    ~EndToEnd() override
    {
        motion.reset();
        status.reset();
        auth.reset();
        appData.reset();
        sim.reset();
    }

    // A failed ASSERT leaves just this function, not the calling test; address then stays empty.
    void startSim(const ControllerSimOptions &options = defaultOptions())
    {
        sim = std::make_unique<ControllerSim>(options);
        ASSERT_TRUE(sim->start());
        address = QString::fromStdString(sim->address());
    }

    // The client, once "ca.crt" is in the working directory.
    void makeClient()
    {
        appData = QSharedPointer<AppData>::create();
        auth = add<AuthClientService>();
        status = add<StatusClientService>();
        motion = add<MotionClientService>();
    }

    // Creates a service on the shared AppData and registers it with the service manager. The typed
    // pointer is returned so that the fixture can call the service directly. The manager comes as
    // a weak reference and is held strongly for the length of the call.
    template <class T>
    QSharedPointer<T> add()
    {
        auto service = QSharedPointer<T>::create(appData);
        appData->serviceManager().toStrongRef()->registerService(service);
        return service;
    }

    // The connection comes up in the background, so the channel is polled; false means that the
    // wait ran out.
    bool connect()
    {
        appData->channel()->connectToHost(address);
        return waitUntil([this] { return appData->channel()->isConnected(); });
    }

    // What the login dialog and the main window do: log in, fetch the first
    // access token, restart the streams; then waits for the first status.
    bool logIn(const QString &user = "operator", const QString &password = "s3cret:pass")
    {
        // A Core::Status converts to true when it holds an error. The refresh therefore runs only
        // after a successful log-in, and an error from either call gives false. The same
        // convention explains ASSERT_FALSE around commands that must succeed.
        if (auth->login(user, password) || auth->refreshAccessToken())
            return false;
        // Streams opened before the log-in had no access token to present, so they are opened
        // again now that there is one.
        appData->channel()->restartAsyncStreams();
        // The time is 0 until a first status has arrived. After a reconnect the model may still
        // hold an older status, and then this returns at once; a test that needs a fresh one must
        // compare times itself.
        return waitUntil([this] { return model().time() > 0; });
    }

    // A reference into the live model: its values change while waitUntil() runs. Tests copy a
    // number first when they want to compare it with a later one.
    const StatusProto::Status &model() const { return appData->statusModel()->status(); }
    const StatusProto::AxisStatus &axis(Axis a) const { return model().axis(a); }

    // These two are declared first, so they are set up before the client and controller exist and
    // are torn down after them.
    SettingsSandbox settings;
    CaDirectory caDirectory;
    std::unique_ptr<ControllerSim> sim;
    QString address;
    QSharedPointer<AppData> appData;
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<StatusClientService> status;
    QSharedPointer<MotionClientService> motion;
};

// Follows one session from a connection without a token, through refused log-ins, to a running
// status stream. The refusals come first because they need a client that holds no token yet.
TEST_F(EndToEnd, LogsInAndStreamsStatusesIntoTheModel)
{
    startSim();
    makeClient();
    ASSERT_TRUE(connect());

    // Nothing but the log-in goes through without an access token.
    double offset = 0;
    const Core::Status denied = motion->getOffset(Az, offset);
    EXPECT_EQ(denied.code(), ErrorPermissionDenied);
    EXPECT_EQ(denied.message(), "Permission Denied!");

    // This is the configured password up to its colon, so a comparison that stopped at the colon
    // would let it in.
    const Core::Status refused = auth->login("operator", "s3cret");
    EXPECT_EQ(refused.code(), ErrorPermissionDenied);
    EXPECT_EQ(refused.message(), "Invalid username or password");
    EXPECT_TRUE(auth->refreshAccessToken()); // no refresh token to use
    EXPECT_TRUE(auth->accessToken().token().empty());

    ASSERT_TRUE(logIn());
    const Auth::AccessToken token = auth->accessToken();
    EXPECT_FALSE(token.token().empty());
    EXPECT_EQ(token.username(), "operator");
    EXPECT_EQ(token.role(), Auth::USER_ROLE_OPERATE);
    EXPECT_EQ(token.notafter() - token.notbefore(), 61000); // 60 s, from a second early

    // Statuses keep coming, on the controller's clock, with the configured shape.
    const int64_t first = model().time();
    // Both times are in milliseconds and come from the controller, so they must lie within 10 s of
    // each other whatever the client's own clock says.
    EXPECT_NEAR(double(first), double(token.notbefore()), 10000);
    ASSERT_TRUE(waitUntil([&] { return model().time() > first; }));
    EXPECT_EQ(model().axis_size(), 2);
    EXPECT_EQ(model().track().channels_size(), 3);
    EXPECT_TRUE(model().servopowerenabled());
    EXPECT_EQ(axis(Az).modeactive(), AOM_Track);

    // The axes move on their own while tracking.
    const double az = axis(Az).positionactual();
    const double el = axis(El).positionactual();
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(axis(Az).positionactual() - az) > 0.05 && std::abs(axis(El).positionactual() - el) > 0.05;
    }));
    // More than one point shows that statuses are added to the plot history and do not just
    // replace the latest value.
    EXPECT_GT(appData->statusModel()->historyData(0)->size(), 1);
}

// A command's reply tells only whether it was accepted; its effect is read from the status stream.
// Each step therefore checks the reply and then waits for the matching status. The steps build on
// each other: Manual mode first, then moves, then servo power off, after which moves are refused
// again.
TEST_F(EndToEnd, CommandsShowUpInTheStatusStream)
{
    startSim();
    makeClient();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(logIn());

    // Moves need Manual mode.
    const Core::Status notManual = motion->movePositionAbsolute(El, 30, 5, 10, 10);
    EXPECT_EQ(notManual.code(), ErrorNotAllowed);

    ASSERT_FALSE(motion->setOpMode(AllAxes, AOM_Manual));
    // The conditions are tested together, so one status must show the new mode as active and the
    // old one as inactive.
    ASSERT_TRUE(waitUntil([&] {
        return axis(Az).modeactive() == AOM_Manual && axis(El).modeactive() == AOM_Manual
            && axis(El).modestate().manual() == AOMS_Active && axis(El).modestate().track() == AOMS_Inactive;
    }));

    ASSERT_FALSE(motion->movePositionAbsolute(El, 30, 10, 10, 10));
    // The commanded position is the number that was sent and can be compared exactly. The actual
    // position approaches it gradually and needs a tolerance.
    EXPECT_TRUE(waitUntil([&] { return axis(El).positioncommand() == 30; }));
    EXPECT_TRUE(waitUntil([&] { return std::abs(axis(El).positionactual() - 30) < 0.01; }, MoveTimeoutMs));
    // The absolute move has been waited out, so the relative one starts from 30 and must end at 30
    // + 2.5 = 32.5.
    ASSERT_FALSE(motion->movePositionRelative(El, 2.5, 10, 10, 10));
    EXPECT_TRUE(waitUntil([&] { return std::abs(axis(El).positionactual() - 32.5) < 0.01; }, MoveTimeoutMs));

    ASSERT_FALSE(motion->moveVelocity(Az, 4, 8, 8));
    EXPECT_TRUE(waitUntil([&] { return std::abs(axis(Az).velocityactual() - 4) < 0.05; }, MoveTimeoutMs));
    // Speed 0 stops the axis, and the two zeros after it are accepted along with it.
    ASSERT_FALSE(motion->moveVelocity(Az, 0, 0, 0));
    EXPECT_TRUE(waitUntil([&] { return std::abs(axis(Az).velocityactual()) < 0.05; }, MoveTimeoutMs));

    // Servo power off: standby, and no more moves or modes.
    ASSERT_FALSE(motion->enableServoPower(false));
    EXPECT_TRUE(waitUntil([&] {
        return !model().servopowerenabled() && model().servomode() == SM_Off
            && axis(Az).modeactive() == AOM_Standby && !axis(El).servoready();
    }));
    // The axis has also left Manual mode by now, so the message shows that servo power is the
    // reason reported.
    const Core::Status off = motion->movePositionAbsolute(El, 10, 5, 10, 10);
    EXPECT_EQ(off.code(), ErrorNotAllowed);
    EXPECT_EQ(off.message(), "Servo power is off");
    EXPECT_EQ(motion->setOpMode(Az, AOM_Manual).code(), ErrorNotAllowed);
}

// Each setting is changed once and then checked by up to three routes: the event stream, the
// matching getter and, for some, the status stream.
TEST_F(EndToEnd, SettingsAreKeptAndAnnounced)
{
    startSim();
    makeClient();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(logIn());
    // The event stream opens in the background after the log-in. A setting changed before it is
    // open could go unannounced, and the list below would come up short.
    ASSERT_TRUE(sim->fake().waitForOpenStreams(MotionEvents, 1));

    QStringList events;
    // Context object for the connections. It is declared after events and so destroyed before it,
    // which cuts the connections while the list still exists; motion lives on in the fixture.
    QObject receiver;
    // Turns each event into one line of text, so that order, axis and values are checked with a
    // single list comparison.
    auto record = [&](const QString &event) { events << event; };
    QObject::connect(motion.data(), &MotionClientService::offsetChanged, &receiver,
                     [&](Axis a, double v) { record(QString("offset %1 %2").arg(a).arg(v)); });
    QObject::connect(motion.data(), &MotionClientService::gearRatioChanged, &receiver,
                     [&](Axis a, double in, double out) { record(QString("gear %1 %2 %3").arg(a).arg(in).arg(out)); });
    QObject::connect(motion.data(), &MotionClientService::positionLimitsEnableChanged, &receiver,
                     [&](Axis a, bool on) { record(QString("limits %1 %2").arg(a).arg(on)); });
    QObject::connect(motion.data(), &MotionClientService::limitChanged, &receiver,
                     [&](Axis a, Motion::LimitType t, double v) { record(QString("limit %1 %2 %3").arg(a).arg(t).arg(v)); });
    QObject::connect(motion.data(), &MotionClientService::stowPositionChanged, &receiver,
                     [&](double az, double el) { record(QString("stow %1 %2").arg(az).arg(el)); });

    // The fractions used here, 1.5 and 0.25, are exact in binary, so the values read back can be
    // compared with == and need no tolerance.
    ASSERT_FALSE(motion->setOffset(Az, 1.5));
    ASSERT_FALSE(motion->setGearRatio(El, 120, 2));
    ASSERT_FALSE(motion->setPositionLimitsEnable(AllAxes, false));
    ASSERT_FALSE(motion->setLimit(El, Motion::SoftPositionPositive, 85));
    ASSERT_FALSE(motion->setStowPosition(10, 88));
    ASSERT_FALSE(motion->setAutoStowEnable(false));
    ASSERT_FALSE(motion->setAutoStowPositionError(0.25));
    ASSERT_FALSE(motion->setAutoStowPinTimeout(4000));

    // Five of the calls above produce these six lines, because AllAxes is announced once per axis,
    // 0 and then 1. In "limit 1 0 85" the numbers are the axis, the limit type and the value. The
    // auto-stow setters have no signal connected here and add nothing.
    const QStringList expected = {"offset 0 1.5", "gear 1 120 2", "limits 0 0", "limits 1 0",
                                  "limit 1 0 85",  "stow 10 88"};
    // Waits for at least the expected number, so a surplus event ends the wait too and then shows
    // up in the comparison.
    EXPECT_TRUE(waitUntil([&] { return events.size() >= expected.size(); }));
    EXPECT_EQ(events, expected);

    // The starting values differ from the expected ones, so a getter that reports success without
    // writing its result fails the checks below.
    double offset = 0, in = 0, out = 0, limit = 0, az = 0, el = 0, error = 0;
    bool limitsOn = true, stowOn = true;
    int timeout = 0;
    EXPECT_FALSE(motion->getOffset(Az, offset));
    EXPECT_FALSE(motion->getGearRatio(El, in, out));
    EXPECT_FALSE(motion->getPositionLimitsEnable(El, limitsOn));
    EXPECT_FALSE(motion->getLimit(El, Motion::SoftPositionPositive, limit));
    EXPECT_FALSE(motion->getStowPosition(az, el));
    EXPECT_FALSE(motion->getAutoStowEnable(stowOn));
    EXPECT_FALSE(motion->getAutoStowPositionError(error));
    EXPECT_FALSE(motion->getAutoStowPinTimeout(timeout));
    EXPECT_EQ(offset, 1.5);
    EXPECT_EQ(in, 120);
    EXPECT_EQ(out, 2);
    EXPECT_FALSE(limitsOn);
    EXPECT_EQ(limit, 85);
    EXPECT_EQ(az, 10);
    EXPECT_EQ(el, 88);
    EXPECT_FALSE(stowOn);
    EXPECT_EQ(error, 0.25);
    EXPECT_EQ(timeout, 4000);
    // Switching auto-stow off shows in two status fields: the state becomes AS_NotInstalled and
    // the enabled flag clears.
    EXPECT_TRUE(waitUntil([&] { return model().autostow() == AS_NotInstalled && !model().autostowenabled(); }));

    // An offset shifts what the axis reports; a getter needs one axis.
    EXPECT_TRUE(waitUntil([&] { return axis(Az).positionoffset() == 1.5; }));
    EXPECT_EQ(motion->getOffset(AllAxes, offset).code(), ErrorInvalidArg);
}

// The same autoStow() call works both ways: it stows an unstowed pedestal and unstows a stowed
// one. The test runs it twice and compares the progress signals, the returned result and the
// status stream.
TEST_F(EndToEnd, AutoStowReportsProgressThenStowsAndUnstows)
{
    startSim();
    makeClient();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(logIn());
    EXPECT_EQ(model().autostow(), AS_Unstowed);

    // Hold still and stow right here, so the test need not wait for a long move.
    ASSERT_FALSE(motion->setOpMode(AllAxes, AOM_Manual));
    // Both the commanded and the measured speeds must be near zero, or the position taken next as
    // the stow position would already be out of date.
    ASSERT_TRUE(waitUntil([&] {
        return axis(Az).velocitycommand() == 0 && axis(El).velocitycommand() == 0
            && std::abs(axis(Az).velocityactual()) < 0.01 && std::abs(axis(El).velocityactual()) < 0.01;
    }));
    ASSERT_FALSE(motion->setStowPosition(axis(Az).positionstabilized(), axis(El).positionstabilized()));

    // Filled by the signal while autoStow() runs. It is read right after the call returns, without
    // a wait, so the signals must have arrived by then.
    QList<QPair<int, QString>> progress;
    QObject::connect(motion.data(), &MotionClientService::autoStowStatus,
                     [&](StatusCode code, const QString &text) { progress.append({code, text}); });

    const Core::Status stowed = motion->autoStow();
    EXPECT_EQ(stowed.code(), Success);
    EXPECT_EQ(stowed.message(), "Stowed");
    // At least one progress step and the final result. This also guards the loop and last() below.
    ASSERT_GE(progress.size(), 2);
    // Stops one short of the end: the last entry is the result, and those before it must still say
    // Running.
    for (int i = 0; i + 1 < progress.size(); ++i)
        EXPECT_EQ(progress[i].first, Running) << progress[i].second.toStdString();
    EXPECT_EQ(progress.last(), qMakePair(int(Success), QString("Stowed")));
    // Started on open: the client wrote nothing and kept its side open.
    const RecordedCall call = *sim->fake().lastCall(AutoStowPath);
    EXPECT_TRUE(call.requests.empty());
    EXPECT_FALSE(call.halfClosed);
    EXPECT_TRUE(waitUntil([&] { return model().autostow() == AS_Stowed && !model().stowpininholder(); }));

    // Mode changes are refused while stowed; the same call is repeated after unstowing and must
    // then succeed.
    const Core::Status busy = motion->setOpMode(El, AOM_Manual);
    EXPECT_EQ(busy.code(), ErrorNotAllowed);
    EXPECT_EQ(busy.message(), "The pedestal is stowed");

    // Emptied so that the count below covers the second run alone: one Running step and the
    // result.
    progress.clear();
    const Core::Status unstowed = motion->autoStow();
    EXPECT_EQ(unstowed.code(), Success);
    EXPECT_EQ(unstowed.message(), "Unstowed");
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress.first().first, Running);
    EXPECT_TRUE(waitUntil([&] { return model().autostow() == AS_Unstowed && model().stowpininholder(); }));
    EXPECT_FALSE(motion->setOpMode(El, AOM_Manual));
}

TEST_F(EndToEnd, ClientRefreshesTheAccessTokenBeforeItRunsOut)
{
    ControllerSimOptions options = defaultOptions();
    // Longer than the client's 1000 ms renewal margin, so the first token is not due at once, yet
    // short enough to watch it being replaced.
    options.accessTokenLifetime = std::chrono::milliseconds(2500);
    startSim(options);
    makeClient();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(logIn());

    const Auth::AccessToken first = auth->accessToken();
    EXPECT_EQ(first.notafter() - first.notbefore(), 3500); // valid from a second early
    // The client's 1000 ms check renews it once the controller's clock is
    // within 1000 ms of notAfter.
    ASSERT_TRUE(waitUntil([&] { return auth->accessToken().token() != first.token(); }, 15000));
    const Auth::AccessToken second = auth->accessToken();
    // Not renewed too early either (issued a second after its notBefore).
    EXPECT_GT(second.notbefore() + 1000, first.notafter() - 1000);
    EXPECT_GE(sim->accessTokensIssued(), 2);

    // Past the first token's end, calls still go through on the new one.
    ASSERT_TRUE(waitUntil([&] { return model().time() > first.notafter(); }));
    // Starts at -1 so that the 0 checked below must have been written by the call.
    double offset = -1;
    EXPECT_FALSE(motion->getOffset(El, offset));
    EXPECT_EQ(offset, 0);
}

// Starts the program and waits until it listens; its address, or nothing.
QString startProgram(QProcess &program, const QStringList &arguments, QString *output)
{
    // Error messages go to the same text as normal output, so a failed start can be explained in
    // the assertion message.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELTRANE_FAKE_CONTROLLER_PROGRAM), arguments);
    if (!program.waitForStarted())
        return QString();
    // Captures host and port together. The tests ask for port 0, so this line is the only place
    // where they learn the real port.
    const QRegularExpression listening("Listening on (127\\.0\\.0\\.1:\\d+)");
    QRegularExpressionMatch match;
    waitUntil([&] {
        *output += QString::fromUtf8(program.readAll());
        // Matched against all the text so far, because the line may arrive in pieces over several
        // reads.
        match = listening.match(*output);
        // An early exit ends the wait as well, so a program that fails to start does not cost the
        // full timeout.
        return match.hasMatch() || program.state() == QProcess::NotRunning;
    }, 30000); // making the certificates takes a while on a loaded machine
    // Empty when nothing matched, which callers take as a failed start.
    return match.captured(1);
}

// The program itself: certificates made on request, the client connects with
// the CA it wrote, and SIGTERM ends it cleanly. The password stays out of
// its output.
TEST_F(EndToEnd, ProgramServesTheClientAndStopsOnSigterm)
{
    // Declared before the process, so the directory outlives it: QProcess kills a program that is
    // still running when it is destroyed.
    QTemporaryDir tls;
    QProcess program;
    QString output;
    // The name ends at the first colon and the role starts after the last, so the password here is
    // "pa55:word" with its own colon.
    address = startProgram(program,
                           {"--listen", "127.0.0.1:0", "--tls-dir", tls.path(), "--make-certs",
                            "--user", "pilot:pa55:word:VIEW", "--channels", "2", "--rate", "20"},
                           &output);
    ASSERT_FALSE(address.isEmpty()) << output.toStdString();

    const QFile::Permissions keyPermissions = QFile(tls.filePath("server.key")).permissions();
    EXPECT_FALSE(keyPermissions.testFlag(QFile::ReadGroup) || keyPermissions.testFlag(QFile::ReadOther));
    // QFile::copy does not overwrite, so a file already there has to go first. The new one must be
    // in place before makeClient().
    QFile::remove(QDir(caDirectory.path()).filePath("ca.crt"));
    ASSERT_TRUE(QFile::copy(tls.filePath("ca.crt"), QDir(caDirectory.path()).filePath("ca.crt")));
    makeClient();
    ASSERT_TRUE(connect());
    // The right password less its last character must be refused.
    EXPECT_TRUE(auth->login("pilot", "pa55:wor"));
    ASSERT_TRUE(logIn("pilot", "pa55:word"));
    EXPECT_EQ(auth->accessToken().role(), Auth::USER_ROLE_VIEW);
    EXPECT_EQ(model().track().channels_size(), 2);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    // Collects what was printed up to the exit, so the checks below see the complete output.
    output += QString::fromUtf8(program.readAll());
    // A program ended by the signal itself would report CrashExit; a normal exit shows that it
    // handled SIGTERM.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Logged in \"pilot\" (VIEW)")) << output.toStdString();
    // This prefix is shared by the right password and the refused one, so a trace of either would
    // be found.
    EXPECT_FALSE(output.contains("pa55")) << output.toStdString();
    EXPECT_FALSE(output.contains(QString::fromStdString(auth->accessToken().token())));
}

// --refuse-reads: the program answers every read with the refusal, and the
// client still logs in and follows the statuses.
TEST_F(EndToEnd, ProgramRefusesEveryReadWhenAsked)
{
    QTemporaryDir tls;
    QProcess program;
    QString output;
    address = startProgram(program,
                           {"--listen", "127.0.0.1:0", "--tls-dir", tls.path(), "--make-certs",
                            "--user", "pilot:pa55:word:OPERATE", "--channels", "2", "--rate", "20",
                            "--refuse-reads", "11:Not available now"},
                           &output);
    ASSERT_FALSE(address.isEmpty()) << output.toStdString();
    // Nothing more is read from the program at this point, so this line must have been printed by
    // the time the address was.
    EXPECT_TRUE(output.contains("Refusing every read with code 11 \"Not available now\""))
        << output.toStdString();
    QFile::remove(QDir(caDirectory.path()).filePath("ca.crt"));
    ASSERT_TRUE(QFile::copy(tls.filePath("ca.crt"), QDir(caDirectory.path()).filePath("ca.crt")));
    makeClient();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(logIn("pilot", "pa55:word"));

    double offset = 7;
    const Core::Status read = motion->getOffset(Az, offset);
    // Code 11 from the command line reaches the caller as ErrorNotAllowed, with the text
    // unchanged.
    EXPECT_EQ(read.code(), ErrorNotAllowed);
    EXPECT_EQ(read.message(), QStringLiteral("Not available now"));
    EXPECT_FALSE(motion->setOffset(Az, 1.5)) << "commands are no reads";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

// The program killed outright (no GOAWAY, no goodbye) while the streams run:
// the client notices within the keepalive's 1 s + 5 s (and a poll), and
// connects again once the program is back on the same port.
TEST_F(EndToEnd, ProgramKilledIsReportedLostAndFoundAgain)
{
    QTemporaryDir tls;
    // Shared by both runs. --make-certs is given to the first one only: a second set of
    // certificates would no longer match the ca.crt the client has.
    const QStringList common = {"--tls-dir", tls.path(), "--user", "pilot:pa55:word:OPERATE",
                                "--channels", "2", "--rate", "20"};
    QProcess first;
    QString output;
    address = startProgram(first, QStringList{"--listen", "127.0.0.1:0", "--make-certs"} + common,
                           &output);
    ASSERT_FALSE(address.isEmpty()) << output.toStdString();
    QFile::remove(QDir(caDirectory.path()).filePath("ca.crt"));
    ASSERT_TRUE(QFile::copy(tls.filePath("ca.crt"), QDir(caDirectory.path()).filePath("ca.crt")));
    makeClient();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(logIn("pilot", "pa55:word"));

    // Attached after the connection is up, so the first "connected" is not part of the record.
    SignalJournal journal(appData->channel().data());

    const auto killedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }, 10000));
    // The keepalive accounts for 6 s and the remaining 1.5 s is slack for polling. The wait above
    // allows 10 s, so a slow detection fails here rather than there.
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, std::chrono::milliseconds(7500));
    EXPECT_EQ(journal.names(), (QStringList{"stopped", "disconnected"}));
    // waitForFinished() returns false for a process that has already ended, hence the check of the
    // state first.
    ASSERT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(5000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    // Back on the same port with the same certificates. Meanwhile another
    // process on this machine may hold the port for a moment (an outgoing
    // connection's local port): try again until it is free.
    QProcess second;
    QString secondOutput;
    QString again;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (again.isEmpty() && std::chrono::steady_clock::now() < giveUp) {
        // Cleared so that neither the match nor the failure message uses text from an earlier
        // attempt.
        secondOutput.clear();
        // Uses the complete address of the first run, since that is where the client keeps trying
        // to connect.
        again = startProgram(second, QStringList{"--listen", address} + common, &secondOutput);
        // The same QProcess can be started again only once the failed run has ended.
        if (again.isEmpty())
            second.waitForFinished(5000);
    }
    ASSERT_EQ(again, address) << secondOutput.toStdString();
    // No connectToHost() here: the client has to come back by itself.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }, 15000));
    EXPECT_EQ(journal.names(), (QStringList{"stopped", "disconnected", "connected"}));
    // The last time received from the first run. logIn() accepts that old status as well, so only
    // a later time proves that the new stream delivers.
    const qint64 before = model().time();
    // Tokens live in the program's memory and ended with the first process, so the client has to
    // log in again.
    ASSERT_TRUE(logIn("pilot", "pa55:word"));
    EXPECT_TRUE(waitUntil([&] { return model().time() > before; }));

    second.terminate();
    EXPECT_TRUE(second.waitForFinished(10000));
}

} // namespace
