/*
 * Works the axis mode panel as an operator would: a test feeds a status, clicks real buttons and
 * compares button states with the commands the fake controller recorded. Servo, mode and acquire
 * commands are recorded by the time the click returns, so they are checked at once. Auto-stow is a
 * streaming call that runs on appData's command pool and reports back through queued events, so
 * its tests wait for the stream, push replies and poll with waitUntil. A stream held open has to
 * be ended or cancelled before the fixture goes, because its destructor waits for that pool. A
 * second fixture fills the global thread pool with downloads to show that auto-stow does not
 * depend on it.
 */
#include "services/servicetest.h"
#include "statusfixture.h"
#include "uitest.h"
#include "modalscript.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "rpc/logclientservice.h"
#include "rpc/statusclientservice.h"
#include "support/clientsession.h"
#include "services/motionclientservice.h"
#include "ui/axismodepanel.h"
#include "widgets/errordialog.h"
#include "widgets/notificationbutton.h"

#include "nv-motion.pb.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Motion = Veltrane::Norvastile::Proto::Motion;

namespace {

const std::string servoPath = ClientTest::path("Motion", "EnableServoPower");
const std::string opModePath = ClientTest::path("Motion", "SetOpMode");
const std::string acquirePath = ClientTest::path("Motion", "SetAutoAcquire");
const std::string autoStowPath = ClientTest::path("Motion", "AutoStow");

// One message of the auto-stow stream: Running carries progress text, Success is the final reply
// of a call.
StatusReply reply(StatusCode code, const std::string &text)
{
    StatusReply r;
    r.set_code(code);
    r.set_description(text);
    return r;
}

// Mode-state setter of one mode in an axis's modeState.
void setModeState(StatusProto::AxisStatus *axis, AxisOpMode mode, AxisOpModeState state)
{
    auto *states = axis->mutable_modestate();
    switch (mode) {
    case AOM_Standby: states->set_standby(state); break;
    case AOM_Manual: states->set_manual(state); break;
    case AOM_Slave: states->set_slave(state); break;
    case AOM_Search: states->set_search(state); break;
    case AOM_Track: states->set_track(state); break;
    // A mode without a case leaves the status as it was.
    default: break;
    }
}

// Holds one visible panel for each test, with servo, mode and acquire commands accepted unless the
// test scripts something else.
class AxisModePanelTest : public ServiceTest<MotionClientService>
{
protected:
    AxisModePanelTest()
    {
        // Auto-stow is left out on purpose of the defaults: each test that presses it scripts its
        // own stream first.
        for (const std::string &path : {servoPath, opModePath, acquirePath})
            fake.reply(path, statusReply(Success));
        panel.show();
        // The tests check isVisible and send mouse clicks, which need the window on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    ~AxisModePanelTest() override
    {
        // Runs before the panel member is destroyed, so a stow task still on its way back finds
        // its panel alive. A stream left open by a test would hold this up for as long as 30000
        // ms.
        EXPECT_TRUE(appData->commandPool()->waitForDone(30000));
        closeBoxes();
    }

    static void closeBoxes()
    {
        // Boxes are looked up across the whole application, so one left over would be found by the
        // next test. topLevelWidgets returns its own list, which deleting a widget does not
        // change.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(widget) || qobject_cast<ErrorDialog *>(widget))
                delete widget;
        }
    }

    // The button with properties axis and mode (a mode button) or "control"
    // acquire when mode is -1.
    QPushButton *button(int axis, int mode) const
    {
        for (QPushButton *b : panel.findChildren<QPushButton *>()) {
            // An unset property converts to 0, which is also the azimuth axis, so the isValid
            // check keeps buttons without an axis from matching. Axis 2 stands for both axes.
            if (b->property("axis").toInt() != axis || !b->property("axis").isValid())
                continue;
            // An acquire button without a mode would convert to mode 0, therefore the mode branch
            // rules acquire buttons out by their control property.
            if (mode < 0 ? b->property("control") == "acquire" : b->property("mode").toInt() == mode &&
                                                                     b->property("control") != "acquire")
                return b;
        }
        ADD_FAILURE() << "no button " << axis << " " << mode;
        return nullptr;
    }

    QPushButton *settingsButton(int sid) const
    {
        for (QPushButton *b : panel.findChildren<QPushButton *>()) {
            // The control property is compared as well as the sid, because a button without a sid
            // would convert to 0 and could pass for a real one.
            if (b->property("control") == "modesetting" && b->property("sid").toInt() == sid)
                return b;
        }
        return nullptr;
    }

    // Joins the state property, the mode state's number and whether the button can be pressed, as
    // in "active 3 enabled". A button whose state was never set gives an empty first part, hence "
    // 0 disabled" with a leading space.
    static std::string shown(const QPushButton *b)
    {
        return b->property("state").toString().toStdString() + " " +
               std::to_string(b->property("opModeState").toInt()) + (b->isEnabled() ? " enabled" : " disabled");
    }

