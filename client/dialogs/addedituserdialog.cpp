/*
 * Builds one form that serves two jobs, chosen by m_edit, which has its value before setupUi reads
 * it. Adding shows the password rows and wires the confirm button to addUser; editing leaves them
 * out, locks the username and wires the button to updateUser. Both slots look the service up anew
 * when pressed, send their calls one after another and gather each status in a CommandReport. A
 * Core::Status that converts to true is an error, which is why success is tested with a negation.
 */
#include "dialogs/addedituserdialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "dialogs/passwordedit.h"
#include "rpc/authclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace Veltrane {

namespace Auth = Norvastile::Proto::Auth;

AddEditUserDialog::AddEditUserDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setupUi();
}

AddEditUserDialog::AddEditUserDialog(QSharedPointer<AppData> appData, Auth::UserAccount account,
                                     QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_edit(true), m_account(std::move(account))
{
    // The widgets must exist before they are filled, and m_edit must already be true so that no
    // password editors are made. The values come from m_account, since the account parameter has
    // been moved from.
    setupUi();
    m_username->setText(QString::fromStdString(m_account.username()));
    m_firstName->setText(QString::fromStdString(m_account.firstname()));
    m_lastName->setText(QString::fromStdString(m_account.lastname()));
    // Roles the box does not offer (invalid, factory) show no choice, so that
    // a name edit does not change them.
    m_role->setCurrentIndex(m_role->findData(static_cast<int>(m_account.role())));
}

AddEditUserDialog::~AddEditUserDialog() = default;

void AddEditUserDialog::setupUi()
{
    setObjectName(QStringLiteral("Veltrane__AddEditUserDialog"));
    setWindowTitle(QStringLiteral("%1 User").arg(m_edit ? QStringLiteral("Edit") : QStringLiteral("Add")));

    QGridLayout *grid = Form::grid(this);
    grid->setVerticalSpacing(6);

    m_username = Form::editor(new QLineEdit(this));
    m_username->setObjectName(QStringLiteral("username"));
    // An edit sends the username back only to say which account to change, so it can't be typed
    // over.
    m_username->setEnabled(!m_edit);
    m_firstName = Form::editor(new QLineEdit(this));
    m_firstName->setObjectName(QStringLiteral("firstName"));
    m_lastName = Form::editor(new QLineEdit(this));
    m_lastName->setObjectName(QStringLiteral("lastName"));
    m_role = Form::editor(new QComboBox(this));
    m_role->setObjectName(QStringLiteral("role"));
    // Each item carries its role's enum value as data, which findData matches on when an account
    // is loaded and the slots cast back to a role; the text is only for display.
    m_role->addItem(QStringLiteral("Viewer"), static_cast<int>(Auth::USER_ROLE_VIEW));
    m_role->addItem(QStringLiteral("Operator"), static_cast<int>(Auth::USER_ROLE_OPERATE));
    m_role->addItem(QStringLiteral("Administrator"), static_cast<int>(Auth::USER_ROLE_ADMIN));
    m_role->setCurrentIndex(0);

    Form::addRow(grid, 0, QStringLiteral("Username: "), m_username);
    Form::addRow(grid, 1, QStringLiteral("First Name: "), m_firstName);
    Form::addRow(grid, 2, QStringLiteral("Last Name: "), m_lastName);
    Form::addRow(grid, 3, QStringLiteral("Role: "), m_role);
    // In edit mode m_password and m_confirm stay null, so addUser, which reads both, must only run
    // on an add form.
    if (!m_edit) {
        m_password = PasswordEdit::create(this, QStringLiteral("password"));
        m_confirm = PasswordEdit::create(this, QStringLiteral("confirmPassword"));
        Form::addRow(grid, 4, QStringLiteral("Password: "), m_password);
        Form::addRow(grid, 5, QStringLiteral("Confirm Password: "), m_confirm);
    }

    QHBoxLayout *buttons = Form::addFoot(grid, 10, 6);
    QPushButton *confirm = Form::button(m_edit ? QStringLiteral("Update") : QStringLiteral("Create"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    if (m_edit)
        connect(confirm, &QPushButton::clicked, this, &AddEditUserDialog::updateUser);
    else
        connect(confirm, &QPushButton::clicked, this, &AddEditUserDialog::addUser);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, confirm);
    PasswordEdit::clearOnFinish(this);
    closeWithSession(this, m_appData);
}

void AddEditUserDialog::addUser()
{
    const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId());
    if (!auth)
        return;
    CommandReport errors(m_appData, QStringLiteral("create user"), this);

    const QString username = m_username->text();
    const Core::Status created =
        auth->createUser(username, m_firstName->text(), m_lastName->text(),
                         static_cast<Auth::UserRole>(m_role->currentData().toInt()));
    errors.add(QStringLiteral("Create Account - "), created);
    // The password is set by a second call that names the new account, so it is sent only once
    // creation has succeeded; a failed creation is reported alone.
    if (!created)
        errors.add(QStringLiteral("Password - "), auth->resetPassword(username, m_password->text(), m_confirm->text()));

    errors.closeWith(this);
    if (!errors.finish())
        accept();
}

void AddEditUserDialog::updateUser()
{
    const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId());
    if (!auth)
        return;
    CommandReport errors(m_appData, QStringLiteral("update user"), this);

    const QString username = m_username->text();
    // Name and role are separate calls: a failed name change does not stop the role change, and
    // the report can hold both errors.
    errors.add(QStringLiteral("Name - "), auth->updateUserName(username, m_firstName->text(), m_lastName->text()));
    // No choice shown (a role the box does not offer): the role stays as it is.
    if (m_role->currentIndex() >= 0)
        errors.add(QStringLiteral("Role - "),
                   auth->updateUserRole(username, static_cast<Auth::UserRole>(m_role->currentData().toInt())));

    errors.closeWith(this);
    if (!errors.finish())
        accept();
}

} // namespace Veltrane
