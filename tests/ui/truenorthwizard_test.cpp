// The true-north wizard and its pages, offscreen against the fake controller.

#include "modalscript.h"
#include "services/servicetest.h"
#include "statusfixture.h"
#include "simclienttest.h"
#include "uitest.h"

#include "math/suntracker.h"
#include "rpc/statusclientservice.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "settings/settingsdialog.h"
#include "state/readouttext.h"
#include "ui/controlwindow.h"
#include "ui/logindialog.h"
#include "ui/truenorthpages.h"
#include "ui/truenorthwizard.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include "nv-auth.pb.h"
#include "nv-motion.pb.h"
#include "nv-system.pb.h"
#include "nv-track.pb.h"

#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace System = Veltrane::Norvastile::Proto::System;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

// The process runs one hour east of UTC (in 1970 too), with C formats.
const bool zoneFixed = [] {
    // A namespace-scope initializer runs before the tests do, so the zone is in place when they
    // format their first time. tzset() makes the C library take up the new TZ. The settings page
    // test relies on it: timestamp 0 has to read 1:00:00 AM.
    setenv("TZ", "Europe/Berlin", 1);
    setenv("LC_ALL", "C", 1);
    tzset();
    return true;
}();

// The fake controller is scripted by these paths and counts calls under them, so a test that
// scripts a method and later checks its calls must use the same string for both.
const std::string getOffsetPath = ClientTest::path("Motion", "GetOffset");
const std::string setOffsetPath = ClientTest::path("Motion", "SetOffset");
const std::string movePath = ClientTest::path("Motion", "MovePosition");
const std::string loadPath = ClientTest::path("Track", "LoadConfiguration");
const std::string rangePath = ClientTest::path("Track", "SetDynamicBwRange");
const std::string sunPath = ClientTest::path("System", "GetSunPosition");
const std::string locationPath = ClientTest::path("System", "GetLocation");
const std::string dateTimePath = ClientTest::path("System", "GetDateAndTime");
const std::string systemEventsPath = ClientTest::path("System", "GetEvents");
const std::string loginPath = ClientTest::path("Auth", "Login");
const std::string refreshPath = ClientTest::path("Auth", "RefreshAccessToken");

// The controller's log-in and its token check. A renewal gives a new access
// token, which the client renews again on every tick (its notBefore and
// notAfter are equal); any other call is taken only with the token given
// last. With refuseRefresh a renewal is refused: the token held stays the
// one taken.
class TokenCheck
{
public:
    // The handlers given to the fake capture the shared state and not this object, so they stay
    // valid if the fake still calls them after the TokenCheck is gone. Construct it after any
    // fake.reset(), since it works by scripting the fake.
    explicit TokenCheck(FakeController &fake) : m_state(std::make_shared<State>())
    {
        Auth::LoginReply login;
        *login.mutable_status() = statusReply(Success);
        login.mutable_token()->set_token("refresh");
        login.mutable_token()->set_username("op");
        // The log-in hands out just the refresh token. Until a renewal has followed it there is no
        // access token, and the call hook refuses other calls.
        fake.reply(loginPath, login);
        const std::shared_ptr<State> state = m_state;
        fake.onUnary<Auth::RefreshToken, Auth::AccessReply>(
            refreshPath, [state](const Auth::RefreshToken &, Auth::AccessReply *reply) {
                std::lock_guard<std::mutex> lock(state->mutex);
                // The refusal travels inside the reply while the gRPC status stays OK. It returns
                // before valid is touched, so the access token issued last is still accepted; the
                // tests of a lost log-in need that to see the bandwidth range go back.
                if (state->refuse) {
                    *reply->mutable_status() = statusReply(ErrorPermissionDenied, "Refresh token expired");
                    return grpc::Status::OK;
                }
                // The first renewal issues access-1, the second access-2, and from then on
                // access-1 is refused. A client that kept using an old token would show up in the
                // refused list.
                state->valid = "access-" + std::to_string(++state->issued);
                *reply->mutable_status() = statusReply(Success);
                reply->mutable_token()->set_token(state->valid);
                reply->mutable_token()->set_username("op");
                return grpc::Status::OK;
            });
        // Log-in and renewal pass without a check because they are the calls by which a token is
        // obtained. Other calls are sorted by token into taken or refused, whatever the scripted
        // reply to them says.
        fake.setCallHook([state](const RecordedCall &call) {
            if (call.method == loginPath || call.method == refreshPath)
                return grpc::Status::OK;
            std::lock_guard<std::mutex> lock(state->mutex);
            const std::optional<std::string> token = call.metadataValue("accesstoken");
            // A call without the token is treated like one with an outdated token: it is listed as
            // refused and fails with PERMISSION_DENIED.
            if (!token || *token != state->valid) {
                state->refused.push_back(call.method);
                return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "Access token missing or expired");
            }
            state->taken.push_back(call.method);
            return grpc::Status::OK;
        });
    }

    void refuseRefresh(bool refuse)
    {
        // The flag is read by the renewal handler under the same mutex, because the fake's
        // handlers and the test run on different threads.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->refuse = refuse;
    }

    // Calls of method the controller took, and those it refused for their token.
    int taken(const std::string &method) const { return count(m_state->taken, method); }
    int refused(const std::string &method) const { return count(m_state->refused, method); }

private:
    struct State
    {
        std::mutex mutex;
        bool refuse = false;
        int issued = 0;
        // Differs from every "access-N" token, so calls made before the first renewal are refused.
        std::string valid = "none issued";
        std::vector<std::string> taken;
        std::vector<std::string> refused;
    };

    int count(const std::vector<std::string> &calls, const std::string &method) const
    {
        // The caller passes the vector by reference without holding the lock; its elements are
        // first read here, under the lock, while handlers may still be adding calls.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return int(std::count(calls.begin(), calls.end(), method));
    }

    std::shared_ptr<State> m_state;
};

// A refused reply still carries the number it was given. A test can thereby show that the client
// goes by the status and does not use the number: offsetReply(3.0, ErrorNotSupported) must not be
// shown as 3.
Motion::GetOffsetReply offsetReply(double offset, StatusCode code = Success)
{
    Motion::GetOffsetReply reply;
    *reply.mutable_status() = statusReply(code, code == Success ? "" : "refused");
    reply.set_axis(Az);
    reply.set_offset(offset);
    return reply;
}

// The status is left unset, and the settings page test expects such a reply to count as a
// successful read. Tests that need a refusal set the status themselves.
System::GetLocationReply locationReply(double lat, double lon, double alt)
{
    System::GetLocationReply reply;
    reply.mutable_location()->set_lat(lat);
    reply.mutable_location()->set_lon(lon);
    reply.mutable_location()->set_alt(alt);
    return reply;
}

// As with the offset, the position is filled in even when the code is a refusal, and the message
// "refused" is what the tests later look for in reports and tooltips.
System::GetSunPositionReply sunReply(double az, double el, StatusCode code = Success)
{
    System::GetSunPositionReply reply;
    *reply.mutable_status() = statusReply(code, code == Success ? "" : "refused");
    reply.mutable_sun()->set_az(az);
    reply.mutable_sun()->set_el(el);
    return reply;
}

// The value labels of a page, in the order they were made.
QStringList valueTexts(const QWidget *page)
{
    // The search goes through the whole page and takes captions as well as values, so the tests
    // ask whether a text is contained or how often it occurs, not for the whole list.
    QStringList texts;
    for (const QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

const std::string statusPath = ClientTest::path("Status", "GetStatus");

// The controller's side of the offset: its azimuth offset (what GetOffset
// gives, what SetOffset changes and what its statuses show), the commanded
// azimuth and the axes' modes, and its status stream, one status at a time
// or paced at 100 Hz. A command is shown under the offset: a set moves the
// azimuth the controller shows by the old offset less the new one, the
// pedestal holding still. Callable from any thread.
class ScriptedController
{
public:
    explicit ScriptedController(FakeController &fake) : m_fake(fake), m_state(std::make_shared<State>()) {}
    // The pacing thread uses this object, and destroying a std::thread that is still joinable ends
    // the process, so it is stopped and joined before the members go.
    ~ScriptedController() { pace(false); }

    // Scripts the offset's calls and the streams (again after fake.reset()).
    void script()
    {
        const std::shared_ptr<State> state = m_state;
        m_fake.onUnary<Motion::GetOffsetRequest, Motion::GetOffsetReply>(
            getOffsetPath, [state](const Motion::GetOffsetRequest &, Motion::GetOffsetReply *reply) {
                std::lock_guard<std::mutex> lock(state->mutex);
                *reply->mutable_status() = statusReply(Success);
                reply->set_axis(Az);
                reply->set_offset(state->offset);
                return grpc::Status::OK;
            });
        m_fake.onUnary<Motion::SetOffsetRequest, StatusReply>(
            setOffsetPath, [state](const Motion::SetOffsetRequest &request, StatusReply *reply) {
                // The callback is copied under the lock and called without it. The one used below
                // calls pace(false), which waits for a thread that may itself be waiting for this
                // mutex in push(), and then push(), which takes the mutex; holding it here would
                // deadlock.
                std::function<void()> before;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    before = state->beforeSet;
                }
                if (before)
                    before();
                std::lock_guard<std::mutex> lock(state->mutex);
                // The command must be moved before the offset is overwritten, since it needs the
                // old one. With command 10 and offset 1, setting 6 gives 10 + 1 - 6 = 5, so
                // command plus offset stays 11.
                state->command += state->offset - request.offset();
                state->offset = request.offset();
                *reply = statusReply(Success);
                return grpc::Status::OK;
            });
        for (const char *service : {"Motion", "Track", "Auth", "System"})
            m_fake.eventStream(ClientTest::path(service, "GetEvents"));
        m_fake.eventStream(statusPath);
    }

    // Changes just what the next status will say. The client learns nothing of it until push() or
    // the pacing thread sends one.
    void set(AxisOpMode az, AxisOpMode el, double command)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->modes[Az] = az;
        m_state->modes[El] = el;
        m_state->command = command;
    }
    // Unlike a SetOffset call this leaves the command as it is and sends no status. Between this
    // and the next push the client holds a status made under the former offset, a state some tests
    // set up on purpose.
    void setOffset(double offset)
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->offset = offset;
    }
    double offset() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->offset;
    }
    // Runs on gRPC's thread when a SetOffset comes, before it takes effect.
    void beforeSet(std::function<void()> before)
    {
        // An empty function or nullptr removes the callback. Remove it before the locals it
        // captures go out of scope, as a later SetOffset would run it again.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->beforeSet = std::move(before);
    }

    // Pushes the controller's status now, stamped with its clock (this
    // machine's, later than every status before and than notBefore); its
    // time, 0 when no status stream was open.
    qint64 push(qint64 notBefore = 0)
    {
        // The lock covers both stamping and sending. When the test and the pacing thread push at
        // once, the statuses therefore leave in the order of their times.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return pushLocked(notBefore);
    }

    // Statuses at 100 Hz (on) or none but push()'s (off).
    void pace(bool on)
    {
        if (!on) {
            // The flag is cleared first so that the loop ends, then the thread is joined. On
            // return no paced status can follow, so a caller may push one more and know it is the
            // last. The pacing thread must not call this itself, as it would wait for its own end.
            m_pacing = false;
            if (m_pacer.joinable())
                m_pacer.join();
            return;
        }
        // exchange() makes a second pace(true) do nothing. Without it a new thread would be
        // assigned over a running one, which ends the process.
        if (m_pacing.exchange(true))
            return;
        m_pacer = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (m_pacing) {
                push();
                // The next time is counted from the schedule and not from the end of the push, so
                // the time spent pushing does not add up: statuses are due at 10, 20 and 30 ms.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        double offset = 0.0;
        double command = 0.0;
        // Indexed by the axis value itself, so Az and El have to be 0 and 1.
        AxisOpMode modes[2] = {AOM_Manual, AOM_Manual};
        qint64 time = 0;
        std::function<void()> beforeSet;
    };

    qint64 pushLocked(qint64 notBefore)
    {
        StatusProto::Status status;
        // Times rise strictly even within one millisecond. If the clock reads 1000 and the last
        // status had 1000, this one gets 1001; a notBefore of 1005 raises it to 1005. The tests
        // need that order to tell a status made after a set from one made before it.
        m_state->time = std::max({QDateTime::currentMSecsSinceEpoch(), m_state->time + 1, notBefore});
        status.set_time(m_state->time);
        // The entries are added in the order Az, El, so an entry's index equals its axis. The two
        // lines after the loop rely on this, as do the tests that read axis(0) as the azimuth.
        for (Axis axis : {Az, El}) {
            StatusProto::AxisStatus *entry = status.add_axis();
            entry->set_axis(axis);
            entry->set_modeactive(m_state->modes[axis]);
        }
        status.mutable_axis(Az)->set_positioncommand(m_state->command);
        status.mutable_axis(Az)->set_positionoffset(m_state->offset);
        // Zero tells the caller that no stream took the status, so there is nothing to wait for.
        // The time has still advanced.
        return m_fake.push(statusPath, status) > 0 ? m_state->time : 0;
    }

    FakeController &m_fake;
    std::shared_ptr<State> m_state;
    std::atomic<bool> m_pacing{false};
    std::thread m_pacer;
};

