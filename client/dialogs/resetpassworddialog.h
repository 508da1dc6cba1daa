#pragma once

#include "nv-auth.pb.h"

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;

namespace Veltrane {

class AppData;

// Sets a new password for a chosen account; the controller compares the new
// password with its confirmation and applies its rules.
class ResetPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    ResetPasswordDialog(QSharedPointer<AppData> appData,
                        Norvastile::Proto::Auth::UserAccount account, QWidget *parent = nullptr);
    ~ResetPasswordDialog() override;

public slots:
    void apply();

private:
    QSharedPointer<AppData> m_appData;
    Norvastile::Proto::Auth::UserAccount m_account;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
};

} // namespace Veltrane
