/*
 * Drives the scope and recorder table models through a scripted fake controller and checks what
 * their cells, flags and signals show. The fixture registers both services and connects; a test
 * then scripts the replies, starts the streams, and the models load themselves and follow pushed
 * events. Scripting has to come before the start, because the load reads the replies at that
 * point. Events arrive asynchronously, so tests wait for the effect of the last one pushed before
 * checking the rest. Tests outside the fixture build a model on a bare AppData and call its slots
 * directly.
 */
#include "modeltester.h"

#include "rpc/clientchannel.h"
#include "services/scopeclientservice.h"
#include "services/scoperecorderclientservice.h"
#include "state/modelsupport.h"
#include "state/scopemodel.h"
#include "state/scoperecordermodel.h"
#include "support/clienttest.h"

#include "nv-scope.pb.h"
#include "nv-scoperecorder.pb.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Scope = Veltrane::Norvastile::Proto::Scope;
namespace Recorder = Veltrane::Norvastile::Proto::ScopeRecorder;
using Snapshot = Recorder::GetSnapshotsReply;

namespace {

std::string scopePath(const char *method)
{
    return ClientTest::path("Scope", method);
}

std::string recorderPath(const char *method)
{
    return ClientTest::path("ScopeRecorder", method);
}

// Scripts, pushes and call counts share these strings, so they refer to the same method. They are
// built in order of definition, before main() runs the tests.
const std::string scopeEvents = scopePath("GetEvents");
const std::string scopeData = scopePath("GetData");
const std::string setChannelPath = scopePath("SetActiveChannel");
const std::string recorderEvents = recorderPath("GetEvents");
const std::string snapshotsPath = recorderPath("GetSnapshots");

// "key:value" of each point of a trace.
QStringList points(const QSharedPointer<QCPGraphDataContainer> &trace)
{
    // arg() writes a double in 'g' format with up to six significant digits: 1/125000 becomes
    // 8e-06 and 3.0 becomes 3. Keys that differ only beyond the sixth digit give the same text.
    QStringList texts;
    for (const QCPGraphData &point : *trace)
        texts << QStringLiteral("%1:%2").arg(point.key).arg(point.value);
    return texts;
}

Scope::GetChannelsReply channel(int id, const char *name)
{
    Scope::GetChannelsReply reply;
    reply.set_id(id);
    reply.set_name(name);
    return reply;
}

// The status is a plain int so that tests can pass bare numbers such as 0 and 5, both shown as
// Unknown by the recorder model. Name, description and date stay at their protobuf defaults unless
// the test sets them.
Snapshot snapshot(const char *id, int status, qint64 size = 0)
{
    Snapshot s;
    s.set_id(id);
    s.set_status(static_cast<Snapshot::SnapshotStatus>(status));
    s.set_size(size);
    return s;
}

class ScopeModelsTest : public ClientTest
{
protected:
    ScopeModelsTest()
    {
        scope = addService<ScopeClientService>();
        recorder = addService<ScopeRecorderClientService>();
        // These three calls stay open to carry pushed messages, unlike GetChannels and
        // GetSnapshots, which are scripted with a finite list. They are set up before the client
        // connects.
        for (const std::string &path : {scopeEvents, scopeData, recorderEvents})
            fake.eventStream(path);
        connectToFake();
    }

    // A derived destructor runs before the members and the base are destroyed, so the streams stop
    // while the services and the fake still exist.
    ~ScopeModelsTest() override { appData->channel()->stopAsyncStreams(); }

    // Scripts the scope's state as the controller reports it.
    void scriptScope(std::vector<Scope::GetChannelsReply> channels, bool running, int active)
    {
        // GetChannels is a streaming call with one message per channel, while the other two reads
        // are single replies. An empty status is left in both, which reads as success.
        fake.stream(scopePath("GetChannels"), channels);
        Scope::IsRunningReply isRunning;
        isRunning.set_running(running);
        fake.reply(scopePath("IsRunning"), isRunning);
        Scope::GetActiveChannelReply activeChannel;
        activeChannel.set_id(active);
        fake.reply(scopePath("GetActiveChannel"), activeChannel);
    }

