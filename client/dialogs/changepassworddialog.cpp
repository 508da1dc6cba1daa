/*
 * Asks for the current password and a new one typed twice, then has the authentication service
 * make the change. The constructor builds the whole form and wires the Apply button and Enter to
 * apply(), which accepts the dialog on success and otherwise shows the one error through a
 * CommandReport. No check is made on the texts here, so a mismatch or an empty field also reaches
 * the service.
 */
#include "dialogs/changepassworddialog.h"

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

ChangePasswordDialog::ChangePasswordDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__ChangePasswordDialog"));
    setWindowTitle(QStringLiteral("Change Password"));

    QGridLayout *grid = Form::grid(this);
    m_current = PasswordEdit::create(this, QStringLiteral("currentPassword"));
    m_password = PasswordEdit::create(this, QStringLiteral("newPassword"));
    m_confirm = PasswordEdit::create(this, QStringLiteral("confirmPassword"));
    Form::addRow(grid, 0, QStringLiteral("Current Password:"), m_current);
    Form::addRow(grid, 1, QStringLiteral("New Password:"), m_password);
    Form::addRow(grid, 2, QStringLiteral("Confirm New Password:"), m_confirm);

    QHBoxLayout *buttons = Form::addFoot(grid, 10, 6);
    QPushButton *apply = Form::button(QStringLiteral("Apply"), this);
    QPushButton *cancel = Form::button(QStringLiteral("Cancel"), this);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    connect(apply, &QPushButton::clicked, this, &ChangePasswordDialog::apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::enterPresses(this, apply);
    PasswordEdit::clearOnFinish(this);
    // The password changed is that of the user logged in when it opened.
    closeWithSession(this, m_appData);
}

ChangePasswordDialog::~ChangePasswordDialog() = default;

void ChangePasswordDialog::apply()
{
    const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId());
    if (!auth)
        return;
    // The account comes from the access token at the moment of the press, not from the form, so
    // there is no username to type.
    const QString username = QString::fromStdString(auth->accessToken().username());
    const Core::Status status =
        auth->changePassword(username, m_current->text(), m_password->text(), m_confirm->text());
    // A false status means success: the dialog closes without building a report.
    if (!status) {
        accept();
        return;
    }
    CommandReport errors(m_appData, QStringLiteral("change password"), this, CommandReport::Ending::WithError);
    errors.setTitle(QStringLiteral("Error"));
    // Only one call was made, so the error needs no prefix to tell which step failed.
    errors.add(QString(), status);
    errors.closeWith(this);
    errors.finishWithoutWaiting();
}

} // namespace Veltrane
