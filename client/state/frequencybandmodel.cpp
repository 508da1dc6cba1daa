/*
 * Shows the frequency bands of the feeds as table rows and keeps them current. A start connects
 * the Feed service's band events and then reads all bands in one call; after that, single rows are
 * added, replaced or removed as events come in, matched by band id. A stop closes the gate for
 * events and leaves the rows standing. Numbers that are not known travel as NaN and are replaced
 * by a placeholder when displayed.
 */
#include "state/frequencybandmodel.h"

#include "rpc/clientchannel.h"
#include "services/feedclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "state/readouttext.h"

#include <cmath>

namespace Veltrane {

namespace {

// A number of the band as the table shows it: none for one not known.
QVariant shown(double value)
{
    return std::isnan(value) ? QVariant(ReadoutText::noValue()) : QVariant(value);
}

} // namespace

// The application data through which the service is looked up, and the gate for its band events;
// the bands are held by the base class.
class FrequencyBandModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
};

FrequencyBandModel::FrequencyBandModel(AppData *appData, QObject *parent)
    : RowListModel(ColumnCount, parent), d_ptr(new FrequencyBandModelPrivate)
{
    Q_D(FrequencyBandModel);
    d->appData = appData;
    // A model created while the channel is already connected has missed the start, so it runs it
    // itself. The order of the test matters: appData is used only after followStreams() has
    // accepted it.
    if (followStreams(appData, this) && appData->channel()->isConnected())
        onStreamsStarted();
}

FrequencyBandModel::~FrequencyBandModel() = default;

FrequencyBand FrequencyBandModel::frequencyBand(int row) const
{
    return rowAt(row);
}

QVariant FrequencyBandModel::data(const QModelIndex &index, int role) const
{
    // Checked before any role, so a row that does not exist gets no alignment either.
    if (!hasRow(index.row()))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();

    const FrequencyBand &band = rows().at(index.row());
    switch (index.column()) {
    case IdColumn:
        return band.id;
    case FeedColumn:
        // The feed is an enum; as an int it becomes a plain number in the QVariant that a view can
        // display.
        return int(band.feed);
    case NameColumn:
        return band.name;
    case MinFrequencyColumn:
        // A known number stays a double and the view formats it; NaN becomes the placeholder text.
        // The cell's type can thus differ from row to row.
        return shown(band.minFrequency);
    case MaxFrequencyColumn:
        return shown(band.maxFrequency);
    case DetectorGainAzColumn:
        return shown(band.detectorGainAz);
    case DetectorGainElColumn:
        return shown(band.detectorGainEl);
    case AlignmentAngleColumn:
        return shown(band.alignmentAngle);
    default:
        return QVariant();
    }
}

// The units are written here alone, as the cells hold bare numbers. A new column needs a case in
// this switch and in data(), and its enumerator before ColumnCount.
QVariant FrequencyBandModel::headerData(int section, Qt::Orientation orientation,
                                        int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case IdColumn:
        return QStringLiteral("Id");
    case FeedColumn:
        return QStringLiteral("Feed");
    case NameColumn:
        return QStringLiteral("Name");
    case MinFrequencyColumn:
        return QStringLiteral("Min Freq. [MHz]");
    case MaxFrequencyColumn:
        return QStringLiteral("Max Freq. [MHz]");
    case DetectorGainAzColumn:
        return QStringLiteral("Det. Gain Az [\u00B0/V]");
    case DetectorGainElColumn:
        return QStringLiteral("Det. Gain El [\u00B0/V]");
    case AlignmentAngleColumn:
        return QStringLiteral("Alignment Angle [\u00B0]");
    default:
        return QVariant();
    }
}

void FrequencyBandModel::clear()
{
    clearRows();
}

void FrequencyBandModel::load()
{
    Q_D(FrequencyBandModel);
    const auto service = findService<FeedClientService>(d->appData);
    if (!service)
        return;
    // Without a service this is not reached and the old rows remain. With one, a failed read can
    // leave the table empty or partly filled, and the read status tells.
    clear();
    // Whatever arrived before a failure is shown.
    QVector<FrequencyBand> bands;
    const Core::Status read = service->getFrequencyBands(F_FeedAll, bands);
    appendRows(std::move(bands));
    setReadStatus(read);
}

void FrequencyBandModel::onStreamsStarted()
{
    Q_D(FrequencyBandModel);
    const auto service = findService<FeedClientService>(d->appData);
    if (!service)
        return;
    // Automatic: the service emits on the completion-queue thread, so these queue.
    d->events.open();
    d->events.connect(service.data(), &FeedClientService::frequencyBandAdded, this,
                      &FrequencyBandModel::onBandAdded);
    d->events.connect(service.data(), &FeedClientService::frequencyBandUpdated, this,
                      &FrequencyBandModel::onBandUpdated);
    d->events.connect(service.data(), &FeedClientService::frequencyBandDeleted, this,
                      &FrequencyBandModel::onBandDeleted);
    // Loaded after the connects: a band that changes while the read runs still raises its event,
    // which waits in the queue and meets the finished rows. Loading first would lose a change that
    // falls between the read and the connects.
    load();
}

void FrequencyBandModel::onStreamsStopped()
{
    Q_D(FrequencyBandModel);
    // The rows stay until the next load.
    d->events.close();
}

void FrequencyBandModel::onBandAdded(const FrequencyBand &band)
{
    appendRow(band);
}

// The id alone picks the row and the feed is not compared, so ids have to be distinct across all
// feeds. An unknown id is ignored.
void FrequencyBandModel::onBandUpdated(const FrequencyBand &band)
{
    const int row = findRow([&band](const FrequencyBand &b) { return b.id == band.id; });
    if (row >= 0)
        replaceRow(row, band);
}

// Uses only the id of the band passed in, so the other fields need not match the row.
void FrequencyBandModel::onBandDeleted(const FrequencyBand &band)
{
    const int row = findRow([&band](const FrequencyBand &b) { return b.id == band.id; });
    if (row >= 0)
        removeRowAt(row);
}

} // namespace Veltrane
