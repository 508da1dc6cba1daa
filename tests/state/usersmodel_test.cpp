/*
 * Checks the users table model by calling userCreated() directly and by sending accounts and
 * events from a fake controller through the real client channel. The fixture sets up the event
 * stream, and each test builds its own model. Tests that follow events register the auth service
 * first, then connect and restart the streams. Pushed events arrive asynchronously, so their
 * effects are awaited, while the result of load() is checked as soon as it returns.
 */
#include "modeltester.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/usersmodel.h"
#include "support/clienttest.h"

#include "nv-auth.pb.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include <vector>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

const std::string accountsPath = ClientTest::path("Auth", "GetUserAccounts");
const std::string eventsPath = ClientTest::path("Auth", "GetEvents");

// Times are seconds since the epoch, and the default 0 is what the model shows as "Never". The
// other names derive from the username, so "ann" gives "First ann".
Auth::UserAccount account(const std::string &username, Auth::UserRole role = Auth::USER_ROLE_VIEW,
                          qint64 lastLogin = 0, qint64 lastPasswordChange = 0)
{
    Auth::UserAccount a;
    a.set_username(username);
    a.set_firstname("First " + username);
    a.set_lastname("Last " + username);
    a.set_role(role);
    a.set_lastlogin(lastLogin);
    a.set_lastpwchange(lastPasswordChange);
    return a;
}

Auth::Event event(Auth::Event::Type type, const Auth::UserAccount &a)
{
    Auth::Event e;
    e.set_type(type);
    *e.mutable_account() = a;
    return e;
}

class UsersModelTest : public ClientTest
{
protected:
    // The base constructor has already started the fake, so its event stream can be set up here
    // before a test connects.
    UsersModelTest() { fake.eventStream(eventsPath); }

    // Runs before the base destructor shuts appData down, so the streams end while the channel
    // still exists. A test's local model is already gone by then.
    ~UsersModelTest() override { appData->channel()->stopAsyncStreams(); }

    // Reads column 0 from top to bottom, so comparing the result checks row order as well as
    // content.
    static QStringList names(const UsersModel &model)
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.index(row, 0).data().toString();
        return result;
    }

    void startStreams()
    {
        ASSERT_TRUE(connectAndWait());
        ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    }
};

} // namespace