    // Returns once all three streams are open at the fake, so a push that follows has a receiver.
    // Tests read loaded rows directly afterwards. A failed ASSERT in here only leaves this helper:
    // the calling test carries on with the failure recorded.
    void startStreams()
    {
        appData->channel()->startAsyncStreams();
        ASSERT_TRUE(fake.waitForOpenStreams(scopeEvents, 1));
        ASSERT_TRUE(fake.waitForOpenStreams(scopeData, 1));
        ASSERT_TRUE(fake.waitForOpenStreams(recorderEvents, 1));
    }

    QSharedPointer<ScopeClientService> scope;
    QSharedPointer<ScopeRecorderClientService> recorder;
};

} // namespace

// --- scope model ---------------------------------------------------------------

TEST(ScopeModelAlone, StartsWithDefaultsAndEmptyTraces)
{
    // Locals are destroyed in reverse order: the model goes before the AppData whose raw pointer
    // it was given, and AppData goes before the sandbox and the directory.
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    Probe<ScopeModel> model(appData.data());
    ModelTester check(&model);

    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 19);
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Channel", "Time Span", "Time Max", "Strobe 1 Enable", "Strobe 2 Enable",
                                    "AM Enable", "RSSI Enable", "DQM Enable", "Strobe 1 Scale", "Strobe 2 Scale",
                                    "AM Scale", "RSSI Scale", "DQM Scale", "Strobe 1 Offset", "Strobe 2 Offset",
                                    "AM Offset", "RSSI Offset", "DQM Offset", "Running"}));
    EXPECT_FALSE(model.headerData(19, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    // The literals fix the types as well as the values: an int for the channel, doubles for times,
    // scales and offsets, bools for the switches and Running.
    const QVariant expected[] = {0, 0.0, 1.0, true, true, true, true, true, 1.0, 1.0,
                                 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, false};
    for (int column = 0; column < 19; ++column) {
        const QVariant value = model.data(model.index(0, column));
        EXPECT_EQ(value, expected[column]) << column;
        // Comparing two QVariants may convert between types, so an int 0 could pass for 0.0. The
        // type is therefore checked on its own.
        EXPECT_EQ(value.type(), expected[column].type()) << column;
        EXPECT_EQ(model.data(model.index(0, column), Qt::EditRole), value) << column;
        // 33 is ItemIsSelectable (1) plus ItemIsEnabled (32); 35 adds ItemIsEditable (2). Channel,
        // Time Max and Running are the read-only columns.
        EXPECT_EQ(int(model.flags(model.index(0, column))), column == 0 || column == 2 || column == 18 ? 33 : 35)
            << column;
    }
    // Alignment for any cell; nothing else outside row 0 and the columns.
    EXPECT_EQ(model.data(model.cell(1, 0), Qt::TextAlignmentRole).toInt(), 132);
    // 132 is Qt::AlignCenter, that is AlignVCenter (128) plus AlignHCenter (4).
    EXPECT_EQ(model.data(model.cell(0, 25), Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_FALSE(model.data(model.cell(1, 0)).isValid());
    EXPECT_FALSE(model.data(model.cell(0, 19)).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());

    // A valid trace without data is an empty container, while an index out of range gives a null
    // pointer, so callers have to check for null before they dereference.
    for (int trace = 0; trace < ScopeModel::TraceCount; ++trace) {
        ASSERT_FALSE(model.traceData(trace).isNull());
        EXPECT_TRUE(model.traceData(trace)->isEmpty());
    }
    EXPECT_TRUE(model.traceData(-1).isNull());
    EXPECT_TRUE(model.traceData(5).isNull());
    EXPECT_TRUE(model.channels().isEmpty());
}

TEST(ScopeModelAlone, DataBlocksReplaceTheirTraceScaledAndOffset)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ScopeModel model(appData.data());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The settings of trace n sit in columns 3 + n (enable), 8 + n (scale) and 13 + n (offset).
    // For AM, trace 2, these are 5, 10 and 15.
    ASSERT_TRUE(model.setData(model.index(0, 10), 2.0));  // AM scale
    ASSERT_TRUE(model.setData(model.index(0, 15), 1.0));  // AM offset
    ASSERT_TRUE(model.setData(model.index(0, 5), false)); // AM disabled: data still kept
    // Drops the signals of the three edits above, so that the count at the end covers only what
    // follows.
    changed.clear();
    const QSharedPointer<QCPGraphDataContainer> am = model.traceData(2);

    model.onChannelData(2, {1.0, 2.0});
    // Each point is sample * scale + offset, here 1 * 2 + 1 = 3 and 2 * 2 + 1 = 5. Keys are
    // seconds at 125000 samples per second, so the second sample lies at 8e-06. Time Max is the
    // length of the block, 2 / 125000 = 0.000016, one step beyond the last key.
    EXPECT_EQ(points(am), QStringList({"0:3", "8e-06:5"}));
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 2)).toDouble(), 0.000016);
    EXPECT_EQ(am, model.traceData(2)); // refilled in place, shared with the plot

    // The next block replaces the trace; a new scale applies from then on.
    model.onChannelData(2, {4.0, 5.0, 6.0});
    EXPECT_EQ(points(am), QStringList({"0:9", "8e-06:11", "1.6e-05:13"}));
    ASSERT_TRUE(model.setData(model.index(0, 10), 1.0));
    // Stored points keep the scale they arrived with: the first stays 4 * 2 + 1 = 9 and does not
    // become 4 * 1 + 1 = 5.
    EXPECT_EQ(points(am).at(0), QStringLiteral("0:9"));

    // Traces it has none for change nothing.
    for (int trace : {5, 7, -1})
        model.onChannelData(trace, {100.0});
    EXPECT_EQ(points(am).size(), 3);
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 2)).toDouble(), 3 / 125000.0);
    for (int trace : {0, 1, 3, 4})
        EXPECT_TRUE(model.traceData(trace)->isEmpty());

    // Time Max follows the latest block of a known trace, not the longest trace: this empty block
    // for trace 0 takes it from 3 / 125000, set by AM, to 0.
    model.onChannelData(0, {});
    EXPECT_TRUE(model.traceData(0)->isEmpty());
    EXPECT_EQ(model.data(model.index(0, 2)).toDouble(), 0.0);
    EXPECT_EQ(changed.count(), 1); // only the scale edit: blocks raise nothing
}

