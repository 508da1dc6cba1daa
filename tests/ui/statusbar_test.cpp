/*
 * Checks the status bar's name labels, its UTC clock and its time button. Two tests build the bar
 * without application data and look at the bare form and the clock text; the others use a client
 * whose fake controller answers the log-in, the name request and the system event stream. Names
 * reach the bar when the streams start and through pushed events, while time and its state are
 * handed straight to the status model. Each reply has to be scripted before the call that fetches
 * it, and the clock is waited for because it follows the model through queued signals.
 */
#include "uitest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "rpc/systemclientservice.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"
#include "ui/statusbar.h"
#include "widgets/iconfont.h"

#include "nv-auth.pb.h"
#include "nv-system.pb.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace System = Veltrane::Norvastile::Proto::System;

namespace {

const std::string systemEventsPath = ClientTest::path("System", "GetEvents");
const std::string getNamePath = ClientTest::path("System", "GetName");

// The label must be the object name of a QLabel in the bar, since the result of the search is used
// unchecked.
QString text(const StatusBar &bar, const char *label)
{
    return bar.findChild<QLabel *>(QString::fromLatin1(label))->text();
}

QPushButton *timeButton(const StatusBar &bar)
{
    return bar.findChild<QPushButton *>(QStringLiteral("timeStatusButton"));
}

// Sets the process's time zone while it lives.
class TimeZone
{
public:
    // Both members read the old setting before the body overwrites it. m_had is needed because
    // qgetenv() returns an empty array for an unset variable as well as for an empty one.
    explicit TimeZone(const char *zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it last read; tzset() makes it read TZ again, here and
        // after the restore.
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

class StatusBarTest : public ClientTest
{
protected:
    StatusBarTest()
    {
        auth = addService<AuthClientService>();
        system = addService<SystemClientService>();
        fake.eventStream(systemEventsPath);
        // The name and the user below hold markup characters, so a bar that put them unescaped
        // into its rich text would fail the comparisons.
        setControllerName("Dish <North> & Co");

        Auth::LoginReply login;
        login.mutable_token()->set_token("refresh");
        fake.reply(ClientTest::path("Auth", "Login"), login);
        Auth::AccessReply access;
        access.mutable_token()->set_token("access");
        access.mutable_token()->set_username("ops<b>");
        access.mutable_token()->set_role(Auth::USER_ROLE_OPERATE);
        fake.reply(ClientTest::path("Auth", "RefreshAccessToken"), access);
    }

    // Replaces the scripted reply only; a bar shows the new name after its next name request, such
    // as the one a stream restart brings.
    void setControllerName(const std::string &name)
    {
        System::GetNameReply reply;
        reply.set_name(name);
        fake.reply(getNamePath, reply);
    }

    // An ASSERT leaves only this helper, not the test that called it, so after a failure the
    // caller's label checks still run.
    void loginAndStartStreams()
    {
        ASSERT_FALSE(bool(auth->login(QStringLiteral("ops<b>"), QStringLiteral("pw"))));
        ASSERT_FALSE(bool(auth->refreshAccessToken()));
        ASSERT_TRUE(restartStreamsAndWait(systemEventsPath));
    }

    QSharedPointer<AuthClientService> auth;
    QSharedPointer<SystemClientService> system;
};

} // namespace

TEST(StatusBarClock, UtcTextInEveryTimeZone)
{
    // The month comes first and milliseconds are cut off, not rounded: 1719878399999 is still
    // 23:59:59. The others cover the epoch, a leap day and a time before 1970.
    struct Case
    {
        int64_t time;
        const char *text;
    } cases[] = {
        {0, "01-01-1970 00:00:00 UTC"},
        {1700000000123, "11-14-2023 22:13:20 UTC"},
        {1719878399999, "07-01-2024 23:59:59 UTC"},
        {951782400000, "02-29-2000 00:00:00 UTC"},
        {-1000, "12-31-1969 23:59:59 UTC"},
    };
    // Zones whose offsets are large or not whole hours expose any use of local time: 22:13:20 UTC
    // is 03:58:20 of the next day in Kathmandu.
    for (const char *zone : {"UTC", "Pacific/Kiritimati", "America/St_Johns", "Asia/Kathmandu"}) {
        TimeZone tz(zone);
        StatusBar bar{QSharedPointer<AppData>()};
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << zone << " " << c.time);
            EXPECT_EQ(StatusBar::clockText(c.time), QString::fromLatin1(c.text));
            bar.onTimeChanged(c.time);
            EXPECT_EQ(text(bar, "clockLabel"), QString::fromLatin1(c.text));
        }
    }
}

