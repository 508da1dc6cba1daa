/*
 * Shows and sets the controller's clock, PTP domain and NTP servers through SystemClientService.
 * The three parts act separately: the clock has its own button, the domain is sent by onApply(),
 * which its button shares, and servers are added or deleted at once. load() refreshes all three.
 * The form state remembers which reads succeeded and which editors the operator changed, and
 * changes are cleared only after the controller accepted them. Adding a server is asynchronous:
 * the dialog's result is queued and reported after the dialog has closed, provided the session
 * still holds.
 */
#include "settings/datetimehardwarepanel.h"

#include "dialogs/formguard.h"
#include "rpc/systemclientservice.h"
#include "settings/ntpaddserverdialog.h"
#include "state/appdata.h"
#include "widgets/errordialog.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTimeEdit>
#include <QTimeZone>

namespace Veltrane {

using namespace Norvastile::Proto::Auth;
namespace System = Norvastile::Proto::System;

namespace {

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("control", "form");
    label->setProperty("align", "left");
    return label;
}

// Returns the pointer with its own type, so a new editor can be styled and assigned to its member
// in one expression.
template <typename Editor>
Editor *formEditor(Editor *editor)
{
    editor->setProperty("control", "form");
    editor->setProperty("align", "right");
    return editor;
}

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("style", "primary");
    return button;
}

// A stretch, then button.
QHBoxLayout *rightAligned(QPushButton *button)
{
    // The row has no parent; the caller must add it to a layout, which then takes ownership.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    return row;
}

} // namespace

// Gives the standard-time abbreviation whatever the season, so the label does not change when
// daylight saving begins or ends.
QString DateTimeHardwarePanel::standardTimeName(const QTimeZone &zone)
{
    return zone.displayName(QTimeZone::StandardTime, QTimeZone::ShortName, QLocale());
}

DateTimeHardwarePanel::DateTimeHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Controller, parent)
{
    // The result is kept to hide the controls that change something; the date and time editors
    // stay visible to everyone.
    const bool editable = gate({USER_ROLE_ADMIN, USER_ROLE_FACTORY},
                               QStringLiteral("<b><font color='#FF0000'>You do not have permission to "
                                              "edit or change date and time settings.</font></b>"));

    // Manual date and time.
    auto *manual = new QGroupBox(QStringLiteral("Manual Date && Time"), this);
    auto *manualGrid = new QGridLayout(manual);
    m_date = formEditor(new QDateEdit(manual));
    m_time = formEditor(new QTimeEdit(manual));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The doubled ampersand prints as one; a single one would mark a keyboard shortcut.
    m_setDateTime = primaryButton(QStringLiteral("Set Date && Time"), manual);
    m_setDateTime->setVisible(editable);
    const QString zone = standardTimeName(QTimeZone::systemTimeZone());
    manualGrid->addWidget(formLabel(QStringLiteral("System Date:"), manual), 0, 0);
    manualGrid->addWidget(m_date, 0, 1);
    manualGrid->addWidget(formLabel(QStringLiteral("System Time [%1]:").arg(zone), manual), 1, 0);
    manualGrid->addWidget(m_time, 1, 1);
    manualGrid->addLayout(rightAligned(m_setDateTime), 2, 0, 1, 2);
    manualGrid->setColumnStretch(1, 1);
    addWideRow(manual);

    // PTP.
    auto *ptp = new QGroupBox(QStringLiteral("PTP 1588"), this);
    auto *ptpGrid = new QGridLayout(ptp);
    m_domain = formEditor(new QSpinBox(ptp));
    // A PTP domain number is one byte, hence 0 to 255.
    m_domain->setRange(0, 255);
    m_domain->setVisible(editable);
    m_setDomain = primaryButton(QStringLiteral("Set PTP Domain"), ptp);
    m_setDomain->setVisible(editable);
    ptpGrid->addWidget(formLabel(QStringLiteral("PTP Domain:"), ptp), 0, 0);
    ptpGrid->addWidget(m_domain, 0, 1);
    ptpGrid->addLayout(rightAligned(m_setDomain), 1, 0, 1, 2);
    ptpGrid->setColumnStretch(1, 1);
    addWideRow(ptp);

    // NTP servers; this group takes the extra height.
    auto *ntp = new QGroupBox(QStringLiteral("NTP Servers"), this);
    auto *ntpLayout = new QVBoxLayout(ntp);
    auto *ntpButtons = new QHBoxLayout;
    m_addServer = primaryButton(QStringLiteral("Add NTP Server"), ntp);
    m_deleteServer = primaryButton(QStringLiteral("Delete NTP Server"), ntp);
    m_addServer->setVisible(editable);
    m_addServer->setEnabled(editable);
    m_deleteServer->setVisible(editable);
    // Starts disabled even for a user who may edit, since nothing is selected yet;
    // onSelectionChanged() enables it.
    m_deleteServer->setEnabled(false);
    ntpButtons->addWidget(m_addServer);
    ntpButtons->addWidget(m_deleteServer);
    ntpButtons->addStretch();
    ntpLayout->addLayout(ntpButtons);
    m_serverModel = new QStringListModel(this);
    m_servers = new QListView(ntp);
    // QStringListModel items are editable by default. Without this a double click could rename an
    // entry in the list while the controller's server stayed the same.
    m_servers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_servers->setSelectionMode(QAbstractItemView::SingleSelection);
    m_servers->setModel(m_serverModel);
    ntpLayout->addWidget(m_servers, 1);
    addWideRow(ntp);
    // Rows count from 0, so with three rows this stretches row 2. It must directly follow the
    // addition of the NTP group, or another row would get the height.
    form()->setRowStretch(form()->rowCount() - 1, 1);

    track(m_date);
    track(m_time);
    track(m_domain);
    // The list is recorded, not tracked, because the operator edits nothing in it. The default
    // status stands until onUpdateNtpServers() records a real one.
    state()->record(m_servers, Core::Status()); // follows what the NTP reads bring
    updateEditors();

    connect(m_setDateTime, &QPushButton::clicked, this, &DateTimeHardwarePanel::onSetDateAndTime);
    connect(m_setDomain, &QPushButton::clicked, this, &DateTimeHardwarePanel::onApply);
    if (editable) {
        connect(m_addServer, &QPushButton::clicked, this, &DateTimeHardwarePanel::onAddNtpServer);
        connect(m_deleteServer, &QPushButton::clicked, this, &DateTimeHardwarePanel::onDeleteNtpServer);
        connect(m_servers, &QListView::clicked, this, &DateTimeHardwarePanel::onSelectionChanged);
    }
}