class TrueNorthTest : public ClientTest
{
protected:
    // The order matters: the fake is scripted before the client connects, the streams are open
    // before a status is pushed through them, and the status with both axes in Manual comes last.
    // Each test so starts from a connected client that already holds a controller status.
    TrueNorthTest()
    {
        addService<StatusClientService>();
        motion = addService<MotionClientService>();
        system = addService<SystemClientService>();
        track = addService<TrackClientService>();
        auth = addService<AuthClientService>();
        scriptController();
        EXPECT_TRUE(connectAndWait());
        startStreams();
        setModes(AOM_Manual, AOM_Manual);
    }

    ~TrueNorthTest() override
    {
        // The paced statuses stop first, then the wizard goes while the services and the client
        // state it was built on still exist, and the streams end last.
        controller.pace(false);
        wizard.reset();
        appData->channel()->stopAsyncStreams();
    }

    // The controller's answers the tests start from.
    void scriptController()
    {
        // These are plain successes which a test may replace afterwards with a refusal or other
        // values. Since fake.reset() drops scripts, tests that reset the fake and need these
        // answers call this again before their own script.
        for (const std::string &path : {movePath, loadPath, rangePath})
            fake.reply(path, statusReply(Success));
        fake.reply(sunPath, sunReply(0.0, 0.0));
        controller.script();
    }

    // The streams restarted, as after a log-in, and open at the controller.
    void startStreams()
    {
        const std::string paths[] = {statusPath, systemEventsPath};
        // The counts are taken before the restart, so calls[i] + 1 can be reached just by a call
        // that came after it. Without the wait a test's next push could go to a stream that is
        // about to close.
        int calls[2] = {fake.callCount(paths[0]), fake.callCount(paths[1])};
        appData->channel()->restartAsyncStreams();
        // The new calls arrived: until then the old ones are the newest.
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(fake.waitForCall(paths[i], calls[i] + 1) && fake.waitForNewestStreamOnly(paths[i]));
    }

    // The controller's next status, through the status stream; returns
    // when the status model has it.
    void setModes(AxisOpMode az, AxisOpMode el, double azCommand = 0.0)
    {
        // Ends only once the model holds the status, so a test may click or compare directly
        // afterwards. It needs an open status stream, which it waits for, and leaves the offset as
        // it was set last.
        controller.set(az, el, azCommand);
        EXPECT_TRUE(fake.waitForOpenStreams(statusPath, 1));
        // Later than the client reckons the controller's clock: in the
        // same millisecond as a set, a status would not be after it.
        const qint64 time = controller.push(appData->statusModel()->controllerTimeNow() + 1);
        EXPECT_NE(time, 0);
        // The comparison is "at least", because with pacing on a later status may already have
        // replaced this one.
        EXPECT_TRUE(waitUntil([&] { return appData->statusModel()->status().time() >= time; }));
    }

    // The controller announces the sun; true once the pages show azimuth.
    bool announceSun(double az, double el, const QString &shownAz)
    {
        // Sends the event through the system stream and waits until both sun pages show the text
        // given, such as "5.000 °" for 5.0. Without a wizard, or when the push did not reach
        // exactly one stream, the result is false.
        System::Event event;
        event.set_type(System::Event::SunPositionChanged);
        event.mutable_sun()->set_az(az);
        event.mutable_sun()->set_el(el);
        if (fake.push(systemEventsPath, event) != 1)
            return false;
        return waitUntil([&] {
            for (int id : {TrueNorthWizard::Page_FindSun, TrueNorthWizard::Page_TrackSun}) {
                if (!wizard || !valueTexts(wizard->page(id)).contains(shownAz))
                    return false;
            }
            return true;
        });
    }

    TrueNorthWizard &open()
    {
        // The new wizard is constructed before reset() deletes the old one, so in a test that
        // opens several both exist for a moment.
        wizard.reset(new TrueNorthWizard(appData, nullptr));
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return *wizard;
    }

    // Opens the wizard and walks with Next to page id by the method's path.
    QWizardPage *walkTo(const char *method, int id)
    {
        // The method is chosen on the second page before the loop starts, because the path that
        // nextId() gives depends on it. Each Next on the way has to succeed, so script a refused
        // step after the walk, as the refused narrowing test does.
        TrueNorthWizard &w = open();
        w.next();
        buttonWithText(w.page(TrueNorthWizard::Page_Method), QString::fromLatin1(method))->click();
        // The end of the path stops the loop as well, so a page that is not on the method's path
        // fails the expectation below and does not loop forever.
        while (w.currentId() != id && w.nextId() != -1)
            w.next();
        EXPECT_EQ(w.currentId(), id);
        return w.currentPage();
    }

    void click(int page, const char *buttonText)
    {
        buttonWithText(wizard->page(page), QString::fromUtf8(buttonText))->click();
    }

    // Returns the offsets in the order the controller received them, so tests can compare the
    // whole history and notice an extra set. A set for an axis other than azimuth fails here.
    std::vector<double> offsetsSet() const
    {
        std::vector<double> offsets;
        for (const auto &request : fake.requests<Motion::SetOffsetRequest>(setOffsetPath)) {
            EXPECT_EQ(request.axis(), Az);
            offsets.push_back(request.offset());
        }
        return offsets;
    }

    // Logs "op" in as the login dialog does.
    void logIn()
    {
        // Both steps are needed: the log-in yields the refresh token, the renewal the access token
        // that later calls carry. An assertion that fails only leaves this function, so callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(auth->login(QStringLiteral("op"), QStringLiteral("pw")));
        ASSERT_FALSE(auth->refreshAccessToken());
    }

    // The controller refuses to renew the log-in; the login dialog that the
    // client asks for then, opened as the main window opens it, is answered.
    void loseTheLogIn(TokenCheck &tokens, const std::function<void(LoginDialog *)> &answer)
    {
        // A QPointer, because the dialog deletes itself after it finishes and the variable must
        // not be left dangling.
        QPointer<LoginDialog> login;
        const QMetaObject::Connection required =
            QObject::connect(auth.data(), &AuthClientService::loginRequired, [&] {
                login = new LoginDialog(appData);
                QObject::connect(login.data(), &QDialog::finished, login.data(), &QObject::deleteLater);
                // Accepting the dialog restarts the streams. Leaving this out would leave the
                // client logged in again but with the streams of the former log-in.
                QObject::connect(login.data(), &QDialog::accepted, appData->channel().data(),
                                 &ClientChannel::restartAsyncStreams);
                login->show();
            });
        // The client renews on every tick, so the refusal is met soon without further action, and
        // waiting for the dialog is enough.
        tokens.refuseRefresh(true);
        const bool asked = waitUntil([&] { return !login.isNull(); });
        // Disconnected before anything can return, since the lambda refers to the local variable
        // and would open another dialog on a further signal. The assertion comes after this and
        // after the refusal is lifted, so a failure leaves neither behind.
        QObject::disconnect(required);
        // Renewal has to work again before the dialog is answered, or the new log-in could not get
        // its access token.
        tokens.refuseRefresh(false);
        ASSERT_TRUE(asked);
        answer(login.data());
    }

    // Logged in as "op" under tokens, the wizard tracking the sun.
    void trackTheSun(const TokenCheck &tokens)
    {
        // The log-in comes before the restart of the streams, because the token check refuses a
        // stream call that lacks a valid access token.
        ASSERT_NO_FATAL_FAILURE(logIn());
        startStreams();
        setModes(AOM_Manual, AOM_Manual);
        walkTo("Sun", TrueNorthWizard::Page_TrackSun);
        // Entering the tracking page has narrowed the range once. Tests that go on from here count
        // from this one call.
        ASSERT_EQ(tokens.taken(rangePath), 1);
    }

    // The login dialog answered by "op" again.
    static void logInAgain(LoginDialog *login)
    {
        // The name is the one logIn() used, so the client sees the same user return, which is the
        // case the tests compare with a cancelled log-in.
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("username")), QStringLiteral("op"));
        QTest::keyClicks(login->findChild<QLineEdit *>(QStringLiteral("password")), QStringLiteral("pw"));
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    }

    static void cancel(LoginDialog *login)
    {
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    }

    QSharedPointer<MotionClientService> motion;
    QSharedPointer<SystemClientService> system;
    QSharedPointer<TrackClientService> track;
    QSharedPointer<AuthClientService> auth;
    ScriptedController controller{fake};
    // Declared last so that it is destroyed first, before the controller and the services.
    std::unique_ptr<TrueNorthWizard> wizard;
};

} // namespace

