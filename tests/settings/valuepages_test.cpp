/*
 * Runs the track, axis hardware, auto stow and stow pages against a fake controller, and checks
 * what they show and what they send. A test scripts the getters' replies, then logs in and shows
 * the page, which is when it reads; edits go in as key presses and clicks, and a press of the
 * page's button sends them. The checks then look at the calls the fake recorded, the texts of the
 * error dialog and the widgets. Replies have to be in place before the page is shown, and they
 * stay scripted until replaced. Further tests open pages through the settings view, compare roles,
 * and push controller events into an open page.
 */
#include "settingstest.h"
#include "support/clientsession.h"

#include "rpc/clientchannel.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "settings/autostowhardwarepanel.h"
#include "settings/settingsdialog.h"
#include "settings/settingsview.h"
#include "settings/axishardwarepanel.h"
#include "settings/stowhardwarepanel.h"
#include "settings/trackpanel.h"
#include "state/statusmodel.h"
#include "widgets/switchbutton.h"

#include "nv-motion.pb.h"
#include "nv-status.pb.h"
#include "nv-track.pb.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

// Lets the free helper functions build a method path; inside the fixtures path() is inherited and
// can be called directly.
std::string trackPath(const char *method)
{
    return ClientTest::path("Track", method);
}

std::string motionPath(const char *method)
{
    return ClientTest::path("Motion", method);
}

// What the operator does: select the text, type, press Enter.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    // Selecting first makes the typed text replace the old value instead of being inserted into
    // it. The keys go in as events, so a disabled box ignores them, which the axis test relies on.
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

// The short method names of every call to service after the login, in order.
QStringList callNames(const FakeController &fake, const std::string &service)
{
    // Ends in a slash, so that what remains after cutting it off is the bare method name: for the
    // Track service, "SetLoopUpdateRate".
    const std::string prefix = "/Veltrane.Norvastile.Proto." + service + ".GrpcService/";
    QStringList names;
    for (const RecordedCall &call : fake.calls()) {
        // rfind with position 0 looks for the prefix at the very start and nowhere else, which
        // makes it a starts-with test.
        if (call.method.rfind(prefix, 0) == 0)
            names << QString::fromStdString(call.method.substr(prefix.size()));
    }
    return names;
}

// Connects with the three services but does not log in. The role is left to each test, which
// passes it to pageAs() or logs in itself.
class ValuePagesTest : public ClientTest
{
protected:
    ValuePagesTest()
    {
        auth = addService<AuthClientService>();
        motion = addService<MotionClientService>();
        track = addService<TrackClientService>();
        EXPECT_TRUE(connectAndWait());
    }

    // Logs in, builds the page and shows it, in that order, so the page already knows the role
    // when it reads. Getter replies must be scripted before this call. Further arguments, such as
    // the axis, go on to the page's constructor.
    template <class Page, class... Args>
    std::unique_ptr<Page> pageAs(Auth::UserRole role, Args... args)
    {
        EXPECT_TRUE(loginAs(fake, *auth, role));
        auto page = std::make_unique<Page>(appData, args...);
        page->show();
        return page;
    }

    // Every named setter answers success.
    void succeed(const char *service, std::initializer_list<const char *> methods)
    {
        for (const char *method : methods)
            fake.reply(path(service, method), statusReply(Success));
    }

    // Presses Apply and returns the texts of the error dialog (empty: none).
    QStringList apply(QPushButton *button)
    {
        // Created before the click, so that it is there when the press raises a dialog. If there
        // are several dialogs, the texts of the first are returned.
        ErrorDialogReader reader;
        QTest::mouseClick(button, Qt::LeftButton);
        return reader.seen().isEmpty() ? QStringList() : reader.seen().front();
    }

    // Needed by loginAs() each time a test takes on a role.
    QSharedPointer<AuthClientService> auth;
    QSharedPointer<MotionClientService> motion;
    QSharedPointer<TrackClientService> track;
};

// The settings view opens each page at its entry, the axis pages for their
// axis.
TEST_F(ValuePagesTest, SettingsViewOpensThePages)
{
    EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_FACTORY));
    const struct
    {
        // The entry to open, the header the view should then show, and the page's class as its
        // meta-object spells it, namespace included.
        SettingsView::PanelIndex index;
        const char *header;
        const char *className;
    } cases[] = {
        {SettingsView::PI_Designates, "Mission - Designates", "Veltrane::DesignatesSettingsPanel"},
        {SettingsView::PI_Receivers, "Mission - Receivers", "Veltrane::ReceiverMissionPanel"},
        {SettingsView::PI_Slaving, "Mission - Slaving", "Veltrane::SlaveMissionPanel"},
        {SettingsView::PI_Track, "Mission - Track", "Veltrane::TrackPanel"},
        {SettingsView::PI_AzimuthHardware, "Hardware - Azimuth", "Veltrane::AxisHardwarePanel"},
        {SettingsView::PI_ElevationHardware, "Hardware - Elevation", "Veltrane::AxisHardwarePanel"},
        {SettingsView::PI_Stow, "Hardware - Stow", "Veltrane::StowHardwarePanel"},
        {SettingsView::PI_AutoStow, "Hardware - Auto Stow", "Veltrane::AutoStowHardwarePanel"},
    };
    // Opened at the track entry while the table begins with another, so even the first row has to
    // change the page.
    SettingsDialog dialog(appData, SettingsView::PI_Track);
    dialog.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        dialog.setCurrentIndex(c.index);
        EXPECT_EQ(dialog.view()->headerText(), QString::fromUtf8(c.header));
        QWidget *page = dialog.view()->currentPanel();
        // Fatal, because the next line uses the pointer.
        ASSERT_NE(page, nullptr);
        // Comparing names lets the table cover pages whose headers are not included here.
        EXPECT_STREQ(page->metaObject()->className(), c.className);
        // Null for the other pages, which skips the axis check. The two axis entries share one
        // class, so the class name alone could not tell them apart.
        if (auto *axis = qobject_cast<AxisHardwarePanel *>(page)) {
            EXPECT_EQ(axis->axis(), c.index == SettingsView::PI_AzimuthHardware ? Az : El);
        }
    }
}

