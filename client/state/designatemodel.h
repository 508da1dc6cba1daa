#pragma once

#include "state/rowlistmodel.h"

#include "nv-designate.pb.h"

#include <QScopedPointer>

namespace Veltrane {

class AppData;
class DesignateModelPrivate;

// The controller's designates, one row each: name, look azimuth and
// elevation, type and details. Loaded when the streams start (by AppData),
// kept up to date by the Designate client service's events while they run.
class DesignateModel : public RowListModel<Norvastile::Proto::Designate::Designate>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(DesignateModel)

public:
    using Designate = Norvastile::Proto::Designate::Designate;

    enum Column { NameColumn, AzimuthColumn, ElevationColumn, TypeColumn, DetailsColumn,
                  ColumnCount };

    explicit DesignateModel(AppData *appData, QObject *parent = nullptr);
    ~DesignateModel() override;

    // A copy of the row's designate; an empty one for a row that does not exist.
    Designate designate(int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // "System" designates (no coordinates) are enabled but not selectable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

public slots:
    void clear();
    void load();
    void addDesignate(const Veltrane::Norvastile::Proto::Designate::Designate &des);
    void updateDesignate(const Veltrane::Norvastile::Proto::Designate::Designate &des);
    void removeDesignate(const Veltrane::Norvastile::Proto::Designate::Designate &des);
    void onStreamsStarted();
    void onStreamsStopped();

private:
    QScopedPointer<DesignateModelPrivate> d_ptr;
};

} // namespace Veltrane
