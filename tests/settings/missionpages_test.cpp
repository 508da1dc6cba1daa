// The mission value pages against the fake controller: what they load, what
// Apply sends and saves, and what a failure reports.
#include "pagetest.h"
#include "settingstest.h"
#include "support/clientsession.h"

#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/motionclientservice.h"
#include "settings/axismissionpanel.h"
#include "settings/locationpanel.h"
#include "settings/statusmissionpanel.h"
#include "widgets/switchbutton.h"

#include "nv-motion.pb.h"
#include "nv-status.pb.h"
#include "nv-system.pb.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace SystemProto = Veltrane::Norvastile::Proto::System;

namespace {

// Types text over the spin box's content and presses Return.
void typeInto(QAbstractSpinBox *spin, const QString &text)
{
    // With the old content selected, the first key replaces it; without this the text would be
    // inserted into the number already shown.
    spin->selectAll();
    QTest::keyClicks(spin, text);
    // Return ends the edit, so the value is committed without the box having to lose the focus.
    QTest::keyClick(spin, Qt::Key_Return);
}

// The error dialog's texts with its lines taken apart.
QStringList linesOf(const QStringList &texts)
{
    // Only "<br/>" separates lines. The headline ends in a plain "<br>", which stays part of its
    // line, so the expected headlines in the tests carry it too.
    QStringList lines;
    for (const QString &text : texts)
        lines << text.split(QStringLiteral("<br/>"));
    return lines;
}

// Fixture with a connected client logged in as operator, where the setters and saves of the three
// pages succeed. The reads are left unscripted: each test scripts the ones it needs, and a field
// whose read has no script ends up as unread. A test that wants a failing setter scripts that path
// again, and the later script replaces the one from here.
class MissionPageTest : public ClientTest
{
protected:
    MissionPageTest()
    {
        // Kept as a member, unlike the other services, because the roles test logs in again
        // through it.
        auth = addService<AuthClientService>();
        addService<MotionClientService>();
        addService<StatusClientService>();
        addService<SystemClientService>();
        // EXPECT and not ASSERT, since a fatal assertion cannot return out of a constructor. After
        // a failed connect or login the test body still runs, so look at this failure first when
        // everything after it fails as well.
        EXPECT_TRUE(connectAndWait());
        EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_OPERATE));
        for (const char *method : {"SetOffset", "SetLimit", "SetPositionLimitsEnable", "SaveConfiguration"})
            fake.reply(path("Motion", method), statusReply(Success));
        for (const char *method : {"SetUdpEnable", "SetUdpType", "SetUdpIpAddress", "SetUdpPort", "SetUdpRate",
                                   "SetUdpEndian", "SaveConfiguration"})
            fake.reply(path("Status", method), statusReply(Success));
        for (const char *method : {"SetLocation", "SaveConfiguration"})
            fake.reply(path("System", method), statusReply(Success));
    }

    // The axis's limits by type; a type not given fails to read.
    void scriptLimits(const std::map<Motion::LimitType, double> &limits)
    {
        // The lambda takes its own copy of the map: it runs when a page loads, long after the
        // caller's temporary map is gone. It looks at the type alone and not at the axis, so a
        // page for either axis gets the same limits.
        fake.onUnary<Motion::GetLimitRequest, Motion::GetLimitReply>(
            path("Motion", "GetLimit"), [limits](const Motion::GetLimitRequest &request, Motion::GetLimitReply *reply) {
                const auto it = limits.find(request.type());
                if (it == limits.end()) {
                    // Answered, but refused: the value it carries is not one.
                    reply->mutable_status()->set_code(ErrorInvalidArg);
                    reply->set_value(-1);
                } else {
                    reply->mutable_status()->set_code(Success);
                    reply->set_value(it->second);
                }
                // The call itself succeeds in both branches. A refusal travels in the reply's own
                // status, so the page has to check that and not just the gRPC status before it
                // takes the value.
                return grpc::Status::OK;
            });
    }

    void scriptLimitsEnable(bool enable)
    {
        Motion::GetPositionLimitsEnableReply reply;
        reply.set_enable(enable);
        fake.reply(path("Motion", "GetPositionLimitsEnable"), reply);
    }

    // Every read of the three pages answers: no editor is left unread.
    void scriptEveryRead()
    {
        // The roles test needs this, because an editor without a value is disabled whatever the
        // role, which would hide what the role does.
        scriptOffset(0);
        scriptLimitsEnable(false);
        // The axis values of 1 lie below the system maxima of 30, so no profile field is held at a
        // bound or marked.
        scriptLimits({{Motion::SoftPositionNegative, 0}, {Motion::SoftPositionPositive, 0},
                      {Motion::AxisMaxVelocity, 1}, {Motion::AxisMaxAccel, 1}, {Motion::AxisMaxDecel, 1},
                      {Motion::SystemMaxVelocity, 30}, {Motion::SystemMaxAccel, 30},
                      {Motion::SystemMaxDecel, 30}});
        // The current rate 10 is also the one supported rate, so the rate box has an entry to
        // select.
        scriptUdp({10}, 10, false);
        // Enable and type are scripted here and not in scriptUdp, so in a test that calls
        // scriptUdp alone these two fields stay unread.
        StatusProto::GetUdpEnableReply enable;
        enable.set_enable(false);
        fake.reply(path("Status", "GetUdpEnable"), enable);
        StatusProto::GetUdpTypeReply type;
        type.set_type(StatusProto::UT_Standard_V1);
        fake.reply(path("Status", "GetUdpType"), type);
        scriptLocation(0, 0, 0);
    }

    // Scripts the offset as a successful read. Values with more than three decimals are allowed
    // and are used to check that the box's rounding does not leak into what is sent.
    void scriptOffset(double offset)
    {
        Motion::GetOffsetReply reply;
        reply.mutable_status()->set_code(Success);
        reply.set_offset(offset);
        fake.reply(path("Motion", "GetOffset"), reply);
    }

    // The list and the current rate are independent, so a test can report a current rate that is
    // not on offer, such as 25 with 1, 10 and 100. Address and port are fixed, and the tests
    // compare against these same literals.
    void scriptUdp(const std::vector<int> &rates, int rate, bool littleEndian)
    {
        StatusProto::GetUdpSupportedRatesReply supported;
        supported.mutable_status()->set_code(Success);
        for (const int r : rates)
            supported.add_rate(r);
        fake.reply(path("Status", "GetUdpSupportedRates"), supported);
        StatusProto::GetUdpRateReply current;
        current.mutable_status()->set_code(Success);
        current.set_rate(rate);
        fake.reply(path("Status", "GetUdpRate"), current);
        StatusProto::GetUdpEndianReply endian;
        endian.mutable_status()->set_code(Success);
        endian.set_littleendian(littleEndian);
        fake.reply(path("Status", "GetUdpEndian"), endian);
        StatusProto::GetUdpIpAddressReply ip;
        ip.mutable_status()->set_code(Success);
        ip.set_ip("10.0.0.7");
        fake.reply(path("Status", "GetUdpIpAddress"), ip);
        StatusProto::GetUdpPortReply port;
        port.mutable_status()->set_code(Success);
        port.set_port(7000);
        fake.reply(path("Status", "GetUdpPort"), port);
    }

    // Can be called again in the middle of a test to stand for a location changed by someone else;
    // the page picks it up when it is next shown.
    void scriptLocation(double lat, double lon, double alt)
    {
        SystemProto::GetLocationReply reply;
        reply.mutable_status()->set_code(Success);
        reply.mutable_location()->set_lat(lat);
        reply.mutable_location()->set_lon(lon);
        reply.mutable_location()->set_alt(alt);
        fake.reply(path("System", "GetLocation"), reply);
    }

    // Clicks the real button. The tests look at the recorded calls straight afterwards without
    // waiting, so they rely on the whole Apply, setters and save, being done when the click
    // returns.
    static void apply(SettingsPanelBase &page) { QTest::mouseClick(page.applyButton(), Qt::LeftButton); }

    // Used to change the role after the fixture's first login.
    QSharedPointer<AuthClientService> auth;
};

