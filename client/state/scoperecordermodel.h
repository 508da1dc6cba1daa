#pragma once

#include "state/rowlistmodel.h"

#include "nv-scoperecorder.pb.h"

#include <QScopedPointer>

namespace Veltrane {

class AppData;
class ScopeRecorderModelPrivate;

// The scope recorder's snapshots, one row each (Id, Date & Time, Name,
// Description, Size, Status), loaded whenever the streams start and kept
// current by the snapshot events. Only finished snapshots can be selected.
// Read-only. Created by the window that shows it; GUI thread only.
class ScopeRecorderModel
    : public RowListModel<Norvastile::Proto::ScopeRecorder::GetSnapshotsReply>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ScopeRecorderModel)

public:
    // appData is not owned and must outlive the model. Loads at once when
    // the channel is connected.
    explicit ScopeRecorderModel(AppData *appData, QObject *parent = nullptr);
    ~ScopeRecorderModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

public slots:
    void clear();
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onSnapshotCreated(const Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply &snapshot);
    void onSnapshotFinished(const Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply &snapshot);
    void onSnapshotDeleted(const Veltrane::Norvastile::Proto::ScopeRecorder::GetSnapshotsReply &snapshot);

private:
    QScopedPointer<ScopeRecorderModelPrivate> d_ptr;
};

} // namespace Veltrane
