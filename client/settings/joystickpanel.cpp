/*
 * Edits the joystick preferences and keeps the device list current. A timer started in the
 * constructor calls refreshJoysticks(), which rebuilds the combo box when the attached devices
 * differ from m_joysticks, the list of the last rebuild. load() fills the list before the other
 * editors, and the switches drive updateControls(), which decides what can be edited. onApply()
 * writes the editors to AppSettings, saves, and then notifies the InputManager.
 */
#include "settings/joystickpanel.h"

#include "settings/preferencefields.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "widgets/switchbutton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTimer>

namespace Veltrane {

namespace {

// Names are compared by position, so {A, B} and {B, A} count as different and lead to a rebuild.
bool sameNames(const QList<JoystickInfo> &a, const QList<JoystickInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).name != b.at(i).name)
            return false;
    }
    return true;
}

} // namespace

JoystickPanel::JoystickPanel(QSharedPointer<AppData> appData, QWidget *parent)
    : SettingsPanelBase(std::move(appData), Kind::Client, parent)
    , m_enabled(new SwitchButton(this))
    , m_name(new QComboBox(this))
    , m_deadzone(preferenceSpinBox(this, 100))
    , m_timer(new QTimer(this))
{
    addField(QStringLiteral("Enable"), m_enabled);
    addField(QStringLiteral("Name"), m_name);
    const QString inverted = QStringLiteral("Inverted");
    const QString nonInverted = QStringLiteral("Non-inverted");
    m_inverted[Az] = new SwitchButton(inverted, nonInverted, this);
    addField(QStringLiteral("Az Invert"), m_inverted[Az]);
    m_inverted[El] = new SwitchButton(inverted, nonInverted, this);
    addField(QStringLiteral("El Invert"), m_inverted[El]);
    m_maxVelocity[Az] = preferenceSpinBox(this, 100);
    addField(QStringLiteral("Az Max Velocity"), m_maxVelocity[Az]);
    m_maxVelocity[El] = preferenceSpinBox(this, 100);
    addField(QStringLiteral("El Max Velocity"), m_maxVelocity[El]);
    m_filterEnabled[Az] = new SwitchButton(this);
    addField(QStringLiteral("Az Filter Enable"), m_filterEnabled[Az]);
    m_filterEnabled[El] = new SwitchButton(this);
    addField(QStringLiteral("El Filter Enable"), m_filterEnabled[El]);
    // The setting's own limit, which the filter is built with: the page
    // offers no bandwidth that the setting would not hold.
    m_filterBw[Az] = preferenceSpinBox(this, AppSettings::MaxJoystickFilterBw);
    addField(QStringLiteral("Az LPF Filter Bandwidth"), m_filterBw[Az]);
    m_filterBw[El] = preferenceSpinBox(this, AppSettings::MaxJoystickFilterBw);
    addField(QStringLiteral("El LPF Filter Bandwidth"), m_filterBw[El]);
    addField(QStringLiteral("Dead Zone"), m_deadzone);
    finishForm();

    for (SwitchButton *button : {m_enabled, m_filterEnabled[Az], m_filterEnabled[El]})
        connect(button, &SwitchButton::toggled, this, &JoystickPanel::updateControls);

    // Ten checks a second. A tick on a hidden page ends at the visibility test, before the devices
    // are enumerated, so the timer can run for the page's whole life.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { refreshJoysticks(false); }, Qt::DirectConnection);
    m_timer->start();
}

JoystickPanel::~JoystickPanel() = default;

void JoystickPanel::load()
{
    // Forced, since with nothing attached the new list equals the still empty m_joysticks and the
    // placeholder entry would not be added.
    refreshJoysticks(true);
    const auto settings = m_appData->settings();
    m_enabled->setChecked(settings->joystickEnabled());
    for (const Axis axis : {Az, El})
        m_inverted[axis]->setChecked(settings->joystickInverted(axis));
    for (const Axis axis : {Az, El})
        m_maxVelocity[axis]->setValue(settings->joystickMaxVelocity(axis));
    for (const Axis axis : {Az, El})
        m_filterEnabled[axis]->setChecked(settings->joystickFilterEnabled(axis));
    for (const Axis axis : {Az, El})
        m_filterBw[axis]->setValue(settings->joystickFilterBw(axis));
    m_deadzone->setValue(settings->joystickDeadzone());
    // Called outright, so that the editors match the switches even when loading toggled none of
    // them.
    updateControls();
}

void JoystickPanel::onApply()
{
    const auto settings = m_appData->settings();
    settings->setJoystickEnabled(m_enabled->isChecked());
    // The item's data, not its text: an absent device reads "X [NOT FOUND]" but carries plain X,
    // so an Apply keeps the saved name.
    settings->setJoystickName(m_name->currentData(Qt::UserRole).toString());
    for (const Axis axis : {Az, El})
        settings->setJoystickInverted(axis, m_inverted[axis]->isChecked());
    for (const Axis axis : {Az, El})
        settings->setJoystickMaxVelocity(axis, m_maxVelocity[axis]->value());
    for (const Axis axis : {Az, El})
        settings->setJoystickFilterEnabled(axis, m_filterEnabled[axis]->isChecked());
    for (const Axis axis : {Az, El})
        settings->setJoystickFilterBw(axis, m_filterBw[axis]->value());
    settings->setJoystickDeadzone(m_deadzone->value());
    settings->save();
    if (const auto input = m_appData->inputManager())
        input->joystickChanged();
}

void JoystickPanel::refreshJoysticks(bool force)
{
    // force does not override this: a hidden page keeps its old list and m_joysticks.
    if (!isVisible())
        return;
    const QList<JoystickInfo> joysticks = Joystick::availableJoysticks();
    if (!force && sameNames(joysticks, m_joysticks))
        return;

    const QString saved = m_appData->settings()->joystickName();
    m_name->clear();
    bool matched = false;
    for (const JoystickInfo &info : joysticks) {
        // Jogging needs two axes.
        if (info.axisCount <= 1)
            continue;
        m_name->addItem(info.name, info.name);
        // With two devices of the same name the first is selected, as the name is all there is to
        // match.
        if (!matched && info.name == saved) {
            m_name->setCurrentIndex(m_name->count() - 1);
            matched = true;
        }
    }
    if (joysticks.isEmpty()) {
        m_name->addItem(QStringLiteral("No Joysticks Found"), QString());
    } else if (!matched && !saved.isEmpty()) {
        // Adding to an empty combo box makes the first device current, and an insertion before it
        // leaves that device current. Index 0 must therefore be selected to show the missing name.
        m_name->insertItem(0, saved + QStringLiteral(" [NOT FOUND]"), saved);
        m_name->setCurrentIndex(0);
    } else if (saved.isEmpty()) {
        m_name->insertItem(0, QStringLiteral("Select a Joystick"), QString());
        m_name->setCurrentIndex(0);
    }
    // Keeps the devices skipped for too few axes as well, since the next comparison is made
    // against the full list.
    m_joysticks = joysticks;
}

void JoystickPanel::updateControls()
{
    const bool on = m_enabled->isChecked();
    m_name->setEnabled(on);
    for (const Axis axis : {Az, El}) {
        m_inverted[axis]->setEnabled(on);
        m_maxVelocity[axis]->setEnabled(on);
        m_filterEnabled[axis]->setEnabled(on);
        // A bandwidth needs both switches: with the joystick on, the Az filter on and the El
        // filter off, only the Az box is enabled.
        m_filterBw[axis]->setEnabled(on && m_filterEnabled[axis]->isChecked());
    }
    m_deadzone->setEnabled(on);
}

} // namespace Veltrane
