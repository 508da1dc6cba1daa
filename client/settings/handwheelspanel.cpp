/*
 * Edits the hand wheel preferences kept in the client's AppSettings. The constructor builds the
 * form, load() copies the settings into the editors, and onApply() copies the editors back, saves,
 * and then tells the InputManager if there is one. The per-axis editors sit in arrays indexed by
 * Az and El, so building, loading and applying must cover the same five pairs.
 */
#include "settings/handwheelspanel.h"

#include "settings/preferencefields.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "widgets/switchbutton.h"

#include <QDoubleSpinBox>

namespace Veltrane {

HandwheelsPanel::HandwheelsPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Client, parent)
    , m_enabled(new SwitchButton(this))
    , m_velocityMode(new SwitchButton(this))
{
    addField(QStringLiteral("Enable"), m_enabled);
    addField(QStringLiteral("Enable Velocity Mode:"), m_velocityMode);
    // Az row, then El row, for each value.
    const auto pair = [this](QDoubleSpinBox **editors, const QString &name, double maximum) {
        // editors is a two-element member array passed as a pointer, so Az and El must each pick a
        // slot within it.
        editors[Az] = preferenceSpinBox(this, maximum);
        addField(QStringLiteral("Az ") + name, editors[Az]);
        editors[El] = preferenceSpinBox(this, maximum);
        addField(QStringLiteral("El ") + name, editors[El]);
    };
    pair(m_dpt, QStringLiteral("Degrees per turn"), 360);
    pair(m_accel, QStringLiteral("Acceleration"), 50);
    pair(m_decel, QStringLiteral("Deceleration"), 50);
    pair(m_vpt, QStringLiteral("Velocity per turn"), 360);
    pair(m_maxVelocity, QStringLiteral("Max Velocity"), 50);
    finishForm();
}

HandwheelsPanel::~HandwheelsPanel() = default;

void HandwheelsPanel::load()
{
    const auto settings = m_appData->settings();
    m_enabled->setChecked(settings->handwheelEnabled());
    m_velocityMode->setChecked(settings->handwheelVelocityModeEnabled());
    for (const Axis axis : {Az, El}) {
        // A spin box clamps what it is given: a stored 400 degrees per turn shows as 360, and the
        // next Apply would write 360 back.
        m_dpt[axis]->setValue(settings->handwheelDpt(axis));
        m_accel[axis]->setValue(settings->handwheelAccel(axis));
        m_decel[axis]->setValue(settings->handwheelDecel(axis));
        m_vpt[axis]->setValue(settings->handwheelVpt(axis));
        m_maxVelocity[axis]->setValue(settings->handwheelMaxVelocity(axis));
    }
}

void HandwheelsPanel::onApply()
{
    const auto settings = m_appData->settings();
    settings->setHandwheelEnabled(m_enabled->isChecked());
    settings->setHandwheelVelocityModeEnabled(m_velocityMode->isChecked());
    for (const Axis axis : {Az, El})
        settings->setHandwheelDpt(axis, m_dpt[axis]->value());
    for (const Axis axis : {Az, El})
        settings->setHandwheelAccel(axis, m_accel[axis]->value());
    for (const Axis axis : {Az, El})
        settings->setHandwheelDecel(axis, m_decel[axis]->value());
    for (const Axis axis : {Az, El})
        settings->setHandwheelVpt(axis, m_vpt[axis]->value());
    for (const Axis axis : {Az, El})
        settings->setHandwheelMaxVelocity(axis, m_maxVelocity[axis]->value());
    // The save and the notice come after all the setters, so that both see one consistent set of
    // values rather than a half-written one.
    settings->save();
    // Wheels switched off must stop driving now, not at the next start.
    if (const auto input = m_appData->inputManager())
        input->handWheelsChanged();
}

} // namespace Veltrane
