/*
 * Checks FrequencyBandModel, a table of eight columns with one row per frequency band. Rows come
 * from the fake server's list call, made by load(), by the start of the streams or by building a
 * model while connected; after that, events add, update and delete single rows. Some tests push
 * events through the stream and wait for them, one calls the handlers directly and needs no
 * waiting. Both ways compare the rows and the notices sent for them.
 */
#include "modeltester.h"
#include "services/feedclientservice.h"
#include "state/appdata.h"
#include "state/frequencybandmodel.h"

#include "nv-feed.pb.h"

#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Feed;

namespace {

const std::string listPath = ClientTest::path("Feed", "GetFrequencyBands");
const std::string eventsPath = ClientTest::path("Feed", "GetEvents");

// The name is made from the id, so "b1" is called "Band b1". Only the minimum is a parameter with
// a default, which lets a test change one number and keep the rest.
Proto::GetFrequencyBandsReply bandReply(const char *id, Feed feed, double min = 1435)
{
    Proto::GetFrequencyBandsReply reply;
    reply.set_feed(feed);
    reply.set_id(id);
    reply.set_name(std::string("Band ") + id);
    reply.set_min(min);
    reply.set_max(1540);
    reply.set_detectorgainaz(0.5);
    reply.set_detectorgainel(0.75);
    reply.set_alignmentangle(-12.5);
    return reply;
}

Proto::Event bandEvent(Proto::Event::Type type, const Proto::GetFrequencyBandsReply &band)
{
    Proto::Event e;
    e.set_type(type);
    *e.mutable_freqband() = band;
    return e;
}

class FrequencyBandModelTest : public ModelTest<FeedClientService>
{
protected:
    FrequencyBandModelTest() : model(appData->frequencyBandModel().data()) {}

    FrequencyBandModel *model;
};

} // namespace

