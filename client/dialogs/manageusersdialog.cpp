/*
 * Lists the controller's user accounts and starts the operations on the selected one. UsersModel
 * supplies the rows, a sort proxy orders them and the table shows the proxy, so a selected table
 * row must be mapped back through selectedRow() before the model is asked for its account. Add,
 * Edit and Reset Password open child dialogs that work on their own after the slot returns, while
 * Delete makes its call right here. Selection changes drive updateControls(), which decides which
 * buttons are live.
 */
#include "dialogs/manageusersdialog.h"

#include "dialogs/addedituserdialog.h"
#include "dialogs/formguard.h"
#include "dialogs/formlayout.h"
#include "dialogs/resetpassworddialog.h"
#include "dialogs/windowgeometry.h"
#include "rpc/authclientservice.h"
#include "state/appdata.h"
#include "state/usersmodel.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"
#include "widgets/listread.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QTableView>

namespace Veltrane {

namespace {
// Shared by the constructor and the destructor: both must use the same key, or the saved geometry
// is not found again.
const QString GeometryKey = QStringLiteral("dialog/manageusers/geometry");
}

ManageUsersDialog::ManageUsersDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    setObjectName(QStringLiteral("Veltrane__ManageUsersDialog"));
    setWindowTitle(QStringLiteral("Manager User Accounts"));

    m_add = Form::button(QStringLiteral("Add"), this);
    m_edit = Form::button(QStringLiteral("Edit"), this);
    m_delete = Form::button(QStringLiteral("Delete"), this);
    m_resetPassword = Form::button(QStringLiteral("Reset Password"), this);
    // Nothing is selected at first, and updateControls() runs only on a selection change, so these
    // three start disabled by hand.
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
    m_resetPassword->setEnabled(false);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(m_add);
    top->addWidget(m_edit);
    top->addWidget(m_delete);
    top->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(m_resetPassword);
    connect(m_add, &QPushButton::clicked, this, &ManageUsersDialog::onAdd);
    connect(m_edit, &QPushButton::clicked, this, &ManageUsersDialog::onEdit);
    connect(m_delete, &QPushButton::clicked, this, &ManageUsersDialog::onDelete);
    connect(m_resetPassword, &QPushButton::clicked, this, &ManageUsersDialog::onResetPassword);

    m_model = new UsersModel(m_appData.data(), this);
    m_model->load();

    // Sorting happens in the proxy, so the model keeps its own row order. Proxy and source row
    // numbers differ as soon as the sort moves a row.
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("users"));
    m_table->setModel(m_proxy);
    followListRead(m_table, m_proxy);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSortingEnabled(true);
    // Enabling sorting alone would sort by whatever the header's indicator holds; this sets the
    // starting order to last name, ascending.
    m_table->sortByColumn(UsersModel::LastNameColumn, Qt::AscendingOrder);

    m_close = Form::button(QStringLiteral("Close"), this);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottom->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the list adds no user.
    DialogButtons::enterPresses(this, nullptr);

    auto *grid = new QGridLayout(this);
    grid->addLayout(top, 0, 0);
    grid->addWidget(m_table, 1, 0);
    grid->addLayout(bottom, 2, 0);
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 0);

    // Must come after setModel(), which gives the table a new selection model; a connection made
    // to an earlier one would miss the selection changes.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ManageUsersDialog::updateControls);

    // The default size goes first, so that a stored geometry can replace it.
    resize(640, 480);
    restoreWindowGeometry(this, GeometryKey);
    // The list and what is done with it belong to this session's user.
    closeWithSession(this, m_appData);
}

ManageUsersDialog::~ManageUsersDialog()
{
    // The body runs before the QDialog base is destroyed, so the window's geometry can still be
    // read here.
    saveWindowGeometry(this, GeometryKey);
}

void ManageUsersDialog::updateControls()
{
    // The table selects whole rows, one at a time, so this is 0 or 1.
    const int selected = m_table->selectionModel()->selectedRows().size();
    m_add->setEnabled(true);
    m_edit->setEnabled(selected > 0);
    m_delete->setEnabled(selected > 0);
    m_resetPassword->setEnabled(selected == 1);
}

int ManageUsersDialog::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // With the last names "Young", "Adams" in model rows 0 and 1, the ascending table shows
    // "Adams" in row 0; the mapping turns that 0 into model row 1. Without it Edit or Delete would
    // hit the other account.
    return m_proxy->mapToSource(rows.first()).row();
}

// Shows a child dialog without blocking: show() returns at once and the child deletes itself when
// it is accepted or rejected. Until then it is also owned by its parent, this dialog, so it goes
// with it. deleteLater() is used because the signal comes from within the child's own code.
void ManageUsersDialog::openChild(QDialog *dialog)
{
    dialog->setModal(true);
    connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->show();
}

void ManageUsersDialog::onAdd()
{
    openChild(new AddEditUserDialog(m_appData, this));
}

void ManageUsersDialog::onEdit()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The row is looked up now, at the click, and not kept: a later change to the list may shift
    // the rows.
    openChild(new AddEditUserDialog(m_appData, m_model->userAccount(row), this));
}

void ManageUsersDialog::onResetPassword()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    openChild(new ResetPasswordDialog(m_appData, m_model->userAccount(row), this));
}

void ManageUsersDialog::onDelete()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The user name is what identifies the account to the controller; the row number means
    // something only to the local model.
    const QString username = QString::fromStdString(m_model->userAccount(row).username());
    const auto auth = m_appData->getService<AuthClientService>(AuthClientService::serviceId());
    if (!auth)
        return;
    CommandReport errors(m_appData, QStringLiteral("delete user(s)"), this);
    // Nothing is removed from the model here; the row goes when the controller's account event
    // arrives.
    errors.add(QString(), auth->deleteUser(username));
    errors.closeWith(this);
    errors.finish();
}

} // namespace Veltrane
