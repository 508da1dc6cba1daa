/*
 * Drives the dehydrator settings page against programmed service replies and checks what it shows,
 * what it sends on Apply and what it reports. A test registers the client service, sets the
 * replies with answerAll, replaces single ones to make a read or write fail, and builds the page
 * last, because the page reads its values as it is shown. Edits go through simulated clicks and
 * keys, and Apply is then judged by the calls recorded since a mark.
 */
#include "hardwarepagetest.h"

#include "rpc/dehydratorclientservice.h"
#include "settings/dehydratorhardwarepanel.h"
#include "widgets/switchbutton.h"

#include "nv-dehydrator.pb.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <mutex>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;
namespace Dehydrator = Veltrane::Norvastile::Proto::Dehydrator;

namespace {

using Items = std::vector<int>;

const QString Community = QStringLiteral("s3cret-community");

// Keeps every message Qt's logging sees while it lives.
class MessageCapture
{
public:
    // Qt takes a plain function pointer, so the handler and all it touches are static. With one
    // slot for the previous handler, only one capture may live at a time.
    MessageCapture() { s_previous = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture() { qInstallMessageHandler(s_previous); }

    // Returns a copy made under the lock, so a caller can walk it while other threads still log.
    // The list is static and keeps its lines after the object is gone.
    static QStringList messages()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_messages;
    }

private:
    // Does not pass the message on, so nothing reaches the former handler during a capture. The
    // lock is needed because Qt calls this in whichever thread logs.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_messages << message;
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QStringList s_messages;
};

// Registering the service is a separate step, not part of a constructor, because the first test
// needs the page without it.
class DehydratorPageTest : public HardwarePageTest
{
protected:
    void addDehydrator() { addService<DehydratorClientService>(); }

    // Programs the four reads with the given values and lets the writes and the save succeed. A
    // later answer for the same method takes the place of this one, so tests call this first and
    // then turn single calls into failures.
    void answerAll(bool enable, const std::string &ip, const QString &community, int rate)
    {
        Dehydrator::GetEnableReply enableReply;
        enableReply.set_enable(enable);
        answer("Dehydrator", "GetEnable", enableReply);
        Dehydrator::GetIpAddressReply ipReply;
        ipReply.set_ip(ip);
        answer("Dehydrator", "GetIpAddress", ipReply);
        Dehydrator::GetSnmpCommunityReply communityReply;
        communityReply.set_community(community.toStdString());
        answer("Dehydrator", "GetSnmpCommunity", communityReply);
        Dehydrator::GetPollRateReply rateReply;
        rateReply.set_rate(rate);
        answer("Dehydrator", "GetPollRate", rateReply);
        for (const char *method : {"SetEnable", "SetIpAddress", "SetSnmpCommunity", "SetPollRate",
                                   "SaveConfiguration"})
            answerStatus("Dehydrator", method);
    }
};

TEST_F(DehydratorPageTest, WithoutTheServiceNoAddressIsInvented)
{
    // No addDehydrator call comes before this, so the page has nobody to ask and must show its own
    // defaults.
    auto page = showAs<DehydratorHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_FALSE(page->enableSwitch()->isChecked());
    EXPECT_TRUE(page->ipAddressEdit()->text().isEmpty());
    EXPECT_TRUE(page->communityEdit()->text().isEmpty());
    EXPECT_EQ(page->pollRateSpinBox()->value(), 5);
    EXPECT_EQ(page->pollRateSpinBox()->suffix(), " seconds");
    EXPECT_EQ(page->communityEdit()->echoMode(), QLineEdit::Password);
    // Apply without the service sends nothing.
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("Dehydrator").empty());
}

