// What the pages do with a value the controller would not give: the editor
// shows its default, stays disabled with the reason as its tool tip, and
// nothing the operator or a load does sends it, until a read succeeds. And
// what they do with the operator's edit: a reload keeps it with its mark,
// and a refused set keeps the mark, so that the next Apply tries again.
#include "pagetest.h"
#include "settingstest.h"
#include "support/clientsession.h"

#include "rpc/statusclientservice.h"
#include "rpc/systemclientservice.h"
#include "services/feedclientservice.h"
#include "services/motionclientservice.h"
#include "services/trackclientservice.h"
#include "settings/axishardwarepanel.h"
#include "settings/axismissionpanel.h"
#include "settings/datetimehardwarepanel.h"
#include "settings/feedhardwarepanel.h"
#include "settings/generalhardwarepanel.h"
#include "settings/locationpanel.h"
#include "settings/networkpanel.h"
#include "settings/statusmissionpanel.h"
#include "settings/trackpanel.h"
#include "widgets/switchbutton.h"

#include "nv-feed.pb.h"
#include "nv-motion.pb.h"
#include "nv-status.pb.h"
#include "nv-system.pb.h"
#include "nv-track.pb.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace FeedProto = Veltrane::Norvastile::Proto::Feed;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace SystemProto = Veltrane::Norvastile::Proto::System;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

using Page = std::unique_ptr<SettingsPanelBase>;

// Scripts method to answer reply with the given code.
template <class Reply>
std::function<void(FakeController &, int)> answer(std::string method, std::function<void(Reply &)> fill)
{
    // The closure copies method and fill, since the table of cases calls it long after answer()
    // has returned. The value is filled in whatever the code: with code 3 the axis offset reply
    // still carries 7.5 beside the description "busy", so a page has to go by the status and not
    // by the presence of a value.
    return [method, fill](FakeController &fake, int code) {
        Reply reply;
        fill(reply);
        reply.mutable_status()->set_code(static_cast<StatusCode>(code));
        if (code != Success)
            reply.mutable_status()->set_description("busy");
        fake.reply(method, reply);
    };
}

// Changes the editor as the operator would: a step of a spin box, a toggle
// of a switch, another entry of a combo box.
void touch(QWidget *editor)
{
    // Each kind of editor is changed by method calls, not by mouse or key events, which Qt does
    // not deliver to a disabled widget. That is how the tests can change a disabled editor and
    // then see that its value is still not sent.
    if (auto *box = qobject_cast<QAbstractSpinBox *>(editor)) {
        const QString before = box->text();
        box->stepBy(1);
        // A box already at its maximum does not move on the step up and its text stays the same,
        // so it steps down instead. Text is compared because QAbstractSpinBox has no value common
        // to the integer and double boxes.
        if (box->text() == before)
            box->stepBy(-1);
    } else if (auto *toggle = qobject_cast<SwitchButton *>(editor)) {
        toggle->setChecked(!toggle->isChecked());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Wraps round: with two entries, index 1 goes to (1 + 1) % 2 = 0. With one entry or none
        // the remainder is not taken, so there is no division by a count of zero.
        combo->setCurrentIndex(combo->count() > 1 ? (combo->currentIndex() + 1) % combo->count() : 0);
        // setCurrentIndex is silent when the index stays the same, as in a box with one entry or
        // none. The signal is sent by hand so that the page's slots run in that case too.
        emit combo->currentIndexChanged(combo->currentIndex());
    }
}

// One editor of one page, with the getter that fills it and the setter that sends it. The tests
// loop over these rows, so a new row is put through the failed reads as well as the refused set.
struct Case
{
    // Shown in the trace of a failure, and also the key by which the reload test finds the pages
    // that send again; renaming a row means changing that set too.
    const char *name;
    std::function<Page(QSharedPointer<AppData>)> make;
    // Needed beside script for the transport failure, where the call itself fails and there is no
    // reply to fill.
    std::string getter;
    std::function<void(FakeController &, int)> script; // the getter's reply, by code
    // Called again after every reload instead of keeping the first result, so the tests do not
    // depend on the page keeping its widgets.
    std::function<QWidget *(SettingsPanelBase &)> editor;
    std::string setter;
    // Presses what sends the page's values; Apply unless given.
    std::function<void(SettingsPanelBase &)> apply;
};

