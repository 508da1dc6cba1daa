// What the instruments show of the controller's status, fed through the
// status and dehydrator streams of the fake controller: a value no pedestal
// can have shows no number and never stops the window; nothing shows a
// number once the link is gone, and a status queued before the streams
// stopped does not show after.

#include "support/clientsession.h"
#include "uitest.h"

#include "dialogs/channeldialog.h"
#include "rpc/authclientservice.h"
#include "rpc/controllervalue.h"
#include "rpc/dehydratorclientservice.h"
#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "state/dehydratormodel.h"
#include "state/readouttext.h"
#include "state/statusmodel.h"
#include "ui/axisdialpanel.h"
#include "ui/rssipanel.h"
#include "ui/statusbar.h"
#include "ui/statusview.h"
#include "ui/trackerrorpanel.h"
#include "ui/trackingview.h"
#include "widgets/agcmeterbutton.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/scrollplot.h"
#include "widgets/switchbutton.h"
#include "widgets/trackerror.h"

#include "nv-auth.pb.h"
#include "nv-dehydrator.pb.h"
#include "nv-motion.pb.h"
#include "nv-status.pb.h"
#include "nv-track.pb.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <qcustomplot.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace DehydratorProto = Veltrane::Norvastile::Proto::Dehydrator;
namespace Track = Veltrane::Norvastile::Proto::Track;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

// The two GetStatus calls are opened as streams, while GetCurrentStatus and GetFrequency are
// answered once per request. The dehydrator therefore has two sources, a single read and a stream.
const std::string statusPath = ClientTest::path("Status", "GetStatus");
const std::string dehydratorPath = ClientTest::path("Dehydrator", "GetStatus");
const std::string dehydratorCurrentPath = ClientTest::path("Dehydrator", "GetCurrentStatus");
const std::string frequencyPath = ClientTest::path("Track", "GetFrequency");

// 11-14-2023 22:13:20 UTC.
constexpr qint64 StartTime = 1700000000000;

// Ends the test program when the GUI thread has not come back in time: a
// window that no longer answers would otherwise hang the test for good.
class Watchdog
{
public:
    // The wait runs on a thread of its own, because the GUI thread is the one that may hang. The
    // predicate covers spurious wake-ups and also a watchdog disarmed before its thread began to
    // wait. The text is kept as a pointer, so it must outlive the object, as a string literal
    // does.
    explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(10))
        : m_thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; })) {
                  std::fprintf(stderr, "The window did not answer: %s\n", what);
                  // Exits without running destructors or exit handlers, since these could block on
                  // the thread that hangs.
                  std::_Exit(1);
              }
          })
    {
    }
    // The flag is set under the lock, so the change cannot fall between the thread's check and its
    // wait and be missed. The lock is released before the join, as the thread needs it to wake up
    // and finish.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    // Declared last, so the mutex, the condition and the flag exist before the thread that uses
    // them starts.
    std::thread m_thread;
};

// The values have to be rounded to one decimal for the board, in both directions: 14.66 shows as
// "14.7" and 71.26 as "71.3", but 4.04 as "4.0". The whole number 3 shows as "3.0".
DehydratorProto::Status dehydratorStatus(double tankPressure)
{
    DehydratorProto::Status status;
    status.set_connected(true);
    status.set_system(true);
    status.set_tankpressure(tankPressure);
    status.set_outletpressure(7.2);
    status.set_flow(3);
    status.set_temperature(71.26);
    status.set_humidity(4.04);
    return status;
}

class ControllerStatusTest : public ClientTest
{
protected:
    ControllerStatusTest()
    {
        addService<StatusClientService>();
        dehydrator = addService<DehydratorClientService>();
        addService<TrackClientService>();
        addService<MotionClientService>();
        addService<SystemClientService>();
        auth = addService<AuthClientService>();
        // Streams and replies are scripted here, before a test calls logIn, because logging in is
        // what makes the client open the streams and read the first values.
        fake.eventStream(statusPath);
        fake.eventStream(dehydratorPath);
        // This single read fills the dehydrator board in the tests: they expect 14.66 as "14.7"
        // after logIn without having pushed anything on the dehydrator stream.
        fake.reply(dehydratorCurrentPath, dehydratorStatus(14.66));
        fake.onUnary<Track::GetFrequencyRequest, Track::GetFrequencyReply>(
            frequencyPath, [](const Track::GetFrequencyRequest &, Track::GetFrequencyReply *reply) {
                reply->mutable_status()->set_code(Success);
                reply->set_frequency(2250.1);
                return grpc::Status::OK;
            });
        scriptLogIn(fake, Auth::USER_ROLE_OPERATE);
    }