TEST(ScopeModelAlone, EditsOfTheSettingsRow)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ScopeModel model(appData.data());
    ModelTester check(&model);

    // One edit and its outcome. A refused edit must return false, leave the cell alone and emit
    // nothing; an accepted one emits dataChanged once.
    struct Case
    {
        int column;
        QVariant value;
        int role;
        bool accepted;
        QVariant after; // invalid: as before
    };
    // The time span may be 0 but not negative, while scales and offsets take either sign. Text
    // passes if it reads as a number, so "2.5" gives 2.5 and "abc" is refused, and a 0 for a
    // switch turns it off. DisplayRole is refused even for a good value.
    const Case cases[] = {
        {1, 0.5, Qt::EditRole, true, 0.5},
        {1, 0, Qt::EditRole, true, 0.0},
        {1, -1, Qt::EditRole, false, {}},
        {1, "abc", Qt::EditRole, false, {}},
        {1, 2.0, Qt::DisplayRole, false, {}},
        {3, false, Qt::EditRole, true, false},
        {7, 0, Qt::EditRole, true, false},
        {8, "2.5", Qt::EditRole, true, 2.5},
        {12, -3, Qt::EditRole, true, -3.0},
        {12, "x", Qt::EditRole, false, {}},
        {13, -0.25, Qt::EditRole, true, -0.25},
        {17, "y", Qt::EditRole, false, {}},
        {2, 5.0, Qt::EditRole, false, {}},
        {18, true, Qt::EditRole, false, {}},
        {0, 0, Qt::EditRole, false, {}}, // the controller's: setActiveChannel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const QModelIndex index = model.index(0, c.column);
        // The cases share one model, so earlier edits carry over: the refused -1 has to leave the
        // 0.0 stored by the case before it, not the initial value.
        const QVariant before = model.data(index);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setData(index, c.value, c.role), c.accepted);
        EXPECT_EQ(model.data(index), c.after.isValid() ? c.after : before);
        EXPECT_EQ(changed.count(), c.accepted ? 1 : 0);
    }
}