DateTimeHardwarePanel::~DateTimeHardwarePanel() = default;

bool DateTimeHardwarePanel::mayEdit(const QWidget *widget) const
{
    // Every user sees the servers.
    return widget == m_servers || isEditable();
}

void DateTimeHardwarePanel::load()
{
    if (const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId())) {
        // Setting the date and time waits for a good read.
        FormState *form = state();
        qint64 seconds = 0;
        int domain = 0;
        // One read covers both editors and the button, so all three share its result.
        if (form->read({m_date, m_time, m_setDateTime}, seconds,
                       [&](qint64 &v) { return service->getDateAndTime(v); })) {
            // The controller's time is seconds in UTC and is shown in this computer's zone: 3600
            // is 01:00:00 UTC and appears as 02:00:00 at UTC+1.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime();
            form->load(m_date, local);
            form->load(m_time, local);
        }
        if (form->read(m_domain, domain, [&](int &v) { return service->getPtpDomain(v); }))
            form->load(m_domain, domain);
    }
    // Stands outside the block because it looks up the service itself.
    onUpdateNtpServers();
}

void DateTimeHardwarePanel::onSetDateAndTime()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    // Date and time are sent as one number, so both must have been read. Otherwise a half that
    // never came from the controller would be sent along with the one the operator set.
    if (!service || state()->anyUnread({m_date, m_time}))
        return;
    ApplyReport<System::ConfigItem> report(this, QStringLiteral("set date and time"), ErrorDialog::Ending::OneError);
    // Reverses the conversion in load(): 02:00:00 at UTC+1 goes back as 01:00:00 UTC.
    const QDateTime local(m_date->date(), m_time->time(), Qt::LocalTime);
    const Core::Status set = service->setDateAndTime(local.toUTC().toSecsSinceEpoch());
    report.addStatus(QString(), set);
    // Set: the clock shown is the controller's again at the next read. A
    // refused set keeps the operator's date and time.
    if (!set)
        state()->clearChanges({m_date, m_time});
    report.finish();
}