    // Connects, logs in and restarts the streams, as the program does.
    bool logIn()
    {
        // The steps run in order and stop at the first failure. Both streams must be open before a
        // test pushes, otherwise the status would have no stream to travel on.
        return connectAndLogIn(*appData, *auth, QString::fromStdString(fake.address()), QStringLiteral("op"),
                               QStringLiteral("pw"))
               && fake.waitForOpenStreams(statusPath, 1) && fake.waitForOpenStreams(dehydratorPath, 1);
    }

    // The controller's next status: two axes, edited; the window has it
    // once the status model does.
    bool push(const std::function<void(StatusProto::Status &)> &edit)
    {
        StatusProto::Status status;
        // Each status is 100 ms later than the one before. The first carries StartTime + 100 ms,
        // which is still the second 22:13:20 that the clock is checked against.
        m_time += 100;
        status.set_time(m_time);
        status.set_timevalid(true);
        // The axes are added in the order Az, El, so the tests can use the axis constant as the
        // index into the list. The edit runs afterwards and can therefore override whatever was
        // set here.
        for (const Axis axis : {Az, El})
            status.add_axis()->set_axis(axis);
        if (edit)
            edit(status);
        return pushStatus(fake, *appData, status);
    }

    // Tracking on channel 0 with valid strobes.
    static void tracking(StatusProto::Status &status)
    {
        StatusProto::TrackStatus &track = *status.mutable_track();
        track.set_activechannel(0);
        StatusProto::TrackChannelStatus &channel = *track.add_channels();
        channel.set_channel(0);
        channel.set_frequency(2250.1);
        channel.set_beamwidth(3);
        channel.set_rssi(55.5);
        channel.set_strobesvalid(true);
        channel.set_receiverconnected(true);
        channel.set_isacquired(true);
        channel.mutable_error()->set_az(0.42);
        channel.mutable_error()->set_el(-0.17);
    }

    QSharedPointer<DehydratorClientService> dehydrator;
    QSharedPointer<AuthClientService> auth;

private:
    qint64 m_time = StartTime;
};

// Finds a read-out by its label with surrounding spaces ignored. If none matches, the failure is
// recorded and null returned, which names the missing label in the test output.
DialReadout *readout(QWidget &panel, const char *label)
{
    for (DialReadout *r : panel.findChildren<DialReadout *>()) {
        if (r->label().trimmed() == QLatin1String(label))
            return r;
    }
    ADD_FAILURE() << "no read-out " << label;
    return nullptr;
}

// The field is recognised by being read-only and has no other mark here. A second read-only line
// edit in the panel would make the result depend on the order of the children.
QLineEdit *activeFrequency(RssiPanel &panel)
{
    for (QLineEdit *edit : panel.findChildren<QLineEdit *>()) {
        if (edit->isReadOnly())
            return edit;
    }
    ADD_FAILURE() << "no Active Frequency";
    return nullptr;
}

// The RSSI value label of a channel.
QLabel *rssiValue(RssiPanel &panel, int channel)
{
    for (QLabel *label : panel.findChildren<QLabel *>()) {
        // The meter of a channel carries the same property, so it takes the widget type and the
        // number together to find the right one.
        if (label->property("channel") == QVariant(channel))
            return label;
    }
    ADD_FAILURE() << "no value label " << channel;
    return nullptr;
}

AgcMeterButton *meter(RssiPanel &panel, int channel)
{
    for (AgcMeterButton *m : panel.findChildren<AgcMeterButton *>()) {
        if (m->property("channel") == QVariant(channel))
            return m;
    }
    ADD_FAILURE() << "no meter " << channel;
    return nullptr;
}

// The dehydrator board's values, top to bottom.
QStringList dehydratorValues(StatusView &view)
{
    QStringList values;
    for (QGroupBox *box : view.findChildren<QGroupBox *>()) {
        if (box->title() != QLatin1String("Dehydrator"))
            continue;
        auto *grid = qobject_cast<QGridLayout *>(box->layout());
        for (int row = 14; row <= 18; ++row) {
            QLayoutItem *item = grid ? grid->itemAtPosition(row, 1) : nullptr;
            auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            values << (label ? label->text() : QStringLiteral("<none>"));
        }
    }
    return values;
}

QStringList noValues()
{
    const QString none = ReadoutText::noValue();
    return {none, none, none, none, none};
}

// Whether every strip chart of the view labels its time axis.
bool chartTimesShown(TrackingView &view, bool shown)
{
    // The check for an empty list matters, because all_of is true for no elements. A view without
    // plots would otherwise pass both as labelled and as unlabelled.
    const QList<QCustomPlot *> plots = view.findChildren<QCustomPlot *>();
    return !plots.isEmpty() && std::all_of(plots.cbegin(), plots.cend(), [shown](const QCustomPlot *plot) {
        return plot->xAxis->tickLabels() == shown;
    });
}