// --- track -----------------------------------------------------------------

const std::initializer_list<const char *> TrackSetters = {
    "SetDynamicBwGain",      "SetDynamicBwThreshold", "SetDynamicBwThresholdGain", "SetDynamicBwRange",
    "SetDynamicBwSmoothing", "SetErrorFilterLength",  "SetScmHighPassFilterEnable", "SetLoopUpdateRate",
    "SaveConfiguration"};

// Gives the track page a reply for each value it shows. Most values fit their boxes; the threshold
// gain of 250, the smoothing of 0 and the rate of 5 lie outside, so that loading has to clamp at
// both ends.
void scriptTrackGetters(FakeController &fake)
{
    Track::GetDynamicBwGainReply gain;
    gain.set_gain(2.5);
    fake.reply(trackPath("GetDynamicBwGain"), gain);
    Track::GetDynamicBwThresholdReply threshold;
    threshold.set_threshold(0.4);
    fake.reply(trackPath("GetDynamicBwThreshold"), threshold);
    Track::GetDynamicBwThresholdGainReply thresholdGain;
    thresholdGain.set_gain(250.0); // above the range: clamped
    fake.reply(trackPath("GetDynamicBwThresholdGain"), thresholdGain);
    Track::GetDynamicBwRangeReply range;
    // Minimum and maximum travel in one message, both when read and when set.
    range.set_bnmin(0.5);
    range.set_bnmax(7.25);
    fake.reply(trackPath("GetDynamicBwRange"), range);
    Track::GetDynamicBwSmoothingReply smoothing;
    // Below the range: the box shows 1.
    smoothing.set_smoothingfactor(0);
    fake.reply(trackPath("GetDynamicBwSmoothing"), smoothing);
    Track::GetErrorFilterLengthReply length;
    length.set_length(4);
    fake.reply(trackPath("GetErrorFilterLength"), length);
    Track::GetScmHighPassFilterEnableReply scm;
    scm.set_enable(false);
    fake.reply(trackPath("GetScmHighPassFilterEnable"), scm);
    Track::GetLoopUpdateRateReply rate;
    // Below the range of 10 to 100: the box shows 10 and its tool tip gives the 5.
    rate.set_rate(5);
    fake.reply(trackPath("GetLoopUpdateRate"), rate);
}

TEST_F(ValuePagesTest, TrackLoadsClampedValues)
{
    scriptTrackGetters(fake);
    auto page = pageAs<TrackPanel>(Auth::USER_ROLE_OPERATE);
    EXPECT_DOUBLE_EQ(page->gainEditor()->value(), 2.5);
    EXPECT_DOUBLE_EQ(page->thresholdEditor()->value(), 0.4);
    // 250 is held at the upper end of 0 to 100.
    EXPECT_DOUBLE_EQ(page->thresholdGainEditor()->value(), 100.0);
    EXPECT_DOUBLE_EQ(page->minimumEditor()->value(), 0.5);
    EXPECT_DOUBLE_EQ(page->maximumEditor()->value(), 7.25);
    EXPECT_EQ(page->smoothingEditor()->value(), 1);
    EXPECT_EQ(page->filterLengthEditor()->value(), 4);
    EXPECT_FALSE(page->highPassEditor()->isChecked());
    EXPECT_EQ(page->rateEditor()->value(), 10);
    EXPECT_EQ(page->rateEditor()->text(), "10");
    // The text includes the unit and two decimals, which value() would not show.
    EXPECT_EQ(page->minimumEditor()->text(), "0.50 Hz");
    // What the boxes could not hold is marked with the controller's value.
    EXPECT_EQ(page->rateEditor()->toolTip(), "The controller's value 5 is outside 10 to 100.");
    EXPECT_EQ(page->thresholdGainEditor()->toolTip(), "The controller's value 250 is outside 0 to 100.");
    EXPECT_TRUE(page->gainEditor()->toolTip().isEmpty());
    // Loading marks nothing that did not change state.
    EXPECT_FALSE(page->state()->anyChanged());
}

TEST_F(ValuePagesTest, TrackFailedReadShowsNoValue)
{
    // Scripts every getter first, then replaces two of the replies below, so that the other fields
    // still load.
    scriptTrackGetters(fake);
    EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_OPERATE));
    // The page is built before the failures are scripted and still sees them, since it reads when
    // shown and not when constructed.
    TrackPanel page(appData);
    fake.fail(trackPath("GetDynamicBwGain"), grpc::StatusCode::UNAVAILABLE);
    // The lambda is called on the spot to build one reply that has both a refusal and a rate of
    // 77. The page must show the dash and not the 77.
    fake.reply(trackPath("GetLoopUpdateRate"), [] {
        Track::GetLoopUpdateRateReply reply;
        *reply.mutable_status() = statusReply(ErrorNotAllowed, "no");
        reply.set_rate(77);
        return reply;
    }());
    page.show();
    // The dash stands in the box in place of a number that could be taken for the controller's.
    EXPECT_EQ(page.gainEditor()->text(), "\u2013");
    EXPECT_EQ(page.rateEditor()->text(), "\u2013");
    EXPECT_EQ(page.rateEditor()->toolTip(), "Could not be read: no");
    EXPECT_FALSE(page.rateEditor()->isEnabled());
    // One failed read leaves the other fields as they were read.
    EXPECT_DOUBLE_EQ(page.thresholdEditor()->value(), 0.4);
}

