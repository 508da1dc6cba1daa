/*
 * Offers one client-side switch for the error meter's 45° grid lines; load() copies the stored
 * preference into it, and onApply() writes it back and saves.
 */
#include "settings/errormetersettingspanel.h"

#include "state/appdata.h"
#include "state/appsettings.h"
#include "widgets/switchbutton.h"

namespace Veltrane {

ErrorMeterSettingsPanel::ErrorMeterSettingsPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Client, parent)
    , m_show45Axis(new SwitchButton(this))
{
    addField(QStringLiteral("Show 45° Axis Grid Lines:"), m_show45Axis);
    finishForm();
}

ErrorMeterSettingsPanel::~ErrorMeterSettingsPanel() = default;

void ErrorMeterSettingsPanel::load()
{
    m_show45Axis->setChecked(m_appData->settings()->errorMeterShow45Axis());
}

void ErrorMeterSettingsPanel::onApply()
{
    const auto settings = m_appData->settings();
    // The switch is not tracked, so Apply stores its value whether or not it changed.
    settings->setErrorMeterShow45Axis(m_show45Axis->isChecked());
    settings->save();
}

} // namespace Veltrane