QString clock(StatusBar &bar)
{
    return bar.findChild<QLabel *>(QStringLiteral("clockLabel"))->text();
}

} // namespace

// An azimuth no pedestal can have: the window goes on answering, the dial
// shows no needle and no number for it (the elevation and the command go
// on), and the next sane status shows again.
TEST_F(ControllerStatusTest, AzimuthBeyondAnyPedestalShowsNoNumber)
{
    // Both panels exist before the login, so they see the statuses from the first one on. The
    // elevation panel serves as the control: a bad azimuth must leave it alone.
    AxisDialPanel azimuth(appData, Az);
    AxisDialPanel elevation(appData, El);
    ASSERT_TRUE(logIn());

    // The azimuth is picked for its rounding: at three decimals 359.9996 would become 360.000, a
    // reading the dial must not give, so "0.000" is expected.
    auto sane = [](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positionactual(359.9996);
        s.mutable_axis(Az)->set_positioncommand(12.5);
        s.mutable_axis(El)->set_positionactual(45);
    };
    ASSERT_TRUE(push(sane));
    // As the checks below show, needle 1 follows the actual position, needle 0 the command and
    // needle 2 the slave position.
    DialNeedle *actual = azimuth.dial()->needle(1);
    EXPECT_TRUE(actual->isVisible());
    EXPECT_TRUE(actual->isKnown());
    // Just below north reads as north.
    EXPECT_EQ(ReadoutText::number(actual->angle(), 3), QStringLiteral("0.000"));

    const double inf = std::numeric_limits<double>::infinity();
    // The value 1e300 is finite, so a test for infinity or NaN alone would let it through. It is
    // also the one that can hang a wrap done by subtraction: neighbouring doubles there lie much
    // further apart than 360, so 1e300 - 360 is still 1e300 and the loop makes no progress.
    for (const double bad : {inf, -inf, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        {
            // The inner block limits the watchdog to this push, during which the window handles
            // the status. It is disarmed at the closing brace, so the checks below do not count
            // against its ten seconds.
            Watchdog watchdog("a status with a bad azimuth");
            ASSERT_TRUE(push([&](StatusProto::Status &s) {
                sane(s);
                s.mutable_axis(Az)->set_positionactual(bad);
            }));
        }
        // The model itself must already hold NaN, whichever bad value was sent. Readers then have
        // one kind of unknown to deal with, not infinities and huge numbers as well.
        EXPECT_TRUE(std::isnan(appData->statusModel()->status().axis(Az).positionactual()));
        EXPECT_FALSE(azimuth.dial()->needle(1)->isVisible());
        EXPECT_FALSE(azimuth.dial()->needle(1)->isKnown());
        EXPECT_TRUE(azimuth.dial()->needle(0)->isKnown());
        EXPECT_DOUBLE_EQ(azimuth.dial()->needle(0)->angle(), 12.5);
        EXPECT_TRUE(elevation.dial()->needle(1)->isKnown());
        EXPECT_DOUBLE_EQ(elevation.dial()->needle(1)->angle(), 45);

        // Going back to a sane status in each round makes the next bad value start from a visible
        // needle. Otherwise a needle still hidden from the round before would pass the check.
        ASSERT_TRUE(push(sane));
        EXPECT_TRUE(azimuth.dial()->needle(1)->isVisible());
        EXPECT_TRUE(azimuth.dial()->needle(1)->isKnown());
        EXPECT_EQ(ReadoutText::number(azimuth.dial()->needle(1)->angle(), 3), QStringLiteral("0.000"));
    }

    // A velocity and a slave position beyond any pedestal read as no number.
    ASSERT_TRUE(push([&](StatusProto::Status &s) {
        sane(s);
        // A finite velocity and an infinite position take different ways to the same "no value".
        // The slave is marked valid, so it is the number that hides it and not the flag.
        s.mutable_axis(Az)->set_velocityactual(-2e6);
        s.mutable_axis(Az)->set_slavevalid(true);
        s.mutable_axis(Az)->set_slaveposition(inf);
    }));
    EXPECT_EQ(readout(azimuth, "Velocity")->value(), ReadoutText::noValue());
    EXPECT_EQ(readout(azimuth, "Slave")->value(), ReadoutText::noValue());
    EXPECT_FALSE(azimuth.dial()->needle(2)->isVisible());
    // A slave just below north reads "0.00", as one just above does.
    for (const double slave : {359.996, 0.004}) {
        ASSERT_TRUE(push([&](StatusProto::Status &s) {
            sane(s);
            s.mutable_axis(Az)->set_slavevalid(true);
            s.mutable_axis(Az)->set_slaveposition(slave);
        }));
        EXPECT_EQ(readout(azimuth, "Slave")->value(), QStringLiteral("0.00")) << slave;
    }
}

// Tracking with valid strobes, then no link: the lost link (the controller
// stopped) and Change Server (a deliberate disconnect) leave no number in
// the track error, the RSSI panel, the dehydrator board or the status bar.
class ControllerGoneTest : public ControllerStatusTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ControllerGoneTest, NothingShowsANumberWithoutTheLink)
{
    // True stops the controller, so the client has to notice the loss by itself. False disconnects
    // from the client's side. Both must end in the same empty display.
    const bool lost = GetParam();
    TrackErrorPanel trackError(appData);
    RssiPanel rssi(appData);
    StatusBar bar(appData);
    StatusView view(appData);
    TrackingView charts(appData);
    // The charts are the only view put on screen. The other panels are read while hidden, so their
    // values must not depend on being painted.
    charts.show();
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(push(tracking));