// --- axis page -------------------------------------------------------------

TEST_F(MissionPageTest, AxisPageLabelsAndRangesFollowTheAxis)
{
    const struct
    {
        Axis axis;
        const char *negative;
        const char *positive;
        double minimum;
        double maximum;
    } cases[] = {{Az, "CCW Software Position Limit", "CW Software Position Limit", 0, 360},
                 {El, "Down Software Position Limit", "Up Software Position Limit", -90, 270}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.axis);
        // The page is not shown and no read is scripted: labels, ranges, decimals and suffixes
        // have to be in place from construction.
        AxisMissionPanel page(appData, c.axis);
        EXPECT_EQ(rowLabels(page),
                  (QStringList{"Offset", "Enable Soft Limits?", c.negative, c.positive, "Profile Velocity",
                               "Profile Acceleration", "Profile Deceleration"}));
        for (const char *label : {c.negative, c.positive}) {
            auto *spin = editorOf<QDoubleSpinBox>(page, label);
            // Fatal, because the pointer is used on the next lines.
            ASSERT_TRUE(spin);
            EXPECT_EQ(spin->minimum(), c.minimum);
            EXPECT_EQ(spin->maximum(), c.maximum);
            EXPECT_EQ(spin->decimals(), 3);
            EXPECT_EQ(spin->suffix(), " °");
        }
        auto *offset = editorOf<QDoubleSpinBox>(page, "Offset");
        // The offset range is the same for both axes, unlike that of the position limits.
        EXPECT_EQ(offset->minimum(), -360);
        EXPECT_EQ(offset->maximum(), 360);
        EXPECT_EQ(offset->decimals(), 3);
        auto *accel = editorOf<QDoubleSpinBox>(page, "Profile Acceleration");
        // This is the bound before any system maximum has been read. A read maximum replaces it,
        // and it stays when that read fails.
        EXPECT_EQ(accel->maximum(), 100);
        EXPECT_EQ(accel->suffix(), " °/s²");
    }
}

