/*
 * Serves the settings of a five-trace scope as a one-row table and turns incoming sample blocks
 * into plot points. load reads the channel names, running flag and active channel from the
 * service; the service's events, connected while the streams run, then keep the last two current.
 * Edits through setData change the local enables, scales, offsets and time span. onChannelData
 * applies scale and offset as a block arrives, so points already stored keep the values they were
 * made with. The active channel takes a longer way: setActiveChannel asks the service, and
 * onChannelChanged stores what is announced.
 */
#include "state/scopemodel.h"

#include "rpc/readvalue.h"
#include "services/scopeclientservice.h"
#include "state/modelsupport.h"

#include "common.pb.h"

#include <qcustomplot.h>

#include <array>
#include <optional>

namespace Veltrane {

namespace {

// Before the first read.
Core::Status notRead()
{
    // A status tests true when it holds an error. Both selector reads start with this one, so
    // channelRead reports a failure until load replaces it.
    return Core::Status(ErrorUnknown, QStringLiteral("not connected"));
}

// Indexed by column number, so the order must follow ScopeModel::Column. The assert below catches
// a wrong count but not a wrong order.
const char *const Headers[] = {
    "Channel",         "Time Span",       "Time Max",       "Strobe 1 Enable", "Strobe 2 Enable",
    "AM Enable",       "RSSI Enable",     "DQM Enable",     "Strobe 1 Scale",  "Strobe 2 Scale",
    "AM Scale",        "RSSI Scale",      "DQM Scale",      "Strobe 1 Offset", "Strobe 2 Offset",
    "AM Offset",       "RSSI Offset",     "DQM Offset",     "Running",
};
static_assert(sizeof Headers / sizeof *Headers == ScopeModel::ColumnCount, "one header per column");

template <class T>
using PerTrace = std::array<T, ScopeModel::TraceCount>;

} // namespace

class ScopeModelPrivate
{
public:
    ScopeModelPrivate()
    {
        enables.fill(true);
        scales.fill(1.0);
        offsets.fill(0.0);
        // Each trace gets its own empty container up front: onChannelData writes through the
        // pointer without a null check, and a plot can share the container before data arrives.
        for (QSharedPointer<QCPGraphDataContainer> &trace : traces)
            trace = QSharedPointer<QCPGraphDataContainer>::create();
    }

    AppData *appData = nullptr;
    // Active channel and running as the controller gave them; none while
    // unknown (read and refused, or failed).
    std::optional<int> activeChannel = 0;
    QVector<QString> channelNames;
    // The reads behind the channel selector: the names, and the active
    // channel (which an announcement of the controller also gives).
    Core::Status namesRead = notRead();
    Core::Status activeRead = notRead();
    double timeSpan = 0.0;
    // Seconds; stays 1.0 until the first block arrives.
    double timeMax = 1.0;
    PerTrace<bool> enables;
    PerTrace<double> scales;
    PerTrace<double> offsets;
    // Starts as a known false, not as unknown; load or an event replaces it.
    std::optional<bool> running = false;
    PerTrace<QSharedPointer<QCPGraphDataContainer>> traces;
    StreamGate events;
};

ScopeModel::ScopeModel(AppData *appData, QObject *parent)
    : QAbstractListModel(parent), d_ptr(new ScopeModelPrivate)
{
    Q_D(ScopeModel);
    d->appData = appData;
    followStreams(appData, this);
}

// Defined here because QScopedPointer needs the complete ScopeModelPrivate to delete it.
ScopeModel::~ScopeModel() = default;

int ScopeModel::rowCount(const QModelIndex &parent) const
{
    // One row, without children.
    return parent.isValid() ? 0 : 1;
}

int ScopeModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ScopeModel::data(const QModelIndex &index, int role) const
{
    Q_D(const ScopeModel);
    // Alignment is answered before the row check, so it does not depend on the index.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (index.row() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const int column = index.column();
    // The three ranges of per-trace columns are five wide and map to a trace by subtraction:
    // column 9 is 9 - 8 = 1, the Strobe 2 scale.
    if (column >= EnableColumn && column < EnableColumn + TraceCount)
        return d->enables[column - EnableColumn];
    if (column >= ScaleColumn && column < ScaleColumn + TraceCount)
        return d->scales[column - ScaleColumn];
    if (column >= OffsetColumn && column < OffsetColumn + TraceCount)
        return d->offsets[column - OffsetColumn];
    switch (column) {
    case ChannelColumn:
        return d->activeChannel ? QVariant(*d->activeChannel) : QVariant();
    case TimeSpanColumn:
        return d->timeSpan;
    case TimeMaxColumn:
        return d->timeMax;
    case RunningColumn:
        return d->running ? QVariant(*d->running) : QVariant();
    default:
        return QVariant();
    }
}

Core::Status ScopeModel::setActiveChannel(int channel)
{
    Q_D(ScopeModel);
    const auto service = findService<ScopeClientService>(d->appData);
    if (!service)
        return Core::Status(ErrorUnknown, QString());
    // The bounds come from the names of the last load: with three names, 0 to 2 pass. With none
    // read, each channel is refused here and the service is not asked.
    if (channel < 0 || channel >= d->channelNames.size())
        return Core::Status(ErrorUnknown, QStringLiteral("no channel %1").arg(channel));
    // The stored channel changes when the controller announces it.
    return service->setActiveChannel(channel);
}

bool ScopeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Q_D(ScopeModel);
    if (index.row() != 0 || role != Qt::EditRole)
        return false;
    const int column = index.column();
    bool ok = false;

