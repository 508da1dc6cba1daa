/*
 * Drives the controller's scope recorder and lists its snapshots in a sortable table. m_state
 * holds what was last read for the settings and switches, and mayUse() decides from it what the
 * operator may touch. When the streams start, onStreamsStarted() reads the settings and
 * updateControls() the recorder's state; later running and trigger-ready signals lead to
 * updateControls() again. A click on a switch is sent as a command, and a refusal puts the switch
 * back to the last read value. Selected rows are mapped from the proxy to the model before their
 * ids are used.
 */
#include "dialogs/scoperecorderdialog.h"

#include "common.pb.h"

#include "dialogs/downloaddialog.h"
#include "dialogs/downloadfiletask.h"
#include "dialogs/downloadpaths.h"
#include "rpc/clientchannel.h"
#include "services/scoperecorderclientservice.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/scoperecordermodel.h"
#include "widgets/commandreport.h"
#include "widgets/dialogbuttons.h"
#include "widgets/errordialog.h"
#include "widgets/fittingtableview.h"
#include "widgets/formstate.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>

namespace Veltrane {

namespace {

// Positions in ScopeRecorderModel, which must keep this order: the numbers are used both to read
// ids and names from the model and to lay out the table's header.
enum Column { IdColumn = 0, DateTimeColumn = 1, NameColumn = 2, DescriptionColumn = 3,
              SizeColumn = 4, StatusColumn = 5 };

// Used inside the "Client" group, so the full settings key is
// "Client/window/scoperecorder/geometry".
const char GeometryKey[] = "window/scoperecorder/geometry";

// Looked up anew for each use and not stored; the result can be null, so every caller tests it
// first.
QSharedPointer<ScopeRecorderClientService> service(const QSharedPointer<AppData> &appData)
{
    return appData->getService<ScopeRecorderClientService>(
        ScopeRecorderClientService::serviceId());
}

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    return label;
}

// Both boxes end at 15 seconds and start there until a value is read. Only the minimum differs:
// the pre-trigger time may be 0, the post-trigger time is at least 1.
QSpinBox *secondsBox(int minimum, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setRange(minimum, 15);
    box->setValue(15);
    box->setSuffix(QStringLiteral(" seconds"));
    box->setProperty("control", QStringLiteral("form"));
    box->setProperty("align", QStringLiteral("right"));
    return box;
}

} // namespace

