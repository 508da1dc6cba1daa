/*
 * Builds ScopeView widgets on the model held by appData and checks that form, plot, model and
 * controller calls agree. A test acts on one side, by a widget or by a model handler standing in
 * for the controller's streams, and then reads the other side. Views built in the same test share
 * one ScopeModel, so what one view changes must appear in the next. Tests that expect calls to
 * leave the client add ScopeClientService, connect, and script the fake's replies before anything
 * asks for them. The plot is refreshed by hand through the view's timer slot instead of by
 * waiting.
 */
#include "viewtest.h"

#include "../ui/modalscript.h"

#include "services/scopeclientservice.h"
#include "state/scopemodel.h"
#include "support/clienttest.h"
#include "support/windows.h"
#include "ui/scopeview.h"
#include "widgets/colorbutton.h"

#include "nv-scope.pb.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMetaObject>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Scope = Veltrane::Norvastile::Proto::Scope;

namespace {

// Each path serves twice: to script what the fake answers and to count or read the calls that
// reached it.
const std::string channelsPath = ClientTest::path("Scope", "GetChannels");
const std::string activePath = ClientTest::path("Scope", "GetActiveChannel");
const std::string setActivePath = ClientTest::path("Scope", "SetActiveChannel");
const std::string runningPath = ClientTest::path("Scope", "IsRunning");
const std::string startPath = ClientTest::path("Scope", "Start");
const std::string stopPath = ClientTest::path("Scope", "Stop");

// The index is the trace number throughout: it picks the group box by title, the entry in
// Defaults, the graph in the plot and the offset added to the model's per-trace columns.
// Reordering one table alone would break the lookups.
const char *const Titles[] = {"Strobe 1", "Strobe 2", "AM", "AGC", "DQM"};
const QColor Defaults[] = {QColor(255, 0, 255), QColor(245, 182, 66), QColor(0, 255, 0), QColor(0, 0, 255),
                           QColor(255, 0, 0)};

// Finds the first plot below the view, whatever its object name. The result is null if there is
// none.
QCustomPlot *plotOf(ScopeView &view)
{
    return view.findChild<QCustomPlot *>();
}

// The controls of trace i: enable, colour, scale and offset.
struct TraceControls
{
    // All four stay null when the trace's group box is not found, so a test has to check before it
    // dereferences.
    QCheckBox *enable = nullptr;
    ColorButton *color = nullptr;
    QDoubleSpinBox *scale = nullptr;
    QDoubleSpinBox *offset = nullptr;
};

// Looks the trace up by its box title. The two spin boxes are told apart only by their order in
// the layout, scale first and offset second. With any other number of spin boxes both stay null,
// so asserting on scale covers offset too.
TraceControls trace(ScopeView &view, int i)
{
    TraceControls controls;
    QGroupBox *box = groupBox(view, QString::fromLatin1(Titles[i]));
    if (!box)
        return controls;
    controls.enable = box->findChild<QCheckBox *>();
    controls.color = box->findChild<ColorButton *>();
    const QList<QDoubleSpinBox *> boxes = widgetsIn<QDoubleSpinBox>(box->layout());
    if (boxes.size() == 2) {
        controls.scale = boxes[0];
        controls.offset = boxes[1];
    }
    return controls;
}

// The combo boxes of the "General" group in layout order. The two helpers below rely on that
// order: the channel selector at 0, the time range at 1.
QList<QComboBox *> combos(ScopeView &view)
{
    return widgetsIn<QComboBox>(groupBox(view, QStringLiteral("General"))->layout());
}

QComboBox *channelBox(ScopeView &view)
{
    // value() returns a null pointer when the list is too short, where operator[] would be out of
    // bounds.
    return combos(view).value(0);
}

QComboBox *timeRangeBox(ScopeView &view)
{
    return combos(view).value(1);
}

// Runs one plot refresh at once instead of waiting for the timer. The slot is found by its name at
// run time, so renaming it still compiles and fails only here. The ASSERT leaves just this helper;
// the calling test goes on.
void tick(ScopeView &view)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "onPlotTimeout"));
}

// Gives the tests short access to the shared model. Its values sit in a single row, one column per
// setting, which is why the cell helpers take only a column.
class ScopeViewTest : public ClientTest
{
protected:
    ScopeModel &model() { return *appData->scopeModel(); }

    QVariant cell(int column) { return model().data(model().index(0, column)); }
    void setCell(int column, const QVariant &value) { model().setData(model().index(0, column), value); }

    // A block of samples for trace 0: Time Max becomes count / 125000 s.
    void block(int count) { model().onChannelData(0, QVector<double>(count, 0.5)); }

