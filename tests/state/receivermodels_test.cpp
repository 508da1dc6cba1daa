/*
 * These tests drive the receiver, channel mapping and receiver status models against a fake
 * controller. Scripted lists fill the first two when the streams start or load() runs, and events
 * and status messages pushed on two open streams then change the rows. Edits go the other way:
 * setData() on the channel model sends a request and reports the answer, and the controller's
 * event brings the new mapping. Lists have to be scripted before the start or load that reads
 * them. Some tests call the models' slots directly, which takes effect at once and needs no
 * waiting.
 */
#include "modeltester.h"

#include "rpc/clientchannel.h"
#include "services/receiverclientservice.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "state/receiverstatusmodel.h"
#include "support/clienttest.h"

#include "nv-receiver.pb.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <iterator>
#include <limits>
#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Receiver = Veltrane::Norvastile::Proto::Receiver;

namespace {

std::string receiverPath(const char *method)
{
    return ClientTest::path("Receiver", method);
}

const std::string statusPath = receiverPath("GetStatus");
const std::string eventsPath = receiverPath("GetEvents");
const std::string receiversPath = receiverPath("GetReceivers");
const std::string mappingsPath = receiverPath("GetAllChannelMappings");
const std::string setMappingPath = receiverPath("SetChannelMapping");

// Qt::AlignLeft (1) together with Qt::AlignVCenter (128).
constexpr int AlignLeftVCenter = 129;

Receiver::GetReceiversReply receiver(const char *id, const char *ip, const char *name)
{
    Receiver::GetReceiversReply r;
    r.set_id(id);
    r.set_ip(ip);
    r.set_name(name);
    return r;
}

// The channel counts from 0, while the table shows it from 1. The receiver channel is taken as an
// int and cast, so that a test can also send a number for which the model has no name, such as 3.
Receiver::GetChannelMappingReply mapping(int channel, const char *id, int receiverChannel)
{
    Receiver::GetChannelMappingReply m;
    m.set_channel(channel);
    m.set_receiverid(id);
    m.set_receiverchannel(static_cast<Receiver::Channel>(receiverChannel));
    return m;
}

Receiver::Event receiverEvent(Receiver::Event::Type type, const Receiver::GetReceiversReply &r)
{
    Receiver::Event e;
    e.set_type(type);
    *e.mutable_receiver() = r;
    return e;
}

// Adds one channel entry per RSSI value, so the length of the list decides how many entries the
// message has: {-70} gives one and {} gives none. Frequency and DQM stay unset and read as 0.
Receiver::Status status(const char *id, std::initializer_list<double> rssi)
{
    Receiver::Status s;
    s.set_id(id);
    for (double value : rssi)
        s.add_channel()->set_rssi(value);
    return s;
}

// A cell without data turns into an empty string here, just like a cell with an empty text. Tests
// that have to tell the two apart ask data() and isValid() themselves.
QStringList rowTexts(const QAbstractItemModel &model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

QStringList headers(const QAbstractItemModel &model)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.headerData(column, Qt::Horizontal).toString();
    return texts;
}

// "top,left-bottom,right" of one dataChanged emission.
QString range(const QList<QVariant> &arguments)
{
    // The first two arguments of dataChanged are the corner cells. A change of the whole first row
    // in a table of three columns reads "0,0-0,2".
    const auto topLeft = arguments.at(0).value<QModelIndex>();
    const auto bottomRight = arguments.at(1).value<QModelIndex>();
    return QStringLiteral("%1,%2-%3,%4")
        .arg(topLeft.row())
        .arg(topLeft.column())
        .arg(bottomRight.row())
        .arg(bottomRight.column());
}

// The Receiver service against the fake; startStreams() opens its two
// streams and so has AppData load its models.
class ReceiverModelsTest : public ClientTest
{
protected:
    // Service and streams are set up here but not started, so a test can still script its lists
    // and create its own models before calling startStreams().
    ReceiverModelsTest()
    {
        service = addService<ReceiverClientService>();
        fake.eventStream(statusPath);
        fake.eventStream(eventsPath);
        connectToFake();
    }

    // Runs before the service pointer and appData are destroyed, so the streams end while both
    // still exist.
    ~ReceiverModelsTest() override { appData->channel()->stopAsyncStreams(); }

