#pragma once

#include "settings/settingspanelbase.h"
#include "state/streamgate.h"

#include "common.pb.h"

class QDoubleSpinBox;
class QPushButton;

namespace Veltrane {
class StatusFields;
}

namespace Veltrane {

// Teaches the controller its stow position: shows the live position of both
// axes (with offsets and as raw encoder readings) and the stored stow
// position; "Set as Stow Position" stores the current raw encoder position.
// While no status of the controller's is in, or it gives no raw encoder
// position, the boxes show no number and the button is disabled.
class StowHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit StowHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~StowHardwarePanel() override;

    // Display az, display el, encoder az, encoder el, stow az, stow el.
    QDoubleSpinBox *positionBox(int index) const { return m_boxes[index]; }
    QPushButton *setButton() const { return m_set; }

public slots:
    void onApply() override;

protected slots:
    void onPositionActualChanged(Veltrane::Axis axis, double position);
    void onPositionEncoderChanged(Veltrane::Axis axis, double position);
    void onStowPositionChanged(double az, double el);

protected:
    void load() override;
    bool mayEdit(const QWidget *widget) const override;

private:
    QDoubleSpinBox *m_boxes[6];
    QPushButton *m_set;
    // The display and raw encoder positions follow the status; the boxes
    // show them clamped and rounded, the button sends them as received.
    StatusFields *m_fields = nullptr;
    StreamGate m_events;
};

} // namespace Veltrane