TEST_F(DehydratorPageTest, RoleGates)
{
    addDehydrator();
    answerAll(false, "10.0.0.9", Community, 10);
    const QString none = "<b><font color='#FF0000'>You do not have permission to edit or change dehydrator "
                         "settings.</font></b>";
    for (Auth::UserRole role : {Auth::USER_ROLE_VIEW, Auth::USER_ROLE_OPERATE, Auth::USER_ROLE_ADMIN,
                                Auth::USER_ROLE_FACTORY}) {
        SCOPED_TRACE(role);
        // Taken before the page is built so that the load's calls count for this role alone.
        // Otherwise the factory round could pass on the read made in the administrator's round.
        const size_t mark = callMark();
        auto page = showAs<DehydratorHardwarePanel>(role);
        const bool editable = role == Auth::USER_ROLE_ADMIN || role == Auth::USER_ROLE_FACTORY;
        EXPECT_EQ(page->notice() ? page->notice()->text() : QString(), editable ? QString() : none);
        for (QWidget *editor : {static_cast<QWidget *>(page->enableSwitch()),
                                static_cast<QWidget *>(page->ipAddressEdit()),
                                static_cast<QWidget *>(page->communityEdit()),
                                static_cast<QWidget *>(page->pollRateSpinBox())})
            EXPECT_EQ(editor->isEnabled(), editable);
        EXPECT_EQ(page->applyButton()->isVisible(), editable);
        EXPECT_EQ(page->ipAddressEdit()->text(), "10.0.0.9");
        EXPECT_EQ(page->pollRateSpinBox()->value(), 10);
        // The community is never asked for on behalf of those who may not edit it.
        const auto called = methods("Dehydrator", mark);
        const bool asked = std::find(called.begin(), called.end(), "GetSnmpCommunity") != called.end();
        EXPECT_EQ(asked, editable);
        EXPECT_EQ(page->communityEdit()->text(), editable ? Community : QString());
    }
}

TEST_F(DehydratorPageTest, CommunityStaysOutOfTextAndLogs)
{
    addDehydrator();
    answerAll(false, "10.0.0.9", Community, 10);
    // Refusing the address makes Apply open an error dialog, whose text is then searched for the
    // community too.
    answerStatus("Dehydrator", "SetIpAddress", ErrorInvalidArg, "bad address");
    MessageCapture capture;
    // Proves that the handler is in place. With an empty list the checks at the end would pass
    // without having looked at anything.
    qDebug() << "capture is on";
    auto page = showAs<DehydratorHardwarePanel>(Auth::USER_ROLE_ADMIN);
    EXPECT_EQ(page->communityEdit()->text(), Community);
    EXPECT_FALSE(page->communityEdit()->displayText().contains(Community));

    // Leaving the field by Tab sends nothing; only typing marks it.
    QApplication::setActiveWindow(page.get());
    page->communityEdit()->setFocus();
    QTest::keyClick(page->communityEdit(), Qt::Key_Tab);
    typeInto(page->ipAddressEdit(), "10.0.0.10");
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(count("Dehydrator", "SetSnmpCommunity"), 0);
    ASSERT_EQ(reader.seen().size(), 1);
    for (const QString &text : reader.seen().front())
        EXPECT_FALSE(text.contains(Community)) << text.toStdString();

    typeInto(page->communityEdit(), "other-one");
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    const auto communities = sent<Dehydrator::SetSnmpCommunityRequest>("Dehydrator", "SetSnmpCommunity");
    ASSERT_EQ(communities.size(), 1u);
    EXPECT_EQ(communities.front().community(), "other-one");

    const QStringList messages = MessageCapture::messages();
    EXPECT_TRUE(messages.contains("capture is on"));
    for (const QString &message : messages) {
        EXPECT_FALSE(message.contains(Community)) << message.toStdString();
        EXPECT_FALSE(message.contains("other-one")) << message.toStdString();
    }
}

TEST_F(DehydratorPageTest, EnableAndAddressSaveInOrder)
{
    addDehydrator();
    answerAll(false, "10.0.0.9", Community, 10);
    auto page = showAs<DehydratorHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_FALSE(page->state()->anyChanged()); // loaded texts and rate mark nothing
    // The address is edited before the switch, yet SetEnable is expected first: the page's order
    // decides, not the order of edits.
    typeInto(page->ipAddressEdit(), "10.1.1.1");
    QTest::mouseClick(page->enableSwitch(), Qt::LeftButton);
    const size_t mark = callMark();
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);

    EXPECT_EQ(methods("Dehydrator", mark),
              (std::vector<std::string>{"SetEnable", "SetIpAddress", "SaveConfiguration"}));
    EXPECT_TRUE(sent<Dehydrator::SetEnableRequest>("Dehydrator", "SetEnable").front().enable());
    EXPECT_EQ(sent<Dehydrator::SetIpAddressRequest>("Dehydrator", "SetIpAddress").front().ip(), "10.1.1.1");
    const auto save = sent<Dehydrator::SaveConfigurationRequest>("Dehydrator", "SaveConfiguration").front();
    // The save names only what was changed, in the order of the setters; community and rate were
    // untouched and are absent.
    EXPECT_EQ(Items(save.items().begin(), save.items().end()),
              (Items{Dehydrator::CI_Enable, Dehydrator::CI_IpAddress}));
    EXPECT_TRUE(reader.seen().isEmpty());
}