    // Sets both lists together, so a test that gives only receivers gets an empty mapping list
    // rather than an unscripted call.
    void script(const std::vector<Receiver::GetReceiversReply> &receivers,
                const std::vector<Receiver::GetChannelMappingReply> &mappings = {})
    {
        fake.stream(receiversPath, receivers);
        fake.stream(mappingsPath, mappings);
    }

    // The lists are loaded by the time startAsyncStreams() returns, which is why tests compare
    // rows right after this call. The waits are for the two streams: a push needs an open one to
    // reach the client.
    void startStreams()
    {
        appData->channel()->startAsyncStreams();
        ASSERT_TRUE(fake.waitForOpenStreams(eventsPath, 1));
        ASSERT_TRUE(fake.waitForOpenStreams(statusPath, 1));
    }

    // Pushes an event and waits until condition holds.
    bool pushEvent(const Receiver::Event &event, const std::function<bool()> &condition)
    {
        // push() has to answer exactly 1, in line with the one open event stream that
        // startStreams() waited for. Any other answer fails at once instead of waiting for a
        // condition that may not come.
        return fake.push(eventsPath, event) == 1 && waitUntil(condition);
    }

    QSharedPointer<ReceiverClientService> service;
};

} // namespace

// --- receiver model ------------------------------------------------------------

TEST_F(ReceiverModelsTest, ReceiverModelLoadsWhenTheStreamsStart)
{
    ReceiverModel &model = *appData->receiverModel();
    ModelTester check(&model);
    script({receiver("rx-1", "10.0.0.1", "Main"), receiver("rx-2", "10.0.0.2", "Spare \xc3\xa9")});
    // Scripting a list sends nothing, so the model is still empty until the streams start.
    EXPECT_EQ(model.rowCount(), 0);
    startStreams();

    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(headers(model), QStringList({"Id", "Name", "Address"}));
    EXPECT_EQ(rowTexts(model, 0), QStringList({"rx-1", "Main", "10.0.0.1"}));
    // The message carries UTF-8 bytes, and the model has to decode them as such: \xc3\xa9 is one
    // character in the cell.
    EXPECT_EQ(rowTexts(model, 1), QStringList({"rx-2", QString::fromUtf8("Spare \xc3\xa9"), "10.0.0.2"}));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::EditRole), model.data(model.index(1, 1)));
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Read-only; a row's own message on request.
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.setData(model.index(0, 1), "x"));
    EXPECT_EQ(model.receiver(1).ip(), "10.0.0.2");
    // A row outside the list gives a message with an empty id, so callers can ask without checking
    // the range first. With two rows, -1 and 2 are the nearest rows outside.
    EXPECT_TRUE(model.receiver(-1).id().empty());
    EXPECT_TRUE(model.receiver(2).id().empty());
}

