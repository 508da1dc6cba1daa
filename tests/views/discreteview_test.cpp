/*
 * Checks how a DiscreteView shows digital inputs and outputs and how a click on an output reaches
 * the controller, which a scripted fake plays. A test scripts the two lists, starts the streams
 * and reads the resulting check boxes back by group title and text; later changes arrive as pushed
 * events. A restart rebuilds the lamps, so a pointer to one is good until the next start or stop
 * and has to be looked up again after it. Clicks go the other way, as SetDiscreteOutput calls that
 * the fake accepts or refuses.
 */
#include "viewtest.h"

#include "../ui/modalscript.h"

#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "support/clienttest.h"
#include "ui/discreteview.h"

#include "nv-system.pb.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QTest>

#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

const std::string inputsPath = ClientTest::path("System", "GetAllDiscreteInputs");
const std::string outputsPath = ClientTest::path("System", "GetAllDiscreteOutputs");
const std::string setPath = ClientTest::path("System", "SetDiscreteOutput");
const std::string eventsPath = ClientTest::path("System", "GetEvents");

// Ids count up from 0 and the name carries the same number, so a test can tell from the text
// "Input 3" that the lamp belongs to id 3. With state set, the even ids are on; a count of 0 gives
// an empty list.
std::vector<System::DiscreteInput> inputList(int count, bool state = false)
{
    std::vector<System::DiscreteInput> inputs;
    for (int i = 0; i < count; ++i) {
        System::DiscreteInput input;
        input.set_id(static_cast<System::DiscreteInputId>(i));
        input.set_name("Input " + std::to_string(i));
        input.set_desc("not shown");
        input.set_state(state && i % 2 == 0);
        inputs.push_back(input);
    }
    return inputs;
}

System::DiscreteOutput output(int id, const std::string &name, bool state = false)
{
    System::DiscreteOutput out;
    out.set_id(static_cast<System::DiscreteOutputId>(id));
    out.set_name(name);
    out.set_state(state);
    return out;
}

// Lists the lamps in child order, which the tests compare with the order of the scripted list. The
// group has to exist, since the result of groupBox is used without a check.
QList<QCheckBox *> lamps(DiscreteView &view, const char *group)
{
    return groupBox(view, QString::fromLatin1(group))->findChildren<QCheckBox *>();
}

// Matches the whole text, so "Az Hardware" does not find "Az Hardware again". Of several lamps
// with the same text the first is returned, and nullptr when there is none.
QCheckBox *lamp(DiscreteView &view, const char *group, const char *name)
{
    for (QCheckBox *box : lamps(view, group)) {
        if (box->text() == QLatin1String(name))
            return box;
    }
    return nullptr;
}

// Gives each test a System service, an event stream and a SetDiscreteOutput that succeeds until
// the test scripts another reply. The two lists are left to the test.
class DiscreteViewTest : public ClientTest
{
protected:
    DiscreteViewTest()
    {
        system = addService<SystemClientService>();
        fake.eventStream(eventsPath);
        fake.reply(setPath, statusReply(Success));
    }

    // A derived destructor body runs before members and base are destroyed, so the streams stop
    // while the service and the ClientTest parts still exist.
    ~DiscreteViewTest() override { appData->channel()->stopAsyncStreams(); }

    void script(int inputs, const std::vector<System::DiscreteOutput> &outputs)
    {
        fake.stream(inputsPath, inputList(inputs));
        fake.stream(outputsPath, outputs);
    }

    // (Re)starts the streams and waits for the new event stream alone.
    void startStreams()
    {
        // The call count keeps growing over a test, so it is taken before the restart. On a second
        // start it is 1, and the wait ends at 2 calls with one stream open, meaning the old stream
        // is gone and a pushed event has a single receiver.
        const int before = fake.callCount(eventsPath);
        appData->channel()->restartAsyncStreams();
        ASSERT_TRUE(waitUntil([&] {
            return fake.callCount(eventsPath) == before + 1 && fake.openStreams(eventsPath) == 1;
        }));
    }

    void report(System::DiscreteOutputId id, bool state)
    {
        System::Event event;
        event.set_type(System::Event::DiscreteOutputChanged);
        event.mutable_dout()->set_id(id);
        event.mutable_dout()->set_state(state);
        ASSERT_EQ(fake.push(eventsPath, event), 1);
    }

    void reportInput(System::DiscreteInputId id, bool state)
    {
        System::Event event;
        event.set_type(System::Event::DiscreteInputChanged);
        event.mutable_din()->set_id(id);
        event.mutable_din()->set_state(state);
        ASSERT_EQ(fake.push(eventsPath, event), 1);
    }

    QSharedPointer<SystemClientService> system;
};

} // namespace