TEST_F(TrueNorthTest, EachMethodWalksItsPagesAndEveryEndReloadsTheBandwidthRange)
{
    struct Case
    {
        const char *method;
        QList<int> pages;
        bool finish; // else Cancel
    } cases[] = {
        {"Sun", {0, 1, 2, 3, 4, 6, 7, 10}, true},
        {"Boresight", {0, 1, 3, 4, 8, 9, 10}, false},
        {"Landmark", {0, 1, 4, 5, 10}, true},
        {"Landmark", {0, 1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << (c.finish ? " finished" : " cancelled"));
        // Clears the call counts too, so that exactly one load can be expected in each round.
        fake.reset();
        for (const std::string &path : {loadPath, rangePath, movePath})
            fake.reply(path, statusReply(Success));
        TrueNorthWizard &w = open();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("True North Wizard"));
        EXPECT_EQ(w.wizardStyle(), QWizard::ModernStyle);
        QList<int> visited{w.currentId()};
        w.next();
        visited << w.currentId();
        EXPECT_TRUE(w.field("method.sun").toBool()); // the default
        buttonWithText(w.currentPage(), QString::fromLatin1(c.method))->click();
        // Goes just as far as the case lists pages. The second Landmark case therefore cancels on
        // the method page and the Boresight case on the last page, so Cancel is checked early and
        // late.
        while (c.pages.size() > visited.size()) {
            w.next();
            visited << w.currentId();
        }
        EXPECT_EQ(visited, c.pages);
        // The spy watches the signal that belongs to the button pressed: accepted for Finish,
        // rejected for Cancel. It must be in place before the click, which emits the signal at
        // once.
        QSignalSpy done(&w, c.finish ? &QDialog::accepted : &QDialog::rejected);
        w.button(c.finish ? QWizard::FinishButton : QWizard::CancelButton)->click();
        EXPECT_EQ(done.count(), 1);
        // One load is expected however far the wizard got, even where the sun tracking page that
        // narrows the range was never entered.
        ASSERT_EQ(fake.callCount(loadPath), 1);
        const auto load = fake.lastRequest<Track::LoadConfigurationRequest>(loadPath);
        EXPECT_EQ(load.channel(), -1);
        ASSERT_EQ(load.items_size(), 1);
        EXPECT_EQ(load.items(0), Track::CI_DynamicBwRange);
    }
}

TEST_F(TrueNorthTest, ALostLinkClosesTheWizardWithoutCallingTheController)
{
    TrueNorthWizard &w = open();
    QSignalSpy rejected(&w, &QDialog::rejected);
    fake.stop();
    // The signal may already have come while the fake was stopping. wait() looks for a new one and
    // would then time out, so the count is checked as well.
    ASSERT_TRUE(rejected.wait(10000) || rejected.count() == 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(fake.callCount(loadPath), 0);
}

TEST_F(TrueNorthTest, TheOffsetMakesTheCommandedAzimuthTheReference)
{
    struct Case
    {
        // The expected value is command + offset - reference, brought into the range from -180 up
        // to but not including 180. For the first case 10 + 2 - 200 = -188, which becomes 172; for
        // the last -0.5 - 359.5 = -360, which becomes 0.
        double command, offset, reference, expected;
    } cases[] = {
        {10.0, 2.0, 200.0, 172.0},
        {180.0, 0.0, 0.0, -180.0},  // the upper end wraps
        {0.0, 0.0, 180.0, -180.0},  // the lower end stays
        {360.0, 180.0, 0.0, -180.0}, // 540
        {-0.5, 0.0, 359.5, 0.0},
    };
    QWizardPage *page = walkTo("Landmark", TrueNorthWizard::Page_KnownLocation);
    auto *landmark = page->findChildren<QDoubleSpinBox *>().value(0);
    ASSERT_NE(landmark, nullptr);
    EXPECT_EQ(landmark->minimum(), 0.0);
    EXPECT_EQ(landmark->maximum(), 359.999);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " + " << c.offset << " - " << c.reference);
        // A status under the offset set last, then the case's offset.
        setModes(AOM_Manual, AOM_Manual, c.command);
        // The status just sent shows the offset set in the round before, which opens the button
        // again. Only then is the offset exchanged, and the second status shows it, so command and
        // offset agree when the button is clicked.
        controller.setOffset(c.offset);
        setModes(AOM_Manual, AOM_Manual, c.command);
        landmark->setValue(c.reference);
        const int before = fake.callCount(setOffsetPath);
        click(TrueNorthWizard::Page_KnownLocation, "Set Current Position as Landmark Position");
        // Without this check a click that sent nothing would go unnoticed whenever the offset of
        // the round before happened to fit.
        ASSERT_EQ(fake.callCount(setOffsetPath), before + 1);
        EXPECT_DOUBLE_EQ(offsetsSet().back(), c.expected);
    }
}

TEST_F(TrueNorthTest, BoresightOffsetsWrapIntoHalfACircle)
{
    QWizardPage *page = walkTo("Boresight", TrueNorthWizard::Page_FindBoresight);
    auto boxes = page->findChildren<QDoubleSpinBox *>();
    // The test depends on the order in which the boxes are made: index 0 is the elevation and
    // index 1 the azimuth of the boresight.
    ASSERT_EQ(boxes.size(), 4);
    QDoubleSpinBox *boresightAz = boxes[1];
    boresightAz->setValue(350.0);
    // With no offset the results are 349 - 350 = -1 and -10 - 350 = -360, which wraps to 0.
    for (auto [command, expected] : {std::make_pair(349.0, -1.0), std::make_pair(-10.0, 0.0)}) {
        // A status under the offset set last, then one under no offset.
        setModes(AOM_Manual, AOM_Manual, command);
        controller.setOffset(0.0);
        setModes(AOM_Manual, AOM_Manual, command);
        click(TrueNorthWizard::Page_FindBoresight, "Set Current Position as Boresight Position");
        ASSERT_FALSE(offsetsSet().empty());
        EXPECT_DOUBLE_EQ(offsetsSet().back(), expected) << command;
    }
}

namespace {

const QString OffsetHeader = QStringLiteral("Failed to set true north offset. The following errors occurred: <br>");
const QString SunHeader = QStringLiteral("Failed to move to the sun. The following errors occurred: <br>");

} // namespace