TEST_F(ReceiverModelsTest, ReceiverModelCellsOutsideTheTable)
{
    // This model is separate from the one in appData, and the test calls load() on it directly.
    // The probe is needed because index() does not hand out valid indexes outside the table, so
    // data() could not be asked about them.
    Probe<ReceiverModel> model(appData.data());
    script({receiver("rx-1", "10.0.0.1", "Main")});
    startStreams();
    model.load();
    ASSERT_EQ(model.rowCount(), 1);
    // Alignment depends on the row alone: column 3 is past the last column and still gets an
    // answer, though it has no display text. Row 1 does not exist and gets neither.
    for (int column : {0, 1, 2, 3})
        EXPECT_EQ(model.data(model.cell(0, column), Qt::TextAlignmentRole).toInt(), AlignLeftVCenter);
    EXPECT_FALSE(model.data(model.cell(0, 3)).isValid());
    EXPECT_FALSE(model.data(model.cell(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.cell(1, 0)).isValid());
    EXPECT_FALSE(model.data(model.cell(1, 0), Qt::TextAlignmentRole).isValid());
}

TEST_F(ReceiverModelsTest, ReceiverModelFollowsReceiverEventsById)
{
    ReceiverModel &model = *appData->receiverModel();
    ModelTester check(&model);
    script({receiver("rx-1", "10.0.0.1", "Main")});
    startStreams();
    // The spies are created after the load, so that its insertion is not counted and each count
    // below belongs to an event.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    ASSERT_TRUE(pushEvent(receiverEvent(Receiver::Event::ReceiverAdded, receiver("rx-2", "10.0.0.2", "B")),
                          [&] { return model.rowCount() == 2; }));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rowTexts(model, 1), QStringList({"rx-2", "B", "10.0.0.2"}));

    // Known id added again, unknown ids updated or removed: nothing at all.
    model.onReceiverAdded(receiver("rx-1", "10.9.9.9", "Other"));
    model.onReceiverUpdated(receiver("rx-7", "10.9.9.9", "Other"));
    model.onReceiverRemoved(receiver("rx-7", "", ""));
    // Receivers that were merely detected on the network are no rows of this model, so neither
    // notice changes the table.
    model.onDetectedReceiverAdded("10.0.0.3", "RT", "x");
    model.onDetectedReceiverRemoved("10.0.0.3");
    // The slots were called directly, so whatever they had to announce would already be counted.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(rowTexts(model, 0), QStringList({"rx-1", "Main", "10.0.0.1"}));

    ASSERT_TRUE(pushEvent(receiverEvent(Receiver::Event::ReceiverUpdated, receiver("rx-1", "10.0.0.9", "Renamed")),
                          [&] { return changed.count() == 1; }));
    // An update announces the whole row, columns 0 to 2, whichever fields differ.
    EXPECT_EQ(range(changed.at(0)), QStringLiteral("0,0-0,2"));
    EXPECT_EQ(rowTexts(model, 0), QStringList({"rx-1", "Renamed", "10.0.0.9"}));

    // Only the id of a removed receiver counts.
    ASSERT_TRUE(pushEvent(receiverEvent(Receiver::Event::ReceiverRemoved, receiver("rx-1", "", "")),
                          [&] { return model.rowCount() == 1; }));
    EXPECT_EQ(removed.count(), 1);
    // With rx-1 gone, rx-2 moves up from row 1 to row 0.
    EXPECT_EQ(rowTexts(model, 0), QStringList({"rx-2", "B", "10.0.0.2"}));
}

TEST_F(ReceiverModelsTest, ReceiverModelKeepsItsRowsButNotItsEventsOnceTheStreamsStop)
{
    ReceiverModel &model = *appData->receiverModel();
    script({receiver("rx-1", "10.0.0.1", "Main"), receiver("rx-2", "10.0.0.2", "B")});
    startStreams();
    appData->channel()->stopAsyncStreams();
    ASSERT_EQ(model.rowCount(), 2);

    // With the streams stopped nothing can be pushed, so the signals are emitted on the service
    // itself.
    emit service->receiverAdded(receiver("rx-3", "10.0.0.3", "C"));
    emit service->receiverRemoved(receiver("rx-1", "", ""));
    QTest::qWait(100);
    EXPECT_EQ(model.rowCount(), 2);

    // The next start reloads: all rows removed, then all inserted.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    startStreams();
    // The reload takes out both old rows in one step and puts in both new ones in another, each as
    // the range 0 to 1. Views thus get one notice per step instead of one per row.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);

    // Events are followed again, and only once.
    ASSERT_TRUE(pushEvent(receiverEvent(Receiver::Event::ReceiverAdded, receiver("rx-3", "10.0.0.3", "C")),
                          [&] { return model.rowCount() == 3; }));
    QTest::qWait(100);
    EXPECT_EQ(inserted.count(), 2);
}

