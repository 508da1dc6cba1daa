#include "modalscript.h"
#include "services/servicetest.h"
#include "uitest.h"

#include "services/trackclientservice.h"
#include "ui/trackchannelpanel.h"
#include "widgets/switchbutton.h"

#include "nv-track.pb.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QtTest/QTest>

#include <functional>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Track = Veltrane::Norvastile::Proto::Track;

namespace {

const std::string getMpcPath = ClientTest::path("Track", "GetMpc");
const std::string setMpcPath = ClientTest::path("Track", "SetMpc");
const std::string savePath = ClientTest::path("Track", "SaveConfiguration");
const std::string eventsPath = ClientTest::path("Track", "GetEvents");

Track::GetMpcReply mpcReply(bool enable, double angle)
{
    Track::GetMpcReply reply;
    reply.mutable_status()->set_code(Success);
    reply.set_enable(enable);
    reply.set_angle(angle);
    return reply;
}

class TrackChannelPanelTest : public ServiceTest<TrackClientService>
{
protected:
    TrackChannelPanelTest()
    {
        fake.reply(getMpcPath, mpcReply(true, 12.5));
        fake.reply(setMpcPath, statusReply(Success));
        fake.reply(savePath, statusReply(Success));
        panel.show();
        QApplication::setActiveWindow(&panel);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
    }

    // Starts the streams and waits for the panel's load.
    void startStreams()
    {
        const int reads = fake.callCount(getMpcPath);
        ASSERT_TRUE(openEventStream(eventsPath));
        ASSERT_EQ(fake.callCount(getMpcPath), reads + 1);
    }

    // "MPC On (on) 12.500 °", with " disabled" when the controls are.
    std::string shown() const
    {
        return mpc->text().toStdString() + (mpc->isChecked() ? " (on) " : " (off) ") +
               angle->text().toStdString() +
               (mpc->isEnabled() && angle->isEnabled() ? "" : " disabled");
    }

    // The commands so far, in order: "set on 12.500", "save -1 10".
    std::vector<std::string> commands() const
    {
        std::vector<std::string> lines;
        for (const RecordedCall &call : fake.calls()) {
            if (call.method == setMpcPath) {
                const auto request = call.request<Track::SetMpcRequest>();
                lines.push_back(std::string("set ") + (request.enable() ? "on " : "off ") +
                                QString::number(request.angle(), 'f', 3).toStdString());
            } else if (call.method == savePath) {
                const auto request = call.request<Track::SaveConfigurationRequest>();
                std::string line = "save " + std::to_string(request.channel());
                for (int item : request.items())
                    line += " " + std::to_string(item);
                lines.push_back(line);
            }
        }
        return lines;
    }

    void typeAngle(const char *text)
    {
        angle->setFocus();
        QTest::keyClick(angle, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(angle, QString::fromLatin1(text));
    }

    // A click on the spin box's own step-up arrow.
    void stepUp()
    {
        QStyleOptionSpinBox option;
        option.initFrom(angle);
        option.rect = angle->rect();
        option.subControls = QStyle::SC_All;
        option.buttonSymbols = angle->buttonSymbols();
        option.frame = angle->hasFrame();
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect up =
            angle->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, angle);
        QTest::mouseClick(angle, Qt::LeftButton, Qt::NoModifier, up.center());
    }

    TrackChannelPanel panel{appData};
    SwitchButton *mpc = onlyChild<SwitchButton>(&panel);
    QDoubleSpinBox *angle = onlyChild<QDoubleSpinBox>(&panel);
};

Track::Event mpcEvent(bool enable, double angle)
{
    Track::Event event;
    event.set_type(Track::Event::MpcChanged);
    *event.mutable_mpc() = mpcReply(enable, angle);
    return event;
}

} // namespace

