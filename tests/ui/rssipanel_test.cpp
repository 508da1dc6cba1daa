/*
 * Drives an RssiPanel against a fake Track service and checks both directions: what the panel
 * shows from reads, status and events, and which commands its controls send. The fixture registers
 * replies, builds the panel and indexes its widgets by channel or bank. A test then opens the
 * event stream, which makes the panel read its settings, feeds status or simulates input, and
 * compares the widgets with the recorded calls. Replies have to be set before the streams open or
 * restart, because the reads happen then. The recorded calls pile up over a test, so later steps
 * compare against an earlier count.
 */
#include "modalscript.h"
#include "services/servicetest.h"
#include "statusfixture.h"
#include "uitest.h"

#include "dialogs/channeldialog.h"
#include "services/trackclientservice.h"
#include "ui/rssipanel.h"
#include "widgets/agcmeterbutton.h"
#include "widgets/switchbutton.h"

#include "nv-track.pb.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <map>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

// The resulting string both registers a reply with the fake and identifies a recorded call in
// commands(), so the two uses must be built the same way.
std::string trackPath(const char *method)
{
    return ClientTest::path("Track", method);
}

const std::string eventsPath = trackPath("GetEvents");
const std::string enablePath = trackPath("GetEnable");
const std::string namePath = trackPath("GetName");
const std::string frequencyPath = trackPath("GetFrequency");
const std::string autoRxEnablePath = trackPath("GetAutoRxEnable");
const std::string autoRxSelectPath = trackPath("GetAutoRxSelect");
const std::string setActivePath = trackPath("SetActiveChannel");
const std::string setAutoRxEnablePath = trackPath("SetAutoRxEnable");
const std::string setAutoRxSelectPath = trackPath("SetAutoRxSelect");
const std::string savePath = trackPath("SaveConfiguration");