    // What the controller sends shows.
    EXPECT_EQ(trackError.meter()->beamwidth(), 3.0);
    // This check, the RSSI label and the clock are polled, because push assures only that the
    // status model has the status. These displays may follow a little later, while the other
    // values are expected at once.
    ASSERT_TRUE(waitUntil([&] { return chartTimesShown(charts, true); }));
    EXPECT_EQ(readout(trackError, "Azimuth")->value(), QStringLiteral("0.42"));
    EXPECT_EQ(readout(trackError, "Elevation")->value(), QStringLiteral("-0.17"));
    EXPECT_TRUE(trackError.meter()->isActive());
    EXPECT_EQ(activeFrequency(rssi)->text(), QStringLiteral("2250.1 MHz"));
    ASSERT_TRUE(waitUntil([&] { return rssiValue(rssi, 0)->text() == QLatin1String("55.5"); }));
    EXPECT_TRUE(meter(rssi, 0)->receiverConnected());
    EXPECT_EQ(dehydratorValues(view), (QStringList{"14.7", "7.2", "3.0", "71.3", "4.0"}));
    ASSERT_TRUE(waitUntil([&] { return clock(bar) == QLatin1String("11-14-2023 22:13:20 UTC"); }));

    if (lost) {
        fake.stop();
        // The loss reaches the client with a delay, so the checks must wait for the channel to
        // report it. The deliberate disconnect below needs no such wait.
        ASSERT_TRUE(waitUntil([&] { return !appData->channel()->isConnected(); }));
    } else {
        appData->channel()->disconnectFromHost();
    }
    // Whatever was still queued has come.
    QCoreApplication::sendPostedEvents();

    const QString none = ReadoutText::noValue();
    EXPECT_EQ(readout(trackError, "Azimuth")->value(), none);
    EXPECT_EQ(readout(trackError, "Elevation")->value(), none);
    EXPECT_FALSE(trackError.meter()->isActive());
    EXPECT_EQ(activeFrequency(rssi)->text(), none);
    // All channels are checked, although the status had filled only channel 0: an unused channel
    // must not show a number either.
    for (int c = 0; c < RssiPanel::ChannelCount; ++c) {
        EXPECT_EQ(rssiValue(rssi, c)->text(), none) << c;
        EXPECT_FALSE(meter(rssi, c)->receiverConnected()) << c;
    }
    EXPECT_EQ(dehydratorValues(view), noValues());
    EXPECT_EQ(clock(bar), none);
    // No beamwidth rings nor their labels, no times under empty charts.
    EXPECT_TRUE(std::isnan(trackError.meter()->beamwidth()));
    EXPECT_TRUE(waitUntil([&] { return chartTimesShown(charts, false); }));
}

INSTANTIATE_TEST_SUITE_P(LostOrChangeServer, ControllerGoneTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("LinkLost") : std::string("ChangeServer");
                         });