TEST_F(TrackChannelPanelTest, ShowsTheControllersValuesWithoutSendingThem)
{
    // Built before the controller answered the read: neither on nor off, no
    // angle, and nothing that could send one.
    EXPECT_EQ(shown(), "\u2013 (off) \u2013 disabled");
    EXPECT_EQ(mpc->toolTip(), QStringLiteral("Could not be read: not connected"));
    startStreams();
    EXPECT_EQ(shown(), "MPC On (on) 12.500 °");

    ASSERT_EQ(fake.push(eventsPath, mpcEvent(false, 30.25)), 1);
    ASSERT_TRUE(waitUntil([&] { return !mpc->isChecked(); }));
    EXPECT_EQ(shown(), "MPC Off (off) 30.250 °");
    ASSERT_EQ(fake.push(eventsPath, mpcEvent(true, -30)), 1);
    ASSERT_TRUE(waitUntil([&] { return mpc->isChecked(); }));
    EXPECT_EQ(shown(), "MPC On (on) -30.000 °");

    // A failed or refused read on the next start shows no angle, not the old
    // values nor the refused reply's, and disables both controls.
    fake.fail(getMpcPath, grpc::StatusCode::UNAVAILABLE, "gone");
    ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    EXPECT_EQ(shown(), "\u2013 (off) \u2013 disabled");
    EXPECT_EQ(mpc->toolTip(), QStringLiteral("Could not be read: gone"));
    Track::GetMpcReply refused = mpcReply(true, 45);
    *refused.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    fake.reply(getMpcPath, refused);
    // What is pushed next goes to the stream opened after this restart,
    // not to the one the client is closing.
    ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    EXPECT_EQ(shown(), "\u2013 (off) \u2013 disabled");
    EXPECT_EQ(angle->toolTip(), QStringLiteral("Could not be read: not now"));
    QTest::mouseClick(mpc, Qt::LeftButton);
    EXPECT_TRUE(commands().empty());

    // The controller's announcement makes them known again.
    ASSERT_EQ(fake.push(eventsPath, mpcEvent(true, 20)), 1);
    ASSERT_TRUE(waitUntil([&] { return mpc->isEnabled(); }));
    EXPECT_EQ(shown(), "MPC On (on) 20.000 °");
    EXPECT_TRUE(mpc->toolTip().isEmpty());

    // Leaving the field on a shown value is no edit.
    angle->setFocus();
    QTest::keyClick(angle, Qt::Key_Tab);
    EXPECT_FALSE(angle->hasFocus());
    EXPECT_TRUE(commands().empty());

    // A link that drops leaves them unknown again.
    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(waitUntil([&] { return !mpc->isEnabled(); }));
    EXPECT_EQ(shown(), "\u2013 (off) \u2013 disabled");
    EXPECT_EQ(mpc->toolTip(), QStringLiteral("Could not be read: not connected"));
}

// The angle field rounds to three decimals and holds -30 to 210; a toggle
// of the switch alone sends the angle as the controller gave it, and a
// refused one puts it back as given.
TEST_F(TrackChannelPanelTest, AToggleSendsTheControllersOwnAngle)
{
    struct Case
    {
        double given;
        const char *shown;
        bool outside;
    };
    const Case cases[] = {
        {250, "MPC On (on) 210.000 °", true},
        {12.34567, "MPC On (on) 12.346 °", false},
        {-30, "MPC On (on) -30.000 °", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        fake.reply(getMpcPath, mpcReply(true, c.given));
        fake.reply(setMpcPath, statusReply(Success));
        appData->channel()->restartAsyncStreams();
        ASSERT_TRUE(waitUntil([&] { return mpc->isEnabled(); }));
        EXPECT_EQ(shown(), c.shown);
        // Outside its range the field says so, as on the forms.
        EXPECT_EQ(angle->property("valid"), c.outside ? QVariant(false) : QVariant());
        EXPECT_EQ(angle->toolTip().contains(QStringLiteral("outside")), c.outside);

        const size_t before = fake.requests<Track::SetMpcRequest>(setMpcPath).size();
        QTest::mouseClick(mpc, Qt::LeftButton);
        QTest::mouseClick(mpc, Qt::LeftButton);
        const auto sent = fake.requests<Track::SetMpcRequest>(setMpcPath);
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_FALSE(sent[before].enable());
        EXPECT_EQ(sent[before].angle(), c.given);
        EXPECT_TRUE(sent[before + 1].enable());
        EXPECT_EQ(sent[before + 1].angle(), c.given);

        // Refused: put back as the controller has it, and again sent as given.
        fake.reply(setMpcPath, statusReply(ErrorNotAllowed, "no"));
        {
            const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(mpc, Qt::LeftButton); });
            EXPECT_TRUE(report.seen);
        }
        EXPECT_EQ(shown(), c.shown);
        fake.reply(setMpcPath, statusReply(Success));
        QTest::mouseClick(mpc, Qt::LeftButton);
        const auto after = fake.requests<Track::SetMpcRequest>(setMpcPath);
        ASSERT_EQ(after.size(), before + 4);
        EXPECT_EQ(after.back().angle(), c.given);

        // An angle the operator types is his own.
        typeAngle("20");
        QTest::keyClick(angle, Qt::Key_Return);
        EXPECT_EQ(fake.requests<Track::SetMpcRequest>(setMpcPath).back().angle(), 20.0);
        EXPECT_EQ(angle->property("valid"), QVariant());
    }
}

