#pragma once

#include <QDialog>
#include <QSharedPointer>

class QLineEdit;

namespace Veltrane {

class AppData;

// Changes the logged-in user's own password. The controller checks the
// current password, compares the new one with its confirmation and applies
// its rules.
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChangePasswordDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ChangePasswordDialog() override;

public slots:
    void apply();

private:
    QSharedPointer<AppData> m_appData;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
};

} // namespace Veltrane