TEST_F(TrueNorthTest, FailedReadsWriteNothingAndAreReportedAsIsARefusedSet)
{
    // Each case breaks one or more of the calls behind the set button and states how many sets may
    // then reach the controller. Failed reads must stop before the set; a refused set has been
    // sent, so it counts as one.
    struct Case
    {
        const char *name;
        const char *method; // the page: the method's find page
        std::function<void()> script;
        int sets;          // SetOffset calls made
        const char *lines; // the report; null: none
    } cases[] = {
        {"offset refused", "Landmark", [&] { fake.reply(getOffsetPath, offsetReply(1.0, ErrorNotSupported)); }, 0,
         "Offset - refused"},
        {"offset unreachable", "Boresight",
         [&] { fake.fail(getOffsetPath, grpc::StatusCode::UNAVAILABLE, "link down"); }, 0, "Offset - link down"},
        {"sun refused", "Sun", [&] { fake.reply(sunPath, sunReply(5.0, 20.0, ErrorNotSupported)); }, 0,
         "Sun Position - refused"},
        {"sun unreadable", "Sun",
         [&] { fake.fail(sunPath, grpc::StatusCode::PERMISSION_DENIED, "Access token missing or expired"); }, 0,
         "Sun Position - Permission Denied!"},
        {"both unreadable", "Sun",
         [&] {
             // With both reads failing the report has a line for each, offset first, so the second
             // read is made even though the first has failed.
             fake.fail(getOffsetPath, grpc::StatusCode::UNAVAILABLE, "link down");
             fake.fail(sunPath, grpc::StatusCode::UNAVAILABLE, "link down");
         },
         0, "Offset - link down<br/>Sun Position - link down"},
        {"offset not known", "Landmark",
         [&] { fake.reply(getOffsetPath, offsetReply(std::numeric_limits<double>::infinity())); }, 0,
         "Offset - not known"},
        {"sun not known", "Sun", [&] { fake.reply(sunPath, sunReply(1e300, 20.0)); }, 0, "Sun Position - not known"},
        {"set refused", "Landmark",
         [&] { fake.reply(setOffsetPath, statusReply(ErrorNotInLimits, "Offset out of limits")); }, 1,
         "Set Offset - Offset out of limits"},
        {"set and reads good", "Sun", [] {}, 1, nullptr},
    };
    const std::map<std::string, std::pair<int, const char *>> pages = {
        {"Landmark", {TrueNorthWizard::Page_KnownLocation, "Set Current Position as Landmark Position"}},
        {"Boresight", {TrueNorthWizard::Page_FindBoresight, "Set Current Position as Boresight Position"}},
        {"Sun", {TrueNorthWizard::Page_FindSun, "Set Current Position as Sun Position"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        scriptController();
        controller.setOffset(1.0);
        // The good answers are scripted first and the case's own script last, so that it overrides
        // just what it is about.
        fake.reply(sunPath, sunReply(5.0, 20.0));
        c.script();
        const auto page = pages.at(c.method);
        walkTo(c.method, page.first);
        // Gives a status made under offset 1 with command 10, which the set needs. In the case
        // where everything succeeds the set therefore has command, offset and sun to compute with.
        setModes(AOM_Manual, AOM_Manual, 10.0);
        if (page.first == TrueNorthWizard::Page_FindSun) {
            // The button on the sun page is disabled until a sun position is known. The announced
            // sun is good even in the cases where the read fails, so those show that the press
            // reads the position again and does not rely on the one displayed.
            ASSERT_TRUE(announceSun(5.0, 20.0, QStringLiteral("5.000 °")));
        }

        const ErrorReport report = closingErrorDialog([&] { click(page.first, page.second); });
        EXPECT_EQ(fake.callCount(setOffsetPath), c.sets);
        // A null text means that no dialog may appear, so the case that succeeds also checks that
        // nothing is reported.
        EXPECT_EQ(report.seen, c.lines != nullptr);
        if (c.lines) {
            EXPECT_EQ(report.title, QStringLiteral("Error Occurred"));
            EXPECT_EQ(report.header, OffsetHeader);
            EXPECT_EQ(report.lines, QString::fromUtf8(c.lines));
        }
    }
}

TEST_F(TrueNorthTest, OneSetPerStatus)
{
    QWizardPage *page = walkTo("Landmark", TrueNorthWizard::Page_KnownLocation);
    auto *landmark = page->findChildren<QDoubleSpinBox *>().value(0);
    // The landmark at 7 with command 10 and offset 0 gives the offset 10 + 0 - 7 = 3.
    landmark->setValue(7.0);
    setModes(AOM_Manual, AOM_Manual, 10.0);
    QPointer<QAbstractButton> set = buttonWithText(page, QStringLiteral("Set Current Position as Landmark Position"));
    ASSERT_TRUE(set && set->isEnabled());

    // A double click as the window system delivers it: the second press
    // finds the button disabled.
    QTest::mouseClick(set, Qt::LeftButton);
    QTest::mouseDClick(set, Qt::LeftButton);
    QTest::mouseRelease(set, Qt::LeftButton);
    EXPECT_EQ(offsetsSet(), std::vector<double>({3.0}));
    EXPECT_FALSE(set->isEnabled());
    // Nor does the page's action go again.
    QMetaObject::invokeMethod(page, "setOffset");
    // Calling the slot directly passes by the disabled button, so the page itself has to refuse
    // the second set.
    EXPECT_EQ(fake.callCount(setOffsetPath), 1);

    // The next status: it shows the offset set, the command under it 7.
    setModes(AOM_Manual, AOM_Manual, 7.0);
    EXPECT_TRUE(set->isEnabled());
    set->click();
    // The second set computes 7 + 3 - 7 = 3. The same value twice shows that repeating the set
    // after a fresh status does not shift the offset further.
    EXPECT_EQ(offsetsSet(), std::vector<double>({3.0, 3.0}));

    // The gate is the controller's, not the page's: the other pages wait too,
    // here for a status stamped after the set (the offset stayed 3).
    wizard->back();
    wizard->back();
    buttonWithText(wizard->page(TrueNorthWizard::Page_Method), QStringLiteral("Boresight"))->click();
    while (wizard->currentId() != TrueNorthWizard::Page_FindBoresight)
        wizard->next();
    EXPECT_FALSE(buttonWithText(wizard->currentPage(), QStringLiteral("Set Current Position as Boresight Position"))
                     ->isEnabled());
    // Command, modes and offset equal those of the status before; it is the later time alone that
    // opens the button.
    setModes(AOM_Manual, AOM_Manual, 7.0);
    EXPECT_TRUE(buttonWithText(wizard->currentPage(), QStringLiteral("Set Current Position as Boresight Position"))
                    ->isEnabled());
}

// The sun stands at azimuth 5, the offset is 1 and the antenna is commanded
// to 10: the set makes the offset 6, and the command then reads 5. A second
// set computed from a status of before the first would make it 11 (10 + 6
// - 5), a correction applied twice. The controller sends 100 statuses a
// second; they reach the GUI thread in batches, those of the set's calls
// after the set's own return.
TEST_F(TrueNorthTest, AStatusMadeBeforeTheSetNeverOpensItAgain)
{
    fake.reply(sunPath, sunReply(5.0, 20.0));
    controller.setOffset(1.0);
    setModes(AOM_Manual, AOM_Manual, 10.0);
    QWizardPage *page = walkTo("Sun", TrueNorthWizard::Page_FindSun);
    ASSERT_TRUE(announceSun(5.0, 20.0, QStringLiteral("5.000 °")));
    const QString text = QStringLiteral("Set Current Position as Sun Position");
    // Presses with the mouse, so a disabled button takes nothing, and closes an error dialog if
    // one appears. The report's seen flag tells which happened.
    const auto press = [&] {
        return closingErrorDialog([&] { QTest::mouseClick(buttonWithText(page, text), Qt::LeftButton); });
    };
    const auto model = appData->statusModel();
    controller.pace(true);
    ASSERT_TRUE(waitUntil([&] { return buttonWithText(page, text)->isEnabled(); }));

    // Pressed as a batch is shown: the statuses that come during the set's
    // calls are held for the next batch, which is handed over after the
    // set's return. They stop as the set comes in, the last of them made
    // before it took effect.
    std::atomic<qint64> lastBefore{0};
    // Pacing ends before the last push, so no paced status can come after the one whose time is
    // kept. Both happen before the set takes effect, so this status still shows offset 1 and
    // command 10.
    controller.beforeSet([&] {
        controller.pace(false);
        lastBefore = controller.push();
    });
    bool pressed = false;
    QMetaObject::Connection asShown;
    // The connection is declared before it is assigned so that the lambda can reach it. It
    // disconnects itself first, because the statuses that follow would otherwise press the button
    // again.
    asShown = QObject::connect(model.data(), &StatusModel::statusReceived, page, [&] {
        QObject::disconnect(asShown);
        EXPECT_FALSE(press().seen);
        pressed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return pressed; }));
    // Later presses must not stop the pacing again, and the callback refers to local variables.
    controller.beforeSet(nullptr);
    ASSERT_EQ(offsetsSet(), std::vector<double>({6.0}));
    ASSERT_NE(lastBefore.load(), 0);
    // The test waits until the model holds exactly the last status made before the set. Its
    // command is still 10, so the button stays disabled because of the status's time, not because
    // the status is absent.
    ASSERT_TRUE(waitUntil([&] { return model->status().time() == lastBefore.load(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->status().axis(0).positioncommand(), 10.0);
    EXPECT_FALSE(buttonWithText(page, text)->isEnabled());
    // The mouse and the direct call of the slot are both tried. Neither may report an error, since
    // nothing was attempted, and the list of sets stays at one.
    EXPECT_FALSE(press().seen);
    EXPECT_FALSE(closingErrorDialog([&] { QMetaObject::invokeMethod(page, "setOffset"); }).seen);
    EXPECT_EQ(offsetsSet(), std::vector<double>({6.0}));

    // Statuses made after the set: the command reads 5 under the offset 6.
    controller.pace(true);
    ASSERT_TRUE(waitUntil([&] { return buttonWithText(page, text)->isEnabled(); }));
    EXPECT_EQ(model->status().axis(0).positionoffset(), 6.0);
    EXPECT_EQ(model->status().axis(0).positioncommand(), 5.0);
    EXPECT_FALSE(press().seen);
    // Computed from the new status: 5 + 6 - 5 = 6, the same offset once more and not 11.
    EXPECT_EQ(offsetsSet(), std::vector<double>({6.0, 6.0}));
    controller.pace(false);

    // A stream restart: the model's default status (command 0) opens
    // nothing; the controller's next status does.
    setModes(AOM_Manual, AOM_Manual, 5.0);
    ASSERT_TRUE(buttonWithText(page, text)->isEnabled());
    // Restarting the streams resets the model. Waiting for hasControllerStatus() to turn false
    // makes sure that the checks below meet the default status and not the last one received.
    startStreams();
    ASSERT_TRUE(waitUntil([&] { return !model->hasControllerStatus(); }));
    EXPECT_FALSE(buttonWithText(page, text)->isEnabled());
    EXPECT_FALSE(closingErrorDialog([&] { QMetaObject::invokeMethod(page, "setOffset"); }).seen);
    EXPECT_EQ(fake.callCount(setOffsetPath), 2); // not 0 + 6 - 5 = 1
    setModes(AOM_Manual, AOM_Manual, 5.0);
    EXPECT_TRUE(buttonWithText(page, text)->isEnabled());
    EXPECT_FALSE(press().seen);
    // The third set again gives 5 + 6 - 5 = 6, from the first status after the restart.
    EXPECT_EQ(offsetsSet(), std::vector<double>({6.0, 6.0, 6.0}));
}

// The offset changed since the latest status (another client set it, or the
// status was made before a set): its command is not one under the offset
// in force, and nothing is computed from it.
TEST_F(TrueNorthTest, ACommandUnderAnotherOffsetSetsNothing)
{
    QWizardPage *page = walkTo("Landmark", TrueNorthWizard::Page_KnownLocation);
    page->findChildren<QDoubleSpinBox *>().value(0)->setValue(7.0);
    controller.setOffset(1.0);
    setModes(AOM_Manual, AOM_Manual, 10.0);
    // The controller now has offset 4 while the client's latest status still shows offset 1 with
    // command 10. No set was made by this client, so the button stays enabled, and it is the press
    // that has to find the mismatch when it reads the offset.
    controller.setOffset(4.0);
    const QString text = QStringLiteral("Set Current Position as Landmark Position");
    ASSERT_TRUE(buttonWithText(page, text)->isEnabled());
    const ErrorReport report = closingErrorDialog([&] { buttonWithText(page, text)->click(); });
    EXPECT_EQ(fake.callCount(setOffsetPath), 0); // not 10 + 4 - 7 = 7
    EXPECT_TRUE(report.seen);
    EXPECT_EQ(report.lines, QStringLiteral("Azimuth Command - not known with the offset in force"));

    // A status under the offset in force: its command, 7.
    setModes(AOM_Manual, AOM_Manual, 7.0);
    // Now status and controller agree on offset 4, and the set gives 7 + 4 - 7 = 4.
    EXPECT_FALSE(closingErrorDialog([&] { buttonWithText(page, text)->click(); }).seen);
    EXPECT_EQ(offsetsSet(), std::vector<double>({4.0}));
}

TEST_F(TrueNorthTest, FinishShowsTheControllersOffset)
{
    // The page is taken from the wizard and initialized directly below, without walking to it, so
    // each case depends on nothing but the offset read it scripts.
    auto *finish = qobject_cast<FinishPage *>(open().page(TrueNorthWizard::Page_Finish));
    ASSERT_NE(finish, nullptr);
    const struct
    {
        const char *name;
        std::function<void()> script;
        QString text;
    } cases[] = {
        {"negative", [&] { fake.reply(getOffsetPath, offsetReply(-0.5)); },
         QStringLiteral("True North Offset is <b>-0.500 °</b>.")},
        {"positive", [&] { fake.reply(getOffsetPath, offsetReply(12.25)); },
         QStringLiteral("True North Offset is <b>12.250 °</b>.")},
        {"rounding to zero", [&] { fake.reply(getOffsetPath, offsetReply(-0.0004)); },
         QStringLiteral("True North Offset is <b>0.000 °</b>.")},
        {"not known", [&] { fake.reply(getOffsetPath, offsetReply(1e300)); },
         QStringLiteral("True North Offset is <b>--.--</b>.")},
        {"refused", [&] { fake.reply(getOffsetPath, offsetReply(3.0, ErrorNotSupported)); },
         QStringLiteral("True North Offset could not be read.")},
        {"unreachable", [&] { fake.fail(getOffsetPath, grpc::StatusCode::PERMISSION_DENIED, "refused"); },
         QStringLiteral("True North Offset could not be read.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        // Reads the offset anew for each case, on the same page object. A text, tooltip or
        // disabled state left from the case before would therefore fail the next one.
        finish->initializePage();
        EXPECT_TRUE(valueTexts(finish).contains(c.text)) << valueTexts(finish).join(" | ").toStdString();
        // An offset that could not be read is disabled and says why.
        const QLabel *result = nullptr;
        for (const QLabel *label : finish->findChildren<QLabel *>()) {
            if (label->text() == c.text)
                result = label;
        }
        ASSERT_NE(result, nullptr);
        // The bold mark tells the two kinds of text apart. A number that cannot be shown, as with
        // 1e300, still counts as read: it appears as --.-- on an enabled label without a tooltip.
        // A refused or failed call disables the label.
        const bool read = c.text.contains(QStringLiteral("<b>"));
        EXPECT_EQ(result->isEnabled(), read);
        if (read)
            EXPECT_TRUE(result->toolTip().isEmpty()) << result->toolTip().toStdString();
        else if (QLatin1String(c.name) == QLatin1String("refused"))
            EXPECT_EQ(result->toolTip(), FormState::unreadToolTip(QStringLiteral("refused")));
        else
            EXPECT_TRUE(result->toolTip().startsWith(FormState::unreadToolTip(QString())))
                << result->toolTip().toStdString();
    }
}

TEST_F(TrueNorthTest, ManualPageWaitsForBothAxesInManual)
{
    setModes(AOM_Manual, AOM_Standby);
    TrueNorthWizard &w = open();
    w.next();
    buttonWithText(w.currentPage(), QStringLiteral("Landmark"))->click();
    w.next();
    ASSERT_EQ(w.currentId(), TrueNorthWizard::Page_Manual);
    QAbstractButton *next = w.button(QWizard::NextButton);
    // Counts the signal that makes the wizard look at the page again, so the steps below can tell
    // a real change from a repeated mode.
    QSignalSpy changes(w.currentPage(), &QWizardPage::completeChanged);
    EXPECT_FALSE(next->isEnabled());

    // The counts add up over the steps. Elevation to Manual completes the page (1), a mode for
    // AllAxes is ignored (still 1), azimuth to Track and back changes it twice (2, 3), and a
    // repeated Manual changes nothing (3).
    struct Step
    {
        Axis axis;
        AxisOpMode mode;
        bool enabled;
        int changes;
    } steps[] = {
        {El, AOM_Manual, true, 1},
        {AllAxes, AOM_Standby, true, 1}, // not an axis of its own
        {Az, AOM_Track, false, 2},
        {Az, AOM_Manual, true, 3},
        {El, AOM_Manual, true, 3}, // no change, no signal
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "axis " << s.axis << " mode " << s.mode);
        // The signal is emitted by hand while the model's status still has the elevation in
        // Standby. The page must therefore keep the modes it is told and not read the status
        // again.
        emit appData->statusModel()->activeModeChanged(s.axis, s.mode);
        EXPECT_EQ(next->isEnabled(), s.enabled);
        EXPECT_EQ(changes.count(), s.changes);
    }
}

TEST_F(TrueNorthTest, ManualPageCountsAStatusWithoutBothAxesAsNotManual)
{
    StatusProto::Status one;
    // One entry in Manual is not enough: the missing second axis must count as not being in
    // Manual. The page is built after the status arrives, so it has to judge the status it finds.
    one.add_axis()->set_modeactive(AOM_Manual);
    appData->statusModel()->onStatus(one);
    ManualPage page(appData);
    EXPECT_FALSE(page.isComplete());
}

TEST_F(TrueNorthTest, SunPagesShowTheSunAndMoveOnlyToARealOne)
{
    QWizardPage *find = walkTo("Sun", TrueNorthWizard::Page_FindSun);
    QWizardPage *trackPage = wizard->page(TrueNorthWizard::Page_TrackSun);

    // Before the controller gave a sun position the buttons that act on it
    // are disabled, saying why.
    for (QWizardPage *page : {find, trackPage}) {
        for (const QString &name : {QStringLiteral("Move to Sun"), QStringLiteral("Set Current Position as Sun Position")}) {
            QAbstractButton *button = buttonWithText(page, name);
            EXPECT_FALSE(button->isEnabled()) << name.toStdString();
            EXPECT_EQ(button->toolTip(), QStringLiteral("The controller's sun position is not known"));
            // Just the page on display is clicked; the tracking page is checked through its
            // buttons' state alone.
            if (page == find)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    EXPECT_EQ(fake.callCount(movePath), 0);
    EXPECT_EQ(fake.callCount(setOffsetPath), 0);

    // The azimuth has four decimals so that rounding shows: 123.4567 has to read 123.457.
    System::Event event;
    event.set_type(System::Event::SunPositionChanged);
    event.mutable_sun()->set_az(123.4567);
    event.mutable_sun()->set_el(5.0);
    ASSERT_EQ(fake.push(systemEventsPath, event), 1);
    for (QWizardPage *page : {find, trackPage}) {
        ASSERT_TRUE(waitUntil([&] { return valueTexts(page).contains(QStringLiteral("123.457 °")); }))
            << valueTexts(page).join(" | ").toStdString();
        EXPECT_TRUE(valueTexts(page).contains(QStringLiteral("5.000 °")));
        for (const QString &name : {QStringLiteral("Move to Sun"), QStringLiteral("Set Current Position as Sun Position")}) {
            EXPECT_TRUE(buttonWithText(page, name)->isEnabled()) << name.toStdString();
            EXPECT_TRUE(buttonWithText(page, name)->toolTip().isEmpty());
        }
    }

    const struct
    {
        const char *name;
        std::function<void()> script;
        QString line;
    } refusals[] = {
        {"refused", [&] { fake.reply(sunPath, sunReply(200.5, 30.25, ErrorNotSupported)); },
         QStringLiteral("Sun Position - refused")},
        {"unreachable", [&] { fake.fail(sunPath, grpc::StatusCode::PERMISSION_DENIED, "refused"); },
         QStringLiteral("Sun Position - Permission Denied!")},
    };
    // The page displays a good sun all the while. Each press must still ask the controller for the
    // position and, when that read fails, send no move, even though the refused reply carries
    // numbers.
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.script();
        const ErrorReport report = closingErrorDialog([&] { click(TrueNorthWizard::Page_FindSun, "Move to Sun"); });
        EXPECT_EQ(fake.callCount(movePath), 0);
        EXPECT_TRUE(report.seen);
        EXPECT_EQ(report.title, QStringLiteral("Error Occurred"));
        EXPECT_EQ(report.header, SunHeader);
        EXPECT_EQ(report.lines, refusal.line);
    }

    // These values differ from the 123.4567 and 5 on display, so the requests below show that the
    // move goes to the position read at the press.
    fake.reply(sunPath, sunReply(200.5, 30.25));
    click(TrueNorthWizard::Page_FindSun, "Move to Sun");
    const auto moves = fake.requests<Motion::MovePositionRequest>(movePath);
    // One press gives two requests, azimuth first and then elevation.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].axis(), Az);
    EXPECT_EQ(moves[0].position(), 200.5);
    EXPECT_EQ(moves[1].axis(), El);
    EXPECT_EQ(moves[1].position(), 30.25);
    for (const auto &move : moves) {
        EXPECT_EQ(move.type(), Motion::MovePositionRequest::Absolute);
        EXPECT_EQ(move.velocity(), 0.0);
        EXPECT_EQ(move.accel(), 0.0);
        EXPECT_EQ(move.decel(), 0.0);
    }
}

// A sun position no controller can mean (not finite, or too large), from
// an event or from the read a button makes, shows no number; Move to Sun and
// Set Current Position as Sun Position are disabled and say why, and a read
// that gives one sends nothing.
TEST_F(TrueNorthTest, ASunNotKnownShowsNoNumberAndSendsNothing)
{
    QWizardPage *find = walkTo("Sun", TrueNorthWizard::Page_FindSun);
    QWizardPage *trackPage = wizard->page(TrueNorthWizard::Page_TrackSun);
    setModes(AOM_Manual, AOM_Manual, 10.0);
    const QString moveText = QStringLiteral("Move to Sun");
    const QString setText = QStringLiteral("Set Current Position as Sun Position");
    const QString why = QStringLiteral("The controller's sun position is not known");
    // Sends one sun event and waits until both pages show the azimuth text. It takes the dashes as
    // well as numbers, so it serves for good and bad positions alike.
    auto announce = [&](double az, double el, const QString &shownAz) {
        System::Event event;
        event.set_type(System::Event::SunPositionChanged);
        event.mutable_sun()->set_az(az);
        event.mutable_sun()->set_el(el);
        EXPECT_EQ(fake.push(systemEventsPath, event), 1);
        return waitUntil(
            [&] { return valueTexts(find).contains(shownAz) && valueTexts(trackPage).contains(shownAz); });
    };
    // The sun's numbers on pages, and whether their buttons may be used.
    auto expectSun = [&](const QString &az, bool known, std::initializer_list<QWizardPage *> pages) {
        for (QWizardPage *page : pages) {
            const QStringList texts = valueTexts(page);
            EXPECT_TRUE(texts.contains(az)) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("5.000 °"))) << texts.join(" | ").toStdString();
            for (const QString &text : texts) {
                EXPECT_FALSE(text.contains(QLatin1String("nan")) || text.contains(QLatin1String("inf")))
                    << text.toStdString();
                // Printed in full, 1e300 would take about 300 digits. The limit catches such a
                // text, which contains neither "nan" nor "inf".
                EXPECT_LT(text.size(), 200) << text.toStdString();
            }
            for (const QString &name : {moveText, setText}) {
                const QAbstractButton *button = buttonWithText(page, name);
                EXPECT_EQ(button->isEnabled(), known) << name.toStdString();
                EXPECT_EQ(button->toolTip(), known ? QString() : why) << name.toStdString();
            }
        }
    };
    auto press = [&](const QString &name) {
        return closingErrorDialog([&] { QTest::mouseClick(buttonWithText(find, name), Qt::LeftButton); });
    };
    const QString none = ReadoutText::noValue();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300}) {
        SCOPED_TRACE(bad);
        // Each round begins with a good sun and enabled buttons, so that what follows is the
        // effect of the bad value and not a remainder of the round before.
        ASSERT_TRUE(announce(100.0, 5.0, QStringLiteral("100.000 °")));
        expectSun(QStringLiteral("100.000 °"), true, {find, trackPage});
        ASSERT_TRUE(announce(bad, 5.0, none));
        expectSun(none, false, {find, trackPage});
        // The buttons are disabled by now, so the presses do nothing and there is no error to
        // report.
        EXPECT_FALSE(press(moveText).seen);
        EXPECT_FALSE(press(setText).seen);

        // A good sun enables the buttons again; the next press then meets the bad value in its own
        // read.
        ASSERT_TRUE(announce(100.0, 5.0, QStringLiteral("100.000 °")));

        // The read a press makes gives it: the page pressed shows it.
        fake.reply(sunPath, sunReply(bad, 5.0));
        ErrorReport report = press(moveText);
        EXPECT_TRUE(report.seen);
        EXPECT_EQ(report.header, SunHeader);
        EXPECT_EQ(report.lines, QStringLiteral("Sun Position - not known"));
        // Just the find page is checked here, because the read belongs to the page that was
        // pressed. The tracking page hears of the sun through announcements.
        expectSun(none, false, {find});

        // The failed press disabled the button, so the sun has to be announced once more before
        // the other button can be tried.
        ASSERT_TRUE(announce(100.0, 5.0, QStringLiteral("100.000 °")));
        report = press(setText);
        EXPECT_TRUE(report.seen);
        EXPECT_EQ(report.header, OffsetHeader);
        EXPECT_EQ(report.lines, QStringLiteral("Sun Position - not known"));
        expectSun(none, false, {find});
    }
    EXPECT_EQ(fake.callCount(movePath), 0);
    EXPECT_EQ(fake.callCount(setOffsetPath), 0);

    // A sun the controller knows moves there.
    fake.reply(sunPath, sunReply(100.0, 5.0));
    ASSERT_TRUE(announce(100.0, 5.0, QStringLiteral("100.000 °")));
    EXPECT_FALSE(press(moveText).seen);
    // Two moves, one for each axis; the counter stood at 0 after all the bad values.
    EXPECT_EQ(fake.callCount(movePath), 2);
}

TEST_F(TrueNorthTest, EveryEntryToSunTrackingNarrowsTheBandwidthRange)
{
    walkTo("Sun", TrueNorthWizard::Page_FindSun);
    EXPECT_EQ(fake.callCount(rangePath), 0);
    // Enter the tracking page, go back, enter again: that makes two entries and so two requests,
    // although the range was not loaded back in between.
    wizard->next();
    wizard->back();
    EXPECT_EQ(wizard->currentId(), TrueNorthWizard::Page_FindSun);
    wizard->next();
    const auto ranges = fake.requests<Track::SetDynamicBwRangeRequest>(rangePath);
    ASSERT_EQ(ranges.size(), 2u);
    for (const auto &range : ranges) {
        EXPECT_EQ(range.bnmin(), 0.5);
        EXPECT_EQ(range.bnmax(), 0.75);
    }
    EXPECT_EQ(fake.callCount(loadPath), 0); // only on closing
}

// The sun is tracked on the narrowed range only: a narrowing the controller
// refuses is reported, and Next stays on the find page.
TEST_F(TrueNorthTest, ARefusedNarrowingIsReportedAndTheSunIsNotTrackedOnTheWideRange)
{
    walkTo("Sun", TrueNorthWizard::Page_FindSun);
    // Scripted after the walk, so that the refusal meets just the step from the find page to the
    // tracking page.
    fake.reply(rangePath, statusReply(ErrorNotAllowed, "Not while tracking"));
    wizard->next();
    // next() has returned by the time the dialog is looked for, so the report does not block the
    // wizard while it is open.
    QPointer<ErrorDialog> report = waitForWindow<ErrorDialog>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->findChild<QLabel *>(QStringLiteral("header"))->text(),
              QStringLiteral("Failed to narrow the tracking bandwidth range. The following errors occurred: <br>"));
    EXPECT_EQ(report->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("Dynamic Bandwidth Range - Not while tracking"));
    EXPECT_EQ(wizard->currentId(), TrueNorthWizard::Page_FindSun);
    report->reject();

    // Taken on the next Next.
    fake.reply(rangePath, statusReply(Success));
    wizard->next();
    EXPECT_EQ(wizard->currentId(), TrueNorthWizard::Page_TrackSun);
    // The refused attempt and the one that succeeded.
    EXPECT_EQ(fake.callCount(rangePath), 2);
    EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);
}

