#pragma once

#include "state/rowlistmodel.h"

#include "nv-slave.pb.h"

#include <QScopedPointer>

namespace Veltrane {

class AppData;
class SlaveModelPrivate;

// The controller's slave sources, one row each (name, provider by name,
// description), and which row is the active source. Loaded when the streams
// start (by AppData); the slave events keep it up to date while they run.
class SlaveModel : public RowListModel<Norvastile::Proto::Slave::Source>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(SlaveModel)

public:
    using Provider = Norvastile::Proto::Slave::Provider;
    using Source = Norvastile::Proto::Slave::Source;

    enum Column { NameColumn, ProviderColumn, DescriptionColumn, ColumnCount };
    // The source's id, in every column.
    static constexpr int IdRole = Qt::UserRole;

    explicit SlaveModel(AppData *appData, QObject *parent = nullptr);
    ~SlaveModel() override;

    // A copy of the row's source; an empty one for a row that does not exist.
    Source source(int row) const;
    // The row of the active source, found by its id: -1 while it is not
    // known (before a load, after a load that could not read it) or not
    // listed.
    int activeSourceRow() const;
    // The id of the source the controller has active; empty while not known.
    QString activeSourceId() const;
    // The outcome of the last load's read of the active source.
    Core::Status activeSourceRead() const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void activeSourceChanged(int row);

public slots:
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onActiveSourceChanged(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void onSourceCreated(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void onSourceUpdated(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void onSourceDeleted(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void onSourceStarted(const Veltrane::Norvastile::Proto::Slave::Source &source);
    void onSourceStopped(const Veltrane::Norvastile::Proto::Slave::Source &source);

private:
    int rowOf(const Source &source) const;

    QScopedPointer<SlaveModelPrivate> d_ptr;
};

} // namespace Veltrane
