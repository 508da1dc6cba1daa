/*
 * Checks the search table model against a scripted controller: its cells, roles and headers, the
 * rows it announces on loading, and how it follows events. A test scripts the list and the active
 * search, then has the model read them, either through load() or by starting the streams. The
 * fixture collects the rows named by activeSearchChanged, and ModelNotices records row and data
 * changes as text, so the tests can compare whole sequences. Searches are matched by uid, and one
 * uid may occupy several rows.
 */
#include "modeltester.h"
#include "services/searchclientservice.h"
#include "state/appdata.h"
#include "state/searchmodel.h"

#include "nv-search.pb.h"

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Search;

namespace {

const std::string listPath = ClientTest::path("Search", "GetAllSearches");
const std::string activePath = ClientTest::path("Search", "GetActiveSearch");
const std::string eventsPath = ClientTest::path("Search", "GetEvents");

// Every value distinct: centre 1/2, position 3/4, radius 5/6, velocity 7/8, steps 9/10.
Proto::Search search(const char *uid, double offset = 0)
{
    Proto::Search s;
    s.set_uid(uid);
    s.set_name(std::string("Spiral ") + uid);
    s.mutable_center()->set_az(1 + offset);
    s.mutable_center()->set_el(2 + offset);
    s.mutable_position()->set_az(3 + offset);
    s.mutable_position()->set_el(4 + offset);
    s.mutable_radius()->set_az(5 + offset);
    s.mutable_radius()->set_el(6 + offset);
    s.mutable_velocity()->set_az(7 + offset);
    s.mutable_velocity()->set_el(8 + offset);
    s.mutable_steps()->set_az(9 + offset);
    s.mutable_steps()->set_el(10 + offset);
    return s;
}

// The uid is filled in even when the code is an error, so a refused reply can still name a listed
// search.
Proto::SearchReply activeReply(const char *uid, StatusCode code = Success)
{
    Proto::SearchReply reply;
    reply.mutable_status()->set_code(code);
    reply.mutable_search()->set_uid(uid);
    return reply;
}

class SearchModelTest : public ModelTest<SearchClientService>
{
protected:
    // A plain pointer is enough, since appData belongs to the base class and outlives this
    // fixture's members.
    SearchModelTest() : model(appData->searchModel().data())
    {
        // The context ends the connection when it is destroyed, which happens before the base
        // class and its appData go, so the lambda is not called on a fixture that is gone.
        QObject::connect(model, &SearchModel::activeSearchChanged, &context,
                         [this](int row) { activeRows << row; });
    }

    // The replies must be scripted before load() reads them. Tests check rows and signals as soon
    // as it returns.
    void load(const std::vector<Proto::Search> &list, const Proto::SearchReply &active)
    {
        fake.stream(listPath, list);
        fake.reply(activePath, active);
        model->load();
    }

    SearchModel *model;
    QObject context;
    QVector<int> activeRows;
};

} // namespace

TEST_F(SearchModelTest, ColumnsAndRolesGiveTheSameValues)
{
    Proto::Search bare;
    bare.set_uid("bare");
    ModelTester checked(model);
    load({search("a"), bare}, activeReply("none"));
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 11);

    const QVariantList expected{QStringLiteral("Spiral a"), 1.0, 2.0, 3.0, 4.0, 5.0,
                                6.0, 7.0, 8.0, 9.0, 10.0};
    for (int column = 0; column < 11; ++column) {
        SCOPED_TRACE(column);
        const QModelIndex cell = model->index(0, column);
        // Role 257 + n gives the value of column n: 262, for example, is column 5, the radius
        // azimuth, 5.0. The two role checks ask from column 0 and from the mirrored column, so the
        // value cannot come from the index's own column.
        EXPECT_EQ(model->data(cell, Qt::DisplayRole), expected[column]);
        EXPECT_EQ(model->data(cell, Qt::EditRole), expected[column]);
        // The role answers in any column.
        EXPECT_EQ(model->data(model->index(0, 0), 257 + column), expected[column]);
        EXPECT_EQ(model->data(model->index(0, 10 - column), 257 + column), expected[column]);
        EXPECT_EQ(model->data(cell, Qt::TextAlignmentRole), int(Qt::AlignCenter));
        // Absent sub-messages read as zeros.
        EXPECT_EQ(model->data(model->index(1, column)),
                  column == 0 ? QVariant(QString()) : QVariant(0.0));
    }
    // The roles run from 257, which is Qt::UserRole + 1, to 267; 256 and 268 are their nearest
    // neighbours outside.
    EXPECT_FALSE(model->data(model->index(0, 0), 256).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), 268).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->data(model->index(2, 0), 257).isValid());
    EXPECT_FALSE(model->data(QModelIndex(), Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model->flags(model->index(0, 3)), Qt::ItemIsSelectable | Qt::ItemIsEnabled
                                                    | Qt::ItemNeverHasChildren);

    EXPECT_EQ(model->search(1).uid(), "bare");
    // A row out of range gives a default search, recognisable by its empty uid.
    EXPECT_TRUE(model->search(-1).uid().empty());
    EXPECT_TRUE(model->search(2).uid().empty());
}