TEST_F(ReceiverModelsTest, ReceiverModelKeepsWhatAFailedListDelivered)
{
    ReceiverModel &model = *appData->receiverModel();
    // The stream delivers one receiver and then ends with an error. The row that came through is
    // kept, not rolled back.
    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>{receiver("rx-1", "10.0.0.1", "Main")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    startStreams();
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(ReceiverModelsWithoutService, DoNothingAndRefuseEdits)
{
    // Both are created before appData and, as locals go in reverse order, outlive this pointer to
    // it.
    SettingsSandbox settings;
    CaDirectory ca;
    auto appData = QSharedPointer<AppData>::create();
    ReceiverModel &receivers = *appData->receiverModel();
    ReceiverChannelModel &channels = *appData->receiverChannelModel();
    // The slot needs no service, so it can put in the row that load() and the stream notices then
    // have to leave alone.
    receivers.onReceiverAdded(receiver("rx-1", "10.0.0.1", "Main"));
    receivers.load();
    receivers.onStreamsStarted();
    receivers.onStreamsStopped();
    EXPECT_EQ(receivers.rowCount(), 1);
    channels.load();
    EXPECT_EQ(channels.rowCount(), 0);
    // The channel model has no rows, so this index is not valid, and the edit has to be refused
    // without a service to ask.
    EXPECT_FALSE(channels.setData(channels.index(0, 1), "rx-1"));
}

// --- receiver channel model -------------------------------------------------------

TEST_F(ReceiverModelsTest, ChannelModelShowsEachMapping)
{
    ReceiverChannelModel &model = *appData->receiverChannelModel();
    ModelTester check(&model);
    // The mappings cover the cases one by one: a known receiver, none, an unknown one, a receiver
    // channel without a name, and None. Channel 6 is left out so that row number and channel
    // differ in the last row.
    script({receiver("rx-1", "10.0.0.1", "Main"), receiver("rx-2", "10.0.0.2", "Spare")},
           {mapping(0, "rx-1", Receiver::Combiner), mapping(1, "", Receiver::Channel1),
            mapping(2, "ghost", Receiver::Channel2), mapping(3, "rx-2", 3), mapping(4, "rx-2", Receiver::None),
            mapping(5, "rx-1", Receiver::Channel1), mapping(7, "rx-2", Receiver::Channel2)});
    startStreams();

    EXPECT_EQ(headers(model), QStringList({"Tracking Channel", "Receiver Name", "Receiver Channel"}));
    // The first column is the channel plus one, so channel 7 in row 6 reads "8". Without a known
    // receiver the third column reads "None" too, even where the mapping names a channel, as for
    // "ghost" with Channel2. With a known receiver, the unnamed value 3 reads "Unknown".
    const QStringList expected[] = {
        {"1", "Main (10.0.0.1)", "Combiner"},
        {"2", "None", "None"}, // no receiver
        {"3", "None", "None"}, // a receiver the client does not know
        {"4", "Spare (10.0.0.2)", "Unknown"},
        {"5", "Spare (10.0.0.2)", "None"},
        {"6", "Main (10.0.0.1)", "Channel 1"},
        {"8", "Spare (10.0.0.2)", "Channel 2"},
    };
    ASSERT_EQ(model.rowCount(), int(std::size(expected)));
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(rowTexts(model, row), expected[row]) << row;
    // rowTexts() turns every cell into text, so the type has to be checked separately: the
    // tracking channel is a number, not a string.
    EXPECT_EQ(model.data(model.index(0, 0)).type(), QVariant::Int);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), AlignLeftVCenter);

    // The tracking channel cannot be selected or edited. The other two columns have 35, which is
    // Qt's selectable (1), editable (2) and enabled (32) added up.
    EXPECT_EQ(int(model.flags(model.index(0, 0))), 0);
    EXPECT_EQ(int(model.flags(model.index(0, 1))), 35);
    EXPECT_EQ(int(model.flags(model.index(6, 2))), 35);
}