// Gives the table one return type, QWidget *, whatever the kind of editor behind the label.
QWidget *labelled(SettingsPanelBase &page, const char *label)
{
    return editorOf(page, QString::fromUtf8(label));
}

// For pages built from the AppData alone. Pages that also need an axis or a feed have their own
// lambda in the table.
template <class T>
std::function<Page(QSharedPointer<AppData>)> pageOf()
{
    return [](QSharedPointer<AppData> appData) { return Page(new T(appData)); };
}

// Built anew on each call. A range-based for over the result keeps the vector alive until the loop
// ends, so references to its rows are good throughout the body.
std::vector<Case> cases()
{
    const auto motion = [](const char *m) { return ClientTest::path("Motion", m); };
    const auto status = [](const char *m) { return ClientTest::path("Status", m); };
    const auto system = [](const char *m) { return ClientTest::path("System", m); };
    return {
        {"axis offset", [](QSharedPointer<AppData> a) { return Page(new AxisMissionPanel(a, Az)); },
         motion("GetOffset"),
         answer<Motion::GetOffsetReply>(motion("GetOffset"), [](auto &r) { r.set_offset(7.5); }),
         [](SettingsPanelBase &p) { return labelled(p, "Offset"); }, motion("SetOffset"), {}},
        {"axis soft limits", [](QSharedPointer<AppData> a) { return Page(new AxisMissionPanel(a, El)); },
         motion("GetPositionLimitsEnable"),
         answer<Motion::GetPositionLimitsEnableReply>(motion("GetPositionLimitsEnable"),
                                                       [](auto &r) { r.set_enable(true); }),
         [](SettingsPanelBase &p) { return labelled(p, "Enable Soft Limits?"); },
         motion("SetPositionLimitsEnable"), {}},
        {"gear ratio", [](QSharedPointer<AppData> a) { return Page(new AxisHardwarePanel(a, Az)); },
         motion("GetGearRatio"),
         answer<Motion::GetGearRatioReply>(motion("GetGearRatio"),
                                           [](auto &r) {
                                               // Both halves of the ratio come in one reply. The
                                               // row edits the output half, which is loaded as 2.
                                               r.set_inputrevs(3);
                                               r.set_outputrevs(2);
                                           }),
         [](SettingsPanelBase &p) { return labelled(p, "Gear Ratio - Output Revs"); },
         motion("SetGearRatio"), {}},
        {"status enable", pageOf<StatusMissionPanel>(), status("GetUdpEnable"),
         answer<StatusProto::GetUdpEnableReply>(status("GetUdpEnable"), [](auto &r) { r.set_enable(true); }),
         [](SettingsPanelBase &p) { return labelled(p, "Enable Status:"); }, status("SetUdpEnable"), {}},
        {"status port", pageOf<StatusMissionPanel>(), status("GetUdpPort"),
         answer<StatusProto::GetUdpPortReply>(status("GetUdpPort"), [](auto &r) { r.set_port(7000); }),
         [](SettingsPanelBase &p) { return labelled(p, "Dst. Port:"); }, status("SetUdpPort"), {}},
        {"status rates", pageOf<StatusMissionPanel>(), status("GetUdpSupportedRates"),
         [status](FakeController &fake, int code) {
             // The choices and the current choice come from two getters. The code given applies to
             // the list of rates alone; GetUdpRate succeeds each time, so a disabled box is due to
             // the missing list. Two rates are given so that touch() has another entry to move to.
             answer<StatusProto::GetUdpSupportedRatesReply>(status("GetUdpSupportedRates"), [](auto &r) {
                 r.add_rate(10);
                 r.add_rate(50);
             })(fake, code);
             answer<StatusProto::GetUdpRateReply>(status("GetUdpRate"), [](auto &r) { r.set_rate(10); })(
                 fake, Success);
         },
         [](SettingsPanelBase &p) { return labelled(p, "Message Rate:"); }, status("SetUdpRate"), {}},
        {"location", pageOf<LocationPanel>(), system("GetLocation"),
         answer<SystemProto::GetLocationReply>(system("GetLocation"),
                                               [](auto &r) { r.mutable_location()->set_lat(51.5); }),
         [](SettingsPanelBase &p) { return labelled(p, "Latitude:"); }, system("SetLocation"), {}},
        {"reflector diameter", pageOf<GeneralHardwarePanel>(), system("GetReflectorDiameter"),
         answer<SystemProto::GetReflectorDiameterReply>(system("GetReflectorDiameter"),
                                                         [](auto &r) { r.set_diameter(2.4); }),
         [](SettingsPanelBase &p) { return labelled(p, "Reflector Diameter:"); },
         system("SetReflectorDiameter"), {}},
        {"network vlan", pageOf<NetworkPanel>(), system("GetEthercatVlan"),
         answer<SystemProto::GetEthercatVlanReply>(system("GetEthercatVlan"), [](auto &r) { r.set_vlan(7); }),
         [](SettingsPanelBase &p) { return static_cast<QWidget *>(p.findChild<QSpinBox *>()); },
         system("SetEthercatVlan"), {}},
        {"ptp domain", pageOf<DateTimeHardwarePanel>(), system("GetPtpDomain"),
         answer<SystemProto::GetPtpDomainReply>(system("GetPtpDomain"), [](auto &r) { r.set_domain(4); }),
         [](SettingsPanelBase &p) { return static_cast<QWidget *>(p.findChild<QSpinBox *>()); },
         system("SetPtpDomain"),
         [](SettingsPanelBase &p) {
             // The PTP domain has its own button, so the row presses that one, found by its text,
             // instead of Apply.
             for (QPushButton *button : p.findChildren<QPushButton *>()) {
                 if (button->text() == QStringLiteral("Set PTP Domain")) {
                     QTest::mouseClick(button, Qt::LeftButton);
                     return;
                 }
             }
             // Without this a missing button would go unnoticed where the test expects no call,
             // because nothing pressed also sends nothing.
             ADD_FAILURE() << "no Set PTP Domain";
         }},
        {"feed enable", [](QSharedPointer<AppData> a) { return Page(new FeedHardwarePanel(a, F_Feed1)); },
         ClientTest::path("Feed", "GetEnable"),
         answer<FeedProto::GetEnableReply>(ClientTest::path("Feed", "GetEnable"),
                                           [](auto &r) { r.set_enable(true); }),
         [](SettingsPanelBase &p) { return labelled(p, "Enable:"); }, ClientTest::path("Feed", "SetEnable"), {}},
        {"track gain", pageOf<TrackPanel>(), ClientTest::path("Track", "GetDynamicBwGain"),
         answer<Track::GetDynamicBwGainReply>(ClientTest::path("Track", "GetDynamicBwGain"),
                                              [](auto &r) { r.set_gain(1.25); }),
         [](SettingsPanelBase &p) { return labelled(p, "Dynamic Bw Gain:"); },
         ClientTest::path("Track", "SetDynamicBwGain"), {}},
    };
}

