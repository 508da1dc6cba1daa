/*
 * Builds azimuth and elevation dial panels on one shared appData, feeds them statuses and limits,
 * and reads the outcome back from the dial, its needles and its read-outs. A status goes in
 * through feedStatus and is checked on the next line, so the panels have to follow it without an
 * event loop turn. Limits take another path: the fake controller's replies are scripted first and
 * read when the streams start, and later changes are handed straight to the panel's slots. On a
 * dial, needle 0 is the commanded position, needle 1 the actual one and needle 2 the slave's.
 */
#include "services/servicetest.h"
#include "statusfixture.h"
#include "uitest.h"

#include "services/motionclientservice.h"
#include "ui/axisdialpanel.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"

#include "nv-motion.pb.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Motion = Veltrane::Norvastile::Proto::Motion;

namespace {

const std::string limitsEnablePath = ClientTest::path("Motion", "GetPositionLimitsEnable");
const std::string limitPath = ClientTest::path("Motion", "GetLimit");
const std::string eventsPath = ClientTest::path("Motion", "GetEvents");

// Panels made by one test share the fixture's appData, so a single status reaches both dials and
// each has to pick out its own axis.
class AxisDialPanelTest : public ServiceTest<MotionClientService>
{
protected:
    // Limits enabled from -5 to 365 on every axis.
    void scriptLimits()
    {
        // The code has to be Success for the value to count: UnreadLimitsDrawNoMarks sends the
        // same enable with a refusal and expects no marks.
        Motion::GetPositionLimitsEnableReply enable;
        enable.mutable_status()->set_code(Success);
        enable.set_enable(true);
        fake.reply(limitsEnablePath, enable);
        // A handler instead of a fixed reply, because the request's type decides the value:
        // SoftPositionNegative gets -5, every other type 365. The axis in the request is not
        // looked at.
        fake.onUnary<Motion::GetLimitRequest, Motion::GetLimitReply>(
            limitPath, [](const Motion::GetLimitRequest &request, Motion::GetLimitReply *reply) {
                reply->mutable_status()->set_code(Success);
                reply->set_value(request.type() == Motion::SoftPositionNegative ? -5 : 365);
                return grpc::Status::OK;
            });
    }

    // The caller owns the panel. It has no parent widget and goes at the end of the test body,
    // while the fixture's appData still exists.
    std::unique_ptr<AxisDialPanel> make(Axis axis)
    {
        return std::make_unique<AxisDialPanel>(appData, axis);
    }

    // Searches all descendants of the panel and compares trimmed labels, so padding around a label
    // does not matter. A label that is not found is recorded as a failure by name before null is
    // returned.
    static DialReadout *readout(AxisDialPanel &panel, const char *label)
    {
        for (DialReadout *r : panel.findChildren<DialReadout *>()) {
            if (r->label().trimmed() == QLatin1String(label))
                return r;
        }
        ADD_FAILURE() << "no read-out " << label;
        return nullptr;
    }
};

} // namespace

// The rows put azimuth between 0 and 360 and elevation between -90 and 270. Azimuth 720.5 loses
// two turns and shows 0.5; elevation 280 loses one and shows -80, while -100 gains one and shows
// 260.
TEST_F(AxisDialPanelTest, AnglesWrapIntoEachAxissRange)
{
    auto az = make(Az);
    auto el = make(El);
    const struct
    {
        double azPosition, elPosition, azShown, elShown;
    } cases[] = {{-10, 280, 350, -80}, {370, -100, 10, 260}, {0, -90, 0, -90}, {720.5, 269, 0.5, 269}};
    for (const auto &c : cases) {
        feedStatus(appData, [&](StatusProto::Status &s) {
            // The value is chosen by the id stored in the entry, not by its index, so both entries
            // need their axis id set.
            for (auto *axis : {s.mutable_axis(Az), s.mutable_axis(El)}) {
                const double position = axis->axis() == Az ? c.azPosition : c.elPosition;
                // Actual and commanded position get the same value, so one expected angle serves
                // both needles of a dial.
                axis->set_positionactual(position);
                axis->set_positioncommand(position);
            }
        });
        EXPECT_DOUBLE_EQ(az->dial()->needle(1)->angle(), c.azShown);
        EXPECT_DOUBLE_EQ(az->dial()->needle(0)->angle(), c.azShown);
        EXPECT_DOUBLE_EQ(el->dial()->needle(1)->angle(), c.elShown);
        EXPECT_DOUBLE_EQ(el->dial()->needle(0)->angle(), c.elShown);
    }

    // Stream start sets the command needle wrapped too (the status model
    // resets when the streams start, so the load runs on the status here).
    feedStatus(appData, [](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positioncommand(-10);
        s.mutable_axis(El)->set_positioncommand(280);
    });
    // The status just fed has already moved the command needles. Setting them to 0 by hand makes
    // sure that the 350 and -80 below come from onStreamsStarted.
    az->dial()->needle(0)->setAngle(0);
    el->dial()->needle(0)->setAngle(0);
    az->onStreamsStarted();
    el->onStreamsStarted();
    EXPECT_DOUBLE_EQ(az->dial()->needle(0)->angle(), 350);
    EXPECT_DOUBLE_EQ(el->dial()->needle(0)->angle(), -80);
}