TEST_F(TrueNorthTest, BoresightTrackingUsesTheFindPagesValues)
{
    QWizardPage *find = walkTo("Boresight", TrueNorthWizard::Page_FindBoresight);
    auto boxes = find->findChildren<QDoubleSpinBox *>();
    ASSERT_EQ(boxes.size(), 4);
    // The order of the boxes is elevation, then azimuth; the limits checked below differ and would
    // show a swap.
    QDoubleSpinBox *el = boxes[0], *az = boxes[1];
    EXPECT_EQ(el->minimum(), -90.0);
    EXPECT_EQ(el->maximum(), 270.0);
    EXPECT_EQ(az->minimum(), -3600.0);
    EXPECT_EQ(az->maximum(), 3600.0);
    az->setValue(12.5);
    el->setValue(3.0);
    wizard->next();
    QWizardPage *trackPage = wizard->currentPage();
    EXPECT_TRUE(valueTexts(trackPage).contains(QStringLiteral("12.500 °")));
    EXPECT_TRUE(valueTexts(trackPage).contains(QStringLiteral("3.000 °")));

    // The buttons read page 8's boxes at the click.
    az->setValue(20.0);
    el->setValue(4.0);
    click(TrueNorthWizard::Page_TrackBoresight, "Move to Boresight");
    // The values changed after the tracking page was entered, so 20 and 4 show that the click
    // reads the boxes. 12.5 and 3 would be the values from the entry.
    const auto moves = fake.requests<Motion::MovePositionRequest>(movePath);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].position(), 20.0);
    EXPECT_EQ(moves[1].position(), 4.0);
    setModes(AOM_Track, AOM_Track, 21.0);
    click(TrueNorthWizard::Page_TrackBoresight, "Set Current Position as Boresight Position");
    // Command 21 with offset 0 and boresight azimuth 20 gives 21 + 0 - 20 = 1. The axes are in
    // Track here, which does not keep the set from being made.
    EXPECT_EQ(offsetsSet(), std::vector<double>({1.0}));

    // Back to page 8 and back again: its boxes return to what they held
    // when it was entered.
    wizard->back();
    // The first Back returns to the find page and the second leaves it. Leaving it backwards is
    // what resets its fields, here to 0.
    wizard->back();
    EXPECT_EQ(az->value(), 0.0);
    EXPECT_EQ(el->value(), 0.0);
}

