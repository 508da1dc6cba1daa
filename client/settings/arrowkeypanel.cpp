/*
 * Edits the arrow-key preferences kept in the client's own settings, so nothing here asks a
 * controller service or reports a status: load() copies the settings into the editors and
 * onApply() copies the editors back.
 */
#include "settings/arrowkeypanel.h"

#include "settings/preferencefields.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "widgets/switchbutton.h"

#include <QDoubleSpinBox>

namespace Veltrane {

ArrowKeyPanel::ArrowKeyPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Client, parent)
    , m_enabled(new SwitchButton(this))
{
    addField(QStringLiteral("Enable Arrow Keys:"), m_enabled);
    // The axis value itself is the index into the two-element array, so Az and El have to stay 0
    // and 1.
    m_velocity[Az] = preferenceSpinBox(this, 50);
    addField(QStringLiteral("Az Velocity"), m_velocity[Az]);
    m_velocity[El] = preferenceSpinBox(this, 50);
    addField(QStringLiteral("El Velocity"), m_velocity[El]);
    finishForm();
}

ArrowKeyPanel::~ArrowKeyPanel() = default;

void ArrowKeyPanel::load()
{
    const auto settings = m_appData->settings();
    m_enabled->setChecked(settings->arrowKeysEnabled());
    m_velocity[Az]->setValue(settings->arrowKeysVelocity(Az));
    m_velocity[El]->setValue(settings->arrowKeysVelocity(El));
}

void ArrowKeyPanel::onApply()
{
    const auto settings = m_appData->settings();
    settings->setArrowKeysEnabled(m_enabled->isChecked());
    settings->setArrowKeysVelocity(Az, m_velocity[Az]->value());
    settings->setArrowKeysVelocity(El, m_velocity[El]->value());
    // The save comes after the three setters so that one call covers them all.
    settings->save();
}

} // namespace Veltrane