// Member initialisation builds the panel before the constructor body runs, so the body can search
// its children. The replies are registered after that, but still before a test opens the streams.
class RssiPanelTest : public ServiceTest<TrackClientService>
{
protected:
    RssiPanelTest()
    {
        // Even channels enabled, every third one in auto-Rx, frequency
        // 2200.5 + channel; the name of channel 5 cannot be read.
        fake.onUnary<Track::GetEnableRequest, Track::GetEnableReply>(
            enablePath, [](const Track::GetEnableRequest &r, Track::GetEnableReply *reply) {
                // Both the transport status and the reply's own code must report success: a reply
                // with another code counts as a refused read, whatever value it carries.
                reply->mutable_status()->set_code(Success);
                reply->set_enable(r.channel() % 2 == 0);
                return grpc::Status::OK;
            });
        fake.onUnary<Track::GetNameRequest, Track::GetNameReply>(
            namePath, [](const Track::GetNameRequest &r, Track::GetNameReply *reply) {
                // Fails at the transport level, with no reply body to use, unlike a refused status
                // inside a delivered reply. The meter of channel 5 then has its number but no
                // name.
                if (r.channel() == 5)
                    return grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone");
                reply->mutable_status()->set_code(Success);
                reply->set_name("Rx" + std::to_string(r.channel()));
                return grpc::Status::OK;
            });
        fake.onUnary<Track::GetFrequencyRequest, Track::GetFrequencyReply>(
            frequencyPath, [](const Track::GetFrequencyRequest &r, Track::GetFrequencyReply *reply) {
                reply->mutable_status()->set_code(Success);
                reply->set_frequency(2200.5 + r.channel());
                return grpc::Status::OK;
            });
        fake.onUnary<Track::GetAutoRxEnableRequest, Track::GetAutoRxEnableReply>(
            autoRxEnablePath, [](const Track::GetAutoRxEnableRequest &r, Track::GetAutoRxEnableReply *reply) {
                reply->mutable_status()->set_code(Success);
                // Channels 0, 3, 6, 9, 12 and 15 start with their switch on, so a first click on
                // switch 3 turns it off.
                reply->set_enable(r.channel() % 3 == 0);
                return grpc::Status::OK;
            });
        // The default setting for tests that don't choose their own: selection off, so one click
        // on the Auto Rx switch sends "select on 12.5".
        autoRxSelect(false, 12.5);
        // Commands succeed unless a test replaces the reply for that path with a refusal.
        for (const std::string &path : {setActivePath, setAutoRxEnablePath, setAutoRxSelectPath, savePath})
            fake.reply(path, statusReply(Success));

        for (AgcMeterButton *meter : panel.findChildren<AgcMeterButton *>())
            meters[meter->property("channel").toInt()] = meter;
        // The validity check matters: a missing property converts to 0, so an unrelated label
        // would otherwise take the place of channel 0.
        for (QLabel *label : panel.findChildren<QLabel *>()) {
            if (label->property("channel").isValid())
                values[label->property("channel").toInt()] = label;
        }
        // The Auto Rx switch has no channel property and is recognised by its text. The pointer
        // stays null if that text changes, which the stream start test asserts against.
        for (SwitchButton *button : panel.findChildren<SwitchButton *>()) {
            if (button->property("channel").isValid())
                switches[button->property("channel").toInt()] = button;
            else if (button->onText() == QStringLiteral("Auto Rx On"))
                autoRx = button;
        }
        // findChildren also returns classes derived from QPushButton, so the properties decide
        // which buttons are kept.
        for (QPushButton *button : panel.findChildren<QPushButton *>()) {
            if (button->property("control") == "channel-settings")
                settings[button->property("channel").toInt()] = button;
            else if (button->property("bank").isValid())
                banks[button->property("bank").toInt()] = button;
        }
        // The tests send mouse and key events and move the focus, which needs a window on screen.
        // EXPECT is used because a fatal ASSERT cannot be used in a constructor.
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // Replaces the reply for later reads only. What the panel already shows changes at the next
    // stream start, so call this before opening or restarting the streams.
    void autoRxSelect(bool enable, double threshold)
    {
        Track::GetAutoRxSelectReply reply;
        reply.mutable_status()->set_code(Success);
        reply.set_enable(enable);
        reply.set_threshold(threshold);
        fake.reply(autoRxSelectPath, reply);
    }

    // The controller's Auto Rx setting, read as the streams open the first
    // time and as they restart after that.
    bool readAutoRxSelect(double threshold, bool &first)
    {
        // The new threshold has to be in place before the streams start, since that is when the
        // panel reads it.
        autoRxSelect(false, threshold);
        // The flag belongs to the caller's loop: its first case opens the streams and later ones
        // restart them. It is cleared even when opening fails, so callers assert on the result.
        const bool opened = first ? openEventStream(eventsPath) : restartStreamsAndWait(eventsPath);
        first = false;
        return opened;
    }

    // Every command so far: "active 3", "autorx 2 off", "select on 20.0", "save 2 115".
    std::vector<std::string> commands() const
    {
        // Keeps the order in which the calls arrived and skips the reads, so an empty result means
        // that none of these four commands was sent. A refused command is listed too, because the
        // call was still made.
        std::vector<std::string> lines;
        for (const RecordedCall &call : fake.calls()) {
            if (call.method == setActivePath) {
                lines.push_back("active " + std::to_string(call.request<Track::SetActiveChannelRequest>().channel()));
            } else if (call.method == setAutoRxEnablePath) {
                const auto r = call.request<Track::SetAutoRxEnableRequest>();
                lines.push_back("autorx " + std::to_string(r.channel()) + (r.enable() ? " on" : " off"));
            } else if (call.method == setAutoRxSelectPath) {
                const auto r = call.request<Track::SetAutoRxSelectRequest>();
                // One decimal keeps the lines short but hides small differences: 62.47 and 62.5
                // both give "62.5". Tests that need the exact threshold look at the recorded
                // request instead.
                lines.push_back(std::string("select ") + (r.enable() ? "on " : "off ") +
                                QString::number(r.threshold(), 'f', 1).toStdString());
            } else if (call.method == savePath) {
                const auto r = call.request<Track::SaveConfigurationRequest>();
                std::string line = "save " + std::to_string(r.channel());
                // Items follow the channel in request order. Saves made after an Auto Rx selection
                // carry channel -1, as in "save -1 12".
                for (int item : r.items())
                    line += " " + std::to_string(item);
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The Active Frequency field (the spin box holds a line edit of its own).
    QString frequency() const
    {
        for (QLineEdit *edit : panel.findChildren<QLineEdit *>()) {
            if (edit->isReadOnly() && edit->property("control") == "form")
                return edit->text();
        }
        // A non-fatal failure, since a fatal assertion cannot be used in a function that returns a
        // value. The null string returned then fails the caller's comparison as well.
        ADD_FAILURE() << "no frequency field";
        return QString();
    }
    QStackedWidget *pages() const { return onlyChild<QStackedWidget>(&panel); }

    // Owns the widgets that the maps below point to. Being declared first, it is destroyed after
    // the maps, so they never outlive their targets.
    RssiPanel panel{appData};
    // Keys count channels from 0, while the names on screen count from 1: meters[4] shows "5 -
    // Rx4".
    std::map<int, AgcMeterButton *> meters;
    std::map<int, QLabel *> values;
    std::map<int, SwitchButton *> switches;
    std::map<int, QPushButton *> settings;
    // Keys are bank numbers from 0, which are also the page indexes: a click on banks[3] shows
    // page 3.
    std::map<int, QPushButton *> banks;
    SwitchButton *autoRx = nullptr;
};

} // namespace

// Follows one panel through its life: a first start with good reads, status on top of that, a
// restart with a failing read, and finally stopped streams. Each stage builds on the state the
// last one left.
TEST_F(RssiPanelTest, StreamStartReadsEveryChannel)
{
    ASSERT_EQ(meters.size(), 16u);
    ASSERT_EQ(values.size(), 16u);
    ASSERT_EQ(switches.size(), 16u);
    ASSERT_EQ(settings.size(), 16u);
    ASSERT_NE(autoRx, nullptr);
    // Differs from the fixture's off and 12.5, so the checks below prove that the values came from
    // this read.
    autoRxSelect(true, 20);
    ASSERT_TRUE(openEventStream(eventsPath));
    // The frequency read shows with the controller's status.
    EXPECT_EQ(frequency(), QStringLiteral("--.--"));
    // No edit is made to this status and channel 0 is the active one, so the field shows 2200.5 +
    // 0.
    feedStatus(appData, nullptr);
    EXPECT_EQ(frequency(), QStringLiteral("2200.5 MHz"));
    feedStatus(appData, [](StatusProto::Status &s) {
        auto *channel = s.mutable_track()->mutable_channels(2);
        channel->set_rssi(42.46);
        channel->set_isacquired(true);
        channel->set_receiverconnected(true);
    }, 16);
    // The update does not have to be on screen when feedStatus returns, so the text is waited for.
    // It is rounded to one decimal, 42.46 to 42.5, while the meter's level keeps 42.46.
    ASSERT_TRUE(waitUntil([&] { return values[2]->text() == QStringLiteral("42.5"); }));

    EXPECT_EQ(meters[4]->name(), QStringLiteral("5 - Rx4"));
    EXPECT_EQ(meters[5]->name(), QStringLiteral("6 - ")); // not channel 4's name
    EXPECT_EQ(values[2]->text(), QStringLiteral("42.5"));
    EXPECT_EQ(meters[2]->level(), 42.46);
    EXPECT_TRUE(meters[2]->aboveThreshold());
    EXPECT_TRUE(meters[2]->receiverConnected());
    for (int c = 0; c < 16; ++c) {
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // for an enabled channel whose parent is not on screen.
        EXPECT_EQ(meters[c]->isHidden() == false, c % 2 == 0) << c;
        EXPECT_EQ(settings[c]->isHidden() == false, c % 2 == 0) << c;
        EXPECT_EQ(values[c]->isHidden() == false, c % 2 == 0) << c;
        // A disabled channel loses its meter, value and settings button, but keeps its Auto Rx
        // switch.
        EXPECT_TRUE(switches[c]->isHidden() == false) << c;
        EXPECT_EQ(switches[c]->isChecked(), c % 3 == 0) << c;
        // Auto-Rx selection on: no channel can be picked by hand.
        EXPECT_FALSE(meters[c]->isEnabled()) << c;
    }
    EXPECT_TRUE(autoRx->isChecked());
    EXPECT_EQ(onlyChild<QDoubleSpinBox>(&panel)->value(), 20);
    // Filling the switches and the threshold from the reads must not count as user input, or each
    // start would send the settings straight back.
    EXPECT_TRUE(commands().empty());

    // A failed enable read on the next start leaves the channel unknown:
    // shown, as only a channel the controller calls disabled is hidden.
    fake.fail(enablePath, grpc::StatusCode::UNAVAILABLE, "gone");
    // Turning the selection off for the restart shows that the setting is read again and not kept
    // from the first start.
    autoRxSelect(false, 5);
    ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    // The odd channels matter here: they were hidden after the first start and have to come back.
    for (int c = 0; c < 16; ++c) {
        EXPECT_FALSE(meters[c]->isHidden()) << c;
        EXPECT_TRUE(settings[c]->isEnabled()) << c;
    }
    EXPECT_FALSE(autoRx->isChecked());

    // Stopped streams clear the values and names: no number, no level, no
    // meter checked, and the switches state nothing.
    appData->channel()->stopAsyncStreams();
    // The streams end asynchronously. This name was "5 - Rx4" before, so its becoming empty marks
    // the point where the cleared state can be checked.
    ASSERT_TRUE(waitUntil([&] { return meters[4]->name().isEmpty(); }));
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(values[c]->text(), QStringLiteral("--.--"));
        EXPECT_EQ(meters[c]->level(), 0);
        // A cleared meter counts as above the threshold even though its level is 0.
        EXPECT_TRUE(meters[c]->aboveThreshold());
        EXPECT_FALSE(meters[c]->isChecked());
        EXPECT_FALSE(switches[c]->isChecked());
        EXPECT_FALSE(switches[c]->isEnabled());
    }
    // The text is an en dash, neither the on nor the off text, so an unknown setting cannot be
    // mistaken for off.
    EXPECT_EQ(autoRx->text(), QStringLiteral("\u2013"));
    EXPECT_FALSE(autoRx->isEnabled());
    EXPECT_EQ(autoRx->toolTip(), QStringLiteral("Could not be read: not connected"));
}

// Before the first status the meters show no number and none is checked;
// the controller's status brings both.
TEST_F(RssiPanelTest, NoMeterReadingBeforeTheFirstStatus)
{
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(values[c]->text(), QStringLiteral("--.--")) << c;
        EXPECT_FALSE(meters[c]->isChecked()) << c;
    }
    EXPECT_EQ(autoRx->text(), QStringLiteral("\u2013"));
    // Opening the streams brings the settings that are read, such as Auto Rx, but not the levels
    // or the active channel. Those wait for a status.
    ASSERT_TRUE(openEventStream(eventsPath));
    EXPECT_EQ(values[3]->text(), QStringLiteral("--.--"));
    EXPECT_FALSE(meters[0]->isChecked());
    EXPECT_EQ(autoRx->text(), QStringLiteral("Auto Rx Off"));

    feedStatus(appData, [](StatusProto::Status &s) {
        s.mutable_track()->set_activechannel(5);
        s.mutable_track()->mutable_channels(3)->set_rssi(17.25);
    }, 16);
    // 17.25 is shown as 17.3, while the level checked below stays 17.25.
    ASSERT_TRUE(waitUntil([&] { return values[3]->text() == QStringLiteral("17.3"); }));
    // A level of 0 that came with a status is a real reading and shows as a number, unlike the
    // dashes before it.
    EXPECT_EQ(values[0]->text(), QStringLiteral("0.0"));
    EXPECT_EQ(meters[3]->level(), 17.25);
    EXPECT_TRUE(meters[5]->isChecked());
    // Channel 5 belongs to the second bank, whose key is 1.
    EXPECT_TRUE(banks[1]->isChecked());
    // Checking a meter because of a status must not send the active channel back as a command.
    EXPECT_TRUE(commands().empty());
}

// The threshold field holds 1 to 100 dB with one decimal; a click on the
// Auto Rx switch alone sends the threshold as the controller gave it.
TEST_F(RssiPanelTest, TheAutoRxSwitchSendsTheControllersOwnThreshold)
{
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&panel);
    struct Case
    {
        double given;
        const char *shown;
        // True when the controller's value is beyond what the field can hold, so the text shows
        // the nearest limit: 0 becomes 1.0 dB.
        bool outside;
    };
    const Case cases[] = {
        {3.25, "3.3 dB", false},
        {0, "1.0 dB", true},
        {62.47, "62.5 dB", false},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(readAutoRxSelect(c.given, first));
        ASSERT_TRUE(autoRx->isEnabled());
        EXPECT_EQ(threshold->text(), QString::fromLatin1(c.shown));
        // A value in range leaves the property unset instead of making it true, so an empty
        // QVariant is expected there.
        EXPECT_EQ(threshold->property("valid"), c.outside ? QVariant(false) : QVariant());

        // Requests from earlier cases are still recorded, so this case's two are found by their
        // offset from this count.
        const size_t before = fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath).size();
        QTest::mouseClick(autoRx, Qt::LeftButton);
        // Leaving the field untouched is no edit either.
        threshold->setFocus();
        // Return and loss of focus both finish editing in a spin box, so both are tried here.
        // Neither may send anything while the text is untouched.
        QTest::keyClick(threshold, Qt::Key_Return);
        QTest::keyClick(threshold, Qt::Key_Tab);
        QTest::mouseClick(autoRx, Qt::LeftButton);
        const auto sent = fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath);
        // Exactly one request per click: the first turns the selection on and the second turns it
        // off again.
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_TRUE(sent[before].enable());
        // Compared exactly: 3.25 must be sent, not the 3.3 on screen.
        EXPECT_EQ(sent[before].threshold(), c.given);
        EXPECT_FALSE(sent[before + 1].enable());
        EXPECT_EQ(sent[before + 1].threshold(), c.given);
        EXPECT_EQ(threshold->text(), QString::fromLatin1(c.shown));
    }
}