TEST(StatusBarForm, RowAndTimeButton)
{
    StatusBar bar{QSharedPointer<AppData>()};
    // A class without its own Q_OBJECT macro would report the name of its base here.
    EXPECT_STREQ(bar.metaObject()->className(), "Veltrane::StatusBar");
    EXPECT_EQ(text(bar, "systemLabel"), QString());
    EXPECT_EQ(text(bar, "userLabel"), QString());
    EXPECT_EQ(text(bar, "clockLabel"), QString());

    QPushButton *button = timeButton(bar);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(14, 14));
    // Equal minimum and maximum sizes keep a layout from stretching or squeezing the button.
    EXPECT_EQ(button->minimumSize(), QSize(14, 14));
    EXPECT_EQ(button->maximumSize(), QSize(14, 14));
    EXPECT_EQ(button->text(), IconFont::text(IconFont::Clock));
    EXPECT_EQ(button->font().pixelSize(), 13);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Time Synchronization Status"));
    EXPECT_EQ(button->property("control").toString(), QStringLiteral("infobutton"));
    // Invalid rather than false: before any status the two properties are not set at all, so "not
    // known" stays distinct from "no".
    EXPECT_FALSE(button->property("synchronized").isValid());
    EXPECT_FALSE(button->property("valid").isValid());

    QSignalSpy clicked(&bar, &StatusBar::timeStatusClicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(StatusBarTest, NamesFollowTheStreamsAndTheController)
{
    ASSERT_TRUE(connectAndWait());
    // Built after the connection but before the log-in and the streams, so the names below must
    // come from the streams starting.
    StatusBar bar(appData);
    loginAndStartStreams();
    // The controller's texts show as plain text inside the markup.
    EXPECT_EQ(text(bar, "systemLabel"), QStringLiteral("System:<b><i>Dish &lt;North&gt; &amp; Co</i></b>"));
    EXPECT_EQ(text(bar, "userLabel"), QStringLiteral("User:<b><i>ops&lt;b&gt;</i></b>"));

    System::Event renamed;
    renamed.set_type(System::Event::NameChanged);
    renamed.mutable_name()->set_name("Mast 2");
    ASSERT_EQ(fake.push(systemEventsPath, renamed), 1);
    ASSERT_TRUE(waitUntil([&] { return text(bar, "systemLabel").contains("Mast 2"); }));
    EXPECT_EQ(text(bar, "systemLabel"), QStringLiteral("System:<b><i>Mast 2</i></b>"));

    appData->statusModel()->onStatus(statusWithFault(false, 1700000000000));
    ASSERT_TRUE(waitUntil([&] { return text(bar, "clockLabel") == QLatin1String("11-14-2023 22:13:20 UTC"); }));
    // The labels are compared at once, without a wait, so they have to be cleared by the time this
    // call returns.
    appData->channel()->stopAsyncStreams();
    EXPECT_EQ(text(bar, "systemLabel"), QString());
    EXPECT_EQ(text(bar, "userLabel"), QString());
    // No status, no time: the clock does not stand on the last one.
    EXPECT_EQ(text(bar, "clockLabel"), QStringLiteral("--.--"));
    EXPECT_FALSE(timeButton(bar)->property("valid").isValid());

    // A failed name request leaves the name empty; so does a refused one.
    fake.fail(getNamePath, grpc::StatusCode::UNAVAILABLE, "down");
    appData->channel()->restartAsyncStreams();
    // The markup stays around an empty name, whereas stopped streams leave the whole label empty.
    EXPECT_EQ(text(bar, "systemLabel"), QStringLiteral("System:<b><i></i></b>"));
    setControllerName("Mast 3");
    appData->channel()->restartAsyncStreams();
    EXPECT_EQ(text(bar, "systemLabel"), QStringLiteral("System:<b><i>Mast 3</i></b>"));
    // The refused reply carries a name as well, which shows that the bar goes by the reply's
    // status and not by whether a name is there.
    System::GetNameReply refused;
    refused.set_name("Stale");
    *refused.mutable_status() = statusReply(ErrorNotAllowed, "busy");
    fake.reply(getNamePath, refused);
    appData->channel()->restartAsyncStreams();
    EXPECT_EQ(text(bar, "systemLabel"), QStringLiteral("System:<b><i></i></b>"));
}

TEST_F(StatusBarTest, ClockAndTimeStateFollowTheStatusModel)
{
    StatusBar bar(appData);
    QPushButton *button = timeButton(bar);
    StatusModel &model = *appData->statusModel();

    auto status = statusWithFault(false, 1700000000500);
    status.set_timevalid(true);
    model.onStatus(status);
    // The clock moves on the model's whole-second ticks, queued.
    ASSERT_TRUE(waitUntil([&] { return !text(bar, "clockLabel").isEmpty(); }));
    EXPECT_EQ(text(bar, "clockLabel"), QStringLiteral("11-14-2023 22:13:20 UTC"));
    EXPECT_EQ(button->property("valid"), QVariant(true));

    // 1700000000500 falls in second 20 and 1700000001200 in second 21, so the clock has a
    // whole-second step to follow.
    status.set_time(1700000001200);
    status.set_timesynchronized(true);
    model.onStatus(status);
    // Checked without a wait: the button's properties change within onStatus(), and only the clock
    // text comes later.
    EXPECT_EQ(button->property("synchronized"), QVariant(true));
    ASSERT_TRUE(waitUntil([&] { return text(bar, "clockLabel").endsWith("22:13:21 UTC"); }));

    // Only the validity changes here, so the synchronized state must stay as it was.
    status.set_timevalid(false);
    model.onStatus(status);
    EXPECT_EQ(button->property("valid"), QVariant(false));
    EXPECT_EQ(button->property("synchronized"), QVariant(true));
}

TEST_F(StatusBarTest, TimeStateIsReadAgainWhenTheStreamsStart)
{
    ASSERT_TRUE(connectAndWait());
    auto status = statusWithFault(false, 1700000000000);
    status.set_timevalid(true);
    status.set_timesynchronized(true);
    // The model gets the status before the bar exists, so no signal for it can reach the bar; the
    // constructor has to read it, and the checks need no wait.
    appData->statusModel()->onStatus(status);

    // Built while connected: filled at once from the latest status.
    StatusBar bar(appData);
    EXPECT_EQ(text(bar, "clockLabel"), QStringLiteral("11-14-2023 22:13:20 UTC"));
    EXPECT_EQ(timeButton(bar)->property("valid"), QVariant(true));
    EXPECT_EQ(timeButton(bar)->property("synchronized"), QVariant(true));
    EXPECT_EQ(text(bar, "systemLabel"), QStringLiteral("System:<b><i>Dish &lt;North&gt; &amp; Co</i></b>"));
}
