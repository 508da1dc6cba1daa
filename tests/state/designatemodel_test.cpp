/*
 * Checks DesignateModel as a table of five columns: what its cells show, how it loads and how it
 * follows events. The fake server answers the list call and pushes events; the client service
 * passes them on to the model, which the tests read through the usual item model calls. Row
 * changes are recorded as short texts such as "inserted 0-1", so the tests see which notices a
 * view would get as well as the final rows. Events arrive later than they are pushed, so tests
 * with streams wait for a result before they compare.
 */
#include "modeltester.h"
#include "services/designateclientservice.h"
#include "state/designatemodel.h"

#include "nv-designate.pb.h"

#include <cmath>
#include <limits>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Proto = Veltrane::Norvastile::Proto::Designate;

namespace {

const std::string listPath = ClientTest::path("Designate", "GetDesignates");
const std::string eventsPath = ClientTest::path("Designate", "GetEvents");

// The look angles differ from the hcs angles, so a cell that reads the wrong pair is caught. A
// caller that sets gps or ecef afterwards gets a row of that kind instead.
Proto::Designate designate(const char *guid, const char *name)
{
    Proto::Designate des;
    des.set_guid(guid);
    des.set_name(name);
    des.mutable_look()->set_az(120.5);
    des.mutable_look()->set_el(30.25);
    des.mutable_hcs()->set_az(10.5);
    des.mutable_hcs()->set_el(5.25);
    return des;
}

Proto::Event event(Proto::Event::Type type, const Proto::Designate &des)
{
    Proto::Event e;
    e.set_type(type);
    *e.mutable_designate() = des;
    return e;
}

class DesignateModelTest : public ModelTest<DesignateClientService>
{
protected:
    DesignateModelTest() : model(appData->designateModel().data()) {}

    // Reads the names through data(), as a view would. The list follows the row order, so
    // comparing it checks the order as well.
    QStringList names() const
    {
        QStringList list;
        for (int row = 0; row < model->rowCount(); ++row)
            list << model->data(model->index(row, DesignateModel::NameColumn)).toString();
        return list;
    }

    // Sets the fake's answer before load asks for it. Callers look at the rows right afterwards
    // without waiting, so load has to be finished when it returns.
    void loadList(const std::vector<Proto::Designate> &list)
    {
        fake.stream(listPath, list);
        model->load();
    }

    DesignateModel *model;
};

} // namespace

