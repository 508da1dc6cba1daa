/*
 * Drives the camera power switch of the panel against a scripted controller and checks both what
 * the switch shows and what it sends. The fixture scripts an "off" read and an accepting write and
 * shows the panel before the event stream is open, so a test can replace a reply first and then
 * call startStreams, which brings one read of the output. Later changes go through push, which
 * waits on the shared event counter, so the checks after it see a panel that has handled them. The
 * switch and the recorded requests are compared as plain text and booleans.
 */
#include "modalscript.h"
#include "services/servicetest.h"
#include "uitest.h"

#include "rpc/systemclientservice.h"
#include "ui/camerapanel.h"
#include "widgets/switchbutton.h"

#include "nv-system.pb.h"

#include <QtTest/QTest>

#include <functional>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

const std::string getOutputPath = ClientTest::path("System", "GetDiscreteOutput");
const std::string setOutputPath = ClientTest::path("System", "SetDiscreteOutput");
const std::string eventsPath = ClientTest::path("System", "GetEvents");

System::GetDiscreteOutputReply outputReply(bool state)
{
    System::GetDiscreteOutputReply reply;
    reply.mutable_status()->set_code(Success);
    reply.set_id(System::DO_CameraPowerEnable);
    reply.set_state(state);
    return reply;
}

System::Event outputEvent(System::DiscreteOutputId id, bool state)
{
    System::Event event;
    event.set_type(System::Event::DiscreteOutputChanged);
    event.mutable_dout()->set_id(id);
    event.mutable_dout()->set_state(state);
    return event;
}

class CameraPanelTest : public ServiceTest<SystemClientService>
{
protected:
    CameraPanelTest()
    {
        fake.reply(getOutputPath, outputReply(false));
        fake.reply(setOutputPath, statusReply(Success));
        // Events reach the test after they reached the panel.
        QObject::connect(service.data(), &SystemClientService::discreteOutputChanged, &context,
                         [this] { ++events; }, Qt::QueuedConnection);
        panel.show();
    }

    void startStreams()
    {
        // Counting relative to the earlier reads makes this hold for a stream start at any point
        // of a test. Exactly one more read must have happened by the time the stream is open.
        const int reads = fake.callCount(getOutputPath);
        ASSERT_TRUE(openEventStream(eventsPath));
        ASSERT_EQ(fake.callCount(getOutputPath), reads + 1);
    }

    // Pushes the events and waits until the last of them was delivered.
    void push(const std::vector<System::Event> &pushed)
    {
        // The target is fixed before the first push: with 1 event already counted and 3 pushed,
        // the wait ends at 4. The counter ignores ids, so events for other outputs count as well.
        const int expected = events + int(pushed.size());
        for (const System::Event &event : pushed)
            ASSERT_EQ(fake.push(eventsPath, event), 1);
        ASSERT_TRUE(waitUntil([&] { return events == expected; }));
    }

    // Text and check state are joined so that one comparison also catches a label that disagrees
    // with the switch. An unknown state reads as a dash with "(off)", as the switch is then
    // unchecked.
    std::string shown() const
    {
        return power->text().toStdString() + (power->isChecked() ? " (on)" : " (off)");
    }

    // The states sent to output 15, in order.
    std::vector<bool> sent() const
    {
        std::vector<bool> states;
        for (const auto &request : fake.requests<System::SetDiscreteOutputRequest>(setOutputPath)) {
            EXPECT_EQ(request.id(), System::DO_CameraPowerEnable);
            states.push_back(request.state());
        }
        return states;
    }

    QObject context;
    int events = 0;
    CameraPanel panel{appData};
    // Looked up inside the panel, so it has to be declared after it.
    SwitchButton *power = onlyChild<SwitchButton>(&panel);
};

} // namespace

