/*
 * Lists the search patterns of the search service and tracks which of them is active. load clears
 * and refills the rows, then reads the active search and passes it through onActiveSearchChanged,
 * the same slot that the service's event uses. The active search is kept by uid, not by row, and
 * activeSearchRow looks the row up on each call. onStreamsStarted connects the events but does not
 * load.
 */
#include "state/searchmodel.h"

#include "rpc/clientchannel.h"
#include "services/searchclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"

namespace Veltrane {

class SearchModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
    std::string activeUid;
    // This flag, not an empty uid, tells that no active search is known, since a search without a
    // uid reads as an empty string too.
    bool activeKnown = false;
    // A default status holds no error, so this reads as success before the first load.
    Core::Status activeRead;
};

SearchModel::SearchModel(AppData *appData, QObject *parent)
    : RowListModel(ColumnCount, parent), d_ptr(new SearchModelPrivate)
{
    Q_D(SearchModel);
    d->appData = appData;
    followStreams(appData, this);
}

SearchModel::~SearchModel() = default;

SearchModel::Search SearchModel::search(int row) const
{
    return rowAt(row);
}

int SearchModel::activeSearchRow() const
{
    Q_D(const SearchModel);
    if (!d->activeKnown)
        return -1;
    return findRow([d](const Search &s) { return s.uid() == d->activeUid; });
}

Core::Status SearchModel::activeSearchRead() const
{
    Q_D(const SearchModel);
    return d->activeRead;
}

QVariant SearchModel::data(const QModelIndex &index, int role) const
{
    // Guards rows().at below, which needs a position inside the list.
    if (!hasRow(index.row()))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Table views ask by column: column 3 becomes 257 + 3 = 260, AzPositionRole. A column past the
    // last one gives a role that the switch does not know, hence an invalid QVariant.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        role = NameRole + index.column();

    // Absent sub-messages read as zeros.
    const Search &s = rows().at(index.row());
    switch (role) {
    case NameRole:
        return QString::fromStdString(s.name());
    case AzCenterRole:
        return s.center().az();
    case ElCenterRole:
        return s.center().el();
    case AzPositionRole:
        return s.position().az();
    case ElPositionRole:
        return s.position().el();
    case AzRadiusRole:
        return s.radius().az();
    case ElRadiusRole:
        return s.radius().el();
    case AzVelocityRole:
        return s.velocity().az();
    case ElVelocityRole:
        return s.velocity().el();
    case AzStepsRole:
        return s.steps().az();
    case ElStepsRole:
        return s.steps().el();
    default:
        return QVariant();
    }
}

QVariant SearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the name column has a header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        role = NameRole + section;
    // NameRole itself arrives here unchanged, so asking with it gives the text for any section and
    // orientation.
    return role == NameRole ? QVariant(QStringLiteral("Name")) : QVariant();
}

QHash<int, QByteArray> SearchModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {AzCenterRole, "Az Center"},
        {ElCenterRole, "El Center"},
        {AzPositionRole, "Az Position"},
        {ElPositionRole, "El Position"},
        {AzRadiusRole, "Az Radius"},
        {ElRadiusRole, "El Radius"},
        {AzVelocityRole, "Az Velocity"},
        {ElVelocityRole, "El Velocity"},
        {AzStepsRole, "Az Steps"},
        {ElStepsRole, "El Steps"},
    };
}

void SearchModel::load()
{
    Q_D(SearchModel);
    const auto service = findService<SearchClientService>(d->appData);
    if (!service)
        return;
    // The active search is forgotten before the rows go, so a slot run by the row changes gets -1
    // from activeSearchRow, not a match on the old uid.
    d->activeKnown = false;
    d->activeUid.clear();
    d->activeRead = Core::Status();
    clearRows();
    // Whatever arrived before a failure is shown.
    QVector<Search> searches;
    const Core::Status read = service->getAllSearches(searches);
    // The rows go in before the active search is handled: onActiveSearchChanged looks its uid up
    // in them and would report -1 on an empty list.
    appendRows(std::move(searches));
    setReadStatus(read);

    Search active;
    d->activeRead = service->getActiveSearch(active);
    // No error means that the read succeeded. After a failure activeKnown stays false and
    // activeSearchChanged is not raised here, but loaded still is.
    if (!d->activeRead)
        onActiveSearchChanged(active);
    emit loaded();
}

void SearchModel::onStreamsStarted()
{
    Q_D(SearchModel);
    const auto service = findService<SearchClientService>(d->appData);
    if (!service)
        return;
    // The service emits on the completion-queue thread.
    d->events.open();
    d->events.connect(service.data(), &SearchClientService::onActiveSearchChanged, this,
                      &SearchModel::onActiveSearchChanged);
    d->events.connect(service.data(), &SearchClientService::onSearchChanged, this,
                      &SearchModel::onSearchChanged);
}

void SearchModel::onStreamsStopped()
{
    Q_D(SearchModel);
    // The rows stay until the next load.
    d->events.close();
}

void SearchModel::onActiveSearchChanged(const Search &search)
{
    Q_D(SearchModel);
    // Stored before the signals, so a slot that calls activeSearchRow or activeSearchRead gets the
    // new state.
    d->activeUid = search.uid();
    d->activeKnown = true;
    d->activeRead = Core::Status();
    bool listed = false;
    // The loop goes on after a match, so each row with this uid is signalled. With uids a, b, c,
    // an active b raises 1 and an active x raises -1.
    for (int row = 0; row < rowCount(); ++row) {
        if (rows().at(row).uid() == search.uid()) {
            listed = true;
            emit activeSearchChanged(row);
        }
    }
    // A search not listed is none, not the one active before.
    if (!listed)
        emit activeSearchChanged(-1);
}

void SearchModel::onSearchChanged(const Search &search)
{
    // Events never add rows.
    for (int row = 0; row < rowCount(); ++row) {
        // The whole search is replaced, but its uid is the same, so the active row does not move.
        if (rows().at(row).uid() == search.uid())
            replaceRow(row, search);
    }
}

} // namespace Veltrane
