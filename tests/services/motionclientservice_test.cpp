/*
 * Drives the motion client service against a fake controller and checks both directions: the bytes
 * and fields of its requests, and what it makes of replies, events and failures. Most tests script
 * a reply on the fake, call the service, then read back the recorded call. Events are pushed into
 * an open stream and collected through queued signals. Auto-stow blocks its caller, so tests that
 * must act during the call run it on a pool thread through AutoStowRun, while AutoStowRecorder
 * notes each signal and its thread. Scripts are set before the call or stream that uses them.
 */
#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "support/clienttest.h"

#include "nv-motion.pb.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QtTest/QTest>

#include <atomic>
#include <functional>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Motion = Veltrane::Norvastile::Proto::Motion;

namespace {

std::string motionPath(const char *method)
{
    return ClientTest::path("Motion", method);
}

const std::string autoStowPath = motionPath("AutoStow");
const std::string eventsPath = motionPath("GetEvents");

class MotionTest : public ClientTest
{
protected:
    // The service is added before the connection is made, so it is in place when the channel comes
    // up.
    MotionTest()
    {
        motion = addService<MotionClientService>();
        connectToFake();
    }

    // Runs before the motion pointer is released and before the base fixture is torn down, so the
    // event streams are stopped while the service still exists.
    ~MotionTest() override { appData->channel()->stopAsyncStreams(); }

    QSharedPointer<MotionClientService> motion;
};

// What autoStow emits, from whichever thread runs it.
class AutoStowRecorder
{
public:
    explicit AutoStowRecorder(MotionClientService *service)
    {
        // The direct connection runs the lambda on the emitting thread, which is what makes
        // currentThread() below name the emitter. An automatic connection would queue it to the
        // thread of m_context whenever a pool thread emits.
        QObject::connect(
            service, &MotionClientService::autoStowStatus, &m_context,
            [this](StatusCode code, const QString &message) {
                // The lambda may run on a pool thread while the test thread polls count(), so each
                // access to the lists takes the mutex.
                QMutexLocker lock(&m_mutex);
                // The code is written as a number: Running with "Moving" becomes "14 Moving".
                m_entries.append(QStringLiteral("%1 %2").arg(code).arg(message));
                m_threads.append(QThread::currentThread());
            },
            Qt::DirectConnection);
    }

    QStringList entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    QVector<QThread *> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }
    int count() const { return entries().size(); }

private:
    // Receiver of the connection. Its destruction ends the connection, so a recorder made for one
    // case of a loop gets nothing from the next case.
    QObject m_context;
    mutable QMutex m_mutex;
    QStringList m_entries;
    QVector<QThread *> m_threads;
};

// Runs autoStow on a thread of its own pool and keeps the result. Should a
// test fail while the call is open, the fake is stopped so that it ends.
class AutoStowRun
{
public:
    // The service is held as a plain pointer by the worker, so it must outlive this object. The
    // work starts in the constructor body, when the members the lambda uses have been initialised.
    AutoStowRun(MotionClientService *service, FakeController &fake) : m_fake(fake)
    {
        m_pool.setMaxThreadCount(1);
        m_pool.start(QRunnable::create([this, service] {
            // Stored before the call, so that a test can compare it with the threads the recorder
            // saw.
            m_worker = QThread::currentThread();
            // Called without the mutex: autoStow blocks until the stream ends, and holding the
            // lock here would block done() for as long.
            const Core::Status result = service->autoStow();
            QMutexLocker lock(&m_mutex);
            m_result = result;
            // Set under the same lock as the result, so whoever sees done() return true also reads
            // the final result.
            m_done = true;
        }));
    }

    ~AutoStowRun()
    {
        // Without this, a test that leaves early with the stream open would hang in the wait
        // below, as nothing else would end the call. The wait itself keeps the worker from using
        // members that are gone.
        if (!done())
            m_fake.stop();
        m_pool.waitForDone();
    }

    bool waitForDone(int timeoutMs = 10000)
    {
        return waitUntil([this] { return done(); }, timeoutMs);
    }
    bool done() const
    {
        QMutexLocker lock(&m_mutex);
        return m_done;
    }
    // Meaningful only once done() is true; before that it returns the initial value.
    Core::Status result() const
    {
        QMutexLocker lock(&m_mutex);
        return m_result;
    }
    QThread *worker() const { return m_worker.load(); }

private:
    FakeController &m_fake;
    QThreadPool m_pool;
    mutable QMutex m_mutex;
    bool m_done = false;
    // The code -1 differs from Success (0), so a result read too early cannot pass for a finished
    // stow.
    Core::Status m_result{-1, QString()};
    // Atomic because the worker writes it outside the mutex and the test thread reads it.
    std::atomic<QThread *> m_worker{nullptr};
};

} // namespace