// Refused or failed: the switch shows the controller's state again, nothing
// more is sent, and the refusal is reported once.
TEST_F(CameraPanelTest, RefusedToggleSwitchesBackAndIsReported)
{
    startStreams();
    struct Case
    {
        const char *name;
        std::function<void()> refuse;
        const char *line;
    };
    const Case cases[] = {
        {"refused", [this] { fake.reply(setOutputPath, statusReply(ErrorPermissionDenied, "Permission Denied!")); },
         "Camera Power - Permission Denied!"},
        {"failed", [this] { fake.fail(setOutputPath, grpc::StatusCode::UNAVAILABLE, "gone"); },
         "Camera Power - gone"},
    };
    // Requests pile up over the cases, since nothing clears the record: the first case expects
    // {true}, the second {true, true}. A longer list would mean that switching back was itself
    // sent.
    size_t count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        const ErrorReport report = closingErrorDialog([&] { QTest::mouseClick(power, Qt::LeftButton); });
        EXPECT_EQ(shown(), "Camera Power Off (off)");
        EXPECT_EQ(sent(), std::vector<bool>(++count, true));
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.header,
                  QStringLiteral("Failed to switch the camera power on. The following errors occurred: <br>"));
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
    }

    // The refusals must leave the switch usable: the next click asks for "on" again, the one after
    // for "off", which makes four requests in total.
    fake.reply(setOutputPath, statusReply(Success));
    QTest::mouseClick(power, Qt::LeftButton);
    EXPECT_EQ(shown(), "Camera Power On (on)");
    QTest::mouseClick(power, Qt::LeftButton);
    EXPECT_EQ(shown(), "Camera Power Off (off)");
    EXPECT_EQ(sent(), std::vector<bool>({true, true, true, false}));
}

TEST_F(CameraPanelTest, FollowsOnlyTheCamerasOutputAndSendsNothingBack)
{
    fake.reply(getOutputPath, outputReply(true));
    startStreams();
    EXPECT_EQ(shown(), "Camera Power On (on)");

    push({outputEvent(System::DO_CameraPowerEnable, false)});
    EXPECT_EQ(shown(), "Camera Power Off (off)");

    // Ids 14 and 16 are the neighbours of the camera's 15. They announce "on" while the switch is
    // off, so a mixed-up id would show.
    push({outputEvent(System::DiscreteOutputId(14), true), outputEvent(System::DiscreteOutputId(16), true),
          outputEvent(System::DO_LnaCBypass, true)});
    EXPECT_EQ(shown(), "Camera Power Off (off)");

    // The controller switching the camera on by itself.
    push({outputEvent(System::DO_CameraPowerEnable, true)});
    EXPECT_EQ(shown(), "Camera Power On (on)");

    // A failed read on the next start shows neither on nor off.
    fake.fail(getOutputPath, grpc::StatusCode::UNAVAILABLE, "gone");
    appData->channel()->restartAsyncStreams();
    EXPECT_EQ(shown(), "\u2013 (off)");

    EXPECT_TRUE(sent().empty());
}

// A state that could not be read is unknown: the switch says neither on nor
// off, is closed and says why, until the controller announces the state. So
// it is before the first read and after the link drops.
TEST_F(CameraPanelTest, UnreadStateClosesTheSwitchUntilAnEventTellsIt)
{
    EXPECT_EQ(shown(), "\u2013 (off)");
    EXPECT_FALSE(power->isEnabled());
    EXPECT_EQ(power->toolTip(), QStringLiteral("Could not be read: not connected"));

    // State stays at its default, false. A panel that ignored the status code would therefore show
    // a plain "off" instead of the dash.
    System::GetDiscreteOutputReply refused;
    refused.mutable_status()->set_code(ErrorNotAllowed);
    refused.mutable_status()->set_description("Not now");
    fake.reply(getOutputPath, refused);
    startStreams();
    EXPECT_FALSE(power->isEnabled());
    EXPECT_FALSE(power->isChecked());
    EXPECT_TRUE(power->toolTip().startsWith(QStringLiteral("Could not be read: "))) << power->toolTip().toStdString();
    // A click on the closed switch must not reach the controller.
    QTest::mouseClick(power, Qt::LeftButton);
    EXPECT_TRUE(sent().empty());

    EXPECT_EQ(shown(), "\u2013 (off)");

    push({outputEvent(System::DO_CameraPowerEnable, true)});
    EXPECT_TRUE(power->isEnabled());
    EXPECT_EQ(power->toolTip(), QString());
    EXPECT_EQ(shown(), "Camera Power On (on)");

    appData->channel()->stopAsyncStreams();
    ASSERT_TRUE(waitUntil([&] { return !power->isEnabled(); }));
    EXPECT_EQ(shown(), "\u2013 (off)");
    EXPECT_EQ(power->toolTip(), QStringLiteral("Could not be read: not connected"));
}
