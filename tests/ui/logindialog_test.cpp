// The login dialog against the simulated controller: refused and accepted
// log-ins, the first access token, cancelling and a dropped channel.
#include "uitest.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "ui/logindialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// Full method paths in the form the simulated controller records, so they can be compared with
// call.method and passed to callCount.
const std::string LoginPath = UiTest::path("Auth", "Login");
const std::string RefreshPath = UiTest::path("Auth", "RefreshAccessToken");

// Each test starts with a connected channel but nobody logged in. The helpers find widgets by
// object name and use the result unchecked, so renaming a widget in the dialog means changing it
// here too.
class LoginDialogTest : public UiTest
{
protected:
    LoginDialogTest()
    {
        auth = QSharedPointer<AuthClientService>::create(appData);
        // The dialog is given only appData, so it can reach the service only if it is registered
        // there.
        appData->serviceManager().toStrongRef()->registerService(auth);
        appData->channel()->connectToHost(address);
        // A constructor cannot use ASSERT macros, which return from the function; a failed
        // connection is recorded here and the test body still runs.
        EXPECT_TRUE(waitUntil([this] { return appData->channel()->isConnected(); }));
    }

    ~LoginDialogTest() override
    {
        // The fixture's reference to the service goes before its reference to the app data, and
        // both go before the base class is torn down.
        auth.reset();
        appData.reset();
    }

    void type(LoginDialog &dialog, const QString &user, const QString &password)
    {
        auto *userEdit = dialog.findChild<QLineEdit *>(QStringLiteral("username"));
        auto *passwordEdit = dialog.findChild<QLineEdit *>(QStringLiteral("password"));
        // keyClicks inserts into whatever text is already there, so both fields are emptied first.
        userEdit->clear();
        passwordEdit->clear();
        QTest::keyClicks(userEdit, user);
        QTest::keyClicks(passwordEdit, password);
    }

    void clickLogin(LoginDialog &dialog)
    {
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
    }

    QString error(LoginDialog &dialog) { return dialog.findChild<QLabel *>(QStringLiteral("labelError"))->text(); }

    QSharedPointer<AppData> appData = QSharedPointer<AppData>::create();
    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(LoginDialogTest, AWrongPasswordShowsTheErrorAndKeepsEverything)
{
    LoginDialog dialog(appData);
    EXPECT_EQ(dialog.windowTitle(), "Login");
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("password"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(error(dialog), "");
    dialog.show();
    type(dialog, User, "wrong");
    clickLogin(dialog);

    // Checked without waiting: the refused Login call has to be finished by the time the click
    // returns.
    EXPECT_EQ(error(dialog), "<b>Error:</b> Username or password invalid!");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("username"))->text(), User);
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("password"))->text(), "wrong");
    EXPECT_TRUE(appData->channel()->isConnected());
    EXPECT_EQ(sim->fake().callCount(RefreshPath), 0);
    const QPalette palette = dialog.findChild<QLabel *>(QStringLiteral("labelError"))->palette();
    // The colour group is named explicitly, so the check does not depend on whether the window is
    // active.
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(LoginDialogTest, RightCredentialsLogInFetchTheTokenAndAccept)
{
    LoginDialog dialog(appData);
    dialog.show();
    QStringList events;
    // Both handlers append to one list, which lets the test check the order as well: accepted
    // comes before onSuccess.
    QObject::connect(&dialog, &QDialog::accepted, [&] { events << "accepted"; });
    QObject::connect(&dialog, &LoginDialog::onSuccess, [&] { events << "success"; });
    type(dialog, User, Password);
    // Enter in the password field logs in.
    QTest::keyClick(dialog.findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);

    EXPECT_EQ(events, (QStringList{"accepted", "success"}));
    EXPECT_FALSE(dialog.isVisible());
    const std::vector<RecordedCall> calls = sim->fake().calls();
    std::vector<std::string> methods;
    for (const RecordedCall &call : calls) {
        if (call.method == LoginPath || call.method == RefreshPath) {
            methods.push_back(call.method);
            // Neither call may carry an access token, since the refresh is what obtains the first
            // one.
            EXPECT_FALSE(call.metadataValue("accesstoken").has_value()) << call.method;
        }
    }
    // Comparing the whole list proves one call of each, Login first.
    EXPECT_EQ(methods, (std::vector<std::string>{LoginPath, RefreshPath}));
    EXPECT_EQ(auth->accessToken().username(), User);
}

TEST_F(LoginDialogTest, CancelDisconnectsTheChannel)
{
    LoginDialog dialog(appData);
    dialog.show();
    // Created after the fixture has connected, so the journal holds only what Cancel causes.
    SignalJournal journal(appData->channel().data());
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(appData->channel()->isConnected());
    EXPECT_EQ(journal.names(), (QStringList{"stopped", "disconnected"}));
    EXPECT_EQ(sim->fake().callCount(LoginPath), 0);
}

TEST_F(LoginDialogTest, ADroppedChannelRejectsTheDialog)
{
    LoginDialog dialog(appData);
    dialog.show();
    // The spy must exist before the controller stops, and wait() then runs the event loop for up
    // to 15 seconds until the signal comes.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    sim->fake().stop();
    ASSERT_TRUE(rejected.wait(15000));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rejected.size(), 1);
}

TEST_F(LoginDialogTest, WithoutAnAuthServiceLoginRejects)
{
    // The fixture still holds the service object; only the lookup through the service manager now
    // fails.
    appData->serviceManager().toStrongRef()->unregisterService(AuthClientService::serviceId());
    LoginDialog dialog(appData);
    dialog.show();
    type(dialog, User, Password);
    clickLogin(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(sim->fake().callCount(LoginPath), 0);
}

TEST_F(LoginDialogTest, TheLogoFitsTheLabelEachTimeItShows)
{
    LoginDialog dialog(appData);
    auto *logo = dialog.findChild<QLabel *>(QStringLiteral("logoLabel"));
    // True when the pixmap is inside the label and touches it in at least one dimension. In a
    // 200x100 label, 100x100 fits, 90x90 is too small and 210x100 too wide.
    auto fits = [logo] {
        const QPixmap pixmap = logo->pixmap(Qt::ReturnByValue);
        if (pixmap.isNull())
            return false;
        const QSize size = pixmap.size();
        return size.width() <= logo->width() && size.height() <= logo->height()
            && (size.width() == logo->width() || size.height() == logo->height());
    };
    dialog.show();
    EXPECT_TRUE(fits());
    const QSize first = logo->pixmap(Qt::ReturnByValue).size();

    dialog.hide();
    // Resized while hidden, so the second show has to scale the logo to the new label size; a
    // pixmap kept from the first show would not be wider.
    dialog.resize(dialog.width() * 2, dialog.height() * 2);
    dialog.show();
    EXPECT_TRUE(fits());
    EXPECT_GT(logo->pixmap(Qt::ReturnByValue).width(), first.width());
}
