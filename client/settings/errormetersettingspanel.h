#pragma once

#include "settings/settingspanelbase.h"

namespace Veltrane {

class SwitchButton;

// The track-error meter's client preference: its 45° grid lines.
class ErrorMeterSettingsPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit ErrorMeterSettingsPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~ErrorMeterSettingsPanel() override;

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    SwitchButton *m_show45Axis = nullptr;
};

} // namespace Veltrane