// A status of either stream sent just before a deliberate disconnect, and
// still queued for the window when it happens, does not show as live after
// it.
TEST_F(ControllerStatusTest, StatusQueuedBeforeTheDisconnectIsDropped)
{
    StatusView view(appData);
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(push(tracking));
    ASSERT_EQ(dehydratorValues(view).value(0), QStringLiteral("14.7"));

    // Both statuses leave the completion-queue thread, unseen by the window.
    std::atomic<int> sent{0};
    QObject hook;
    // A direct connection runs inside the emit itself. The count thus tells that the signal has
    // left the service, while queued deliveries to objects of the GUI thread are still waiting.
    QObject::connect(dehydrator.data(), &DehydratorClientService::statusReady, &hook,
                     [&sent](const DehydratorProto::Status &) { ++sent; }, Qt::DirectConnection);
    const auto status = appData->getService<StatusClientService>(StatusClientService::serviceId());
    QObject::connect(status.data(), &StatusClientService::statusReceived, &hook,
                     [&sent](const StatusProto::Status &) { ++sent; }, Qt::DirectConnection);
    ASSERT_EQ(fake.push(dehydratorPath, dehydratorStatus(99)), 1);
    // Built by hand, because push would wait until the model has the status, and this one must not
    // get there. Its time is a minute after StartTime and the tank pressure above is 99 instead of
    // 14.66, so either would stand out if it came through.
    StatusProto::Status late;
    late.set_time(StartTime + 60000);
    late.add_axis()->set_positionactual(10);
    late.add_axis();
    ASSERT_EQ(fake.push(statusPath, late), 1);
    // This wait must not deliver queued events. If it did, both statuses would reach the models
    // before the disconnect and there would be nothing left to drop.
    ASSERT_TRUE(waitQueued([&] { return sent == 2; }));

    // The order is the point of the test: the link is closed first and the waiting deliveries run
    // after it, so the models must reject them on arrival and not rely on an empty queue.
    appData->channel()->disconnectFromHost();
    QCoreApplication::sendPostedEvents();

    EXPECT_FALSE(appData->statusModel()->hasControllerStatus());
    // Zero is the default of an empty message. It rules out the late status and also the earlier
    // one, which had been accepted while the link was up. The same holds for the tank pressure
    // below.
    EXPECT_EQ(appData->statusModel()->status().time(), 0);
    EXPECT_EQ(appData->dehydratorModel()->status().tankpressure(), 0);
    EXPECT_FALSE(appData->dehydratorModel()->status().connected());
    EXPECT_EQ(dehydratorValues(view), noValues());
}

// What no pedestal, receiver or clock can have is kept as unknown (NaN)
// where the status stream comes in, so that no reader wraps, draws or
// sends it; what one can have stays.
TEST_F(ControllerStatusTest, StatusValuesNoPedestalCanHaveAreKeptUnknown)
{
    ASSERT_TRUE(logIn());
    using Set = void (*)(StatusProto::Status &, double);
    using Get = double (*)(const StatusProto::Status &);
    struct Field
    {
        const char *name;
        Set set;
        Get get;
        // The bound itself still counts as a possible value, and it applies to both signs.
        double largestKept; // degrees for an angle or angular rate
    };
    const double degrees = ControllerValue::MaxDegrees;
    const double magnitude = ControllerValue::MaxMagnitude;
    const Field fields[] = {
        {"positionActual", [](StatusProto::Status &s, double v) { s.mutable_axis(0)->set_positionactual(v); },
         [](const StatusProto::Status &s) { return s.axis(0).positionactual(); }, degrees},
        {"positionCommand", [](StatusProto::Status &s, double v) { s.mutable_axis(1)->set_positioncommand(v); },
         [](const StatusProto::Status &s) { return s.axis(1).positioncommand(); }, degrees},
        {"slavePosition", [](StatusProto::Status &s, double v) { s.mutable_axis(0)->set_slaveposition(v); },
         [](const StatusProto::Status &s) { return s.axis(0).slaveposition(); }, degrees},
        {"velocityActual", [](StatusProto::Status &s, double v) { s.mutable_axis(1)->set_velocityactual(v); },
         [](const StatusProto::Status &s) { return s.axis(1).velocityactual(); }, degrees},
        {"error.az",
         [](StatusProto::Status &s, double v) { s.mutable_track()->mutable_channels(0)->mutable_error()->set_az(v); },
         [](const StatusProto::Status &s) { return s.track().channels(0).error().az(); }, degrees},
        {"beamWidth", [](StatusProto::Status &s, double v) { s.mutable_track()->mutable_channels(0)->set_beamwidth(v); },
         [](const StatusProto::Status &s) { return s.track().channels(0).beamwidth(); }, degrees},
        {"mpc angle", [](StatusProto::Status &s, double v) { s.mutable_track()->mutable_multipathclip()->set_angle(v); },
         [](const StatusProto::Status &s) { return s.track().multipathclip().angle(); }, degrees},
        {"rssi", [](StatusProto::Status &s, double v) { s.mutable_track()->mutable_channels(0)->set_rssi(v); },
         [](const StatusProto::Status &s) { return s.track().channels(0).rssi(); }, magnitude},
        {"frequency", [](StatusProto::Status &s, double v) { s.mutable_track()->mutable_channels(0)->set_frequency(v); },
         [](const StatusProto::Status &s) { return s.track().channels(0).frequency(); }, magnitude},
        {"currentActual", [](StatusProto::Status &s, double v) { s.mutable_axis(0)->set_currentactual(v); },
         [](const StatusProto::Status &s) { return s.axis(0).currentactual(); }, magnitude},
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Field &field : fields) {
        SCOPED_TRACE(field.name);
        // The next double above the bound is the smallest value that must be lost. Together with
        // the bound itself it pins the comparison down: with "<" instead of "<=" the bound would
        // vanish, and with a looser limit this value would stay.
        const double above = std::nextafter(field.largestKept, inf);
        for (const double value : {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, above, -above,
                                   field.largestKept, -field.largestKept, -0.5, 1e5}) {
            ASSERT_TRUE(push([&](StatusProto::Status &s) {
                // Has to come first: several setters write to channel 0, which exists only once
                // tracking has added it.
                tracking(s);
                field.set(s, value);
            }));
            const double kept = field.get(appData->statusModel()->status());
            // The expectation is worked out from the value, so one list serves both bounds. NaN
            // and the infinities fail the first part, 1e300 the second, and -0.5 passes both and
            // must come back unchanged.
            if (std::isfinite(value) && std::fabs(value) <= field.largestKept)
                EXPECT_EQ(kept, value) << value;
            else
                EXPECT_TRUE(std::isnan(kept)) << value;
        }
    }
}