// Registers the services used by all the pages in the table, connects, then logs in with the
// factory role, so that a disabled editor comes from its failed read and not from the role.
class UnreadFieldsTest : public ClientTest
{
protected:
    UnreadFieldsTest()
    {
        auth = addService<AuthClientService>();
        addService<MotionClientService>();
        addService<StatusClientService>();
        addService<SystemClientService>();
        addService<FeedClientService>();
        addService<TrackClientService>();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(connectAndWait());
        EXPECT_TRUE(loginAs(fake, *auth, Auth::USER_ROLE_FACTORY));
    }

    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(UnreadFieldsTest, AnUnreadValueIsNeverSentAndAGoodReloadRestoresIt)
{
    // Refused is a reply that arrives with an error code; Unavailable is a gRPC call that fails
    // without a reply. The page has to treat both as unread.
    enum class Failure { Refused, Unavailable };
    for (const Case &c : cases()) {
        for (Failure failure : {Failure::Refused, Failure::Unavailable}) {
            SCOPED_TRACE(std::string(c.name) + (failure == Failure::Refused ? " refused" : " unavailable"));
            fake.reply(c.setter, statusReply(Success));
            // One fake serves the whole loop and its counts add up, so each round compares with
            // its own start. If the refused round ends at 1, the next one expects 1 after the
            // first press and 2 after the second.
            const int before = fake.callCount(c.setter);
            // Scripted before the page is shown, because showing it is what starts the read.
            if (failure == Failure::Refused)
                c.script(fake, 3);
            else
                fake.fail(c.getter, grpc::StatusCode::UNAVAILABLE, "Socket closed");
            Page page = c.make(appData);
            page->show();
            // A QPointer turns null if the page deletes the editor, so the assertion after it
            // stops the test instead of a stale pointer being used.
            QPointer<QWidget> editor = c.editor(*page);
            ASSERT_TRUE(editor);
            EXPECT_FALSE(editor->isEnabled());
            // The reason is the reply's description for a refusal and the gRPC error message for a
            // failed call.
            EXPECT_EQ(editor->toolTip(), failure == Failure::Refused
                                             ? QStringLiteral("Could not be read: busy")
                                             : QStringLiteral("Could not be read: Socket closed"));

            // Stays alive for both presses of the round. No SaveConfiguration is scripted in this
            // test, so even the good press can raise an error dialog.
            ErrorDialogReader reader;
            touch(editor);
            const auto press = [&] {
                if (c.apply)
                    c.apply(*page);
                else
                    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
            };
            press();
            EXPECT_EQ(fake.callCount(c.setter), before);

            // A good reload: live again, and an edit goes out.
            c.script(fake, Success);
            // show() on a visible page does nothing, so it is hidden first to make the page read
            // again.
            page->hide();
            page->show();
            editor = c.editor(*page);
            ASSERT_TRUE(editor);
            EXPECT_TRUE(editor->isEnabled());
            // Checks the beginning and not for an empty tip, since a value that was read may have
            // a tip of its own, such as one about its range.
            EXPECT_FALSE(editor->toolTip().startsWith(QStringLiteral("Could not be read")));
            touch(editor);
            press();
            // Exactly one more: the change made while the editor was disabled has not left a
            // second call behind.
            EXPECT_EQ(fake.callCount(c.setter), before + 1);
        }
    }
}

TEST_F(UnreadFieldsTest, AMarkedRateIsNotSentOnceTheRatesCannotBeRead)
{
    const std::string rates = path("Status", "GetUdpSupportedRates");
    const auto script = answer<StatusProto::GetUdpSupportedRatesReply>(rates, [](auto &r) {
        r.add_rate(10);
        r.add_rate(50);
    });
    script(fake, Success);
    // The current rate is 50, the second entry, so that picking index 0 is a real change. With a
    // rate of 10 the box would already be at 0, setCurrentIndex would emit nothing and no mark
    // would be set.
    StatusProto::GetUdpRateReply rate;
    rate.set_rate(50);
    fake.reply(path("Status", "GetUdpRate"), rate);
    fake.reply(path("Status", "SetUdpRate"), statusReply(Success));
    StatusMissionPanel page(appData);
    page.show();
    editorOf<QComboBox>(page, "Message Rate:")->setCurrentIndex(0); // the operator's pick
    ASSERT_TRUE(page.state()->isChanged(editorOf<QComboBox>(page, "Message Rate:")));

    // Only the list of rates is refused now; GetUdpRate still answers 50. The mark made before the
    // reload must not get the pick sent.
    script(fake, 3);
    page.hide();
    page.show();
    ErrorDialogReader reader;
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(fake.callCount(path("Status", "SetUdpRate")), 0);
}

TEST_F(UnreadFieldsTest, ASetDateAndTimeWaitsForAGoodRead)
{
    const std::string getter = path("System", "GetDateAndTime");
    const auto script = answer<SystemProto::GetDateAndTimeReply>(getter, [](auto &r) { r.set_timestamp(0); });
    script(fake, 3);
    fake.reply(path("System", "SetDateAndTime"), statusReply(Success));
    DateTimeHardwarePanel page(appData);
    page.show();
    QPushButton *set = nullptr;
    // The double ampersand is Qt's way of writing a literal one in a button text, and text()
    // returns it undoubled by nothing, so the search needs both.
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Set Date && Time"))
            set = button;
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->isEnabled());
    EXPECT_EQ(set->toolTip(), QStringLiteral("Could not be read: busy"));
    // Qt drops the click on a disabled button, so the setter stays uncalled although it is
    // scripted to succeed.
    QTest::mouseClick(set, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(path("System", "SetDateAndTime")), 0);

