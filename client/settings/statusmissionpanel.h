#pragma once

#include "settings/settingspanelbase.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace Veltrane {

class SwitchButton;

// The controller's UDP status output: on or off, message type, destination,
// rate and byte order.
class StatusMissionPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit StatusMissionPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~StatusMissionPanel() override;

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    SwitchButton *m_enable = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_address = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_rate = nullptr;
    SwitchButton *m_littleEndian = nullptr;
};

} // namespace Veltrane