TEST(MotionClientServiceIdentity, IdNameAndMetatypes)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    MotionClientService motion(appData);

    EXPECT_EQ(motion.id(), QStringLiteral("{234DA63F-BEB1-458B-BBEF-E0F53662CE39}"));
    // The static id must equal the id of an instance, as callers can ask for it without having
    // one.
    EXPECT_EQ(MotionClientService::serviceId(), motion.id());
    EXPECT_EQ(motion.name(), QStringLiteral("Motion Client Service"));
    EXPECT_TRUE(motion.dependencies().isEmpty());
    EXPECT_EQ(motion.startupType(), Common::Service::Automatic);
    EXPECT_FALSE(motion.isRunning());

    // Looked up after the service has been built, so registration in its constructor is enough.
    // The names are fully qualified because Qt finds types by their exact text.
    for (const char *name : {"Veltrane::Axis", "Veltrane::StatusCode",
                             "Veltrane::Norvastile::Proto::Motion::LimitType"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
}

TEST(MotionClientServiceNoChannel, OperationsAndAutoStowGiveErrorUnknown)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    MotionClientService motion(appData);
    // Connected before the call, so that a signal sent even for a refused auto-stow would be
    // counted.
    AutoStowRecorder recorder(&motion);

    // No host has been connected, so the call has to return at once instead of blocking, with an
    // empty text and no signal.
    const Core::Status stow = motion.autoStow();
    EXPECT_EQ(stow.code(), ErrorUnknown);
    EXPECT_TRUE(stow.message().isEmpty());
    EXPECT_EQ(recorder.count(), 0);

    // A start value that is neither zero nor a likely default shows that the getter does not write
    // when it has no channel.
    double offset = 3;
    EXPECT_EQ(motion.getOffset(Az, offset).code(), ErrorUnknown);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(motion.moveVelocity(El, 0, 0, 0).code(), ErrorUnknown);
}

// --- request encodings -------------------------------------------------------

TEST_F(MotionTest, PositionMovesCarryTypeAxisAndProfile)
{
    const std::string path = motionPath("MovePosition");
    // One script serves all four calls of the loop; the count at the end confirms that each case
    // made exactly one.
    fake.reply(path, statusReply(Success, ""));

    struct Case
    {
        bool relative;
        Axis axis;
        double position, velocity, accel, decel;
    };
    // The first two cases differ only in the relative flag, so they show that the flag changes the
    // request type and nothing else. The others bring in Az, negative positions and fractions.
    const Case cases[] = {
        {false, El, 45, 2, 7.5, 30},
        {true, El, 45, 2, 7.5, 30},
        {false, Az, -170.25, 10, 1, 2},
        {true, Az, -0.5, 0.25, 4, 8},
    };
    for (const Case &c : cases) {
        const Core::Status result =
            c.relative ? motion->movePositionRelative(c.axis, c.position, c.velocity, c.accel,
                                                      c.decel)
                       : motion->movePositionAbsolute(c.axis, c.position, c.velocity, c.accel,
                                                      c.decel);
        // A Success status converts to false, so false means that the controller accepted the
        // move.
        EXPECT_FALSE(static_cast<bool>(result));
        // The last request belongs to this case, because the service call returns only after the
        // fake has answered.
        const auto request = fake.lastRequest<Motion::MovePositionRequest>(path);
        EXPECT_EQ(request.type(), c.relative ? Motion::MovePositionRequest::Relative
                                             : Motion::MovePositionRequest::Absolute);
        EXPECT_EQ(request.axis(), c.axis);
        EXPECT_EQ(request.position(), c.position);
        EXPECT_EQ(request.velocity(), c.velocity);
        EXPECT_EQ(request.accel(), c.accel);
        EXPECT_EQ(request.decel(), c.decel);

        // Absolute is the proto3 default: no field 1 on the wire.
        const std::string bytes = fake.lastCall(path)->requests.at(0);
        // Guards bytes[0] below. In the relative cases the first byte 0x08 is the key of field 1
        // as a varint, (1 << 3) | 0, and 0x01 is the value Relative.
        ASSERT_FALSE(bytes.empty());
        if (c.relative)
            EXPECT_EQ(bytes.substr(0, 2), std::string("\x08\x01", 2));
        else
            EXPECT_NE(bytes[0], '\x08');
    }
    EXPECT_EQ(fake.callCount(path), 4);
}

