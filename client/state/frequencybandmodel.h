#pragma once

#include "services/frequencyband.h"
#include "state/rowlistmodel.h"

#include <QScopedPointer>

namespace Veltrane {

class AppData;
class FrequencyBandModelPrivate;

// The frequency bands of all four feeds, one row each. Loads itself when the
// streams start and follows the Feed client service's band events.
class FrequencyBandModel : public RowListModel<FrequencyBand>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(FrequencyBandModel)

public:
    enum Column { IdColumn, FeedColumn, NameColumn, MinFrequencyColumn, MaxFrequencyColumn,
                  DetectorGainAzColumn, DetectorGainElColumn, AlignmentAngleColumn,
                  ColumnCount };

    explicit FrequencyBandModel(AppData *appData, QObject *parent = nullptr);
    ~FrequencyBandModel() override;

    // A copy of the row's band; a default band for a row that does not exist.
    FrequencyBand frequencyBand(int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public slots:
    void clear();
    void load();
    void onStreamsStarted();
    void onStreamsStopped();
    void onBandAdded(const Veltrane::FrequencyBand &band);
    void onBandUpdated(const Veltrane::FrequencyBand &band);
    void onBandDeleted(const Veltrane::FrequencyBand &band);

private:
    QScopedPointer<FrequencyBandModelPrivate> d_ptr;
};

} // namespace Veltrane