TEST_F(DesignateModelTest, ShowsEachKindOfCoordinates)
{
    Proto::Designate hcs = designate("g1", "Tower");
    Proto::Designate gps = designate("g2", "Ship");
    gps.mutable_gps()->set_lat(51.5);
    gps.mutable_gps()->set_lon(-0.1);
    gps.mutable_gps()->set_alt(12);
    Proto::Designate ecef = designate("g3", "Probe");
    ecef.mutable_ecef()->set_x(1);
    ecef.mutable_ecef()->set_y(2);
    ecef.mutable_ecef()->set_z(3);
    // Has neither look angles nor coordinates: its angles show as 0, its details stay empty and
    // its row can't be selected.
    Proto::Designate system;
    system.set_guid("g4");
    system.set_name("Sun");
    // Attached before the load, so that it is there while the rows go in.
    ModelTester checked(model);
    loadList({hcs, gps, ecef, system});
    ASSERT_EQ(model->rowCount(), 4);

    struct Case
    {
        int row;
        QVariant azimuth, elevation, type, details;
        Qt::ItemFlags flags;
    };
    const Qt::ItemFlags selectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Azimuth and elevation come from the look angles for each kind, while the details show the
    // designate's own coordinates. The decimals depend on the kind: two for hcs angles, six for
    // latitude and longitude, three for metres. A longitude of -0.1 thus reads -0.100000.
    const Case cases[] = {
        {0, 120.5, 30.25, QStringLiteral("Azimuth-Elevation"),
         QStringLiteral("Az = 10.50; El = 5.25;"), selectable},
        {1, 120.5, 30.25, QStringLiteral("GPS"),
         QStringLiteral("Lat = 51.500000\u00B0; Lon = -0.100000\u00B0; Alt = 12.000 m"), selectable},
        {2, 120.5, 30.25, QStringLiteral("ECEF"), QStringLiteral("X = 1.000 m; Y = 2.000 m; Z = 3.000 m"),
         selectable},
        {3, 0.0, 0.0, QStringLiteral("System"), QVariant(), Qt::ItemIsEnabled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        auto cell = [&](int column) { return model->data(model->index(c.row, column)); };
        EXPECT_EQ(cell(DesignateModel::AzimuthColumn), c.azimuth);
        // QVariant compares an int and a double by value, so the equality above does not prove the
        // type.
        EXPECT_EQ(cell(DesignateModel::AzimuthColumn).userType(), int(QMetaType::Double));
        EXPECT_EQ(cell(DesignateModel::ElevationColumn), c.elevation);
        EXPECT_EQ(cell(DesignateModel::TypeColumn), c.type);
        EXPECT_EQ(cell(DesignateModel::DetailsColumn), c.details);
        EXPECT_EQ(model->flags(model->index(c.row, DesignateModel::NameColumn)), c.flags);
        EXPECT_EQ(model->data(model->index(c.row, 2), Qt::TextAlignmentRole), int(Qt::AlignCenter));
    }
    EXPECT_EQ(names(), QStringList({"Tower", "Ship", "Probe", "Sun"}));
    EXPECT_EQ(model->designate(1).gps().lat(), 51.5);
}

TEST_F(DesignateModelTest, HeadersAndOutOfRangeQuestions)
{
    loadList({designate("g1", "Tower")});
    const QStringList headers{"Name", "Azimuth", "Elevation", "Type", "Details"};
    ASSERT_EQ(model->columnCount(), headers.size());
    for (int section = 0; section < headers.size(); ++section)
        EXPECT_EQ(model->headerData(section, Qt::Horizontal).toString(), headers[section]);
    // Section 5 is one past the last column.
    EXPECT_FALSE(model->headerData(5, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Alignment is answered even for an invalid index; nothing else is.
    EXPECT_EQ(model->data(QModelIndex(), Qt::TextAlignmentRole), int(Qt::AlignCenter));
    EXPECT_FALSE(model->data(QModelIndex()).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);

    // With one row, -1 and 1 lie just outside the range on either side; both give an empty
    // designate.
    EXPECT_TRUE(model->designate(-1).guid().empty());
    EXPECT_TRUE(model->designate(1).guid().empty());
    EXPECT_EQ(model->designate(0).guid(), "g1");
}

TEST_F(DesignateModelTest, LoadReplacesTheRowsWithOneNoticeEach)
{
    ModelTester checked(model);
    ModelNotices notices(model);
    loadList({designate("g1", "A"), designate("g2", "B")});
    // The two numbers are the first and last row, both included. take() also empties the record,
    // so the next comparison starts afresh.
    EXPECT_EQ(notices.take(), QStringList({"inserted 0-1"}));

    loadList({designate("g3", "C"), designate("g4", "D"), designate("g5", "E")});
    // The old rows leave in one block before the new ones enter in another; there is no notice per
    // row.
    EXPECT_EQ(notices.take(), QStringList({"removed 0-1", "inserted 0-2"}));
    EXPECT_EQ(names(), QStringList({"C", "D", "E"}));

    // An empty list: only the removal. A failure keeps what came before it.
    loadList({});
    EXPECT_EQ(notices.take(), QStringList({"removed 0-2"}));
    // The fake sends one designate and then ends the call with an error, so the row that had
    // arrived stays.
    fake.stream(listPath, std::vector<Proto::Designate>{designate("g6", "F")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    model->load();
    EXPECT_EQ(names(), QStringList({"F"}));

    model->clear();
    model->clear();
    // The insertion is from the failed load, the removal from the first clear. The second clear
    // finds no rows and sends no notice.
    EXPECT_EQ(notices.take(), QStringList({"inserted 0-0", "removed 0-0"}));
}

TEST_F(DesignateModelTest, FollowsTheEventsWhileTheStreamsRun)
{
    // The list has to be ready before the streams start, because the start itself triggers the
    // load.
    fake.stream(listPath, std::vector<Proto::Designate>{designate("g1", "A"), designate("g2", "B")});
    ASSERT_TRUE(startStreams(eventsPath));
    // AppData loaded it when the streams started.
    EXPECT_EQ(names(), QStringList({"A", "B"}));
    EXPECT_EQ(fake.callCount(listPath), 1);

    // Set up after the first load, so the notices below come from events alone.
    ModelTester checked(model);
    ModelNotices notices(model);
    // A creation with a guid already listed is a second row.
    fake.push(eventsPath, event(Proto::Event::DesignateCreated, designate("g1", "A2")));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3; }));
    // Updates and removals act on the first row of that guid.
    fake.push(eventsPath, event(Proto::Event::DesignateUpdated, designate("g1", "A3")));
    fake.push(eventsPath, event(Proto::Event::DesignteLookChanged, designate("g2", "B2")));
    fake.push(eventsPath, event(Proto::Event::DesignateUpdated, designate("nope", "X")));
    fake.push(eventsPath, event(Proto::Event::DesignateRemoved, designate("nope", "X")));
    fake.push(eventsPath, event(Proto::Event::DesignateRemoved, designate("g1", "")));
    // The rows are now A, B and A2. The updates turn A into A3 and B into B2, the unknown guid
    // changes nothing, and the removal of g1 takes row 0. Only this last event lowers the count
    // from 3 to 2, so the wait also covers the events before it.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    EXPECT_EQ(names(), QStringList({"B2", "A2"}));
    // Changes read row:column from the first cell to the last. An update reports the whole row,
    // columns 0 to 4, and a changed look is treated the same way.
    EXPECT_EQ(notices.take(), QStringList({"inserted 2-2", "changed 0:0-0:4", "changed 1:0-1:4",
                                           "removed 0-0"}));

    // A reload event reads the list again.
    fake.stream(listPath, std::vector<Proto::Designate>{designate("g9", "Z")});
    // The event carries an empty designate; the new rows come from another list call.
    fake.push(eventsPath, event(Proto::Event::DesignatesReloaded, Proto::Designate()));
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList({"Z"}); }));
    EXPECT_EQ(notices.take(), QStringList({"removed 0-1", "inserted 0-0"}));

    // After the streams stop the rows stay, and the service's signals no longer reach the model.
    appData->channel()->stopAsyncStreams();
    emit service->onCreated(designate("g10", "late"));
    emit service->onRemoved(designate("g9", ""));
    // Runs calls that may still be queued, so that a connection left in place would show up in the
    // checks below.
    deliverPosted();
    EXPECT_EQ(names(), QStringList({"Z"}));
    EXPECT_TRUE(notices.take().isEmpty());
}