    // Every Motion command so far: "servo on", "mode 2 5", "acquire 0 on".
    std::vector<std::string> commands() const
    {
        std::vector<std::string> lines;
        // Keeps the order in which the controller received the calls and skips other methods,
        // auto-stow among them. Refused commands are listed too, since the fake records the
        // request and not the outcome.
        for (const RecordedCall &call : fake.calls()) {
            if (call.method == servoPath) {
                lines.push_back(call.request<Motion::EnableServoPowerRequest>().enable() ? "servo on"
                                                                                          : "servo off");
            } else if (call.method == opModePath) {
                // Axis and mode appear as numbers: "mode 2 5" is Track on both axes, "mode 1 2" is
                // Manual on elevation.
                const auto r = call.request<Motion::SetOpModeRequest>();
                lines.push_back("mode " + std::to_string(r.axis()) + " " + std::to_string(r.mode()));
            } else if (call.method == acquirePath) {
                const auto r = call.request<Motion::SetAutoAcquireRequest>();
                lines.push_back("acquire " + std::to_string(r.axis()) + (r.enable() ? " on" : " off"));
            }
        }
        return lines;
    }

    // Members are made after the base class, so appData is ready here; the panel is destroyed only
    // after the destructor's body has waited for the pool.
    AxisModePanel panel{appData};
};

// Finds visible boxes only. Null can therefore mean that the box was deleted, closed or never
// made; tests that need to tell these apart hold a QPointer to the box.
QMessageBox *boxTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->windowTitle() == title && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// Equal states of both axes go through to the common button, so Acquire with Acquire gives
// "acquire 4". Different but usable states, such as Active with Inactive, give "inactive 1", and
// one disabled axis is enough to disable it.
TEST_F(AxisModePanelTest, BothAxesButtonMergesTheTwoAxes)
{
    const struct
    {
        AxisOpModeState az, el;
        const char *both;
    } cases[] = {
        {AOMS_Active, AOMS_Active, "active 3 enabled"},
        {AOMS_Active, AOMS_Inactive, "inactive 1 enabled"},
        {AOMS_Transition, AOMS_Acquire, "inactive 1 enabled"},
        {AOMS_Active, AOMS_Disabled, "inactive 0 disabled"}, // state kept from the row before
        {AOMS_Disabled, AOMS_Disabled, "inactive 0 disabled"},
        {AOMS_Acquire, AOMS_Acquire, "acquire 4 enabled"},
    };
    for (const auto &c : cases) {
        feedStatus(appData, [&](StatusProto::Status &s) {
            setModeState(s.mutable_axis(Az), AOM_Track, c.az);
            setModeState(s.mutable_axis(El), AOM_Track, c.el);
        });
        EXPECT_EQ(shown(button(2, AOM_Track)), c.both) << c.az << " " << c.el;
    }
    // The last row left azimuth in Acquire: a single axis's button shows that axis's own state,
    // without merging.
    EXPECT_EQ(shown(button(Az, AOM_Track)), "acquire 4 enabled");
    // The other modes' buttons stay disabled.
    EXPECT_EQ(shown(button(Az, AOM_Manual)), " 0 disabled");
}

// Acquire is available for an axis whose Track mode is not disabled, active or not. The common
// button needs both: with elevation disabled, azimuth's stays enabled while the common one does
// not.
TEST_F(AxisModePanelTest, TrackStatesEnableTheAcquireButtons)
{
    const struct
    {
        AxisOpModeState az, el;
        bool azEnabled, elEnabled, bothEnabled;
    } cases[] = {
        {AOMS_Inactive, AOMS_Active, true, true, true},
        {AOMS_Disabled, AOMS_Active, false, true, false},
        {AOMS_Inactive, AOMS_Disabled, true, false, false},
    };
    for (const auto &c : cases) {
        feedStatus(appData, [&](StatusProto::Status &s) {
            setModeState(s.mutable_axis(Az), AOM_Track, c.az);
            setModeState(s.mutable_axis(El), AOM_Track, c.el);
        });
        EXPECT_EQ(button(Az, -1)->isEnabled(), c.azEnabled);
        EXPECT_EQ(button(El, -1)->isEnabled(), c.elEnabled);
        EXPECT_EQ(button(2, -1)->isEnabled(), c.bothEnabled);
    }
}

TEST_F(AxisModePanelTest, ServoClickSendsOnlyFromOffOrOn)
{
    QAbstractButton *servo = buttonWithText(&panel, QStringLiteral("Servo"));
    ASSERT_NE(servo, nullptr);
    // No status has arrived yet, so the servo's state is unknown and the button cannot be pressed.
    EXPECT_FALSE(servo->isEnabled());
    const struct
    {
        ServoMode mode;
        const char *state;
        std::vector<std::string> sent;
    } cases[] = {
        {SM_Off, "off", {"servo on"}},
        {SM_On, "on", {"servo off"}},
        {SM_Transition, "transition", {}},
        {SM_Disabled, "transition", {}}, // disabled: the click does nothing
    };
    for (const auto &c : cases) {
        // Only what this row's click adds is compared; commands of earlier rows stay in the
        // recorded list.
        const size_t before = commands().size();
        feedStatus(appData, [&](StatusProto::Status &s) { s.set_servomode(c.mode); });
        // SM_Disabled expects "transition" because a disabled button keeps the state property of
        // the row before.
        EXPECT_EQ(servo->property("state").toString().toStdString(), c.state);
        // In transition the button stays enabled, yet its click must send nothing. The empty list
        // for that row tests the panel's own check, not a disabled widget.
        EXPECT_EQ(servo->isEnabled(), c.mode != SM_Disabled);
        QTest::mouseClick(servo, Qt::LeftButton);
        const std::vector<std::string> all = commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.sent) << c.mode;
    }
}

