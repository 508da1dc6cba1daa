/*
 * Shows the slave sources of the shared slaveModel() in a table, reached through a proxy model,
 * with buttons to add, edit and delete. Adding and editing open a SlaveDialog, while deleting
 * calls the service directly and reports a failure. The handlers never change the model's rows
 * themselves. finishForm() is not called, so the page has no Apply button.
 */
#include "settings/slavemissionpanel.h"

#include "dialogs/formlayout.h"
#include "dialogs/slavedialog.h"
#include "services/slaveclientservice.h"
#include "settings/listpagesupport.h"
#include "state/appdata.h"
#include "state/slavemodel.h"
#include "widgets/commandreport.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace Veltrane {

SlaveMissionPanel::SlaveMissionPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_add(Form::button(QStringLiteral("Add Source"), this))
    , m_edit(Form::button(QStringLiteral("Edit Source"), this))
    , m_delete(Form::button(QStringLiteral("Delete Source"), this))
    , m_table(new QTableView(this))
    , m_proxy(new QSortFilterProxyModel(this))
{
    // Runs before the rows are added so that a notice takes row 0, above the buttons and the
    // table.
    const bool editable =
        gate(missionRoles(), QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or "
                                            "change slave settings.</font></b>"));
    ListPage::setUpTable(state(), m_table, m_proxy, m_appData->slaveModel().data());
    m_table->horizontalHeader()->setStretchLastSection(true);

    addWideRow(ListPage::buttonRow({m_add, m_edit, m_delete}, 4));
    addWideRow(m_table);
    // The table was added last, so it is in the last row: row 1 normally, row 2 when a notice is
    // shown. With no spacer row at the end, this stretch gives the table the spare height.
    form()->setRowStretch(form()->rowCount() - 1, 1);

    ListPage::gateButtons(editable, m_add, m_edit, m_delete, m_table);

    connect(m_add, &QPushButton::clicked, this, &SlaveMissionPanel::onAdd);
    connect(m_edit, &QPushButton::clicked, this, &SlaveMissionPanel::onUpdate);
    connect(m_delete, &QPushButton::clicked, this, &SlaveMissionPanel::onDelete);
}

SlaveMissionPanel::~SlaveMissionPanel() = default;

void SlaveMissionPanel::onAdd()
{
    ListPage::openModal(new SlaveDialog(m_appData, this));
}

void SlaveMissionPanel::onUpdate()
{
    // Without the service no dialog opens at all.
    if (!m_appData->getService<SlaveClientService>(SlaveClientService::serviceId()))
        return;
    const int row = ListPage::selectedRow(m_table, m_proxy);
    if (row < 0)
        return;
    // source() takes a row of the model, which can differ from the row on screen once the proxy
    // sorts or filters, so the proxy is passed to selectedRow(). A negative row means there is
    // nothing to edit.
    ListPage::openModal(new SlaveDialog(m_appData, m_appData->slaveModel()->source(row), this));
}

void SlaveMissionPanel::onDelete()
{
    const auto service = m_appData->getService<SlaveClientService>(SlaveClientService::serviceId());
    if (!service)
        return;
    // Both guards return before the report exists, so a click without a service or a selection
    // shows nothing.
    const int row = ListPage::selectedRow(m_table, m_proxy);
    if (row < 0)
        return;
    // The row goes with the controller's event; a refusal says why.
    CommandReport report(m_appData, QStringLiteral("delete slave source"), this);
    report.add(QStringLiteral("Source -"), service->deleteSource(m_appData->slaveModel()->source(row)));
    report.finish();
}

} // namespace Veltrane
