#pragma once

#include "nv-auth.pb.h"

#include <QDialog>
#include <QSharedPointer>

class QComboBox;
class QLineEdit;

namespace Veltrane {

class AppData;

// Creates one controller account (names, role and first password) or edits
// the names and role of an existing one. The controller judges every value;
// the passwords stay in their editors and go straight to the call.
class AddEditUserDialog : public QDialog
{
    Q_OBJECT

public:
    AddEditUserDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    AddEditUserDialog(QSharedPointer<AppData> appData,
                      Norvastile::Proto::Auth::UserAccount account, QWidget *parent = nullptr);
    ~AddEditUserDialog() override;

public slots:
    void addUser();
    void updateUser();

private:
    void setupUi();

    QSharedPointer<AppData> m_appData;
    bool m_edit = false;
    Norvastile::Proto::Auth::UserAccount m_account;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_lastName = nullptr;
    QComboBox *m_role = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
};

} // namespace Veltrane