TEST_F(ScopeModelsTest, ScopeModelLoadsWhenTheStreamsStartAndFollowsTheService)
{
    ScopeModel &model = *appData->scopeModel();
    ModelTester check(&model);
    scriptScope({channel(0, "Track 1"), channel(1, "Track 2"), channel(2, "Track 3")}, true, 2);
    // The channel names are not cells of the table, so their change has a signal of its own and is
    // not among the dataChanged signals counted below.
    QSignalSpy channelsChanged(&model, &ScopeModel::onChannelsChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    startStreams();

    EXPECT_EQ(model.channels(), QVector<QString>({"Track 1", "Track 2", "Track 3"}));
    EXPECT_EQ(channelsChanged.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 18)).toBool(), true);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 2);
    // One signal for each of the two loaded cells, Running first and then the active channel. The
    // order is part of the check.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().column(), 18);
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().column(), 0);

    // Another channel asks the controller; the row changes with its event.
    // The cell itself takes no edit.
    fake.reply(setChannelPath, StatusReply());
    // The result is false for channel 1, whose request is sent, and true for 3 and -1, which send
    // nothing. With three names the valid indexes are 0 to 2, and the call count stays at 1.
    EXPECT_FALSE(model.setActiveChannel(1));
    ASSERT_EQ(fake.callCount(setChannelPath), 1);
    EXPECT_EQ(fake.lastRequest<Scope::SetActiveChannelRequest>(setChannelPath).id(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 2);
    EXPECT_TRUE(model.setActiveChannel(3)); // as many as there are names
    EXPECT_TRUE(model.setActiveChannel(-1));
    EXPECT_FALSE(model.setData(model.index(0, 0), 1));
    EXPECT_EQ(fake.callCount(setChannelPath), 1);

    Scope::Event event;
    event.set_type(Scope::Event::ChannelChanged);
    event.mutable_activechannel()->set_id(1);
    fake.push(scopeEvents, event);
    // Clears the channel left from the first event, so the Stopped event carries only its type.
    event.Clear();
    event.set_type(Scope::Event::Stopped);
    fake.push(scopeEvents, event);
    // Both events travel on one stream and arrive in order. Once Running has turned false the
    // channel change has been handled too, so the next line needs no wait.
    ASSERT_TRUE(waitUntil([&] { return !model.data(model.index(0, 18)).toBool(); }));
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 1);

    // Data blocks fill the traces through the queued connection.
    Scope::GetDataReply block;
    Scope::ChannelData *rssi = block.add_channel();
    // The id picks the trace, and 3 is RSSI. With scale 1 and offset 0 the samples stay as sent,
    // and the third lies at 2 / 125000 = 1.6e-05.
    rssi->set_id(3);
    for (double sample : {-70.0, -71.0, -72.0})
        rssi->add_samples(sample);
    fake.push(scopeData, block);
    ASSERT_TRUE(waitUntil([&] { return model.traceData(3)->size() == 3; }));
    EXPECT_EQ(points(model.traceData(3)).at(2), QStringLiteral("1.6e-05:-72"));
}