    script(fake, Success);
    page.hide();
    page.show();
    EXPECT_TRUE(set->isEnabled());
    ErrorDialogReader reader;
    QTest::mouseClick(set, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(path("System", "SetDateAndTime")), 1);
}

TEST_F(UnreadFieldsTest, AnEditSurvivesAReloadAndARefusedSetIsSentAgain)
{
    // These pages send again on every Apply once edited.
    const std::set<std::string> sendAgain{"location", "ptp domain"};
    // Saving succeeds on every service, so the dialogs counted below can come from the refused
    // setter alone.
    for (const char *service : {"Motion", "Status", "System", "Feed", "Track"})
        fake.reply(path(service, "SaveConfiguration"), statusReply(Success));
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        c.script(fake, Success);
        Page page = c.make(appData);
        page->show();
        QPointer<QWidget> editor = c.editor(*page);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->isEnabled());
        // What the editor shows, whatever its kind.
        const auto shown = [&] {
            if (auto *button = qobject_cast<QAbstractButton *>(editor.data()))
                return QString::number(button->isChecked());
            if (auto *combo = qobject_cast<QComboBox *>(editor.data()))
                return combo->currentText();
            // Spin boxes are read through their text property, which gives what is displayed with
            // any prefix or suffix.
            return editor->property("text").toString();
        };
        const QString loaded = shown();
        touch(editor);
        const QString edited = shown();
        // The edit has to differ from the loaded value, or the comparison after the reload would
        // pass even if the page had overwritten it.
        ASSERT_NE(edited, loaded);
        ASSERT_TRUE(page->state()->isChanged(editor));

        // Another page, then back: read again, the edit stays with its mark.
        page->hide();
        // The getter still answers with the loaded value, so a page that simply filled its editors
        // would lose the edit here.
        page->show();
        editor = c.editor(*page);
        ASSERT_TRUE(editor);
        EXPECT_EQ(shown(), edited);
        EXPECT_TRUE(page->state()->isChanged(editor));

        const auto press = [&] {
            if (c.apply)
                c.apply(*page);
            else
                QTest::mouseClick(page->applyButton(), Qt::LeftButton);
        };
        const int before = fake.callCount(c.setter);
        fake.reply(c.setter, statusReply(ErrorPermissionDenied));
        {
            // Each press has its own reader in its own block, so the dialogs seen belong to that
            // press alone.
            ErrorDialogReader reader;
            press();
            EXPECT_EQ(reader.seen().size(), 1);
        }
        EXPECT_EQ(fake.callCount(c.setter), before + 1);
        // Refused: still the operator's value, still marked, sent again.
        EXPECT_EQ(shown(), edited);
        EXPECT_TRUE(page->state()->isChanged(editor));
        fake.reply(c.setter, statusReply(Success));
        {
            ErrorDialogReader reader;
            press();
            EXPECT_TRUE(reader.seen().isEmpty());
        }
        EXPECT_EQ(fake.callCount(c.setter), before + 2);
        // Through: marks cleared, so the next Apply sends nothing (or, on
        // the pages that send again, what was read).
        EXPECT_FALSE(page->state()->isChanged(editor));
        const bool again = sendAgain.count(c.name) > 0;
        {
            ErrorDialogReader reader;
            press();
        }
        // Counts from before the refused press: refused, accepted, and for the two pages that send
        // again a third, giving 3 for those and 2 for the others.
        EXPECT_EQ(fake.callCount(c.setter), before + (again ? 3 : 2));
    }
}