namespace {

const std::string limitsEnablePath = ClientTest::path("Motion", "GetPositionLimitsEnable");
const std::string limitPath = ClientTest::path("Motion", "GetLimit");
const std::string motionEventsPath = ClientTest::path("Motion", "GetEvents");

// Every number in a request the controller received that no controller
// gives (not finite, or beyond ControllerValue::MaxMagnitude), as
// "<method> <field>".
void collectBadNumbers(const google::protobuf::Message &message, const std::string &where,
                       std::vector<std::string> &found)
{
    // Reflection lets one function check requests of whatever type, so a new command needs no code
    // here. ListFields leaves out fields that are not set, so they are not examined.
    const google::protobuf::Reflection *reflection = message.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    reflection->ListFields(message, &fields);
    for (const google::protobuf::FieldDescriptor *field : fields) {
        // A single field is treated as a list of one, so the loop below serves both kinds and
        // picks the matching getter by is_repeated.
        const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
        for (int i = 0; i < count; ++i) {
            double value = 0.0;
            // The two ways out differ: "break" leaves the switch and goes on to the range check,
            // while "continue" moves the loop to the next element. Nested messages have checked
            // themselves by then, and other types hold no floating-point number.
            switch (field->cpp_type()) {
            case google::protobuf::FieldDescriptor::CPPTYPE_DOUBLE:
                value = field->is_repeated() ? reflection->GetRepeatedDouble(message, field, i)
                                             : reflection->GetDouble(message, field);
                break;
            case google::protobuf::FieldDescriptor::CPPTYPE_FLOAT:
                value = field->is_repeated() ? reflection->GetRepeatedFloat(message, field, i)
                                             : reflection->GetFloat(message, field);
                break;
            case google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE:
                // The method name is handed down unchanged, so a bad number deep inside a message
                // is reported with the method and the innermost field name, without the path
                // between them.
                collectBadNumbers(field->is_repeated() ? reflection->GetRepeatedMessage(message, field, i)
                                                       : reflection->GetMessage(message, field),
                                  where, found);
                continue;
            default:
                continue;
            }
            // Written as a negated "<=" so that NaN is caught too: each comparison with NaN is
            // false, and a plain ">" would let it pass.
            if (!(std::fabs(value) <= ControllerValue::MaxMagnitude))
                found.push_back(where + " " + field->name());
        }
    }
}

std::vector<std::string> badNumbersSent(const FakeController &fake)
{
    std::vector<std::string> found;
    const google::protobuf::DescriptorPool *pool = google::protobuf::DescriptorPool::generated_pool();
    for (const RecordedCall &call : fake.calls()) {
        // The recorded method has the form "/package.Service/Method". For "/a.B/C" the last slash
        // is at 4, so the service is the 3 characters from position 1, "a.B", and the method is
        // the rest from position 5, "C".
        const size_t slash = call.method.rfind('/');
        const google::protobuf::ServiceDescriptor *service = pool->FindServiceByName(call.method.substr(1, slash - 1));
        const google::protobuf::MethodDescriptor *method =
            service ? service->FindMethodByName(call.method.substr(slash + 1)) : nullptr;
        // A call whose method cannot be found counts as a failure. Skipping it silently would let
        // its numbers go unchecked.
        EXPECT_NE(method, nullptr) << call.method;
        if (!method)
            continue;
        for (const std::string &bytes : call.requests) {
            // The generated factory makes an empty message of the method's input type, into which
            // the recorded bytes are parsed. New hands over ownership, hence the unique_ptr.
            std::unique_ptr<google::protobuf::Message> request(
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(method->input_type())->New());
            EXPECT_TRUE(request->ParseFromString(bytes)) << call.method;
            collectBadNumbers(*request, call.method, found);
        }
    }
    return found;
}

class BadReplyTest : public ControllerStatusTest, public ::testing::WithParamInterface<double>
{
};

} // namespace

