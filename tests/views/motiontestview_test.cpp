/*
 * Checks a form of spin boxes and buttons that sends motion commands for two axes. Tests set
 * values, click a button and compare what the fake controller recorded, which commands() turns
 * into one line of text per call. The fake's replies have to be scripted before a click, and a
 * refusal in such a reply is expected to come back to the user as one error dialog per press.
 * Reading order differs: the boxes come elevation first, the commands azimuth first.
 */
#include "viewtest.h"

#include "../ui/modalscript.h"

#include "services/motionclientservice.h"
#include "support/clienttest.h"
#include "ui/motiontestview.h"

#include "nv-motion.pb.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Motion = Veltrane::Norvastile::Proto::Motion;

namespace {

const std::string movePositionPath = ClientTest::path("Motion", "MovePosition");
const std::string moveVelocityPath = ClientTest::path("Motion", "MoveVelocity");
const std::string clearFaultsPath = ClientTest::path("Motion", "ClearFaults");

// The spin boxes of a group: elevation, then azimuth.
QList<QDoubleSpinBox *> spinBoxes(MotionTestView &view, const char *group)
{
    return widgetsIn<QDoubleSpinBox>(groupBox(view, QString::fromLatin1(group))->layout());
}

// Takes the first button in the group's layout, or nullptr when the layout holds none.
QPushButton *goButton(MotionTestView &view, const char *group)
{
    const QList<QPushButton *> buttons = widgetsIn<QPushButton>(groupBox(view, QString::fromLatin1(group))->layout());
    return buttons.isEmpty() ? nullptr : buttons.first();
}

class MotionTestViewTest : public ClientTest
{
protected:
    // The motion commands the controller received, in order, as
    // "<call> <axis> <value> <velocity> <accel> <decel>".
    std::vector<std::string> commands() const
    {
        std::vector<std::string> result;
        for (const RecordedCall &call : fake.calls()) {
            // Default stream formatting drops trailing zeros, so 360.00 is written "360" and 2.5
            // stays "2.5"; the expected strings depend on that.
            std::ostringstream line;
            if (call.method == movePositionPath) {
                const auto request = call.request<Motion::MovePositionRequest>();
                // Both choices have a fallback: a type other than Absolute reads "relative" and an
                // axis other than Az reads "El".
                line << (request.type() == Motion::MovePositionRequest::Absolute ? "absolute" : "relative") << ' '
                     << (request.axis() == Az ? "Az" : "El") << ' ' << request.position() << ' '
                     << request.velocity() << ' ' << request.accel() << ' ' << request.decel();
            } else if (call.method == moveVelocityPath) {
                const auto request = call.request<Motion::MoveVelocityRequest>();
                line << "velocity " << (request.axis() == Az ? "Az" : "El") << ' ' << request.velocity() << ' '
                     << request.accel() << ' ' << request.decel();
            } else if (call.method == clearFaultsPath) {
                // Writes the number of request messages and the size of the first, so "1 0" means
                // a single request with nothing in it.
                line << "clear faults " << call.requests.size() << ' ' << call.requests.at(0).size();
            } else {
                // Other calls are left out before the push, so they cannot shift the positions
                // that the tests compare.
                continue;
            }
            result.push_back(line.str());
        }
        return result;
    }

    // Has to be called again after fake.reset(), before the next click.
    void acceptAll()
    {
        for (const std::string *path : {&movePositionPath, &moveVelocityPath, &clearFaultsPath})
            fake.reply(*path, statusReply(Success));
    }
};

} // namespace

TEST_F(MotionTestViewTest, Form)
{
    MotionTestView view(appData);
    struct Group
    {
        const char *title;
        double elMin, elMax, azMin, azMax;
    } groups[] = {
        {"Position", -90, 270, -360, 360},
        {"Position Relative", -10, 10, -10, 10},
        {"Velocity", -35, 35, -35, 35},
    };
    for (const Group &g : groups) {
        SCOPED_TRACE(g.title);
        const QList<QDoubleSpinBox *> boxes = spinBoxes(view, g.title);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0]->minimum(), g.elMin);
        EXPECT_EQ(boxes[0]->maximum(), g.elMax);
        EXPECT_EQ(boxes[1]->minimum(), g.azMin);
        EXPECT_EQ(boxes[1]->maximum(), g.azMax);
        for (QDoubleSpinBox *box : boxes) {
            // The start value is checked first, because the clamping steps below leave the box at
            // its minimum.
            EXPECT_EQ(box->value(), 0);
            EXPECT_EQ(box->decimals(), 2);
            EXPECT_EQ(box->property("align").toString(), QStringLiteral("right"));
            // Typed past the limit, the value stops at it.
            box->setValue(1000);
            // 1000 lies beyond the largest limit in the table, so the Position azimuth box must
            // stop at 360, and at -360 for -1000.
            EXPECT_EQ(box->value(), box->maximum());
            box->setValue(-1000);
            EXPECT_EQ(box->value(), box->minimum());
        }
        QList<QLabel *> labels = widgetsIn<QLabel>(groupBox(view, QString::fromLatin1(g.title))->layout());
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text(), QStringLiteral("EL"));
        EXPECT_EQ(labels[1]->text(), QStringLiteral("Az"));
        EXPECT_EQ(goButton(view, g.title)->text(), QStringLiteral("Go"));
    }
    const QList<QPushButton *> misc = widgetsIn<QPushButton>(groupBox(view, QStringLiteral("Misc."))->layout());
    ASSERT_EQ(misc.size(), 2);
    EXPECT_EQ(misc[0]->text(), QStringLiteral("Clear Faults"));
    EXPECT_EQ(misc[1]->text(), QStringLiteral("Stop Movement"));
    for (QPushButton *button : view.findChildren<QPushButton *>())
        EXPECT_EQ(button->property("style").toString(), QStringLiteral("primary"));
}

