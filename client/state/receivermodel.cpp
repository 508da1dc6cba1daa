/*
 * Lists the configured receivers as a three-column table. load replaces the rows with one read
 * from the receiver service, and between stream start and stop the add, update and remove events
 * edit single rows. Events and load share the rows, so each of these events first looks for its
 * receiver id.
 */
#include "state/receivermodel.h"

#include "services/receiverclientservice.h"
#include "state/modelsupport.h"

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

namespace {

const char *const Headers[] = {"Id", "Name", "Address"};

// Matches the rows of the receiver's id.
auto sameId(const Receiver::GetReceiversReply &rcvr)
{
    // Keeps a reference to rcvr, so the predicate must not outlive it; the callers hand it
    // straight to findRow.
    return [&rcvr](const Receiver::GetReceiversReply &row) { return row.id() == rcvr.id(); };
}

} // namespace

class ReceiverModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
};

ReceiverModel::ReceiverModel(AppData *appData, QObject *parent)
    : RowListModel(3, parent), d_ptr(new ReceiverModelPrivate)
{
    Q_D(ReceiverModel);
    d->appData = appData;
    followStreams(appData, this);
}

// Defaulted here, where the private class is complete, because QScopedPointer deletes it.
ReceiverModel::~ReceiverModel() = default;

QVariant ReceiverModel::data(const QModelIndex &index, int role) const
{
    const Receiver::GetReceiversReply *row = rowOf(index);
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0:
            return QString::fromStdString(row->id());
        case 1:
            return QString::fromStdString(row->name());
        case 2:
            return QString::fromStdString(row->ip());
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return AlignLeftVCenter;
    default:
        return QVariant();
    }
}

// Refuses every edit: the rows change through load and the events.
bool ReceiverModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

QVariant ReceiverModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return horizontalHeader(Headers, section, orientation, role);
}

Receiver::GetReceiversReply ReceiverModel::receiver(int row) const
{
    return rowAt(row);
}

void ReceiverModel::load()
{
    Q_D(ReceiverModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    // Without the service the old rows stay; with it they go before the read, so a failed read
    // cannot pass old rows off as new.
    clearRows();
    // What arrived before a failure is kept; the failure is the list's.
    QVector<Receiver::GetReceiversReply> receivers;
    const Core::Status read = service->getReceivers(receivers);
    appendRows(std::move(receivers));
    // After the rows, since a new outcome resets the model and its views then read the final list.
    setReadStatus(read);
}

void ReceiverModel::onStreamsStarted()
{
    Q_D(ReceiverModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    d->events.open();
    ReceiverClientService *s = service.data();
    d->events.connect(s, &ReceiverClientService::detectedReceiverAdded, this,
                      &ReceiverModel::onDetectedReceiverAdded);
    d->events.connect(s, &ReceiverClientService::detectedReceiverRemoved, this,
                      &ReceiverModel::onDetectedReceiverRemoved);
    d->events.connect(s, &ReceiverClientService::receiverAdded, this,
                      &ReceiverModel::onReceiverAdded);
    d->events.connect(s, &ReceiverClientService::receiverUpdated, this,
                      &ReceiverModel::onReceiverUpdated);
    d->events.connect(s, &ReceiverClientService::receiverRemoved, this,
                      &ReceiverModel::onReceiverRemoved);
}

void ReceiverModel::onStreamsStopped()
{
    Q_D(ReceiverModel);
    // The rows stay until the next load.
    d->events.close();
}

void ReceiverModel::onDetectedReceiverAdded(QString, QString, QString)
{
    // Detected receivers are not shown.
}

void ReceiverModel::onDetectedReceiverRemoved(QString)
{
}

void ReceiverModel::onReceiverAdded(const Receiver::GetReceiversReply &rcvr)
{
    // load and an event may both bring the same receiver; the second arrival adds no duplicate row
    // and leaves the first as it is.
    if (findRow(sameId(rcvr)) < 0)
        appendRow(rcvr);
}

void ReceiverModel::onReceiverUpdated(const Receiver::GetReceiversReply &rcvr)
{
    const int row = findRow(sameId(rcvr));
    // An update for an id without a row is dropped.
    if (row >= 0)
        replaceRow(row, rcvr);
}

void ReceiverModel::onReceiverRemoved(const Receiver::GetReceiversReply &rcvr)
{
    // Only the id counts.
    const int row = findRow(sameId(rcvr));
    // findRow gives -1 for an unknown id, which removeRowAt would announce and remove unchecked.
    if (row >= 0)
        removeRowAt(row);
}

} // namespace Veltrane
