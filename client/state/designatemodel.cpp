/*
 * Shows the controller's designates as table rows and keeps them in step with the Designate
 * service. load() replaces all rows with one read, while the service's created, updated and
 * removed events change single rows, found by guid. onStreamsStarted() connects those events but
 * does not load; a reload event from the service also leads to load(). The kind of coordinates a
 * designate carries decides its type text, its details text and whether its row can be selected.
 */
#include "state/designatemodel.h"

#include "rpc/clientchannel.h"
#include "services/designateclientservice.h"
#include "state/appdata.h"
#include "state/modelsupport.h"
#include "state/readouttext.h"

namespace Veltrane {

namespace Proto = Norvastile::Proto::Designate;

// The rows themselves live in the RowListModel base; this adds the way to the service and the gate
// for its events.
class DesignateModelPrivate
{
public:
    AppData *appData = nullptr;
    StreamGate events;
};

namespace {

QString fixed(double value, int decimals)
{
    return ReadoutText::number(value, decimals);
}

// Goes by which member of the coords oneof is set. A kind added to the message reads "System"
// until it gets a case here and in detailsText().
QVariant typeText(const Proto::Designate &des)
{
    switch (des.coords_case()) {
    case Proto::Designate::kHcs:
        return QStringLiteral("Azimuth-Elevation");
    case Proto::Designate::kGps:
        return QStringLiteral("GPS");
    case Proto::Designate::kEcef:
        return QStringLiteral("ECEF");
    default:
        return QStringLiteral("System");
    }
}

// The decimals follow the unit: 2 for azimuth and elevation, 6 for latitude and longitude, 3 for
// metres. Six decimals of a degree of latitude are about 0.1 m on the ground. Without coordinates
// the cell stays empty.
QVariant detailsText(const Proto::Designate &des)
{
    switch (des.coords_case()) {
    case Proto::Designate::kHcs:
        return QStringLiteral("Az = %1; El = %2;")
            .arg(fixed(des.hcs().az(), 2), fixed(des.hcs().el(), 2));
    case Proto::Designate::kGps:
        return QStringLiteral("Lat = %1\u00B0; Lon = %2\u00B0; Alt = %3 m")
            .arg(fixed(des.gps().lat(), 6), fixed(des.gps().lon(), 6), fixed(des.gps().alt(), 3));
    case Proto::Designate::kEcef:
        return QStringLiteral("X = %1 m; Y = %2 m; Z = %3 m")
            .arg(fixed(des.ecef().x(), 3), fixed(des.ecef().y(), 3), fixed(des.ecef().z(), 3));
    default:
        return QVariant();
    }
}

} // namespace

DesignateModel::DesignateModel(AppData *appData, QObject *parent)
    : RowListModel(ColumnCount, parent), d_ptr(new DesignateModelPrivate)
{
    Q_D(DesignateModel);
    d->appData = appData;
    followStreams(appData, this);
}

DesignateModel::~DesignateModel() = default;

DesignateModel::Designate DesignateModel::designate(int row) const
{
    return rowAt(row);
}

QVariant DesignateModel::data(const QModelIndex &index, int role) const
{
    // Answered before the row check, as the alignment does not depend on the row.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!hasRow(index.row()) || role != Qt::DisplayRole)
        return QVariant();

    const Designate &des = rows().at(index.row());
    switch (index.column()) {
    case NameColumn:
        return QString::fromStdString(des.name());
    case AzimuthColumn:
        // Azimuth and elevation leave as numbers, not text, so the view or its delegate decides
        // how they are written.
        return des.look().az();
    case ElevationColumn:
        return des.look().el();
    case TypeColumn:
        return typeText(des);
    case DetailsColumn:
        return detailsText(des);
    default:
        return QVariant();
    }
}

QVariant DesignateModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A vertical header gets an empty value for every role, so the rows carry no numbers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case AzimuthColumn:
        return QStringLiteral("Azimuth");
    case ElevationColumn:
        return QStringLiteral("Elevation");
    case TypeColumn:
        return QStringLiteral("Type");
    case DetailsColumn:
        return QStringLiteral("Details");
    default:
        return QVariant();
    }
}

// An index outside the rows gets no flags at all. The coords test must come after that check,
// since it reads the row.
Qt::ItemFlags DesignateModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !hasRow(index.row()))
        return Qt::NoItemFlags;
    if (rows().at(index.row()).coords_case() == Proto::Designate::COORDS_NOT_SET)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void DesignateModel::clear()
{
    clearRows();
}

void DesignateModel::load()
{
    Q_D(DesignateModel);
    const auto service = findService<DesignateClientService>(d->appData);
    if (!service)
        return;
    // Cleared only once the service is found: without one the old rows stay. The table is empty
    // while the read runs.
    clear();
    // Whatever arrived before a failure is shown.
    QVector<Designate> designates;
    const Core::Status read = service->getDesignates(designates);
    // The rows go in before the outcome is set, so whoever looks at the read status after load()
    // has both from the same read.
    appendRows(std::move(designates));
    setReadStatus(read);
}

void DesignateModel::addDesignate(const Designate &des)
{
    appendRow(des);
}

// The guid identifies a designate, so a changed name or changed coordinates still find the row. An
// update for a guid that is not in the table is dropped; it does not add a row.
void DesignateModel::updateDesignate(const Designate &des)
{
    const int row = findRow([&des](const Designate &d) { return d.guid() == des.guid(); });
    if (row >= 0)
        replaceRow(row, des);
}

// Only the guid of the argument counts; its other contents may be out of date. An unknown guid
// changes nothing.
void DesignateModel::removeDesignate(const Designate &des)
{
    const int row = findRow([&des](const Designate &d) { return d.guid() == des.guid(); });
    if (row >= 0)
        removeRowAt(row);
}

void DesignateModel::onStreamsStarted()
{
    Q_D(DesignateModel);
    const auto service = findService<DesignateClientService>(d->appData);
    if (!service)
        return;
    // The service emits on the completion-queue thread.
    d->events.open();
    // With this as the receiver, the automatic connection queues each event to the model's thread,
    // where the rows may be changed. A direct call would change them on the service's thread while
    // a view reads them.
    d->events.connect(service.data(), &DesignateClientService::onReloaded, this,
                      &DesignateModel::load);
    d->events.connect(service.data(), &DesignateClientService::onCreated, this,
                      &DesignateModel::addDesignate);
    d->events.connect(service.data(), &DesignateClientService::onUpdate, this,
                      &DesignateModel::updateDesignate);
    d->events.connect(service.data(), &DesignateClientService::onRemoved, this,
                      &DesignateModel::removeDesignate);
}

void DesignateModel::onStreamsStopped()
{
    Q_D(DesignateModel);
    // The rows stay until the next load.
    d->events.close();
}

} // namespace Veltrane