TEST_F(AxisModePanelTest, ModeAndAcquireButtonsSendTheirAxis)
{
    feedStatus(appData, [](StatusProto::Status &s) {
        for (int axis : {Az, El}) {
            setModeState(s.mutable_axis(axis), AOM_Track, AOMS_Inactive);
            setModeState(s.mutable_axis(axis), AOM_Manual, AOMS_Active);
        }
    });
    // A press in the common column sends one command with axis 2, not one for each axis.
    QTest::mouseClick(button(2, AOM_Track), Qt::LeftButton);
    QTest::mouseClick(button(El, AOM_Manual), Qt::LeftButton);
    QTest::mouseClick(button(2, -1), Qt::LeftButton);
    // The both-axes press checks both axes' buttons at once.
    EXPECT_TRUE(button(Az, -1)->isChecked());
    EXPECT_TRUE(button(El, -1)->isChecked());
    // The common press has already checked azimuth's button, so this click unchecks it and sends
    // "acquire 0 off".
    QTest::mouseClick(button(Az, -1), Qt::LeftButton);
    EXPECT_EQ(commands(), std::vector<std::string>({"mode 2 5", "mode 1 2", "acquire 2 on", "acquire 0 off"}));

    // What the controller reports wins; both is checked only with both axes.
    feedStatus(appData, [](StatusProto::Status &s) {
        // The operator has just switched azimuth off; the report of both axes on must override
        // that.
        s.mutable_axis(Az)->set_autoacquireenabled(true);
        s.mutable_axis(El)->set_autoacquireenabled(true);
    });
    EXPECT_TRUE(button(2, -1)->isChecked());
    // One axis reported off takes the check from the common button and leaves azimuth's alone.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(El)->set_autoacquireenabled(false); });
    EXPECT_TRUE(button(Az, -1)->isChecked());
    EXPECT_FALSE(button(El, -1)->isChecked());
    EXPECT_FALSE(button(2, -1)->isChecked());
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(El)->set_autoacquireenabled(true); });
    EXPECT_TRUE(button(2, -1)->isChecked());
}

// A refused acquire press shows the latest reported auto-acquire again,
// for one axis and for both, sends nothing more and is reported once.
TEST_F(AxisModePanelTest, ARefusedAcquireGoesBackToTheReportedState)
{
    // Replaces the Success scripted by the constructor.
    fake.reply(acquirePath, statusReply(ErrorNotAllowed, "no target"));
    feedStatus(appData, [](StatusProto::Status &s) {
        for (int axis : {Az, El})
            setModeState(s.mutable_axis(axis), AOM_Track, AOMS_Inactive);
        // Azimuth on and elevation off, so a button put back to a fixed value instead of the
        // reported one would show up on one of the axes.
        s.mutable_axis(Az)->set_autoacquireenabled(true);
        s.mutable_axis(El)->set_autoacquireenabled(false);
    });
    ASSERT_TRUE(button(Az, -1)->isChecked());
    // The cast gives the braced list a single type, since the column for both axes is a plain 2.
    for (int axis : {int(El), 2}) {
        SCOPED_TRACE(axis);
        const size_t sent = commands().size();
        const std::vector<ErrorReport> reports =
            closingErrorDialogs([&] { QTest::mouseClick(button(axis, -1), Qt::LeftButton); });
        // Exactly one more command: the refused press itself. Putting the buttons back must not go
        // out as a command of its own.
        EXPECT_EQ(commands().size(), sent + 1);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_TRUE(button(Az, -1)->isChecked());
        EXPECT_FALSE(button(El, -1)->isChecked());
        EXPECT_FALSE(button(2, -1)->isChecked());
    }
}