    // Each accepted change applies at once (scale and offset from the next
    // data block on). The channel is the controller's: setActiveChannel.
    if (column == TimeSpanColumn) {
        const double span = value.toDouble(&ok);
        // Negated so that NaN, which compares false with everything, is refused along with
        // negative spans; a test for span < 0 would let it through.
        if (!ok || !(span >= 0))
            return false;
        d->timeSpan = span;
    } else if (column >= EnableColumn && column < EnableColumn + TraceCount) {
        // toBool has no ok flag, so a value that cannot be converted switches the trace off.
        d->enables[column - EnableColumn] = value.toBool();
    } else if (column >= ScaleColumn && column < ScaleColumn + TraceCount) {
        const double scale = value.toDouble(&ok);
        if (!ok)
            return false;
        // Zero and negative scales are accepted; a negative one flips the trace.
        d->scales[column - ScaleColumn] = scale;
    } else if (column >= OffsetColumn && column < OffsetColumn + TraceCount) {
        const double offset = value.toDouble(&ok);
        if (!ok)
            return false;
        d->offsets[column - OffsetColumn] = offset;
    } else {
        return false; // channel, time max, running and anything else are read-only
    }
    emit dataChanged(index, index);
    return true;
}

QVariant ScopeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return horizontalHeader(Headers, section, orientation, role);
}

Qt::ItemFlags ScopeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // These are the columns that setData refuses; keep the two lists in step.
    if (index.column() == ChannelColumn || index.column() == TimeMaxColumn || index.column() == RunningColumn)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

const QSharedPointer<QCPGraphDataContainer> &ScopeModel::traceData(int trace) const
{
    // The function returns a reference, so the null pointer for a bad number must outlive the
    // call.
    static const QSharedPointer<QCPGraphDataContainer> none;
    if (trace < 0 || trace >= TraceCount)
        return none;
    return d_func()->traces[static_cast<size_t>(trace)];
}

void ScopeModel::load()
{
    Q_D(ScopeModel);
    const auto service = findService<ScopeClientService>(d->appData);
    if (!service)
        return;
    // A value whose read failed or was refused is unknown (an invalid
    // QVariant in its column); the rest runs all the same.
    d->channelNames.clear();
    d->namesRead = service->getChannels(d->channelNames);
    d->running = readValue<bool>([&](bool &running) { return service->isRunning(running); }).value;
    // The name that comes with the active channel is dropped; channels() gives it by index.
    const ReadValue<int> active = readValue<int>([&](int &channel) {
        QString name;
        return service->getActiveChannel(channel, name);
    });
    d->activeChannel = active.value;
    d->activeRead = active.status;
    // The signals come after all values are stored, so a slot that calls channels() or
    // channelRead() gets the results of this load.
    emit onChannelsChanged();
    // A load leaves the local settings alone, so just these two cells are announced.
    for (const int column : {RunningColumn, ChannelColumn}) {
        const QModelIndex cell = index(0, column);
        emit dataChanged(cell, cell);
    }
}

QVector<QString> ScopeModel::channels()
{
    return d_func()->channelNames;
}

Core::Status ScopeModel::channelRead() const
{
    Q_D(const ScopeModel);
    // A failure of the names comes first; the status of the active channel shows once the names
    // were read.
    return d->namesRead ? d->namesRead : d->activeRead;
}

void ScopeModel::onStreamsStarted()
{
    Q_D(ScopeModel);
    const auto service = findService<ScopeClientService>(d->appData);
    if (!service)
        return;
    d->events.open();
    ScopeClientService *s = service.data();
    d->events.connect(s, &ScopeClientService::onRunningChanged, this,
                      &ScopeModel::onRunningChanged);
    d->events.connect(s, &ScopeClientService::onChannelChanged, this,
                      &ScopeModel::onChannelChanged);
    d->events.connect(s, &ScopeClientService::onChannelData, this,
                      &ScopeModel::onChannelData);
}

void ScopeModel::onStreamsStopped()
{
    Q_D(ScopeModel);
    // Settings, names and traces stay.
    d->events.close();
}

void ScopeModel::onRunningChanged(bool running)
{
    Q_D(ScopeModel);
    d->running = running;
    const QModelIndex cell = index(0, RunningColumn);
    emit dataChanged(cell, cell);
}

void ScopeModel::onChannelChanged(int channel)
{
    Q_D(ScopeModel);
    d->activeChannel = channel;
    // An announced channel makes up for a failed read of it. A failed read of the names still
    // shows in channelRead until the next load.
    d->activeRead = Core::Status();
    const QModelIndex cell = index(0, ChannelColumn);
    emit dataChanged(cell, cell);
}

void ScopeModel::onChannelData(int channel, const QVector<double> &data)
{
    Q_D(ScopeModel);
    if (channel < 0 || channel >= TraceCount)
        return; // no trace for it
    const size_t trace = static_cast<size_t>(channel);
    const double scale = d->scales[trace];
    const double offset = d->offsets[trace];

    // One pass, keys ascending; the container the plot shares is refilled
    // in place and gives up the space of the previous block.
    QVector<QCPGraphData> points(data.size());
    // SampleRate is a double, so the division keeps fractions: sample 125 gets key 125 / 125000 =
    // 0.001 s. With scale 2 and offset 1, a raw 3 is stored as 7.
    for (int i = 0; i < data.size(); ++i) {
        points[i].key = i / SampleRate;
        points[i].value = data[i] * scale + offset;
    }
    // The true says that the keys are sorted already, which the rising index ensures, so the
    // container skips its own sort.
    d->traces[trace]->set(points, true);
    // One sample past the last key: 1250 samples give 0.01 s, while the last key is 0.009992 s. An
    // empty block gives 0 and empties its trace. The traces share this value, so the latest block
    // of whichever channel sets it.
    d->timeMax = data.size() / SampleRate;
}

} // namespace Veltrane