    // The controller's channels "Ch 0", "Ch 1", "Ch 2", channel 1 active,
    // loaded into the model as when the streams start.
    void loadChannels(int active = 1)
    {
        // Ids and positions coincide here: id 0 is the first entry, id 2 the third. An expected
        // index in the tests can therefore be read as a channel id as well.
        std::vector<Scope::GetChannelsReply> channels;
        for (int id = 0; id < 3; ++id) {
            Scope::GetChannelsReply reply;
            reply.set_id(id);
            reply.set_name("Ch " + std::to_string(id));
            channels.push_back(reply);
        }
        fake.stream(channelsPath, channels);
        Scope::GetActiveChannelReply current;
        current.set_id(active);
        current.set_name("Ch " + std::to_string(active));
        fake.reply(activePath, current);
        // A reply with no field set. Tests that want another answer must script it after this
        // helper has run, since it replaces the scripted one.
        fake.reply(runningPath, Scope::IsRunningReply());
        // Comes last because loading asks for the three answers scripted above.
        model().load();
    }
};

} // namespace

TEST_F(ScopeViewTest, FormAndDefaults)
{
    // No service is added and nothing is connected: the form has to come up complete from the
    // model's defaults alone.
    ScopeView view(appData);
    QComboBox *range = timeRangeBox(view);
    ASSERT_NE(range, nullptr);
    // The padding spaces are part of the item texts. Tests that choose a range by text must write
    // " 10 ms" with its leading space to find the item.
    const QStringList rangeTexts{"AUTO", " 10 ms", "  5 ms", "  2 ms", "  1 ms", "500 us", "200 us", "100 us",
                                 " 50 us"};
    // Spans in seconds, in step with rangeTexts: " 10 ms" carries 0.01 and "500 us" carries
    // 0.0005. The 0 of the first entry stands for "AUTO".
    const double spans[] = {0, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001, 0.00005};
    // Fatal on a mismatch, because the loop indexes both tables by the combo box's own count.
    ASSERT_EQ(range->count(), rangeTexts.size());
    for (int i = 0; i < range->count(); ++i) {
        EXPECT_EQ(range->itemText(i), rangeTexts[i]);
        EXPECT_EQ(range->itemData(i).toDouble(), spans[i]);
    }
    EXPECT_EQ(range->currentIndex(), 0);

    QCustomPlot *plot = plotOf(view);
    ASSERT_EQ(plot->graphCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(Titles[i]);
        const TraceControls controls = trace(view, i);
        ASSERT_NE(controls.enable, nullptr);
        ASSERT_NE(controls.scale, nullptr);
        EXPECT_TRUE(controls.enable->isChecked());
        EXPECT_EQ(controls.enable->text(), QString());
        EXPECT_EQ(controls.scale->value(), 1);
        EXPECT_EQ(controls.scale->minimum(), -100);
        EXPECT_EQ(controls.scale->maximum(), 100);
        EXPECT_EQ(controls.scale->singleStep(), 0.1);
        EXPECT_EQ(controls.offset->value(), 0);
        EXPECT_EQ(controls.color->color(), Defaults[i]);
        EXPECT_EQ(plot->graph(i)->pen().color(), Defaults[i]);
        // Compares the addresses of the containers, not their contents. The graph has to plot the
        // model's own data, so new samples need no copying into each view.
        EXPECT_EQ(plot->graph(i)->data().data(), model().traceData(i).data());
        EXPECT_TRUE(plot->graph(i)->visible());
    }
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("X"));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("Y"));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-5, 5));
    EXPECT_EQ(plot->xAxis2->tickLabelColor(), QColor(Qt::white));
}