// A reply, an event or a status value no controller can mean (not finite,
// or too large) that feeds a number to the screens shows no number, draws
// nothing and is sent nowhere: the Active Frequency, the Auto Rx threshold,
// the soft limits and the beamwidth. Every command of these panels is
// pressed (the dial and the track error meter have none).
TEST_P(BadReplyTest, ShowsNoNumberAndSendsNothing)
{
    const double bad = GetParam();
    Track::GetAutoRxSelectReply select;
    select.set_threshold(bad);
    fake.reply(ClientTest::path("Track", "GetAutoRxSelect"), select);
    // The commands are answered with success, so a press is not cut short by a refusal.
    // SetAutoRxSelect is scripted too, although the test expects that it is not called.
    for (const char *method : {"SetActiveChannel", "SetAutoRxSelect", "SetAutoRxEnable", "SaveConfiguration"})
        fake.reply(ClientTest::path("Track", method), statusReply(Success));
    fake.reply(ClientTest::path("System", "SetDiscreteOutput"), statusReply(Success));
    // Takes the place of the fixture's 2250.1 for this path, so the frequency read on its own is
    // bad while the one in the status can still be good.
    fake.onUnary<Track::GetFrequencyRequest, Track::GetFrequencyReply>(
        frequencyPath, [bad](const Track::GetFrequencyRequest &, Track::GetFrequencyReply *reply) {
            reply->mutable_status()->set_code(Success);
            reply->set_frequency(bad);
            return grpc::Status::OK;
        });
    Motion::GetPositionLimitsEnableReply enable;
    enable.set_enable(true);
    fake.reply(limitsEnablePath, enable);
    fake.onUnary<Motion::GetLimitRequest, Motion::GetLimitReply>(
        limitPath, [bad](const Motion::GetLimitRequest &request, Motion::GetLimitReply *reply) {
            reply->set_type(request.type());
            // Only the negative limit is bad; the positive one is a usable 180. One unknown end
            // must be enough to keep the marks off the dial, even though the limits are reported
            // as enabled.
            reply->set_value(request.type() == Motion::SoftPositionNegative ? bad : 180.0);
            return grpc::Status::OK;
        });
    fake.eventStream(motionEventsPath);
    RssiPanel rssi(appData);
    TrackErrorPanel trackError(appData);
    AxisDialPanel elevation(appData, El);
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(fake.waitForOpenStreams(motionEventsPath, 1));
    // Tracking on channel `active` of two alike, with the beamwidth given.
    auto twoChannels = [](int active, double beamwidth, double frequency = 2250.1) {
        // Captures by value, because the returned function runs inside push, after the parameters
        // of the outer one are gone.
        return [=](StatusProto::Status &s) {
            tracking(s);
            *s.mutable_track()->add_channels() = s.track().channels(0);
            for (auto &channel : *s.mutable_track()->mutable_channels()) {
                channel.set_beamwidth(beamwidth);
                channel.set_frequency(frequency);
            }
            // Set last, as tracking has already chosen channel 0.
            s.mutable_track()->set_activechannel(active);
        };
    };
    ASSERT_TRUE(push(twoChannels(0, bad)));
    // No rings, no ring labels; the error itself still shows.
    EXPECT_TRUE(std::isnan(trackError.meter()->beamwidth()));
    EXPECT_EQ(readout(trackError, "Azimuth")->value(), QStringLiteral("0.42"));
    // No limit marks from a limit not known.
    EXPECT_FALSE(elevation.dial()->limitsEnabled());
    // The status's frequency shows; the one read for the channel made
    // active next does not.
    EXPECT_EQ(activeFrequency(rssi)->text(), QStringLiteral("2250.1 MHz"));
    ASSERT_TRUE(push(twoChannels(1, bad)));
    // The status still says 2250.1 for channel 1, but the read that the change of channel brings
    // returned the bad value, and this is what decides the field here.
    EXPECT_EQ(activeFrequency(rssi)->text(), ReadoutText::noValue());

    // The same values announced.
    Motion::Event limit;
    limit.set_type(Motion::Event::LimitChanged);
    limit.mutable_limit()->set_axis(El);
    limit.mutable_limit()->set_type(Motion::SoftPositionNegative);
    // A good limit comes first so that the marks appear. Without it they would be off from the
    // start, and the check after the bad event would prove nothing.
    limit.mutable_limit()->set_value(-5.0);
    ASSERT_EQ(fake.push(motionEventsPath, limit), 1);
    ASSERT_TRUE(waitUntil([&] { return elevation.dial()->limitsEnabled(); }));
    limit.mutable_limit()->set_value(bad);
    ASSERT_EQ(fake.push(motionEventsPath, limit), 1);
    EXPECT_TRUE(waitUntil([&] { return !elevation.dial()->limitsEnabled(); }));
    // On the same active channel a changed frequency in the status replaces the unknown one. The
    // bad value that follows must clear the field again, not leave 2260.2 standing.
    ASSERT_TRUE(push(twoChannels(1, 3.0, 2260.2)));
    EXPECT_EQ(activeFrequency(rssi)->text(), QStringLiteral("2260.2 MHz"));
    EXPECT_EQ(trackError.meter()->beamwidth(), 3.0);
    ASSERT_TRUE(push(twoChannels(1, 3.0, bad)));
    EXPECT_EQ(activeFrequency(rssi)->text(), ReadoutText::noValue());

    // The RSSI panel's commands, bank by bank: each channel's meter and
    // Auto Rx switch, then Auto Rx and its threshold and the gain
    // switches, then the active channel's settings dialog and its Apply.
    rssi.show();
    // The loop below skips buttons that are not visible, so the panel has to be on screen before
    // it starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rssi));
    int meters = 0;
    for (QAbstractButton *bank : rssi.findChildren<QAbstractButton *>()) {
        if (!bank->property("bank").isValid())
            continue;
        QTest::mouseClick(bank, Qt::LeftButton);
        // Searched again after each bank click, with the visibility read at that moment, because
        // the bank decides which channels can be pressed. The settings buttons are left out here,
        // since they open a dialog that is handled further down.
        for (QAbstractButton *button : rssi.findChildren<QAbstractButton *>()) {
            if (!button->property("channel").isValid() || !button->isVisible()
                || button->property("control") == QStringLiteral("channel-settings"))
                continue;
            // Adds 1 for an enabled meter and 0 for other buttons. It is counted before the click,
            // as the click may change the state of the button.
            meters += qobject_cast<AgcMeterButton *>(button) && button->isEnabled();
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Shows that the banks together reached as many enabled meters as there are channels. Without
    // it, a panel with closed meters would send nothing and pass the checks at the end.
    EXPECT_EQ(meters, RssiPanel::ChannelCount);
    EXPECT_EQ(fake.callCount(ClientTest::path("Track", "SetActiveChannel")), meters);
    for (SwitchButton *button : rssi.findChildren<SwitchButton *>()) {
        if (!button->property("channel").isValid())
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&rssi);
    threshold->setFocus();
    // Return commits the field as it stands. With an unknown threshold and nothing typed, this
    // must not turn into a command.
    QTest::keyClick(threshold, Qt::Key_Return);
    QPushButton *settings = nullptr;
    for (QPushButton *button : rssi.findChildren<QPushButton *>()) {
        // Channel 1 is the active one since the last statuses, and its frequency is unknown at
        // this point, so its dialog opens without a frequency to send.
        if (button->property("control") == QStringLiteral("channel-settings") && button->property("channel") == 1)
            settings = button;
    }
    ASSERT_TRUE(settings);
    QTest::mouseClick(settings, Qt::LeftButton);
    // The guarded pointer becomes null if the dialog deletes itself on closing. The wait after
    // Apply accepts that as closed, just like a hidden dialog.
    QPointer<ChannelDialog> dialog = waitForWindow<ChannelDialog>();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("apply")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));

    // Nothing that carries the threshold or the frequency (the controller
    // gave neither, the operator typed none), and no number no controller
    // gives.
    EXPECT_EQ(fake.callCount(ClientTest::path("Track", "SetAutoRxSelect")), 0);
    EXPECT_EQ(fake.callCount(ClientTest::path("Track", "SetFrequency")), 0);
    // Covers the calls recorded during the whole test, including the login. Comparing with an
    // empty list rather than testing for emptiness makes a failure print the methods and fields
    // concerned.
    EXPECT_EQ(badNumbersSent(fake), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(NotFiniteOrTooLarge, BadReplyTest,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 1e300),
                         [](const ::testing::TestParamInfo<double> &info) {
                             // The names are spelled out because a test name may not contain
                             // characters such as the "-" and "+" of a printed number. 1e300 is
                             // neither NaN nor infinite and falls through to the last name; it is
                             // the case that needs a size limit.
                             return std::isnan(info.param) ? std::string("NaN")
                                    : std::isinf(info.param) ? std::string(info.param > 0 ? "PlusInf" : "MinusInf")
                                                             : std::string("TooLarge");
                         });