TEST_F(MotionTest, VelocityMovesAndTheStop)
{
    const std::string path = motionPath("MoveVelocity");
    fake.reply(path, statusReply(Success, ""));

    struct Case
    {
        Axis axis;
        double velocity, accel, decel;
    };
    // The stop comes last because the byte check after the loop reads the last call. Proto3 leaves
    // out zero values, so of {El, 0, 0, 0} only the axis remains: key 0x08 for field 1, then 1 for
    // El.
    const Case cases[] = {
        {Az, 3.5, 10, 20},
        {El, -1.25, 5, 6},
        {El, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(static_cast<bool>(motion->moveVelocity(c.axis, c.velocity, c.accel, c.decel)));
        const auto request = fake.lastRequest<Motion::MoveVelocityRequest>(path);
        EXPECT_EQ(request.axis(), c.axis);
        EXPECT_EQ(request.velocity(), c.velocity);
        EXPECT_EQ(request.accel(), c.accel);
        EXPECT_EQ(request.decel(), c.decel);
    }
    // The stop is an all-zero request for the axis.
    EXPECT_EQ(fake.lastCall(path)->requests.at(0), std::string("\x08\x01", 2));
}

TEST_F(MotionTest, LimitRequestsPutTheTypeBeforeTheAxis)
{
    const std::string getPath = motionPath("GetLimit");
    const std::string setPath = motionPath("SetLimit");
    // An empty reply has no status message, and the getter is expected to read that as success.
    fake.reply(getPath, Motion::GetLimitReply());
    fake.reply(setPath, statusReply(Success, ""));

    double value = 0;
    EXPECT_FALSE(static_cast<bool>(motion->getLimit(El, Motion::SoftPositionNegative, value)));
    // Two varint fields: 08 01 is type 1, SoftPositionNegative, and 10 01 is axis 1, El. Swapping
    // the arguments would not show here as both are 1; the setter below uses different numbers.
    EXPECT_EQ(fake.lastCall(getPath)->requests.at(0), std::string("\x08\x01\x10\x01", 4));

    EXPECT_FALSE(static_cast<bool>(motion->setLimit(Az, Motion::AxisMaxDecel, 12.5)));
    const std::string bytes = fake.lastCall(setPath)->requests.at(0);
    // Byte 0x19 is (3 << 3) | 1, field 3 as a 64-bit value. It follows the type directly because
    // Az is 0 and proto3 does not send it.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x08\x09\x19", 3)); // type 9, no axis (Az), value
    const auto set = fake.lastRequest<Motion::SetLimitRequest>(setPath);
    EXPECT_EQ(set.type(), Motion::AxisMaxDecel);
    EXPECT_EQ(set.axis(), Az);
    EXPECT_EQ(set.value(), 12.5);

    // A negative maximum passes through unchanged: the client does not judge the value but leaves
    // that to the controller.
    EXPECT_FALSE(static_cast<bool>(motion->setLimit(El, Motion::SystemMaxVelocity, -4)));
    const auto set2 = fake.lastRequest<Motion::SetLimitRequest>(setPath);
    EXPECT_EQ(set2.type(), Motion::SystemMaxVelocity);
    EXPECT_EQ(set2.axis(), El);
    EXPECT_EQ(set2.value(), -4);
}

TEST_F(MotionTest, SaveConfigurationForOneAxis)
{
    const std::string path = motionPath("SaveConfiguration");
    fake.reply(path, statusReply(Success, ""));

    // The items are not in any special arrangement for the client to rely on; the loop below
    // checks that it sends them in the order given.
    const QVector<Motion::ConfigItem> items{Motion::CI_SoftPositionPositive, Motion::CI_Offset,
                                            Motion::CI_AxisMaxDecel, Motion::CI_GearRatio};
    EXPECT_FALSE(static_cast<bool>(motion->saveConfiguration(items, El)));
    const auto request = fake.lastRequest<Motion::SaveConfigurationRequest>(path);
    // Stops the test on a wrong count, so that the loop does not index past the end of the sent
    // items.
    ASSERT_EQ(request.items_size(), items.size());
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(request.items(i), items[i]) << i;
    EXPECT_EQ(request.axis(), El);

    // No items: no field 1 at all, only the axis.
    EXPECT_FALSE(static_cast<bool>(motion->saveConfiguration({}, El)));
    // Byte 0x10 is (2 << 3) | 0, field 2 as a varint, and 0x01 is El. An empty list is sent as it
    // is and not refused by the client.
    EXPECT_EQ(fake.lastCall(path)->requests.at(0), std::string("\x10\x01", 2));
}

// Every setter sends its arguments and returns the controller's code and text.
TEST_F(MotionTest, SettersSendTheirFieldsAndReturnTheControllersRefusal)
{
    // One setter: the name gives the path to script, call runs it with fixed arguments, and check
    // decodes the recorded request into the type that belongs to that method.
    struct Case
    {
        const char *method;
        std::function<Core::Status(MotionClientService &)> call;
        std::function<void(const RecordedCall &)> check;
    };
    // Axis El and the flag true are used because Az and false are zero in proto3: a field the
    // client forgot to set would read back the same as one set to zero.
    const Case cases[] = {
        {"ClearFaults", [](MotionClientService &m) { return m.clearFaults(); },
         [](const RecordedCall &c) { EXPECT_EQ(c.requests.at(0), ""); }},
        {"EnableServoPower", [](MotionClientService &m) { return m.enableServoPower(true); },
         [](const RecordedCall &c) {
             EXPECT_TRUE(c.request<Motion::EnableServoPowerRequest>().enable());
         }},
        {"SetOpMode", [](MotionClientService &m) { return m.setOpMode(El, AOM_Track); },
         [](const RecordedCall &c) {
             const auto r = c.request<Motion::SetOpModeRequest>();
             EXPECT_EQ(r.axis(), El);
             EXPECT_EQ(r.mode(), AOM_Track);
         }},
        {"SetAutoAcquire", [](MotionClientService &m) { return m.setAutoAcquire(El, true); },
         [](const RecordedCall &c) {
             const auto r = c.request<Motion::SetAutoAcquireRequest>();
             EXPECT_EQ(r.axis(), El);
             EXPECT_TRUE(r.enable());
         }},
        {"SetGearRatio", [](MotionClientService &m) { return m.setGearRatio(El, 160, 3.5); },
         [](const RecordedCall &c) {
             // The two ratios differ, so exchanged arguments would fail the check; the stow
             // position below works the same way.
             const auto r = c.request<Motion::SetGearRatioRequest>();
             EXPECT_EQ(r.axis(), El);
             EXPECT_EQ(r.inputrevs(), 160);
             EXPECT_EQ(r.outputrevs(), 3.5);
         }},
        {"SetOffset", [](MotionClientService &m) { return m.setOffset(El, -1.75); },
         [](const RecordedCall &c) {
             const auto r = c.request<Motion::SetOffsetRequest>();
             EXPECT_EQ(r.axis(), El);
             EXPECT_EQ(r.offset(), -1.75);
         }},
        {"SetPositionLimitsEnable",
         [](MotionClientService &m) { return m.setPositionLimitsEnable(El, true); },
         [](const RecordedCall &c) {
             const auto r = c.request<Motion::SetPositionLimitsEnableRequest>();
             EXPECT_EQ(r.axis(), El);
             EXPECT_TRUE(r.enable());
         }},
        {"SetStowPosition", [](MotionClientService &m) { return m.setStowPosition(180, 89.5); },
         [](const RecordedCall &c) {
             const auto r = c.request<Motion::SetStowPositionRequest>();
             EXPECT_EQ(r.az(), 180);
             EXPECT_EQ(r.el(), 89.5);
         }},
        {"SetAutoStowEnable", [](MotionClientService &m) { return m.setAutoStowEnable(true); },
         [](const RecordedCall &c) {
             EXPECT_TRUE(c.request<Motion::SetAutoStowEnableRequest>().enable());
         }},
        {"SetAutoStowPositionError",
         [](MotionClientService &m) { return m.setAutoStowPositionError(0.125); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Motion::SetAutoStowPositionErrorRequest>().error(), 0.125);
         }},
        {"SetAutoStowPinTimeout",
         [](MotionClientService &m) { return m.setAutoStowPinTimeout(2500); },
         [](const RecordedCall &c) {
             EXPECT_EQ(c.request<Motion::SetAutoStowPinTimeoutRequest>().timeout(), 2500);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = motionPath(c.method);
        // The refusal travels inside a normal reply, so the call succeeds at the transport level
        // and the code and text must come from the message.
        fake.reply(path, statusReply(ErrorNotAllowed, "not now"));
        const Core::Status result = c.call(*motion);
        EXPECT_EQ(result.code(), ErrorNotAllowed);
        EXPECT_EQ(result.message(), QStringLiteral("not now"));
        // Each method appears once in the table, so the count is 1 even though the fake is shared
        // by the cases. It also makes sure that there is a call to dereference below.
        ASSERT_EQ(fake.callCount(path), 1);
        c.check(*fake.lastCall(path));
    }
}

// --- reply forms of the getters ----------------------------------------------

namespace {

// One getter in a form that lets a single loop run them all: out-values of type double, bool or
// int pass through a vector of double.
struct GetterCase
{
    const char *method;
    // Scripts a reply whose status says ErrorNotInLimits "out of range".
    std::function<void(FakeController &, const std::string &)> script;
    // Calls the getter with values as its out-values (converted to double).
    std::function<Core::Status(MotionClientService &, std::vector<double> &)> call;
    // The values expected after a reply. Its size also tells untouched() how many out-values the
    // getter has.
    std::vector<double> written;
};

// Puts the refusal into a reply that already carries values, so one message holds both an error
// and data. Works for the reply types that have a status field of type StatusReply.
template <class Reply>
Reply refused(Reply reply)
{
    *reply.mutable_status() = statusReply(ErrorNotInLimits, "out of range");
    return reply;
}

// Builds the table shared by the refusal test and the dead-controller test. The scripted values
// are all non-zero, so a written result can be told from the zeros the caller puts in.
std::vector<GetterCase> getterCases()
{
    return {
        {"GetGearRatio",
         [](FakeController &f, const std::string &p) {
             Motion::GetGearRatioReply r;
             r.set_axis(El);
             r.set_inputrevs(160);
             r.set_outputrevs(3);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             return m.getGearRatio(El, v[0], v[1]);
         },
         {160, 3}},
        {"GetOffset",
         [](FakeController &f, const std::string &p) {
             Motion::GetOffsetReply r;
             r.set_offset(-2.5);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) { return m.getOffset(El, v[0]); },
         {-2.5}},
        {"GetPositionLimitsEnable",
         [](FakeController &f, const std::string &p) {
             Motion::GetPositionLimitsEnableReply r;
             r.set_enable(true);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             // A bool reference cannot bind to a double, so the value goes through a local. It is
             // copied back whatever the status, so an untouched false stays 0 and a written true
             // becomes 1.
             bool enable = v[0] != 0;
             const Core::Status s = m.getPositionLimitsEnable(Az, enable);
             v[0] = enable;
             return s;
         },
         {1}},
        {"GetLimit",
         [](FakeController &f, const std::string &p) {
             // Type and axis other than asked: taken on trust.
             Motion::GetLimitReply r;
             // The call below asks for the soft positive limit of El, yet this reply names another
             // type and Az. The value -12 must still arrive, so the getter does not compare them.
             r.set_type(Motion::HardPositionNegative);
             r.set_axis(Az);
             r.set_value(-12);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             return m.getLimit(El, Motion::SoftPositionPositive, v[0]);
         },
         {-12}},
        {"GetStowPosition",
         [](FakeController &f, const std::string &p) {
             Motion::GetStowPositionReply r;
             r.set_az(270);
             r.set_el(88);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             return m.getStowPosition(v[0], v[1]);
         },
         {270, 88}},
        {"GetAutoStowEnable",
         [](FakeController &f, const std::string &p) {
             Motion::GetAutoStowEnableReply r;
             r.set_enable(true);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             bool enable = v[0] != 0;
             const Core::Status s = m.getAutoStowEnable(enable);
             v[0] = enable;
             return s;
         },
         {1}},
        {"GetAutoStowPositionError",
         [](FakeController &f, const std::string &p) {
             Motion::GetAutoStowPositionErrorReply r;
             r.set_error(0.75);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             return m.getAutoStowPositionError(v[0]);
         },
         {0.75}},
        {"GetAutoStowPinTimeout",
         [](FakeController &f, const std::string &p) {
             Motion::GetAutoStowPinTimeoutReply r;
             r.set_timeout(3000);
             f.reply(p, refused(r));
         },
         [](MotionClientService &m, std::vector<double> &v) {
             // The same round trip as for the flags, through int. The scripted 3000 converts to
             // double and back without loss.
             int timeout = int(v[0]);
             const Core::Status s = m.getAutoStowPinTimeout(timeout);
             v[0] = timeout;
             return s;
         },
         {3000}},
    };
}

// What the caller put in: 0 (false) for every value.
std::vector<double> untouched(const GetterCase &c)
{
    // Parentheses choose the constructor taking a count and a value: for the gear ratio, with two
    // written values, this gives {0, 0}.
    return std::vector<double>(c.written.size(), 0);
}

} // namespace

TEST_F(MotionTest, RefusedGetterReturnsTheControllersCodeAndTextAndStillWrites)
{
    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        const std::string path = motionPath(c.method);
        c.script(fake, path);
        // Fresh zeros for each case, so values from an earlier getter cannot satisfy the
        // comparison below.
        std::vector<double> values = untouched(c);
        const Core::Status result = c.call(*motion, values);
        EXPECT_EQ(result.code(), ErrorNotInLimits);
        EXPECT_EQ(result.message(), QStringLiteral("out of range"));
        // Exact comparison is right here, since the doubles cross the wire bit for bit. A refused
        // getter overwrites the caller's variables, so callers must look at the status before
        // using them.
        EXPECT_EQ(values, c.written);
    }

    // The request names what is asked for.
    const auto gear = fake.lastRequest<Motion::GetGearRatioRequest>(motionPath("GetGearRatio"));
    EXPECT_EQ(gear.axis(), El);
    const auto limit = fake.lastRequest<Motion::GetLimitRequest>(motionPath("GetLimit"));
    EXPECT_EQ(limit.type(), Motion::SoftPositionPositive);
    EXPECT_EQ(limit.axis(), El);
}

TEST_F(MotionTest, DeadControllerGivesErrorGrpcAndLeavesValuesUntouched)
{
    // The replies are scripted first, so the calls below fail because the fake has stopped and not
    // for want of an answer.
    for (const GetterCase &c : getterCases())
        c.script(fake, motionPath(c.method));
    fake.stop();

    for (const GetterCase &c : getterCases()) {
        SCOPED_TRACE(c.method);
        std::vector<double> values = untouched(c);
        const Core::Status result = c.call(*motion, values);
        EXPECT_EQ(result.code(), ErrorGrpc);
        // The text comes from the transport and its wording is not fixed, so only its presence is
        // checked.
        EXPECT_FALSE(result.message().isEmpty());
        // Unlike a refusal by the controller, a failed call brings no reply to read, and the
        // caller's values stay at zero.
        EXPECT_EQ(values, untouched(c));
    }
    // One setter stands for the others: with no reply at all it gives the transport error as well.
    EXPECT_EQ(motion->setOffset(Az, 1).code(), ErrorGrpc);
}

TEST_F(MotionTest, PermissionDeniedByTheTransport)
{
    const std::string path = motionPath("GetStowPosition");
    // Fails the call itself with a gRPC status, where refused() would send a reply with an error
    // inside.
    fake.fail(path, grpc::StatusCode::PERMISSION_DENIED, "role");
    // Two different non-zero values, so that zeroing or exchanging them would show.
    double az = 1, el = 2;
    const Core::Status result = motion->getStowPosition(az, el);
    EXPECT_EQ(result.code(), ErrorPermissionDenied);
    // The service puts its own fixed text in place of "role", the text the server sent.
    EXPECT_EQ(result.message(), QStringLiteral("Permission Denied!"));
    EXPECT_EQ(az, 1);
    EXPECT_EQ(el, 2);
}

// --- event dispatch ----------------------------------------------------------

TEST_F(MotionTest, EventsAreDispatchedByTypeWithDefaultsForMissingPayloads)
{
    // Queued to the GUI thread: this also needs the metatypes.
    QObject context;
    // Filled only while this thread handles its queued events, so unlike the recorder it needs no
    // mutex.
    QStringList log;
    QObject::connect(
        motion.data(), &MotionClientService::offsetChanged, &context,
        [&log](Axis axis, double offset) {
            // Axis and type are logged as numbers: El appears as 1 and Az as 0.
            log << QStringLiteral("offset %1 %2").arg(axis).arg(offset);
        },
        Qt::QueuedConnection);
    QObject::connect(
        motion.data(), &MotionClientService::limitChanged, &context,
        [&log](Axis axis, Motion::LimitType type, double value) {
            log << QStringLiteral("limit %1 %2 %3").arg(axis).arg(type).arg(value);
        },
        Qt::QueuedConnection);
    QObject::connect(
        motion.data(), &MotionClientService::positionLimitsEnableChanged, &context,
        [&log](Axis axis, bool enable) {
            log << QStringLiteral("limitsEnable %1 %2").arg(axis).arg(enable);
        },
        Qt::QueuedConnection);
    QObject::connect(
        motion.data(), &MotionClientService::gearRatioChanged, &context,
        [&log](Axis axis, double in, double out) {
            log << QStringLiteral("gearRatio %1 %2 %3").arg(axis).arg(in).arg(out);
        },
        Qt::QueuedConnection);
    QObject::connect(
        motion.data(), &MotionClientService::stowPositionChanged, &context,
        [&log](double az, double el) { log << QStringLiteral("stow %1 %2").arg(az).arg(el); },
        Qt::QueuedConnection);
    // No entry of the table expects this signal. It is connected so that an event wrongly turned
    // into an auto-stow status would appear in the log.
    QObject::connect(
        motion.data(), &MotionClientService::autoStowStatus, &context,
        [&log](StatusCode code, const QString &text) {
            log << QStringLiteral("autoStowStatus %1 %2").arg(code).arg(text);
        },
        Qt::QueuedConnection);

    // The event is built by a function when the loop reaches it, and the expected text is the one
    // log line it must cause.
    struct Case
    {
        std::function<Motion::Event()> event;
        const char *expected; // null: nothing
    };
    // Gives an event with a type and no payload; the cases add the payload they need.
    auto typed = [](Motion::Event::Type type) {
        Motion::Event e;
        e.set_type(type);
        return e;
    };
    const Case cases[] = {
        {[&] {
             auto e = typed(Motion::Event::OffsetChanged);
             e.mutable_offset()->set_axis(El);
             e.mutable_offset()->set_offset(1.5);
             return e;
         },
         "offset 1 1.5"},
        {[&] {
             auto e = typed(Motion::Event::LimitChanged);
             e.mutable_limit()->set_axis(El);
             // AxisMaxAccel has the number 8, hence "limit 1 8 7.5": axis, type, value.
             e.mutable_limit()->set_type(Motion::AxisMaxAccel);
             e.mutable_limit()->set_value(7.5);
             return e;
         },
         "limit 1 8 7.5"},
        {[&] {
             auto e = typed(Motion::Event::LimitEnableChanged);
             e.mutable_limitsenable()->set_axis(El);
             e.mutable_limitsenable()->set_enable(true);
             return e;
         },
         "limitsEnable 1 1"},
        {[&] {
             auto e = typed(Motion::Event::GearRatioChanged);
             e.mutable_gearratio()->set_axis(El);
             e.mutable_gearratio()->set_inputrevs(160);
             e.mutable_gearratio()->set_outputrevs(2);
             return e;
         },
         "gearRatio 1 160 2"},
        {[&] {
             auto e = typed(Motion::Event::StowPositionChanged);
             e.mutable_stow()->set_az(180);
             e.mutable_stow()->set_el(90);
             return e;
         },
         "stow 180 90"},
        {[&] {
             // The three auto-stow settings events are well formed, but none of the connected
             // signals may result from them.
             auto e = typed(Motion::Event::AutoStowEnableChanged);
             e.mutable_autostowenable()->set_enable(true);
             return e;
         },
         nullptr},
        {[&] {
             auto e = typed(Motion::Event::AutoStowPositionErrorChanged);
             e.mutable_autostowpositionerror()->set_error(0.5);
             return e;
         },
         nullptr},
        {[&] {
             auto e = typed(Motion::Event::AutoStowPinTimeoutChanged);
             e.mutable_autostowpintimeout()->set_timeout(100);
             return e;
         },
         nullptr},
        {[&] { return typed(static_cast<Motion::Event::Type>(8)); }, nullptr},
        {[&] {
             // Proto3 enums are open, so 42 reaches the client as a number even without a name for
             // it. The offset payload must not lead to an offset line, because the type alone
             // decides.
             auto e = typed(static_cast<Motion::Event::Type>(42));
             e.mutable_offset()->set_offset(3);
             return e;
         },
         nullptr},
        // Without a payload: Az, zeros, false.
        {[&] { return typed(Motion::Event::OffsetChanged); }, "offset 0 0"},
        {[&] { return typed(Motion::Event::LimitChanged); }, "limit 0 0 0"},
        {[&] { return typed(Motion::Event::LimitEnableChanged); }, "limitsEnable 0 0"},
        {[&] { return typed(Motion::Event::GearRatioChanged); }, "gearRatio 0 0 0"},
        {[&] { return typed(Motion::Event::StowPositionChanged); }, "stow 0 0"},
        // With another type's payload: the expected one is read as empty.
        {[&] {
             // The offset payload with El and 9 must not leak into the gear ratio signal, which
             // reports zeros and Az.
             auto e = typed(Motion::Event::GearRatioChanged);
             e.mutable_offset()->set_axis(El);
             e.mutable_offset()->set_offset(9);
             return e;
         },
         "gearRatio 0 0 0"},
        {[&] {
             auto e = typed(Motion::Event::OffsetChanged);
             e.mutable_limit()->set_axis(El);
             e.mutable_limit()->set_value(9);
             return e;
         },
         "offset 0 0"},
    };

    fake.eventStream(eventsPath);
    appData->channel()->startAsyncStreams();
    // An event pushed before the stream is open would reach nobody, so the test waits for it here.
    ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));

    QStringList expected;
    for (const Case &c : cases) {
        // push returns the number of streams it reached; 1 confirms that the event went to this
        // client and to it alone.
        ASSERT_EQ(fake.push(eventsPath, c.event()), 1);
        if (c.expected)
            expected << QString::fromUtf8(c.expected);
    }
    // A last event marks the end: everything before it has been dispatched.
    Motion::Event last;
    // Cases without a signal offer nothing to wait for. Stream and queue both keep their order, so
    // once this event is logged the silent ones before it have been handled too. Its azimuth of -1
    // occurs in no other case, and the elevation left unset reads as 0.
    last.set_type(Motion::Event::StowPositionChanged);
    last.mutable_stow()->set_az(-1);
    fake.push(eventsPath, last);
    expected << QStringLiteral("stow -1 0");

    // Twelve cases have a text and the end mark adds one, so the wait is for 13 lines. A stray
    // line could end it early, but the comparison below would then fail on the contents.
    ASSERT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }));
    EXPECT_EQ(log, expected);
}

