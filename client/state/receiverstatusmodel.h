#pragma once

#include "state/rowlistmodel.h"

#include "nv-receiver.pb.h"

#include <QScopedPointer>

namespace Veltrane {

class AppData;
class ReceiverStatusModelPrivate;

// The tracking receivers' live status, one row per receiver id holding its
// latest message, in order of first arrival: identity texts, then frequency,
// RSSI and DQM of channel 1, channel 2 and the combiner. Fed only by the
// receiver status stream; rows are never removed. Read-only; GUI thread only.
class ReceiverStatusModel : public RowListModel<Norvastile::Proto::Receiver::Status>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ReceiverStatusModel)

public:
    // appData is not owned and must outlive the model.
    explicit ReceiverStatusModel(AppData *appData, QObject *parent = nullptr);
    ~ReceiverStatusModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public slots:
    // Nothing to load: the rows come from the status stream alone.
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onStatusReady(const Veltrane::Norvastile::Proto::Receiver::Status &status);

private:
    QScopedPointer<ReceiverStatusModelPrivate> d_ptr;
};

} // namespace Veltrane
