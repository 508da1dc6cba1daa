/*
 * Shows and edits which receiver feeds each tracking channel. Rows hold the mappings as received,
 * while the receiver texts sit in a separate map and are joined by receiver id whenever a cell is
 * read. load fills both through the receiver service; after a stream start, service events change
 * single entries until the stop closes the gate. An edit travels the other way: setData sends a
 * request and leaves the row alone until the mapping event returns.
 */
#include "state/receiverchannelmodel.h"

#include "services/receiverclientservice.h"
#include "state/modelsupport.h"

#include <QMap>
#include <QVector>

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

namespace {

// Indexed by section: order and count must match the cases in data and the 3 columns given to the
// base.
const char *const Headers[] = {"Tracking Channel", "Receiver Name", "Receiver Channel"};

QString nameText(const Receiver::GetReceiversReply &rcvr)
{
    // One arg call with both texts replaces in a single pass, so a name that contains "%2" is not
    // filled in with the address.
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(rcvr.name()),
                                         QString::fromStdString(rcvr.ip()));
}

} // namespace

class ReceiverChannelModelPrivate
{
public:
    AppData *appData = nullptr;
    // Receiver id to "name (address)"; only ever changed one entry at a time.
    QMap<QString, QString> names;
    StreamGate events;
};

ReceiverChannelModel::ReceiverChannelModel(AppData *appData, QObject *parent)
    : RowListModel(3, parent), d_ptr(new ReceiverChannelModelPrivate)
{
    Q_D(ReceiverChannelModel);
    d->appData = appData;
    // Without a channel nothing is connected, and the model changes just through direct calls.
    followStreams(appData, this);
}

ReceiverChannelModel::~ReceiverChannelModel() = default;

// Takes a plain int, so a value outside the enumeration is accepted and reads "Unknown".
QString ReceiverChannelModel::receiverChannelText(int receiverChannel)
{
    switch (receiverChannel) {
    case Receiver::Channel1:
        return QStringLiteral("Channel 1");
    case Receiver::Channel2:
        return QStringLiteral("Channel 2");
    case Receiver::Combiner:
        return QStringLiteral("Combiner");
    case Receiver::None:
        return QStringLiteral("None");
    default:
        return QStringLiteral("Unknown");
    }
}

QVariant ReceiverChannelModel::data(const QModelIndex &index, int role) const
{
    Q_D(const ReceiverChannelModel);
    const Receiver::GetChannelMappingReply *row = rowOf(index);
    if (!row)
        return QVariant();
    switch (role) {
    // The edit role gives the same texts as the display role, whereas setData expects a receiver
    // id or a channel number; an editor has to supply those itself.
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // An empty or unknown receiver id shows as no receiver at all.
        const auto name = d->names.constFind(QString::fromStdString(row->receiverid()));
        // name may be the end iterator, so it is dereferenced just where named holds.
        const bool named = !row->receiverid().empty() && name != d->names.constEnd();
        switch (index.column()) {
        case 0:
            return row->channel() + 1;
        case 1:
            return named ? *name : QStringLiteral("None");
        case 2:
            return named ? receiverChannelText(row->receiverchannel()) : QStringLiteral("None");
        default:
            return QVariant();
        }
    }
    case Qt::TextAlignmentRole:
        return AlignLeftVCenter;
    default:
        return QVariant();
    }
}

// A request carries the full mapping, so the column not edited is filled from the current row.
// True means that the request was taken, not that the row has changed.
bool ReceiverChannelModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    Q_D(ReceiverChannelModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    const Receiver::GetChannelMappingReply *mapping = rowOf(index);
    if (!service || !mapping)
        return false;
    // The controller's mapping event updates the row; a refusal is told to
    // the view's owner.
    Core::Status status;
    switch (index.column()) {
    case 1:
        status = service->setChannelMapping(mapping->channel(), value.toString(), mapping->receiverchannel());
        break;
    case 2:
        status = service->setChannelMapping(mapping->channel(), QString::fromStdString(mapping->receiverid()),
                                            static_cast<Receiver::Channel>(value.toInt()));
        break;
    default:
        return false;
    }
    if (status)
        emit mappingRefused(mapping->channel(), status);
    return !status;
}