// The threshold's change mark compares with the controller's value, not
// with the text shown: a value typed over one the field rounded or clamped
// is sent on Enter, even where the text stays the same.
TEST_F(RssiPanelTest, AThresholdTypedOverTheControllersValueIsSent)
{
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&panel);
    struct Case
    {
        double given;
        const char *typed;
        // The number as typed, which now replaces the controller's value, unlike a click on the
        // switch.
        double sent;
    };
    const Case cases[] = {
        {0, "1", 1},       // shown 1.0 dB, outside the range
        {3.25, "3.3", 3.3}, // shown 3.3 dB, rounded
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(readAutoRxSelect(c.given, first));
        const size_t before = fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath).size();
        threshold->setFocus();
        // Selecting everything first makes the typed text replace the number instead of being
        // added to it.
        QTest::keyClick(threshold, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(threshold, QString::fromLatin1(c.typed));
        QTest::keyClick(threshold, Qt::Key_Return);
        const auto sent = fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath);
        // In the first case the field reads 1.0 dB before and after, yet one request is due, since
        // 1 differs from the controller's 0.
        ASSERT_EQ(sent.size(), before + 1);
        // A threshold edit sends the selection state along, and that must stay off as it was read.
        EXPECT_FALSE(sent[before].enable());
        EXPECT_EQ(sent[before].threshold(), c.sent);
        // The controller has it now: no mark of the old value stays.
        EXPECT_EQ(threshold->property("valid"), QVariant());
        // Leaving the field finishes editing a second time. The value was already sent on Enter,
        // so the count must not grow.
        QTest::keyClick(threshold, Qt::Key_Tab);
        EXPECT_EQ(fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath).size(), before + 1);
    }
}

