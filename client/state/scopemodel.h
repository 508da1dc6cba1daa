#pragma once

#include "core/status.h"

#include <QAbstractListModel>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class QCPGraphData;
template <class DataType>
class QCPDataContainer;
typedef QCPDataContainer<QCPGraphData> QCPGraphDataContainer;

namespace Veltrane {

class AppData;
class ScopeModelPrivate;

// The data scope on the client side: its settings as one row (the editable
// time span and per trace enable, scale and offset, with the read-only
// channel, time max and running flag), and the five traces that the scope
// view plots: 0 Strobe 1, 1 Strobe 2, 2 AM, 3 RSSI, 4 DQM. Each data block
// replaces its trace, scaled and offset, with samples 8 us apart; no signal
// is raised for it, the view replots on its own timer. An active channel or
// running flag that the controller did not give is unknown: its column holds
// an invalid QVariant. GUI thread only.
class ScopeModel : public QAbstractListModel
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ScopeModel)

public:
    enum Column {
        ChannelColumn = 0,
        TimeSpanColumn = 1, // seconds; 0 fits the axis to the data
        TimeMaxColumn = 2,  // seconds: the length of the latest block
        EnableColumn = 3,   // to 7, one per trace
        ScaleColumn = 8,    // to 12
        OffsetColumn = 13,  // to 17
        RunningColumn = 18,
        ColumnCount = 19,
    };
    static constexpr int TraceCount = 5;
    static constexpr double SampleRate = 125000.0; // samples per second

    // appData is not owned and must outlive the model.
    explicit ScopeModel(AppData *appData, QObject *parent = nullptr);
    ~ScopeModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Asks the controller to make channel (an id of channels()) the active
    // one; its result. The stored channel changes when the controller
    // announces it.
    Core::Status setActiveChannel(int channel);

    // The outcome of the reads behind the channel selector (the channel
    // names, then the active channel): failed before the first load, and
    // while either read failed until the controller announces its channel.
    Core::Status channelRead() const;

    // The points of trace 0 to 4, shared with the plot's graph; a null
    // pointer for any other number.
    const QSharedPointer<QCPGraphDataContainer> &traceData(int trace) const;

public slots:
    void load();
    // The channel names, index = channel id.
    QVector<QString> channels();
    void onStreamsStarted();
    void onStreamsStopped();
    void onRunningChanged(bool running);
    void onChannelChanged(int channel);
    void onChannelData(int channel, const QVector<double> &data);

signals:
    void onChannelsChanged();

private:
    QScopedPointer<ScopeModelPrivate> d_ptr;
};

} // namespace Veltrane
