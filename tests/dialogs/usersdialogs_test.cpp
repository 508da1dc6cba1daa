/*
 * Drives the account dialogs against a fake controller with scripted replies: listing, adding,
 * editing and deleting users, and resetting or changing passwords. The fixture serves three
 * accounts and answers the write calls with success; a test scripts the refusals it needs, works
 * the widgets with mouse and keys, and compares the requests that went out with what the dialog
 * shows. Helpers find windows, widgets and buttons by type, object name or text. The last tests
 * cover how the windows end with their session or connection. After each test the fixture's
 * destructor checks that no typed password reached the log.
 */
#include "formdialogtest.h"

#include "dialogs/addedituserdialog.h"
#include "dialogs/changepassworddialog.h"
#include "dialogs/manageusersdialog.h"
#include "dialogs/resetpassworddialog.h"
#include "rpc/authclientservice.h"
#include "state/appdata.h"
#include "support/logcapture.h"
#include "widgets/errordialog.h"

#include "nv-auth.pb.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTest>

using namespace Veltrane;
using namespace Veltrane::Test;
namespace Auth = Veltrane::Norvastile::Proto::Auth;

namespace {

Auth::UserAccount account(const char *username, const char *first, const char *last, Auth::UserRole role)
{
    Auth::UserAccount a;
    a.set_username(username);
    a.set_firstname(first);
    a.set_lastname(last);
    a.set_role(role);
    return a;
}

// Passwords the tests type; none may show up in the log.
const QStringList passwords{"Pw-create-1!", "Pw-confirm-2!", "Pw-reset-3!", "Pw-reset-4!",
                            "Pw-current-5!", "Pw-new-6!", "Pw-confirm-7!"};

class UsersDialogsTest : public DialogTest
{
protected:
    UsersDialogsTest()
    {
        auth = addService<AuthClientService>();
        // Sent in user name order, which is not the order by last name: Adams, Miller, Zimmer
        // gives bob, cyd, ann. Row 0 of a freshly opened list is therefore bob.
        fake.stream<Auth::UserAccount>(path("Auth", "GetUserAccounts"),
                                       {account("ann", "Ann", "Zimmer", Auth::USER_ROLE_VIEW),
                                        account("bob", "Bob", "Adams", Auth::USER_ROLE_ADMIN),
                                        account("cyd", "Cyd", "Miller", Auth::USER_ROLE_FACTORY)});
        // Success for all writes, so a test scripts just the call it wants refused, and a later
        // script for the same method replaces this one.
        for (const char *method : {"CreateUser", "UpdateUserName", "UpdateUserRole", "DeleteUser",
                                   "ResetPassword", "ChangePassword"})
            scriptStatus("Auth", method, Success);
        // A fatal assertion cannot be used in a constructor, so a failed connection is recorded
        // and the test body still runs.
        EXPECT_TRUE(connectAndWait());
    }