// A threshold cleared and left sends nothing: the field shows the
// controller's value as it was loaded, its out-of-range mark and tool tip
// included, and the switch still sends the controller's own threshold; a
// value typed afterwards goes out as typed.
TEST_F(RssiPanelTest, AClearedThresholdLeftSendsNothingAndKeepsTheControllersValue)
{
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&panel);
    struct Case
    {
        double given;
        const char *shown;
        QVariant valid;
        const char *toolTip;
    };
    // For 0 the clamped text, the mark and the tool tip must all return. For 3.25 only the text
    // must, as a value in range has neither mark nor tool tip.
    const Case cases[] = {
        {0, "1.0 dB", QVariant(false), "The controller's value 0 is outside 1 to 100."},
        {3.25, "3.3 dB", QVariant(), ""},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(readAutoRxSelect(c.given, first));
        const size_t before = commands().size();
        threshold->setFocus();
        QTest::keyClick(threshold, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(threshold, Qt::Key_Backspace);
        // Leaving the field while it is empty is the step under test: there is no number to send,
        // so the loaded value has to come back.
        QTest::keyClick(threshold, Qt::Key_Tab);
        EXPECT_EQ(commands().size(), before);
        EXPECT_EQ(threshold->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(threshold->property("valid"), c.valid);
        EXPECT_EQ(threshold->toolTip(), QString::fromLatin1(c.toolTip));

        // Shows that clearing the field did not disturb the stored threshold: the request carries
        // 0 or 3.25, not the text shown.
        QTest::mouseClick(autoRx, Qt::LeftButton);
        auto sent = fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath);
        ASSERT_FALSE(sent.empty());
        EXPECT_TRUE(sent.back().enable());
        EXPECT_EQ(sent.back().threshold(), c.given);

        threshold->setFocus();
        QTest::keyClick(threshold, Qt::Key_A, Qt::ControlModifier);
        // Differs from both given values and lies within the range, so it has to go out unchanged.
        QTest::keyClicks(threshold, QStringLiteral("2"));
        QTest::keyClick(threshold, Qt::Key_Enter);
        sent = fake.requests<Track::SetAutoRxSelectRequest>(setAutoRxSelectPath);
        EXPECT_EQ(sent.back().threshold(), 2);
        // Takes the focus out of the field, so the next case starts from a field that is not being
        // edited.
        QTest::keyClick(threshold, Qt::Key_Tab);
    }
}