// The time axis: the chosen range, or the latest block's length under
// "AUTO", never below 50 us and never past the data.
TEST_F(ScopeViewTest, TimeAxisRange)
{
    ScopeView view(appData);
    // The view has to be visible, since a tick on a hidden view changes nothing, as the end of
    // this test shows.
    view.show();
    QCustomPlot *plot = plotOf(view);
    // At 125000 samples a second, 12500 samples last 0.1 s and "AUTO" shows them all. 500 samples
    // last 0.004 s, less than the chosen 10 ms, so the axis ends at 0.004. 62500 samples last 0.5
    // s, so the chosen 0.01 s holds. An empty block would give 0 and is raised to 5e-5. The cases
    // run in order on one view: the first must come before any block has arrived.
    struct Case
    {
        const char *range;
        int samples; // -1: no block yet
        double upper;
    } cases[] = {
        {"AUTO", -1, 1.0},      {"AUTO", 12500, 0.1},   {"AUTO", 0, 5e-5},
        {" 10 ms", 500, 0.004}, {" 10 ms", 62500, 0.01}, {" 50 us", 62500, 5e-5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.samples);
        // Selects the item with exactly this text; a text that is not in the list would leave the
        // previous case's range in place.
        timeRangeBox(view)->setCurrentText(QString::fromLatin1(c.range));
        if (c.samples >= 0)
            block(c.samples);
        tick(view);
        EXPECT_EQ(plot->xAxis->range().lower, 0);
        EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, c.upper);
    }
    // The choice went into the shared model.
    EXPECT_EQ(cell(ScopeModel::TimeSpanColumn).toDouble(), 0.00005);

    // A hidden view leaves the plot alone.
    view.hide();
    // The last block lasted 0.5 s, so a refresh under "AUTO" would move the upper end to 0.5. That
    // it stays at 5e-5 shows that the hidden view skipped the tick.
    timeRangeBox(view)->setCurrentText(QStringLiteral("AUTO"));
    tick(view);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 5e-5);
}