TEST_F(MissionPageTest, AxisPageBoundsTheProfileByTheSystemMaxima)
{
    scriptOffset(0);
    // Three cases in one load: velocity 150 fits under 200, acceleration 250 exceeds 200, and
    // deceleration has no entry for either its axis value or its system maximum, so both reads are
    // refused.
    scriptLimits({{Motion::AxisMaxVelocity, 150}, {Motion::SystemMaxVelocity, 200},
                  {Motion::AxisMaxAccel, 250}, {Motion::SystemMaxAccel, 200}});
    AxisMissionPanel page(appData, Az);
    page.show();
    auto *velocity = editorOf<QDoubleSpinBox>(page, "Profile Velocity");
    auto *accel = editorOf<QDoubleSpinBox>(page, "Profile Acceleration");
    auto *decel = editorOf<QDoubleSpinBox>(page, "Profile Deceleration");
    EXPECT_EQ(velocity->value(), 150);
    EXPECT_EQ(velocity->maximum(), 200);
    // Beyond the system maximum: held at it and marked with the value read.
    EXPECT_EQ(accel->value(), 200);
    EXPECT_EQ(accel->maximum(), 200);
    // The tool tip gives the value as read, since the box itself can show no more than its
    // maximum.
    EXPECT_EQ(accel->toolTip(), "The controller's value 250 is outside 0 to 200.");
    // Unreadable: no value, and no bound it was not given.
    EXPECT_EQ(decel->maximum(), 100);
    // The dash stands for "no value"; a number here could be taken for the controller's setting.
    EXPECT_EQ(decel->text(), "\u2013");
    EXPECT_FALSE(decel->isEnabled());

    // The held value is not sent unless edited.
    ErrorDialogReader reader;
    // Sending the shown 200 would overwrite the controller's 250 although nobody touched the
    // field.
    apply(page);
    EXPECT_EQ(fake.callCount(path("Motion", "SetLimit")), 0);
    EXPECT_EQ(fake.callCount(path("Motion", "SaveConfiguration")), 0);
    EXPECT_TRUE(reader.seen().isEmpty());
}

// A system maximum that could not be read bounds nothing: the axis value is
// shown as read, and a Tab through it sends nothing.
TEST_F(MissionPageTest, AxisPageAnUnreadMaximumBoundsNothingAndATabSendsNothing)
{
    scriptOffset(0);
    scriptLimitsEnable(false);
    // SystemMaxVelocity is the one limit left out, so its read is refused while the axis velocity
    // of 50 is read normally.
    scriptLimits({{Motion::SoftPositionNegative, 0}, {Motion::SoftPositionPositive, 0},
                  {Motion::AxisMaxVelocity, 50}, {Motion::AxisMaxAccel, 5}, {Motion::AxisMaxDecel, 5},
                  {Motion::SystemMaxAccel, 30}, {Motion::SystemMaxDecel, 30}});
    AxisMissionPanel page(appData, Az);
    page.show();
    auto *velocity = editorOf<QDoubleSpinBox>(page, "Profile Velocity");
    EXPECT_EQ(velocity->value(), 50);
    // The field depends on its own read alone; losing the bound must not disable it.
    EXPECT_TRUE(velocity->isEnabled());
    // Qt gives keyboard focus to widgets of the active window, so the page has to be active before
    // setFocus can take effect.
    QApplication::setActiveWindow(&page);
    velocity->setFocus();
    // Focus may arrive through the event loop, hence the wait. Without focus the Tab would not
    // make the box lose it, and the step under test, leaving an unchanged field, would not happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return velocity->hasFocus(); }, 2000));
    QTest::keyClick(velocity, Qt::Key_Tab);
    ErrorDialogReader reader;
    apply(page);
    EXPECT_EQ(fake.callCount(path("Motion", "SetLimit")), 0);
    EXPECT_EQ(fake.callCount(path("Motion", "SaveConfiguration")), 0);
}

TEST_F(MissionPageTest, AxisPageSendsTheMarkedFieldsInItsOrderAndSavesTheirItems)
{
    scriptOffset(0);
    // The limits edited below need a successful read, as an unread field is disabled. Acceleration
    // and deceleration are left out and so cannot be edited.
    scriptLimits({{Motion::SystemMaxVelocity, 200}, {Motion::SoftPositionNegative, 0},
                  {Motion::SoftPositionPositive, 0}, {Motion::AxisMaxVelocity, 1}});
    AxisMissionPanel page(appData, El);
    page.show();
    // Edited in another order than the page sends them.
    typeInto(editorOf<QDoubleSpinBox>(page, "Profile Velocity"), "12");
    typeInto(editorOf<QDoubleSpinBox>(page, "Up Software Position Limit"), "85");
    // -5 is possible because this axis's limits range from -90 to 270; the other axis starts at 0.
    typeInto(editorOf<QDoubleSpinBox>(page, "Down Software Position Limit"), "-5");
    ErrorDialogReader reader;
    apply(page);

    const auto sent = fake.requests<Motion::SetLimitRequest>(path("Motion", "SetLimit"));
    // Three edits give three requests. The check is fatal because the entries are indexed below.
    // They come as negative limit, positive limit, velocity, although the velocity was typed
    // first.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type(), Motion::SoftPositionNegative);
    EXPECT_EQ(sent[0].value(), -5);
    EXPECT_EQ(sent[1].type(), Motion::SoftPositionPositive);
    EXPECT_EQ(sent[1].value(), 85);
    EXPECT_EQ(sent[2].type(), Motion::AxisMaxVelocity);
    EXPECT_EQ(sent[2].value(), 12);
    for (const auto &request : sent)
        EXPECT_EQ(request.axis(), El);
    const auto saved = fake.requests<Motion::SaveConfigurationRequest>(path("Motion", "SaveConfiguration"));
    // One save covers the whole Apply. Its items name the fields that were sent, in the same
    // order, and nothing else.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].axis(), El);
    ASSERT_EQ(saved[0].items_size(), 3);
    EXPECT_EQ(saved[0].items(0), Motion::CI_SoftPositionNegative);
    EXPECT_EQ(saved[0].items(1), Motion::CI_SoftPositionPositive);
    EXPECT_EQ(saved[0].items(2), Motion::CI_AxisMaxVelocity);
    // The offset was read but not edited, so it stays out of both the setters and the save.
    EXPECT_EQ(fake.callCount(path("Motion", "SetOffset")), 0);
    EXPECT_TRUE(reader.seen().isEmpty());
}