TEST_F(TrueNorthTest, SettingsPageShowsTheControllersTimeSiteAndSun)
{
    const System::GetLocationReply location = locationReply(51.5, -0.25, 12.5);
    fake.reply(locationPath, location);
    System::GetDateAndTimeReply time;
    time.set_timestamp(0);
    fake.reply(dateTimePath, time);
    fake.reply(sunPath, sunReply(180.0, 45.0));
    QWizardPage *page = walkTo("Sun", TrueNorthWizard::Page_Settings);

    // The abbreviation is asked from Qt for the same instant, so the test does not depend on how
    // the zone data spell it.
    const QString zone = QTimeZone("Europe/Berlin").abbreviation(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    ASSERT_FALSE(zone.isEmpty());
    const QStringList texts = valueTexts(page);
    for (const QString &expected :
         {QStringLiteral("1:00:00 AM [%1]").arg(zone), QStringLiteral("Thu Jan 1 1970"),
          QStringLiteral("51.5000000 °"), QStringLiteral("-0.2500000 °"), QStringLiteral("12.50 m"),
          QStringLiteral("180.000 °"), QStringLiteral("45.000 °")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(" | ").toStdString();

    // A refused date read leaves the labels to the status stream.
    wizard->back();
    fake.fail(dateTimePath, grpc::StatusCode::UNAVAILABLE);
    // 3600 * 1000 ms is one hour after the epoch, which reads 2:00:00 AM in a zone one hour ahead.
    // The value differs from the 1:00:00 AM shown before, so an old label would be noticed.
    feedStatus(appData, [](StatusProto::Status &status) { status.set_time(3600 * 1000); });
    wizard->next();
    ASSERT_EQ(wizard->currentId(), TrueNorthWizard::Page_Settings);
    EXPECT_TRUE(valueTexts(page).contains(QStringLiteral("2:00:00 AM [%1]").arg(zone)))
        << valueTexts(page).join(" | ").toStdString();

    // What could not be read, refused or unreachable, shows no value.
    System::GetLocationReply refusedLocation = location;
    *refusedLocation.mutable_status() = statusReply(ErrorNotSupported, "refused");
    // Two ways of failing that must look alike. The refused replies carry usable numbers, so the
    // page has to go by the status.
    const std::function<void()> unreadable[] = {
        [&] {
            fake.reply(locationPath, refusedLocation);
            fake.reply(sunPath, sunReply(180.0, 45.0, ErrorNotSupported));
        },
        [&] {
            fake.fail(locationPath, grpc::StatusCode::UNAVAILABLE, "link down");
            fake.fail(sunPath, grpc::StatusCode::UNAVAILABLE, "link down");
        },
    };
    // Good values are shown first in each round, and the page is then left and entered again with
    // the failing script. The texts must therefore replace numbers that were on display.
    for (const auto &script : unreadable) {
        wizard->back();
        fake.reply(locationPath, location);
        fake.reply(sunPath, sunReply(180.0, 45.0));
        wizard->next();
        ASSERT_TRUE(valueTexts(page).contains(QStringLiteral("180.000 °")));
        wizard->back();
        script();
        wizard->next();
        const QStringList unread = valueTexts(page);
        // Latitude, longitude, altitude and the sun's two angles make five.
        EXPECT_EQ(unread.count(QStringLiteral("Could not be read")), 5) << unread.join(" | ").toStdString();
        for (const QString &value : {QStringLiteral("51.5000000 °"), QStringLiteral("180.000 °")})
            EXPECT_FALSE(unread.contains(value)) << value.toStdString();
    }
}

// A time not known shows as none: the status model's reset when the streams
// restart (the same user logging in again) announces the time 0, which is
// no date of the controller's, not 1 January 1970.
TEST_F(TrueNorthTest, ADateNotKnownShowsNone)
{
    // With the date read failing, the labels are left to the status stream, which is what this
    // test follows.
    fake.fail(dateTimePath, grpc::StatusCode::UNAVAILABLE);
    QWizardPage *page = walkTo("Sun", TrueNorthWizard::Page_Settings);
    feedStatus(appData, [](StatusProto::Status &status) { status.set_time(1700000000000); });
    ASSERT_TRUE(valueTexts(page).contains(QStringLiteral("Tue Nov 14 2023")))
        << valueTexts(page).join(" | ").toStdString();

    appData->channel()->restartAsyncStreams();
    // The reset comes with the restart but not necessarily before the call returns, so the model
    // is polled until it has no controller status.
    ASSERT_TRUE(waitUntil([&] { return !appData->statusModel()->hasControllerStatus(); }));
    const QStringList texts = valueTexts(page);
    EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QLatin1String("1970"))) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Tue Nov 14 2023")));
    // Two labels lose their value, the time and the date.
    EXPECT_EQ(texts.count(ReadoutText::noValue()), 2) << texts.join(" | ").toStdString();

    feedStatus(appData, [](StatusProto::Status &status) { status.set_time(1700000001000); });
    EXPECT_TRUE(valueTexts(page).contains(QStringLiteral("Tue Nov 14 2023")));
}

// What the controller announces as the streams start (its site and sun, as
// a new subscription opens) reaches every page that follows it: the pages
// are connected before the streams start, and a restart (a new log-in)
// loses none of it.
TEST_F(TrueNorthTest, WhatIsAnnouncedAsTheStreamsStartReachesThePages)
{
    fake.reply(locationPath, locationReply(51.5, -0.25, 12.5));
    fake.reply(sunPath, sunReply(180.0, 45.0));
    // Announced on the controller's new subscription before any receiver
    // of the channel's start signal runs, this one being the first.
    std::atomic<int> announced{0};
    QObject hook;
    // The direct connections count in the thread that emits the signal and need no event loop on
    // the test's side. Together with the atomic counter this lets the hook below wait while the
    // GUI thread is still inside it.
    QObject::connect(system.data(), &SystemClientService::sunPositionChanged, &hook,
                     [&announced](double, double) { ++announced; }, Qt::DirectConnection);
    QObject::connect(system.data(), &SystemClientService::locationChanged, &hook,
                     [&announced](double, double, double) { ++announced; }, Qt::DirectConnection);
    // Keeps the hook idle until the restart this test is about; calls holds the number of
    // subscriptions before it.
    bool held = false;
    int calls = 0;
    // Connected before the wizard exists. Qt calls receivers in the order of their connection, so
    // the announcements are made before a page could react to the start signal.
    QObject::connect(appData->channel().data(), &ClientChannel::onStreamsStarted, &hook, [&] {
        if (!held)
            return;
        EXPECT_TRUE(fake.waitForCall(systemEventsPath, calls + 1) && fake.waitForNewestStreamOnly(systemEventsPath));
        System::Event site;
        site.set_type(System::Event::LocationChanged);
        site.mutable_location()->set_lat(-35.25);
        site.mutable_location()->set_lon(149.125);
        site.mutable_location()->set_alt(680.0);
        System::Event sun;
        sun.set_type(System::Event::SunPositionChanged);
        sun.mutable_sun()->set_az(123.4567);
        sun.mutable_sun()->set_el(5.0);
        EXPECT_EQ(fake.push(systemEventsPath, site), 1);
        EXPECT_EQ(fake.push(systemEventsPath, sun), 1);
        // Holds back the receivers that come after this one until the client has announced both
        // events. A page that began to listen only at the start signal would miss them.
        EXPECT_TRUE(waitQueued([&] { return announced == 2; }));
    });
    QWizardPage *settings = walkTo("Sun", TrueNorthWizard::Page_Settings);
    ASSERT_TRUE(valueTexts(settings).contains(QStringLiteral("51.5000000 °")));

    held = true;
    // Has to be taken before the restart, as the hook waits for one call more than this.
    calls = fake.callCount(systemEventsPath);
    startStreams();
    held = false;
    for (int id : {TrueNorthWizard::Page_Settings, TrueNorthWizard::Page_FindSun, TrueNorthWizard::Page_TrackSun}) {
        SCOPED_TRACE(id);
        QWizardPage *page = wizard->page(id);
        // The scripted read still answers 180 and 45, so 123.457 can come from the announcement
        // alone. The find and tracking pages were not even visited yet and must show it too.
        EXPECT_TRUE(waitUntil([&] { return valueTexts(page).contains(QStringLiteral("123.457 °")); }))
            << valueTexts(page).join(" | ").toStdString();
    }
    const QStringList shown = valueTexts(settings);
    EXPECT_TRUE(shown.contains(QStringLiteral("-35.2500000 °"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("680.00 m"))) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("180.000 °")));
    EXPECT_TRUE(buttonWithText(wizard->page(TrueNorthWizard::Page_FindSun), QStringLiteral("Move to Sun"))->isEnabled());
}