TEST_F(ValuePagesTest, TrackRangeGoesWithTheCurrentMinimum)
{
    scriptTrackGetters(fake);
    succeed("Track", TrackSetters);
    auto page = pageAs<TrackPanel>(Auth::USER_ROLE_ADMIN);
    // Only the maximum is edited. The setter takes both ends, so the page has to add the minimum
    // it shows, 0.5.
    typeInto(page->maximumEditor(), QStringLiteral("9.5"));
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());

    ASSERT_EQ(fake.callCount(trackPath("SetDynamicBwRange")), 1);
    const auto range = fake.lastRequest<Track::SetDynamicBwRangeRequest>(trackPath("SetDynamicBwRange"));
    EXPECT_DOUBLE_EQ(range.bnmin(), 0.5);
    EXPECT_DOUBLE_EQ(range.bnmax(), 9.5);
    ASSERT_EQ(fake.callCount(trackPath("SaveConfiguration")), 1);
    const auto save = fake.lastRequest<Track::SaveConfigurationRequest>(trackPath("SaveConfiguration"));
    EXPECT_EQ(save.channel(), -1);
    // The save names only what was set: one changed field, one item.
    ASSERT_EQ(save.items_size(), 1);
    EXPECT_EQ(save.items(0), Track::CI_DynamicBwRange);

    // Marks are cleared: nothing goes a second time.
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    EXPECT_EQ(fake.callCount(trackPath("SetDynamicBwRange")), 1);
    EXPECT_EQ(fake.callCount(trackPath("SaveConfiguration")), 1);
}

TEST_F(ValuePagesTest, TrackEveryEditorChanged)
{
    scriptTrackGetters(fake);
    succeed("Track", TrackSetters);
    auto page = pageAs<TrackPanel>(Auth::USER_ROLE_FACTORY);
    // The page's reads are already in the count, so the later comparison shows that typing alone
    // sends nothing.
    const int before = int(fake.calls().size());
    typeInto(page->gainEditor(), "1.5");
    typeInto(page->thresholdEditor(), "0.9");
    typeInto(page->thresholdGainEditor(), "12");
    typeInto(page->minimumEditor(), "4");
    typeInto(page->maximumEditor(), "2"); // below the minimum: sent as it is
    typeInto(page->smoothingEditor(), "20");
    typeInto(page->filterLengthEditor(), "3");
    QTest::mouseClick(page->highPassEditor(), Qt::LeftButton);
    typeInto(page->rateEditor(), "50");
    EXPECT_EQ(int(fake.calls().size()), before); // nothing sent before Apply
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());

    QStringList sent = callNames(fake, "Track");
    // Cuts off the page's reads, which come first in the list, and leaves what Apply sent.
    sent = sent.mid(sent.indexOf("SetDynamicBwGain"));
    // The order is the page's own. Nine editors give eight setters, because minimum and maximum
    // share one, and a single save follows them all.
    EXPECT_EQ(sent, (QStringList{"SetDynamicBwGain", "SetDynamicBwThreshold", "SetDynamicBwThresholdGain",
                                 "SetDynamicBwRange", "SetDynamicBwSmoothing", "SetErrorFilterLength",
                                 "SetScmHighPassFilterEnable", "SetLoopUpdateRate", "SaveConfiguration"}));
    const auto range = fake.lastRequest<Track::SetDynamicBwRangeRequest>(trackPath("SetDynamicBwRange"));
    EXPECT_DOUBLE_EQ(range.bnmin(), 4.0);
    EXPECT_DOUBLE_EQ(range.bnmax(), 2.0);
    // Loaded as off, so one click turns it on.
    EXPECT_TRUE(fake.lastRequest<Track::SetScmHighPassFilterEnableRequest>(trackPath("SetScmHighPassFilterEnable"))
                    .enable());
    EXPECT_EQ(fake.lastRequest<Track::SetLoopUpdateRateRequest>(trackPath("SetLoopUpdateRate")).rate(), 50);
    EXPECT_EQ(fake.lastRequest<Track::SetDynamicBwSmoothingRequest>(trackPath("SetDynamicBwSmoothing"))
                  .smoothingfactor(),
              20);
    const auto save = fake.lastRequest<Track::SaveConfigurationRequest>(trackPath("SaveConfiguration"));
    // Copied into a plain vector, so that the whole list is compared at once and a failure prints
    // it.
    std::vector<int> items(save.items().begin(), save.items().end());
    // One item for each of the eight setters.
    EXPECT_EQ(items, (std::vector<int>{2, 3, 4, 5, 18, 17, 15, 16}));
}

TEST_F(ValuePagesTest, TrackFailedSettersAreListedByField)
{
    scriptTrackGetters(fake);
    auto page = pageAs<TrackPanel>(Auth::USER_ROLE_OPERATE);
    // No setter is scripted: every one fails, the save too.
    for (QWidget *editor : std::initializer_list<QWidget *>{
             page->gainEditor(), page->thresholdEditor(), page->thresholdGainEditor(), page->maximumEditor(),
             page->smoothingEditor(), page->filterLengthEditor(), page->highPassEditor(), page->rateEditor()})
        page->state()->mark(editor);
    // The editors were marked without being changed. The mark alone decides what is sent, so each
    // setter goes out with its loaded value. The maximum stands for the range, which needs one
    // mark.
    const QStringList texts = apply(page->applyButton());
    ASSERT_FALSE(texts.isEmpty());
    // Joined, so that one search covers every line of the dialog, wherever a field's text stands
    // in it.
    const QString all = texts.join('|');
    EXPECT_TRUE(all.contains("Failed to set track settings. The following errors occurred: <br>"));
    for (const char *prefix : {"Dynamic Bw Gain -", "Dynamic Bw Threshold -", "Dynamic Bw Threshold Gain -",
                               "Dynamic Bw Range -", "Dynamic Est. Smoothing Factor -", "Matched Filter Length -",
                               "SCM High Pass Filter -", "Loop Update Rate -",
                               "Save configuration failed with error:"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(prefix))) << prefix << " in " << all.toStdString();
    // The save is tried once even though every setter failed, unlike on the stow page, where a
    // failed set stops it.
    EXPECT_EQ(fake.callCount(trackPath("SaveConfiguration")), 1);
}