// Every command the panel sends that the controller refuses is reported
// once; the buttons show the controller's state, the acquire buttons as
// last reported.
TEST_F(AxisModePanelTest, EveryRefusedCommandIsReportedOnceAndPutBack)
{
    for (const std::string &path : {servoPath, opModePath, acquirePath})
        fake.reply(path, statusReply(ErrorNotAllowed, "interlocked"));
    feedStatus(appData, [](StatusProto::Status &s) {
        // Gives every case a button that can be pressed and a known state to return to: servo off,
        // Track inactive, Standby active on both axes.
        s.set_servomode(SM_Off);
        for (int axis : {Az, El}) {
            setModeState(s.mutable_axis(axis), AOM_Track, AOMS_Inactive);
            setModeState(s.mutable_axis(axis), AOM_Standby, AOMS_Active);
        }
        // With azimuth's auto-acquire on, its press asks for off, while elevation and the common
        // button, both unchecked, ask for on.
        s.mutable_axis(Az)->set_autoacquireenabled(true);
    });
    const struct
    {
        const char *name;
        // A function rather than a pointer, so a button is looked up only when its case runs.
        std::function<QAbstractButton *()> press;
        std::string sent;
        const char *header;
        const char *line;
    } cases[] = {
        {"servo", [this] { return buttonWithText(&panel, QStringLiteral("Servo")); }, "servo on",
         "Failed to switch the servo power on.", "Servo - interlocked"},
        {"azimuth track", [this] { return button(Az, AOM_Track); }, "mode 0 5", "Failed to switch azimuth to Track.",
         "Mode - interlocked"},
        {"elevation track", [this] { return button(El, AOM_Track); }, "mode 1 5",
         "Failed to switch elevation to Track.", "Mode - interlocked"},
        {"both standby", [this] { return button(2, AOM_Standby); }, "mode 2 1",
         "Failed to switch both axes to Standby.", "Mode - interlocked"},
        {"azimuth acquire", [this] { return button(Az, -1); }, "acquire 0 off",
         "Failed to switch auto-acquire of azimuth off.", "Acquire - interlocked"},
        {"elevation acquire", [this] { return button(El, -1); }, "acquire 1 on",
         "Failed to switch auto-acquire of elevation on.", "Acquire - interlocked"},
        {"both acquire", [this] { return button(2, -1); }, "acquire 2 on",
         "Failed to switch auto-acquire of both axes on.", "Acquire - interlocked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton *pressed = c.press();
        // A click on a disabled button would send nothing, and the case would then fail further
        // down with a misleading message.
        ASSERT_TRUE(pressed && pressed->isEnabled());
        const size_t before = commands().size();
        const std::vector<ErrorReport> reports =
            closingErrorDialogs([&] { QTest::mouseClick(pressed, Qt::LeftButton); });
        const std::vector<std::string> all = commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), std::vector<std::string>{c.sent});
        ASSERT_EQ(reports.size(), 1u);
        // Only the start of the header is fixed here; the line with the controller's text is
        // compared in full.
        EXPECT_TRUE(reports[0].header.startsWith(QString::fromLatin1(c.header))) << reports[0].header.toStdString();
        EXPECT_EQ(reports[0].lines, QString::fromLatin1(c.line));
        // Put back: the buttons as the controller last reported them.
        EXPECT_EQ(buttonWithText(&panel, QStringLiteral("Servo"))->property("state").toString(), QStringLiteral("off"));
        // Checked after each case and not only for the button pressed, so a refusal that disturbs
        // a neighbouring button is noticed in the case that caused it.
        EXPECT_EQ(shown(button(Az, AOM_Track)), "inactive 1 enabled");
        EXPECT_EQ(shown(button(2, AOM_Standby)), "active 3 enabled");
        EXPECT_TRUE(button(Az, -1)->isChecked());
        EXPECT_FALSE(button(El, -1)->isChecked());
        EXPECT_FALSE(button(2, -1)->isChecked());
    }
}

