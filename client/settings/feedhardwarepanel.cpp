/*
 * Edits one antenna feed, chosen at construction, and lists its frequency bands. The feed's own
 * settings travel through load() and onApply(), with edits waiting for Apply, while bands are
 * added and edited in a dialog and deleted at once. Rights come in two levels: m_factory opens the
 * whole form, and m_scanEditable opens the scan frequency and the band table. load() recomputes
 * the second from the feed's enable, so it must run before an administrator's rights are final.
 * The table shows a filtered, sorted view of the shared band model, so its rows must be mapped
 * back before that model is used.
 */
#include "settings/feedhardwarepanel.h"

#include "dialogs/frequencybanddialog.h"
#include "services/feedclientservice.h"
#include "settings/listpagesupport.h"
#include "state/appdata.h"
#include "state/frequencybandmodel.h"
#include "widgets/commandreport.h"
#include "widgets/readoutdelegate.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>

#include <utility>

namespace Veltrane {

using namespace Norvastile::Proto::Auth;
namespace FeedProto = Norvastile::Proto::Feed;

namespace {

QString noPermissionNotice()
{
    return QStringLiteral("<b><font color='#FF0000'>You do not have permission to edit or change feed "
                          "settings.</font></b>");
}

QString limitedNotice()
{
    return QStringLiteral("<b><font color='#FF0000'>Permissions Limited - You may only edit the scan rate "
                          "and detector gain table.</font></b>");
}

} // namespace

FeedHardwarePanel::FeedHardwarePanel(QSharedPointer<AppData> appData, Feed feed, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent), m_feed(feed)
{
    // Inside the constructor this local hides the member function mayEdit(). It reflects the role
    // alone; load() later narrows m_scanEditable by the feed's enable.
    const bool mayEdit = gate({USER_ROLE_ADMIN, USER_ROLE_FACTORY}, noPermissionNotice());
    m_factory = currentRole(m_appData) == USER_ROLE_FACTORY;
    m_scanEditable = mayEdit;
    if (mayEdit && !m_factory)
        setNotice(limitedNotice());

    m_enable = new SwitchButton(this);
    m_type = new QComboBox(this);
    // Each entry carries its enum number as item data. onApply() sends currentData(), not the
    // position, so entries may be reordered or relabelled without changing what goes to the
    // controller.
    m_type->addItem(QStringLiteral("Veltrane SCM"), int(FT_Veltrane_Escan));
    m_type->addItem(QStringLiteral("Conical Scan"), int(FT_Conical_Scan));
    m_type->addItem(QStringLiteral("Standard SCM"), int(FT_Standard_Escan));
    m_mode = new QComboBox(this);
    m_mode->addItem(QStringLiteral("Normal"), int(FeedProto::M_Normal));
    m_mode->addItem(QStringLiteral("Freeze Sum"), int(FeedProto::M_FreezeSum));
    m_mode->addItem(QStringLiteral("Freeze Az"), int(FeedProto::M_FreezeAz));
    m_mode->addItem(QStringLiteral("Freeze El"), int(FeedProto::M_FreezeEl));
    m_scanFrequency = new QSpinBox(this);
    // Bounds what onApply() can send: the box does not hold a value below 100 or above 2000.
    m_scanFrequency->setRange(100, 2000);
    m_scanFrequency->setSuffix(QStringLiteral(" Hz"));
    m_swap = new SwitchButton(QStringLiteral("Swapped"), QStringLiteral("Normal"), this);
    m_line0 = new SwitchButton(QStringLiteral("Inverted"), QStringLiteral("Non-inverted"), this);
    m_line1 = new SwitchButton(QStringLiteral("Inverted"), QStringLiteral("Non-inverted"), this);

    addField(QStringLiteral("Enable:"), m_enable);
    addField(QStringLiteral("Type:"), m_type);
    addField(QStringLiteral("Mode:"), m_mode);
    addField(QStringLiteral("Scan Frequency:"), m_scanFrequency);
    addField(QStringLiteral("Swap Lines:"), m_swap);
    addField(QStringLiteral("Line 0 Invert:"), m_line0);
    addField(QStringLiteral("Line 1 Invert:"), m_line1);

    auto *buttons = new QHBoxLayout;
    m_addBand = new QPushButton(QStringLiteral("Add Band"), this);
    m_editBand = new QPushButton(QStringLiteral("Edit Band"), this);
    m_deleteBand = new QPushButton(QStringLiteral("Delete Band"), this);
    for (QPushButton *button : {m_addBand, m_editBand, m_deleteBand}) {
        button->setProperty("style", "primary");
        button->setVisible(mayEdit);
        buttons->addWidget(button);
    }
    // Nothing is selected yet; for users who may edit, enableOnOneRow() below ties both buttons to
    // the table's selection.
    m_editBand->setEnabled(false);
    m_deleteBand->setEnabled(false);
    buttons->addStretch();
    addWideRow(buttons);

    // The band model is shared through AppData, so this proxy narrows it to the feed by matching
    // the feed column's text with the feed's number. From here on, table rows are proxy rows and
    // differ from the model's rows.
    m_bands = new QSortFilterProxyModel(this);
    m_bands->setSourceModel(m_appData->frequencyBandModel().data());
    m_bands->setFilterKeyColumn(FrequencyBandModel::FeedColumn);
    m_bands->setFilterFixedString(QString::number(int(m_feed)));
    m_table = new QTableView(this);
    m_table->setModel(m_bands);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Hidden from view only: the proxy still filters on the feed column, and
    // onDeleteFrequencyBand() reads the id column from the model.
    m_table->hideColumn(FrequencyBandModel::IdColumn);
    m_table->hideColumn(FrequencyBandModel::FeedColumn);
    // The numbers as every read-out shows them (their units head the
    // columns), with the decimals of the band dialog.
    for (const auto &[column, decimals] : {std::pair{FrequencyBandModel::MinFrequencyColumn, 1},
                                           std::pair{FrequencyBandModel::MaxFrequencyColumn, 1},
                                           std::pair{FrequencyBandModel::DetectorGainAzColumn, 2},
                                           std::pair{FrequencyBandModel::DetectorGainElColumn, 2},
                                           std::pair{FrequencyBandModel::AlignmentAngleColumn, 2}})
        m_table->setItemDelegateForColumn(column, new ReadoutDelegate(decimals, QString(), m_table));
    // Turning sorting on makes Qt sort at once by the header's current column, so the wanted order
    // by minimum frequency is set afterwards.
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(FrequencyBandModel::MinFrequencyColumn, Qt::AscendingOrder);
    state()->followList(m_table, m_bands);
    addWideRow(m_table);
    form()->setRowStretch(form()->rowCount() - 1, 1);

    // The casts give the braced list a single element type, which the loop needs to deduce it. The
    // band table is left out because its changes do not wait for Apply.
    for (QWidget *editor : {static_cast<QWidget *>(m_enable), static_cast<QWidget *>(m_type),
                            static_cast<QWidget *>(m_mode), static_cast<QWidget *>(m_scanFrequency),
                            static_cast<QWidget *>(m_swap), static_cast<QWidget *>(m_line0),
                            static_cast<QWidget *>(m_line1)})
        track(editor);
    finishForm();

    // The band slots have no role check of their own; for users who may not edit, the buttons are
    // hidden and also left unconnected.
    if (mayEdit) {
        connect(m_addBand, &QPushButton::clicked, this, &FeedHardwarePanel::onAddFrequencyBand);
        connect(m_editBand, &QPushButton::clicked, this, &FeedHardwarePanel::onUpdateFrequencyBand);
        connect(m_deleteBand, &QPushButton::clicked, this, &FeedHardwarePanel::onDeleteFrequencyBand);
        ListPage::enableOnOneRow(m_table, {m_editBand, m_deleteBand});
    }
}

FeedHardwarePanel::~FeedHardwarePanel() = default;

// The two comparisons bind tighter than the conditional, so the scan frequency and the table share
// one answer and all other widgets get m_factory. For an administrator on an enabled feed, the
// scan frequency gives true and the type gives false; for a factory user both give true.
bool FeedHardwarePanel::mayEdit(const QWidget *widget) const
{
    // Administrators edit the scan frequency, of an enabled feed only, and
    // its bands.
    return widget == m_scanFrequency || widget == m_table ? m_scanEditable : m_factory;
}

void FeedHardwarePanel::load()
{
    const UserRole role = currentRole(m_appData);
    const auto service = m_appData->getService<FeedClientService>(FeedClientService::serviceId());
    if (!service)
        return;

    FormState *form = state();
    // These starting values do not reach the editors: each is loaded below only if its read
    // succeeded.
    bool enable = false;
    FeedType type = FT_Unused;
    FeedProto::Mode mode = FeedProto::M_Normal;
    unsigned frequency = 0;
    bool swap = false;
    bool line0 = false;
    bool line1 = false;
    // All reads come before any editor is filled, because the enable value also decides the rights
    // set below.
    const bool enableRead = form->read(m_enable, enable, [&](bool &v) { return service->getEnable(m_feed, v); });
    const bool typeRead = form->read(m_type, type, [&](FeedType &v) { return service->getType(m_feed, v); });
    const bool modeRead = form->read(m_mode, mode, [&](FeedProto::Mode &v) { return service->getMode(m_feed, v); });
    const bool frequencyRead = form->read(m_scanFrequency, frequency,
                                          [&](unsigned &v) { return service->getScanFrequency(m_feed, v); });
    const bool swapRead = form->read(m_swap, swap, [&](bool &v) { return service->getLinesSwap(m_feed, v); });
    const bool line0Read = form->read(m_line0, line0, [&](bool &v) { return service->getLineInvert(m_feed, 0, v); });
    const bool line1Read = form->read(m_line1, line1, [&](bool &v) { return service->getLineInvert(m_feed, 1, v); });

    // An administrator edits only an enabled feed: one whose enable could not
    // be read stays closed.
    const bool editable =
        role == USER_ROLE_FACTORY || (role == USER_ROLE_ADMIN && enable && enableRead);
    // mayEdit() answers from this for the scan frequency and the table, so it is set before
    // updateEditors(). An administrator gets true if the enable was read as on, false if it was
    // read as off or not read; a factory user gets true in all three cases.
    m_scanEditable = editable;
    for (QWidget *widget : {static_cast<QWidget *>(m_addBand), static_cast<QWidget *>(m_editBand),
                            static_cast<QWidget *>(m_deleteBand)})
        widget->setEnabled(editable);
    updateEditors();
    // The notice follows what this show allows.
    if (notice())
        notice()->setText(editable ? limitedNotice() : noPermissionNotice());

    if (enableRead)
        form->load(m_enable, enable);
    if (typeRead)
        form->load(m_type, int(type));
    // Converted to int to match the item data given to the combo box entries.
    if (modeRead)
        form->load(m_mode, int(mode));
    // qint64 holds any unsigned value unchanged, where a plain int could overflow.
    if (frequencyRead)
        form->load(m_scanFrequency, qint64(frequency));
    if (swapRead)
        form->load(m_swap, swap);
    if (line0Read)
        form->load(m_line0, line0);
    if (line1Read)
        form->load(m_line1, line1);
}

void FeedHardwarePanel::onApply()
{
    const auto service = m_appData->getService<FeedClientService>(FeedClientService::serviceId());
    if (!service)
        return;
    // Only factory users may change more than the scan frequency.
    const bool factory = currentRole(m_appData) == USER_ROLE_FACTORY;
    ApplyReport<FeedProto::ConfigItem> report(this, QStringLiteral("set feed settings"));
    bool any = false;
    // Tests an editor without side effects, whereas send() below also records in any that
    // something goes out. If an administrator changes the scan frequency from 500 to 800, only
    // that editor passes: any becomes true and the id list holds just CI_ScanFrequency.
    const auto marked = [&](QWidget *editor) {
        return (factory || editor == m_scanFrequency) && report.isMarked(editor);
    };
    const auto send = [&](QWidget *editor) {
        const bool sent = marked(editor);
        any = any || sent;
        return sent;
    };
    if (send(m_enable)) {
        report.addStatus(QStringLiteral("Enable -"), service->setEnable(m_feed, m_enable->isChecked()));
        report.addId(FeedProto::CI_Enable);
    }
    if (send(m_type)) {
        report.addStatus(QStringLiteral("Type -"),
                         service->setType(m_feed, FeedType(m_type->currentData().toUInt())));
        report.addId(FeedProto::CI_Type);
    }
    // The mode is sent without adding an id, so the list handed to the save does not name it.
    if (send(m_mode))
        report.addStatus(QStringLiteral("Mode -"),
                         service->setMode(m_feed, FeedProto::Mode(m_mode->currentData().toUInt())));
    if (send(m_scanFrequency)) {
        report.addStatus(QStringLiteral("Scan Frequency -"),
                         service->setScanFrequency(m_feed, quint32(m_scanFrequency->value())));
        report.addId(FeedProto::CI_ScanFrequency);
    }
    if (send(m_swap)) {
        report.addStatus(QStringLiteral("Line Swap -"), service->setLinesSwap(m_feed, m_swap->isChecked()));
        report.addId(FeedProto::CI_LineSwap);
    }
    // The two inversions go together: only when both were read, else a line
    // says why and the change stays marked.
    if ((marked(m_line0) || marked(m_line1)) &&
        !report.refuseMissing(QStringLiteral("Line Invert -"), {m_line0, m_line1})) {
        any = true;
        report.addStatus(QStringLiteral("Line 0 Invert -"), service->setLineInvert(m_feed, 0, m_line0->isChecked()));
        report.addStatus(QStringLiteral("Line 1 Invert -"), service->setLineInvert(m_feed, 1, m_line1->isChecked()));
        report.addId(FeedProto::CI_LineInvert);
    }
    // Has to follow the last marked() test, since those tests read the marks.
    report.clearMarks();
    if (any)
        report.addStatus(ApplyReportBase::saveFailedPrefix(), service->saveConfiguration(m_feed, report.ids()));
    // Runs even when nothing was sent, so that a refusal of the line inversions is still reported.
    report.finish();
}

// Passes the proxy along so that the result is a row of the shared model. The first band shown may
// be row 0 in the table but row 4 in the model, and the callers index the model.
int FeedHardwarePanel::selectedBandRow() const
{
    return ListPage::selectedRow(m_table, m_bands);
}

// show() returns at once, so the caller finishes while the dialog is still open, and the dialog
// deletes itself when it closes. Closing it by accept or reject emits finished() too, so
// deleteLater() is requested twice; Qt still deletes the object once.
void FeedHardwarePanel::openBandDialog(const FrequencyBand &band)
{
    auto *dialog = new FrequencyBandDialog(m_appData, band, this);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->show();
}

void FeedHardwarePanel::onAddFrequencyBand()
{
    FrequencyBand band;
    // Only the feed is filled in. It ties the new band to this panel, whose table filters on that
    // number.
    band.feed = m_feed;
    openBandDialog(band);
}

void FeedHardwarePanel::onUpdateFrequencyBand()
{
    if (!m_appData->getService<FeedClientService>(FeedClientService::serviceId()))
        return;
    // The row is looked up at the time of the click; a negative one means no single band is
    // selected, and the model must not be asked for it.
    const int row = selectedBandRow();
    if (row < 0)
        return;
    openBandDialog(m_appData->frequencyBandModel()->frequencyBand(row));
}

void FeedHardwarePanel::onDeleteFrequencyBand()
{
    const auto service = m_appData->getService<FeedClientService>(FeedClientService::serviceId());
    if (!service)
        return;
    const int row = selectedBandRow();
    if (row < 0)
        return;
    // Reads from the shared model, not the proxy, because row is already a model row. The id is
    // fetched before the request, while the row is still there.
    const QString id = m_appData->frequencyBandModel()
                           ->index(row, FrequencyBandModel::IdColumn)
                           .data(Qt::DisplayRole)
                           .toString();
    // The row goes with the controller's event; a refused deletion or save
    // says why.
    CommandReport report(m_appData, QStringLiteral("delete frequency band"), this);
    // The save is tried only if add() returns true for the deletion. Unlike onApply(), it names
    // F_FeedAll instead of this feed and limits the save to the frequency bands.
    if (report.add(QStringLiteral("Frequency Band -"), service->deleteFrequencyBand(id)))
        report.add(ApplyReportBase::saveFailedPrefix(),
                   service->saveConfiguration(F_FeedAll, {FeedProto::CI_FrequencyBands}));
    report.finish();
}

} // namespace Veltrane