TEST_F(ReceiverModelsTest, ChannelModelEditsAskTheControllerAndWaitForItsEvent)
{
    ReceiverChannelModel &model = *appData->receiverChannelModel();
    ModelTester check(&model);
    // Row 1 holds channel 3, so a request that sent the row number in place of the channel would
    // be noticed.
    script({receiver("rx-1", "10.0.0.1", "Main"), receiver("rx-2", "10.0.0.2", "Spare")},
           {mapping(0, "rx-1", Receiver::Channel2), mapping(3, "rx-2", Receiver::Combiner)});
    startStreams();
    StatusReply refusal;
    refusal.set_code(ErrorNotAllowed);
    refusal.set_description("Channel in use");
    // From here on the fake answers each mapping request with this refusal, until another reply is
    // set.
    fake.reply(setMappingPath, refusal);
    QSignalSpy refused(&model, &ReceiverChannelModel::mappingRefused);

    // Column 2: the row's channel and receiver, the new receiver channel.
    // Refused: not taken, and told with the tracking channel.
    EXPECT_FALSE(model.setData(model.index(1, 2), 255));
    ASSERT_EQ(fake.callCount(setMappingPath), 1);
    auto request = fake.lastRequest<Receiver::SetChannelMappingRequest>(setMappingPath);
    EXPECT_EQ(request.channel(), 3);
    EXPECT_EQ(request.receiverid(), "rx-2");
    EXPECT_EQ(request.receiverchannel(), Receiver::None);
    EXPECT_EQ(rowTexts(model, 1), QStringList({"4", "Spare (10.0.0.2)", "Combiner"})); // refused: unchanged
    ASSERT_EQ(refused.count(), 1);
    // The signal carries the channel counted from 0, so 3 belongs to the row that reads "4".
    EXPECT_EQ(refused.at(0).at(0).toInt(), 3);
    EXPECT_EQ(refused.at(0).at(1).value<Core::Status>().message(), QStringLiteral("Channel in use"));

    // Column 1: the new receiver id, the row's receiver channel; any role.
    fake.reply(setMappingPath, StatusReply());
    EXPECT_TRUE(model.setData(model.index(0, 1), "rx-2", Qt::DisplayRole));
    EXPECT_EQ(refused.count(), 1);
    request = fake.lastRequest<Receiver::SetChannelMappingRequest>(setMappingPath);
    EXPECT_EQ(request.channel(), 0);
    EXPECT_EQ(request.receiverid(), "rx-2");
    // Taken from the row, which was loaded with Channel2; the edit itself gave only the receiver
    // id.
    EXPECT_EQ(request.receiverchannel(), Receiver::Channel2);

    // Column 0 and rows out of range: refused, nothing sent.
    EXPECT_FALSE(model.setData(model.index(0, 0), 5));
    // The table has rows 0 and 1, so row 2 is the first one outside.
    EXPECT_FALSE(model.setData(model.index(2, 1), "rx-1"));
    EXPECT_EQ(fake.callCount(setMappingPath), 2);

    // The controller's event brings the change.
    Receiver::Event event;
    event.set_type(Receiver::Event::ChannelMappingChanged);
    *event.mutable_channelmapping() = mapping(0, "rx-2", Receiver::Channel2);
    ASSERT_TRUE(pushEvent(event, [&] { return model.data(model.index(0, 1)).toString().startsWith("Spare"); }));
    EXPECT_EQ(rowTexts(model, 0), QStringList({"1", "Spare (10.0.0.2)", "Channel 2"}));
}

TEST_F(ReceiverModelsTest, ChannelModelFollowsMappingAndReceiverEvents)
{
    ReceiverChannelModel &model = *appData->receiverChannelModel();
    ModelTester check(&model);
    script({receiver("rx-1", "10.0.0.1", "Main")},
           {mapping(0, "rx-1", Receiver::Channel1), mapping(1, "rx-1", Receiver::Channel2)});
    startStreams();
    // Created after the load, so the counts below start from 0 and grow by one with each change
    // that concerns a row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A mapping for a channel without a row is not added.
    model.onChannelMapChanged(mapping(5, "rx-1", Receiver::Combiner));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(changed.count(), 0);

    model.onChannelMapChanged(mapping(1, "rx-1", Receiver::Combiner));
    ASSERT_EQ(changed.count(), 1);
    // A changed mapping announces its whole row, here row 1 with columns 0 to 2.
    EXPECT_EQ(range(changed.at(0)), QStringLiteral("1,0-1,2"));
    EXPECT_EQ(rowTexts(model, 1).at(2), QStringLiteral("Combiner"));

    // A removed receiver turns both its rows to "None"; the mappings stay.
    model.onReceiverRemoved(receiver("rx-1", "", ""));
    ASSERT_EQ(changed.count(), 2);
    // One notice spans both rows but starts at column 1, because the tracking channel in column 0
    // does not depend on the receiver.
    EXPECT_EQ(range(changed.at(1)), QStringLiteral("0,1-1,2"));
    EXPECT_EQ(rowTexts(model, 0), QStringList({"1", "None", "None"}));
    EXPECT_EQ(rowTexts(model, 1), QStringList({"2", "None", "None"}));

    // An update does not add; an add does; a second add keeps the first text.
    model.onReceiverUpdated(receiver("rx-1", "10.0.0.5", "Updated"));
    EXPECT_EQ(rowTexts(model, 0).at(1), QStringLiteral("None"));
    EXPECT_EQ(changed.count(), 2);
    model.onReceiverAdded(receiver("rx-1", "10.0.0.5", "Back"));
    model.onReceiverAdded(receiver("rx-1", "10.0.0.6", "Again"));
    // Two adds, one notice: the first raises the count from 2 to 3, and the second finds the id
    // already known and changes nothing.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(rowTexts(model, 0), QStringList({"1", "Back (10.0.0.5)", "Channel 1"}));
    // "Combiner" was set by the mapping change before the receiver was removed. It shows again
    // without a new mapping, so the model had kept the mapping and only hidden it.
    EXPECT_EQ(rowTexts(model, 1), QStringList({"2", "Back (10.0.0.5)", "Combiner"}));

    // Through the stream, an update renames.
    ASSERT_TRUE(pushEvent(receiverEvent(Receiver::Event::ReceiverUpdated, receiver("rx-1", "10.0.0.7", "Renamed")),
                          [&] { return changed.count() == 4; }));
    EXPECT_EQ(rowTexts(model, 1).at(1), QStringLiteral("Renamed (10.0.0.7)"));
}

