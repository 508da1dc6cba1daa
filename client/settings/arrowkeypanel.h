#pragma once

#include "settings/settingspanelbase.h"

class QDoubleSpinBox;

namespace Veltrane {

class SwitchButton;

// Arrow-key jogging: on or off and the jog velocity of each axis.
class ArrowKeyPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit ArrowKeyPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ArrowKeyPanel() override;

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    SwitchButton *m_enabled = nullptr;
    QDoubleSpinBox *m_velocity[2] = {};
};

} // namespace Veltrane