// --- auto-stow ---------------------------------------------------------------

TEST_F(MotionTest, AutoStowEmitsEachReplyAndReturnsTheLast)
{
    // One scripted stream: the replies in order, the gRPC status that ends it, the signals
    // expected in the recorder's form, and the result autoStow must return.
    struct Case
    {
        const char *name;
        std::vector<StatusReply> replies;
        grpc::Status end;
        QStringList signalled;
        int code;
        const char *message;
    };
    // With an OK end the last reply is the result, even if it still says Running; with no reply at
    // all it is Success and an empty text. A failed end overrides the replies already signalled:
    // after "14 Moving" the result is ErrorGrpc with the transport's text. A denied permission has
    // its own code and fixed text.
    const Case cases[] = {
        {"running then done",
         {statusReply(Running, "Moving to stow"), statusReply(Running, "Inserting pins"),
          statusReply(Success, "Stowed")},
         grpc::Status::OK,
         {"14 Moving to stow", "14 Inserting pins", "0 Stowed"},
         Success,
         "Stowed"},
        {"ends while running",
         {statusReply(Running, "Moving"), statusReply(Running, "Still moving")},
         grpc::Status::OK,
         {"14 Moving", "14 Still moving"},
         Running,
         "Still moving"},
        {"controller's failure",
         {statusReply(Running, "Moving"), statusReply(ErrorFaultActive, "Pin fault")},
         grpc::Status::OK,
         {"14 Moving", "13 Pin fault"},
         ErrorFaultActive,
         "Pin fault"},
        {"empty stream", {}, grpc::Status::OK, {}, Success, ""},
        {"transport failure after a reply",
         {statusReply(Running, "Moving")},
         grpc::Status(grpc::StatusCode::UNAVAILABLE, "link lost"),
         {"14 Moving"},
         ErrorGrpc,
         "link lost"},
        {"permission denied",
         {},
         grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "role"),
         {},
         ErrorPermissionDenied,
         "Permission Denied!"},
    };
    // The fake adds up the calls on this path over the cases, so the expected count grows with the
    // loop.
    int calls = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The script plays as soon as the stream opens. A script waiting for a request would never
        // start, because the client sends none.
        fake.streamOnOpen(autoStowPath, c.replies, c.end);
        AutoStowRecorder recorder(motion.data());
        const Core::Status result = motion->autoStow();
        ++calls;
        // No wait is needed: the signals are delivered directly during the call, so the list is
        // complete when autoStow returns.
        EXPECT_EQ(recorder.entries(), c.signalled);
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.message(), QString::fromUtf8(c.message));
        // The service emits on the thread that called autoStow and uses no thread of its own for
        // it.
        for (QThread *thread : recorder.threads())
            EXPECT_EQ(thread, QThread::currentThread());

        // The client writes no request on the call.
        ASSERT_EQ(fake.callCount(autoStowPath), calls);
        EXPECT_TRUE(fake.lastCall(autoStowPath)->requests.empty());
    }
}