// The status moves the checked meter and the checked bank button, but not the page. Only the bank
// buttons change the page, and nothing done here sends a command.
TEST_F(RssiPanelTest, ActiveChannelBankAndFrequency)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    EXPECT_EQ(pages()->currentIndex(), 0);
    feedStatus(appData, nullptr, 16);
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->set_activechannel(6); });
    EXPECT_TRUE(meters[6]->isChecked());
    EXPECT_FALSE(meters[0]->isChecked());
    EXPECT_TRUE(banks[1]->isChecked());
    EXPECT_EQ(pages()->currentIndex(), 0); // the shown page stays
    // Channel 6 was read as 2200.5 + 6.
    EXPECT_EQ(frequency(), QStringLiteral("2206.5 MHz"));

    // Channel 6 is still active, so a new frequency for channel 3 must not reach the field. The
    // same change on channel 6, next, must.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->mutable_channels(3)->set_frequency(99); });
    EXPECT_EQ(frequency(), QStringLiteral("2206.5 MHz"));
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->mutable_channels(6)->set_frequency(2250.5); });
    EXPECT_EQ(frequency(), QStringLiteral("2250.5 MHz"));

    QTest::mouseClick(banks[3], Qt::LeftButton);
    EXPECT_EQ(pages()->currentIndex(), 3);
    QTest::mouseClick(banks[1], Qt::LeftButton);
    EXPECT_EQ(pages()->currentIndex(), 1);
    EXPECT_TRUE(commands().empty());
}