TEST_F(AxisModePanelTest, DesignateButtonFollowsManualAndTheFeature)
{
    QAbstractButton *designate = buttonWithText(&panel, QStringLiteral("Designate"));
    ASSERT_NE(designate, nullptr);
    QSignalSpy clicked(&panel, &AxisModePanel::designatesClicked);
    EXPECT_FALSE(designate->isVisible());
    feedStatus(appData, [](StatusProto::Status &s) {
        // One axis in Manual is enough to offer Designate, although elevation is tracking.
        s.mutable_axis(Az)->set_modeactive(AOM_Manual);
        s.mutable_axis(El)->set_modeactive(AOM_Track);
    });
    EXPECT_TRUE(designate->isVisible());
    QTest::mouseClick(designate, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    panel.showFeature(AxisModePanel::FI_Designate, false);
    EXPECT_FALSE(designate->isVisible());
    // While the feature is off, a status with manual axes must not bring the button back.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_axis(El)->set_modeactive(AOM_Manual); });
    EXPECT_FALSE(designate->isVisible());
    // No status is fed after this: switching the feature on has to use the mode last reported.
    panel.showFeature(AxisModePanel::FI_Designate, true);
    EXPECT_TRUE(designate->isVisible());
    feedStatus(appData, [](StatusProto::Status &s) {
        // With neither axis in Manual the button goes, although the feature is on.
        s.mutable_axis(Az)->set_modeactive(AOM_Standby);
        s.mutable_axis(El)->set_modeactive(AOM_Standby);
    });
    EXPECT_FALSE(designate->isVisible());
}

TEST_F(AxisModePanelTest, FeaturesAndSettingsButtons)
{
    EXPECT_EQ(panel.currentSettingsId(), AxisModePanel::SI_TrackChannel);
    QSignalSpy changed(&panel, &AxisModePanel::settingsChanged);
    // Camera is pressed after Search, so the checks below also show that the settings buttons
    // exclude each other.
    QTest::mouseClick(settingsButton(AxisModePanel::SI_Search), Qt::LeftButton);
    QTest::mouseClick(settingsButton(AxisModePanel::SI_Camera), Qt::LeftButton);
    // An assertion, because the entries 0 and 1 of the spy are read next.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<AxisModePanel::SettingsId>(), AxisModePanel::SI_Search);
    EXPECT_EQ(changed.at(1).at(0).value<AxisModePanel::SettingsId>(), AxisModePanel::SI_Camera);
    EXPECT_EQ(panel.currentSettingsId(), AxisModePanel::SI_Camera);
    EXPECT_FALSE(settingsButton(AxisModePanel::SI_Search)->isChecked());

    // Without mode settings a feature does not bring its settings button back.
    panel.showFeature(AxisModePanel::FI_ModeSettings, false);
    // The feature brings its mode buttons back but not its settings button: that one needs both
    // its own feature and FI_ModeSettings.
    panel.showFeature(AxisModePanel::FI_Search, true);
    EXPECT_FALSE(settingsButton(AxisModePanel::SI_Search)->isVisible());
    EXPECT_TRUE(button(Az, AOM_Search)->isVisible());
    panel.showFeature(AxisModePanel::FI_ModeSettings, true);
    panel.showFeature(AxisModePanel::FI_Slave, false);
    EXPECT_FALSE(settingsButton(AxisModePanel::SI_Slave)->isVisible());
    // Columns 0, 1 and 2 are azimuth, elevation and both axes; hiding a feature has to clear its
    // whole row.
    for (int column : {0, 1, 2})
        EXPECT_FALSE(button(column, AOM_Slave)->isVisible());
    panel.showFeature(AxisModePanel::FI_Acquire, false);
    EXPECT_FALSE(button(2, -1)->isVisible());
    panel.showFeature(AxisModePanel::FI_Manual, false);
    EXPECT_FALSE(button(El, AOM_Manual)->isVisible());
    // The Designates settings do not go with the Manual feature, which has just been hidden.
    EXPECT_TRUE(settingsButton(AxisModePanel::SI_Designates)->isVisible());
}

TEST_F(AxisModePanelTest, AutoStowShowsProgressThenTheEnd)
{
    auto *autoStow = onlyChild<NotificationButton>(&panel);
    // Without the equipment the button is hidden, not merely disabled.
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_NotInstalled); });
    EXPECT_FALSE(autoStow->isVisible());
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Unstowed); });
    ASSERT_TRUE(autoStow->isVisible());
    ASSERT_TRUE(autoStow->isEnabled());

    // Scripts a stream that stays open, so that the test decides when each progress text and the
    // end arrive.
    fake.eventStreamOnOpen(autoStowPath);
    QTest::mouseClick(autoStow, Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Moving <b>to</b> stow"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    QMessageBox *box = boxTitled(QStringLiteral("Auto Stow Status"));
    EXPECT_EQ(box->text(), QStringLiteral("Moving <b>to</b> stow"));
    // The controller's text holds markup characters; as plain text they are shown literally and
    // not interpreted.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->buttons().isEmpty()); // shown, and still no OK button
    fake.push(autoStowPath, reply(Running, "Inserting pin"));
    ASSERT_TRUE(waitUntil([&] { return box->text() == QStringLiteral("Inserting pin"); }));
    // The same box takes the new text; progress must not open a second one.
    EXPECT_EQ(boxTitled(QStringLiteral("Auto Stow Status")), box);

    fake.push(autoStowPath, reply(Success, "Stowed"));
    // The final reply comes first, then the end of the stream, as a call that succeeds ends. The
    // box goes and no error takes its place.
    fake.endStreams(autoStowPath);
    ASSERT_TRUE(waitUntil([] { return !boxTitled(QStringLiteral("Auto Stow Status")); }));
    EXPECT_EQ(boxTitled(QStringLiteral("Auto Stow Error")), nullptr);

    // A stowed status closes an open box and colours the button.
    panel.onAutoStowTaskStatus(Running, QStringLiteral("again"));
    ASSERT_NE(boxTitled(QStringLiteral("Auto Stow Status")), nullptr);
    // The box was opened by hand and no call is running, so the first status at rest may close it.
    // During a call the rule is stricter, as the next test shows.
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Stowed); });
    EXPECT_EQ(boxTitled(QStringLiteral("Auto Stow Status")), nullptr);
    EXPECT_EQ(autoStow->property("state").toString(), QStringLiteral("stowed"));
}

// While a call runs, a status of the stow at rest closes its box only once
// a status has shown the stow moving: one made before the run began may
// reach the panel after the run's first progress (statuses come in
// batches), and the run goes on.
TEST_F(AxisModePanelTest, AutoStowBoxWaitsForTheStatusToShowTheRun)
{
    // Uses a real status stream instead of feedStatus, so the statuses reach the panel by the same
    // path as in the program, beside the running stow call.
    addService<StatusClientService>();
    const std::string statusPath = path("Status", "GetStatus");
    fake.eventStream(statusPath);
    connectToFake(); // the channel for the service added now
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    ASSERT_TRUE(restartStreamsAndWait(statusPath));
    qint64 time = 1700000000000;
    const auto stow = [&](AutoStowStatus state) {
        StatusProto::Status status;
        // Each status is 10 later than the one before, so none looks old or repeated.
        status.set_time(time += 10);
        // Entries are added in the order of the axis numbers, azimuth 0 and elevation 1, so index
        // and id agree.
        status.add_axis()->set_axis(Az);
        status.add_axis()->set_axis(El);
        status.set_autostow(state);
        return pushStatus(fake, *appData, status);
    };
    ASSERT_TRUE(stow(AS_Stowed));

    fake.eventStreamOnOpen(autoStowPath);
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Unstowing"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    // At rest, but no status has shown the stow moving since the press, so this one may date from
    // before the run and must not close the box.
    ASSERT_TRUE(stow(AS_Unstowed));
    // Lets queued events run, so a box about to be closed would be gone before the check.
    QCoreApplication::processEvents();
    EXPECT_NE(boxTitled(QStringLiteral("Auto Stow Status")), nullptr);

    // The controller's status shows the run; its end at rest closes the box.
    ASSERT_TRUE(stow(AS_Moving));
    EXPECT_NE(boxTitled(QStringLiteral("Auto Stow Status")), nullptr);
    // The same state as before, now after AS_Moving: it counts as the end of the run and closes
    // the box before the call's own final reply is in.
    ASSERT_TRUE(stow(AS_Unstowed));
    EXPECT_EQ(boxTitled(QStringLiteral("Auto Stow Status")), nullptr);
    // Ends the call, since the fixture's destructor waits for its task.
    fake.push(autoStowPath, reply(Success, "Unstowed"));
    fake.endStreams(autoStowPath);
}