// Velocity is cut to two decimals, not rounded: 1.239 reads 1.23 and -1.239 reads -1.23. A value
// cut to zero, such as -0.004, loses its minus sign.
TEST_F(AxisDialPanelTest, VelocityAndSlaveReadouts)
{
    auto panel = make(Az);
    const struct
    {
        double velocity;
        const char *text;
    } velocities[] = {{1.239, "1.23"}, {-0.004, "0.00"}, {-1.239, "-1.23"}, {0, "0.00"}, {12.5, "12.50"}};
    for (const auto &v : velocities) {
        feedStatus(appData, [&](StatusProto::Status &s) { s.mutable_axis(Az)->set_velocityactual(v.velocity); });
        EXPECT_EQ(readout(*panel, "Velocity")->value(), QLatin1String(v.text)) << v.velocity;
    }

    // Needle 2 stays hidden, and its read-out shows dashes, until a status marks the slave
    // position as valid.
    DialNeedle *slave = panel->dial()->needle(2);
    DialReadout *slaveReadout = readout(*panel, "Slave");
    EXPECT_FALSE(slave->isVisible());
    EXPECT_EQ(slaveReadout->value(), QStringLiteral("--.--"));
    feedStatus(appData, [](StatusProto::Status &s) {
        // The slave position is wrapped like the azimuth itself: -20.5 + 360 gives 339.5, for the
        // needle and the read-out alike.
        s.mutable_axis(Az)->set_slavevalid(true);
        s.mutable_axis(Az)->set_slaveposition(-20.5);
    });
    EXPECT_TRUE(slave->isVisible());
    EXPECT_DOUBLE_EQ(slave->angle(), 339.5);
    EXPECT_EQ(slaveReadout->value(), QStringLiteral("339.50"));
    EXPECT_EQ(slaveReadout->valueColor(), QColor(0, 255, 0));
    EXPECT_EQ(slaveReadout->labelColor(), QColor(0, 255, 0));
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(Az)->set_slavevalid(false); });
    EXPECT_FALSE(slave->isVisible());
    EXPECT_EQ(slaveReadout->value(), QStringLiteral("--.--"));
    EXPECT_EQ(slaveReadout->valueColor(), QColor(255, 0, 0));
    // The elevation axis's slave does not reach the azimuth dial.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(El)->set_slavevalid(true); });
    EXPECT_FALSE(slave->isVisible());
}

TEST_F(AxisDialPanelTest, LimitsFromTheControllerAndItsEvents)
{
    // Has to come before the stream opens, since the limits are requested then and the replies
    // must be in place.
    scriptLimits();
    auto az = make(Az);
    auto el = make(El);
    // Elevation has its limit lamps before any limit was read. Azimuth's are checked only once the
    // limits are on, and further down they must survive switching the limits off.
    EXPECT_TRUE(el->dial()->hasLimitIndicators());
    ASSERT_TRUE(openEventStream(eventsPath));
    for (AxisDialPanel *panel : {az.get(), el.get()}) {
        EXPECT_TRUE(panel->dial()->limitsEnabled());
        EXPECT_EQ(panel->dial()->minLimit(), -5);
        EXPECT_EQ(panel->dial()->maxLimit(), 365);
    }
    EXPECT_TRUE(az->dial()->hasLimitIndicators());

    // Only the soft position limits are the dial's.
    az->onLimitsChanged(Az, Motion::HardPositionPositive, 400);
    az->onLimitsChanged(Az, Motion::SoftPositionPositive, 350);
    az->onLimitsChanged(El, Motion::SoftPositionNegative, 3);
    az->onLimitsChanged(Az, Motion::SoftPositionNegative, 10);
    // The announced soft limits of azimuth, 350 and 10, have replaced the 365 and -5 read at the
    // start.
    EXPECT_EQ(az->dial()->maxLimit(), 350);
    EXPECT_EQ(az->dial()->minLimit(), 10);

    // Disabled limits keep the azimuth lamps.
    az->onLimitsEnableChanged(Az, false);
    EXPECT_FALSE(az->dial()->limitsEnabled());
    EXPECT_TRUE(az->dial()->hasLimitIndicators());

    // The lamps follow the status.
    feedStatus(appData, [](StatusProto::Status &s) {
        // One soft and one hard lamp at opposite ends, so a mix-up of kind or end shows; the
        // elevation dial must stay dark.
        s.mutable_axis(Az)->set_softlimitmin(true);
        s.mutable_axis(Az)->set_hardlimitmax(true);
    });
    EXPECT_TRUE(az->dial()->swMinLimit());
    EXPECT_FALSE(az->dial()->swMaxLimit());
    EXPECT_TRUE(az->dial()->hwMaxLimit());
    EXPECT_FALSE(el->dial()->swMinLimit());
}