// A single click chooses the channel, while a double click or the settings button opens that
// channel's modal dialog. The settings button must not choose its channel.
TEST_F(RssiPanelTest, MetersAskForTheirChannel)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    // The channel dialogs shown so far, by channel.
    const auto dialogs = [] {
        std::vector<int> channels;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<ChannelDialog *>(widget);
            // A closed dialog may still exist among the top-level widgets, so only visible ones
            // count.
            if (dialog && dialog->isVisible() && dialog->isModal())
                channels.push_back(dialog->channel());
        }
        // topLevelWidgets() promises no order, so the channels are sorted before they are
        // compared.
        std::sort(channels.begin(), channels.end());
        return channels;
    };
    QTest::mouseClick(meters[2], Qt::LeftButton);
    EXPECT_TRUE(dialogs().empty());
    QTest::mouseDClick(meters[2], Qt::LeftButton);
    QTest::mouseClick(settings[0], Qt::LeftButton);
    const std::vector<std::string> sent = commands();
    ASSERT_FALSE(sent.empty());
    // A double click also delivers ordinary clicks, so the number of commands is left open. Each
    // must be for channel 2, which also shows that the settings button of channel 0 sent none.
    for (const std::string &line : sent)
        EXPECT_EQ(line, "active 2");
    EXPECT_EQ(dialogs(), std::vector<int>({0, 2}));
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<ChannelDialog *>(widget))
            dialog->reject();
    }
    // Waits for the dialogs to be gone before the test ends and the panel is destroyed.
    ASSERT_TRUE(waitUntil([&] { return dialogs().empty(); }));
}

// Each accepted change is followed by its own save: a channel switch saves under its channel, the
// selection and the threshold under -1.
TEST_F(RssiPanelTest, SwitchesSendAndSave)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    QTest::mouseClick(switches[3], Qt::LeftButton); // was on
    QTest::mouseClick(autoRx, Qt::LeftButton);
    EXPECT_EQ(commands(), std::vector<std::string>({"autorx 3 off", "save 3 115", "select on 12.5",
                                                    "save -1 12"}));
    EXPECT_FALSE(switches[3]->isChecked());
    EXPECT_TRUE(autoRx->isChecked());

    // The threshold sends a new value only.
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&panel);
    threshold->setFocus();
    QTest::keyClick(threshold, Qt::Key_Return);
    // Return on an unedited field adds nothing to the four commands above.
    EXPECT_EQ(commands().size(), 4u);
    QTest::keyClick(threshold, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(threshold, QStringLiteral("30"));
    QTest::keyClick(threshold, Qt::Key_Return);
    QTest::keyClick(threshold, Qt::Key_Tab);
    const std::vector<std::string> all = commands();
    // Skips the first four commands. Tab after Return adds no second pair, and the selection is
    // still on from the click above.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
              std::vector<std::string>({"select on 30.0", "save -1 12"}));
}