TEST_F(ScopeModelsTest, ScopeModelStopsFollowingWhenTheStreamsStop)
{
    ScopeModel &model = *appData->scopeModel();
    scriptScope({channel(0, "Track 1")}, false, 0);
    startStreams();
    appData->channel()->stopAsyncStreams();

    // The signals are emitted on the service itself, because the closed streams can bring nothing
    // more. The wait runs the event loop, so a connection left over, even a queued one, would have
    // time to change the model.
    emit scope->onRunningChanged(true);
    emit scope->onChannelData(0, {1.0});
    QTest::qWait(100);
    EXPECT_FALSE(model.data(model.index(0, 18)).toBool());
    EXPECT_TRUE(model.traceData(0)->isEmpty());
    EXPECT_EQ(model.channels().size(), 1); // kept

    // A failed load: the names are read afresh (none came); running and the
    // active channel are unknown.
    fake.stop();
    model.load();
    EXPECT_EQ(model.channels().size(), 0);
    EXPECT_FALSE(model.data(model.index(0, 18)).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

// Refused reads, whatever their replies carry, leave running and the active
// channel unknown (an invalid QVariant) until the controller announces them.
TEST_F(ScopeModelsTest, ScopeModelShowsRefusedReadsAsUnknown)
{
    ScopeModel &model = *appData->scopeModel();
    ModelTester check(&model);
    // Supplies the channel names; the two single replies it scripts are replaced below by refused
    // ones before the streams start.
    scriptScope({channel(0, "Track 1"), channel(1, "Track 2")}, true, 1);
    Scope::IsRunningReply running;
    *running.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    // The refused replies carry plausible values, true here and id 1 below. A model that read them
    // without looking at the status would show them and fail the test.
    running.set_running(true);
    fake.reply(scopePath("IsRunning"), running);
    Scope::GetActiveChannelReply active;
    *active.mutable_status() = statusReply(ErrorNotAllowed, "not now");
    active.set_id(1);
    fake.reply(scopePath("GetActiveChannel"), active);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    startStreams();

    EXPECT_FALSE(model.data(model.index(0, 18)).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    // Going from the defaults to unknown is a change as well, so views are told about both cells.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(model.data(model.index(0, 2)).toDouble(), 1.0); // the rest as it was

    Scope::Event event;
    event.set_type(Scope::Event::Started);
    fake.push(scopeEvents, event);
    event.set_type(Scope::Event::ChannelChanged);
    event.mutable_activechannel()->set_id(0);
    fake.push(scopeEvents, event);
    // The channel event is pushed last, so once its cell is valid the Started event before it has
    // been handled. Channel 0 also shows that a known 0 differs from unknown.
    ASSERT_TRUE(waitUntil([&] { return model.data(model.index(0, 0)).isValid(); }));
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 0);
    EXPECT_EQ(model.data(model.index(0, 18)), QVariant(true));
}

// --- scope recorder model ---------------------------------------------------------

TEST_F(ScopeModelsTest, RecorderModelLoadsAtOnceWhenMadeWhileConnected)
{
    Snapshot finished = snapshot("snap-1", Snapshot::SS_Finished, 1536);
    finished.set_name("Pass 1");
    finished.set_description("Ch 1 \xc3\xa9");
    finished.set_datetime(Q_INT64_C(1700000000123));
    fake.stream(snapshotsPath,
                std::vector<Snapshot>{finished, snapshot("snap-2", Snapshot::SS_Recording), snapshot("snap-3", 0),
                                      snapshot("snap-4", 5, 1048576)});
    // The model loads in its constructor only if the channel is connected by then. Without this
    // wait it could start out empty.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));

    // No stream is started in this test, so the four rows and the single call come from the
    // constructor.
    Probe<ScopeRecorderModel> model(appData.data());
    ModelTester check(&model);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(fake.callCount(snapshotsPath), 1);
    EXPECT_EQ(model.columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < 6; ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Id", "Date & Time", "Name", "Description", "Size", "Status"}));

    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("snap-1"));
    const QVariant when = model.data(model.index(0, 1));
    EXPECT_EQ(when.type(), QVariant::DateTime);
    EXPECT_EQ(when.toDateTime(), QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000123)));
    // QDateTime compares points in time whatever their time zone, so the check above would pass
    // for UTC too. Local time needs its own check.
    EXPECT_EQ(when.toDateTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("Pass 1"));
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QString::fromUtf8("Ch 1 \xc3\xa9"));
    // Sizes are in units of 1024 with one decimal: 1536 / 1024 = 1.5 KB, and 1048576 / 1024 / 1024
    // = 1.0 MB.
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("1.5 KB"));
    EXPECT_EQ(model.data(model.index(3, 4)).toString(), QStringLiteral("1.0 MB"));
    const char *statuses[] = {"Finished", "Recording", "Unknown", "Unknown"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(model.data(model.index(row, 5)).toString(), QString::fromLatin1(statuses[row]));
        // Only finished snapshots can be selected.
        EXPECT_EQ(int(model.flags(model.index(row, 2))), row == 0 ? 33 : 0) << row;
        EXPECT_EQ(model.data(model.index(row, 3), Qt::TextAlignmentRole).toInt(), AlignLeftVCenter);
    }
    // These cells are read-only and answer nothing for EditRole, unlike those of the scope model.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(model.cell(0, 6)).isValid());
    // Past the last row not even the alignment is given, whereas the scope model aligns any cell.
    for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole), int(Qt::EditRole)})
        EXPECT_FALSE(model.data(model.cell(4, 0), role).isValid()) << role;
    EXPECT_EQ(int(model.flags(model.cell(4, 0))), 0);
}