TEST_F(DehydratorPageTest, RateAloneAndARefusedSaveIsReported)
{
    addDehydrator();
    // 99 lies above the range of 1 to 60, so the box shows 60 and its tooltip keeps the number
    // that was read.
    answerAll(false, "10.0.0.9", Community, 99);
    answerStatus("Dehydrator", "SaveConfiguration", ErrorUnknown, "disk full");
    auto page = showAs<DehydratorHardwarePanel>(Auth::USER_ROLE_ADMIN);
    EXPECT_EQ(page->pollRateSpinBox()->value(), 60);
    EXPECT_EQ(page->pollRateSpinBox()->toolTip(), "The controller's value 99 is outside 1 to 60.");
    typeInto(page->pollRateSpinBox(), "12");
    const size_t mark = callMark();
    ErrorDialogReader reader;
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(methods("Dehydrator", mark), (std::vector<std::string>{"SetPollRate", "SaveConfiguration"}));
    EXPECT_EQ(sent<Dehydrator::SetPollRateRequest>("Dehydrator", "SetPollRate").front().rate(), 12);
    const auto save = sent<Dehydrator::SaveConfigurationRequest>("Dehydrator", "SaveConfiguration").front();
    EXPECT_EQ(Items(save.items().begin(), save.items().end()), Items{Dehydrator::CI_PollRate});
    ASSERT_EQ(reader.seen().size(), 1);
    // SetPollRate succeeded, so the list holds the heading and the save's line alone.
    EXPECT_EQ(reader.seen().front(),
              (QStringList{"Failed to set dehydrator settings. The following errors occurred: <br>",
                           "Save configuration failed with error: disk full"}));
}

TEST_F(DehydratorPageTest, ALoadMarksNothingAndAFailedReadShowsNoValue)
{
    addDehydrator();
    answerAll(true, "10.0.0.9", Community, 10);
    // Two kinds of failed read: here the call itself fails, while the poll rate below arrives in a
    // reply whose status is a refusal.
    fake.fail(path("Dehydrator", "GetIpAddress"), grpc::StatusCode::UNAVAILABLE, "Socket closed");
    Dehydrator::GetPollRateReply refused;
    *refused.mutable_status() = statusReply(ErrorNotAllowed);
    // A value inside a refused reply must not be shown; 30 is in range and would otherwise appear
    // in the box.
    refused.set_rate(30);
    answer("Dehydrator", "GetPollRate", refused);
    auto page = showAs<DehydratorHardwarePanel>(Auth::USER_ROLE_FACTORY);
    EXPECT_TRUE(page->enableSwitch()->isChecked());
    // The load turned the switch on from its unchecked start, and that must not count as an edit.
    EXPECT_FALSE(page->state()->isChanged(page->enableSwitch()));
    // No invented address; the field may be typed into.
    EXPECT_TRUE(page->ipAddressEdit()->text().isEmpty());
    EXPECT_TRUE(page->ipAddressEdit()->isEnabled());
    EXPECT_EQ(page->ipAddressEdit()->toolTip(), "Could not be read: Socket closed");
    EXPECT_EQ(page->pollRateSpinBox()->text(), "\u2013");
    // Unlike the address, a rate that could not be read stays locked, showing a dash in place of a
    // number.
    EXPECT_FALSE(page->pollRateSpinBox()->isEnabled());

    const size_t mark = callMark();
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(methods("Dehydrator", mark).empty());
}

} // namespace
