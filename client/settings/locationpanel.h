#pragma once

#include "settings/settingspanelbase.h"

class QDoubleSpinBox;

namespace Veltrane {

// The site position the controller uses: latitude, longitude and altitude,
// written together.
class LocationPanel : public SettingsPanelBase
{
    Q_OBJECT

public:
    explicit LocationPanel(QSharedPointer<AppData> appData, QWidget *parent = nullptr);
    ~LocationPanel() override;

public slots:
    void onApply() override;

protected:
    void load() override;

private:
    QDoubleSpinBox *m_latitude = nullptr;
    QDoubleSpinBox *m_longitude = nullptr;
    QDoubleSpinBox *m_altitude = nullptr;
    // Once edited, every Apply sends the whole location.
    bool m_edited = false;
};

} // namespace Veltrane
