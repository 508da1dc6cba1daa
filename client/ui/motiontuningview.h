#pragma once

#include <QScopedPointer>
#include <QSharedPointer>
#include <QWidget>

namespace Veltrane {

class AppData;
class MotionTuningViewPrivate;

// The servo loops of both axes over the last 30 s: commanded against actual
// position and velocity, and the motor current, elevation left and azimuth
// right. The graphs draw the status model's history; a 30 ms timer replots
// them while the view is visible.
class MotionTuningView : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(MotionTuningView)

public:
    MotionTuningView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~MotionTuningView() override;

private slots:
    void onPlotTimeout();

private:
    QScopedPointer<MotionTuningViewPrivate> d_ptr;
};

} // namespace Veltrane
