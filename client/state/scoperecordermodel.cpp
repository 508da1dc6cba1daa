#include "state/scoperecordermodel.h"

#include "services/scoperecorderclientservice.h"
#include "state/modelsupport.h"

#include <QDateTime>
#include <QVector>

namespace Veltrane {

namespace Recorder = Norvastile::Proto::ScopeRecorder;
using Snapshot = Recorder::GetSnapshotsReply;

namespace {

const char *const Headers[] = {"Id", "Date & Time", "Name", "Description", "Size", "Status"};

QString statusText(int status)
{
    switch (status) {
    case Snapshot::SS_Recording:
        return QStringLiteral("Recording");
    case Snapshot::SS_Finished:
        return QStringLiteral("Finished");
    default:
        return QStringLiteral("Unknown");
    }
}

} // namespace

class ScopeRecorderModelPrivate
{
public:
    // The first row with the snapshot's id, or -1.
    int find(const Snapshot &snapshot) const
    {
        for (int row = 0; row < rows.size(); ++row) {
            if (rows[row].id() == snapshot.id())
                return row;
        }
        return -1;
    }

    AppData *appData = nullptr;
    QVector<Snapshot> rows;
    ServiceConnections connections;
};

ScopeRecorderModel::ScopeRecorderModel(AppData *appData, QObject *parent)
    : QAbstractListModel(parent), d_ptr(new ScopeRecorderModelPrivate)
{
    Q_D(ScopeRecorderModel);
    d->appData = appData;
    followStreams(appData, this);
    // Made while a controller is connected: follow it from now on.
    if (appData && appData->channel() && appData->channel()->isConnected())
        onStreamsStarted();
}

ScopeRecorderModel::~ScopeRecorderModel() = default;

int ScopeRecorderModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no row has children.
    return parent.isValid() ? 0 : d_func()->rows.size();
}

int ScopeRecorderModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant ScopeRecorderModel::data(const QModelIndex &index, int role) const
{
    Q_D(const ScopeRecorderModel);
    if (index.row() < 0 || index.row() >= d->rows.size())
        return QVariant();
    const Snapshot &row = d->rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return QString::fromStdString(row.id());
        case 1:
            return QDateTime::fromMSecsSinceEpoch(row.datetime());
        case 2:
            return QString::fromStdString(row.name());
        case 3:
            return QString::fromStdString(row.description());
        case 4:
            return fileSizeText(row.size());
        case 5:
            return statusText(row.status());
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
    Q_D(const ScopeRecorderModel);
    // Snapshots still recording, or of unknown state, cannot be used.
    if (!index.isValid() || index.row() >= d->rows.size()
        || d->rows[index.row()].status() != Snapshot::SS_Finished)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void ScopeRecorderModel::clear()
{
    Q_D(ScopeRecorderModel);
    if (d->rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, d->rows.size() - 1);
    d->rows.clear();
    endRemoveRows();
}

void ScopeRecorderModel::load()
{
    Q_D(ScopeRecorderModel);
    const auto service = findService<ScopeRecorderClientService>(d->appData);
    if (!service)
        return;
    clear();
    // A failed read gives what was read before it; nothing is reported.
    QVector<Snapshot> snapshots;
    service->getSnapshots(snapshots);
    if (snapshots.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, snapshots.size() - 1);
    d->rows = snapshots;
    endInsertRows();
}

void ScopeRecorderModel::onStreamsStarted()
{
    Q_D(ScopeRecorderModel);
    if (const auto service = findService<ScopeRecorderClientService>(d->appData)) {
        d->connections.disconnectAll();
        ScopeRecorderClientService *s = service.data();
        d->connections
            << connect(s, &ScopeRecorderClientService::onSnapshotCreated, this,
                       &ScopeRecorderModel::onSnapshotCreated, Qt::QueuedConnection)
            << connect(s, &ScopeRecorderClientService::onSnapshotFinished, this,
                       &ScopeRecorderModel::onSnapshotFinished, Qt::QueuedConnection)
            << connect(s, &ScopeRecorderClientService::onSnapshotDeleted, this,
                       &ScopeRecorderModel::onSnapshotDeleted, Qt::QueuedConnection);
    }
    load();
}

void ScopeRecorderModel::onStreamsStopped()
{
    Q_D(ScopeRecorderModel);
    // The rows stay.
    d->connections.disconnectAll();
}

void ScopeRecorderModel::onSnapshotCreated(const Snapshot &snapshot)
{
    Q_D(ScopeRecorderModel);
    // No check for a row with the same id.
    const int row = d->rows.size();
    beginInsertRows(QModelIndex(), row, row);
    d->rows.append(snapshot);
    endInsertRows();
}

void ScopeRecorderModel::onSnapshotFinished(const Snapshot &snapshot)
{
    Q_D(ScopeRecorderModel);
    const int row = d->find(snapshot);
    if (row < 0)
        return;
    d->rows[row] = snapshot;
    emit dataChanged(index(row, 0), index(row, 5));
}

void ScopeRecorderModel::onSnapshotDeleted(const Snapshot &snapshot)
{
    Q_D(ScopeRecorderModel);
    const int row = d->find(snapshot);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    d->rows.remove(row);
    endRemoveRows();
}

} // namespace Veltrane