TEST_F(ValuePagesTest, TrackSwitchLoadedInTheOtherStateIsNotSent)
{
    scriptTrackGetters(fake);
    Track::GetScmHighPassFilterEnableReply scm;
    scm.set_enable(true);
    // Replaces the reply scripted just above, so that the load itself has to turn the switch on.
    fake.reply(trackPath("GetScmHighPassFilterEnable"), scm);
    succeed("Track", TrackSetters);
    auto page = pageAs<TrackPanel>(Auth::USER_ROLE_OPERATE);
    EXPECT_TRUE(page->highPassEditor()->isChecked());
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    // None of the getters' names contains "Set", so this filter leaves the setters alone.
    EXPECT_EQ(callNames(fake, "Track").filter("Set"), QStringList());
    EXPECT_EQ(fake.callCount(trackPath("SaveConfiguration")), 0);
}

// --- axis hardware ---------------------------------------------------------

void scriptAxisGetters(FakeController &fake, double input, double output, double velocity)
{
    // A handler and not a fixed reply, because the answer depends on the request. It copies the
    // three values, since it is called after this function has returned.
    fake.onUnary<Motion::GetGearRatioRequest, Motion::GetGearRatioReply>(
        motionPath("GetGearRatio"), [=](const Motion::GetGearRatioRequest &request, Motion::GetGearRatioReply *reply) {
            reply->set_axis(request.axis());
            reply->set_inputrevs(input);
            reply->set_outputrevs(output);
            return grpc::Status::OK;
        });
    fake.onUnary<Motion::GetLimitRequest, Motion::GetLimitReply>(
        motionPath("GetLimit"), [=](const Motion::GetLimitRequest &request, Motion::GetLimitReply *reply) {
            // The deceleration is refused with its value still filled in, so a page that ignored
            // the status would show a number instead of the dash.
            if (request.type() == Motion::SystemMaxDecel)
                *reply->mutable_status() = statusReply(ErrorNotAllowed);
            // Any limit but the velocity gets 20 plus its type number, so each has a value of its
            // own and a box filled from the wrong limit shows it. The acceleration comes to 25.
            reply->set_value(request.type() == Motion::SystemMaxVelocity ? velocity : 20.0 + request.type());
            return grpc::Status::OK;
        });
}

TEST_F(ValuePagesTest, AxisHardwareLoadsForItsAxis)
{
    // Input 0 and velocity 250 lie outside their boxes, while the output of 123.5 fits.
    scriptAxisGetters(fake, 0.0, 123.5, 250.0);
    auto page = pageAs<AxisHardwarePanel>(Auth::USER_ROLE_FACTORY, El);
    EXPECT_EQ(page->inputRevsEditor()->text(), "1.000000"); // 0 held at the bottom, marked
    EXPECT_EQ(page->inputRevsEditor()->toolTip(), "The controller's value 0 is outside 1 to 5000.");
    EXPECT_DOUBLE_EQ(page->outputRevsEditor()->value(), 123.5);
    // 250 is held at 100, the top of the box.
    EXPECT_EQ(page->velocityEditor()->text(), QString::fromUtf8("100.00 °/s"));
    // 20 plus the type number 5 of the acceleration limit.
    EXPECT_DOUBLE_EQ(page->accelEditor()->value(), 25.0);
    EXPECT_EQ(page->decelEditor()->text(), "\u2013"); // the read failed
    // Checks each of the recorded requests and not just the last, so that a single read for the
    // wrong axis is found.
    for (const auto &request : fake.requests<Motion::GetLimitRequest>(motionPath("GetLimit")))
        EXPECT_EQ(request.axis(), El);
    EXPECT_EQ(fake.lastRequest<Motion::GetGearRatioRequest>(motionPath("GetGearRatio")).axis(), El);
}

TEST_F(ValuePagesTest, AxisHardwareSendsMarkedFieldsInOrder)
{
    scriptAxisGetters(fake, 100.0, 2.0, 10.0);
    succeed("Motion", {"SetGearRatio", "SetLimit", "SaveConfiguration"});
    auto page = pageAs<AxisHardwarePanel>(Auth::USER_ROLE_FACTORY, El);

    // Output revs alone: the gear ratio goes with the current input.
    typeInto(page->outputRevsEditor(), "3.5");
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    auto gear = fake.lastRequest<Motion::SetGearRatioRequest>(motionPath("SetGearRatio"));
    EXPECT_EQ(gear.axis(), El);
    EXPECT_DOUBLE_EQ(gear.inputrevs(), 100.0);
    EXPECT_DOUBLE_EQ(gear.outputrevs(), 3.5);
    auto save = fake.lastRequest<Motion::SaveConfigurationRequest>(motionPath("SaveConfiguration"));
    EXPECT_EQ(save.axis(), El);
    EXPECT_EQ(std::vector<int>(save.items().begin(), save.items().end()), std::vector<int>{Motion::CI_GearRatio});
    // The limits were not edited, so none is sent along with the gear ratio.
    EXPECT_EQ(fake.callCount(motionPath("SetLimit")), 0);

    // Every box that was read: three calls in order, items 1, 9, 10. The
    // deceleration, whose read was refused, is not sent.
    EXPECT_FALSE(page->decelEditor()->isEnabled());
    // The box is disabled, so the keys have no effect and the field stays unmarked.
    typeInto(page->decelEditor(), "7");
    // Filled in from the bottom up, the reverse of the order expected below, which shows that the
    // sending order does not follow the typing.
    typeInto(page->accelEditor(), "6");
    typeInto(page->velocityEditor(), "5");
    typeInto(page->inputRevsEditor(), "50");
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    // Holds every SetLimit since the start of the test. The first Apply sent none, so these two
    // belong to the second.
    const auto limits = fake.requests<Motion::SetLimitRequest>(motionPath("SetLimit"));
    ASSERT_EQ(limits.size(), 2u);
    const Motion::LimitType types[] = {Motion::SystemMaxVelocity, Motion::SystemMaxAccel};
    const double values[] = {5.0, 6.0};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(limits[i].type(), types[i]);
        EXPECT_EQ(limits[i].axis(), El);
        EXPECT_DOUBLE_EQ(limits[i].value(), values[i]);
    }
    QStringList sent = callNames(fake, "Motion").filter(QRegularExpression("^(Set|Save)"));
    // The first two names, SetGearRatio and SaveConfiguration, come from the first Apply and are
    // skipped.
    EXPECT_EQ(sent.mid(2), (QStringList{"SetGearRatio", "SetLimit", "SetLimit", "SaveConfiguration"}));
    save = fake.lastRequest<Motion::SaveConfigurationRequest>(motionPath("SaveConfiguration"));
    EXPECT_EQ(std::vector<int>(save.items().begin(), save.items().end()), (std::vector<int>{1, 9, 10}));
}