TEST_F(TrackChannelPanelTest, ToggleSendsTheShownAngleAndSavesTheClip)
{
    startStreams();
    QTest::mouseClick(mpc, Qt::LeftButton);
    EXPECT_EQ(shown(), "MPC Off (off) 12.500 °");
    QTest::mouseClick(mpc, Qt::LeftButton);
    EXPECT_EQ(shown(), "MPC On (on) 12.500 °");
    EXPECT_EQ(commands(), std::vector<std::string>({"set off 12.500", "save -1 10", "set on 12.500",
                                                    "save -1 10"}));
}

// A refused clip is not saved, shows the controller's values again and is
// reported; a refused save keeps the clip it could not save.
TEST_F(TrackChannelPanelTest, RefusedClipIsPutBackAndReported)
{
    startStreams();
    struct Case
    {
        const char *name;
        std::function<void()> refuse;
        std::function<void()> act;
        std::vector<std::string> sent;
        const char *shown;
        const char *line;
    };
    const Case cases[] = {
        {"toggle refused", [this] { fake.reply(setMpcPath, statusReply(ErrorPermissionDenied)); },
         [this] { QTest::mouseClick(mpc, Qt::LeftButton); }, {"set off 12.500"}, "MPC On (on) 12.500 °",
         "MPC - Permission Denied!"},
        {"angle failed", [this] { fake.fail(setMpcPath, grpc::StatusCode::UNAVAILABLE, "gone"); },
         [this] {
             typeAngle("20");
             QTest::keyClick(angle, Qt::Key_Return);
             QTest::keyClick(angle, Qt::Key_Tab);
         },
         {"set on 20.000"}, "MPC On (on) 12.500 °", "MPC - gone"},
        {"save refused",
         [this] {
             fake.reply(setMpcPath, statusReply(Success));
             fake.reply(savePath, statusReply(ErrorNotAllowed, "busy"));
         },
         [this] { QTest::mouseClick(mpc, Qt::LeftButton); }, {"set off 12.500", "save -1 10"},
         "MPC Off (off) 12.500 °", "Save configuration failed with error: busy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        const size_t before = commands().size();
        const ErrorReport report = closingErrorDialog([&] { c.act(); });
        const std::vector<std::string> all = commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.sent);
        EXPECT_EQ(shown(), c.shown);
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.title, QStringLiteral("Error Occurred"));
        EXPECT_EQ(report.header, QStringLiteral("Failed to set MPC. The following errors occurred: <br>"));
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
    }
}

TEST_F(TrackChannelPanelTest, AnEditedAngleIsSentOnce)
{
    startStreams();

    typeAngle("45");
    EXPECT_TRUE(commands().empty());
    QTest::keyClick(angle, Qt::Key_Return);
    QTest::keyClick(angle, Qt::Key_Tab);
    EXPECT_FALSE(angle->hasFocus());
    EXPECT_EQ(commands(), std::vector<std::string>({"set on 45.000", "save -1 10"}));

    // A visit without an edit sends nothing.
    angle->setFocus();
    QTest::keyClick(angle, Qt::Key_Tab);
    EXPECT_EQ(commands().size(), 2u);

    // Steps with the arrows send nothing until the edit ends.
    stepUp();
    stepUp();
    stepUp();
    EXPECT_EQ(angle->value(), 48.0);
    EXPECT_EQ(commands().size(), 2u);
    QTest::keyClick(angle, Qt::Key_Tab);
    EXPECT_EQ(commands(), std::vector<std::string>({"set on 45.000", "save -1 10", "set on 48.000",
                                                    "save -1 10"}));

    // Nor does confirming a value the controller showed.
    ASSERT_EQ(fake.push(eventsPath, mpcEvent(true, 50)), 1);
    ASSERT_TRUE(waitUntil([&] { return angle->value() == 50.0; }));
    angle->setFocus();
    QTest::keyClick(angle, Qt::Key_Return);
    EXPECT_EQ(commands().size(), 4u);
}