    // The windows go first, so that anything they log while being destroyed is still captured and
    // searched below.
    ~UsersDialogsTest() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(window))
                delete window;
        // The common prefix also finds a password cut short, and the one used to log in, which is
        // not in the list.
        EXPECT_FALSE(log.messages().join('\n').contains(QStringLiteral("Pw-")));
        for (const QString &password : passwords)
            EXPECT_FALSE(log.contains(password)); // the text is not printed
    }

    // The same for the texts of every window shown.
    template <class T>
    static T *shown(QWidget *parent = nullptr)
    {
        // Dialogs with a parent are top-level widgets too, so they are found here and told apart
        // by parentWidget(). A null parent accepts any visible window of the type; no match gives
        // null, which some tests expect.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<T *>(window))
                if (found->isVisible() && (!parent || found->parentWidget() == parent))
                    return found;
        return nullptr;
    }

    template <class T = QWidget>
    static T *child(QWidget *parent, const char *name)
    {
        T *widget = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void clickButton(QWidget *parent, const QString &text)
    {
        // findChildren() also descends into child dialogs, which may have a button of the same
        // text, such as Cancel. Comparing windows keeps the click in the parent's own one, and the
        // first match ends the search. No match is a non-fatal failure, so the test goes on.
        for (QPushButton *button : parent->findChildren<QPushButton *>())
            if (button->text() == text && button->window() == parent->window()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    static void typeInto(QWidget *parent, const char *name, const QString &text)
    {
        auto *edit = child<QLineEdit>(parent, name);
        // Selecting all makes the keys replace what is there. With an empty text no key is sent
        // and the old content stays.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static QStringList names(QTableView *table)
    {
        QStringList list;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            list << table->model()->index(row, 0).data().toString();
        return list;
    }

    static void clickRow(QTableView *table, int row)
    {
        // visualRect() is in viewport coordinates, which is why the click goes to the viewport and
        // not the table. The row counts in the displayed order.
        const QRect rect = table->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Requests are compared field by field: none is printed.
    static bool samePasswords(const Auth::ResetPasswordRequest &r, const QString &password, const QString &confirm)
    {
        // The caller gets just a bool, so a failed expectation prints true or false and no
        // password.
        return r.newpassword() == password.toStdString() && r.confirmpassword() == confirm.toStdString();
    }

    // Logs name in with role as the login dialog does, then restarts the
    // streams as the main window does after every log-in.
    void logInAs(const char *name, Auth::UserRole role)
    {
        // Both replies are scripted before the calls that fetch them: Login hands out the refresh
        // token, and RefreshAccessToken the access token that carries name and role. Logging in as
        // "eve" thus yields the token "access-eve".
        Auth::LoginReply login;
        login.mutable_token()->set_token("refresh");
        fake.reply(path("Auth", "Login"), login);
        Auth::AccessReply access;
        access.mutable_token()->set_token(std::string("access-") + name);
        access.mutable_token()->set_username(name);
        access.mutable_token()->set_role(role);
        fake.reply(path("Auth", "RefreshAccessToken"), access);
        ASSERT_FALSE(static_cast<bool>(auth->login(QString::fromLatin1(name), QStringLiteral("Pw-login-0!"))));
        ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));
        appData->channel()->restartAsyncStreams();
    }

    // Constructed before the constructor body runs, so connecting is captured too, and destroyed
    // after the destructor has searched it.
    LogCapture log;
    QSharedPointer<AuthClientService> auth;
};

} // namespace

TEST_F(UsersDialogsTest, ListSortedByLastNameWithSelectionControls)
{
    ManageUsersDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Manager User Accounts"));
    auto *table = child<QTableView>(&dialog, "users");
    EXPECT_EQ(names(table), (QStringList{"bob", "cyd", "ann"}));
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Last Name"));

    // One digit per button, in the order of the texts listed: "10001" means that Add and Close are
    // enabled and the three that need an account are not. A missing or doubled button changes the
    // length and fails too.
    const auto enabled = [&] {
        QString flags;
        for (const char *text : {"Add", "Edit", "Delete", "Reset Password", "Close"})
            for (QPushButton *b : dialog.findChildren<QPushButton *>())
                if (b->text() == QLatin1String(text))
                    flags += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return flags;
    };
    EXPECT_EQ(enabled(), QStringLiteral("10001"));
    clickRow(table, 1);
    EXPECT_EQ(enabled(), QStringLiteral("11111"));
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        EXPECT_EQ(b->property("style").toString(), QStringLiteral("primary")) << b->text().toStdString();

    clickButton(&dialog, QStringLiteral("Close"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Enter in the list of accounts opens no window to add (or edit) one and
// closes nothing.
TEST_F(UsersDialogsTest, EnterInTheListPressesNoButton)
{
    ManageUsersDialog dialog(appData);
    dialog.show();
    auto *table = child<QTableView>(&dialog, "users");
    clickRow(table, 1);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    // Qt gives the keypad's Enter a key code of its own, so both keys are tried.
    QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(shown<AddEditUserDialog>(), nullptr);
    EXPECT_EQ(shown<ResetPasswordDialog>(), nullptr);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(fake.callCount(path("Auth", "DeleteUser")), 0);
}

TEST_F(UsersDialogsTest, TheHighlightedRowOfAnySortingIsTheAccountActedOn)
{
    ManageUsersDialog dialog(appData);
    dialog.show();
    auto *table = child<QTableView>(&dialog, "users");
    QHeaderView *header = table->horizontalHeader();
    // Username column, descending after two clicks: cyd, bob, ann.
    const QPoint section(header->sectionViewportPosition(0) + 5, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
    // The first click may sort either way: if it gives ann, bob, cyd, a second click reverses it;
    // if cyd is first already, another would undo it.
    if (names(table).first() != QStringLiteral("cyd"))
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
    ASSERT_EQ(names(table), (QStringList{"cyd", "bob", "ann"}));

    clickRow(table, 1);
    clickButton(&dialog, QStringLiteral("Edit"));
    auto *edit = shown<AddEditUserDialog>(&dialog);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isModal());
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Edit User"));
    EXPECT_EQ(child<QLineEdit>(edit, "username")->text(), QStringLiteral("bob"));
    EXPECT_FALSE(child<QLineEdit>(edit, "username")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(edit, "lastName")->text(), QStringLiteral("Adams"));
    EXPECT_EQ(child<QComboBox>(edit, "role")->currentText(), QStringLiteral("Administrator"));
    EXPECT_EQ(edit->findChild<QLineEdit *>(QStringLiteral("password")), nullptr);
    QPointer<AddEditUserDialog> editGuard = edit;
    clickButton(edit, QStringLiteral("Cancel"));
    // deleteLater() takes effect when its event is delivered; no event loop runs here, so the
    // event is sent by hand and the guard turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editGuard.isNull());

    // Row 2 tells the orders apart: it shows ann, while the third account received was cyd.
    clickRow(table, 2);
    clickButton(&dialog, QStringLiteral("Reset Password"));
    auto *reset = shown<ResetPasswordDialog>(&dialog);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(child<QLineEdit>(reset, "username")->text(), QStringLiteral("ann"));
    reset->reject();

    // Row 0 is cyd here, but ann as received and bob when sorted by last name, so the request
    // below proves that the displayed row counts.
    clickRow(table, 0);
    clickButton(&dialog, QStringLiteral("Delete"));
    EXPECT_EQ(callLines("Auth").filter(QStringLiteral("Delete")), QStringList{"DeleteUser username: \"cyd\""});
}

TEST_F(UsersDialogsTest, DeleteRefusedShowsTheControllersAnswer)
{
    scriptStatus("Auth", "DeleteUser", ErrorNotAllowed, "Cannot delete yourself");
    ManageUsersDialog dialog(appData);
    dialog.show();
    clickRow(child<QTableView>(&dialog, "users"), 0);
    // Must exist before the click: the refusal opens a modal window, which the closer meets and
    // closes while the click is still being handled.
    ModalCloser closer;
    clickButton(&dialog, QStringLiteral("Delete"));
    ASSERT_EQ(closer.met().size(), 1);
    EXPECT_EQ(closer.met()[0].title, QStringLiteral("Error Occurred"));
    EXPECT_EQ(closer.texts()[0],
              QStringLiteral("Failed to delete user(s). The following errors occurred: <br>| Cannot delete yourself"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(UsersDialogsTest, GeometryAndAccountsAreFreshOnEachOpening)
{
    QRect geometry;
    {
        // The inner scope ends the first dialog, and its geometry has to be stored by then for the
        // second one to start with it.
        ManageUsersDialog dialog(appData);
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(640, 480));
        dialog.setGeometry(120, 90, 700, 520);
        geometry = dialog.geometry();
    }
    QSettings settings;
    EXPECT_TRUE(settings.contains(QStringLiteral("Client/dialog/manageusers/geometry")));
    ManageUsersDialog again(appData);
    again.show();
    EXPECT_EQ(again.geometry(), geometry);
    EXPECT_EQ(fake.callCount(path("Auth", "GetUserAccounts")), 2);
}

TEST_F(UsersDialogsTest, CreateSendsThePasswordOnlyAfterTheAccount)
{
    AddEditUserDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add User"));
    auto *role = child<QComboBox>(&dialog, "role");
    // Viewer, Operator and Administrator, at indexes 0 to 2; the factory role is not offered.
    ASSERT_EQ(role->count(), 3);
    EXPECT_EQ(role->currentText(), QStringLiteral("Viewer"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(&dialog, "confirmPassword")->echoMode(), QLineEdit::Password);

    // The last name stays untouched and is later expected as an empty string, so a missing one
    // does not keep the dialog from sending.
    typeInto(&dialog, "username", QStringLiteral("dee"));
    typeInto(&dialog, "firstName", QStringLiteral("Dee"));
    typeInto(&dialog, "password", passwords[0]);
    typeInto(&dialog, "confirmPassword", passwords[1]);
    role->setCurrentIndex(2);

    // The account is refused: no password goes out.
    scriptStatus("Auth", "CreateUser", ErrorAlreadyExists, "User exists");
    {
        // Each refusal gets a closer in a scope of its own, so the count of texts starts at zero.
        ModalCloser closer;
        clickButton(&dialog, QStringLiteral("Create"));
        ASSERT_EQ(closer.texts().size(), 1);
        EXPECT_EQ(closer.texts()[0], QStringLiteral("Failed to create user. The following errors occurred: <br>|"
                                                    "Create Account -  User exists"));
    }
    EXPECT_EQ(fake.callCount(path("Auth", "ResetPassword")), 0);
    EXPECT_TRUE(dialog.isVisible());
    // Sizes are compared, not texts, so that a failure prints no password.
    EXPECT_EQ(child<QLineEdit>(&dialog, "password")->text().size(), passwords[0].size());

    // The account is made, its password refused.
    scriptStatus("Auth", "CreateUser", Success);
    scriptStatus("Auth", "ResetPassword", ErrorInvalidArg, "Passwords differ");
    {
        ModalCloser closer;
        clickButton(&dialog, QStringLiteral("Create"));
        ASSERT_EQ(closer.texts().size(), 1);
        EXPECT_EQ(closer.texts()[0], QStringLiteral("Failed to create user. The following errors occurred: <br>|"
                                                    "Password -  Passwords differ"));
    }
    const auto created = fake.lastRequest<Auth::CreateUserRequest>(path("Auth", "CreateUser"));
    EXPECT_EQ(created.username(), "dee");
    EXPECT_EQ(created.firstname(), "Dee");
    EXPECT_EQ(created.lastname(), "");
    EXPECT_EQ(created.role(), Auth::USER_ROLE_ADMIN);
    const auto reset = fake.lastRequest<Auth::ResetPasswordRequest>(path("Auth", "ResetPassword"));
    EXPECT_EQ(reset.username(), "dee");
    EXPECT_TRUE(samePasswords(reset, passwords[0], passwords[1])); // sent unchanged, not compared

    // Create again: both go out, the dialog accepts and forgets the texts.
    scriptStatus("Auth", "ResetPassword", Success);
    clickButton(&dialog, QStringLiteral("Create"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Three creations: one refused, one made whose password was refused, and the last click, which
    // sends the account again and not just the password. Two resets, since the first refusal
    // stopped before that step.
    EXPECT_EQ(fake.callCount(path("Auth", "CreateUser")), 3);
    EXPECT_EQ(fake.callCount(path("Auth", "ResetPassword")), 2);
    EXPECT_TRUE(child<QLineEdit>(&dialog, "password")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(&dialog, "confirmPassword")->text().isEmpty());
}

TEST_F(UsersDialogsTest, UpdateSendsNameThenRole)
{
    struct Case
    {
        const char *name;
        Auth::UserRole stored;
        int pick;          // role index the operator picks, -1 none
        StatusCode nameCode;
        QString shownRole; // "" for no choice
        QStringList calls;
        QString error;     // "" for none
    };
    // The role is sent whenever the box has a choice, even an unchanged one or after a refused
    // name. A factory or invalid role matches no entry, so the box is blank and no role goes out
    // until one is picked: the invalid case picks index 1 and sends USER_ROLE_OPERATE.
    const Case cases[] = {
        {"viewer kept", Auth::USER_ROLE_VIEW, -1, Success, "Viewer",
         {"UpdateUserName username: \"ann\" firstname: \"Ann\" lastname: \"Zimmer-Ray\"",
          "UpdateUserRole username: \"ann\" role: USER_ROLE_VIEW"},
         ""},
        {"name refused, role still sent", Auth::USER_ROLE_OPERATE, 2, ErrorPermissionDenied, "Operator",
         {"UpdateUserName username: \"ann\" firstname: \"Ann\" lastname: \"Zimmer-Ray\"",
          "UpdateUserRole username: \"ann\" role: USER_ROLE_ADMIN"},
         "Failed to update user. The following errors occurred: <br>|Name -  Permission Denied!"},
        {"factory not demoted", Auth::USER_ROLE_FACTORY, -1, Success, "",
         {"UpdateUserName username: \"ann\" firstname: \"Ann\" lastname: \"Zimmer-Ray\""},
         ""},
        {"invalid role picked", Auth::USER_ROLE_INVALID, 1, Success, "",
         {"UpdateUserName username: \"ann\" firstname: \"Ann\" lastname: \"Zimmer-Ray\"",
          "UpdateUserRole username: \"ann\" role: USER_ROLE_OPERATE"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the calls of the case before, so they do not mix with the ones compared below;
        // the replies are scripted anew after it.
        fake.reset();
        scriptStatus("Auth", "UpdateUserName", c.nameCode);
        scriptStatus("Auth", "UpdateUserRole", Success);
        AddEditUserDialog dialog(appData, account("ann", "Ann", "Zimmer", c.stored));
        dialog.show();
        auto *role = child<QComboBox>(&dialog, "role");
        EXPECT_EQ(role->currentText(), c.shownRole);
        if (c.pick >= 0)
            role->setCurrentIndex(c.pick);
        // Typed without selecting, so it is appended: "Zimmer" becomes "Zimmer-Ray".
        QTest::keyClicks(child<QLineEdit>(&dialog, "lastName"), QStringLiteral("-Ray"));
        ModalCloser closer;
        clickButton(&dialog, QStringLiteral("Update"));
        EXPECT_EQ(callLines("Auth"), c.calls);
        EXPECT_EQ(closer.texts(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        // A dialog that has not ended also reports Rejected, which is 0, its initial result, so
        // the second value means that it was not accepted.
        EXPECT_EQ(dialog.result(), c.error.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(UsersDialogsTest, ResetPasswordRefusalOpensAModelessWindow)
{
    ResetPasswordDialog dialog(appData, account("bob", "Bob", "Adams", Auth::USER_ROLE_ADMIN));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Password"));
    EXPECT_FALSE(child<QLineEdit>(&dialog, "username")->isEnabled());
    typeInto(&dialog, "newPassword", passwords[2]);
    typeInto(&dialog, "confirmPassword", passwords[3]);
    scriptStatus("Auth", "ResetPassword", ErrorInvalidArg, "Password too short");
    clickButton(&dialog, QStringLiteral("Apply"));

    // No closer is needed: the error window is modeless, so the click returns with it open, as a
    // child of the dialog.
    auto *error = shown<ErrorDialog>(&dialog);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isModal());
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Error"));
    QStringList texts;
    for (QLabel *label : error->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Failed to reset password with error:<br>", " Password too short"}));
    EXPECT_TRUE(dialog.isVisible());
    const auto request = fake.lastRequest<Auth::ResetPasswordRequest>(path("Auth", "ResetPassword"));
    EXPECT_EQ(request.username(), "bob");
    EXPECT_TRUE(samePasswords(request, passwords[2], passwords[3]));

    scriptStatus("Auth", "ResetPassword", Success);
    // The error window is still open and the passwords are not typed again; neither hinders the
    // second attempt.
    clickButton(&dialog, QStringLiteral("Apply"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(UsersDialogsTest, ChangePasswordForTheTokensUser)
{
    // The dialog is given no user name. The "op" expected in the request comes with the access
    // token, which is why a log-in is scripted here.
    Auth::LoginReply login;
    login.mutable_token()->set_token("refresh");
    fake.reply(path("Auth", "Login"), login);
    Auth::AccessReply access;
    access.mutable_token()->set_token("access");
    access.mutable_token()->set_username("op");
    access.mutable_token()->set_role(Auth::USER_ROLE_OPERATE);
    fake.reply(path("Auth", "RefreshAccessToken"), access);
    ASSERT_FALSE(static_cast<bool>(auth->login(QStringLiteral("op"), QStringLiteral("Pw-login-0!"))));
    ASSERT_FALSE(static_cast<bool>(auth->refreshAccessToken()));

    ChangePasswordDialog dialog(appData);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change Password"));
    typeInto(&dialog, "currentPassword", passwords[4]);
    typeInto(&dialog, "newPassword", passwords[5]);
    typeInto(&dialog, "confirmPassword", passwords[6]);
    for (const char *name : {"currentPassword", "newPassword", "confirmPassword"})
        EXPECT_EQ(child<QLineEdit>(&dialog, name)->echoMode(), QLineEdit::Password);

    // Each refusal opens one window of its own; the dialog stays.
    scriptStatus("Auth", "ChangePassword", ErrorInvalidArg, "Passwords do not match");
    clickButton(&dialog, QStringLiteral("Apply"));
    clickButton(&dialog, QStringLiteral("Apply"));
    int windows = 0;
    for (ErrorDialog *error : dialog.findChildren<ErrorDialog *>()) {
        ++windows;
        EXPECT_TRUE(error->isVisible());
        EXPECT_FALSE(error->isModal());
    }
    EXPECT_EQ(windows, 2);
    const auto requests = fake.requests<Auth::ChangePasswordRequest>(path("Auth", "ChangePassword"));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].username(), "op");
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both values on a mismatch.
    EXPECT_TRUE(requests[0].currentpassword() == passwords[4].toStdString());
    EXPECT_TRUE(requests[0].newpassword() == passwords[5].toStdString());
    EXPECT_TRUE(requests[0].confirmpassword() == passwords[6].toStdString());

    // Cancel rejects and empties the editors.
    clickButton(&dialog, QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    for (const char *name : {"currentPassword", "newPassword", "confirmPassword"})
        EXPECT_TRUE(child<QLineEdit>(&dialog, name)->text().isEmpty());
}

TEST_F(UsersDialogsTest, WithoutTheAuthServiceTheButtonsDoNothing)
{
    // The fixture still holds the service in auth, so the object lives on; unregistering just
    // means that the dialogs cannot get it from the manager.
    appData->serviceManager().toStrongRef()->unregisterService(AuthClientService::serviceId());
    ChangePasswordDialog change(appData);
    change.show();
    clickButton(&change, QStringLiteral("Apply"));
    AddEditUserDialog add(appData);
    add.show();
    clickButton(&add, QStringLiteral("Create"));
    EXPECT_TRUE(change.isVisible());
    EXPECT_TRUE(add.isVisible());
    EXPECT_TRUE(callLines("Auth").isEmpty());
}

// Manage Users with its children and Change Password belong to the session
// of the user they were opened for: another user's log-in closes them, the
// same user's keeps them as they are.
TEST_F(UsersDialogsTest, TheWindowsGoWithTheirUsersSession)
{
    fake.eventStream(path("Auth", "GetEvents"));
    struct Case
    {
        const char *name;
        const char *user;
        Auth::UserRole role;
        bool kept;
    };
    // Name and role both identify the session: the third case keeps the name "op" but drops from
    // administrator to operator, and the windows close as for another user.
    const Case cases[] = {
        {"the same user again", "op", Auth::USER_ROLE_ADMIN, true},
        {"another user", "eve", Auth::USER_ROLE_ADMIN, false},
        {"the same user with another role", "op", Auth::USER_ROLE_OPERATE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, because the case before may have ended with eve or an operator
        // logged in.
        ASSERT_NO_FATAL_FAILURE(logInAs("op", Auth::USER_ROLE_ADMIN));
        QPointer<ManageUsersDialog> users = new ManageUsersDialog(appData);
        users->show();
        clickButton(users, QStringLiteral("Add"));
        QPointer<AddEditUserDialog> add = shown<AddEditUserDialog>(users);
        ASSERT_TRUE(add);
        typeInto(add, "username", QStringLiteral("dee"));
        clickRow(child<QTableView>(users, "users"), 0);
        clickButton(users, QStringLiteral("Reset Password"));
        QPointer<ResetPasswordDialog> reset = shown<ResetPasswordDialog>(users);
        ASSERT_TRUE(reset);
        QPointer<ChangePasswordDialog> change = new ChangePasswordDialog(appData);
        change->show();
        typeInto(change, "currentPassword", passwords[4]);

        ASSERT_NO_FATAL_FAILURE(logInAs(c.user, c.role));
        const QList<QPointer<QDialog>> windows{users.data(), add.data(), reset.data(), change.data()};
        for (const QPointer<QDialog> &window : windows) {
            // A closed window has to be there still so its result can be read; deferred deletions
            // are sent at the end of the round.
            ASSERT_TRUE(window);
            SCOPED_TRACE(window->metaObject()->className());
            EXPECT_EQ(window->isVisible(), c.kept);
            if (!c.kept) {
                EXPECT_EQ(window->result(), QDialog::Rejected);
            }
        }
        if (c.kept) {
            EXPECT_EQ(child<QLineEdit>(add, "username")->text(), QStringLiteral("dee"));
            EXPECT_EQ(child<QLineEdit>(change, "currentPassword")->text(), passwords[4]);
        }
        // Change Password has no parent and is deleted by itself; the Add and Reset Password
        // windows are children and go with Manage Users.
        delete change.data();
        delete users.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(writeLines("Auth", {"Create", "Update", "Delete", "Reset", "Change"}).isEmpty());
}

// A lost connection closes them, and the error windows over them too.
TEST_F(UsersDialogsTest, ADropClosesTheWindowsAndTheirErrorWindows)
{
    scriptStatus("Auth", "DeleteUser", ErrorNotAllowed, "Cannot delete yourself");
    scriptStatus("Auth", "ChangePassword", ErrorInvalidArg, "Too short");
    ChangePasswordDialog change(appData);
    change.show();
    clickButton(&change, QStringLiteral("Apply"));
    QPointer<ErrorDialog> changeError = shown<ErrorDialog>(&change);
    ASSERT_TRUE(changeError);

    ManageUsersDialog users(appData);
    users.show();
    clickButton(&users, QStringLiteral("Add"));
    QPointer<AddEditUserDialog> add = shown<AddEditUserDialog>(&users);
    ASSERT_TRUE(add);
    clickRow(child<QTableView>(&users, "users"), 0);
    // The refusal's window is up when the connection goes.
    bool stillOpen = true;
    // Runs while the Delete click is still being handled and its error window is up, so the
    // connection drops in the middle of that click. The QPointer covers the window being deleted
    // meanwhile.
    ModalCloser closer([&](QWidget *modal) {
        const QPointer<QWidget> window = modal;
        fake.stop();
        waitUntil([&] { return !appData->channel()->isConnected(); }, 15000);
        // Deleted and hidden both count as closed. The flag starts as true, so a callback that did
        // not run fails the test.
        stillOpen = window && window->isVisible();
    });
    clickButton(&users, QStringLiteral("Delete"));
    ASSERT_EQ(closer.met().size(), 1);
    EXPECT_EQ(closer.met()[0].title, QStringLiteral("Error Occurred"));
    EXPECT_FALSE(stillOpen);
    EXPECT_FALSE(users.isVisible());
    EXPECT_EQ(users.result(), QDialog::Rejected);
    EXPECT_FALSE(add && add->isVisible());
    EXPECT_FALSE(change.isVisible());
    // Waiting lets deferred deletions run. The error window goes although its parent, a local of
    // this test, is still alive.
    EXPECT_TRUE(waitUntil([&] { return changeError.isNull() && add.isNull(); }));
}
