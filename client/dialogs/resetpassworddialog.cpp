/*
 * Shows an account's name beside two password fields and has AuthClientService set the new
 * password. Both entries are passed on as typed and are not compared here, so a mismatch comes
 * back as a refusal like any other. apply() accepts the dialog on success; otherwise it puts the
 * status in an error report and calls neither accept() nor reject().
 */
#include "dialogs/resetpassworddialog.h"

#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "dialogs/passwordedit.h"
#include "rpc/authclientservice.h"
#include "state/appdata.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace Veltrane {

ResetPasswordDialog::ResetPasswordDialog(QSharedPointer<AppData> appData,
                                         Norvastile::Proto::Auth::UserAccount account,
                                         QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData)), m_account(std::move(account))
{
    setObjectName(QStringLiteral("Veltrane__ResetPasswordDialog"));
    setWindowTitle(QStringLiteral("Change Password"));

    QGridLayout *grid = Form::grid(this);
    // Read from m_account, because the parameter account was already moved from in the initialiser
    // list.
    m_username = Form::editor(new QLineEdit(QString::fromStdString(m_account.username()), this));
    m_username->setObjectName(QStringLiteral("username"));
    // Display only: apply() takes the name from m_account and does not read this field.
    m_username->setEnabled(false);
    m_password = PasswordEdit::create(this, QStringLiteral("newPassword"));
    m_confirm = PasswordEdit::create(this, QStringLiteral("confirmPassword"));
    Form::addRow(grid, 0, QStringLiteral("Username: "), m_username);
    Form::addRow(grid, 1, QStringLiteral("New Password:"), m_password);
    Form::addRow(grid, 2, QStringLiteral("Confirm New Password:"), m_confirm);

    QHBoxLayout *buttons = Form::addFoot(grid, 10, 6);
    QPushButton *apply = Form::button(QStringLiteral("Apply"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    connect(apply, &QPushButton::clicked, this, &ResetPasswordDialog::apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, apply);
    PasswordEdit::clearOnFinish(this);
    closeWithSession(this, m_appData);
}

ResetPasswordDialog::~ResetPasswordDialog() = default;

void ResetPasswordDialog::apply()
{
    const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId());
    // Without the service the click has no effect and the fields keep their text.
    if (!auth)
        return;
    const Core::Status status = auth->resetPassword(QString::fromStdString(m_account.username()),
                                                    m_password->text(), m_confirm->text());
    // A Core::Status tests true when it carries an error, so !status means the new password was
    // taken.
    if (!status) {
        accept();
        return;
    }
    CommandReport errors(m_appData, QStringLiteral("reset password"), this, CommandReport::Ending::WithError);
    errors.setTitle(QStringLiteral("Error"));
    errors.add(QString(), status);
    errors.closeWith(this);
    errors.finishWithoutWaiting();
}

} // namespace Veltrane