TEST_F(MissionPageTest, AxisPageSendsNothingTabbedThroughAndTypedValuesAsTyped)
{
    // More decimals than the box shows: 12.3456789 appears as 12.346, and the limit 98.7654321
    // below as 98.765. A page that compared the shown value with the one read would take the
    // rounding for an edit.
    scriptOffset(12.3456789);
    scriptLimits({{Motion::SoftPositionNegative, 98.7654321}, {Motion::SoftPositionPositive, 145}});
    AxisMissionPanel page(appData, Az);
    page.show();
    QApplication::setActiveWindow(&page);
    auto *offset = editorOf<QDoubleSpinBox>(page, "Offset");
    auto *limit = editorOf<QDoubleSpinBox>(page, "CCW Software Position Limit");
    // Each box gets the focus and loses it again by Tab, which ends an edit in which nothing was
    // typed.
    for (QDoubleSpinBox *box : {offset, limit}) {
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
        QTest::keyClick(box, Qt::Key_Tab);
    }
    apply(page);
    // Anything sent here would replace the controller's finer value by the rounded one.
    EXPECT_EQ(fake.callCount(path("Motion", "SetOffset")), 0);
    EXPECT_EQ(fake.callCount(path("Motion", "SetLimit")), 0);

    typeInto(offset, QStringLiteral("12.5"));
    typeInto(limit, QStringLiteral("98.5"));
    apply(page);
    EXPECT_DOUBLE_EQ(fake.lastRequest<Motion::SetOffsetRequest>(path("Motion", "SetOffset")).offset(), 12.5);
    const auto limits = fake.requests<Motion::SetLimitRequest>(path("Motion", "SetLimit"));
    // The earlier Apply sent no limit, so this single request comes from the second one. The
    // positive limit, read as 145 and not touched, is not among them.
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].type(), Motion::SoftPositionNegative);
    EXPECT_DOUBLE_EQ(limits[0].value(), 98.5);
}

// A field cleared and left, rounded or held at a bound, sends nothing on
// Apply: it shows the controller's value as it was loaded, its mark and
// tool tip included.
TEST_F(MissionPageTest, AxisPageSendsNothingOfAFieldClearedAndLeft)
{
    // Rounded to 12.346 in the box. The acceleration of 250 below is held at its maximum of 200,
    // so the two fields cover both ways in which the shown value differs from the one read.
    scriptOffset(12.3456789);
    scriptLimits({{Motion::SoftPositionNegative, 0}, {Motion::SoftPositionPositive, 0},
                  {Motion::AxisMaxAccel, 250}, {Motion::SystemMaxAccel, 200}});
    AxisMissionPanel page(appData, Az);
    page.show();
    QApplication::setActiveWindow(&page);
    auto *offset = editorOf<QDoubleSpinBox>(page, "Offset");
    auto *accel = editorOf<QDoubleSpinBox>(page, "Profile Acceleration");
    // What each field shows after the load and has to show again after being cleared. The "valid"
    // property is unset on the merely rounded field and false on the one held at its bound. The
    // offset's own tool tip is taken here, before the loop touches the box.
    const struct
    {
        QDoubleSpinBox *box;
        const char *shown;
        QVariant valid;
        QString toolTip;
    } fields[] = {{offset, "12.346 °", QVariant(), offset->toolTip()},
                  {accel, "200.00 °/s²", QVariant(false),
                   QStringLiteral("The controller's value 250 is outside 0 to 200.")}};
    for (const auto &field : fields) {
        SCOPED_TRACE(field.shown);
        QDoubleSpinBox *box = field.box;
        // Confirms the loaded state first; otherwise the same comparison after clearing could fail
        // for a reason that has nothing to do with the clearing.
        ASSERT_EQ(box->text(), QString::fromUtf8(field.shown));
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
        box->selectAll();
        // Backspace removes the selected number, and the Tab then leaves the box while it is
        // empty.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Tab);
        // The empty box falls back to the loaded value. For the acceleration that includes the
        // mark: if it were lost, the shown 200 would look like the controller's real setting.
        EXPECT_EQ(box->text(), QString::fromUtf8(field.shown));
        EXPECT_EQ(box->property("valid"), field.valid);
        EXPECT_EQ(box->toolTip(), field.toolTip);
    }
    ErrorDialogReader reader;
    apply(page);
    EXPECT_EQ(fake.callCount(path("Motion", "SetOffset")), 0);
    EXPECT_EQ(fake.callCount(path("Motion", "SetLimit")), 0);
    EXPECT_EQ(fake.callCount(path("Motion", "SaveConfiguration")), 0);
    EXPECT_TRUE(reader.seen().isEmpty());

    // Clearing and leaving must not make the field deaf to later edits: a value typed now is sent
    // as usual, and the acceleration still is not.
    typeInto(offset, QStringLiteral("2"));
    apply(page);
    EXPECT_DOUBLE_EQ(fake.lastRequest<Motion::SetOffsetRequest>(path("Motion", "SetOffset")).offset(), 2);
    EXPECT_EQ(fake.callCount(path("Motion", "SetLimit")), 0);
}

