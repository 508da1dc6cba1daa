#include "state/receivermodel.h"

#include "services/receiverclientservice.h"
#include "state/modelsupport.h"

#include <QVector>

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

namespace {

const char *const Headers[] = {"Id", "Name", "Address"};

} // namespace

class ReceiverModelPrivate
{
public:
    // The first row whose id is the receiver's, or -1.
    int find(const Receiver::GetReceiversReply &rcvr) const
    {
        for (int row = 0; row < rows.size(); ++row) {
            if (rows[row].id() == rcvr.id())
                return row;
        }
        return -1;
    }

    AppData *appData = nullptr;
    QVector<Receiver::GetReceiversReply> rows;
    ServiceConnections connections;
};

ReceiverModel::ReceiverModel(AppData *appData, QObject *parent)
    : QAbstractListModel(parent), d_ptr(new ReceiverModelPrivate)
{
    Q_D(ReceiverModel);
    d->appData = appData;
    followStreams(appData, this);
}

ReceiverModel::~ReceiverModel() = default;

int ReceiverModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no row has children.
    return parent.isValid() ? 0 : d_func()->rows.size();
}

int ReceiverModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ReceiverModel::data(const QModelIndex &index, int role) const
{
    Q_D(const ReceiverModel);
    if (index.row() < 0 || index.row() >= d->rows.size())
        return QVariant();
    const Receiver::GetReceiversReply &row = d->rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0:
            return QString::fromStdString(row.id());
        case 1:
            return QString::fromStdString(row.name());
        case 2:
            return QString::fromStdString(row.ip());
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return AlignLeftVCenter;
    default:
        return QVariant();
    }
}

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
    Q_D(const ReceiverModel);
    return row >= 0 && row < d->rows.size() ? d->rows[row] : Receiver::GetReceiversReply();
}

void ReceiverModel::load()
{
    Q_D(ReceiverModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    if (!d->rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, d->rows.size() - 1);
        d->rows.clear();
        endRemoveRows();
    }
    // What arrived before a failure is kept; the failure is not reported.
    QVector<Receiver::GetReceiversReply> receivers;
    service->getReceivers(receivers);
    if (!receivers.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, receivers.size() - 1);
        d->rows = receivers;
        endInsertRows();
    }
}

void ReceiverModel::onStreamsStarted()
{
    Q_D(ReceiverModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    d->connections.disconnectAll();
    ReceiverClientService *s = service.data();
    d->connections
        << connect(s, &ReceiverClientService::detectedReceiverAdded, this,
                   &ReceiverModel::onDetectedReceiverAdded, Qt::QueuedConnection)
        << connect(s, &ReceiverClientService::detectedReceiverRemoved, this,
                   &ReceiverModel::onDetectedReceiverRemoved, Qt::QueuedConnection)
        << connect(s, &ReceiverClientService::receiverAdded, this,
                   &ReceiverModel::onReceiverAdded, Qt::QueuedConnection)
        << connect(s, &ReceiverClientService::receiverUpdated, this,
                   &ReceiverModel::onReceiverUpdated, Qt::QueuedConnection)
        << connect(s, &ReceiverClientService::receiverRemoved, this,
                   &ReceiverModel::onReceiverRemoved, Qt::QueuedConnection);
}

void ReceiverModel::onStreamsStopped()
{
    Q_D(ReceiverModel);
    // The rows stay until the next load.
    d->connections.disconnectAll();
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
    Q_D(ReceiverModel);
    if (d->find(rcvr) >= 0)
        return;
    const int row = d->rows.size();
    beginInsertRows(QModelIndex(), row, row);
    d->rows.append(rcvr);
    endInsertRows();
}

void ReceiverModel::onReceiverUpdated(const Receiver::GetReceiversReply &rcvr)
{
    Q_D(ReceiverModel);
    const int row = d->find(rcvr);
    if (row < 0)
        return;
    d->rows[row] = rcvr;
    emit dataChanged(index(row, 0), index(row, 2));
}

void ReceiverModel::onReceiverRemoved(const Receiver::GetReceiversReply &rcvr)
{
    Q_D(ReceiverModel);
    const int row = d->find(rcvr);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    d->rows.remove(row);
    endRemoveRows();
}

} // namespace Veltrane