// Limits the controller did not give draw no limit marks, neither at 0 nor
// at what a refused reply carried; the marks come back once the enable and
// both ends are known again.
TEST_F(AxisDialPanelTest, UnreadLimitsDrawNoMarks)
{
    scriptLimits();
    auto panel = make(El);
    ASSERT_TRUE(openEventStream(eventsPath));
    // The marks are drawn before the first refusal, so that case has to take them away and not
    // merely leave them off.
    ASSERT_TRUE(panel->dial()->limitsEnabled());

    // The refused replies still carry a plausible value, enable true and limit 42. A panel that
    // read the value without looking at the code would draw it; 42 is used for no other limit
    // here.
    Motion::GetPositionLimitsEnableReply refusedEnable;
    *refusedEnable.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    refusedEnable.set_enable(true);
    Motion::GetLimitReply refusedLimit;
    *refusedLimit.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    refusedLimit.set_value(42);
    struct Case
    {
        const char *name;
        std::function<void()> refuse;
    };
    const Case cases[] = {
        {"enable refused", [&] { fake.reply(limitsEnablePath, refusedEnable); }},
        {"limits refused", [&] { fake.reply(limitPath, refusedLimit); }},
        {"both failed",
         [&] {
             fake.fail(limitsEnablePath, grpc::StatusCode::PERMISSION_DENIED, "role");
             fake.fail(limitPath, grpc::StatusCode::PERMISSION_DENIED, "role");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Good replies first, then the case's refusal over them. In the other order the refusal
        // would be overwritten, and without the reset a case would inherit the refusals of the one
        // before.
        scriptLimits();
        c.refuse();
        // New replies have no effect on a running stream; the restart makes the panel ask again.
        ASSERT_TRUE(restartStreamsAndWait(eventsPath));
        EXPECT_FALSE(panel->dial()->limitsEnabled());
        EXPECT_NE(panel->dial()->minLimit(), 42);
        EXPECT_NE(panel->dial()->maxLimit(), 42);
    }

    // Announced by the controller: drawn once all three are known.
    panel->onLimitsEnableChanged(El, true);
    // The last case left the enable and both ends unknown. With the enable and -2 known the upper
    // end is still missing, so nothing is drawn until 200 arrives.
    panel->onLimitsChanged(El, Motion::SoftPositionNegative, -2);
    EXPECT_FALSE(panel->dial()->limitsEnabled());
    panel->onLimitsChanged(El, Motion::SoftPositionPositive, 200);
    EXPECT_TRUE(panel->dial()->limitsEnabled());
    EXPECT_EQ(panel->dial()->minLimit(), -2);
    EXPECT_EQ(panel->dial()->maxLimit(), 200);
}

// The multipath clip is part of the track status, not of an axis, and its enabled flag, active
// flag and angle each have to reach the elevation dial.
TEST_F(AxisDialPanelTest, ElevationShowsTheMultipathClip)
{
    auto panel = make(El);
    feedStatus(appData, [](StatusProto::Status &s) {
        auto *mpc = s.mutable_track()->mutable_multipathclip();
        mpc->set_enabled(true);
        mpc->set_active(true);
        mpc->set_angle(7.5);
    });
    EXPECT_TRUE(panel->dial()->mpcEnable());
    EXPECT_TRUE(panel->dial()->mpcActive());
    EXPECT_EQ(panel->dial()->mpcAngle(), 7.5);
}

namespace {

// Tells a claimed number from a placeholder: "--.--" and an empty text hold no digit, "0.00" does.
bool hasDigit(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

// A pedestal parked away from 0 sends no change of its position: a dial made
// while its status is known (after a change of view, or in a window opened
// later) shows it at once.
TEST_F(AxisDialPanelTest, ADialMadeLaterShowsTheParkedPedestal)
{
    // Feeding these same values again changes nothing, so a panel that only waited for changes
    // would stay blank. Both positions lie inside their axis's range and are shown unwrapped.
    auto park = [](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positionactual(317);
        s.mutable_axis(Az)->set_positioncommand(317);
        s.mutable_axis(El)->set_positionactual(11.25);
        s.mutable_axis(El)->set_positioncommand(11.25);
        s.mutable_axis(El)->set_velocityactual(-0.001);
    };
    auto first = make(Az);
    feedStatus(appData, park);
    EXPECT_DOUBLE_EQ(first->dial()->needle(1)->angle(), 317);
    // No panel exists while the next statuses arrive; only the status model holds the position.
    first.reset();
    for (int i = 0; i < 3; ++i)
        feedStatus(appData, park);

    // No status is fed between making these panels and the checks, so the values must be taken
    // from the model during construction.
    auto az = make(Az);
    auto el = make(El);
    const struct
    {
        AxisDialPanel *panel;
        double position;
    } dials[] = {{az.get(), 317}, {el.get(), 11.25}};
    for (const auto &d : dials) {
        SCOPED_TRACE(d.position);
        for (int i : {0, 1}) {
            EXPECT_DOUBLE_EQ(d.panel->dial()->needle(i)->angle(), d.position);
            EXPECT_TRUE(d.panel->dial()->needle(i)->isKnown());
            EXPECT_TRUE(d.panel->dial()->needle(i)->isVisible());
        }
        EXPECT_EQ(readout(*d.panel, "Velocity")->value(), QStringLiteral("0.00"));
    }
    // A status equal to the one on show must leave the needles where they are.
    feedStatus(appData, park);
    EXPECT_DOUBLE_EQ(az->dial()->needle(1)->angle(), 317);
    EXPECT_DOUBLE_EQ(el->dial()->needle(1)->angle(), 11.25);
}

// Before the first status and after the status model's reset (the link went
// down) the dials claim no value; the next status shows the values again,
// also those equal to the reset's defaults.
TEST_F(AxisDialPanelTest, NoNumbersWithoutAStatus)
{
    auto az = make(Az);
    auto el = make(El);
    auto expectNoNumbers = [&](const char *when) {
        SCOPED_TRACE(when);
        for (AxisDialPanel *panel : {az.get(), el.get()}) {
            for (int i : {0, 1}) {
                EXPECT_FALSE(panel->dial()->needle(i)->isKnown());
                EXPECT_FALSE(panel->dial()->needle(i)->isVisible());
            }
            // Goes over every read-out of the panel, the slave's included, not only the velocity.
            for (DialReadout *r : panel->findChildren<DialReadout *>())
                EXPECT_FALSE(hasDigit(r->value())) << r->value().toStdString();
        }
    };
    auto expectValues = [&](const char *when, double azPosition) {
        SCOPED_TRACE(when);
        for (AxisDialPanel *panel : {az.get(), el.get()}) {
            for (int i : {0, 1}) {
                EXPECT_TRUE(panel->dial()->needle(i)->isKnown());
                EXPECT_TRUE(panel->dial()->needle(i)->isVisible());
            }
            EXPECT_EQ(readout(*panel, "Velocity")->value(), QStringLiteral("0.00"));
        }
        EXPECT_DOUBLE_EQ(az->dial()->needle(1)->angle(), azPosition);
    };
    expectNoNumbers("before any status");
    // Null leaves the fed status unedited. Its position and velocity of 0 are real values now and
    // must be shown, although they equal the defaults.
    feedStatus(appData, nullptr);
    expectValues("first status", 0);
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(Az)->set_positionactual(12); });
    appData->statusModel()->reset();
    expectNoNumbers("after the reset");
    // The same 12 as before the reset: it has to appear again even though the value did not change
    // from one status to the next.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(Az)->set_positionactual(12); });
    expectValues("next status", 12);
}

// The slave read-out of a slave position that rounds to zero reads 0.00.
TEST_F(AxisDialPanelTest, SlaveReadoutNearZeroHasNoMinus)
{
    // On elevation -0.001 lies inside the range and is not wrapped, so plain formatting to two
    // decimals would give "-0.00".
    auto panel = make(El);
    feedStatus(appData, [](StatusProto::Status &s) {
        s.mutable_axis(El)->set_slavevalid(true);
        s.mutable_axis(El)->set_slaveposition(-0.001);
    });
    EXPECT_EQ(readout(*panel, "Slave")->value(), QStringLiteral("0.00"));
}
