/*
 * Drives a DesignatesPanel with simulated clicks and keys against a fake controller, and checks
 * the MovePosition requests that result. The fixture scripts the fake's replies, loads two
 * designates into the shared application data and feeds a first status, while the panel already
 * exists. Tests then set the axis modes, choose a row, press Go and compare moves(), which keeps
 * growing through a test. Rows are clicked by their place on screen, so the panel has to be shown
 * before choose() is called.
 */
#include "modalscript.h"
#include "support/clienttest.h"
#include "statusfixture.h"
#include "uitest.h"

#include "rpc/clientchannel.h"
#include "services/designateclientservice.h"
#include "services/motionclientservice.h"
#include "state/designatemodel.h"
#include "ui/designatespanel.h"
#include "widgets/formstate.h"

#include "nv-designate.pb.h"
#include "nv-motion.pb.h"

#include <QDoubleSpinBox>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Motion = Veltrane::Norvastile::Proto::Motion;
namespace Proto = Veltrane::Norvastile::Proto::Designate;

namespace {

// Used both to script the fake's answers and to pick calls out of its record, so script and check
// can't drift apart.
const std::string listPath = ClientTest::path("Designate", "GetDesignates");
const std::string movePath = ClientTest::path("Motion", "MovePosition");

Proto::Designate designate(const char *guid, const char *name, double az, double el)
{
    Proto::Designate des;
    des.set_guid(guid);
    des.set_name(name);
    des.mutable_look()->set_az(az);
    des.mutable_look()->set_el(el);
    return des;
}

class DesignatesPanelTest : public ClientTest
{
protected:
    // The members below are initialized before this body runs, so the panel is built before the
    // services are added and before any status is fed here.
    DesignatesPanelTest()
    {
        addService<MotionClientService>();
        addService<DesignateClientService>();
        connectToFake();
        fake.reply(movePath, statusReply(Success));
        // 800 lies above the azimuth field's maximum of 720 and -50 below the lowest elevation the
        // field shows, -30; the other two coordinates are in range.
        fake.stream(listPath, std::vector<Proto::Designate>{designate("g1", "Tower", 800, 45.5),
                                                             designate("g2", "Mast", 120.25, -50)});
        // The list must be scripted before this call, which fetches it from the fake.
        appData->designateModel()->load();
        feedStatus(appData, [](StatusProto::Status &s) {
            s.mutable_axis(Az)->set_positioncommand(10);
            s.mutable_axis(El)->set_positioncommand(20);
        });
    }

    // Runs before the members are destroyed, so the streams are stopped while the panel still
    // exists.
    ~DesignatesPanelTest() override { appData->channel()->stopAsyncStreams(); }

    void setModes(AxisOpMode az, AxisOpMode el)
    {
        feedStatus(appData, [&](StatusProto::Status &s) {
            s.mutable_axis(Az)->set_modeactive(az);
            s.mutable_axis(El)->set_modeactive(el);
        });
    }