TEST_F(AxisModePanelTest, AutoStowFailureGoesToTheErrorReport)
{
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Stowed); });
    // The link fails after the first status: no final status closes the
    // progress box, the error does.
    fake.streamOnOpen(autoStowPath, std::vector<StatusReply>{reply(Running, "Pulling pin")},
                      grpc::Status(grpc::StatusCode::UNAVAILABLE, "link <i>lost</i> at %1 %2"));
    // The scripted stream sends one progress text and then fails by itself, so the test has
    // nothing to push or end.
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return visibleWindow<ErrorDialog>(); }));
    EXPECT_EQ(boxTitled(QStringLiteral("Auto Stow Status")), nullptr);
    // Held by a QPointer because closing deletes the dialog, and the last check waits for exactly
    // that.
    QPointer<ErrorDialog> error = visibleWindow<ErrorDialog>();
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Auto Stow Error"));
    // Unlike the plain-text progress box, the error's message comes with its angle brackets
    // escaped, so the controller's tags stay visible in a label that could interpret them.
    EXPECT_TRUE(error->findChild<QLabel *>(QStringLiteral("header"))->text().startsWith("Failed to auto stow."));
    // The controller's text as text; its "%1" and "%2" stay; the code last.
    EXPECT_EQ(error->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("Error: link &lt;i&gt;lost&lt;/i&gt; at %1 %2 (") + QString::number(int(ErrorGrpc)) +
                  QLatin1Char(')'));
    // Over its panel's window, and nothing waits for it.
    EXPECT_EQ(error->windowModality(), Qt::WindowModal);
    EXPECT_EQ(error->parentWidget(), &panel);
    QTest::mouseClick(error->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return error.isNull(); }));
}

// The box shows only a running call's own progress: once the call's final
// reply is in (its task may still be returning), a press starts the next
// call and never brings the old progress back.
TEST_F(AxisModePanelTest, AutoStowPressAfterTheFinalReplyStartsTheNextCall)
{
    auto *autoStow = onlyChild<NotificationButton>(&panel);
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Unstowed); });
    fake.eventStreamOnOpen(autoStowPath); // ended by the test only
    QTest::mouseClick(autoStow, Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Moving to stow"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    // Sends the final reply and leaves the stream open: the result is known to the panel, but the
    // first call's task has not returned.
    fake.push(autoStowPath, reply(Success, "Stowed"));
    ASSERT_TRUE(waitUntil([] { return !boxTitled(QStringLiteral("Auto Stow Status")); }));
    ASSERT_EQ(fake.openStreams(autoStowPath), 1); // the first call has not returned

    QTest::mouseClick(autoStow, Qt::LeftButton);
    // Two calls in total show that the press was taken as a new start and not as a wish to see the
    // running call.
    EXPECT_TRUE(waitUntil([&] { return fake.callCount(autoStowPath) == 2; }));
    QMessageBox *box = boxTitled(QStringLiteral("Auto Stow Status"));
    // The second call has sent no progress yet, so having no box is fine; only the first call's
    // text would be wrong.
    EXPECT_TRUE(!box || box->text() != QStringLiteral("Moving to stow"));
    fake.push(autoStowPath, reply(Success, "Unstowed"));
    // Ends both streams, the first call's included, which has been open since the start of the
    // test.
    fake.endStreams(autoStowPath);
}