TEST_F(UsersModelTest, TextsRolesAndFlags)
{
    UsersModel model(appData.data());
    ModelTester tester(&model);

    EXPECT_EQ(model.columnCount(), 6);
    const char *headers[] = {"Username", "First Name", "Last Name", "Role",
                             "Last Password Change", "Last Login"};
    for (int section = 0; section < 6; ++section)
        EXPECT_EQ(model.headerData(section, Qt::Horizontal).toString(),
                  QString::fromUtf8(headers[section]));
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());

    // The factory role is a real enum value, yet it shares its text with the unknown number 42.
    const std::pair<int, const char *> roles[] = {
        {Auth::USER_ROLE_INVALID, "Invalid"}, {Auth::USER_ROLE_VIEW, "Viewer"},
        {Auth::USER_ROLE_OPERATE, "Operator"}, {Auth::USER_ROLE_ADMIN, "Administrator"},
        {Auth::USER_ROLE_FACTORY, "Invalid"},  {42, "Invalid"},
    };
    for (const auto &[role, text] : roles)
        EXPECT_EQ(UsersModel::roleText(role), QString::fromUtf8(text)) << role;

    // 86400 seconds is one day after the epoch, hence 2 January 1970 below; the login time 0 gives
    // "Never".
    model.userCreated(account("ann", Auth::USER_ROLE_FACTORY, 0, 86400));
    model.userCreated(account("bob", Auth::USER_ROLE_ADMIN, 1700000000, 0));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("First ann"));
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("Last ann"));
    EXPECT_EQ(model.index(0, 3).data().toString(), QStringLiteral("Invalid"));
    const QDateTime changed = model.index(0, 4).data().toDateTime();
    // QDateTime compares moments, not time specs, so a UTC value can equal a local one; the spec
    // therefore needs its own check.
    EXPECT_EQ(changed, QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(changed.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(model.index(0, 5).data().toString(), QStringLiteral("Never"));
    EXPECT_EQ(model.index(1, 3).data().toString(), QStringLiteral("Administrator"));
    EXPECT_EQ(model.index(1, 4).data().toString(), QStringLiteral("Never"));
    EXPECT_EQ(model.index(1, 5).data().toDateTime(),
              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));

    EXPECT_EQ(model.data(QModelIndex(), Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(model.index(1, 5).data(Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
    EXPECT_FALSE(model.index(2, 0).data().isValid());
    EXPECT_EQ(int(model.flags(model.index(1, 3))), 33);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    EXPECT_EQ(model.userAccount(1).username(), "bob");
    EXPECT_EQ(model.userAccount(-1).username(), "");
    EXPECT_EQ(model.userAccount(2).username(), "");
}

TEST_F(UsersModelTest, LoadsAndFollowsTheUserEvents)
{
    addService<AuthClientService>();
    startStreams();
    fake.stream(accountsPath, std::vector<Auth::UserAccount>{account("ann"), account("bob"),
                                                             account("cid")});
    UsersModel model(appData.data()); // connected: follows the events at once
    ModelTester tester(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.load();
    EXPECT_EQ(names(model), QStringList({"ann", "bob", "cid"}));
    EXPECT_EQ(inserted.count(), 1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // No row has this name, so the update must not emit dataChanged; the count of 1 below leaves
    // room for bob's update only.
    fake.push(eventsPath, event(Auth::Event::UserUpdated, account("nobody")));
    fake.push(eventsPath, event(Auth::Event::UserUpdated, account("bob", Auth::USER_ROLE_ADMIN)));
    fake.push(eventsPath, event(Auth::Event::UserCreated, account("dee")));
    fake.push(eventsPath, event(Auth::Event::UserDeleted, account("ann")));
    fake.push(eventsPath, event(Auth::Event::UserDeleted, account("zed")));
    ASSERT_TRUE(waitUntil([&] { return names(model) == QStringList({"bob", "cid", "dee"}); }))
        << names(model).join(',').toStdString();
    ASSERT_EQ(changed.count(), 1);
    // bob was in row 1 when his update came, because ann was deleted later. The recorded indexes
    // keep that row, so they equal row 1 although bob has moved to row 0 by now.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(1, 5));
    EXPECT_EQ(model.index(0, 3).data().toString(), QStringLiteral("Administrator"));

    // A restart of the streams leaves one connection per event.
    ASSERT_TRUE(restartStreamsAndWait(eventsPath));
    fake.push(eventsPath, event(Auth::Event::UserCreated, account("eve")));
    fake.push(eventsPath, event(Auth::Event::UserUpdated, account("cid")));
    // The first change was bob's, the second is cid's. eve was pushed earlier on the same stream,
    // so her row is in place when the count reaches 2.
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
    EXPECT_EQ(names(model), QStringList({"bob", "cid", "dee", "eve"}));

    // A list cut short shows what came.
    fake.stream(accountsPath, std::vector<Auth::UserAccount>{account("x")},
                grpc::Status(grpc::StatusCode::UNAVAILABLE, "cut"));
    model.load();
    EXPECT_EQ(names(model), QStringList({"x"}));
}

TEST_F(UsersModelTest, CreatedBeforeConnectingItFollowsFromTheNextStart)
{
    addService<AuthClientService>();
    UsersModel model(appData.data());
    startStreams();
    fake.push(eventsPath, event(Auth::Event::UserCreated, account("ann")));
    // There is no load() in this test, so the row can only come from the event.
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 1; }));

    // Streams stopped: the rows stay, events no longer arrive.
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(names(model), QStringList({"ann"}));
}

TEST_F(UsersModelTest, WithoutTheAuthServiceLoadChangesNothing)
{
    UsersModel model(appData.data());
    // A load that cleared the rows before finding no service would lose this one.
    model.userCreated(account("kept"));
    fake.stream(accountsPath, std::vector<Auth::UserAccount>{account("a")});
    ASSERT_TRUE(connectAndWait());
    model.load();
    EXPECT_EQ(names(model), QStringList({"kept"}));
    // The fake had an account ready, so zero calls shows that load() did not reach the controller.
    EXPECT_EQ(fake.callCount(accountsPath), 0);
}