TEST_F(SearchModelTest, HeadersAndRoleNames)
{
    EXPECT_EQ(model->headerData(0, Qt::Horizontal), QStringLiteral("Name"));
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    // For role 257 neither section nor orientation matters, while the default role names only the
    // horizontal section 0.
    EXPECT_EQ(model->headerData(4, Qt::Vertical, 257), QStringLiteral("Name"));
    EXPECT_EQ(model->headerData(7, Qt::Horizontal, 257), QStringLiteral("Name"));
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, 258).isValid());

    const QHash<int, QByteArray> names{
        {257, "name"},      {258, "Az Center"},   {259, "El Center"},   {260, "Az Position"},
        {261, "El Position"}, {262, "Az Radius"}, {263, "El Radius"},   {264, "Az Velocity"},
        {265, "El Velocity"}, {266, "Az Steps"},  {267, "El Steps"}};
    EXPECT_EQ(model->roleNames(), names);
}

TEST_F(SearchModelTest, LoadAnnouncesRowsAndTheActiveSearch)
{
    ModelTester checked(model);
    ModelNotices notices(model);
    // A search listed twice is active in both rows.
    load({search("a"), search("b"), search("a", 100)}, activeReply("a"));
    // take() also empties the record, so each check sees only the notices since the last one.
    EXPECT_EQ(notices.take(), QStringList({"inserted 0-2"}));
    EXPECT_EQ(activeRows, QVector<int>({0, 2}));

    // A refused active search announces nothing.
    activeRows.clear();
    load({search("c")}, activeReply("c", ErrorNotFound));
    // The old rows are removed before the new ones are inserted. "c" is listed, so only the
    // refused status keeps it from being announced.
    EXPECT_EQ(notices.take(), QStringList({"removed 0-2", "inserted 0-0"}));
    EXPECT_TRUE(activeRows.isEmpty());

    // No searches: no insertion, and an unknown active search names no row.
    load({}, activeReply("c"));
    EXPECT_EQ(notices.take(), QStringList({"removed 0-0"}));
    EXPECT_EQ(model->rowCount(), 0);
    // An active search missing from the list is announced once as row -1, which clears an earlier
    // mark; a refused one is not announced at all.
    EXPECT_EQ(activeRows, QVector<int>({-1}));
    EXPECT_EQ(model->activeSearchRow(), -1);
}

TEST_F(SearchModelTest, EventsUpdateRowsButNeverAddThem)
{
    fake.stream(listPath, std::vector<Proto::Search>{search("a"), search("b"), search("a", 100)});
    fake.reply(activePath, activeReply("b"));
    ASSERT_TRUE(startStreams(eventsPath));
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(activeRows, QVector<int>({1}));
    ModelTester checked(model);
    ModelNotices notices(model);

    auto event = [](Proto::Event::Type type, const Proto::Search &s) {
        Proto::Event e;
        e.set_type(type);
        *e.mutable_search() = s;
        return e;
    };
    // The unknown uid comes first and must leave no notice. The active search event goes last:
    // when its two rows arrive, the radius events before it have been handled.
    fake.push(eventsPath, event(Proto::Event::SearchRadiusChanged, search("zzz", 50)));
    fake.push(eventsPath, event(Proto::Event::SearchRadiusChanged, search("a", 50)));
    fake.push(eventsPath, event(Proto::Event::ActiveSearchChanged, search("a")));
    ASSERT_TRUE(waitUntil([&] { return activeRows.size() == 3; }));
    EXPECT_EQ(activeRows, QVector<int>({1, 0, 2}));
    // A radius event announces all eleven columns of each row with its uid, and both "a" rows now
    // read 5 + 50 = 55.
    EXPECT_EQ(notices.take(), QStringList({"changed 0:0-0:10", "changed 2:0-2:10"}));
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 5)), 55.0);
    EXPECT_EQ(model->data(model->index(2, 5)), 55.0);

    appData->channel()->stopAsyncStreams();
    // Emitted on the service because the stream is closed. deliverPosted() then runs queued calls,
    // so a connection left over would show as a radius of 1005 or a fourth active row.
    emit service->onSearchChanged(search("b", 1000));
    emit service->onActiveSearchChanged(search("b"));
    deliverPosted();
    EXPECT_EQ(model->data(model->index(1, 5)), 5.0);
    EXPECT_EQ(activeRows.size(), 3);
}