TEST_F(ScopeViewTest, StartAndStopFollowRunning)
{
    // The service is added before connecting, and the replies are scripted before the first click.
    addService<ScopeClientService>();
    ASSERT_TRUE(connectAndWait());
    fake.reply(startPath, statusReply(Success));
    fake.reply(stopPath, statusReply(Success));
    ScopeView view(appData);
    view.show();
    auto *start = buttonNamed<QPushButton>(view, QStringLiteral("Start"));
    auto *stop = buttonNamed<QPushButton>(view, QStringLiteral("Stop"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(start->property("style").toString(), QStringLiteral("primary"));

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(startPath), 1);
    // The buttons wait for the model.
    EXPECT_TRUE(start->isEnabled());
    // The accepted Start did not switch the buttons. Only this report, which the test delivers in
    // the controller's place, does.
    model().onRunningChanged(true);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(fake.callCount(stopPath), 1);
    model().onRunningChanged(false);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    // A view built while the scope runs starts with Stop.
    model().onRunningChanged(true);
    // This view gets no change signal after it is built, so it must read the running state while
    // it is being constructed.
    ScopeView other(appData);
    EXPECT_FALSE(buttonNamed<QPushButton>(other, QStringLiteral("Start"))->isEnabled());
    EXPECT_TRUE(buttonNamed<QPushButton>(other, QStringLiteral("Stop"))->isEnabled());
}

TEST_F(ScopeViewTest, ColoursAreStoredPerTrace)
{
    {
        // The entries must be written before the first view is built, because a view takes its
        // stored colours at construction.
        QSettings settings;
        settings.setValue(QStringLiteral("Client/scope/trace/3/color"), QColor(10, 20, 30));
        settings.setValue(QStringLiteral("Client/scope/trace/4/color"), QStringLiteral("no colour"));
    }
    ScopeView first(appData);
    EXPECT_EQ(trace(first, 3).color->color(), QColor(10, 20, 30));
    EXPECT_EQ(plotOf(first)->graph(3)->pen().color(), QColor(10, 20, 30));
    // A stored text that names no colour gives an invalid colour, not the trace's default. Trace
    // 0, which has no entry at all, does get its default.
    EXPECT_FALSE(trace(first, 4).color->color().isValid());
    EXPECT_EQ(trace(first, 0).color->color(), Defaults[0]);

    // Built before the colour changes, to show that the change does not travel between views that
    // are already open.
    ScopeView open(appData);
    trace(first, 2).color->setColor(QColor(1, 2, 3));
    EXPECT_EQ(plotOf(first)->graph(2)->pen().color(), QColor(1, 2, 3));
    EXPECT_EQ(QSettings().value(QStringLiteral("Client/scope/trace/2/color")).value<QColor>(), QColor(1, 2, 3));
    // An open view keeps its colour; the next one takes the stored one.
    EXPECT_EQ(plotOf(open)->graph(2)->pen().color(), Defaults[2]);
    ScopeView next(appData);
    EXPECT_EQ(trace(next, 2).color->color(), QColor(1, 2, 3));
    EXPECT_EQ(plotOf(next)->graph(2)->pen().color(), QColor(1, 2, 3));
}

// Enables, scales and offsets live in the shared model.
TEST_F(ScopeViewTest, TraceSettingsAreShared)
{
    ScopeView a(appData);
    ScopeView b(appData);
    a.show();
    clickIndicator(trace(a, 1).enable);
    // Each trace has its own column: EnableColumn + i for trace i, and likewise for scales and
    // offsets.
    EXPECT_FALSE(cell(ScopeModel::EnableColumn + 1).toBool());
    EXPECT_FALSE(plotOf(a)->graph(1)->visible());
    EXPECT_FALSE(plotOf(b)->graph(1)->visible());
    EXPECT_FALSE(trace(b, 1).enable->isChecked());
    // Trace 0 stays visible, so the click hid one trace and not the whole plot.
    EXPECT_TRUE(plotOf(b)->graph(0)->visible());

    trace(a, 0).scale->setValue(2.5);
    trace(a, 4).offset->setValue(-1.2);
    EXPECT_EQ(cell(ScopeModel::ScaleColumn + 0).toDouble(), 2.5);
    EXPECT_EQ(cell(ScopeModel::OffsetColumn + 4).toDouble(), -1.2);
    EXPECT_EQ(trace(b, 0).scale->value(), 2.5);
    EXPECT_EQ(trace(b, 4).offset->value(), -1.2);

    // A new view shows the model's settings and hides the disabled trace,
    // and writes nothing back while it fills its boxes.
    setCell(ScopeModel::OffsetColumn + 0, 0.7);
    setCell(ScopeModel::ScaleColumn + 3, 3.0);
    ScopeView c(appData);
    EXPECT_FALSE(plotOf(c)->graph(1)->visible());
    EXPECT_FALSE(trace(c, 1).enable->isChecked());
    EXPECT_TRUE(plotOf(c)->graph(2)->visible());
    EXPECT_EQ(trace(c, 0).scale->value(), 2.5);
    EXPECT_EQ(trace(c, 0).offset->value(), 0.7);
    EXPECT_EQ(trace(c, 3).scale->value(), 3.0);
    // Filling a spin box also emits its change signal. If that were written back during
    // construction, half-filled boxes could replace 0.7 or 3.0 with their initial 0 or 1.
    EXPECT_EQ(cell(ScopeModel::OffsetColumn + 0).toDouble(), 0.7);
    EXPECT_EQ(cell(ScopeModel::ScaleColumn + 3).toDouble(), 3.0);
    EXPECT_EQ(cell(ScopeModel::OffsetColumn + 4).toDouble(), -1.2);
}

// Only the operator's pick changes the controller's active channel.
TEST_F(ScopeViewTest, ActiveChannelOnlyFromTheOperator)
{
    addService<ScopeClientService>();
    ASSERT_TRUE(connectAndWait());
    fake.reply(setActivePath, statusReply(Success));
    ScopeView view(appData);
    view.show();
    QComboBox *channels = channelBox(view);
    // Nothing has been loaded yet, so the selector starts empty.
    EXPECT_EQ(channels->count(), 0);

    loadChannels(1);
    ASSERT_EQ(channels->count(), 3);
    EXPECT_EQ(channels->itemText(2), QStringLiteral("Ch 2"));
    // The item's data holds the channel id, which a pick sends to the controller.
    EXPECT_EQ(channels->itemData(2).toInt(), 2);
    EXPECT_EQ(channels->currentIndex(), 1);
    // A view built now selects the active channel too.
    ScopeView other(appData);
    EXPECT_EQ(channelBox(other)->currentIndex(), 1);

    model().onChannelChanged(2); // reported by the controller
    EXPECT_EQ(channels->currentIndex(), 2);
    EXPECT_EQ(channelBox(other)->currentIndex(), 2);
    loadChannels(0); // a refill
    EXPECT_EQ(channels->currentIndex(), 0);
    // Loading, a reported change and the refill each moved the index by program. No call may come
    // of that, or the client would send the controller's own news back to it as a command.
    EXPECT_EQ(fake.callCount(setActivePath), 0);

    // Keys and wheel turns over the closed box step nothing.
    ASSERT_TRUE(showActive(&view));
    // Every item text begins with "C", so the typed letter would find a match if the closed box
    // searched its list.
    stepClosedBox(channels, QStringLiteral("c"));
    EXPECT_EQ(channels->currentIndex(), 0);
    EXPECT_EQ(fake.callCount(setActivePath), 0);

    // The operator picks another channel in the open list.
    ASSERT_TRUE(pickInList(channels, 1));
    EXPECT_EQ(channels->currentIndex(), 1);
    // Fatal, because the next line reads the last request and needs one to exist.
    ASSERT_EQ(fake.callCount(setActivePath), 1);
    EXPECT_EQ(fake.lastRequest<Scope::SetActiveChannelRequest>(setActivePath).id(), 1);
}

// Running and the active channel that the controller refused to give show
// nothing: no channel selected and both Start and Stop offered.
TEST_F(ScopeViewTest, UnknownRunningAndChannelShowNothing)
{
    addService<ScopeClientService>();
    ASSERT_TRUE(connectAndWait());
    fake.reply(setActivePath, statusReply(Success));
    ScopeView view(appData);
    view.show();
    // A known state comes first, so that the refused answers below have a selection to take away.
    loadChannels(1);
    QComboBox *channels = channelBox(view);
    ASSERT_EQ(channels->currentIndex(), 1);

    Scope::GetActiveChannelReply active;
    *active.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    // The refused reply still carries an id. Channel 2 exists in the list, so index 2 instead of
    // -1 would mean that the status had been ignored.
    active.set_id(2);
    fake.reply(activePath, active);
    Scope::IsRunningReply running;
    *running.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    fake.reply(runningPath, running);
    // Loads directly and not through loadChannels(), which would script good answers over the
    // refused ones.
    model().load();
    EXPECT_EQ(channels->count(), 3);
    EXPECT_EQ(channels->currentIndex(), -1);
    EXPECT_TRUE(buttonNamed<QPushButton>(view, QStringLiteral("Start"))->isEnabled());
    EXPECT_TRUE(buttonNamed<QPushButton>(view, QStringLiteral("Stop"))->isEnabled());
    ScopeView other(appData);
    EXPECT_EQ(channelBox(other)->currentIndex(), -1);
    EXPECT_EQ(fake.callCount(setActivePath), 0);

    channels = channelBox(view);
    // A pick must also work from the empty selection, when there is no previous channel to compare
    // with.
    ASSERT_TRUE(pickInList(channels, 2));
    ASSERT_TRUE(fake.waitForCall(setActivePath));
    ASSERT_EQ(fake.callCount(setActivePath), 1);
    EXPECT_EQ(fake.lastRequest<Scope::SetActiveChannelRequest>(setActivePath).id(), 2);
}

// A refused channel pick shows the controller's channel again; a refused
// Start or Stop leaves the buttons; each refusal is reported once.
TEST_F(ScopeViewTest, RefusedPicksAndPressesArePutBackAndReported)
{
    addService<ScopeClientService>();
    ASSERT_TRUE(connectAndWait());
    ScopeView view(appData);
    view.show();
    ASSERT_TRUE(showActive(&view));
    loadChannels(1);
    // One refused action each: the call it makes, the act that triggers it, and the header and
    // line expected in the error dialog.
    struct Case
    {
        const char *name;
        std::string path;
        std::function<void()> act;
        const char *header;
        const char *line;
    };
    // The order counts. The stop case first reports the scope as running, because Stop is disabled
    // otherwise, and leaves it so for the checks after the loop.
    const Case cases[] = {
        {"channel", setActivePath, [&] { ASSERT_TRUE(pickInList(channelBox(view), 2)); },
         "Failed to set the scope channel.", "Channel - Unknown Error (11)"},
        {"start", startPath, [&] { QTest::mouseClick(buttonNamed<QPushButton>(view, QStringLiteral("Start")), Qt::LeftButton); },
         "Failed to start the scope.", "Start - Unknown Error (11)"},
        {"stop", stopPath,
         [&] {
             model().onRunningChanged(true);
             QTest::mouseClick(buttonNamed<QPushButton>(view, QStringLiteral("Stop")), Qt::LeftButton);
         },
         "Failed to stop the scope.", "Stop - Unknown Error (11)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reply(c.path, statusReply(ErrorNotAllowed, "no"));
        // Counted before the act, so that the check is for exactly one further call, whatever went
        // before.
        const int calls = fake.callCount(c.path);
        // The act runs inside the helper, which deals with the dialog that the refusal opens.
        const ErrorReport report = closingErrorDialog([&] { c.act(); });
        EXPECT_EQ(fake.callCount(c.path), calls + 1);
        ASSERT_TRUE(report.seen);
        EXPECT_EQ(report.header, QString::fromLatin1(c.header) + QStringLiteral(" The following errors occurred: <br>"));
        EXPECT_EQ(report.lines, QString::fromLatin1(c.line));
    }
    // The scope plots channel 1 still, and the selector says so.
    EXPECT_EQ(channelBox(view)->currentIndex(), 1);
    // The pick of channel 2 was refused, so neither the model nor the selector may keep it.
    EXPECT_EQ(cell(ScopeModel::ChannelColumn).toInt(), 1);
    // Running as the model has it: Stop offered, Start not.
    EXPECT_FALSE(buttonNamed<QPushButton>(view, QStringLiteral("Start"))->isEnabled());
    EXPECT_TRUE(buttonNamed<QPushButton>(view, QStringLiteral("Stop"))->isEnabled());
}