// A refused command is put back on screen, not saved, and reported; a
// refused save keeps the change it could not save, and is reported.
TEST_F(RssiPanelTest, RefusedCommandsArePutBackAndReported)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&panel);
    struct Case
    {
        const char *name;
        // The one call answered with a refusal; the other two paths succeed, so each case fails at
        // a single known step.
        std::string refusedPath;
        std::function<void()> act;
        // Includes the refused command, since the call reaches the service. The first three cases
        // list no save, because a refused change must not be followed by one.
        std::vector<std::string> sent;
        const char *header;
        const char *line;
    };
    // The messages count channels from 1, so switches[3] is reported as channel 4 and switches[0]
    // as channel 1.
    const Case cases[] = {
        {"channel switch", setAutoRxEnablePath, [&] { QTest::mouseClick(switches[3], Qt::LeftButton); },
         {"autorx 3 off"}, "Failed to set Auto Rx of channel 4.", "Auto Rx - no"},
        {"Auto Rx switch", setAutoRxSelectPath, [&] { QTest::mouseClick(autoRx, Qt::LeftButton); },
         {"select on 12.5"}, "Failed to set Auto Rx.", "Auto Rx - no"},
        {"threshold", setAutoRxSelectPath,
         [&] {
             threshold->setFocus();
             QTest::keyClick(threshold, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(threshold, QStringLiteral("30"));
             QTest::keyClick(threshold, Qt::Key_Return);
             QTest::keyClick(threshold, Qt::Key_Tab);
         },
         {"select off 30.0"}, "Failed to set Auto Rx.", "Auto Rx - no"},
        {"channel switch, save", savePath, [&] { QTest::mouseClick(switches[0], Qt::LeftButton); },
         {"autorx 0 off", "save 0 115"}, "Failed to set Auto Rx of channel 1.",
         "Save configuration failed with error: no"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets all three replies on every pass, so the refusal of the previous case does not carry
        // over.
        for (const std::string &path : {setAutoRxEnablePath, setAutoRxSelectPath, savePath})
            fake.reply(path, statusReply(path == c.refusedPath ? ErrorNotAllowed : Success, "no"));
        const size_t before = commands().size();
        const ErrorReport report = closingErrorDialog([&] { c.act(); });
        const std::vector<std::string> all = commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.sent);
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.title, QStringLiteral("Error Occurred"));
        EXPECT_EQ(report.header,
                  QString::fromLatin1(c.header) + QStringLiteral(" The following errors occurred: <br>"));
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
        // What the controller has is shown: the refused changes are undone.
        EXPECT_TRUE(switches[3]->isChecked());
        // Checked after every case, so a change that was not undone also shows up in the cases
        // that follow.
        EXPECT_FALSE(autoRx->isChecked());
        // The fixture's threshold: the refused 30 must not stay in the field.
        EXPECT_EQ(threshold->value(), 12.5);
    }
    // The saved-but-unsaved channel switch shows what the controller took.
    EXPECT_FALSE(switches[0]->isChecked());
}

