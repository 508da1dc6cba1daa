#pragma once

#include <QDialog>
#include <QSharedPointer>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace Veltrane {

class AppData;
class UsersModel;

// The controller's user accounts in a sortable table, with Add, Edit, Delete
// and Reset Password. The table follows the controller's account events;
// every change is one blocking Auth call whose refusal the error window shows.
class ManageUsersDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ManageUsersDialog(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ManageUsersDialog() override;

private slots:
    void onAdd();
    void onEdit();
    void onDelete();
    void onResetPassword();
    void updateControls();

private:
    // The users-model row of the first selected table row; -1 without one.
    int selectedRow() const;
    void openChild(QDialog *dialog);

    QSharedPointer<AppData> m_appData;
    UsersModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_resetPassword = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace Veltrane
