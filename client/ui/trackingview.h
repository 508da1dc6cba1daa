#pragma once

#include <QScopedPointer>
#include <QSharedPointer>
#include <QWidget>

namespace Veltrane {

class AppData;
class TrackingViewPrivate;

// The last 30 s of the active track channel's loop as three strip charts:
// pointing error, dynamic bandwidth with its dynamics estimate, and RSSI.
// The graphs draw the status model's history; a 30 ms timer replots them
// while the view is visible.
class TrackingView : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(TrackingView)

public:
    TrackingView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~TrackingView() override;

private slots:
    void onPlotTimeout();

private:
    QScopedPointer<TrackingViewPrivate> d_ptr;
};

} // namespace Veltrane