TEST_F(MotionTest, AutoStowAgainstADeadControllerGivesErrorGrpc)
{
    // Were this script reached, it would give Success and one signal, so both checks below tell a
    // dead controller from a working one.
    fake.streamOnOpen(autoStowPath, std::vector<StatusReply>{statusReply(Success, "Stowed")});
    fake.stop();
    AutoStowRecorder recorder(motion.data());
    const Core::Status result = motion->autoStow();
    EXPECT_EQ(result.code(), ErrorGrpc);
    EXPECT_FALSE(result.message().isEmpty());
    EXPECT_EQ(recorder.count(), 0);
}

// As the client in the field uses the call: no request, its own side kept
// open; the controller starts on open and ends the stream.
TEST_F(MotionTest, AutoStowKeepsItsSideOpenUntilTheControllerEndsTheCall)
{
    // Opens without replies and stays open, so the test decides when each reply is sent and when
    // the call ends.
    fake.eventStreamOnOpen(autoStowPath);
    AutoStowRecorder recorder(motion.data());
    // Declared after the recorder and so destroyed first: its destructor waits for the worker,
    // which may still be emitting into the recorder.
    AutoStowRun run(motion.data(), fake);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    ASSERT_EQ(fake.push(autoStowPath, statusReply(Running, "Unstowing")), 1);
    // The reply is delivered on the pool thread, so the test polls until it has arrived.
    ASSERT_TRUE(waitUntil([&] { return recorder.count() == 1; }));
    // The checks below are for things that must not happen. The pause gives a late request,
    // half-close or early return time to show up.
    QTest::qWait(100);
    // A copy, so it keeps the state of this moment while the call goes on.
    const RecordedCall open = *fake.lastCall(autoStowPath);
    EXPECT_TRUE(open.requests.empty());
    EXPECT_FALSE(open.halfClosed);
    EXPECT_FALSE(run.done());

    ASSERT_EQ(fake.push(autoStowPath, statusReply(Success, "Unstowed")), 1);
    // The last reply alone does not end the call. autoStow returns once the controller closes the
    // stream, even after a Success.
    ASSERT_EQ(fake.endStreams(autoStowPath), 1);
    ASSERT_TRUE(run.waitForDone());
    EXPECT_EQ(run.result().code(), Success);
    EXPECT_EQ(run.result().message(), QStringLiteral("Unstowed"));
    EXPECT_EQ(recorder.entries(), QStringList({"14 Unstowing", "0 Unstowed"}));
    // Makes sure both entries exist before at() reads them.
    ASSERT_EQ(recorder.threads().size(), 2);
    // Both signals come from the pool thread that called autoStow, so receivers of a direct
    // connection must be ready to run outside the GUI thread.
    EXPECT_EQ(recorder.threads().at(0), run.worker());
    EXPECT_EQ(recorder.threads().at(1), run.worker());
    // Still open after the end: the client did not close its side in answer to the last reply
    // either.
    EXPECT_FALSE(fake.lastCall(autoStowPath)->halfClosed);
}