TEST_F(DesignateModelTest, ASecondStartConnectsOnce)
{
    fake.stream(listPath, std::vector<Proto::Designate>{});
    ASSERT_TRUE(startStreams(eventsPath));
    // startStreams has already led to this call once. If the second call connected again, one
    // creation would add two rows.
    model->onStreamsStarted();
    emit service->onCreated(designate("g1", "once"));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() >= 1; }));
    // The wait ends at the first row; this gives a second, queued one the chance to appear before
    // the exact count.
    deliverPosted();
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(DesignateModelTest, CoordinatesTheControllerCouldNotMeanShowNoNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Proto::Designate hcs = designate("g1", "Tower");
    hcs.mutable_look()->set_az(nan);
    // 1e300 is a finite number, yet it has to be treated like NaN and infinity.
    hcs.mutable_look()->set_el(1e300);
    hcs.mutable_hcs()->set_az(inf);
    hcs.mutable_hcs()->set_el(-1e300);
    Proto::Designate gps = designate("g2", "Ship");
    gps.mutable_gps()->set_lat(nan);
    gps.mutable_gps()->set_lon(-inf);
    gps.mutable_gps()->set_alt(1e300);
    Proto::Designate ecef = designate("g3", "Probe");
    ecef.mutable_ecef()->set_x(inf);
    ecef.mutable_ecef()->set_y(nan);
    ecef.mutable_ecef()->set_z(-1e300);
    loadList({hcs, gps, ecef});
    ASSERT_EQ(model->rowCount(), 3);

    const QString none = QStringLiteral("--.--");
    // arg() replaces each occurrence of %1, so one call fills every coordinate while the labels
    // and units stay.
    const QString details[] = {
        QStringLiteral("Az = %1; El = %1;").arg(none),
        QStringLiteral("Lat = %1\u00B0; Lon = %1\u00B0; Alt = %1 m").arg(none),
        QStringLiteral("X = %1 m; Y = %1 m; Z = %1 m").arg(none),
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model->data(model->index(row, DesignateModel::DetailsColumn)).toString(), details[row]);
    }
    // NaN is unequal to itself, so isnan is needed here. The angle cells hold NaN and not the
    // placeholder text, also for the elevation, which was sent as 1e300.
    EXPECT_TRUE(std::isnan(model->data(model->index(0, DesignateModel::AzimuthColumn)).toDouble()));
    EXPECT_TRUE(std::isnan(model->data(model->index(0, DesignateModel::ElevationColumn)).toDouble()));
}
