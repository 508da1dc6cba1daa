#pragma once

#include "settings/settingspanelbase.h"

class QDoubleSpinBox;
class QSpinBox;

namespace Veltrane {

class SwitchButton;

// The automatic stow equipment: whether it is installed, how close to the
// stow position the pedestal must be and how long the stow pin may take.
class AutoStowHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit AutoStowHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~AutoStowHardwarePanel() override;

    SwitchButton *enableEditor() const { return m_enable; }
    QDoubleSpinBox *positionErrorEditor() const { return m_positionError; }
    QSpinBox *pinTimeoutEditor() const { return m_pinTimeout; }

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    SwitchButton *m_enable;
    QDoubleSpinBox *m_positionError;
    QSpinBox *m_pinTimeout;
};

} // namespace Veltrane