// The client shuts down while the controller is still stowing: the call ends.
TEST_F(MotionTest, ShutdownEndsAnAutoStowInProgress)
{
    fake.eventStreamOnOpen(autoStowPath);
    AutoStowRecorder recorder(motion.data());
    // Declared after the recorder for the same reason as in the test above: the worker has to
    // finish before the recorder goes.
    AutoStowRun run(motion.data(), fake);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    ASSERT_EQ(fake.push(autoStowPath, statusReply(Running, "Moving")), 1);
    // Waiting for the first signal makes sure that the shutdown hits a call which is already
    // receiving.
    ASSERT_TRUE(waitUntil([&] { return recorder.count() == 1; }));

    appData->shutdown();
    ASSERT_TRUE(run.waitForDone());
    // The last reply said Running, but a call that is cut off reports the transport error and not
    // that reply.
    EXPECT_EQ(run.result().code(), ErrorGrpc);
    // The fake must see the stream close as well, so the call has ended on both sides and not just
    // returned to its caller.
    EXPECT_TRUE(fake.waitForOpenStreams(autoStowPath, 0));
    // The shutdown itself sends no status signal: the count stays at the one reply received.
    EXPECT_EQ(recorder.count(), 1);
}

// The GUI thread keeps calling, replaces the channel and finally drops it
// while auto-stow runs on a pool thread on the first channel.
TEST_F(MotionTest, AutoStowOnAPoolThreadOutlivesChannelChanges)
{
    const std::string setOffsetPath = motionPath("SetOffset");
    const std::string getOffsetPath = motionPath("GetOffset");
    fake.reply(setOffsetPath, statusReply(Success, ""));
    Motion::GetOffsetReply offsetReply;
    offsetReply.set_offset(4.5);
    fake.reply(getOffsetPath, offsetReply);
    fake.eventStreamOnOpen(autoStowPath);
    fake.eventStream(eventsPath);
    // The channel is up before the event streams are started and the blocking call begins, so the
    // changes further down act on a connected channel.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    appData->channel()->startAsyncStreams();

    AutoStowRecorder recorder(motion.data());
    AutoStowRun run(motion.data(), fake);
    // Each round makes one setOffset and one getOffset on the test thread, and both must succeed
    // while the pool thread is blocked in autoStow.
    auto guiCalls = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            EXPECT_FALSE(static_cast<bool>(motion->setOffset(El, i)));
            // Reset in each round, so 4.5 can only come from the reply just received.
            double offset = 0;
            EXPECT_FALSE(static_cast<bool>(motion->getOffset(El, offset)));
            EXPECT_EQ(offset, 4.5);
        }
    };

    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    ASSERT_EQ(fake.push(autoStowPath, statusReply(Running, "Moving")), 1);
    // Runs between the push and the wait, so that unary calls and the delivery of a reply can
    // overlap.
    guiCalls(20);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() == 1; }));

    // A new channel: the service's stub is replaced, the running call keeps the old one.
    appData->channel()->connectToHost(QString::fromStdString(fake.address()));
    // Still reaches one stream: the call begun on the first channel has neither ended nor been
    // opened again on the new one.
    ASSERT_EQ(fake.push(autoStowPath, statusReply(Running, "Still moving")), 1);
    guiCalls(20);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() == 2; }));
    EXPECT_FALSE(run.done());

    // Dropped altogether: the service has no stub left, the call goes on.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    // The event streams are started again on the new channel, so the disconnect comes while the
    // service has streams to end.
    appData->channel()->startAsyncStreams();
    appData->channel()->disconnectFromHost();
    double offset = -1;
    // The same code as for a service that never had a channel, and the start value -1 must stay.
    EXPECT_EQ(motion->getOffset(Az, offset).code(), ErrorUnknown);
    EXPECT_EQ(offset, -1);

    // Sent after the disconnect, so receiving it proves that the running call does not depend on
    // the channel object's current connection.
    ASSERT_EQ(fake.push(autoStowPath, statusReply(Success, "Stowed")), 1);
    ASSERT_EQ(fake.endStreams(autoStowPath), 1);
    ASSERT_TRUE(run.waitForDone());
    EXPECT_EQ(run.result().code(), Success);
    EXPECT_EQ(run.result().message(), QStringLiteral("Stowed"));
    EXPECT_EQ(recorder.entries(), QStringList({"14 Moving", "14 Still moving", "0 Stowed"}));
    // Two batches of 20 rounds make 40: no setOffset was lost or sent twice across the change of
    // channel.
    EXPECT_EQ(fake.callCount(setOffsetPath), 40);
}