TEST_F(MissionPageTest, AxisPageReportsFailuresUnderItsAxisName)
{
    scriptOffset(0);
    // All limits are refused, which leaves the offset and the switch as the fields that can be
    // edited.
    scriptLimits({});
    scriptLimitsEnable(false);
    // Two kinds of failure: here the controller answers with an error code and a message, while on
    // the next line the gRPC call itself fails and brings no text of its own.
    fake.reply(path("Motion", "SetOffset"), statusReply(ErrorNotInLimits, "Offset out of range"));
    fake.fail(path("Motion", "SetPositionLimitsEnable"), grpc::StatusCode::PERMISSION_DENIED);
    AxisMissionPanel page(appData, El);
    page.show();
    typeInto(editorOf<QDoubleSpinBox>(page, "Offset"), "3");
    // The switch was read as off, so this click turns it on and marks it.
    QTest::mouseClick(editorOf<SwitchButton>(page, "Enable Soft Limits?"), Qt::LeftButton);
    ErrorDialogReader reader;
    apply(page);

    // Both failures share one dialog. After the headline each has its own line, made of the
    // setting's name, a dash and the reason.
    ASSERT_EQ(reader.seen().size(), 1);
    const QStringList texts = linesOf(reader.seen().front());
    EXPECT_TRUE(texts.contains("Failed to set Elevation axis settings. The following errors occurred: <br>"))
        << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Offset - Offset out of range")) << texts.join('|').toStdString();
    // With no message in the failed call, the reason shown is derived from its status code.
    EXPECT_TRUE(texts.contains("Soft Limit Enable - Permission Denied!")) << texts.join('|').toStdString();
    // The save still goes out, with both items.
    const auto saved = fake.lastRequest<Motion::SaveConfigurationRequest>(path("Motion", "SaveConfiguration"));
    // The items follow what was marked and sent, not what succeeded.
    ASSERT_EQ(saved.items_size(), 2);
    EXPECT_EQ(saved.items(0), Motion::CI_Offset);
    EXPECT_EQ(saved.items(1), Motion::CI_PositionLimitEnable);
}

// --- status output page ------------------------------------------------------

TEST_F(MissionPageTest, StatusPageListsTheRatesAndMarksNothing)
{
    // The current rate 10 is the second of the three, so the box must select index 1.
    scriptUdp({1, 10, 100}, 10, false);
    StatusMissionPanel page(appData);
    page.show();
    auto *rate = editorOf<QComboBox>(page, "Message Rate:");
    ASSERT_EQ(rate->count(), 3);
    EXPECT_EQ(rate->itemText(0), "1 Hz");
    EXPECT_EQ(rate->itemText(1), "10 Hz");
    EXPECT_EQ(rate->itemText(2), "100 Hz");
    EXPECT_EQ(rate->currentIndex(), 1);
    EXPECT_EQ(editorOf<QLineEdit>(page, "Dst. IP Address:")->text(), "10.0.0.7");
    EXPECT_EQ(editorOf<QSpinBox>(page, "Dst. Port:")->value(), 7000);

    // The load marked nothing: nothing is sent.
    apply(page);
    // Filling the box and selecting the current rate change its index just as a user would, and
    // that must not count as an edit.
    for (const char *method :
         {"SetUdpRate", "SetUdpEnable", "SetUdpType", "SetUdpIpAddress", "SetUdpPort", "SetUdpEndian"})
        EXPECT_EQ(fake.callCount(path("Status", method)), 0) << method;
    EXPECT_EQ(fake.callCount(path("Status", "SaveConfiguration")), 0);

    // A rate picked is sent and saved under the one item.
    rate->setCurrentIndex(2);
    apply(page);
    ASSERT_EQ(fake.callCount(path("Status", "SetUdpRate")), 1);
    EXPECT_EQ(fake.lastRequest<StatusProto::SetUdpRateRequest>(path("Status", "SetUdpRate")).rate(), 100);
    const auto saved = fake.requests<StatusProto::SaveConfigurationRequest>(path("Status", "SaveConfiguration"));
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].items_size(), 1);
    EXPECT_EQ(saved[0].items(0), StatusProto::CI_UdpStatus);
}