TEST_F(ValuePagesTest, AxisHardwareReportNamesAxisAndField)
{
    const struct
    {
        Axis axis;
        const char *header;
    } cases[] = {{Az, "Failed to set Azimuth axis settings. The following errors occurred: <br>"},
                 {El, "Failed to set Elevation axis settings. The following errors occurred: <br>"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.axis);
        // The values are all 1 so that typing 30 is a change in every round.
        scriptAxisGetters(fake, 1.0, 1.0, 1.0);
        fake.reply(motionPath("SetLimit"), statusReply(ErrorPermissionDenied));
        fake.reply(motionPath("SaveConfiguration"), statusReply(Success));
        auto page = pageAs<AxisHardwarePanel>(Auth::USER_ROLE_FACTORY, c.axis);
        typeInto(page->velocityEditor(), "30");
        const QStringList texts = apply(page->applyButton());
        // The header must be an entry of its own, while the field line is searched for in the
        // joined text.
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.header))) << texts.join('|').toStdString();
        // The reply was made with a code and no description, and the report gives a text for the
        // code.
        EXPECT_TRUE(texts.join('|').contains("Max Velocity - Permission Denied!")) << texts.join('|').toStdString();
        // The save goes out for the same axis even though the limit was refused.
        EXPECT_EQ(fake.lastRequest<Motion::SaveConfigurationRequest>(motionPath("SaveConfiguration")).axis(),
                  c.axis);
    }
}

// --- role gates of the hardware pages -----------------------------------------

void scriptAutoStow(FakeController &fake, bool installed, double error, int timeout);

// Builds the three hardware pages under each role and compares notice, editors and button.
// Non-factory roles see the values but cannot edit them and have no button to send them.
TEST_F(ValuePagesTest, HardwarePagesAreForTheFactoryOnly)
{
    const QString axisNotice = "<b><font color='#FF0000'>You do not have permission to edit or change axis "
                               "settings.</font></b>";
    const QString stowNotice = "<b><font color='#FF0000'>You do not have permission to edit or change stow "
                               "settings.</font></b>";
    // pageAs() logs in again for every page, so each one is built under the role of the current
    // round.
    for (auto role : {Auth::USER_ROLE_VIEW, Auth::USER_ROLE_OPERATE, Auth::USER_ROLE_ADMIN, Auth::USER_ROLE_FACTORY}) {
        SCOPED_TRACE(role);
        const bool factory = role == Auth::USER_ROLE_FACTORY;
        scriptAxisGetters(fake, 1.0, 1.0, 1.0);
        scriptAutoStow(fake, false, 0.025, 30000);

        auto axis = pageAs<AxisHardwarePanel>(role, Az);
        // There is no notice at all when the role may edit; the null is turned into an empty
        // string so that one comparison serves both cases.
        EXPECT_EQ(axis->notice() ? axis->notice()->text() : QString(), factory ? QString() : axisNotice);
        EXPECT_EQ(axis->velocityEditor()->isEnabled(), factory);
        EXPECT_EQ(axis->inputRevsEditor()->isEnabled(), factory);
        EXPECT_EQ(axis->applyButton()->isVisible(), factory);

        auto autoStow = pageAs<AutoStowHardwarePanel>(role);
        EXPECT_EQ(autoStow->notice() ? autoStow->notice()->text() : QString(), factory ? QString() : stowNotice);
        EXPECT_EQ(autoStow->enableEditor()->isEnabled(), factory);
        EXPECT_EQ(autoStow->pinTimeoutEditor()->isEnabled(), factory);
        EXPECT_EQ(autoStow->applyButton()->isVisible(), factory);

        // No stow position is scripted in this test, so that read fails. The checks below do not
        // depend on the values.
        auto stow = pageAs<StowHardwarePanel>(role);
        EXPECT_EQ(stow->notice() ? stow->notice()->text() : QString(), factory ? QString() : stowNotice);
        EXPECT_EQ(stow->setButton()->isVisible(), factory);
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(stow->positionBox(i)->isVisible());
            // Read-only for the factory role too: the page sets the stow position from the encoder
            // and not from typed numbers.
            EXPECT_TRUE(stow->positionBox(i)->isReadOnly());
        }
    }
    // The track page is a mission page: only the view role is kept out.
    auto trackView = pageAs<TrackPanel>(Auth::USER_ROLE_VIEW);
    EXPECT_EQ(trackView->notice()->text(), "<b><font color='#FF0000'>You do not have permission to edit or "
                                           "change track settings.</font></b>");
    EXPECT_FALSE(trackView->rateEditor()->isEnabled());
    EXPECT_FALSE(trackView->highPassEditor()->isEnabled());
    EXPECT_FALSE(trackView->applyButton()->isVisible());
    // Disabled as well as hidden.
    EXPECT_FALSE(trackView->applyButton()->isEnabled());
}

// --- auto stow --------------------------------------------------------------

