/*
 * Three exclusive buttons show and set the input manager's mode for one axis. A click goes to the
 * manager through changeInputMode; the manager's signal comes back to inputModeChanged, which
 * reads the mode and checks the matching button, so the manager's mode is the one that counts.
 * updatePanel answers changes of devices and settings: it enables the velocity buttons and takes
 * the axis off a mode whose device has gone.
 */
#include "ui/inputmodepanel.h"

#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "widgets/repolish.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVariant>

namespace Veltrane {

namespace {

// Auto-exclusion works among buttons of one parent, which these get when the panel's layout takes
// them.
QPushButton *modeButton(const QString &text, const char *align)
{
    auto *button = new QPushButton(text);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setProperty("control", QStringLiteral("inputmode"));
    button->setProperty("align", QString::fromLatin1(align));
    // toggled comes for clicks and for setChecked alike, so the look follows the mode whichever
    // side changed it.
    QObject::connect(button, &QAbstractButton::toggled, button, [button] { repolish(button); });
    return button;
}

} // namespace

InputModePanel::InputModePanel(QSharedPointer<AppData> appData, Axis axis, QWidget *parent)
    : QWidget(parent),
      m_appData(std::move(appData)),
      m_axis(axis),
      m_handwheelPosition(modeButton(QStringLiteral("HW Position"), "center")),
      m_handwheelVelocity(modeButton(QStringLiteral("HW Velocity"), "center")),
      m_joystickVelocity(modeButton(QStringLiteral("JS Velocity"), "right"))
{
    m_handwheelPosition->setChecked(true);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(m_handwheelPosition);
    layout->addWidget(m_handwheelVelocity);
    layout->addWidget(m_joystickVelocity);

    // Commands hang on clicked, which setChecked does not emit, so showing the manager's mode
    // never sets it again.
    connect(m_handwheelPosition, &QAbstractButton::clicked, this,
            [this] { changeInputMode(AIM_HandwheelPos); });
    connect(m_handwheelVelocity, &QAbstractButton::clicked, this,
            [this] { changeInputMode(AIM_HandwheelVel); });
    connect(m_joystickVelocity, &QAbstractButton::clicked, this,
            [this] { changeInputMode(AIM_JoystickVel); });

    if (const QSharedPointer<InputManager> manager = m_appData->inputManager()) {
        connect(manager.data(), &InputManager::inputModeChanged, this,
                &InputModePanel::inputModeChanged);
        connect(manager.data(), &InputManager::hasHandWheelsChanged, this,
                &InputModePanel::updatePanel);
        connect(manager.data(), &InputManager::hasJoystickChanged, this,
                &InputModePanel::updatePanel);
    }
    if (const QSharedPointer<AppSettings> settings = m_appData->settings()) {
        connect(settings.data(), &AppSettings::onHandwheelVelocityModeEnabledChanged, this,
                &InputModePanel::updatePanel);
    }

    // The signals tell only of changes, so the present state is fetched by hand. m_shownMode still
    // holds AIM_InputNone here, so any other mode counts as new and is shown.
    inputModeChanged(m_axis);
    updatePanel();
}

InputModePanel::~InputModePanel() = default;

void InputModePanel::changeInputMode(AxisInputMode mode)
{
    // The click has checked the button already; the manager's
    // inputModeChanged confirms the mode.
    if (const QSharedPointer<InputManager> manager = m_appData->inputManager())
        manager->setInput(m_axis, mode);
}

void InputModePanel::inputModeChanged(Axis axis)
{
    const QSharedPointer<InputManager> manager = m_appData->inputManager();
    // The signal comes for the other axes too.
    if (!manager || axis != m_axis)
        return;
    const AxisInputMode mode = manager->input(axis);
    if (mode == m_shownMode)
        return;
    m_shownMode = mode;
    // This button also stands for the arrow keys, so in that mode it stays enabled without a
    // joystick.
    m_joystickVelocity->setEnabled(manager->hasJoystick() || mode == AIM_ArrowKeyVel);

    switch (mode) {
    case AIM_DesignatePos:
    case AIM_HandwheelPos:
        m_handwheelPosition->setChecked(true);
        break;
    case AIM_HandwheelVel:
        m_handwheelVelocity->setChecked(true);
        break;
    case AIM_JoystickVel:
    case AIM_ArrowKeyVel:
        m_joystickVelocity->setChecked(true);
        break;
    default:
        break;
    }
}

void InputModePanel::updatePanel()
{
    const QSharedPointer<InputManager> manager = m_appData->inputManager();
    if (!manager)
        return;
    const QSharedPointer<AppSettings> settings = m_appData->settings();
    const bool hasWheel = manager->hasHandWheels(m_axis);
    const bool hasJoystick = manager->hasJoystick();

    // Velocity needs the wheel and the setting together. The position button is not disabled here,
    // as it is the mode to fall back on.
    m_handwheelVelocity->setEnabled(hasWheel && settings && settings->handwheelVelocityModeEnabled());
    m_joystickVelocity->setEnabled(hasJoystick || manager->input(m_axis) == AIM_ArrowKeyVel);

    // A device that went leaves its axis on the hand wheel's position mode.
    if (!hasWheel && manager->input(m_axis) == AIM_HandwheelVel)
        manager->setInput(m_axis, AIM_HandwheelPos);
    // Set on the manager, not on the button, which follows through inputModeChanged. Arrow-key
    // velocity is left alone, since it needs no joystick.
    if (!hasJoystick && manager->input(m_axis) == AIM_JoystickVel)
        manager->setInput(m_axis, AIM_HandwheelPos);
}

} // namespace Veltrane