TEST_F(ScopeModelsTest, RecorderModelFollowsSnapshotEventsAndReloadsOnEachStart)
{
    ScopeRecorderModel model(appData.data()); // not connected yet: nothing loaded
    ModelTester check(&model);
    EXPECT_EQ(fake.callCount(snapshotsPath), 0);
    fake.stream(snapshotsPath, std::vector<Snapshot>{snapshot("old", Snapshot::SS_Finished)});
    startStreams();
    ASSERT_EQ(model.rowCount(), 1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // True if exactly one open stream took the event. Asserting it tells a push that reached
    // nobody from a model that ignored the event.
    auto push = [&](Recorder::Event::Type type, const Snapshot &s) {
        Recorder::Event event;
        event.set_type(type);
        *event.mutable_snapshot() = s;
        return fake.push(recorderEvents, event) == 1;
    };
    // Two creations with one id give two rows; a deletion removes the first.
    ASSERT_TRUE(push(Recorder::Event::SnapshotCreated, snapshot("s1", Snapshot::SS_Recording)));
    ASSERT_TRUE(push(Recorder::Event::SnapshotCreated, snapshot("s1", Snapshot::SS_Recording)));
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }));
    EXPECT_EQ(int(model.flags(model.index(1, 0))), 0);

    Snapshot done = snapshot("s1", Snapshot::SS_Finished, 2048);
    ASSERT_TRUE(push(Recorder::Event::SnapshotFinished, done));
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    // Row 0 is "old", so the first "s1" is row 1. Only that row is updated, over its columns up to
    // 5; its twin in row 2 goes on recording and stays unselectable.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().column(), 5);
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), QStringLiteral("2.0 KB"));
    EXPECT_EQ(int(model.flags(model.index(1, 0))), 33);
    EXPECT_EQ(int(model.flags(model.index(2, 0))), 0);

    // Events for unknown ids change nothing.
    model.onSnapshotFinished(snapshot("nope", Snapshot::SS_Finished));
    model.onSnapshotDeleted(snapshot("nope", Snapshot::SS_Finished));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);

    // Rows are matched by id alone; the status 0 sent here plays no part. The finished row 1 goes
    // and the twin still recording moves up into its place.
    ASSERT_TRUE(push(Recorder::Event::SnapshotDeleted, snapshot("s1", 0)));
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 2; }));
    EXPECT_EQ(model.data(model.index(1, 5)).toString(), QStringLiteral("Recording"));

    // Stopped: events are no longer followed, rows stay; a start reloads.
    appData->channel()->stopAsyncStreams();
    emit recorder->onSnapshotCreated(snapshot("late", Snapshot::SS_Recording));
    QTest::qWait(100);
    EXPECT_EQ(model.rowCount(), 2);
    startStreams();
    // The reload replaces the rows instead of adding to them: the remaining "s1" is gone and only
    // the scripted "old" is left.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(fake.callCount(snapshotsPath), 2);

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    // Clearing an empty model must not announce a removal: beginRemoveRows() requires a last row
    // not below the first, and 0 to -1 would break that.
    model.clear();
}

TEST(RecorderModelWithoutService, LoadKeepsTheRows)
{
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ScopeRecorderModel model(appData.data());
    // The slot adds its row without any service. After that, neither a load with nothing to read
    // from nor a start or stop may drop it.
    model.onSnapshotCreated(snapshot("s1", Snapshot::SS_Finished));
    model.load();
    model.onStreamsStarted();
    model.onStreamsStopped();
    EXPECT_EQ(model.rowCount(), 1);
}

// --- application data ----------------------------------------------------------------

TEST_F(ScopeModelsTest, AppDataOwnsTheModelsAndLoadsThemOncePerStart)
{
    EXPECT_FALSE(appData->receiverModel().isNull());
    EXPECT_FALSE(appData->receiverChannelModel().isNull());
    EXPECT_FALSE(appData->scopeModel().isNull());
    // Two calls have to give the same object. A new model per call would load again and lose the
    // connections made to the first.
    EXPECT_EQ(appData->scopeModel(), appData->scopeModel());

    // The test has started no streams itself, so the restart has to amount to one start, with one
    // read of each kind. Stopping must not read again.
    appData->channel()->restartAsyncStreams();
    EXPECT_EQ(fake.callCount(scopePath("GetChannels")), 1);
    EXPECT_EQ(fake.callCount(scopePath("IsRunning")), 1);
    EXPECT_EQ(fake.callCount(scopePath("GetActiveChannel")), 1);
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(fake.callCount(scopePath("GetChannels")), 1);
}
