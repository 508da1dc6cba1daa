#pragma once

#include "settings/settingspanelbase.h"

class QSpinBox;

namespace Veltrane {

// The VLAN of the controller's EtherCAT bus; only factory users change it.
class NetworkPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit NetworkPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~NetworkPanel() override;

    QSpinBox *vlanSpinBox() const { return m_vlan; }

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    QSpinBox *m_vlan = nullptr;
};

} // namespace Veltrane