    void choose(int row)
    {
        // The row's rectangle is in viewport coordinates, and item views take their mouse events
        // there, so the click goes to the viewport and not to the list itself.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // "axis position velocity accel decel" of every move so far.
    std::vector<std::string> moves() const
    {
        std::vector<std::string> lines;
        for (const RecordedCall &call : fake.calls()) {
            // The fake records other calls too, such as the one that fetches the designates.
            if (call.method != movePath)
                continue;
            const auto r = call.request<Motion::MovePositionRequest>();
            // The position has three fixed decimals, the rest the shortest form: an absolute
            // azimuth move to 800 with nothing else set reads "0 abs 800.000 0 0 0".
            lines.push_back(std::to_string(r.axis()) + (r.type() == Motion::MovePositionRequest::Absolute ? " abs " : " rel ") +
                            QString::number(r.position(), 'f', 3).toStdString() + " " +
                            QString::number(r.velocity()).toStdString() + " " +
                            QString::number(r.accel()).toStdString() + " " +
                            QString::number(r.decel()).toStdString());
        }
        return lines;
    }

    // Tells the fields apart by their maximum, null if none matches. Exact comparison works
    // because 720 and 210 have exact double values.
    QDoubleSpinBox *spinBox(double maximum) const
    {
        for (QDoubleSpinBox *box : panel.findChildren<QDoubleSpinBox *>()) {
            if (box->maximum() == maximum)
                return box;
        }
        return nullptr;
    }

    // Must stay declared ahead of the three pointers below, whose initializers search it for its
    // children.
    DesignatesPanel panel{appData, false};
    QListView *list = onlyChild<QListView>(&panel);
    QDoubleSpinBox *az = spinBox(720);
    QDoubleSpinBox *el = spinBox(210);
};

} // namespace

TEST_F(DesignatesPanelTest, OnlyManualAxesFillAndMove)
{
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(az->value(), 10);
    EXPECT_EQ(el->value(), 20);

    // The elevation axis is left out of Manual, so its field has to stay closed and keep the
    // command position 20 although the chosen row says 45.5.
    setModes(AOM_Manual, AOM_Track);
    EXPECT_TRUE(az->isEnabled());
    EXPECT_FALSE(el->isEnabled());
    choose(0);
    EXPECT_EQ(az->value(), 720); // 800 shown clamped, and marked
    EXPECT_EQ(az->property("valid"), QVariant(false));
    EXPECT_EQ(el->value(), 20);
    // Go sends the designate's own position, not the field's clamp.
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Go")), Qt::LeftButton);
    EXPECT_EQ(moves(), std::vector<std::string>({"0 abs 800.000 0 0 0"}));

    setModes(AOM_Manual, AOM_Manual);
    choose(1);
    EXPECT_EQ(az->value(), 120.25);
    // An invalid QVariant means the property is no longer set: a value in range removes the mark
    // instead of setting it to true.
    EXPECT_EQ(az->property("valid"), QVariant());
    EXPECT_EQ(el->value(), -30); // -50 shown clamped
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Go")), Qt::LeftButton);
    // The first entry is left from the earlier click. This Go adds azimuth, then elevation, the
    // latter as -50 although the field shows -30.
    EXPECT_EQ(moves(), std::vector<std::string>({"0 abs 800.000 0 0 0", "0 abs 120.250 0 0 0",
                                                 "1 abs -50.000 0 0 0"}));

    // No axis in Manual: nothing to edit, and Go, closed, says why.
    QAbstractButton *go = buttonWithText(&panel, QStringLiteral("Go"));
    for (const auto &[azMode, elMode] : {std::pair{AOM_Standby, AOM_Slave}, std::pair{AOM_Track, AOM_Track}}) {
        setModes(azMode, elMode);
        EXPECT_FALSE(az->isEnabled());
        EXPECT_FALSE(el->isEnabled());
        EXPECT_FALSE(go->isEnabled());
        EXPECT_EQ(go->toolTip(), QStringLiteral("Neither axis is in Manual mode."));
        QTest::mouseClick(go, Qt::LeftButton);
        // Still the three moves from above, so the click on the disabled button sent nothing.
        EXPECT_EQ(moves().size(), 3u);
    }
    // One axis in Manual, here elevation, is enough to open Go and clear its tooltip.
    setModes(AOM_Track, AOM_Manual);
    EXPECT_TRUE(go->isEnabled());
    EXPECT_EQ(go->toolTip(), QString());
}

// A designate the controller gave no azimuth shows none and sends none; the
// next designate chosen fills the field again.
TEST_F(DesignatesPanelTest, ADesignateWithoutAPositionLeavesTheFieldToTheNext)
{
    // Replaces the list scripted by the fixture, which the model has already loaded; hence the
    // second load().
    fake.stream(listPath, std::vector<Proto::Designate>{
                              designate("g1", "Tower", 100, 45),
                              designate("g2", "Lost", std::numeric_limits<double>::quiet_NaN(), 30)});
    appData->designateModel()->load();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    setModes(AOM_Manual, AOM_Manual);

    choose(1);
    EXPECT_EQ(az->text(), FormState::dash());
    EXPECT_EQ(az->toolTip(), FormState::unknownToolTip());
    EXPECT_EQ(el->value(), 30);
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Go")), Qt::LeftButton);
    // Both axes are in Manual, yet only elevation moves, since there is no azimuth to send.
    EXPECT_EQ(moves(), std::vector<std::string>({"1 abs 30.000 0 0 0"}));

    choose(0);
    EXPECT_TRUE(az->isEnabled());
    EXPECT_EQ(az->value(), 100);
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Go")), Qt::LeftButton);
    EXPECT_EQ(moves(), std::vector<std::string>({"1 abs 30.000 0 0 0", "0 abs 100.000 0 0 0", "1 abs 45.000 0 0 0"}));
}

TEST_F(DesignatesPanelTest, ShowingAgainRefillsTheCommandPositions)
{
    setModes(AOM_Manual, AOM_Manual);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Values typed but never sent; showing the panel again has to drop them.
    az->setValue(99);
    el->setValue(88);
    panel.hide();
    // Fed while the panel is hidden, so the new positions can only be seen after the next show().
    // Both lie within the fields' ranges and are not clamped.
    feedStatus(appData, [](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positioncommand(-400);
        s.mutable_axis(El)->set_positioncommand(75.125);
    });
    panel.show();
    EXPECT_EQ(az->value(), -400);
    EXPECT_EQ(el->value(), 75.125);
    EXPECT_EQ(panel.findChildren<QPushButton *>().size(), 1); // no Close button

    // With true as the second argument the panel has a Close button. click() works without showing
    // the panel.
    DesignatesPanel closable(appData, true);
    QSignalSpy closed(&closable, &DesignatesPanel::closePanel);
    buttonWithText(&closable, QStringLiteral("Close"))->click();
    EXPECT_EQ(closed.count(), 1);
}

// A refused move is reported once, naming the axis.
TEST_F(DesignatesPanelTest, ARefusedMoveIsReported)
{
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    setModes(AOM_Manual, AOM_Manual);
    // Takes the place of the success reply from the fixture, for both axes.
    fake.reply(movePath, statusReply(ErrorNotAllowed, "stowed"));
    const ErrorReport report =
        closingErrorDialog([&] { QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Go")), Qt::LeftButton); });
    // The refused azimuth move does not hold back the elevation move; both errors end up in one
    // report, azimuth first.
    EXPECT_EQ(moves().size(), 2u);
    ASSERT_TRUE(report.seen);
    EXPECT_EQ(report.header, QStringLiteral("Failed to move to the position. The following errors occurred: <br>"));
    EXPECT_TRUE(report.lines.startsWith(QStringLiteral("Azimuth - "))) << report.lines.toStdString();
    EXPECT_TRUE(report.lines.contains(QStringLiteral("Elevation - "))) << report.lines.toStdString();
}

// Before the controller's first status the fields show no number and Go,
// disabled, says why; the first status brings its command positions.
TEST_F(DesignatesPanelTest, BeforeTheFirstStatusNoNumberAndGoIsDisabled)
{
    // The fixture has already fed a status, so the model is emptied before a second panel is built
    // on it.
    appData->statusModel()->reset();
    DesignatesPanel early(appData, false);
    early.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&early));
    QAbstractButton *go = buttonWithText(&early, QStringLiteral("Go"));
    ASSERT_TRUE(go);
    for (QDoubleSpinBox *box : early.findChildren<QDoubleSpinBox *>()) {
        EXPECT_FALSE(box->text().contains(QRegularExpression(QStringLiteral("[0-9]")))) << box->text().toStdString();
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_FALSE(go->isEnabled());
    EXPECT_EQ(go->toolTip(), QStringLiteral("No status from the controller yet."));
    // Called directly because a click on the disabled button would not reach it: the handler
    // itself must send nothing.
    early.onGoClicked();
    EXPECT_TRUE(moves().empty());

    feedStatus(appData, [](StatusProto::Status &s) {
        s.mutable_axis(Az)->set_positioncommand(30.5);
        s.mutable_axis(El)->set_positioncommand(40.25);
        s.mutable_axis(Az)->set_modeactive(AOM_Manual);
        s.mutable_axis(El)->set_modeactive(AOM_Manual);
    });
    ASSERT_TRUE(go->isEnabled());
    EXPECT_EQ(go->toolTip(), QString());
    QTest::mouseClick(go, Qt::LeftButton);
    // No designate was chosen, so Go sends the command positions that the status put in the
    // fields.
    EXPECT_EQ(moves(), std::vector<std::string>({"0 abs 30.500 0 0 0", "1 abs 40.250 0 0 0"}));
}

// A digit deleted and typed again over a value the field clamped is the
// operator's value: Go sends what the field shows.
TEST_F(DesignatesPanelTest, RetypingATrailingDigitOfAClampedValueSendsIt)
{
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    setModes(AOM_Manual, AOM_Track);
    choose(0);
    ASSERT_EQ(az->text(), QStringLiteral("720.000")); // 800 given
    az->setFocus();
    // End drops any selection and puts the cursor behind the last digit, so Backspace removes just
    // one: "720.000" becomes "720.00" and then "720.000" again.
    QTest::keyClick(az, Qt::Key_End);
    QTest::keyClick(az, Qt::Key_Backspace);
    QTest::keyClicks(az, QStringLiteral("0"));
    QTest::keyClick(az, Qt::Key_Enter);
    EXPECT_EQ(az->text(), QStringLiteral("720.000"));
    EXPECT_EQ(az->property("valid"), QVariant());
    QTest::mouseClick(buttonWithText(&panel, QStringLiteral("Go")), Qt::LeftButton);
    // The text is the same as before the edit, but 720 is sent and not the designate's 800, as the
    // typing made it the operator's value.
    EXPECT_EQ(moves(), std::vector<std::string>({"0 abs 720.000 0 0 0"}));
}