void DateTimeHardwarePanel::onApply()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    ApplyReport<System::ConfigItem> report(this, QStringLiteral("set PTP domain"), ErrorDialog::Ending::OneError);
    // Once edited, every press sends and saves the domain. Taken and saved,
    // the mark goes, so that the next read shows the controller's domain.
    m_domainEdited = m_domainEdited || report.isMarked(m_domain);
    // The mark is cleared after a success but m_domainEdited stays true, so pressing again after
    // setting 5 sends the domain again without a new edit. Before the first edit a press sends
    // nothing, and a domain that could not be read is not sent either.
    if (m_domainEdited && !report.isAnyUnread({m_domain})) {
        const Core::Status set = service->setPtpDomain(m_domain->value());
        report.addStatus(QString(), set);
        const Core::Status saved = service->saveConfiguration({System::CI_PtpDomain});
        report.addStatus(QStringLiteral("Save configuration failed with"), saved);
        // If either step fails the mark stays, so the operator's number is still treated as a
        // change.
        if (!set && !saved)
            state()->clearChanges({m_domain});
    }
    report.finish();
}

void DateTimeHardwarePanel::onSelectionChanged()
{
    // The role is asked for at each click instead of reusing the constructor's result, so a change
    // of user since then counts.
    const UserRole role = currentRole(m_appData);
    const bool mayEdit = role == USER_ROLE_ADMIN || role == USER_ROLE_FACTORY;
    m_deleteServer->setEnabled(mayEdit && m_servers->selectionModel()->hasSelection());
}

void DateTimeHardwarePanel::onUpdateNtpServers()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    // A list that could not be read shows no server.
    QStringList servers;
    // A failed call may have left entries in the list, so it is emptied before it reaches the
    // model.
    if (!state()->record(m_servers, service->getNtpServers(servers)))
        servers.clear();
    m_serverModel->setStringList(servers);
}

void DateTimeHardwarePanel::onAddNtpServer()
{
    auto *dialog = new NtpAddServerDialog(m_appData, this);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog has added the server by then (or been refused). It is
    // closing and will be deleted: the rest, whose report runs a loop of its
    // own, waits until the dialog has finished.
    // A session ended meanwhile: its controller's save is not another's.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The status is copied now and captured by value, because the dialog may be gone when the
        // queued call runs.
        const Core::Status added = dialog->added();
        // Taken when the dialog is accepted and tested when the queued call runs, so it covers the
        // time between them.
        const SessionCheck session(m_appData);
        // With this panel as context, Qt drops the queued call if the panel is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, added, session] {
                if (session.holds())
                    reportNtpServerAdded(added);
            },
            Qt::QueuedConnection);
    });
    dialog->show();
}

void DateTimeHardwarePanel::reportNtpServerAdded(const Core::Status &added)
{
    // The list is refreshed before finish(), so it is already current while the report is open,
    // and it is refreshed after a refusal too.
    onUpdateNtpServers();
    CommandReport report(m_appData, QStringLiteral("add NTP server"), this);
    report.add(QStringLiteral("NTP Server -"), added);
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    // Saved only when the server was taken; a refused one leaves nothing new to save.
    if (service && !added)
        report.add(ApplyReportBase::saveFailedPrefix(), service->saveConfiguration({System::CI_NtpServers}));
    report.finish();
}

void DateTimeHardwarePanel::onDeleteNtpServer()
{
    const auto service = m_appData->getService<SystemClientService>(SystemClientService::serviceId());
    if (!service)
        return;
    CommandReport report(m_appData, QStringLiteral("delete NTP server"), this);
    // Single selection gives at most one row. The rows are used before the list is refreshed,
    // because replacing the model's strings invalidates these indexes.
    const QModelIndexList rows = m_servers->selectionModel()->selectedRows();
    for (const QModelIndex &row : rows)
        report.add(QStringLiteral("NTP Server -"), service->deleteNtpServer(row.data(Qt::DisplayRole).toString()));
    report.add(ApplyReportBase::saveFailedPrefix(), service->saveConfiguration({System::CI_NtpServers}));
    // The list shows the controller's servers again: a refused deletion is back.
    onUpdateNtpServers();
    report.finish();
}

} // namespace Veltrane
