/*
 * Checks the status board, StatusView, against the two models that feed it. The tests build
 * protobuf statuses, hand them to StatusModel or DehydratorModel, and read lamps, fault codes and
 * value rows back from the widgets. The lamp tables describe the expected layout and also name the
 * message fields to set, so the same rows drive both the layout test and the flag tests. A value
 * that was never read, or was lost with the link, must look different from one that is off or
 * zero. The last test leaves the view out and checks how the style sheet draws a single lamp.
 */
#include "viewtest.h"

#include "../ui/modalscript.h"

#include "../widgets/theme.h"

#include "rpc/clientchannel.h"
#include "rpc/dehydratorclientservice.h"
#include "services/motionclientservice.h"
#include "state/dehydratormodel.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"
#include "ui/statusview.h"

#include "nv-dehydrator.pb.h"
#include "nv-motion.pb.h"
#include "nv-status.pb.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace StatusProto = Veltrane::Norvastile::Proto::Status;
namespace DehydratorProto = Veltrane::Norvastile::Proto::Dehydrator;
namespace Motion = Veltrane::Norvastile::Proto::Motion;

namespace {

const std::string clearFaultsPath = ClientTest::path("Motion", "ClearFaults");

// A lamp as the board shows it: caption, "type" and the schema field it
// mirrors.
struct Lamp
{
    // The caption must equal the lamp's text to the letter. The type is the property that the
    // style sheet uses to pick a colour. The field is the name in the message schema, looked up at
    // run time by setBool().
    const char *caption;
    const char *type;
    const char *field;
};

// Rows stand in the order of the lamps in the column, since the layout test compares them index by
// index. A lamp added to the board needs its row at the same place here.
const Lamp SystemLamps[] = {
    {"Safety Controller", "passfail", "safetyControllerOkay"},
    {"Feed Controller", "passfail", "feedControllerOkay"},
    {"System Okay", "passfail", "systemOkay"},
    {"Auto Stow Enabled", "pass", "autoStowEnabled"},
    {"EtherCAT Enabled", "passfail", "ethercatEnabled"},
    {"Man On Platform", "fail", "manOnPlatform"},
    {"Run Switch", "passfail", "runSwitch"},
    {"Shorting Plug", "passfail", "shortingPlugInstalled"},
    {"Stow Pin in Holder", "passfail", "stowPinInHolder"},
    {"Servo Box Closed", "passfail", "servoBoxClosed"},
    {"External Interlocks", "passfail", "externalInterlocks"},
    {"Time Syncrhonized", "passfail", "timeSynchronized"},
    {"Time Valid", "passfail", "timeValid"},
};

// Has the same fields in the same order as AzimuthLamps; only the limit captions differ. Tests
// below count on that when they use one table's size or fields for both axes.
const Lamp ElevationLamps[] = {
    {"Servo Okay", "passfail", "servoOkay"},
    {"Servo Ready", "pass", "servoReady"},
    {"Servo Power Enabled", "pass", "servoPowerEnabled"},
    {"Servo Hardware Enabled", "pass", "servoHardwareEnabled"},
    {"Safe Torque", "pass", "safeTorqueOn"},
    {"Soft Down Limit", "warn", "softLimitMin"},
    {"Soft Up Limit", "warn", "softLimitMax"},
    {"Hard Down Limit", "fail", "hardLimitMin"},
    {"Hard Up Limit", "fail", "hardLimitMax"},
};

// The minimum limits read as CCW and the maximum ones as CW, where the elevation column says down
// and up.
const Lamp AzimuthLamps[] = {
    {"Servo Okay", "passfail", "servoOkay"},
    {"Servo Ready", "pass", "servoReady"},
    {"Servo Power Enabled", "pass", "servoPowerEnabled"},
    {"Servo Hardware Enabled", "pass", "servoHardwareEnabled"},
    {"Safe Torque", "pass", "safeTorqueOn"},
    {"Soft CCW Limit", "warn", "softLimitMin"},
    {"Soft CW Limit", "warn", "softLimitMax"},
    {"Hard CCW Limit", "fail", "hardLimitMin"},
    {"Hard CW Limit", "fail", "hardLimitMax"},
};

const Lamp DehydratorLamps[] = {
    {"Connected", "passfail", "connected"},
    {"System Status", "passfail", "system"},
    {"Alarm", "fail", "totalAlarm"},
    {"High Flow Alarm", "fail", "highFlow"},
    {"High Outlet Pressure Alarm", "fail", "highOutletPressure"},
    {"Low Outlet Pressure Alarm", "fail", "lowOutletPressure"},
    {"High Humidity Alarm", "fail", "highHumidity"},
    {"High Temperature Alarm", "fail", "highTemperature"},
    {"High Last Runtime Alarm", "fail", "highLastRuntime"},
    {"Maintenance Required", "fail", "maintRequired"},
    {"Compressor", "pass", "compressor"},
    {"Fan", "pass", "fan"},
    {"Heater", "pass", "heater"},
};

// Sets a field by its schema name, so a test can loop over a lamp table. A wrong name stops here
// and is printed, but the ASSERT leaves only this helper. The field must be a single bool, as
// protobuf treats SetBool on another kind as a fatal error.
void setBool(google::protobuf::Message &message, const char *field, bool value)
{
    const google::protobuf::FieldDescriptor *descriptor = message.GetDescriptor()->FindFieldByName(field);
    ASSERT_NE(descriptor, nullptr) << field;
    message.GetReflection()->SetBool(&message, descriptor, value);
}

// The model's default: two axis entries, everything off.
StatusProto::Status quietStatus()
{
    StatusProto::Status status;
    // Azimuth is entry 0 and elevation entry 1. The tests address the axes by these positions,
    // although the board shows elevation to the left of azimuth.
    status.add_axis()->set_axis(Az);
    status.add_axis()->set_axis(El);
    return status;
}

// A missing group gives an empty list, so the caller's count check fails instead of a null pointer
// being followed.
QList<QCheckBox *> lampsOf(StatusView &view, const char *group)
{
    QGroupBox *box = groupBox(view, QString::fromLatin1(group));
    return box ? widgetsIn<QCheckBox>(box->layout()) : QList<QCheckBox *>();
}

// Lists the lamps column by column, left to right. Expected lists that span several columns must
// follow this order.
QList<QCheckBox *> allLamps(StatusView &view)
{
    QList<QCheckBox *> lamps;
    for (const char *group : {"System", "Elevation", "Azimuth", "Dehydrator"})
        lamps << lampsOf(view, group);
    return lamps;
}

// The fault-code label of a column: the label after "Fault Codes:".
QLabel *faultCodes(StatusView &view, const char *group)
{
    const QList<QLabel *> labels = widgetsIn<QLabel>(groupBox(view, QString::fromLatin1(group))->layout());
    // Stops one short of the end, because the label wanted is the one after the match. A caption
    // with nothing behind it gives null.
    for (int i = 0; i + 1 < labels.size(); ++i) {
        if (labels[i]->text() == QLatin1String("Fault Codes:"))
            return labels[i + 1];
    }
    return nullptr;
}

// Caption, value and unit of a dehydrator value row.
QStringList valueRow(StatusView &view, int row)
{
    // Reads by grid position and not by caption, so a row that moved shows up as a difference. The
    // row numbers count from the top of the whole group, lamps included.
    auto *grid = qobject_cast<QGridLayout *>(groupBox(view, QStringLiteral("Dehydrator"))->layout());
    QStringList cells;
    for (int column = 0; column < 3; ++column) {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
        cells << (label ? label->text() : QStringLiteral("<none>"));
    }
    return cells;
}

// A read-out's text for no value.
const QString dash = QStringLiteral("--.--");

// How many of lamps are drawn blank, their source unknown.
int blankLamps(const QList<QCheckBox *> &lamps)
{
    // Counts the lamps whose "valid" property is false, the same property that gives a lamp its
    // blank look in the style sheet. An unchecked lamp alone does not count: off and unknown are
    // separate states.
    int blank = 0;
    for (QCheckBox *lamp : lamps)
        blank += lamp->property("valid") == QVariant(false) ? 1 : 0;
    return blank;
}

class StatusViewTest : public ClientTest
{
protected:
    // Both services are added here, before a test body can connect or start the streams.
    StatusViewTest()
    {
        // The dehydrator model follows the streams only with its service.
        addService<DehydratorClientService>();
        addService<MotionClientService>();
    }

