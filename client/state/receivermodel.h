#pragma once

#include "state/rowlistmodel.h"

#include "nv-receiver.pb.h"

#include <QScopedPointer>
#include <QString>

namespace Veltrane {

class AppData;
class ReceiverModelPrivate;

// The controller's configured receivers, one row each (Id, Name, Address),
// loaded with one list call and kept current by the receiver events.
// Read-only. GUI thread only.
class ReceiverModel : public RowListModel<Norvastile::Proto::Receiver::GetReceiversReply>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ReceiverModel)

public:
    // appData is not owned and must outlive the model.
    explicit ReceiverModel(AppData *appData, QObject *parent = nullptr);
    ~ReceiverModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The row's receiver; an empty one for a row out of range.
    Norvastile::Proto::Receiver::GetReceiversReply receiver(int row) const;

public slots:
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onDetectedReceiverAdded(QString ip, QString model, QString alias);
    void onDetectedReceiverRemoved(QString ip);
    void onReceiverAdded(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);
    void onReceiverUpdated(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);
    void onReceiverRemoved(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);

private:
    QScopedPointer<ReceiverModelPrivate> d_ptr;
};

} // namespace Veltrane