TEST_F(DiscreteViewTest, InputsInColumnsOfEight)
{
    // Empty until the streams start.
    DiscreteView view(appData);
    ASSERT_NE(groupBox(view, QStringLiteral("Discrete Inputs")), nullptr);
    ASSERT_NE(groupBox(view, QStringLiteral("Discrete Outputs")), nullptr);
    ASSERT_TRUE(connectAndWait());
    // Connecting and scripting alone must not fill the view, which is why the lists are in place
    // before the check for no lamps.
    script(20, {output(0, "Warning Light"), output(9, "Auto Stow", true)});
    EXPECT_TRUE(view.findChildren<QCheckBox *>().isEmpty());

    startStreams();
    auto *grid = qobject_cast<QGridLayout *>(groupBox(view, QStringLiteral("Discrete Inputs"))->layout());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(lamps(view, "Discrete Inputs").size(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Lamps run down a column before the next one starts: input 11 sits at row 3, column 1.
        QLayoutItem *item = grid->itemAtPosition(i % 8, i / 8);
        auto *box = item ? qobject_cast<QCheckBox *>(item->widget()) : nullptr;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Input %1").arg(i));
        EXPECT_EQ(box->property("id").toInt(), i);
        EXPECT_EQ(box->property("style").toString(), QStringLiteral("indicator"));
        EXPECT_EQ(box->property("type").toString(), QStringLiteral("pass"));
        EXPECT_FALSE(box->isEnabled());
    }
    // Twenty inputs fill two columns of eight and four rows of the third, so row 4 of column 2 is
    // the first free cell.
    EXPECT_EQ(grid->itemAtPosition(4, 2), nullptr);
    EXPECT_EQ(grid->columnCount(), 3);

    QCheckBox *autoStow = lamp(view, "Discrete Outputs", "Auto Stow");
    ASSERT_NE(autoStow, nullptr);
    EXPECT_TRUE(autoStow->isEnabled());
    EXPECT_TRUE(autoStow->isChecked());
    EXPECT_FALSE(lamp(view, "Discrete Outputs", "Warning Light")->isChecked());

    // The streams stop: no lamps.
    appData->channel()->stopAsyncStreams();
    // Checked without a wait: the lamps have to be gone when stopAsyncStreams returns, and
    // autoStow must not be used from here on.
    EXPECT_TRUE(view.findChildren<QCheckBox *>().isEmpty());
}

TEST_F(DiscreteViewTest, ClickingAnOutputSwitchesIt)
{
    ASSERT_TRUE(connectAndWait());
    script(2, {output(0, "Warning Light"), output(8, "Control Room")});
    DiscreteView view(appData);
    startStreams();
    view.show();
    QCheckBox *room = lamp(view, "Discrete Outputs", "Control Room");
    ASSERT_NE(room, nullptr);

    clickIndicator(room);
    ASSERT_EQ(fake.callCount(setPath), 1);
    EXPECT_EQ(fake.lastRequest<System::SetDiscreteOutputRequest>(setPath).id(), System::DO_ControlRoomEnable);
    EXPECT_TRUE(fake.lastRequest<System::SetDiscreteOutputRequest>(setPath).state());

    // Refused: the lamp shows the output as it was, and the refusal is
    // reported.
    fake.reply(setPath, statusReply(ErrorPermissionDenied, "Permission Denied!"));
    ErrorReport refusal;
    {
        // The step that closes the dialog has to be in place before the click, because the dialog
        // opens in answer to it.
        ModalScript modal;
        modal.then(closeErrorDialog(&refusal));
        clickIndicator(lamp(view, "Discrete Outputs", "Warning Light"));
    }
    EXPECT_EQ(fake.callCount(setPath), 2);
    EXPECT_FALSE(lamp(view, "Discrete Outputs", "Warning Light")->isChecked());
    ASSERT_TRUE(refusal.seen);
    EXPECT_EQ(refusal.header,
              QStringLiteral("Failed to switch Warning Light on. The following errors occurred: <br>"));
    EXPECT_EQ(refusal.lines, QStringLiteral("Output - Permission Denied!"));
    // Turning the lamp on by a report sets up the opposite case: the next click asks for off and,
    // refused, has to leave the lamp on.
    report(System::DO_WarningLightEnable, true);
    EXPECT_TRUE(waitUntil([&] { return lamp(view, "Discrete Outputs", "Warning Light")->isChecked(); }));
    // As last reported: on, when switching it off is refused.
    const std::vector<ErrorReport> off =
        closingErrorDialogs([&] { clickIndicator(lamp(view, "Discrete Outputs", "Warning Light")); });
    EXPECT_EQ(fake.callCount(setPath), 3);
    EXPECT_FALSE(fake.lastRequest<System::SetDiscreteOutputRequest>(setPath).state());
    EXPECT_EQ(off.size(), 1u);
    EXPECT_TRUE(lamp(view, "Discrete Outputs", "Warning Light")->isChecked());
    report(System::DO_WarningLightEnable, false);
    EXPECT_TRUE(waitUntil([&] { return !lamp(view, "Discrete Outputs", "Warning Light")->isChecked(); }));

    // Inputs follow their reports; ids without a lamp change nothing.
    reportInput(System::DI_ManOnPlatform, true);
    report(System::DO_AutoStowEnable, true);
    reportInput(System::DI_SystemOk, true);
    report(System::DO_ControlRoomEnable, false);
    // The Control Room report is sent last as a marker. Its lamp was switched on by the first
    // click, and one stream delivers in order, so once it goes off the three reports before it
    // have arrived too.
    EXPECT_TRUE(waitUntil([&] { return !room->isChecked(); }));
    EXPECT_EQ(checkedTexts(view.findChildren<QCheckBox *>()), QStringList{"Input 0"});
    EXPECT_EQ(view.findChildren<QCheckBox *>().size(), 4);
}

// Every start rebuilds the lamps from the latest lists alone, a list that
// names an id twice included.
TEST_F(DiscreteViewTest, RestartsLeaveOneLampPerEntry)
{
    ASSERT_TRUE(connectAndWait());
    script(3, {output(0, "Warning Light"), output(1, "Servo AC")});
    // Built on a connected channel: the lists are read at once.
    DiscreteView view(appData);
    EXPECT_EQ(view.findChildren<QCheckBox *>().size(), 5);
    // Two starts in a row would leave 15 lamps if each added its five to those already there.
    startStreams();
    startStreams();
    EXPECT_EQ(texts(lamps(view, "Discrete Inputs")), (QStringList{"Input 0", "Input 1", "Input 2"}));
    EXPECT_EQ(texts(lamps(view, "Discrete Outputs")), (QStringList{"Warning Light", "Servo AC"}));

    script(1, {output(4, "Az Hardware"), output(4, "Az Hardware again")});
    startStreams();
    EXPECT_EQ(texts(lamps(view, "Discrete Outputs")), (QStringList{"Az Hardware", "Az Hardware again"}));
    // The later lamp of the id follows the reports.
    report(System::DO_AzHardwareEnable, true);
    EXPECT_TRUE(waitUntil([&] { return lamp(view, "Discrete Outputs", "Az Hardware again")->isChecked(); }));
    EXPECT_FALSE(lamp(view, "Discrete Outputs", "Az Hardware")->isChecked());

    script(2, {output(5, "El Hardware")});
    startStreams();
    EXPECT_EQ(texts(lamps(view, "Discrete Inputs")), (QStringList{"Input 0", "Input 1"}));
    EXPECT_EQ(texts(lamps(view, "Discrete Outputs")), QStringList{"El Hardware"});
    EXPECT_EQ(view.findChildren<QCheckBox *>().size(), 3);
}

// A list the controller did not give whole shows what came and, disabled,
// says why; the next read that goes through opens it again.
TEST_F(DiscreteViewTest, AListThatCouldNotBeReadIsDisabledAndSaysWhy)
{
    ASSERT_TRUE(connectAndWait());
    const grpc::Status offline(grpc::StatusCode::FAILED_PRECONDITION, "I/O board offline");
    // The two inputs are delivered before the stream ends with the error, so the group has lamps
    // to show and a reason to give.
    fake.stream(inputsPath, inputList(2), offline);
    fake.stream(outputsPath, std::vector<System::DiscreteOutput>{output(0, "Warning Light")});
    DiscreteView view(appData);
    startStreams();
    // The group boxes are fetched once and used again after the next start, since a start replaces
    // the lamps and not the groups.
    QGroupBox *inputs = groupBox(view, QStringLiteral("Discrete Inputs"));
    QGroupBox *outputs = groupBox(view, QStringLiteral("Discrete Outputs"));
    EXPECT_EQ(texts(lamps(view, "Discrete Inputs")), (QStringList{"Input 0", "Input 1"}));
    EXPECT_FALSE(inputs->isEnabled());
    EXPECT_EQ(inputs->toolTip(), QStringLiteral("Could not be read: I/O board offline"));
    EXPECT_TRUE(outputs->isEnabled());
    EXPECT_EQ(outputs->toolTip(), QString());

    fake.stream(inputsPath, inputList(2));
    fake.stream(outputsPath, std::vector<System::DiscreteOutput>(), offline);
    startStreams();
    EXPECT_TRUE(inputs->isEnabled());
    EXPECT_EQ(inputs->toolTip(), QString());
    EXPECT_FALSE(outputs->isEnabled());
    EXPECT_EQ(outputs->toolTip(), QStringLiteral("Could not be read: I/O board offline"));
    EXPECT_TRUE(lamps(view, "Discrete Outputs").isEmpty());
}
