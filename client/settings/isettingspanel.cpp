/*
 * Takes a share in the AppData and keeps it until the page is destroyed.
 */
#include "settings/isettingspanel.h"

#include "state/appdata.h"

namespace Veltrane {

ISettingsPanel::ISettingsPanel(QSharedPointer<AppData> appData)
    : m_appData(std::move(appData))
{
}

ISettingsPanel::~ISettingsPanel() = default;

} // namespace Veltrane