void scriptAutoStow(FakeController &fake, bool installed, double error, int timeout)
{
    // Each value has its own getter, so three replies are needed to fill the page.
    Motion::GetAutoStowEnableReply enable;
    enable.set_enable(installed);
    fake.reply(motionPath("GetAutoStowEnable"), enable);
    Motion::GetAutoStowPositionErrorReply positionError;
    positionError.set_error(error);
    fake.reply(motionPath("GetAutoStowPositionError"), positionError);
    Motion::GetAutoStowPinTimeoutReply pin;
    pin.set_timeout(timeout);
    fake.reply(motionPath("GetAutoStowPinTimeout"), pin);
}

TEST_F(ValuePagesTest, AutoStowLoadNeverMarksTheSwitch)
{
    // The timeout of 60000 is above the box's range and is shown as 30000 below. The switch starts
    // as installed, so loading has to turn it on without marking it.
    scriptAutoStow(fake, true, 0.1, 60000);
    succeed("Motion", {"SetAutoStowEnable", "SetAutoStowPositionError", "SetAutoStowPinTimeout", "SaveConfiguration"});
    auto page = pageAs<AutoStowHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_TRUE(page->enableEditor()->isChecked());
    EXPECT_EQ(page->enableEditor()->text(), "Installed");
    EXPECT_EQ(page->pinTimeoutEditor()->text(), "30000 msecs");
    EXPECT_EQ(page->positionErrorEditor()->text(), QString::fromUtf8("0.100 °"));
    // Neither turning the switch on nor clamping the timeout counts as an edit, so this press
    // sends and saves nothing.
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    EXPECT_EQ(fake.callCount(motionPath("SetAutoStowEnable")), 0);
    EXPECT_EQ(fake.callCount(motionPath("SaveConfiguration")), 0);

    // Two clicks, back where it was, still send it.
    QTest::mouseClick(page->enableEditor(), Qt::LeftButton);
    // On to off to on: the value equals what was read, yet it is sent. The mark records that the
    // operator used the switch and is not taken back by comparing values.
    QTest::mouseClick(page->enableEditor(), Qt::LeftButton);
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    ASSERT_EQ(fake.callCount(motionPath("SetAutoStowEnable")), 1);
    EXPECT_TRUE(fake.lastRequest<Motion::SetAutoStowEnableRequest>(motionPath("SetAutoStowEnable")).enable());
    const auto save = fake.lastRequest<Motion::SaveConfigurationRequest>(motionPath("SaveConfiguration"));
    // Auto stow is saved for all axes at once, not for one of them.
    EXPECT_EQ(save.axis(), AllAxes);
    EXPECT_EQ(std::vector<int>(save.items().begin(), save.items().end()), std::vector<int>{Motion::CI_AutoStowEnable});
}

TEST_F(ValuePagesTest, AutoStowFailedReadsAndEveryEditor)
{
    // Nothing scripted for the getters: no values, unread.
    fake.reply(motionPath("SetAutoStowEnable"), statusReply(Success));
    fake.reply(motionPath("SetAutoStowPositionError"), statusReply(Success));
    // The refusal that the second half of the test looks for in the report. During the first half
    // it must not show up, as the timeout is unread and not sent.
    fake.reply(motionPath("SetAutoStowPinTimeout"), statusReply(ErrorInvalidArg, "too long"));
    fake.reply(motionPath("SaveConfiguration"), statusReply(ErrorNotAllowed, "read-only"));
    auto page = pageAs<AutoStowHardwarePanel>(Auth::USER_ROLE_FACTORY);
    // The switch, too, shows the dash in place of its usual text while its state is unknown.
    EXPECT_EQ(page->enableEditor()->text(), "\u2013");
    EXPECT_EQ(page->positionErrorEditor()->text(), "\u2013");
    EXPECT_EQ(page->pinTimeoutEditor()->text(), "\u2013");
    for (QWidget *editor : std::initializer_list<QWidget *>{page->enableEditor(), page->positionErrorEditor(),
                                                             page->pinTimeoutEditor()})
        EXPECT_FALSE(editor->isEnabled());
    // The setters are scripted, so an empty report means that nothing was sent, which the next
    // line confirms from the recorded calls.
    EXPECT_TRUE(apply(page->applyButton()).isEmpty());
    EXPECT_TRUE(callNames(fake, "Motion").filter(QRegularExpression("^(Set|Save)")).isEmpty());

    // Read: every editor goes out.
    scriptAutoStow(fake, false, 0.025, 30000);
    page->hide();
    page->show();
    QTest::mouseClick(page->enableEditor(), Qt::LeftButton);
    typeInto(page->positionErrorEditor(), "0.25");
    typeInto(page->pinTimeoutEditor(), "5000");
    const QStringList texts = apply(page->applyButton());
    const QString all = texts.join('|');
    EXPECT_TRUE(texts.contains("Failed to set autp stow settings. The following errors occurred: <br>")) << all.toStdString();
    EXPECT_TRUE(all.contains("Auto Stow Pin Timeout - too long")) << all.toStdString();
    // Only fields that failed are listed; the switch was accepted.
    EXPECT_FALSE(all.contains("Auto Stow Enable -")) << all.toStdString();
    EXPECT_TRUE(all.contains("Save configuration failed with error: read-only")) << all.toStdString();
    QStringList sent = callNames(fake, "Motion").filter(QRegularExpression("^(Set|Save)"));
    // The refused timeout, last of the three, does not keep the save from going out.
    EXPECT_EQ(sent, (QStringList{"SetAutoStowEnable", "SetAutoStowPositionError", "SetAutoStowPinTimeout",
                                 "SaveConfiguration"}));
    EXPECT_DOUBLE_EQ(fake.lastRequest<Motion::SetAutoStowPositionErrorRequest>(motionPath("SetAutoStowPositionError"))
                         .error(),
                     0.25);
    EXPECT_EQ(fake.lastRequest<Motion::SetAutoStowPinTimeoutRequest>(motionPath("SetAutoStowPinTimeout")).timeout(),
              5000);
    const auto save = fake.lastRequest<Motion::SaveConfigurationRequest>(motionPath("SaveConfiguration"));
    // Three items for three setters, the refused one included.
    EXPECT_EQ(std::vector<int>(save.items().begin(), save.items().end()), (std::vector<int>{15, 16, 17}));
}

