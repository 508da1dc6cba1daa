#pragma once

#include "core/status.h"
#include "state/streamgate.h"
#include "nv-system.pb.h"

#include <QSharedPointer>
#include <QWidget>

namespace Veltrane {

class AppData;
class FormState;
class SwitchButton;

// The camera's page: switches the pedestal camera's power through the
// controller's discrete output and shows the output's state: none, and
// disabled, while it could not be read. A refused switch is put back and
// reported.
class CameraPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CameraPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~CameraPanel() override;

protected slots:
    void onStreamsStarted();
    void onDiscreteOutputChanged(Veltrane::Norvastile::Proto::System::DiscreteOutputId id,
                                 bool value);
    void onCameraPowerChanged(bool enable);

private:
    void showPower(bool enable);
    void showUnread(const Core::Status &read);

    QSharedPointer<AppData> m_appData;
    SwitchButton *m_power;
    FormState *m_state;
    StreamGate m_events;
};

} // namespace Veltrane
