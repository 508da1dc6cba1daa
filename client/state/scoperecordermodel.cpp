/*
 * Lists the snapshots of the scope recorder service and keeps the list in step with its events.
 * onStreamsStarted connects the created, finished and deleted events and then calls load, which
 * replaces the rows with a fresh read. After that a created snapshot is appended, a finished one
 * replaces the row with its id, and a deleted one takes its row away. Stopping the streams closes
 * the event gate and leaves the rows for display.
 */
#include "state/scoperecordermodel.h"

#include "services/scoperecorderclientservice.h"
#include "state/loglistmodel.h"
#include "state/modelsupport.h"

#include <QDateTime>
#include <QVector>

namespace Veltrane {

namespace Recorder = Norvastile::Proto::ScopeRecorder;
using Snapshot = Recorder::GetSnapshotsReply;

namespace {

// data answers columns 0 to 5 in this order, and the constructor passes the same count of 6 to
// RowListModel; a new column needs all three changed.
const char *const Headers[] = {"Id", "Date & Time", "Name", "Description", "Size", "Status"};

QString statusText(int status)
{
    switch (status) {
    case Snapshot::SS_Recording:
        return QStringLiteral("Recording");
    case Snapshot::SS_Finished:
        return QStringLiteral("Finished");
    // Also reached by a number that the enum does not name, since the parameter is a plain int.
    default:
        return QStringLiteral("Unknown");
    }
}

// Matches the rows of the snapshot's id.
auto sameId(const Snapshot &snapshot)
{
    // Holds a reference, so the predicate must not outlive the snapshot; the callers below use it
    // within one findRow call.
    return [&snapshot](const Snapshot &row) { return row.id() == snapshot.id(); };
}

} // namespace

class ScopeRecorderModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
};

ScopeRecorderModel::ScopeRecorderModel(AppData *appData, QObject *parent)
    : RowListModel(6, parent), d_ptr(new ScopeRecorderModelPrivate)
{
    Q_D(ScopeRecorderModel);
    // Set before the calls below, because onStreamsStarted looks up the service through it.
    d->appData = appData;
    followStreams(appData, this);
    // Made while a controller is connected: follow it from now on.
    if (appData && appData->channel() && appData->channel()->isConnected())
        onStreamsStarted();
}

ScopeRecorderModel::~ScopeRecorderModel() = default;

QVariant ScopeRecorderModel::data(const QModelIndex &index, int role) const
{
    const Snapshot *row = rowOf(index);
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return QString::fromStdString(row->id());
        case 1:
            // The field counts milliseconds since the start of 1970 in UTC; the QDateTime made
            // from it is in local time.
            return QDateTime::fromMSecsSinceEpoch(row->datetime());
        case 2:
            return QString::fromStdString(row->name());
        case 3:
            return QString::fromStdString(row->description());
        case 4:
            return LogListModel::sizeText(row->size());
        case 5:
            return statusText(row->status());
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return AlignLeftVCenter;
    default:
        return QVariant();
    }
}

QVariant ScopeRecorderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return horizontalHeader(Headers, section, orientation, role);
}

Qt::ItemFlags ScopeRecorderModel::flags(const QModelIndex &index) const
{
    // Snapshots still recording, or of unknown state, cannot be used.
    const Snapshot *row = rowOf(index);
    if (!row || row->status() != Snapshot::SS_Finished)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void ScopeRecorderModel::clear()
{
    clearRows();
}

void ScopeRecorderModel::load()
{
    Q_D(ScopeRecorderModel);
    // Without the service the old rows and their read status stay as they are.
    const auto service = findService<ScopeRecorderClientService>(d->appData);
    if (!service)
        return;
    clear();
    // A failed read gives what was read before it; the failure is the list's.
    QVector<Snapshot> snapshots;
    const Core::Status read = service->getSnapshots(snapshots);
    appendRows(std::move(snapshots));
    // Set after a good read as well, so that the failure of an earlier load does not linger.
    setReadStatus(read);
}

void ScopeRecorderModel::onStreamsStarted()
{
    Q_D(ScopeRecorderModel);
    if (const auto service = findService<ScopeRecorderClientService>(d->appData)) {
        // The events are connected before load reads the list; the other way round, a change
        // between the read and the connection would be lost.
        d->events.open();
        ScopeRecorderClientService *s = service.data();
        d->events.connect(s, &ScopeRecorderClientService::onSnapshotCreated, this,
                          &ScopeRecorderModel::onSnapshotCreated);
        d->events.connect(s, &ScopeRecorderClientService::onSnapshotFinished, this,
                          &ScopeRecorderModel::onSnapshotFinished);
        d->events.connect(s, &ScopeRecorderClientService::onSnapshotDeleted, this,
                          &ScopeRecorderModel::onSnapshotDeleted);
    }
    // Runs even if the service was not found, and then returns without touching the rows.
    load();
}

void ScopeRecorderModel::onStreamsStopped()
{
    Q_D(ScopeRecorderModel);
    // The rows stay.
    d->events.close();
}

void ScopeRecorderModel::onSnapshotCreated(const Snapshot &snapshot)
{
    // No check for a row with the same id.
    appendRow(snapshot);
}

void ScopeRecorderModel::onSnapshotFinished(const Snapshot &snapshot)
{
    // A snapshot whose id is not listed is passed over, not appended. For a listed one the new
    // status is what makes flags turn the row selectable.
    const int row = findRow(sameId(snapshot));
    if (row >= 0)
        replaceRow(row, snapshot);
}

void ScopeRecorderModel::onSnapshotDeleted(const Snapshot &snapshot)
{
    // findRow gives -1 when no row matches, so the deletion of an unlisted snapshot changes
    // nothing.
    const int row = findRow(sameId(snapshot));
    if (row >= 0)
        removeRowAt(row);
}

} // namespace Veltrane
