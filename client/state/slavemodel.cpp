/*
 * Fills a table with the slave sources read through SlaveClientService, then patches it row by row
 * from that service's events. load() drops the old state, reads providers, sources and the active
 * source in that order, and passes the last through the same slot that the event uses. The event
 * slots look up their row by source id each time, so no row number is stored. The event
 * connections go through a gate that opens when the streams start and closes when they stop;
 * between streams the table keeps its last content.
 */
#include "state/slavemodel.h"

#include "rpc/clientchannel.h"
#include "services/slaveclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"

namespace Veltrane {

class SlaveModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
    QVector<SlaveModel::Provider> providers;
    std::string activeId;
    // Says whether activeId means anything. It is a separate flag so that an empty id is not
    // mistaken for "not known".
    bool activeKnown = false;
    Core::Status activeRead;

    // The first provider with the id wins; an unknown id gives a null string, which shows as a
    // blank cell.
    QString providerName(const std::string &providerId) const
    {
        for (const SlaveModel::Provider &provider : providers) {
            if (provider.id() == providerId)
                return QString::fromStdString(provider.name());
        }
        return QString();
    }
};

SlaveModel::SlaveModel(AppData *appData, QObject *parent)
    : RowListModel(ColumnCount, parent), d_ptr(new SlaveModelPrivate)
{
    Q_D(SlaveModel);
    d->appData = appData;
    followStreams(appData, this);
}

SlaveModel::~SlaveModel() = default;

SlaveModel::Source SlaveModel::source(int row) const
{
    return rowAt(row);
}

int SlaveModel::activeSourceRow() const
{
    Q_D(const SlaveModel);
    // Without this check, a source with an empty id would match the cleared activeId.
    if (!d->activeKnown)
        return -1;
    return findRow([d](const Source &s) { return s.id() == d->activeId; });
}

QString SlaveModel::activeSourceId() const
{
    Q_D(const SlaveModel);
    return d->activeKnown ? QString::fromStdString(d->activeId) : QString();
}

Core::Status SlaveModel::activeSourceRead() const
{
    Q_D(const SlaveModel);
    return d->activeRead;
}

QVariant SlaveModel::data(const QModelIndex &index, int role) const
{
    Q_D(const SlaveModel);
    if (!hasRow(index.row()))
        return QVariant();
    // Answered before the role filter below, which would otherwise turn alignment away.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != IdRole)
        return QVariant();

    const Source &source = rows().at(index.row());
    if (role == IdRole)
        return QString::fromStdString(source.id());
    switch (index.column()) {
    case NameColumn:
        return QString::fromStdString(source.name());
    case ProviderColumn:
        // Rows hold just the provider's id; the name is looked up whenever the cell is asked for.
        return d->providerName(source.providerid());
    case DescriptionColumn:
        return QString::fromStdString(source.desc());
    default:
        return QVariant();
    }
}

QVariant SlaveModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case ProviderColumn:
        return QStringLiteral("Provider");
    case DescriptionColumn:
        return QStringLiteral("Description");
    default:
        return QVariant();
    }
}

void SlaveModel::load()
{
    Q_D(SlaveModel);
    const auto service = findService<SlaveClientService>(d->appData);
    if (!service)
        return;
    // The active source of the list before means nothing now.
    d->activeKnown = false;
    // Cleared before the rows go, so a slot that runs during clearRows() and asks for the active
    // row gets -1.
    d->activeId.clear();
    d->activeRead = Core::Status();
    clearRows();
    d->providers.clear();
    // Whatever arrived before a failure is shown. A provider not read leaves
    // its sources' provider blank, never named wrongly: its read is no
    // failure of the list.
    QVector<Source> sources;
    (void)service->getProviders(d->providers);
    // The providers are already in place here, because views may ask data() for names as soon as
    // the rows are appended.
    const Core::Status read = service->getSources(sources);
    appendRows(std::move(sources));
    setReadStatus(read);

    // An active source that could not be read is none.
    Source active;
    // Read after the rows are in, so that activeSourceRow() can find the source when the signal
    // goes out.
    d->activeRead = service->getActiveSource(active);
    // A Status tests true when it holds an error, so this is the branch for a successful read.
    if (!d->activeRead)
        onActiveSourceChanged(active);
    else
        emit activeSourceChanged(-1);
}

void SlaveModel::onStreamsStarted()
{
    Q_D(SlaveModel);
    const auto service = findService<SlaveClientService>(d->appData);
    if (!service)
        return;
    // The service emits on the completion-queue thread.
    SlaveClientService *s = service.data();
    d->events.open();
    d->events.connect(s, &SlaveClientService::activeSourceChanged, this,
                      &SlaveModel::onActiveSourceChanged);
    d->events.connect(s, &SlaveClientService::sourceCreated, this,
                      &SlaveModel::onSourceCreated);
    d->events.connect(s, &SlaveClientService::sourceUpdated, this,
                      &SlaveModel::onSourceUpdated);
    d->events.connect(s, &SlaveClientService::sourceDeleted, this,
                      &SlaveModel::onSourceDeleted);
    d->events.connect(s, &SlaveClientService::sourceStarted, this,
                      &SlaveModel::onSourceStarted);
    d->events.connect(s, &SlaveClientService::sourceStopped, this,
                      &SlaveModel::onSourceStopped);
}

void SlaveModel::onStreamsStopped()
{
    Q_D(SlaveModel);
    // Rows, providers and the active row stay until the next load.
    d->events.close();
}

void SlaveModel::onActiveSourceChanged(const Source &source)
{
    Q_D(SlaveModel);
    // Kept by id: rows inserted or deleted later do not move it.
    d->activeId = source.id();
    d->activeKnown = true;
    // An event also makes up for a failed read in load(): the active source is known again, so the
    // old error goes.
    d->activeRead = Core::Status();
    // Sends -1 when the source is not among the rows.
    emit activeSourceChanged(activeSourceRow());
}

void SlaveModel::onSourceCreated(const Source &source)
{
    // A source that load() has already listed may also arrive as an event; the second one is
    // dropped, so ids stay unique.
    if (rowOf(source) < 0)
        appendRow(source);
}

void SlaveModel::onSourceUpdated(const Source &source)
{
    const int row = rowOf(source);
    // An update for an id not listed is ignored, not added as a new row.
    if (row >= 0)
        replaceRow(row, source);
}

void SlaveModel::onSourceDeleted(const Source &source)
{
    const int row = rowOf(source);
    // activeId is left alone: if the active source is deleted, activeSourceRow() gives -1 while
    // activeSourceId() still names it.
    if (row >= 0)
        removeRowAt(row);
}

void SlaveModel::onSourceStarted(const Source &source)
{
    // The event carries the whole source, so replacing the row is enough; which source is active
    // does not change here.
    onSourceUpdated(source);
}

void SlaveModel::onSourceStopped(const Source &source)
{
    onSourceUpdated(source);
}

int SlaveModel::rowOf(const Source &source) const
{
    // Compares ids alone, since the other fields of an event's source may differ from the row's.
    return findRow([&source](const Source &s) { return s.id() == source.id(); });
}

} // namespace Veltrane
