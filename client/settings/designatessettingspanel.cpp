/*
 * Shows the application's shared designate model in a table with Add, Edit and Remove buttons
 * beneath the role gate. Add and Edit open a DesignateDialog, while Remove calls
 * DesignateClientService directly and reports the outcome. Nothing here changes the model itself.
 * The table's selection drives the buttons through updateControls(), and the slots check the
 * selected row again before they use it.
 */
#include "settings/designatessettingspanel.h"

#include "dialogs/designatedialog.h"
#include "dialogs/formlayout.h"
#include "services/designateclientservice.h"
#include "settings/listpagesupport.h"
#include "state/appdata.h"
#include "state/designatemodel.h"
#include "widgets/commandreport.h"
#include "widgets/readoutdelegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

namespace Veltrane {

DesignatesSettingsPanel::DesignatesSettingsPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_add(Form::button(QStringLiteral("Add"), this))
    , m_edit(Form::button(QStringLiteral("Edit"), this))
    , m_remove(Form::button(QStringLiteral("Remove"), this))
    , m_table(new QTableView)
{
    const bool editable =
        gate(missionRoles(), QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or "
                                            "change designates settings.</font></b>"));
    // No proxy sits between table and model, so a selected table row can be passed straight to
    // designate(). setModel() also gives the view a new selection model, so it has to come before
    // the connection to selectionModel() below.
    m_table->setModel(m_appData->designateModel().data());
    // The look angles as every read-out shows them.
    for (int column : {DesignateModel::AzimuthColumn, DesignateModel::ElevationColumn})
        m_table->setItemDelegateForColumn(column, new ReadoutDelegate(3, QStringLiteral("\u00B0"), m_table));
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Names and details whole: the table scrolls sideways rather than
    // cutting a column short.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    addWideRow(ListPage::buttonRow({m_add, m_edit, m_remove}, -1));
    addWideRow(m_table);
    // The table was added last, so row rowCount() - 1 is its row; the stretch gives it the spare
    // height.
    form()->setRowStretch(form()->rowCount() - 1, 1);
    if (!editable) {
        // Disabled as well as hidden; updateControls() returns early for these users and so does
        // not switch the buttons on again.
        for (QPushButton *button : {m_add, m_edit, m_remove}) {
            button->hide();
            button->setEnabled(false);
        }
    }
    // Usable by the role gate, while the list was read.
    state()->followList(m_table, m_table->model());

    connect(m_add, &QPushButton::clicked, this, &DesignatesSettingsPanel::onAddDesignate);
    connect(m_edit, &QPushButton::clicked, this, &DesignatesSettingsPanel::onEditDesignate);
    connect(m_remove, &QPushButton::clicked, this, &DesignatesSettingsPanel::onRemoveDesignate);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DesignatesSettingsPanel::updateControls);
    // Sets the starting state by hand, as no selection signal has arrived yet: with no row
    // selected, Edit and Remove are disabled and Add is enabled.
    updateControls();
}

DesignatesSettingsPanel::~DesignatesSettingsPanel() = default;

void DesignatesSettingsPanel::updateControls()
{
    // Without this return, a user who lacks the role could re-enable the hidden buttons by
    // selecting a row.
    if (!isEditable())
        return;
    const bool selected = m_table->selectionModel()->hasSelection();
    m_add->setEnabled(true);
    m_edit->setEnabled(selected);
    m_remove->setEnabled(selected);
}

void DesignatesSettingsPanel::onAddDesignate()
{
    ListPage::openModal(new DesignateDialog(m_appData, this));
}

void DesignatesSettingsPanel::onEditDesignate()
{
    const int row = ListPage::selectedRow(m_table);
    // A negative row means there is no row to act on, and designate() must not be asked for it.
    if (row < 0)
        return;
    ListPage::openModal(new DesignateDialog(m_appData, m_appData->designateModel()->designate(row), this));
}

void DesignatesSettingsPanel::onRemoveDesignate()
{
    const int row = ListPage::selectedRow(m_table);
    if (row < 0)
        return;
    // Taken as a copy, so the request does not depend on the row staying in place in the shared
    // model.
    const DesignateModel::Designate designate = m_appData->designateModel()->designate(row);
    const auto service = m_appData->getService<DesignateClientService>(DesignateClientService::serviceId());
    if (!service)
        return;
    // The row goes with the controller's event; a refusal says why.
    CommandReport report(m_appData, QStringLiteral("remove designate"), this);
    report.add(QStringLiteral("Designate -"), service->remove(designate));
    report.finish();
}

} // namespace Veltrane