// --- stow -------------------------------------------------------------------

Norvastile::Proto::Status::Status statusAt(double actualAz, double actualEl, double encoderAz, double encoderEl)
{
    // A complete status with one entry for each axis, each holding the actual and the encoder
    // position. The entries are told apart by their axis field.
    Norvastile::Proto::Status::Status status;
    auto *az = status.add_axis();
    az->set_axis(Az);
    az->set_positionactual(actualAz);
    az->set_positionencoder(encoderAz);
    auto *el = status.add_axis();
    el->set_axis(El);
    el->set_positionactual(actualEl);
    el->set_positionencoder(encoderEl);
    return status;
}

// Adds a stow page with known positions to the fixture above, so each test starts from the same
// six numbers.
class StowPageTest : public ValuePagesTest
{
protected:
    std::unique_ptr<StowHardwarePanel> stowPage(Auth::UserRole role = Auth::USER_ROLE_FACTORY)
    {
        Motion::GetStowPositionReply stow;
        stow.set_az(12.5);
        stow.set_el(88.0);
        fake.reply(motionPath("GetStowPosition"), stow);
        // The model gets its status before the page exists, so the page has to fetch the current
        // positions itself when shown and cannot count on a later change. The encoder values lie
        // beyond what the boxes can show.
        appData->statusModel()->onStatus(statusAt(10.0, 20.0, 1000.12345, 250.0004));
        return pageAs<StowHardwarePanel>(role);
    }

    // The boxes go in pairs, azimuth first: 0 and 1 the actual position, 2 and 3 the encoder, 4
    // and 5 the stored stow position.
    static QString shown(StowHardwarePanel &page, int index) { return page.positionBox(index)->text(); }
};