TEST_F(MissionPageTest, StatusPageMarksAnUnsupportedRateAndShowsNone)
{
    // 25 is not in the list of 1, 10 and 100.
    scriptUdp({1, 10, 100}, 25, false);
    StatusMissionPanel page(appData);
    page.show();
    auto *rate = editorOf<QComboBox>(page, "Message Rate:");
    // No entry is selected, since any entry would claim a rate the controller does not have. The
    // tool tip carries the real one.
    EXPECT_EQ(rate->currentIndex(), -1);
    EXPECT_EQ(rate->toolTip(), "The controller's value 25 is not one of the choices.");
    apply(page);
    // The missing selection is not an edit either, so the controller keeps its 25.
    EXPECT_EQ(fake.callCount(path("Status", "SetUdpRate")), 0);
    EXPECT_EQ(fake.callCount(path("Status", "SaveConfiguration")), 0);
}

TEST_F(MissionPageTest, StatusPageSendsBigEndianAsFalseAndTypedAddressesAsTyped)
{
    scriptUdp({10}, 10, true);
    StatusMissionPanel page(appData);
    page.show();
    auto *endian = editorOf<SwitchButton>(page, "Endian:");
    // Fatal, because the click below is meant to go from little to big endian; from the other
    // state it would test the opposite.
    ASSERT_TRUE(endian->isChecked());
    EXPECT_EQ(endian->text(), "Little Endian");
    QTest::mouseClick(endian, Qt::LeftButton);
    EXPECT_EQ(endian->text(), "Big Endian");
    // Typing marks the address even when the text ends as it was.
    auto *address = editorOf<QLineEdit>(page, "Dst. IP Address:");
    // End puts the cursor behind the last character, so the Backspace removes exactly the "9" just
    // typed and the address reads as before.
    QTest::keyClick(address, Qt::Key_End);
    QTest::keyClicks(address, "9");
    QTest::keyClick(address, Qt::Key_Backspace);
    apply(page);

    ASSERT_EQ(fake.callCount(path("Status", "SetUdpEndian")), 1);
    EXPECT_FALSE(fake.lastRequest<StatusProto::SetUdpEndianRequest>(path("Status", "SetUdpEndian")).littleendian());
    // Sent although it equals the value read: this field goes by having been typed in, not by a
    // comparison of texts.
    ASSERT_EQ(fake.callCount(path("Status", "SetUdpIpAddress")), 1);
    EXPECT_EQ(fake.lastRequest<StatusProto::SetUdpIpAddressRequest>(path("Status", "SetUdpIpAddress")).ip(),
              "10.0.0.7");
    EXPECT_EQ(fake.callCount(path("Status", "SetUdpPort")), 0);
    const auto saved = fake.requests<StatusProto::SaveConfigurationRequest>(path("Status", "SaveConfiguration"));
    ASSERT_EQ(saved.size(), 1u);
    // Two settings were sent, but the save lists the one item that covers the UDP settings,
    // without repeating it.
    ASSERT_EQ(saved[0].items_size(), 1);
    EXPECT_EQ(saved[0].items(0), StatusProto::CI_UdpStatus);
}

TEST_F(MissionPageTest, StatusPageShowsNoValueWhenReadsFail)
{
    // No Get script: every read fails.
    StatusMissionPanel page(appData);
    page.show();
    EXPECT_EQ(editorOf<QComboBox>(page, "Message Rate:")->count(), 0);
    // The address shows an empty text where the boxes and switches show a dash, and it is not part
    // of the enabled check below.
    EXPECT_EQ(editorOf<QLineEdit>(page, "Dst. IP Address:")->text(), "");
    EXPECT_EQ(editorOf<QSpinBox>(page, "Dst. Port:")->text(), "\u2013");
    EXPECT_EQ(editorOf<SwitchButton>(page, "Enable Status:")->text(), "\u2013");
    EXPECT_EQ(editorOf<SwitchButton>(page, "Endian:")->text(), "\u2013");
    for (const char *label : {"Enable Status:", "Message Type:", "Dst. Port:", "Message Rate:", "Endian:"})
        EXPECT_FALSE(editorOf(page, label)->isEnabled()) << label;
    // With nothing read, nothing can be marked, so Apply has neither a setter nor a save to send.
    apply(page);
    EXPECT_EQ(fake.callCount(path("Status", "SaveConfiguration")), 0);
}

TEST_F(MissionPageTest, StatusPageReportsAFailedSetterUnderItsHeader)
{
    scriptUdp({10}, 10, false);
    // Replaces the fixture's success for this one setter.
    fake.reply(path("Status", "SetUdpIpAddress"), statusReply(ErrorInvalidArg, "Invalid IP address"));
    StatusMissionPanel page(appData);
    page.show();
    auto *address = editorOf<QLineEdit>(page, "Dst. IP Address:");
    address->selectAll();
    // The field accepts the out-of-range last number; it is the controller's refusal that reaches
    // the operator. No Return is needed, as typing alone marks the address.
    QTest::keyClicks(address, "10.0.0.300");
    ErrorDialogReader reader;
    apply(page);
    ASSERT_EQ(reader.seen().size(), 1);
    const QStringList texts = linesOf(reader.seen().front());
    EXPECT_TRUE(texts.contains("Failed to set channel settings. The following errors occurred: <br>"));
    EXPECT_TRUE(texts.contains("UDP IP Address - Invalid IP address")) << texts.join('|').toStdString();
    // The refused setter does not hold back the save.
    EXPECT_EQ(fake.callCount(path("Status", "SaveConfiguration")), 1);
}

