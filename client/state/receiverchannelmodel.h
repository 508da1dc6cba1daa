#pragma once

#include "state/rowlistmodel.h"

#include "nv-receiver.pb.h"

#include <QScopedPointer>
#include <QString>

namespace Veltrane {

class AppData;
class ReceiverChannelModelPrivate;

// The controller's channel map, one row per tracking channel: the channel
// (shown from 1), the receiver that feeds it and that receiver's channel.
// Editing column 1 (receiver id) or 2 (receiver channel) sends the new mapping
// to the controller at once; the row changes when the controller announces it,
// a refusal is signalled. GUI thread only.
class ReceiverChannelModel
    : public RowListModel<Norvastile::Proto::Receiver::GetChannelMappingReply>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ReceiverChannelModel)

public:
    // appData is not owned and must outlive the model.
    explicit ReceiverChannelModel(AppData *appData, QObject *parent = nullptr);
    ~ReceiverChannelModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Asks the controller for the new mapping; false, and mappingRefused,
    // when it does not take it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text of a receiver channel value: "Channel 1", "Channel 2",
    // "Combiner", "None" (255) or "Unknown".
    static QString receiverChannelText(int receiverChannel);

signals:
    // The controller refused a mapping of tracking channel (0-based) asked
    // for by setData.
    void mappingRefused(int channel, const Veltrane::Core::Status &status);

public slots:
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onChannelMapChanged(const Veltrane::Norvastile::Proto::Receiver::GetChannelMappingReply &map);
    void onReceiverAdded(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);
    void onReceiverUpdated(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);
    void onReceiverRemoved(const Veltrane::Norvastile::Proto::Receiver::GetReceiversReply &rcvr);

private:
    void namesChanged();

    QScopedPointer<ReceiverChannelModelPrivate> d_ptr;
};

} // namespace Veltrane