TEST_F(StowPageTest, ShowsStatusAndStoredPosition)
{
    auto page = stowPage();
    EXPECT_EQ(shown(*page, 0), QString::fromUtf8("10.000 °"));
    EXPECT_EQ(shown(*page, 1), QString::fromUtf8("20.000 °"));
    // 1000.12345 is held at 720, the top of this box, and in the next one 250.0004 is held at 210.
    EXPECT_EQ(shown(*page, 2), QString::fromUtf8("720.000 °"));
    EXPECT_EQ(shown(*page, 3), QString::fromUtf8("210.000 °"));
    EXPECT_EQ(shown(*page, 4), QString::fromUtf8("12.500 °"));
    EXPECT_EQ(shown(*page, 5), QString::fromUtf8("88.000 °"));

    // Live: the status model's changes; an AllAxes position changes nothing.
    appData->statusModel()->onStatus(statusAt(11.0, 21.0, 5.5, 6.5));
    EXPECT_EQ(shown(*page, 0), QString::fromUtf8("11.000 °"));
    EXPECT_EQ(shown(*page, 3), QString::fromUtf8("6.500 °"));
    // Calls the page's slot by name through the meta-object, with an axis value that is neither
    // azimuth nor elevation and so has no box.
    QMetaObject::invokeMethod(page.get(), "onPositionEncoderChanged", Q_ARG(Veltrane::Axis, AllAxes),
                              Q_ARG(double, 99.0));
    QMetaObject::invokeMethod(page.get(), "onPositionActualChanged", Q_ARG(Veltrane::Axis, AllAxes),
                              Q_ARG(double, 99.0));
    // Looks at all six boxes, since a value for no single axis could end up in any of them.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(shown(*page, i).startsWith("99")) << i;

    // A failed read on the next show: no stow position, and why.
    fake.fail(motionPath("GetStowPosition"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    page->hide();
    page->show();
    EXPECT_EQ(shown(*page, 4), "\u2013");
    EXPECT_EQ(page->positionBox(5)->toolTip(), "Could not be read: Socket closed");
    // The controller's news of it shows again.
    QMetaObject::invokeMethod(page.get(), "onStowPositionChanged", Q_ARG(double, 1.5), Q_ARG(double, 2.5));
    // A position announced by the controller counts as known again: the number replaces the dash
    // and the reason goes from the tool tip.
    EXPECT_EQ(shown(*page, 4), QString::fromUtf8("1.500 °"));
    EXPECT_TRUE(page->positionBox(5)->toolTip().isEmpty());
}

TEST_F(StowPageTest, SetsTheRawEncoderPosition)
{
    succeed("Motion", {"SetStowPosition", "SaveConfiguration"});
    auto page = stowPage();
    EXPECT_TRUE(apply(page->setButton()).isEmpty());
    ASSERT_EQ(fake.callCount(motionPath("SetStowPosition")), 1);
    auto set = fake.lastRequest<Motion::SetStowPositionRequest>(motionPath("SetStowPosition"));
    // The full encoder values from the status are sent, not the 720.000 and 210.000 in the boxes.
    // Sending what the boxes show would store a different position.
    EXPECT_DOUBLE_EQ(set.az(), 1000.12345);
    EXPECT_DOUBLE_EQ(set.el(), 250.0004);
    const auto save = fake.lastRequest<Motion::SaveConfigurationRequest>(motionPath("SaveConfiguration"));
    EXPECT_EQ(save.axis(), AllAxes);
    EXPECT_EQ(std::vector<int>(save.items().begin(), save.items().end()), std::vector<int>{Motion::CI_StowPosition});
    // The stow boxes wait for the controller's event.
    EXPECT_EQ(shown(*page, 4), QString::fromUtf8("12.500 °"));

    // Then the live encoder value.
    appData->statusModel()->onStatus(statusAt(0.0, 0.0, -3.25, 45.0001));
    // The same page again, now with a new status: the position is taken at the moment of the press
    // and not when the page was shown.
    EXPECT_TRUE(apply(page->setButton()).isEmpty());
    set = fake.lastRequest<Motion::SetStowPositionRequest>(motionPath("SetStowPosition"));
    EXPECT_DOUBLE_EQ(set.az(), -3.25);
    EXPECT_DOUBLE_EQ(set.el(), 45.0001);
}

TEST_F(StowPageTest, FailedSetSavesNothing)
{
    // A refused set must not be followed by a save, while an accepted set is followed by one even
    // if that save then fails. Each row gives the line expected in the report and how many saves
    // it adds.
    const struct
    {
        StatusReply set;
        StatusReply save;
        QString line;
        int saves;
    } cases[] = {
        {statusReply(ErrorPermissionDenied), statusReply(Success), "Stow Position - Permission Denied!", 0},
        {statusReply(Success), statusReply(ErrorUnknown, "flash"), "Save configuration failed with error: flash", 1},
    };
    // One page serves both rows, so a failure in the first must not stop the second press from
    // working.
    auto page = stowPage();
    int saves = 0;
    for (const auto &c : cases) {
        fake.reply(motionPath("SetStowPosition"), c.set);
        fake.reply(motionPath("SaveConfiguration"), c.save);
        const QStringList texts = apply(page->setButton());
        // The fake counts over the whole test, so the expected number is a running total: 0 after
        // the first row and 1 after the second.
        saves += c.saves;
        EXPECT_EQ(fake.callCount(motionPath("SaveConfiguration")), saves);
        EXPECT_TRUE(texts.contains("Failed to set stow position. The following errors occurred: <br>"));
        EXPECT_TRUE(texts.join('|').contains(c.line)) << texts.join('|').toStdString();
    }
}

TEST_F(StowPageTest, StowEventUpdatesTheOpenPage)
{
    // The fixture connected before this stream was scripted, so the streams are restarted below
    // for the client to subscribe to it.
    fake.eventStream(motionPath("GetEvents"));
    auto page = stowPage(Auth::USER_ROLE_ADMIN);
    ASSERT_TRUE(restartStreamsAndWait(motionPath("GetEvents")));
    Motion::Event event;
    event.set_type(Motion::Event::StowPositionChanged);
    event.mutable_stow()->set_az(-100.25);
    event.mutable_stow()->set_el(1.5);
    fake.push(motionPath("GetEvents"), event);
    // The event arrives asynchronously, so the test waits for the box to change.
    EXPECT_TRUE(waitUntil([&] { return shown(*page, 4) == QString::fromUtf8("-100.250 °"); }));
    // Needs no wait of its own, as both angles come in the same event.
    EXPECT_EQ(shown(*page, 5), QString::fromUtf8("1.500 °"));
    // Still the one read from when the page was shown: the new values came from the event itself.
    EXPECT_EQ(fake.callCount(motionPath("GetStowPosition")), 1);
}

// A stow position the controller announces as the streams start (after a
// new log-in) reaches the open page, which read the older one when shown:
// it follows the events from before their start.
TEST_F(StowPageTest, AStowPositionAnnouncedAsTheStreamsStartIsShown)
{
    fake.eventStream(motionPath("GetEvents"));
    // Announced on the new subscription before any receiver of the
    // channel's start signal runs, this one being the first.
    std::atomic<int> announced{0};
    // Owns both connections below. It is declared after the counter, so it is destroyed first and
    // no slot can touch a counter that is gone.
    QObject hook;
    // The direct connection runs the lambda in whichever thread emits the signal, without waiting
    // for an event loop, which is why the counter is atomic.
    QObject::connect(motion.data(), &MotionClientService::stowPositionChanged, &hook,
                     [&announced](double, double) { ++announced; }, Qt::DirectConnection);
    // Keeps the hook idle while the page is being set up, so that it acts during the restart below
    // and not on an earlier start of the streams.
    bool held = false;
    int calls = 0;
    // Connected before the page is built. Qt calls slots in the order they were connected, so this
    // one comes ahead of any the page connects to the same signal.
    QObject::connect(appData->channel().data(), &ClientChannel::onStreamsStarted, &hook, [&] {
        if (!held)
            return;
        // The new call arrived: until then the old one is the newest.
        EXPECT_TRUE(fake.waitForCall(motionPath("GetEvents"), calls + 1)
                    && fake.waitForNewestStreamOnly(motionPath("GetEvents")));
        Motion::Event event;
        event.set_type(Motion::Event::StowPositionChanged);
        event.mutable_stow()->set_az(-100.25);
        event.mutable_stow()->set_el(1.5);
        EXPECT_EQ(fake.push(motionPath("GetEvents"), event), 1);
        // Holds up the start signal until the service has emitted the announced position. The
        // receivers after this one then run with the event already out, which is the order being
        // tested.
        EXPECT_TRUE(waitQueued([&] { return announced == 1; }));
    });
    auto page = stowPage(Auth::USER_ROLE_ADMIN);
    // Makes sure the older position is on show, so that the change below can only come from the
    // event.
    ASSERT_EQ(shown(*page, 4), QString::fromUtf8("12.500 °"));

    held = true;
    // Taken just before the restart, so that the hook can wait for one call more than this and not
    // mistake the old subscription for the new.
    calls = fake.callCount(motionPath("GetEvents"));
    appData->channel()->restartAsyncStreams();
    // Cleared as soon as the restart returns, so the hook takes part in the start signal emitted
    // within that call and in no later one.
    held = false;
    EXPECT_TRUE(waitUntil([&] { return shown(*page, 4) == QString::fromUtf8("-100.250 °"); })) << shown(*page, 4).toStdString();
    EXPECT_EQ(shown(*page, 5), QString::fromUtf8("1.500 °"));
}

} // namespace