// --- location page -----------------------------------------------------------

TEST_F(MissionPageTest, LocationPageSendsAllThreeValuesOnEveryApplyAfterAnEdit)
{
    // The latitude has exactly the six decimals of its box, so rounding plays no part in this
    // test.
    scriptLocation(51.123456, -1.5, 120.25);
    LocationPanel page(appData);
    page.show();
    auto *latitude = editorOf<QDoubleSpinBox>(page, "Latitude:");
    EXPECT_EQ(latitude->decimals(), 6);
    EXPECT_EQ(editorOf<QDoubleSpinBox>(page, "Altitude:")->decimals(), 3);
    EXPECT_DOUBLE_EQ(latitude->value(), 51.123456);

    // A fresh page sends nothing.
    apply(page);
    // Without an edit the loaded location is not echoed back to the controller.
    EXPECT_EQ(fake.callCount(path("System", "SetLocation")), 0);
    EXPECT_EQ(fake.callCount(path("System", "SaveConfiguration")), 0);

    typeInto(editorOf<QDoubleSpinBox>(page, "Altitude:"), "300.5");
    ErrorDialogReader reader;
    apply(page);
    // A second Apply with no edit in between. Once the location has been edited it goes out again
    // on each Apply, so two requests and two saves are expected.
    apply(page);
    const auto sent = fake.requests<CoordGps>(path("System", "SetLocation"));
    ASSERT_EQ(sent.size(), 2u);
    for (const CoordGps &location : sent) {
        // Latitude and longitude were not edited but are part of the same request, so they must
        // carry the values read and not zeros.
        EXPECT_DOUBLE_EQ(location.lat(), 51.123456);
        EXPECT_DOUBLE_EQ(location.lon(), -1.5);
        EXPECT_DOUBLE_EQ(location.alt(), 300.5);
    }
    const auto saved = fake.requests<SystemProto::SaveConfigurationRequest>(path("System", "SaveConfiguration"));
    ASSERT_EQ(saved.size(), 2u);
    ASSERT_EQ(saved[1].items_size(), 1);
    EXPECT_EQ(saved[1].items(0), SystemProto::CI_Location);
    EXPECT_TRUE(reader.seen().isEmpty());

    // Taken: shown again, the page shows the location the controller holds
    // now (another client's), and the next Apply sends that one whole.
    scriptLocation(52.5, -2.25, 80);
    // Hiding and showing makes the page read again. The edit was accepted by the controller, so
    // the newly read 80 may replace the typed 300.5.
    page.hide();
    page.show();
    EXPECT_DOUBLE_EQ(editorOf<QDoubleSpinBox>(page, "Altitude:")->value(), 80);
    apply(page);
    const auto again = fake.requests<CoordGps>(path("System", "SetLocation"));
    // The fake keeps all requests, so the new one is the third. It goes out without a further edit
    // and carries the reloaded values.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_DOUBLE_EQ(again[2].lat(), 52.5);
    EXPECT_DOUBLE_EQ(again[2].alt(), 80);

    // Refused: the operator's values stay through a reload, and go again.
    fake.reply(path("System", "SetLocation"), statusReply(ErrorInvalidArg, "Out of range"));
    typeInto(editorOf<QDoubleSpinBox>(page, "Altitude:"), "90");
    apply(page);
    // The reader has been collecting since before the first accepted Apply; a count of one shows
    // that those stayed silent and that this refusal was reported once.
    ASSERT_EQ(reader.seen().size(), 1);
    page.hide();
    page.show();
    // The script still answers 80, so the 90 can only be the operator's value. Reloading over it
    // would lose input that the controller has not accepted.
    EXPECT_DOUBLE_EQ(editorOf<QDoubleSpinBox>(page, "Altitude:")->value(), 90);
}

