/*
 * Manages the receivers and the map from tracking channels to receiver channels, on two tabs. Both
 * tables show models shared through AppData, each behind a sorting proxy of its own. Receivers are
 * changed through dialogs or a service call, with the selected view row mapped back to its model
 * row first. The map is edited in its cells through delegates, and refusals arrive as a signal
 * from the model. The role gate decides once, in the constructor, whether the page can be edited.
 */
#include "settings/receivermissionpanel.h"

#include "dialogs/formlayout.h"
#include "dialogs/receiverdialog.h"
#include "services/receiverclientservice.h"
#include "settings/listpagesupport.h"
#include "state/appdata.h"
#include "state/receiverchannelmodel.h"
#include "state/receivermodel.h"
#include "widgets/comboboxdelegate.h"
#include "widgets/commandreport.h"
#include "widgets/fittingtableview.h"

#include "nv-receiver.pb.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

namespace {

// Column positions in the two shared models, starting at 0; they must follow the models' column
// order.
enum ReceiverColumn { IdColumn, NameColumn, AddressColumn };
enum ChannelColumn { TrackingChannelColumn, ReceiverNameColumn, ReceiverChannelColumn };

// Keys of one type: QVariant orders them reliably.
const QMap<QVariant, QString> ChannelChoices = {
    {int(Receiver::None), QStringLiteral("None")},
    {int(Receiver::Channel1), QStringLiteral("Channel 1")},
    {int(Receiver::Channel2), QStringLiteral("Channel 2")},
    {int(Receiver::Combiner), QStringLiteral("Combiner")},
};

} // namespace

// The reference is to a constant of static lifetime, so callers may hold it without the panel.
const QMap<QVariant, QString> &ReceiverMissionPanel::channelChoices()
{
    return ChannelChoices;
}

ReceiverMissionPanel::ReceiverMissionPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
    , m_add(Form::button(QStringLiteral("Add Receiver"), this))
    , m_edit(Form::button(QStringLiteral("Edit Receiver"), this))
    , m_delete(Form::button(QStringLiteral("Delete Receiver"), this))
    , m_tabs(new QTabWidget(this))
    , m_receivers(new QTableView)
    , m_receiverProxy(new QSortFilterProxyModel(this))
    , m_channels(new FittingTableView)
    , m_channelProxy(new QSortFilterProxyModel(this))
{
    const bool editable =
        gate(missionRoles(), QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or "
                                            "change track settings.</font></b>"));

    // Receivers: buttons over the table.
    auto *receiversTab = new QWidget;
    auto *receiversLayout = new QVBoxLayout(receiversTab);
    // Narrow margins: the three buttons need the width at the dialog's size.
    receiversLayout->setContentsMargins(4, 4, 4, 4);
    receiversLayout->addLayout(ListPage::buttonRow({m_add, m_edit, m_delete}, 4));
    receiversLayout->addWidget(m_receivers, 1);
    ListPage::setUpTable(state(), m_receivers, m_receiverProxy, m_appData->receiverModel().data());
    QHeaderView *header = m_receivers->horizontalHeader();
    // setUpTable() sized the columns to their contents; these two overrides must follow it, or
    // they would be undone.
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
    // Hidden after the model is set, as before that the table has no columns.
    m_receivers->hideColumn(IdColumn);

    // Channel map: edited in place through combo boxes.
    auto *channelsTab = new QWidget;
    auto *channelsLayout = new QVBoxLayout(channelsTab);
    channelsLayout->setContentsMargins(4, 4, 4, 4);
    channelsLayout->addWidget(m_channels);
    m_channelProxy->setSourceModel(m_appData->receiverChannelModel().data());
    m_channelProxy->sort(TrackingChannelColumn, Qt::AscendingOrder);
    m_channels->setModel(m_channelProxy);
    state()->followList(m_channels, m_channelProxy);
    m_channels->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_channels->setSelectionMode(QAbstractItemView::SingleSelection);
    header = m_channels->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ReceiverNameColumn, QHeaderView::Stretch);
    // The view does not take ownership of a delegate, so each has the table as its parent.
    m_channels->setItemDelegateForColumn(ReceiverNameColumn, new ReceiverComboBoxDelegate(m_appData, m_channels));
    m_channels->setItemDelegateForColumn(ReceiverChannelColumn, new ComboBoxDelegate(ChannelChoices, m_channels));
    m_channels->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's own indicator, so the ascending order has to
    // be set again after it.
    m_channels->sortByColumn(TrackingChannelColumn, Qt::AscendingOrder);

    m_tabs->addTab(receiversTab, QStringLiteral("Receivers"));
    m_tabs->addTab(channelsTab, QStringLiteral("Channel Map"));
    addWideRow(m_tabs);
    // The tabs were just added as the last row, rowCount() - 1, and take the spare height.
    form()->setRowStretch(form()->rowCount() - 1, 1);

    // Comes after setUpTable(), because edit and delete are tied to the selection model the table
    // has at this point.
    ListPage::gateButtons(editable, m_add, m_edit, m_delete, m_receivers);
    // Disabling a page disables the table in it, which also blocks the cell editors of the channel
    // map.
    receiversTab->setEnabled(editable);
    channelsTab->setEnabled(editable);

    connect(m_add, &QPushButton::clicked, this, &ReceiverMissionPanel::onAdd);
    connect(m_edit, &QPushButton::clicked, this, &ReceiverMissionPanel::onUpdate);
    connect(m_delete, &QPushButton::clicked, this, &ReceiverMissionPanel::onRemove);
    // A mapping the controller refused keeps its cell; the report comes once
    // the table has closed its editor.
    connect(m_appData->receiverChannelModel().data(), &ReceiverChannelModel::mappingRefused, this,
            [this](int channel, const Core::Status &status) {
                CommandReport report(m_appData, QStringLiteral("set the channel mapping"), this);
                // Channels count from 0 in the signal and from 1 for the operator: channel 0 is
                // reported as Tracking Channel 1.
                report.add(QStringLiteral("Tracking Channel %1 -").arg(channel + 1), status);
                report.finish();
            },
            Qt::QueuedConnection);
}

ReceiverMissionPanel::~ReceiverMissionPanel() = default;

void ReceiverMissionPanel::onAdd()
{
    // openModal() does not wait, so nothing here can use the dialog's outcome.
    ListPage::openModal(new ReceiverDialog(m_appData, this));
}

void ReceiverMissionPanel::onUpdate()
{
    if (!m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId()))
        return;
    // Already a row of the shared model: with the list sorted so that model row 3 stands on top,
    // selecting view row 0 gives 3, and receiver(3) is the one shown.
    const int row = ListPage::selectedRow(m_receivers, m_receiverProxy);
    if (row < 0)
        return;
    ListPage::openModal(new ReceiverDialog(m_appData, m_appData->receiverModel()->receiver(row), this));
}

void ReceiverMissionPanel::onRemove()
{
    const auto service = m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId());
    if (!service)
        return;
    const int row = ListPage::selectedRow(m_receivers, m_receiverProxy);
    if (row < 0)
        return;
    // The row goes with the controller's event; a refusal says why.
    CommandReport report(m_appData, QStringLiteral("delete receiver"), this);
    // The id names the receiver in the call; the row only serves to look it up.
    report.add(QStringLiteral("Receiver -"),
               service->removeReceiver(QString::fromStdString(m_appData->receiverModel()->receiver(row).id())));
    report.finish();
}

} // namespace Veltrane