TEST_F(TrueNorthTest, SiteAndSunThatCouldNotBeReadSayWhyUntilTheControllerAnnouncesThem)
{
    System::GetLocationReply location;
    *location.mutable_status() = statusReply(ErrorNotSupported, "refused");
    location.mutable_location()->set_lat(51.5);
    fake.reply(locationPath, location);
    fake.reply(sunPath, sunReply(180.0, 45.0, ErrorNotSupported));
    QWizardPage *page = walkTo("Sun", TrueNorthWizard::Page_Settings);
    ASSERT_NE(page, nullptr);

    // The labels are collected while they still show the error, in the order they were made. The
    // same objects are then checked for their values, so a value that lands in the wrong label is
    // found.
    QList<QLabel *> unread;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Could not be read"))
            unread << label;
    }
    ASSERT_EQ(unread.size(), 5) << valueTexts(page).join(" | ").toStdString();
    for (const QLabel *label : unread) {
        EXPECT_FALSE(label->isEnabled());
        EXPECT_EQ(label->toolTip(), FormState::unreadToolTip(QStringLiteral("refused")));
    }

    // What the controller announces is its value.
    emit system->locationChanged(51.5, -0.25, 12.5);
    emit system->sunPositionChanged(123.4567, 5.0);
    QCoreApplication::sendPostedEvents(); // queued to the page, as from the stream
    // Each label its own value: latitude, longitude, altitude, then the
    // sun's elevation and azimuth.
    QStringList shown;
    for (const QLabel *label : unread)
        shown << label->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("51.5000000 °"), QStringLiteral("-0.2500000 °"),
                                  QStringLiteral("12.50 m"), QStringLiteral("5.000 °"), QStringLiteral("123.457 °")}));
    // A value must also undo the disabled state and the tooltip, or the label would show a number
    // together with the reason why it could not be read.
    for (const QLabel *label : unread) {
        EXPECT_TRUE(label->isEnabled());
        EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
    }
}

// The index selected in the settings view; -1 when none is.
int selectedIndex(const SettingsDialog *dialog)
{
    for (const QListWidget *list : dialog->view()->findChildren<QListWidget *>()) {
        // A list can keep a current item that is not selected, so both are asked for. That way
        // just the list holding the selection gives the index.
        if (const QListWidgetItem *item = list->currentItem(); item && item->isSelected())
            return item->data(Qt::UserRole).toInt();
    }
    return -1;
}

TEST_F(TrueNorthTest, BothSettingsButtonsReuseOneApplicationModalDialog)
{
    QWizardPage *page = walkTo("Sun", TrueNorthWizard::Page_Settings);
    // Looks among the top-level widgets, because the dialog has no parent through which it could
    // be found.
    auto dialogs = [] {
        QList<SettingsDialog *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<SettingsDialog *>(widget))
                found << dialog;
        }
        return found;
    };
    ASSERT_TRUE(dialogs().isEmpty());

    buttonWithText(page, QStringLiteral("Open Location Settings"))->click();
    ASSERT_EQ(dialogs().size(), 1);
    QPointer<SettingsDialog> dialog = dialogs().first();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(selectedIndex(dialog), int(SettingsView::PI_Location));
    // Closing hides the dialog and does not delete it; the second button must then bring up the
    // same object on another page.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());

    // The double ampersand is how a Qt button text writes a single visible one.
    buttonWithText(page, QStringLiteral("Open Date && Time Settings"))->click();
    EXPECT_EQ(dialogs(), QList<SettingsDialog *>({dialog.data()}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(selectedIndex(dialog), int(SettingsView::PI_DateTime));

    // It goes with the wizard.
    wizard.reset();
    EXPECT_TRUE(dialog.isNull());
}

// The narrowed bandwidth range goes back before the link goes down, however
// the operator leaves: every deliberate disconnect announces itself while the
// link is up.
TEST_F(TrueNorthTest, LeavingTheControlWindowRestoresTheBandwidthRange)
{
    // Declared outside the loop because the last way to leave refers to it; each round puts a new
    // one in place.
    std::unique_ptr<TokenCheck> tokens;
    const struct
    {
        const char *name;
        std::function<void(ControlWindow &)> leave;
        bool disconnects;
    } ways[] = {
        {"window closed", [](ControlWindow &window) { window.close(); }, false},
        {"change server", [](ControlWindow &window) { window.onChangeServer(); }, true},
        // What the main window does on a power suspend.
        {"power suspend", [this](ControlWindow &) { appData->channel()->disconnectFromHost(); }, true},
        // The log-in can no longer be renewed, and its dialog is cancelled.
        {"cancelled log-in", [&](ControlWindow &) { loseTheLogIn(*tokens, cancel); }, true},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Three of the ways end the connection, so a following round may have to connect again
        // first.
        if (!appData->channel()->isConnected()) {
            ASSERT_TRUE(connectAndWait());
        }
        fake.reset();
        for (const std::string &path : {loadPath, rangePath})
            fake.reply(path, statusReply(Success));
        // Has to come after fake.reset(), which would drop its scripts, and before the log-in it
        // answers.
        tokens = std::make_unique<TokenCheck>(fake);
        ASSERT_NO_FATAL_FAILURE(logIn());
        auto window = std::make_unique<ControlWindow>(appData, ControlWindow::VI_Status);
        window->show();
        window->onTrueNorth();
        QPointer<TrueNorthWizard> opened = window->findChild<TrueNorthWizard *>();
        ASSERT_TRUE(opened);
        opened->next();
        while (opened->currentId() != TrueNorthWizard::Page_TrackSun)
            opened->next();
        ASSERT_EQ(fake.callCount(rangePath), 1);

        // Notes how many loads had arrived at the moment the link went down. One means the range
        // went back in time; 0 means it was too late, and -1 that no disconnect was signalled.
        int loadsWhenDown = -1;
        const QMetaObject::Connection down =
            QObject::connect(appData->channel().data(), &ClientChannel::onDisconnected,
                    [&] { loadsWhenDown = fake.callCount(loadPath); });
        way.leave(*window);
        QObject::disconnect(down);
        // One way to leave uses a helper with assertions. They end the helper but not this test,
        // so the failure is looked for here.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(appData->channel()->isConnected(), !way.disconnects);
        if (way.disconnects) {
            EXPECT_EQ(loadsWhenDown, 1) << "restored after the link went down";
        }
        // Taken by the controller, with the token of the log-in.
        EXPECT_EQ(tokens->taken(loadPath), 1);
        EXPECT_EQ(fake.callCount(loadPath), 1);
        const auto load = fake.lastRequest<Track::LoadConfigurationRequest>(loadPath);
        ASSERT_EQ(load.items_size(), 1);
        EXPECT_EQ(load.items(0), Track::CI_DynamicBwRange);
        EXPECT_TRUE(opened.isNull() || !opened->isVisible());
        window.reset();
        EXPECT_EQ(fake.callCount(loadPath), 1); // once
    }
}

// The log-in can no longer be renewed while the wizard tracks the sun: the
// stored range goes back while the controller still takes the token. A
// cancelled log-in then leaves nothing narrowed; the same user logging in
// again goes on with the range narrowed as it was.
TEST_F(TrueNorthTest, ALostLogInLoadsTheRangeBackWhileTheControllerTakesTheToken)
{
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "log-in cancelled" : "the same user again");
        if (!appData->channel()->isConnected()) {
            ASSERT_TRUE(connectAndWait());
        }
        fake.reset();
        scriptController();
        // Comes after scriptController(), so that both the controller's answers and the token
        // check are in force for the log-in and the walk.
        TokenCheck tokens(fake);
        ASSERT_NO_FATAL_FAILURE(trackTheSun(tokens));

        ASSERT_NO_FATAL_FAILURE(loseTheLogIn(tokens, [&](LoginDialog *login) {
            // Runs while the dialog is open and unanswered. The load must be there already,
            // whichever way the dialog is then answered.
            EXPECT_EQ(tokens.taken(loadPath), 1) << "not loaded back before the log-in was asked for";
            if (cancelled)
                cancel(login);
            else
                logInAgain(login);
        }));
        // Answering the dialog adds no further load. When it is cancelled the wizard closes
        // without loading a second time.
        EXPECT_EQ(fake.callCount(loadPath), 1);
        EXPECT_EQ(tokens.refused(loadPath), 0);
        if (cancelled) {
            EXPECT_FALSE(appData->channel()->isConnected());
            EXPECT_FALSE(wizard->isVisible());
        } else {
            EXPECT_TRUE(appData->channel()->inSession());
            ASSERT_TRUE(wizard->isVisible());
            // The first narrowing was made on entering the page, the second after the new log-in.
            // Since the range is narrowed again, closing the wizard has to load it back again,
            // which makes two loads.
            EXPECT_EQ(tokens.taken(rangePath), 2);
            wizard->button(QWizard::CancelButton)->click();
            EXPECT_EQ(tokens.taken(loadPath), 2);
        }
        EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);
    }
}