ScopeRecorderDialog::ScopeRecorderDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
    , m_state(new FormState(&ErrorDialog::statusText, this))
{
    m_state->setRule([this](const QWidget *control) { return mayUse(control); });
    // The operator's settings outlive a restart of the streams (the same
    // user logging in again), marks and all.
    m_state->setKeepsChanges(true);
    setObjectName(QStringLiteral("Veltrane__ScopeRecorderDialog"));
    setWindowTitle(QStringLiteral("Scope Recorder"));

    // Deleted by hand in the destructor, after the proxy has let go of it.
    m_model = new ScopeRecorderModel(m_appData.data());
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);

    m_channel = new QComboBox(this);
    m_channel->setProperty("control", QStringLiteral("form"));
    m_channel->setProperty("align", QStringLiteral("right"));
    m_preTrigger = secondsBox(0, this);
    m_postTrigger = secondsBox(1, this);

    m_download = new QPushButton(QStringLiteral("Download"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    for (QPushButton *button : {m_download, m_delete}) {
        button->setProperty("style", QStringLiteral("primary"));
        button->setEnabled(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_download);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);

    m_table = new FittingTableView(this);
    m_table->setModel(m_proxy);
    m_state->followList(m_table, m_proxy);
    // selectedRows() reports only rows selected in full, so whole-row selection is what makes the
    // buttons and both snapshot commands see the operator's choice.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->resizeColumnsToContents();
    QHeaderView *header = m_table->horizontalHeader();
    for (int column : {DateTimeColumn, NameColumn, SizeColumn, StatusColumn})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    // Hidden in the view only: the download and delete commands still read the id from the model.
    m_table->hideColumn(IdColumn);
    m_table->hideColumn(DescriptionColumn);
    // Turning sorting on sorts at once by the header's current section, so the wanted starting
    // order is set after it.
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(DateTimeColumn, Qt::AscendingOrder);

    m_recorder = new SwitchButton(QStringLiteral("Recorder Enabled"),
                                  QStringLiteral("Recorder Disabled"), this);
    m_trigger = new SwitchButton(QStringLiteral("Trigger"), this);
    // The list type is spelled out because the controls have different pointer types, from which a
    // plain braced list could not be deduced. Download and Delete are not among them; their
    // enabling is set directly.
    for (QWidget *control : std::initializer_list<QWidget *>{m_channel, m_preTrigger, m_postTrigger,
                                                              m_recorder, m_trigger})
        m_state->add(control);
    // Nothing read yet: the switches say neither on nor off.
    m_state->record({m_recorder, m_trigger}, FormState::notConnected());
    auto *switches = new QHBoxLayout;
    switches->setSpacing(6);
    switches->addWidget(m_recorder);
    switches->addStretch(1);
    switches->addWidget(m_trigger);

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->addWidget(formLabel(QStringLiteral("Channel"), this), 0, 0);
    grid->addWidget(m_channel, 0, 1);
    grid->addWidget(formLabel(QStringLiteral("Pre-trigger Time:"), this), 1, 0);
    grid->addWidget(m_preTrigger, 1, 1);
    grid->addWidget(formLabel(QStringLiteral("Post-trigger Time:"), this), 2, 0);
    grid->addWidget(m_postTrigger, 2, 1);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->addWidget(m_table, 4, 0, 1, 2);
    grid->addLayout(switches, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    resize(680, 440);

    connect(m_download, &QPushButton::clicked, this, &ScopeRecorderDialog::downloadSnapshots);
    connect(m_delete, &QPushButton::clicked, this, &ScopeRecorderDialog::deleteSnapshots);
    connect(m_recorder, &QPushButton::clicked, this, &ScopeRecorderDialog::onEnable);
    connect(m_trigger, &QPushButton::clicked, this, &ScopeRecorderDialog::onTrigger);
    // Must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScopeRecorderDialog::onSelectionChanged);
    // Enter in the recorder's fields downloads nothing.
    DialogButtons::enterPresses(this, nullptr);
    if (const QSharedPointer<ClientChannel> channel = m_appData->channel()) {
        connect(channel.data(), &ClientChannel::onStreamsStarted, this,
                &ScopeRecorderDialog::onStreamsStarted);
        connect(channel.data(), &ClientChannel::onStreamsStopped, this,
                &ScopeRecorderDialog::onStreamsStopped);
        // The channel may have announced its streams before this dialog could listen, so the start
        // is run by hand. It comes after the widgets are built because it fills them.
        if (channel->isConnected())
            onStreamsStarted();
    }

    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    const QByteArray geometry = settings.value(QLatin1String(GeometryKey)).toByteArray();
    // Nothing is saved before the first run ends; the size set by resize() then stands.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

// Child widgets are destroyed only after this body, so the table and proxy are still alive while
// the model is deleted. That is why the proxy is detached first.
ScopeRecorderDialog::~ScopeRecorderDialog()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Client"));
    settings.setValue(QLatin1String(GeometryKey), saveGeometry());
    // The view and proxy let go of the model first.
    m_proxy->setSourceModel(nullptr);
    delete m_model;
}

// Tries the name, then the id. Results of "." and ".." are passed over because they stand for
// folders: a name that cleans to ".." gives way to the id, and if that cleans to nothing the stem
// is "snapshot".
QString ScopeRecorderDialog::fileStem(const QString &id, const QString &name)
{
    for (const QString &candidate : {name, id}) {
        const QString cleaned = DownloadPaths::cleanName(candidate);
        if (!cleaned.isEmpty() && cleaned != QLatin1String(".") && cleaned != QLatin1String(".."))
            return cleaned;
    }
    return QStringLiteral("snapshot");
}

// Runs at each start of the streams, and from the constructor if they already run. Without the
// service it leaves m_live as it is and reads nothing.
void ScopeRecorderDialog::onStreamsStarted()
{
    const auto recorder = service(m_appData);
    if (!recorder)
        return;
    // Set before updateControls() below, since mayUse() refuses the settings and switches while it
    // is false.
    m_live = true;
    // Opened before the connections are made and closed again in onStreamsStopped(). Both signals
    // lead to updateControls(), which reads the state afresh. Connecting ahead of the reads leaves
    // no gap in which news would go unheard.
    m_events.open();
    m_events.connect(recorder.data(), &ScopeRecorderClientService::onRunningChanged, this,
                     &ScopeRecorderDialog::updateControls);
    m_events.connect(recorder.data(), &ScopeRecorderClientService::onTriggerReadyChanged, this,
                     &ScopeRecorderDialog::updateControls);

    // A value is shown only when its read succeeded; the others stay unread.
    QVector<QString> names;
    const Core::Status namesRead = recorder->getChannels(names);
    int activeId = -1;
    QString activeName;
    // A Core::Status tests true on failure. If the names could not be read there is no item to
    // select, so the active channel is not asked for and the box is recorded with the names'
    // error.
    const Core::Status activeRead =
        namesRead ? namesRead : recorder->getActiveChannel(activeId, activeName);
    int preTrigger = 0;
    const bool preRead = m_state->read(m_preTrigger, preTrigger,
                                       [&](int &v) { return recorder->getPreTriggerTime(v); });
    int postTrigger = 0;
    const bool postRead = m_state->read(m_postTrigger, postTrigger,
                                        [&](int &v) { return recorder->getPostTriggerTime(v); });

    if (!namesRead) {
        // Held to the end of the block, so that emptying and refilling the box does not count as
        // an edit by the operator. The pick has to be taken before clear() removes it.
        const FormState::Loading loading(*m_state);
        // The operator's pick stays while the controller still lists it.
        const QVariant picked = m_state->isChanged(m_channel) ? m_channel->currentData() : QVariant();
        m_channel->clear();
        // The position in the list is the channel number that onEnable() sends: with two names the
        // items carry 0 and 1, and picking the second sends 1.
        for (int i = 0; i < names.size(); ++i)
            m_channel->addItem(names.at(i), i);
        // If the picked channel is gone, say 3 when only 0 to 2 are listed, findData() gives -1
        // and the box is left without a selection at this point.
        if (picked.isValid())
            m_channel->setCurrentIndex(m_channel->findData(picked));
    }
    m_state->recordAndLoad(m_channel, activeRead, activeId);
    // Loaded only after a successful read; otherwise the initial 0 would appear as if the
    // controller had reported it.
    if (preRead)
        m_state->load(m_preTrigger, preTrigger);
    if (postRead)
        m_state->load(m_postTrigger, postTrigger);

    updateControls();
    // Enabled whatever is selected. With no row selected, downloadSnapshots() returns at once and
    // deleteSnapshots() sends nothing.
    m_download->setEnabled(true);
    m_delete->setEnabled(true);
}

void ScopeRecorderDialog::onStreamsStopped()
{
    m_live = false;
    m_events.close();
    // Only the switches are marked here. The channel and the times keep their contents, so changes
    // not yet sent are still there at the next start.
    m_state->record({m_recorder, m_trigger}, FormState::notConnected());
    m_download->setEnabled(false);
    m_delete->setEnabled(false);
}

// With the recorder known to be running but not ready, only its own switch is usable; once ready,
// the trigger is too. With it stopped, the settings open up and the trigger closes. The loaded
// values are used, not the buttons' checked state, which a click changes before the controller has
// answered.
bool ScopeRecorderDialog::mayUse(const QWidget *control) const
{
    if (control == m_table)
        return true; // while its list was read
    if (!m_live || m_state->isUnread(m_recorder))
        return false;
    if (control == m_recorder)
        return true;
    // The switches hold the recorder's state as last read: the trigger is
    // on while it runs and is ready.
    if (control == m_trigger)
        return m_state->loaded(m_trigger).toBool();
    return !m_state->loaded(m_recorder).toBool(); // the settings
}

// While the recorder's state is unknown it may or may not run, so neither its
// settings nor arming nor triggering is offered, and they say why.
void ScopeRecorderDialog::updateControls()
{
    bool running = false;
    bool ready = false;
    QString unknown;
    if (const auto recorder = service(m_appData)) {
        const Core::Status runningRead = recorder->isRunning(running);
        // The two reads fail differently. Without the running state everything is unknown; if only
        // the ready state cannot be read, the recorder stays usable and the trigger merely counts
        // as not ready.
        if (runningRead)
            unknown = ErrorDialog::statusText(runningRead);
        else if (recorder->isTriggerReady(ready))
            ready = false;
    }
    if (unknown.isEmpty()) {
        m_state->load(m_recorder, running);
        // Ready alone is not enough: ready but not running loads false, which keeps the trigger
        // disabled.
        m_state->load(m_trigger, running && ready);
    } else {
        // Neither enabled nor disabled, rather than what it was.
        m_state->record({m_recorder, m_trigger}, Core::Status(ErrorUnknown, unknown));
    }
    // Escaped so that a "<" in the error text is not taken for markup. After a good read the note
    // is empty and replaces the one left by a failure.
    const QString note =
        unknown.isEmpty() ? QString() : QStringLiteral("Recorder state unknown: %1").arg(unknown.toHtmlEscaped());
    for (QWidget *control : std::initializer_list<QWidget *>{m_channel, m_preTrigger, m_postTrigger,
                                                              m_recorder, m_trigger})
        m_state->setNote(control, note);
    // Last, once the values that mayUse() consults are loaded.
    m_state->update();
}

void ScopeRecorderDialog::onEnable()
{
    const auto recorder = service(m_appData);
    if (!recorder) {
        updateControls();
        return;
    }
    // The click has already toggled the switch, so this is the state the operator asks for, not
    // the one the recorder is in.
    const bool arm = m_recorder->isChecked();
    // A command, not an edit.
    m_state->clearChanges({m_recorder, m_trigger});
    // Handed to the report for the start and stop commands, and called directly when an earlier
    // step of arming was refused.
    const auto putBack = [this] {
        m_state->revert(m_recorder);
        m_state->update();
    };
    CommandReport report(m_appData,
                         arm ? QStringLiteral("enable the recorder") : QStringLiteral("disable the recorder"),
                         this);
    if (arm) {
        namespace Proto = Norvastile::Proto::ScopeRecorder;
        // Only what was read is sent and saved; a refusal stops the arming.
        QVector<Proto::ConfigItem> items;
        // Turns false at the first refusal and blocks every later step. If the pre-trigger time is
        // refused, the post-trigger time is not sent, nothing is saved and the recorder is not
        // started; a channel already set is not undone here.
        bool sent = true;
        if (!m_state->isUnread(m_channel) && m_channel->currentIndex() >= 0) {
            sent = report.add(QStringLiteral("Channel -"),
                              recorder->setActiveChannel(m_channel->currentData().toInt()));
            items.append(Proto::CI_ActiveChannel);
        }
        // An optional, so that a time of 0 seconds still tests true and is sent, while a box
        // without a value is skipped.
        const std::optional<qint64> preTrigger = m_state->value(m_preTrigger);
        if (sent && preTrigger) {
            sent = report.add(QStringLiteral("Pre-trigger Time -"), recorder->setPreTriggerTime(*preTrigger));
            items.append(Proto::CI_PreTriggerTime);
        }
        const std::optional<qint64> postTrigger = m_state->value(m_postTrigger);
        if (sent && postTrigger) {
            sent = report.add(QStringLiteral("Post-trigger Time -"), recorder->setPostTriggerTime(*postTrigger));
            items.append(Proto::CI_PostTriggerTime);
        }
        // With all three settings unread there is nothing to save; sent is still true, and the
        // recorder is started without any setting being sent.
        if (sent && !items.isEmpty()) {
            sent = report.add(QStringLiteral("Save configuration failed with error:"),
                              recorder->saveConfiguration(items));
            // Sent and saved: the controller's now.
            if (sent)
                m_state->clearChanges({m_channel, m_preTrigger, m_postTrigger});
        }
        if (sent)
            report.add(QStringLiteral("Start -"), recorder->startRecorder(), putBack);
        else
            putBack();
    } else {
        report.add(QStringLiteral("Stop -"), recorder->stopRecorder(), putBack);
    }
    // Done: the switches show the recorder as it now is. Refused: put back as
    // last read, and reported.
    if (!report.failed())
        updateControls();
    report.finish();
}

void ScopeRecorderDialog::onTrigger()
{
    const auto recorder = service(m_appData);
    if (!recorder) {
        updateControls();
        return;
    }
    m_state->clearChanges({m_recorder, m_trigger});
    CommandReport report(m_appData, QStringLiteral("trigger the recorder"), this);
    // On success the method returns from inside this block without finishing the report; only a
    // refusal reaches finish() below.
    if (report.add(QStringLiteral("Trigger -"), recorder->trigger(), [this] {
            m_state->revert(m_trigger);
            m_state->update();
        })) {
        // Off until the next running or trigger-ready news.
        m_state->load(m_trigger, false);
        // Disables the trigger, because mayUse() goes by the value just loaded. updateControls()
        // loads it anew when a signal comes.
        m_state->update();
        return;
    }
    report.finish();
}

void ScopeRecorderDialog::onSelectionChanged()
{
    const bool selected = !m_table->selectionModel()->selectedRows().isEmpty();
    m_download->setEnabled(selected);
    m_delete->setEnabled(selected);
}

void ScopeRecorderDialog::downloadSnapshots()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty() || !service(m_appData))
        return;

    QVector<DownloadDialog::File> files;
    for (const QModelIndex &row : rows) {
        // The selection holds rows in sorted order. The first row shown may be the sixth in the
        // model, so reading the model without this mapping would fetch another snapshot.
        const int source = m_proxy->mapToSource(row).row();
        const QString id = m_model->data(m_model->index(source, IdColumn)).toString();
        const QString name = m_model->data(m_model->index(source, NameColumn)).toString();
        files.append({id, fileStem(id, name)});
    }

    const QSharedPointer<AppSettings> settings = m_appData->settings();
    const QString folder = DownloadDialog::downloadFiles(
        m_appData, this, settings->snapshotsDir(), files, QStringLiteral(".cdf"),
        [this](const QString &id, const QString &path) {
            return new SnapshotDownloadTask(m_appData, id, path);
        });
    // An empty result leaves the remembered folder unchanged.
    if (!folder.isEmpty())
        settings->setSnapshotsDir(folder);
}

void ScopeRecorderDialog::deleteSnapshots()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const auto recorder = service(m_appData);
    if (!recorder)
        return;
    // Ids and names are copied before the first deletion, since the row indexes may no longer fit
    // once the model starts losing rows.
    QVector<QPair<QString, QString>> snapshots; // id, name
    for (const QModelIndex &row : rows) {
        const int source = m_proxy->mapToSource(row).row();
        snapshots.append({m_model->data(m_model->index(source, IdColumn)).toString(),
                          m_model->data(m_model->index(source, NameColumn)).toString()});
    }
    // The rows go when the controller's deletion events come in; each
    // snapshot refused is one line of one report.
    CommandReport report(m_appData, QStringLiteral("delete snapshots"), this);
    // A refusal does not end the loop: if the second of three is refused, the third is still sent.
    // The name is escaped so that markup characters in it are shown as they are.
    for (const auto &[id, name] : qAsConst(snapshots))
        report.add(QStringLiteral("%1 -").arg(name.toHtmlEscaped()), recorder->deleteSnapshot(id));
    report.finish();
}

} // namespace Veltrane