TEST_F(FrequencyBandModelTest, LoadsAllFeedsItselfWhenTheStreamsStart)
{
    // No test code calls load() here; the list is set up first because the start of the streams
    // fetches it.
    fake.stream(listPath, std::vector<Proto::GetFrequencyBandsReply>{bandReply("b1", F_Feed1),
                                                                     bandReply("b2", F_Feed3)});
    ASSERT_TRUE(startStreams(eventsPath));
    EXPECT_EQ(fake.callCount(listPath), 1);
    // One request covers all feeds, so a single call is enough.
    EXPECT_EQ(fake.lastRequest<Proto::GetFrequencyBandsRequest>(listPath).feed(), F_FeedAll);
    // Each text is one row's cells joined by spaces: id, feed, name and the five numbers. The feed
    // cell shows the enum's number, so F_Feed3 appears as 2.
    EXPECT_EQ(rowTexts(model, QLatin1Char(' ')), QStringList({"b1 0 Band b1 1435 1540 0.5 0.75 -12.5",
                                       "b2 2 Band b2 1435 1540 0.5 0.75 -12.5"}));
    // The joined texts would look alike if the cells held strings, so the types are checked
    // separately.
    EXPECT_EQ(model->data(model->index(1, FrequencyBandModel::FeedColumn)).userType(),
              int(QMetaType::Int));
    EXPECT_EQ(model->data(model->index(1, FrequencyBandModel::MinFrequencyColumn)).userType(),
              int(QMetaType::Double));

    const QStringList headers{"Id", "Feed", "Name", "Min Freq. [MHz]", "Max Freq. [MHz]",
                              QStringLiteral("Det. Gain Az [\u00B0/V]"),
                              QStringLiteral("Det. Gain El [\u00B0/V]"),
                              QStringLiteral("Alignment Angle [\u00B0]")};
    ASSERT_EQ(model->columnCount(), headers.size());
    for (int section = 0; section < headers.size(); ++section)
        EXPECT_EQ(model->headerData(section, Qt::Horizontal).toString(), headers[section]);
    // The valid sections are 0 to 7, so 8 is the first one out of range.
    EXPECT_FALSE(model->headerData(8, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(1, Qt::Vertical).isValid());

    EXPECT_EQ(model->data(model->index(0, 7), Qt::TextAlignmentRole), int(Qt::AlignCenter));
    // Unlike DesignateModel, this model gives no alignment for an invalid index.
    EXPECT_FALSE(model->data(QModelIndex(), Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::EditRole).isValid());
    EXPECT_EQ(model->frequencyBand(1).feed, F_Feed3);
    // Two rows are loaded, so -1 and 2 are the nearest rows out of range. Both return a default
    // band.
    EXPECT_EQ(model->frequencyBand(-1), FrequencyBand());
    EXPECT_EQ(model->frequencyBand(2), FrequencyBand());
}

TEST_F(FrequencyBandModelTest, FollowsTheBandEvents)
{
    fake.stream(listPath, std::vector<Proto::GetFrequencyBandsReply>{bandReply("b1", F_Feed1),
                                                                     bandReply("b2", F_Feed2)});
    ASSERT_TRUE(startStreams(eventsPath));
    ASSERT_EQ(model->rowCount(), 2);
    ModelTester checked(model);
    ModelNotices notices(model);

    fake.push(eventsPath, bandEvent(Proto::Event::FrequencyBandAdded, bandReply("b3", F_Feed4)));
    // Moved to another feed: the row stays where it is.
    fake.push(eventsPath, bandEvent(Proto::Event::FrequencyBandUpdated, bandReply("b1", F_Feed3, 1000)));
    // An update or a deletion with an unknown id must neither add a row nor send a notice.
    fake.push(eventsPath, bandEvent(Proto::Event::FrequencyBandUpdated, bandReply("nope", F_Feed1)));
    fake.push(eventsPath, bandEvent(Proto::Event::FrequencyBandDeleted, bandReply("nope", F_Feed1)));
    Proto::GetFrequencyBandsReply deleted;
    deleted.set_id("b2"); // only the id counts
    fake.push(eventsPath, bandEvent(Proto::Event::FrequencyBandDeleted, deleted));
    // The count was already 2 before the first event, so it can't serve as the condition alone.
    // Row 1 becomes b3 only when b3 has been added and b2 deleted, which is the last event pushed.
    ASSERT_TRUE(waitUntil([&] {
        return model->rowCount() == 2 && model->frequencyBand(1).id == QStringLiteral("b3");
    }));
    EXPECT_EQ(rowTexts(model, QLatin1Char(' ')), QStringList({"b1 2 Band b1 1000 1540 0.5 0.75 -12.5",
                                       "b3 3 Band b3 1435 1540 0.5 0.75 -12.5"}));
    // The new band goes to the end, the update covers all eight columns, and b2 leaves row 1. The
    // two events for the unknown id leave no trace.
    EXPECT_EQ(notices.take(), QStringList({"inserted 2-2", "changed 0:0-0:7", "removed 1-1"}));

    // Stopped: the rows stay, and band signals no longer reach the model.
    appData->channel()->stopAsyncStreams();
    // The id belongs to a row in the table, so a deletion that got through would find something to
    // remove.
    FrequencyBand late;
    late.id = QStringLiteral("b3");
    emit service->frequencyBandDeleted(late);
    emit service->frequencyBandAdded(late);
    deliverPosted();
    EXPECT_EQ(model->rowCount(), 2);
    // A deletion and an addition that both got through would leave the count at 2 again, so only
    // the missing notices prove that neither arrived.
    EXPECT_TRUE(notices.take().isEmpty());
}

TEST_F(FrequencyBandModelTest, BandEventNotices)
{
    fake.stream(listPath, std::vector<Proto::GetFrequencyBandsReply>{bandReply("b1", F_Feed1),
                                                                     bandReply("b2", F_Feed2)});
    model->load();
    ModelNotices notices(model);
    // The band is passed back as it is, and the row is still reported as changed.
    model->onBandUpdated(model->frequencyBand(1));
    model->onBandUpdated(FrequencyBand());
    model->onBandDeleted(FrequencyBand());
    // Removes row 0 and leaves one row, which is why the band added next is inserted at 1.
    model->onBandDeleted(model->frequencyBand(0));
    model->onBandAdded(FrequencyBand());
    EXPECT_EQ(notices.take(), QStringList({"changed 1:0-1:7", "removed 0-0", "inserted 1-1"}));

    // An empty load after rows: only their removal.
    fake.stream(listPath, std::vector<Proto::GetFrequencyBandsReply>{});
    model->load();
    EXPECT_EQ(notices.take(), QStringList({"removed 0-1"}));
    // With no rows before and none loaded, there is nothing to announce.
    model->load();
    EXPECT_TRUE(notices.take().isEmpty());
}

TEST_F(FrequencyBandModelTest, AModelMadeWhileConnectedLoadsAtOnce)
{
    fake.stream(listPath, std::vector<Proto::GetFrequencyBandsReply>{bandReply("b1", F_Feed2)});
    // The connection has to be up before the model is built, since that is the case under test.
    ASSERT_TRUE(waitUntil([&] { return appData->channel()->isConnected(); }));
    FrequencyBandModel late(appData.data());
    // Checked without waiting: the constructor must have finished the load by the time it returns.
    ASSERT_EQ(late.rowCount(), 1);
    EXPECT_EQ(late.frequencyBand(0).id, QStringLiteral("b1"));
}

TEST_F(FrequencyBandModelTest, NumbersTheControllerCouldNotMeanShowNoNumber)
{
    Proto::GetFrequencyBandsReply band = bandReply("b1", F_Feed1, std::numeric_limits<double>::quiet_NaN());
    // Finite but far out of range, and shown like NaN and the infinities.
    band.set_max(1e300);
    band.set_detectorgainaz(std::numeric_limits<double>::infinity());
    band.set_detectorgainel(-1e300);
    band.set_alignmentangle(-std::numeric_limits<double>::infinity());
    fake.stream(listPath, std::vector<Proto::GetFrequencyBandsReply>{band});
    ASSERT_TRUE(startStreams(eventsPath));
    // Only the five number cells turn into the placeholder; id, feed and name stay readable. In
    // this table the cell itself holds the placeholder, whereas DesignateModel's angle cells hold
    // NaN.
    EXPECT_EQ(rowTexts(model, QLatin1Char(' ')), QStringList({"b1 0 Band b1 --.-- --.-- --.-- --.-- --.--"}));
}
