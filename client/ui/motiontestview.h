#pragma once

#include <QScopedPointer>
#include <QSharedPointer>
#include <QWidget>

namespace Veltrane {

class AppData;
class MotionTestViewPrivate;

// A bench panel that moves the pedestal directly: both axes to a position,
// by a step or at a velocity, stop both, clear the servo faults. Each button
// sends its commands at once, azimuth first; no result is shown.
class MotionTestView : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(MotionTestView)

public:
    MotionTestView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~MotionTestView() override;

private slots:
    void onGoPositionClicked();
    void onGoPositionDeltaClicked();
    void onGoVelocityClicked();
    void onStopClicked();
    void onClearFaultsClicked();

private:
    QScopedPointer<MotionTestViewPrivate> d_ptr;
};

} // namespace Veltrane