TEST_F(ReceiverModelsTest, ChannelModelKeepsKnownNamesAcrossLoads)
{
    Probe<ReceiverChannelModel> model(appData.data());
    ModelTester check(&model);
    // Names without rows announce nothing.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The model learns this name before the first load; the list scripted next gives the same id
    // another name and address.
    model.onReceiverAdded(receiver("rx-1", "10.0.0.1", "Main"));
    EXPECT_EQ(changed.count(), 0);

    script({receiver("rx-1", "10.0.0.9", "Renamed on the controller")}, {mapping(0, "rx-1", Receiver::Channel1)});
    startStreams();
    model.load();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(rowTexts(model, 0).at(1), QStringLiteral("Main (10.0.0.1)"));
    EXPECT_FALSE(model.data(model.cell(0, 3)).isValid());
    EXPECT_FALSE(model.data(model.cell(1, 0)).isValid());
    // An invalid index stands for no cell, so no flag may be set for it.
    EXPECT_EQ(int(model.flags(QModelIndex())), 0);
}

// Without the receivers' names a mapping's receiver would read "None": the
// map counts as not read, and shows what it has, until both reads go through.
TEST_F(ReceiverModelsTest, ChannelModelWithoutTheReceiversIsNotRead)
{
    ReceiverChannelModel &model = *appData->receiverChannelModel();
    // The receiver list fails without delivering a name, while the mapping list below succeeds, so
    // the two reads have different outcomes.
    fake.stream(receiversPath, std::vector<Receiver::GetReceiversReply>(),
                grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "Receivers busy"));
    fake.stream(mappingsPath, std::vector<Receiver::GetChannelMappingReply>{mapping(0, "rx-1", Receiver::Channel1)});
    startStreams();
    // The mapping still gets its row, although the read as a whole counts as failed.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.readStatus().message(), QStringLiteral("Receivers busy"));

    script({receiver("rx-1", "10.0.0.1", "Main")}, {mapping(0, "rx-1", Receiver::Channel1)});
    model.load();
    // The status tests false once nothing has gone wrong. A later load() has to clear the earlier
    // failure as well as fill in the missing name.
    EXPECT_FALSE(model.readStatus());
    EXPECT_EQ(rowTexts(model, 0), QStringList({"1", "Main (10.0.0.1)", "Channel 1"}));
}

// --- receiver status model ----------------------------------------------------------