// The call belongs to the session it was started in: when that ends it is
// cancelled (the controller's stream closes, the worker returns) and nothing
// of it shows later; a press in the next session opens the next call.
TEST_F(AxisModePanelTest, AutoStowEndsWithItsSession)
{
    // Logged in once the link is up, as the program does.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    // Comes before the status is fed, because starting the streams resets the status model and
    // would wipe the stow state that the button needs.
    appData->channel()->startAsyncStreams();
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Unstowed); });
    fake.eventStreamOnOpen(autoStowPath); // the controller never ends it
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Moving to stow"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    // Tells a deleted box from a hidden one: the box has to be gone when its session ends, not
    // just closed.
    QPointer<QMessageBox> box = boxTitled(QStringLiteral("Auto Stow Status"));

    appData->channel()->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return box.isNull(); }));
    // Nobody ends the stream in this test, so the pool empties only if losing the session cancels
    // the call.
    EXPECT_TRUE(appData->commandPool()->waitForDone(10000));
    EXPECT_TRUE(waitUntil([&] { return fake.openStreams(autoStowPath) == 0; }));
    // The cancelled call's end is queued by now: it reports nothing.
    QCoreApplication::processEvents();
    // processEvents does not run deferred deletions outside an event loop, so they are sent
    // explicitly before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleWindowCount<ErrorDialog>(), 0);
    EXPECT_EQ(visibleWindowCount<QMessageBox>(), 0);

    // A new session needs the connection, the streams and a status again before the button can be
    // used.
    ASSERT_TRUE(connectAndWait());
    appData->channel()->startAsyncStreams();
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Unstowed); });
    fake.streamOnOpen(autoStowPath, std::vector<StatusReply>{reply(Running, "Again"), reply(Success, "Stowed")});
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    // The count includes the cancelled call, so 2 means one new call in the new session.
    EXPECT_TRUE(waitUntil([&] { return fake.callCount(autoStowPath) == 2; }));
}

// The same user logging in again continues the session: the running call's
// box stays as the operator left it, open or closed.
TEST_F(AxisModePanelTest, AutoStowBoxOutlivesTheSameUsersLogIn)
{
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    appData->channel()->startAsyncStreams();
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Moving); });
    fake.eventStreamOnOpen(autoStowPath);
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Moving to stow"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    QPointer<QMessageBox> box = boxTitled(QStringLiteral("Auto Stow Status"));

    // Restarts the streams without dropping the connection; that must not count as the end of the
    // session.
    appData->channel()->restartAsyncStreams();
    QCoreApplication::processEvents();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());

    // Closing hides the box but does not delete it. It goes on taking progress text, which is how
    // the test can see progress arrive without the box showing.
    box->close();
    appData->channel()->restartAsyncStreams();
    fake.push(autoStowPath, reply(Running, "Inserting pin"));
    // Waits for the new text before looking at the visibility; otherwise the box could count as
    // closed just because the progress had not come in yet.
    ASSERT_TRUE(waitUntil([&] { return box && box->text() == QStringLiteral("Inserting pin"); }));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(fake.callCount(autoStowPath), 1);
    fake.push(autoStowPath, reply(Success, "Stowed"));
    fake.endStreams(autoStowPath);
}

// One call for every control window: a press in another panel while it runs
// shows its box (again, should the panel that opened it be gone).
TEST_F(AxisModePanelTest, APressInAnotherPanelShowsTheRunningCall)
{
    // Fed before the second panel is made, which therefore has to enable its button from the
    // status already known.
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Unstowed); });
    auto first = std::make_unique<AxisModePanel>(appData);
    first->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
    fake.eventStreamOnOpen(autoStowPath);
    QTest::mouseClick(onlyChild<NotificationButton>(first.get()), Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Moving to stow"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    QPointer<QMessageBox> box = boxTitled(QStringLiteral("Auto Stow Status"));
    // Closed as an operator would, so that the press in the other panel has something to bring
    // back.
    box->close();

    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    // Still the first panel's box, shown again; the fixture's panel has not made one of its own.
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());

    // The box goes with the window that opened the call; another brings it
    // back with the last progress.
    first.reset();
    // The box belongs to the panel that started the call and is destroyed with it, while the call
    // itself runs on.
    EXPECT_TRUE(box.isNull());
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    QMessageBox *again = boxTitled(QStringLiteral("Auto Stow Status"));
    ASSERT_TRUE(again);
    // The text comes from the last progress of the call, since nothing was pushed after the first
    // panel went.
    EXPECT_EQ(again->text(), QStringLiteral("Moving to stow"));
    EXPECT_EQ(fake.callCount(autoStowPath), 1);
    fake.push(autoStowPath, reply(Success, "Stowed"));
    fake.endStreams(autoStowPath);
    EXPECT_TRUE(waitUntil([] { return !boxTitled(QStringLiteral("Auto Stow Status")); }));
}