QVariant ReceiverChannelModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return horizontalHeader(Headers, section, orientation, role);
}

Qt::ItemFlags ReceiverChannelModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() == 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

void ReceiverChannelModel::load()
{
    Q_D(ReceiverChannelModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    // Cleared after the service check, so a call without the service keeps the old rows; cleared
    // ahead of the reads, so a failed one leaves no rows of an earlier load.
    clearRows();
    // The names stay: a known id keeps its text until an event changes it.
    QVector<Receiver::GetReceiversReply> receivers;
    // Names first: the rows then find their texts as soon as they are announced, and namesChanged,
    // run for each new name, finds no rows and emits nothing.
    const Core::Status namesRead = service->getReceivers(receivers);
    for (const Receiver::GetReceiversReply &rcvr : qAsConst(receivers))
        onReceiverAdded(rcvr);

    // What arrived before a failure is kept; the failure is the list's. So
    // is one of the names: a receiver not read would show as "None".
    QVector<Receiver::GetChannelMappingReply> mappings;
    const Core::Status read = service->getAllChannelMappings(mappings);
    appendRows(std::move(mappings));
    // Last, because a new outcome resets the model and makes the views look again, by then at the
    // final rows. If both reads fail, the names' failure is the one recorded.
    setReadStatus(namesRead ? namesRead : read);
}

void ReceiverChannelModel::onStreamsStarted()
{
    Q_D(ReceiverChannelModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    d->events.open();
    ReceiverClientService *s = service.data();
    d->events.connect(s, &ReceiverClientService::channelMapChanged, this,
                      &ReceiverChannelModel::onChannelMapChanged);
    d->events.connect(s, &ReceiverClientService::receiverAdded, this,
                      &ReceiverChannelModel::onReceiverAdded);
    d->events.connect(s, &ReceiverClientService::receiverUpdated, this,
                      &ReceiverChannelModel::onReceiverUpdated);
    d->events.connect(s, &ReceiverClientService::receiverRemoved, this,
                      &ReceiverChannelModel::onReceiverRemoved);
}

void ReceiverChannelModel::onStreamsStopped()
{
    Q_D(ReceiverChannelModel);
    // Rows and names stay until the next load.
    d->events.close();
}

void ReceiverChannelModel::onChannelMapChanged(const Receiver::GetChannelMappingReply &map)
{
    // A mapping for a channel without a row is not added.
    const int row = findRow([&map](const Receiver::GetChannelMappingReply &mapping) {
        // Compared by tracking channel, since several rows may name the same receiver.
        return mapping.channel() == map.channel();
    });
    if (row >= 0)
        replaceRow(row, map);
}

void ReceiverChannelModel::namesChanged()
{
    // Every row's name and receiver channel may read differently now.
    const int rows = rowCount();
    // Column 0 does not depend on the names. With 4 rows the range runs from (0, 1) to (3, 2);
    // with none, rows - 1 would name no row.
    if (rows > 0)
        emit dataChanged(index(0, 1), index(rows - 1, 2));
}

void ReceiverChannelModel::onReceiverAdded(const Receiver::GetReceiversReply &rcvr)
{
    Q_D(ReceiverChannelModel);
    const QString id = QString::fromStdString(rcvr.id());
    if (d->names.contains(id))
        return;
    d->names.insert(id, nameText(rcvr));
    namesChanged();
}

void ReceiverChannelModel::onReceiverUpdated(const Receiver::GetReceiversReply &rcvr)
{
    Q_D(ReceiverChannelModel);
    const auto name = d->names.find(QString::fromStdString(rcvr.id()));
    // An update for an id not in the map is dropped, not taken as an addition.
    if (name == d->names.end())
        return;
    *name = nameText(rcvr);
    namesChanged();
}

void ReceiverChannelModel::onReceiverRemoved(const Receiver::GetReceiversReply &rcvr)
{
    Q_D(ReceiverChannelModel);
    // The rows keep their mappings; those to this receiver now show "None".
    if (d->names.remove(QString::fromStdString(rcvr.id())) > 0)
        namesChanged();
}

} // namespace Veltrane
