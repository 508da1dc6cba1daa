#pragma once

#include "settings/settingspanelbase.h"

class QDoubleSpinBox;
class QLineEdit;

namespace Veltrane {

// The controller's system name, reflector diameter and acquisition aid
// aperture. Factory users edit all three, administrators only the name.
class GeneralHardwarePanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit GeneralHardwarePanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~GeneralHardwarePanel() override;

    QLineEdit *nameEdit() const { return m_name; }
    QDoubleSpinBox *diameterSpinBox() const { return m_diameter; }
    QDoubleSpinBox *apertureSpinBox() const { return m_aperture; }

public slots:
    void onApply() override;

protected:
    void load() override;
    bool mayEdit(const QWidget *widget) const override;

private:
    QLineEdit *m_name = nullptr;
    QDoubleSpinBox *m_diameter = nullptr;
    QDoubleSpinBox *m_aperture = nullptr;
    bool m_factory = false;
};

} // namespace Veltrane