TEST_F(MissionPageTest, LocationPageShowsNoValueWhenTheReadFails)
{
    // The first show succeeds, so the boxes hold 10, 20 and 30 when the second read fails. The
    // failure has to clear them, not leave stale numbers on display.
    scriptLocation(10, 20, 30);
    LocationPanel page(appData);
    page.show();
    page.hide();
    fake.fail(path("System", "GetLocation"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    ErrorDialogReader reader;
    page.show();
    // One read per show and none from the constructor.
    EXPECT_EQ(fake.callCount(path("System", "GetLocation")), 2);
    for (const char *label : {"Latitude:", "Longitude:", "Altitude:"}) {
        auto *box = editorOf<QDoubleSpinBox>(page, label);
        EXPECT_EQ(box->text(), "\u2013") << label;
        EXPECT_FALSE(box->isEnabled()) << label;
        EXPECT_EQ(box->toolTip(), "Could not be read: Socket closed") << label;
    }
    // A location without values must not be sent, as zeros would be a valid place.
    apply(page);
    EXPECT_EQ(fake.callCount(path("System", "SetLocation")), 0);
    EXPECT_TRUE(reader.seen().isEmpty());
}

// The three values go together: those the operator did not change go back
// as they were read, not as the boxes round them.
TEST_F(MissionPageTest, LocationPageSendsTheUntouchedValuesUnrounded)
{
    // The boxes would round the latitude to 51.123457 and the altitude to three decimals. Either
    // would move the stored location when another value is edited.
    scriptLocation(51.12345678, -1.98765432, 120.2525);
    LocationPanel page(appData);
    page.show();
    // The one edit; it marks the location as a whole.
    typeInto(editorOf<QDoubleSpinBox>(page, "Longitude:"), "-2");
    ErrorDialogReader reader;
    apply(page);
    const auto sent = fake.requests<CoordGps>(path("System", "SetLocation"));
    ASSERT_EQ(sent.size(), 1u);
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, far less than the
    // rounding to 51.123457, so a value taken from the box would fail here.
    EXPECT_DOUBLE_EQ(sent[0].lat(), 51.12345678);
    EXPECT_DOUBLE_EQ(sent[0].lon(), -2);
    EXPECT_DOUBLE_EQ(sent[0].alt(), 120.2525);
}

TEST_F(MissionPageTest, LocationPageHoldsTheLatitudeAndReportsWithoutPrefix)
{
    scriptLocation(0, 0, 0);
    fake.reply(path("System", "SetLocation"), statusReply(ErrorNotInLimits, "Latitude or longitude out of range"));
    LocationPanel page(appData);
    page.show();
    auto *latitude = editorOf<QDoubleSpinBox>(page, "Latitude:");
    typeInto(latitude, "95");
    // The box may reject the key that would exceed 90 and keep just the "9", so typing is checked
    // against the bound and not for an exact value.
    EXPECT_LE(latitude->value(), 90);
    // Setting the value from code is clamped, which gives exactly 90.
    latitude->setValue(95);
    EXPECT_EQ(latitude->value(), 90);
    ErrorDialogReader reader;
    apply(page);
    ASSERT_EQ(reader.seen().size(), 1);
    const QStringList texts = linesOf(reader.seen().front());
    EXPECT_TRUE(texts.contains("Failed to set location. The following errors occurred: <br>"));
    // The leading space is what remains in front of the message where the other pages put a
    // setting's name and a dash.
    EXPECT_TRUE(texts.contains(" Latitude or longitude out of range")) << texts.join('|').toStdString();
    // A failed set still saves.
    EXPECT_EQ(fake.callCount(path("System", "SaveConfiguration")), 1);
}

// --- roles ------------------------------------------------------------------

TEST_F(MissionPageTest, RolesGateTheMissionPages)
{
    // One row per page. The factory is called inside the loop, so each page is built after the
    // login whose role it is to reflect. The notices differ in one word, which for the axis page
    // is "track".
    const struct
    {
        const char *name;
        std::function<SettingsPanelBase *()> make;
        const char *notice;
    } pages[] = {
        {"axis", [this] { return new AxisMissionPanel(appData, Az); },
         "<b><font color='#FF0000'>You do not have permission to edit or change track settings.</font></b>"},
        {"status", [this] { return new StatusMissionPanel(appData); },
         "<b><font color='#FF0000'>You do not have permission to edit or change status settings.</font></b>"},
        {"location", [this] { return new LocationPanel(appData); },
         "<b><font color='#FF0000'>You do not have permission to edit or change location settings.</font></b>"},
    };
    for (const Auth::UserRole role :
         {Auth::USER_ROLE_VIEW, Auth::USER_ROLE_OPERATE, Auth::USER_ROLE_ADMIN, Auth::USER_ROLE_FACTORY}) {
        ASSERT_TRUE(loginAs(fake, *auth, role));
        scriptEveryRead();
        // Of the four roles, viewing is the one that may not edit.
        const bool editable = role != Auth::USER_ROLE_VIEW;
        for (const auto &p : pages) {
            SCOPED_TRACE(std::string(p.name) + " role " + std::to_string(role));
            std::unique_ptr<SettingsPanelBase> page(p.make());
            page->show();
            EXPECT_EQ(page->notice() != nullptr, !editable);
            if (page->notice()) {
                EXPECT_EQ(page->notice()->text(), p.notice);
            }
            // isVisible is true only if the parent is shown as well, so this check has to come
            // after show().
            EXPECT_EQ(page->applyButton()->isVisible(), editable);
            int editors = 0;
            // findChildren descends through all levels and so also returns the line edits inside
            // the spin boxes. The parent check below drops those and keeps the page's direct
            // children.
            for (QWidget *child : page->findChildren<QWidget *>()) {
                if (qobject_cast<QAbstractSpinBox *>(child) || qobject_cast<QAbstractButton *>(child)
                    || qobject_cast<QComboBox *>(child) || qobject_cast<QLineEdit *>(child)) {
                    // The Apply button is left out because a role without edit rights hides it,
                    // which was checked above.
                    if (child == page->applyButton() || child->parentWidget() != page.get())
                        continue;
                    ++editors;
                    EXPECT_EQ(child->isEnabled(), editable) << child->metaObject()->className();
                }
            }
            // Keeps the loop from passing on an empty set, for instance if the editors moved into
            // a container and were all skipped. Three is what the location page has.
            EXPECT_GE(editors, 3);
        }
    }
}

} // namespace
