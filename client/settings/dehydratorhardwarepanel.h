#pragma once

#include "settings/settingspanelbase.h"

class QLineEdit;
class QSpinBox;

namespace Veltrane {

class SwitchButton;

// How the controller reaches its dehydrator: enable, IP address, SNMP
// community and polling rate. The community is a credential: it is read only
// for users who may edit it, shown masked and sent only once typed.
class DehydratorHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:

    explicit DehydratorHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~DehydratorHardwarePanel() override;

    SwitchButton *enableSwitch() const { return m_enable; }
    QLineEdit *ipAddressEdit() const { return m_ipAddress; }
    QLineEdit *communityEdit() const { return m_community; }
    QSpinBox *pollRateSpinBox() const { return m_pollRate; }

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    SwitchButton *m_enable = nullptr;
    QLineEdit *m_ipAddress = nullptr;
    QLineEdit *m_community = nullptr;
    QSpinBox *m_pollRate = nullptr;
};

} // namespace Veltrane
