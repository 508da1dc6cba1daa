/*
 * Keeps the latest status message of each receiver and spreads it over a wide table: six identity
 * columns, then three per receiver channel, computed from the column number. While the streams
 * run, statusReady messages pass through the gate to onStatusReady, which replaces the row of that
 * id or appends one. Nothing is read at load, so the table stays empty until a first message
 * comes.
 */
#include "state/receiverstatusmodel.h"

#include "services/receiverclientservice.h"
#include "state/modelsupport.h"
#include "state/readouttext.h"

namespace Veltrane {

namespace Receiver = Norvastile::Proto::Receiver;

namespace {

// The order is a contract: data and channelValue pick fields by position, so a new identity column
// also moves FirstChannelColumn.
const char *const Headers[] = {
    "Id",
    "Name",
    "Location",
    "Model",
    "Address",
    "Serial",
    "Ch 1 Frequency",
    "Ch 1 RSSI",
    "Ch 1 DQM",
    "Ch 2 Frequency",
    "Ch 2 RSSI",
    "Ch 2 DQM",
    "Combiner Frequency",
    "Combiner RSSI",
    "Combiner DQM",
};
// Taken from the titles, 15 in all, so the base's column count follows them.
constexpr int ColumnCount = sizeof Headers / sizeof *Headers;
constexpr int FirstChannelColumn = 6; // then three columns per receiver channel

// Column 6 onwards: one of frequency, RSSI, DQM of entry 0, 1 or 2; an empty
// value when the receiver sent fewer entries.
QVariant channelValue(const Receiver::Status &status, int column)
{
    // Column 10 gives entry (10 - 6) / 3 = 1 and remainder 1, the value under "Ch 2 RSSI"; column
    // 14 gives entry 2 and remainder 2, the last DQM.
    const int entry = (column - FirstChannelColumn) / 3;
    if (entry >= status.channel_size())
        return QVariant();
    const Receiver::ChannelStatus &channel = status.channel(entry);
    double value = 0;
    switch ((column - FirstChannelColumn) % 3) {
    case 0:
        value = channel.frequency();
        break;
    case 1:
        value = channel.rssi();
        break;
    default:
        value = channel.dqm();
        break;
    }
    // One decimal; a value that is not finite reads "--.--", unlike the blank cell of a missing
    // entry.
    return ReadoutText::number(value, 1);
}

} // namespace

class ReceiverStatusModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
};

ReceiverStatusModel::ReceiverStatusModel(AppData *appData, QObject *parent)
    : RowListModel(ColumnCount, parent), d_ptr(new ReceiverStatusModelPrivate)
{
    Q_D(ReceiverStatusModel);
    d->appData = appData;
    followStreams(appData, this);
}

ReceiverStatusModel::~ReceiverStatusModel() = default;

QVariant ReceiverStatusModel::data(const QModelIndex &index, int role) const
{
    const Receiver::Status *row = rowOf(index);
    if (!row)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return AlignLeftVCenter;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return QString::fromStdString(row->id());
    case 1:
        return QString::fromStdString(row->name());
    case 2:
        return QString::fromStdString(row->location());
    case 3:
        return QString::fromStdString(row->model());
    case 4:
        return QString::fromStdString(row->address());
    case 5:
        return QString::fromStdString(row->serial());
    default:
        // channelValue does not check the range itself: column 5 would give entry 0 and its DQM.
        if (index.column() >= FirstChannelColumn && index.column() < ColumnCount)
            return channelValue(*row, index.column());
        return QVariant();
    }
}

QVariant ReceiverStatusModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return horizontalHeader(Headers, section, orientation, role);
}

void ReceiverStatusModel::load()
{
}

void ReceiverStatusModel::onStreamsStarted()
{
    Q_D(ReceiverStatusModel);
    const auto service = findService<ReceiverClientService>(d->appData);
    if (!service)
        return;
    d->events.open();
    d->events.connect(service.data(), &ReceiverClientService::statusReady, this,
                      &ReceiverStatusModel::onStatusReady);
}

void ReceiverStatusModel::onStreamsStopped()
{
    Q_D(ReceiverStatusModel);
    // The rows stay, also those of a previous controller.
    d->events.close();
}

void ReceiverStatusModel::onStatusReady(const Receiver::Status &status)
{
    const int row =
        findRow([&status](const Receiver::Status &known) { return known.id() == status.id(); });
    // The whole message replaces the row, so an entry missing from it blanks its cells instead of
    // keeping old values.
    if (row >= 0)
        replaceRow(row, status);
    else
        appendRow(status);
}

} // namespace Veltrane