// A value that could not be read shows as unknown and is never sent back;
// what the controller announces later is known again.
TEST_F(RssiPanelTest, RefusedReadsShowNothingAndSendNothing)
{
    // Refused replies that carry values all the same: none of them is the
    // controller's.
    Track::GetAutoRxSelectReply select;
    *select.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    // On and 40 differ from what an unknown setting shows or sends, so using the refused values
    // would be noticed below.
    select.set_enable(true);
    select.set_threshold(40);
    fake.reply(autoRxSelectPath, select);
    Track::GetFrequencyReply frequencyReply;
    *frequencyReply.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    frequencyReply.set_frequency(2250);
    fake.reply(frequencyPath, frequencyReply);
    Track::GetEnableReply enable;
    *enable.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    // The enable flag is left at its default, false. A panel that ignored the status would hide
    // all the meters.
    fake.reply(enablePath, enable); // "disabled"
    Track::GetAutoRxEnableReply channelAutoRx;
    *channelAutoRx.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    // Likewise, a panel that ignored this status would show the channel switches as on.
    channelAutoRx.set_enable(true);
    fake.reply(autoRxEnablePath, channelAutoRx);
    ASSERT_TRUE(openEventStream(eventsPath));

    const QString unread = QStringLiteral("Could not be read: not now");
    QDoubleSpinBox *threshold = onlyChild<QDoubleSpinBox>(&panel);
    EXPECT_EQ(frequency(), QStringLiteral("--.--"));
    for (int c = 0; c < 16; ++c) {
        EXPECT_FALSE(meters[c]->isHidden()) << c;
        EXPECT_TRUE(meters[c]->isEnabled()) << c; // Auto Rx not known to be on
        EXPECT_FALSE(switches[c]->isChecked()) << c;
        EXPECT_EQ(switches[c]->toolTip(), unread) << c;
    }
    for (QWidget *control : std::initializer_list<QWidget *>{autoRx, threshold}) {
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(control->toolTip(), unread);
    }
    EXPECT_FALSE(autoRx->isChecked());
    // Looks for any digit, so neither the refused 40 nor a limit of the field can pass as a value.
    EXPECT_FALSE(threshold->text().contains(QRegularExpression(QStringLiteral("\\d"))))
        << threshold->text().toStdString();
    // The switch is disabled, so this click must have no effect; the empty command list below
    // confirms it.
    QTest::mouseClick(autoRx, Qt::LeftButton);
    // A new active channel whose frequency cannot be read either.
    feedStatus(appData, [](StatusProto::Status &s) { s.mutable_track()->set_activechannel(2); });
    // The active channel comes from the status and is known even though its frequency is not.
    EXPECT_TRUE(meters[2]->isChecked());
    EXPECT_EQ(frequency(), QStringLiteral("--.--"));
    EXPECT_TRUE(commands().empty());

    // A channel's switch whose state is unknown is closed: a click sends
    // nothing, until the controller announces the state.
    EXPECT_FALSE(switches[5]->isEnabled());
    QTest::mouseClick(switches[5], Qt::LeftButton);
    EXPECT_TRUE(commands().empty());
    Track::Event channelEvent;
    channelEvent.set_type(Track::Event::AutoRxEnableChanged);
    channelEvent.mutable_autorxenable()->set_channel(5);
    channelEvent.mutable_autorxenable()->set_enable(false);
    ASSERT_EQ(fake.push(eventsPath, channelEvent), 1);
    // The event arrives asynchronously, and the switch becoming enabled shows that it was handled.
    // Clicking earlier would hit a closed switch.
    ASSERT_TRUE(waitUntil([&] { return switches[5]->isEnabled(); }));
    EXPECT_TRUE(switches[5]->toolTip().isEmpty());
    QTest::mouseClick(switches[5], Qt::LeftButton);
    // Announced as off, so the click turns it on.
    EXPECT_EQ(commands(), std::vector<std::string>({"autorx 5 on", "save 5 115"}));

    // Announced by the controller: known, and sent with the announced threshold.
    Track::Event event;
    event.set_type(Track::Event::AutoRxSelectChanged);
    event.mutable_autorxselect()->set_enable(false);
    // Differs from the 40 in the refused read, so the command below shows which of the two the
    // panel kept.
    event.mutable_autorxselect()->set_threshold(20);
    ASSERT_EQ(fake.push(eventsPath, event), 1);
    ASSERT_TRUE(waitUntil([&] { return autoRx->isEnabled(); }));
    EXPECT_TRUE(threshold->isEnabled());
    EXPECT_TRUE(autoRx->toolTip().isEmpty());
    QTest::mouseClick(autoRx, Qt::LeftButton);
    const std::vector<std::string> all = commands();
    // Skips the two commands from the channel 5 switch.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
              std::vector<std::string>({"select on 20.0", "save -1 12"}));
}

// A refused choice checks the controller's active channel's meter again,
// and is reported.
TEST_F(RssiPanelTest, ARefusedActiveChannelChecksTheStoredOneAgain)
{
    ASSERT_TRUE(openEventStream(eventsPath));
    // Makes channel 0 the active one, which gives the panel a known choice to return to.
    feedStatus(appData, nullptr, 16);
    fake.reply(setActivePath, statusReply(ErrorNotAllowed, "auto rx"));
    ASSERT_TRUE(meters[0]->isChecked());
    // Meters accept clicks here because the fixture leaves the Auto Rx selection off. With it on
    // they are disabled and no command would be sent.
    ASSERT_TRUE(meters[2]->isEnabled());
    const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(meters[2], Qt::LeftButton); });
    // The choice was sent once, and going back to channel 0 must not send a second command.
    EXPECT_EQ(commands(), std::vector<std::string>({"active 2"}));
    EXPECT_TRUE(meters[0]->isChecked());
    EXPECT_FALSE(meters[2]->isChecked());
    ASSERT_TRUE(report.seen);
    EXPECT_EQ(report.header, QStringLiteral("Failed to set the active channel. The following errors occurred: <br>"));
    EXPECT_EQ(report.lines, QStringLiteral("Active Channel - auto rx"));
}