TEST_F(ReceiverModelsTest, StatusModelKeepsTheLatestMessagePerReceiver)
{
    // Created before the streams start, so that it is there for the first status message.
    ReceiverStatusModel model(appData.data());
    ModelTester check(&model);
    startStreams();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The three values belong to Ch 1, Ch 2 and the combiner. Each has three columns from column 6
    // on, for frequency, RSSI and DQM, so channel entry c starts at column 6 + 3 * c.
    Receiver::Status first = status("rx-1", {-72.34, -80, -60});
    first.set_name("Main");
    first.set_location("Rack 1");
    first.set_model("RT-1000");
    first.set_address("10.0.0.1");
    first.set_serial("SN-1");
    first.mutable_channel(1)->set_frequency(2250.56);
    first.mutable_channel(2)->set_dqm(0.96);
    fake.push(statusPath, first);
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 1; }));
    // Numbers are shown with one decimal: -72.34 reads "-72.3", 2250.56 in entry 1 lands in column
    // 9 as "2250.6", and 0.96 in entry 2 lands in column 14 as "1.0". Fields left unset read
    // "0.0".
    EXPECT_EQ(rowTexts(model, 0), QStringList({"rx-1", "Main", "Rack 1", "RT-1000", "10.0.0.1", "SN-1", "0.0", "-72.3",
                                               "0.0", "2250.6", "-80.0", "0.0", "0.0", "-60.0", "1.0"}));
    EXPECT_EQ(headers(model),
              QStringList({"Id", "Name", "Location", "Model", "Address", "Serial", "Ch 1 Frequency", "Ch 1 RSSI",
                           "Ch 1 DQM", "Ch 2 Frequency", "Ch 2 RSSI", "Ch 2 DQM", "Combiner Frequency",
                           "Combiner RSSI", "Combiner DQM"}));

    // The same id again: one row holding the second message.
    fake.push(statusPath, status("rx-1", {-50, -51, -52}));
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    // The whole row is announced, all fifteen columns from 0 to 14.
    EXPECT_EQ(range(changed.at(0)), QStringLiteral("0,0-0,14"));
    EXPECT_EQ(model.rowCount(), 1);
    // The second message carries no name, and the cell is now empty: a message replaces the one
    // before it and is not merged into it.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QString());
    EXPECT_EQ(model.data(model.index(0, 7)).toString(), QStringLiteral("-50.0"));

    // An empty id is a receiver of its own; rows stay over a restart.
    fake.push(statusPath, status("", {-1, -2, -3}));
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 2; }));
    ASSERT_TRUE(restartStreamsAndWait(statusPath));
    EXPECT_EQ(model.rowCount(), 2);
    // The first value differs from the earlier -1, so the wait below can see that this message
    // arrived and went into the existing row 1.
    fake.push(statusPath, status("", {-9, -2, -3}));
    ASSERT_TRUE(waitUntil([&] { return model.data(model.index(1, 7)).toString() == "-9.0"; }));
    EXPECT_EQ(model.rowCount(), 2);
    // One insertion for rx-1 and one for the empty id; neither the repeated messages nor the
    // restart added a row.
    EXPECT_EQ(inserted.count(), 2);
}

TEST_F(ReceiverModelsTest, StatusModelShowsNoNumberTheControllerCouldNotMean)
{
    ReceiverStatusModel model(appData.data());
    startStreams();
    // Covers what cannot be a reading: not a number, both infinities, and finite values far too
    // large, with either sign. They are spread over frequency, RSSI and DQM, so each kind of
    // column is tried.
    Receiver::Status bad = status("rx-1", {std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(), 1e300});
    bad.mutable_channel(0)->set_frequency(-1e300);
    bad.mutable_channel(1)->set_dqm(-std::numeric_limits<double>::infinity());
    fake.push(statusPath, bad);
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 1; }));
    // mid(6) drops the six text columns. A bad value blanks only its own cell: Ch 1 has a bad
    // frequency and RSSI but still shows "0.0" for its unset DQM.
    EXPECT_EQ(rowTexts(model, 0).mid(6), QStringList({"--.--", "--.--", "0.0", "0.0", "--.--", "--.--", "0.0",
                                                      "--.--", "0.0"}));
}

TEST_F(ReceiverModelsTest, StatusModelWithMissingChannelEntries)
{
    Probe<ReceiverStatusModel> model(appData.data());
    model.load(); // nothing to load
    EXPECT_EQ(model.rowCount(), 0);

    // The streams are not started in this test; the messages go straight to the slot.
    model.onStatusReady(status("rx-1", {-70}));
    model.onStatusReady(status("rx-2", {}));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 7)).toString(), QStringLiteral("-70.0"));
    // Only entry 0 exists, which fills columns 6 to 8. The columns of the two missing entries hold
    // no value at all, unlike an unset field in an entry that is there, which reads "0.0".
    for (int column = 9; column < 15; ++column)
        EXPECT_FALSE(model.data(model.index(0, column)).isValid()) << column;
    // Without any entry, all nine number columns are without a value, while the row itself still
    // exists.
    for (int column = 6; column < 15; ++column)
        EXPECT_FALSE(model.data(model.index(1, column)).isValid()) << column;
    EXPECT_EQ(model.data(model.index(1, 0), Qt::TextAlignmentRole).toInt(), AlignLeftVCenter);

    // Columns run from 0 to 14 and rows from 0 to 1, so these are the first cells outside on each
    // side.
    EXPECT_FALSE(model.data(model.cell(0, 15)).isValid());
    EXPECT_FALSE(model.data(model.cell(2, 0)).isValid());
    EXPECT_FALSE(model.headerData(15, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.setData(model.index(0, 1), "x"));
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}