// The same user logged in again: the range is narrowed again; refused, the
// sun tracking page does not go on on the wide range.
TEST_F(TrueNorthTest, ANarrowingRefusedAfterANewLogInLeavesTheSunTrackingPage)
{
    for (const std::string &path : {loadPath, rangePath, movePath})
        fake.reply(path, statusReply(Success));
    TokenCheck tokens(fake);
    ASSERT_NO_FATAL_FAILURE(trackTheSun(tokens));

    // Scripted just now, because the narrowing made on entering the tracking page had to succeed.
    fake.reply(rangePath, statusReply(ErrorNotAllowed, "Not while tracking"));
    ASSERT_NO_FATAL_FAILURE(loseTheLogIn(tokens, &logInAgain));
    QPointer<ErrorDialog> report = waitForWindow<ErrorDialog>();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->findChild<QLabel *>(QStringLiteral("message"))
                    ->text()
                    .contains(QStringLiteral("Not while tracking")));
    // The counter sorts calls by token, not by reply, so the narrowing the controller refused
    // counts as taken: one at the entry and one after the log-in.
    EXPECT_EQ(tokens.taken(rangePath), 2);
    ASSERT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->currentId(), TrueNorthWizard::Page_FindSun);
    report->reject();
}

TEST_F(TrueNorthTest, ARangeTheControllerDoesNotLoadBackIsReported)
{
    fake.reply(loadPath, statusReply(ErrorNotAllowed, "Not while tracking"));
    open().button(QWizard::CancelButton)->click();
    QPointer<ErrorDialog> report = waitForWindow<ErrorDialog>();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->findChild<QLabel *>(QStringLiteral("header"))
                    ->text()
                    .contains(QStringLiteral("restore the tracking bandwidth range")));
    EXPECT_TRUE(report->findChild<QLabel *>(QStringLiteral("message"))
                    ->text()
                    .contains(QStringLiteral("Not while tracking")));
    // It tells of this session's controller: it closes with the session,
    // never to show over the next controller's windows.
    appData->channel()->disconnectFromHost();
    // The dialog may be deleted or just hidden, so either is accepted.
    EXPECT_TRUE(!report || !report->isVisible());
    EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);
}

// Next on the sun pages sends commands (the narrowed range, the moves):
// Enter in any field of the wizard presses no button, default or not.
TEST_F(TrueNorthTest, EnterInAFieldPressesNothing)
{
    // Success is scripted for each command that could go out, so a stray one shows up in the
    // counts and not as an error dialog.
    for (const std::string &path : {loadPath, rangePath, movePath, setOffsetPath})
        fake.reply(path, statusReply(Success));
    walkTo("Sun", TrueNorthWizard::Page_FindSun);
    int fields = 0;
    for (;;) {
        const int id = wizard->currentId();
        SCOPED_TRACE(id);
        const std::vector<int> before{fake.callCount(loadPath), fake.callCount(rangePath),
                                      fake.callCount(movePath), fake.callCount(setOffsetPath)};
        // Spin boxes contain a line edit of their own, which this search finds too, so the key is
        // sent to both.
        for (QWidget *field : wizard->currentPage()->findChildren<QWidget *>()) {
            if (!qobject_cast<QAbstractSpinBox *>(field) && !qobject_cast<QLineEdit *>(field))
                continue;
            if (!field->isVisible() || !field->isEnabled())
                continue;
            ++fields;
            field->setFocus();
            // Return and the keypad's Enter are different keys and are tried one after the other.
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(wizard->currentId(), id);
            EXPECT_TRUE(wizard->isVisible());
        }
        // Counted before next(), which itself sends the narrowing when it enters the tracking
        // page.
        const std::vector<int> after{fake.callCount(loadPath), fake.callCount(rangePath),
                                     fake.callCount(movePath), fake.callCount(setOffsetPath)};
        EXPECT_EQ(after, before);
        if (id == TrueNorthWizard::Page_TrackSun)
            break;
        wizard->next();
    }
    // If no field were found the loop would have checked nothing, and the test must not pass on
    // that account.
    EXPECT_GT(fields, 0);
}

TEST_F(TrueNorthTest, TheControlWindowKeepsOneWizardUntilItCloses)
{
    ControlWindow window(appData, ControlWindow::VI_Status);
    window.onTrueNorth();
    const QList<TrueNorthWizard *> first = window.findChildren<TrueNorthWizard *>();
    ASSERT_EQ(first.size(), 1);
    QPointer<TrueNorthWizard> opened = first[0];
    EXPECT_TRUE(opened->isVisible());
    opened->next();
    window.onTrueNorth();
    EXPECT_EQ(window.findChildren<TrueNorthWizard *>(), first);
    // The second call leaves the wizard on the page the operator had reached and does not start
    // over.
    EXPECT_EQ(opened->currentId(), TrueNorthWizard::Page_Method);

    opened->button(QWizard::CancelButton)->click();
    // The closed wizard is deleted through a deferred delete event, which the event loop would
    // normally deliver. It is sent here explicitly so that the result can be checked at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull());
    window.onTrueNorth();
    const QList<TrueNorthWizard *> second = window.findChildren<TrueNorthWizard *>();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0]->currentId(), TrueNorthWizard::Page_Intro);
    EXPECT_TRUE(second[0]->field("method.sun").toBool());
}

namespace {

constexpr int64_t SpaInstantMs = 1066419030000; // 2003-10-17 19:30:30 UTC

// The instant and the site must match those given to the sun calculation in the test below, since
// the expected azimuth comes from there. If one is changed the other has to follow.
ControllerSimOptions sunOptions()
{
    ControllerSimOptions options;
    options.username = "operator";
    options.password = "pw:for-tests";
    options.rateHz = 20;
    options.clockStartMs = SpaInstantMs;
    options.clockRate = 0;
    options.latitude = 39.742476;
    options.longitude = -105.1786;
    options.altitude = 1830.14;
    return options;
}

class TrueNorthSimTest : public SimClientTest
{
protected:
    // Adds the services but does not log in, so the test does that itself before the first call.
    TrueNorthSimTest() : SimClientTest(sunOptions())
    {
        add<StatusClientService>();
        motion = add<MotionClientService>();
        add<SystemClientService>();
        add<TrackClientService>();
    }

    ~TrueNorthSimTest() override
    {
        wizard.reset();
        appData->channel()->stopAsyncStreams();
    }

    // Needs a status that already has its axis entries, so wait for one first. Ask for it again
    // after waiting and do not keep the reference, as new statuses keep arriving.
    const StatusProto::AxisStatus &azimuth() const { return appData->statusModel()->status().axis(0); }

    QSharedPointer<MotionClientService> motion;
    std::unique_ptr<TrueNorthWizard> wizard;
};

} // namespace

TEST_F(TrueNorthSimTest, CalibratingOnTheSunMakesTheCommandReadTheSun)
{
    ASSERT_TRUE(logIn());
    // Computes the expected azimuth on the client's side from date, time and site, so the position
    // the controller announces is checked against it and not against itself.
    Common::SunTracker spa;
    spa.setDate(2003, 10, 17);
    spa.setTime(19, 30, 30, 0);
    spa.setLocation(39.742476, -105.1786, 1830.14);
    spa.calculate();
    const double sunAz = spa.az();

    // Brisk axes keep the test short.
    for (Axis axis : {Az, El}) {
        for (auto type : {Motion::SystemMaxVelocity, Motion::AxisMaxVelocity, Motion::SystemMaxAccel,
                          Motion::AxisMaxAccel, Motion::SystemMaxDecel, Motion::AxisMaxDecel})
            ASSERT_FALSE(static_cast<bool>(motion->setLimit(axis, type, 400)));
    }
    ASSERT_FALSE(static_cast<bool>(motion->setOpMode(AllAxes, AOM_Manual)));
    // The offset is read before and after, and the test compares the difference, so it does not
    // assume that the simulator starts at zero. The 99 is overwritten by the read.
    double before = 99.0;
    ASSERT_FALSE(static_cast<bool>(motion->getOffset(Az, before)));

    wizard.reset(new TrueNorthWizard(appData, nullptr));
    wizard->show();
    wizard->next();
    // Walking on waits for both axes to report Manual, since the mode reaches the client through
    // the status stream and not with the reply to setOpMode().
    ASSERT_TRUE(waitUntil([&] {
        const StatusProto::Status &status = appData->statusModel()->status();
        return status.axis_size() == 2 && status.axis(0).modeactive() == AOM_Manual
            && status.axis(1).modeactive() == AOM_Manual;
    }));
    while (wizard->currentId() != TrueNorthWizard::Page_FindSun && wizard->nextId() != -1)
        wizard->next();
    ASSERT_EQ(wizard->currentId(), TrueNorthWizard::Page_FindSun);
    QWizardPage *page = wizard->currentPage();

    // The set works with the commanded azimuth, while the actual position shows that the axis has
    // arrived. The command is therefore held to the tighter limit and the axis allowed a hundredth
    // of a degree.
    auto arrivedAt = [&](double az) {
        return waitUntil([&] {
            return std::abs(azimuth().positioncommand() - az) < 0.001
                && std::abs(azimuth().positionactual() - az) < 0.01;
        });
    };
    // The controller announces its sun once a second.
    ASSERT_TRUE(waitUntil([&] { return buttonWithText(page, QStringLiteral("Move to Sun"))->isEnabled(); }));
    buttonWithText(page, QStringLiteral("Move to Sun"))->click();
    ASSERT_TRUE(arrivedAt(sunAz)) << azimuth().positioncommand();

    // Three degrees east of the sun with the position editor.
    auto boxes = page->findChildren<QDoubleSpinBox *>();
    ASSERT_EQ(boxes.size(), 2);
    // Box 0 is the elevation. It gets the present command, so the move changes the azimuth alone.
    boxes[0]->setValue(appData->statusModel()->status().axis(1).positioncommand());
    boxes[1]->setValue(sunAz + 3.0);
    buttonWithText(page, QStringLiteral("Move"))->click();
    // Compared with what the box holds and not with sunAz + 3, because a spin box rounds to its
    // decimals.
    ASSERT_TRUE(arrivedAt(boxes[1]->value())) << azimuth().positioncommand();

    buttonWithText(page, QStringLiteral("Set Current Position as Sun Position"))->click();
    double after = 0.0;
    ASSERT_FALSE(static_cast<bool>(motion->getOffset(Az, after)));
    // The command is sunAz + 3, so the new offset is (sunAz + 3) + before - sunAz = before + 3.
    // The tolerance leaves room for the rounding in the box.
    EXPECT_NEAR(after - before, 3.0, 0.001);
    // With the offset 3 higher and the antenna still, the command drops by 3 and reads the sun's
    // azimuth. This comes with a later status, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return std::abs(azimuth().positioncommand() - sunAz) < 0.001; }))
        << azimuth().positioncommand() << " for the sun at " << sunAz;
}
