#pragma once

#include "state/rowlistmodel.h"

#include "nv-search.pb.h"

#include <QScopedPointer>

namespace Veltrane {

class AppData;
class SearchModelPrivate;

// The controller's search patterns, one row each. Column c of the display
// and edit roles answers role FirstRole + c; the roles also answer directly
// for any column. Loaded when the streams start (by AppData); the search
// events update rows and name the active one.
class SearchModel : public RowListModel<Norvastile::Proto::Search::Search>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(SearchModel)

public:
    using Search = Norvastile::Proto::Search::Search;

    enum Role {
        NameRole = Qt::UserRole + 1, // 257
        AzCenterRole,
        ElCenterRole,
        AzPositionRole,
        ElPositionRole,
        AzRadiusRole,
        ElRadiusRole,
        AzVelocityRole,
        ElVelocityRole,
        AzStepsRole,
        ElStepsRole, // 267
    };
    static constexpr int ColumnCount = ElStepsRole - NameRole + 1;

    explicit SearchModel(AppData *appData, QObject *parent = nullptr);
    ~SearchModel() override;

    // A copy of the row's search; an empty one for a row that does not exist.
    Search search(int row) const;
    // The first row of the active search, found by its uid: -1 while it is
    // not known (before a load, after a load that could not read it) or not
    // listed.
    int activeSearchRow() const;
    // The outcome of the last load's read of the active search.
    Core::Status activeSearchRead() const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void activeSearchChanged(int row);
    // A load ended, with readStatus() its outcome.
    void loaded();

public slots:
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onActiveSearchChanged(const Veltrane::Norvastile::Proto::Search::Search &search);
    void onSearchChanged(const Veltrane::Norvastile::Proto::Search::Search &search);

private:
    QScopedPointer<SearchModelPrivate> d_ptr;
};

} // namespace Veltrane
