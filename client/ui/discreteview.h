#pragma once

#include "nv-system.pb.h"

#include <QScopedPointer>
#include <QSharedPointer>
#include <QWidget>

namespace Veltrane {

class AppData;
class DiscreteViewPrivate;

// The controller's discrete inputs and outputs as lamps, named by the
// controller: inputs read-only, outputs switched by a click. Built from the
// controller's lists when the streams start, emptied when they stop, and
// kept up to date by the System service's change events.
class DiscreteView : public QWidget
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(DiscreteView)

public:
    DiscreteView(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~DiscreteView() override;

public slots:
    void onStreamsStarted();
    void onStreamsStopped();
    void onOutputClicked(bool checked);
    void onDiscreteInputChanged(Veltrane::Norvastile::Proto::System::DiscreteInputId id, bool state);
    void onDiscreteOutputChanged(Veltrane::Norvastile::Proto::System::DiscreteOutputId id, bool state);

private:
    QScopedPointer<DiscreteViewPrivate> d_ptr;
};

} // namespace Veltrane