    StatusModel &statusModel() { return *appData->statusModel(); }
    DehydratorModel &dehydratorModel() { return *appData->dehydratorModel(); }
};

} // namespace

TEST_F(StatusViewTest, ColumnsCaptionsAndTypes)
{
    StatusView view(appData);
    // The arrays differ in length and decay to pointers, so each column carries its own count.
    struct Column
    {
        const char *group;
        const Lamp *lamps;
        size_t count;
    } columns[] = {
        {"System", SystemLamps, std::size(SystemLamps)},
        {"Elevation", ElevationLamps, std::size(ElevationLamps)},
        {"Azimuth", AzimuthLamps, std::size(AzimuthLamps)},
        {"Dehydrator", DehydratorLamps, std::size(DehydratorLamps)},
    };
    // Four group boxes, left to right.
    auto *row = view.layout()->itemAt(0)->layout();
    ASSERT_NE(row, nullptr);
    QStringList titles;
    for (QGroupBox *box : widgetsIn<QGroupBox>(row))
        titles << box->title();
    EXPECT_EQ(titles, (QStringList{"System", "Elevation", "Azimuth", "Dehydrator"}));

    for (const Column &column : columns) {
        SCOPED_TRACE(column.group);
        const QList<QCheckBox *> lamps = lampsOf(view, column.group);
        // Fatal, since the loop below indexes the widgets by the table's count.
        ASSERT_EQ(size_t(lamps.size()), column.count);
        for (size_t i = 0; i < column.count; ++i) {
            SCOPED_TRACE(column.lamps[i].caption);
            EXPECT_EQ(lamps[int(i)]->text(), QString::fromLatin1(column.lamps[i].caption));
            EXPECT_EQ(lamps[int(i)]->property("type").toString(), QString::fromLatin1(column.lamps[i].type));
            EXPECT_EQ(lamps[int(i)]->property("style").toString(), QStringLiteral("indicator"));
            // Lamps only display: disabled, they cannot be toggled by a click.
            EXPECT_FALSE(lamps[int(i)]->isEnabled());
            EXPECT_FALSE(lamps[int(i)]->isChecked());
        }
    }

    auto *clear = buttonNamed<QPushButton>(view, QStringLiteral("Clear Faults"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->property("style").toString(), QStringLiteral("primary"));
    // Nothing read yet: dashes and blank lamps, no default values.
    EXPECT_EQ(faultCodes(view, "Elevation")->text(), dash);
    EXPECT_EQ(faultCodes(view, "Azimuth")->text(), dash);
    EXPECT_EQ(valueRow(view, 14), (QStringList{"Tank Pressure:", dash, "PSI"}));
    EXPECT_EQ(valueRow(view, 15), (QStringList{"Outlet Pressure:", dash, "PSI"}));
    EXPECT_EQ(valueRow(view, 16), (QStringList{"Flow Rate:", dash, "SCFD"}));
    EXPECT_EQ(valueRow(view, 17), (QStringList{"Temperature:", dash, QString::fromUtf8("\u00b0F")}));
    EXPECT_EQ(valueRow(view, 18), (QStringList{"Humidity:", dash, "%"}));
    // All lamps are unchecked at this point, which alone could be taken for everything being off.
    // Blank says that nothing has been read.
    EXPECT_EQ(blankLamps(allLamps(view)), allLamps(view).size());
}

// Each flag lights its own lamp and no other; an axis flag lights only its
// axis's column.
TEST_F(StatusViewTest, EachFlagLightsItsLamp)
{
    StatusView view(appData);
    // Fetched once for the whole test: the statuses have to update these widgets in place.
    const QList<QCheckBox *> lamps = allLamps(view);

    for (const Lamp &lamp : SystemLamps) {
        SCOPED_TRACE(lamp.caption);
        // Starts again from a quiet status each time, so exactly one flag is set in what the model
        // receives.
        StatusProto::Status status = quietStatus();
        setBool(status, lamp.field, true);
        statusModel().onStatus(status);
        // Compares the whole list of lit captions, so a second lamp wired to the same field would
        // fail as well.
        EXPECT_EQ(checkedTexts(lamps), QStringList{QString::fromLatin1(lamp.caption)});
        // Returning to quiet proves that the lamp also goes out, and clears the board for the next
        // row.
        statusModel().onStatus(quietStatus());
        EXPECT_EQ(checkedTexts(lamps), QStringList());
    }

    struct Axis
    {
        // The axis's position in the status message, not its place on the board: 1 for elevation,
        // 0 for azimuth.
        int entry;
        const char *group;
        const Lamp *lamps;
    } axes[] = {{1, "Elevation", ElevationLamps}, {0, "Azimuth", AzimuthLamps}};
    for (const Axis &axis : axes) {
        const QList<QCheckBox *> column = lampsOf(view, axis.group);
        // The elevation table's size serves both axes, which holds because the two tables are
        // equally long.
        for (size_t i = 0; i < std::size(ElevationLamps); ++i) {
            const Lamp &lamp = axis.lamps[i];
            SCOPED_TRACE(testing::Message() << axis.group << " " << lamp.caption);
            StatusProto::Status status = quietStatus();
            setBool(*status.mutable_axis(axis.entry), lamp.field, true);
            statusModel().onStatus(status);
            EXPECT_EQ(checkedTexts(lamps), QStringList{QString::fromLatin1(lamp.caption)});
            // Captions such as "Servo Okay" stand in both axis columns, so the text alone cannot
            // tell which one is lit. The lamp's place in its own column can.
            EXPECT_TRUE(column[int(i)]->isChecked());
            statusModel().onStatus(quietStatus());
            EXPECT_EQ(checkedTexts(lamps), QStringList());
        }
    }

    for (const Lamp &lamp : DehydratorLamps) {
        SCOPED_TRACE(lamp.caption);
        DehydratorProto::Status status;
        setBool(status, lamp.field, true);
        dehydratorModel().onStatus(status);
        EXPECT_EQ(checkedTexts(lamps), QStringList{QString::fromLatin1(lamp.caption)});
        // A default-built status has every flag false, which turns the lamp off again.
        dehydratorModel().onStatus(DehydratorProto::Status());
        EXPECT_EQ(checkedTexts(lamps), QStringList());
    }
}

TEST_F(StatusViewTest, FaultCodesPerAxis)
{
    StatusView view(appData);
    QLabel *elevation = faultCodes(view, "Elevation");
    QLabel *azimuth = faultCodes(view, "Azimuth");
    ASSERT_NE(elevation, nullptr);
    ASSERT_NE(azimuth, nullptr);
    EXPECT_TRUE(elevation->wordWrap());

    StatusProto::Status status = quietStatus();
    // One code comes twice. The label must list the codes as received, neither sorted nor merged:
    // "3, 17, 3".
    for (int code : {3, 17, 3})
        status.mutable_axis(1)->add_faultcodes(code);
    statusModel().onStatus(status);
    EXPECT_EQ(elevation->text(), QStringLiteral("3, 17, 3"));
    // A status without codes reads "None"; the dashes are kept for an axis that has not been read.
    EXPECT_EQ(azimuth->text(), QStringLiteral("None"));

    // Added to the same message, which still holds the elevation codes, so the push changes
    // azimuth only.
    status.mutable_axis(0)->add_faultcodes(42);
    statusModel().onStatus(status);
    EXPECT_EQ(azimuth->text(), QStringLiteral("42"));

    // A change for both axes at once names no column.
    emit statusModel().faultCodesChanged(AllAxes, QVector<int>{9});
    // Had the view taken AllAxes as meaning each column, both labels would now read "9".
    EXPECT_EQ(elevation->text(), QStringLiteral("3, 17, 3"));
    EXPECT_EQ(azimuth->text(), QStringLiteral("42"));

    statusModel().onStatus(quietStatus());
    EXPECT_EQ(elevation->text(), QStringLiteral("None"));
    EXPECT_EQ(azimuth->text(), QStringLiteral("None"));
}

TEST_F(StatusViewTest, DehydratorValuesWithOneDecimal)
{
    StatusView view(appData);
    statusModel().onStatus(quietStatus());
    DehydratorProto::Status status;
    // One decimal, rounded: 14.66 becomes 14.7, 71.26 becomes 71.3 and 4.04 becomes 4.0, keeping
    // its zero. The negative pressure keeps its sign.
    status.set_tankpressure(14.66);
    status.set_outletpressure(-1.5);
    // As a double, 123.45 lies slightly above the written value, so it rounds to 123.5. In single
    // precision it would be about 123.449997 and show 123.4, so this row also notices a loss of
    // precision on the way.
    status.set_flow(123.45);
    status.set_temperature(71.26);
    status.set_humidity(4.04);
    dehydratorModel().onStatus(status);
    EXPECT_EQ(valueRow(view, 14), (QStringList{"Tank Pressure:", "14.7", "PSI"}));
    EXPECT_EQ(valueRow(view, 15), (QStringList{"Outlet Pressure:", "-1.5", "PSI"}));
    EXPECT_EQ(valueRow(view, 16), (QStringList{"Flow Rate:", "123.5", "SCFD"}));
    EXPECT_EQ(valueRow(view, 17), (QStringList{"Temperature:", "71.3", QString::fromUtf8("\u00b0F")}));
    EXPECT_EQ(valueRow(view, 18), (QStringList{"Humidity:", "4.0", "%"}));
}

// A board opened on a running controller shows its state at once.
TEST_F(StatusViewTest, StartsFromTheModelsCurrentValues)
{
    StatusProto::Status status = quietStatus();
    status.set_safetycontrollerokay(true);
    // Entry 0 is azimuth, where the upper soft limit is captioned "Soft CW Limit". In the
    // elevation column the same field would light "Soft Up Limit".
    status.mutable_axis(0)->set_softlimitmax(true);
    status.mutable_axis(1)->add_faultcodes(5);
    // Delivered before any view exists, so the board cannot learn of it from a signal and has to
    // read the model when it is built.
    statusModel().onStatus(status);
    DehydratorProto::Status dehydrator;
    dehydrator.set_fan(true);
    dehydrator.set_humidity(12.34);
    dehydratorModel().onStatus(dehydrator);

    StatusView view(appData);
    // The lit lamps come from three columns and are listed in board order: System, Azimuth,
    // Dehydrator.
    EXPECT_EQ(checkedTexts(allLamps(view)), (QStringList{"Safety Controller", "Soft CW Limit", "Fan"}));
    EXPECT_EQ(checkedTexts(lampsOf(view, "Azimuth")), QStringList{"Soft CW Limit"});
    EXPECT_EQ(faultCodes(view, "Elevation")->text(), QStringLiteral("5"));
    EXPECT_EQ(faultCodes(view, "Azimuth")->text(), QStringLiteral("None"));
    EXPECT_EQ(valueRow(view, 18)[1], QStringLiteral("12.3"));
}

TEST_F(StatusViewTest, StreamsStoppedTurnEverythingOff)
{
    StatusView view(appData);
    StatusProto::Status status = quietStatus();
    // Lights everything first, so that each lamp has something to lose when the streams stop.
    for (const Lamp &lamp : SystemLamps)
        setBool(status, lamp.field, true);
    for (int axis = 0; axis < 2; ++axis) {
        // The azimuth table names the fields for both axes, as the elevation table has the same
        // ones.
        for (const Lamp &lamp : AzimuthLamps)
            setBool(*status.mutable_axis(axis), lamp.field, true);
        status.mutable_axis(axis)->add_faultcodes(7);
    }
    statusModel().onStatus(status);
    DehydratorProto::Status dehydrator;
    for (const Lamp &lamp : DehydratorLamps)
        setBool(dehydrator, lamp.field, true);
    dehydrator.set_tankpressure(30);
    dehydrator.set_temperature(80);
    dehydratorModel().onStatus(dehydrator);
    const QList<QCheckBox *> lamps = allLamps(view);
    // Fatal: if a lamp were dark already, finding it dark after the stop would prove nothing.
    ASSERT_EQ(checkedTexts(lamps).size(), lamps.size());

    EXPECT_EQ(blankLamps(lamps), 0);

    // The link gone, nothing is known: blank lamps and dashes.
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(checkedTexts(lamps), QStringList());
    // Unchecked is not enough here. An unchecked "passfail" lamp is drawn red and would report a
    // failure that nobody measured.
    EXPECT_EQ(blankLamps(lamps), lamps.size());
    EXPECT_EQ(faultCodes(view, "Elevation")->text(), dash);
    EXPECT_EQ(faultCodes(view, "Azimuth")->text(), dash);
    // Rows 14 to 18 are the five dehydrator values, from tank pressure to humidity.
    for (int row = 14; row <= 18; ++row)
        EXPECT_EQ(valueRow(view, row)[1], dash) << row;
}

// A failed read of the dehydrator shows no values and says why; the
// controller's first status shows them, zeros included.
TEST_F(StatusViewTest, AFailedDehydratorReadShowsNothingUntilAStatusComes)
{
    const std::string streamPath = path("Dehydrator", "GetStatus");
    // Two separate calls are scripted: this stream, which stays open for later pushes, and the
    // one-time read below, which fails. The failed read must not keep the stream's values from
    // arriving.
    fake.eventStream(streamPath);
    fake.fail(path("Dehydrator", "GetCurrentStatus"), grpc::StatusCode::UNAVAILABLE, "no dehydrator");
    ASSERT_TRUE(connectAndWait());
    StatusView view(appData);
    // The fake has been scripted and the view exists by now, so the view sees the failed read
    // happen and does not merely find its result.
    appData->channel()->startAsyncStreams();
    // The board shows what the controller reports while its status comes.
    statusModel().onStatus(quietStatus());
    // Only the dehydrator column is checked, because the controller's own status has just arrived
    // and gave the other columns their values.
    const QList<QCheckBox *> lamps = lampsOf(view, "Dehydrator");
    EXPECT_EQ(blankLamps(lamps), lamps.size());
    for (int row = 14; row <= 18; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(valueRow(view, row)[1], dash);
        auto *grid = qobject_cast<QGridLayout *>(groupBox(view, QStringLiteral("Dehydrator"))->layout());
        // The tool tip passes on the error text of the failed call, so the operator can see why
        // the dashes are there.
        EXPECT_EQ(grid->itemAtPosition(row, 1)->widget()->toolTip(),
                  QStringLiteral("Could not be read: no dehydrator"));
    }
    EXPECT_EQ(lamps[0]->toolTip(), QStringLiteral("Could not be read: no dehydrator"));

    // The stream opens asynchronously, so the push waits until the fake sees it open.
    ASSERT_TRUE(fake.waitForOpenStreams(streamPath, 1));
    DehydratorProto::Status status;
    status.set_fan(true);
    status.set_humidity(4.04);
    fake.push(streamPath, status);
    // The pushed status also arrives asynchronously. Waiting for humidity to read 4.0 marks its
    // arrival, and the checks below rely on that.
    ASSERT_TRUE(waitUntil([&] { return valueRow(view, 18)[1] == QStringLiteral("4.0"); }));
    // Tank pressure was not set in the message and so reads as 0. It must show as "0.0" and not as
    // dashes, because a status has now been received.
    EXPECT_EQ(valueRow(view, 14)[1], QStringLiteral("0.0"));
    EXPECT_EQ(blankLamps(lamps), 0);
    EXPECT_EQ(checkedTexts(lamps), QStringList{"Fan"});
    // The reason for the failure has to go once values are there.
    EXPECT_TRUE(lamps[0]->toolTip().isEmpty());
    // Ends the open stream before the view and the fixture are destroyed.
    appData->channel()->stopAsyncStreams();
}

TEST_F(StatusViewTest, ClearFaultsAsksTheControllerAndReportsARefusalOnce)
{
    ASSERT_TRUE(connectAndWait());
    StatusView view(appData);
    view.show();
    auto *clear = buttonNamed<QPushButton>(view, QStringLiteral("Clear Faults"));

    fake.reply(clearFaultsPath, statusReply(Success));
    // Collects however many dialogs appear, none included, so the same helper can prove both
    // silence and a single report.
    std::vector<ErrorReport> reports = closingErrorDialogs([&] { QTest::mouseClick(clear, Qt::LeftButton); });
    ASSERT_EQ(fake.callCount(clearFaultsPath), 1);
    EXPECT_EQ(fake.lastCall(clearFaultsPath)->requests.size(), 1u);
    // The request is kept in serialized form. A message with no field set serializes to an empty
    // string, so the call carries no arguments.
    EXPECT_EQ(fake.lastCall(clearFaultsPath)->requests[0], std::string());
    EXPECT_TRUE(reports.empty());

    // Refused: reported once; the lamps wait for the controller's status.
    fake.reply(clearFaultsPath, statusReply(ErrorFaultActive, "Fault still active"));
    reports = closingErrorDialogs([&] { QTest::mouseClick(clear, Qt::LeftButton); });
    // The count runs on from the accepted click: two clicks, two calls, and no retry after the
    // refusal.
    EXPECT_EQ(fake.callCount(clearFaultsPath), 2);
    // Exactly one report, and fatal because the next lines read the first entry.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].header, QStringLiteral("Failed to clear faults. The following errors occurred: <br>"));
    EXPECT_EQ(reports[0].lines, QStringLiteral("Clear Faults - Fault still active"));
}

// The theme colours a lamp's square by its type and state.
TEST_F(StatusViewTest, IndicatorLookOfEachType)
{
    // Checked and unchecked looks of each type. Only "passfail" has a colour for its unchecked
    // state, red; the other types go grey when off.
    struct Case
    {
        const char *type;
        bool checked;
        QColor color;
    } cases[] = {
        {"passfail", true, QColor(0x00, 0xCC, 0x00)}, {"passfail", false, QColor(0xCC, 0x00, 0x00)},
        {"pass", true, QColor(0x00, 0xCC, 0x00)},     {"pass", false, QColor(0xEE, 0xEE, 0xEE)},
        {"fail", true, QColor(0xCC, 0x00, 0x00)},     {"fail", false, QColor(0xEE, 0xEE, 0xEE)},
        {"warn", true, QColor(0xe2, 0xe2, 0x00)},     {"warn", false, QColor(0xEE, 0xEE, 0xEE)},
    };
    QWidget host;
    // Set on the parent: the lamp takes the style sheet from there, as a child widget does.
    host.setStyleSheet(standardStyleSheet());
    auto *lamp = new QCheckBox(QStringLiteral("Lamp"), &host);
    lamp->setProperty("style", QStringLiteral("indicator"));
    // Disabled like the lamps on the board, so the rules for that state are the ones tested.
    lamp->setEnabled(false);
    host.resize(120, 30);
    host.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.checked);
        lamp->setProperty("type", QString::fromLatin1(c.type));
        lamp->setChecked(c.checked);
        // Qt does not work out style sheet rules again when a dynamic property changes. Without
        // unpolish and polish the lamp would keep the colours of the previous type.
        lamp->style()->unpolish(lamp);
        lamp->style()->polish(lamp);
        lamp->adjustSize();
        QStyleOptionButton option;
        option.initFrom(lamp);
        // Asks the style where it draws the square, instead of assuming a position beside the
        // text.
        const QRect square = lamp->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, lamp);
        EXPECT_EQ(square.size(), QSize(14, 14)); // 12 px and the 1 px border
        const QImage image = lamp->grab().toImage();
        // The centre pixel samples the fill and the top left corner the border. The rectangle is
        // in widget coordinates, which match the image's pixels at a device pixel ratio of 1.
        EXPECT_EQ(image.pixelColor(square.center()), c.color);
        EXPECT_EQ(image.pixelColor(square.topLeft()), QColor(Qt::black));
    }

    // A lamp of unknown state: blank, whatever its type says.
    lamp->setProperty("type", QStringLiteral("passfail"));
    // An unchecked "passfail" lamp would be red. White in the centre shows that the rule for
    // "valid" wins over the one for the type.
    lamp->setProperty("valid", false);
    lamp->setChecked(false);
    lamp->style()->unpolish(lamp);
    lamp->style()->polish(lamp);
    QStyleOptionButton option;
    option.initFrom(lamp);
    const QRect square = lamp->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, lamp);
    const QImage image = lamp->grab().toImage();
    EXPECT_EQ(image.pixelColor(square.center()), QColor(Qt::white));
    // The border turns grey too, so an unknown lamp differs from a known one in its frame as well
    // as in its fill.
    EXPECT_EQ(image.pixelColor(square.topLeft()), QColor(0x99, 0x99, 0x99));
}