// Each button commands both axes, azimuth first, with zeros for the rest.
TEST_F(MotionTestViewTest, ButtonsSendTheirCommands)
{
    addService<MotionClientService>();
    ASSERT_TRUE(connectAndWait());
    acceptAll();
    MotionTestView view(appData);
    view.show();
    // The boxes get different values, so a mixed-up axis or group would show in the commands. The
    // relative elevation box is left at 0 and still has to be sent.
    spinBoxes(view, "Position")[0]->setValue(45);
    spinBoxes(view, "Position")[1]->setValue(400); // stops at 360
    spinBoxes(view, "Position Relative")[1]->setValue(2.5);
    spinBoxes(view, "Velocity")[0]->setValue(-3);
    spinBoxes(view, "Velocity")[1]->setValue(5);

    struct Case
    {
        QPushButton *button;
        // Stop Movement is listed with zero velocities although the Velocity boxes hold -3 and 5
        // when it is pressed, which shows that it does not read them.
        std::vector<std::string> sent;
    } cases[] = {
        {goButton(view, "Position"), {"absolute Az 360 0 0 0", "absolute El 45 0 0 0"}},
        {goButton(view, "Position Relative"), {"relative Az 2.5 0 0 0", "relative El 0 0 0 0"}},
        {goButton(view, "Velocity"), {"velocity Az 5 0 0", "velocity El -3 0 0"}},
        {buttonNamed<QPushButton>(view, QStringLiteral("Stop Movement")), {"velocity Az 0 0 0", "velocity El 0 0 0"}},
        {buttonNamed<QPushButton>(view, QStringLiteral("Clear Faults")), {"clear faults 1 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        // The reset leaves commands() with the calls of this press alone; the replies are then
        // scripted anew.
        fake.reset();
        acceptAll();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(commands(), c.sent);
    }
}

// A refused azimuth command does not keep the elevation one back; each
// press that was refused is reported once, naming what failed.
TEST_F(MotionTestViewTest, ARefusalIsReportedOnceAndTheSecondCallStillGoes)
{
    addService<MotionClientService>();
    ASSERT_TRUE(connectAndWait());
    MotionTestView view(appData);
    view.show();
    // The refusal travels in the reply's code while the call itself ends with grpc::Status::OK, so
    // the view has to read the reply to notice it. Elevation gets Success, which leaves azimuth as
    // the one failure to report.
    const auto refuseAzimuth = [](auto, StatusReply *reply, Axis axis) {
        reply->set_code(axis == Az ? ErrorNotInLimits : Success);
        reply->set_description(axis == Az ? "beyond the limit" : "");
        return grpc::Status::OK;
    };
    // A handler is needed here because the answer depends on the axis, which a fixed reply cannot
    // express. It refers to the local refuseAzimuth, so it may run only while this test body does.
    fake.onUnary<Motion::MovePositionRequest, StatusReply>(
        movePositionPath, [&](const Motion::MovePositionRequest &request, StatusReply *reply) {
            return refuseAzimuth(request, reply, Axis(request.axis()));
        });
    fake.onUnary<Motion::MoveVelocityRequest, StatusReply>(
        moveVelocityPath, [&](const Motion::MoveVelocityRequest &request, StatusReply *reply) {
            return refuseAzimuth(request, reply, Axis(request.axis()));
        });
    fake.reply(clearFaultsPath, statusReply(ErrorFaultActive, "Fault still active"));

    struct Case
    {
        QPushButton *button;
        std::vector<std::string> sent;
        // Compared as a prefix, so the text may go on after it; the line below is compared whole.
        const char *header;
        const char *line;
    } cases[] = {
        {goButton(view, "Position"), {"absolute Az 0 0 0 0", "absolute El 0 0 0 0"}, "Failed to move to the position.",
         "Azimuth - beyond the limit"},
        {goButton(view, "Position Relative"), {"relative Az 0 0 0 0", "relative El 0 0 0 0"},
         "Failed to move by the step.", "Azimuth - beyond the limit"},
        {goButton(view, "Velocity"), {"velocity Az 0 0 0", "velocity El 0 0 0"}, "Failed to move at the velocity.",
         "Azimuth - beyond the limit"},
        {buttonNamed<QPushButton>(view, QStringLiteral("Stop Movement")), {"velocity Az 0 0 0", "velocity El 0 0 0"},
         "Failed to stop the movement.", "Azimuth - beyond the limit"},
        {buttonNamed<QPushButton>(view, QStringLiteral("Clear Faults")), {"clear faults 1 0"}, "Failed to clear faults.",
         "Clear Faults - Fault still active"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        // The recorded calls pile up over the cases, so the new ones are cut off the end: the
        // second case starts at 2, after the two position commands, and compares entries 2 and 3.
        const size_t before = commands().size();
        const std::vector<ErrorReport> reports =
            closingErrorDialogs([&] { QTest::mouseClick(c.button, Qt::LeftButton); });
        const std::vector<std::string> all = commands();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.sent);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].header.startsWith(QString::fromLatin1(c.header))) << reports[0].header.toStdString();
        EXPECT_EQ(reports[0].lines, QString::fromLatin1(c.line));
    }
}

TEST_F(MotionTestViewTest, WithoutTheMotionServiceNothingHappens)
{
    ASSERT_TRUE(connectAndWait());
    MotionTestView view(appData);
    view.show();
    // A QPointer turns null if an earlier click destroys the button, and the loop then passes over
    // it.
    QList<QPointer<QPushButton>> buttons;
    for (QPushButton *button : view.findChildren<QPushButton *>())
        buttons << button;
    for (const QPointer<QPushButton> &button : buttons)
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(fake.calls().empty());
}