TEST_F(AxisModePanelTest, AutoStowStatusNeverBlocksAndOneCallRunsAtATime)
{
    auto *autoStow = onlyChild<NotificationButton>(&panel);
    feedStatus(appData, [](StatusProto::Status &s) {
        s.set_autostow(AS_Unstowed);
        // An inactive Standby enables azimuth's Standby button, which is pressed later while the
        // stow call is open.
        s.mutable_axis(0)->mutable_modestate()->set_standby(AOMS_Inactive);
    });
    fake.eventStreamOnOpen(autoStowPath); // the controller keeps the call open
    QTest::mouseClick(autoStow, Qt::LeftButton);
    ASSERT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));
    fake.push(autoStowPath, reply(Running, "Moving to stow"));
    ASSERT_TRUE(waitUntil([] { return boxTitled(QStringLiteral("Auto Stow Status")); }));
    QPointer<QMessageBox> box = boxTitled(QStringLiteral("Auto Stow Status"));

    // Not modal: the rest of the client goes on working.
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // An ordinary command has to go out while auto-stow is running; the box must neither take the
    // click nor hold up the command.
    QTest::mouseClick(button(Az, AOM_Standby), Qt::LeftButton);
    EXPECT_EQ(commands(), (std::vector<std::string>{"mode 0 1"}));

    // A second press while the call is open opens none.
    QTest::mouseClick(autoStow, Qt::LeftButton);
    QTest::mouseClick(autoStow, Qt::LeftButton);
    // Progress pushed after the presses and waited for gives a wrongly opened second call time to
    // appear before the calls are counted.
    fake.push(autoStowPath, reply(Running, "Inserting pin"));
    ASSERT_TRUE(waitUntil([&] { return box && box->text() == QStringLiteral("Inserting pin"); }));
    EXPECT_EQ(fake.callCount(autoStowPath), 1);

    // The operator closes it, by the window or by Escape; later progress
    // leaves it closed until Auto Stow is pressed again.
    EXPECT_TRUE(box->close());
    EXPECT_FALSE(box->isVisible());
    // Waiting for the text proves that the progress reached the hidden box, so that staying hidden
    // means something.
    fake.push(autoStowPath, reply(Running, "Pin in"));
    ASSERT_TRUE(waitUntil([&] { return box && box->text() == QStringLiteral("Pin in"); }));
    EXPECT_FALSE(box->isVisible());
    // The call is still running, so the press shows the same box again and opens no new call.
    QTest::mouseClick(autoStow, Qt::LeftButton);
    ASSERT_TRUE(box && box->isVisible());
    QTest::keyClick(box.data(), Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(fake.callCount(autoStowPath), 1);

    // Once the call has ended the next press opens the next one.
    fake.push(autoStowPath, reply(Success, "Stowed"));
    fake.endStreams(autoStowPath);
    ASSERT_TRUE(waitUntil([&] { return box.isNull(); }));
    // The order matters: the box goes with the final reply, the task returns after the stream has
    // ended, and its end then still has to be delivered. A press before that could meet the old
    // call.
    ASSERT_TRUE(appData->commandPool()->waitForDone(30000));
    QCoreApplication::processEvents(); // the task's end, queued from the pool
    fake.streamOnOpen(autoStowPath, std::vector<StatusReply>{reply(Success, "Unstowed")});
    QTest::mouseClick(autoStow, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return fake.callCount(autoStowPath) == 2; }));
}

namespace {

// Auto-stow beside downloads that fill the global thread pool.
class AutoStowBesideDownloadsTest : public ClientTest
{
protected:
    // The global pool belongs to the whole process, so its limit is saved before the body lowers
    // it and is put back by the destructor.
    AutoStowBesideDownloadsTest() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Both services are added before connecting, so the connection is made with them in place.
        addService<MotionClientService>();
        addService<LogClientService>();
        EXPECT_TRUE(connectAndWait());
        // As a machine with two cores has it.
        QThreadPool::globalInstance()->setMaxThreadCount(2);
    }

    ~AutoStowBesideDownloadsTest() override
    {
        // Waits first, then restores the limit, then delivers what the tasks queued. Windows are
        // deleted last, when no task can signal them any more.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        EXPECT_TRUE(appData->commandPool()->waitForDone(30000));
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(widget) || qobject_cast<ErrorDialog *>(widget))
                delete widget;
        }
    }

private:
    // The thread limit found before the test, not the 2 used during it.
    const int m_threads;
};

} // namespace

TEST_F(AutoStowBesideDownloadsTest, StowStartsAtOnceWhileDownloadsFillThePool)
{
    const std::string downloadPath = path("Log", "DownloadFile");
    fake.eventStreamOnOpen(downloadPath); // held open until the test ends them
    QTemporaryDir dir;
    // Reads the limit set by the fixture, so two downloads are started.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    // Guarded pointers, because a dialog may be gone before the cleanup at the end.
    QList<QPointer<DownloadDialog>> downloads;
    for (int i = 0; i < threads; ++i) {
        const QString id = QStringLiteral("log-%1").arg(i);
        downloads << new DownloadDialog(appData, new LogFileDownloadTask(appData, id, dir.filePath(id)));
        downloads.last()->show();
    }
    ASSERT_TRUE(fake.waitForOpenStreams(downloadPath, threads));
    // Each open download holds one thread. With both taken, work given to this pool would wait in
    // its queue until a download ended.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), threads);

    AxisModePanel panel(appData);
    feedStatus(appData, [](StatusProto::Status &s) { s.set_autostow(AS_Unstowed); });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    fake.eventStreamOnOpen(autoStowPath);
    QTest::mouseClick(onlyChild<NotificationButton>(&panel), Qt::LeftButton);
    // The downloads are still open here, so the stream can open only because the stow call runs on
    // appData's own command pool.
    EXPECT_TRUE(fake.waitForOpenStreams(autoStowPath, 1));

    // Both kinds of stream are ended by hand; the waits here and in the destructor rely on their
    // tasks returning.
    fake.endStreams(autoStowPath);
    fake.endStreams(downloadPath);
    // The downloads end on the pool's threads: the windows go once they
    // have, not while a task still signals them.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    // A dialog that is already gone reads as null here, and deleting null does nothing.
    for (const QPointer<DownloadDialog> &download : downloads)
        delete download.data();
}
