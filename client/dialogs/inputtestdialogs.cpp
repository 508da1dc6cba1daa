/*
 * Shows the live raw input of a joystick or of two hand wheels while keeping that input from
 * moving the axes. The base class does the keeping: its constructor saves the input mode of both
 * axes and switches them off, and its destructor writes the saved modes back. The derived
 * constructors lay out their widgets and connect them to the input manager's raw signals. Without
 * an input manager the windows still open, but show no live input.
 */
#include "dialogs/inputtestdialogs.h"

#include "dialogs/formlayout.h"
#include "state/appdata.h"
#include "state/appsettings.h"
#include "state/inputmanager.h"
#include "widgets/dial.h"
#include "widgets/dialneedle.h"
#include "widgets/dialogbuttons.h"
#include "widgets/joystickwidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Veltrane {

namespace {

QHBoxLayout *buttonRow(QPushButton *button)
{
    auto *row = new QHBoxLayout;
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(button);
    return row;
}

} // namespace

InputTestDialog::InputTestDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : QDialog(parent), m_appData(std::move(appData))
{
    if (m_appData)
        m_inputManager = m_appData->inputManager();
    if (m_inputManager) {
        // Both modes are read before they are overwritten; the other way round, the destructor
        // would restore AIM_InputNone.
        m_azMode = m_inputManager->input(Az);
        m_elMode = m_inputManager->input(El);
        m_inputManager->setInput(Az, AIM_InputNone);
        m_inputManager->setInput(El, AIM_InputNone);
    }
}

// Input comes back when the object is destroyed, not when its window hides. That is why
// addCloseButton() ties deletion to both ways of ending the dialog.
InputTestDialog::~InputTestDialog()
{
    if (m_inputManager) {
        m_inputManager->setInput(Az, m_azMode);
        m_inputManager->setInput(El, m_elMode);
    }
}

// Because the dialog deletes itself, it must be created with new and not on the stack.
QPushButton *InputTestDialog::addCloseButton()
{
    QPushButton *close = Form::button(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(this, &QDialog::accepted, this, &QObject::deleteLater);
    connect(this, &QDialog::rejected, this, &QObject::deleteLater);
    DialogButtons::enterPresses(this, nullptr);
    return close;
}

JoystickTestDialog::JoystickTestDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : InputTestDialog(std::move(appData), parent)
{
    setObjectName(QStringLiteral("Veltrane__JoystickTestDialog"));
    setWindowTitle(QStringLiteral("Joystick Test"));

    m_joystick = new JoystickWidget(this);
    m_close = addCloseButton();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_joystick, 1);
    layout->addLayout(buttonRow(m_close));

    // Uses m_appData, since the parameter was moved into the base and is empty by now. The present
    // dead zone is set once, then changes are followed.
    if (const auto settings = m_appData ? m_appData->settings() : nullptr) {
        m_joystick->setDeadzone(settings->joystickDeadzone());
        connect(settings.data(), &AppSettings::onJoystickDeadzoneChanged, m_joystick,
                &JoystickWidget::setDeadzone);
    }
    if (m_inputManager)
        connect(m_inputManager.data(), &InputManager::joystickRawChanged, m_joystick,
                &JoystickWidget::updatePosition);
}

HandwheelTestDialog::HandwheelTestDialog(QSharedPointer<AppData> appData, QWidget *parent)
    : InputTestDialog(std::move(appData), parent)
{
    setObjectName(QStringLiteral("Veltrane__HandwheelTestDialog"));
    setWindowTitle(QStringLiteral("Handwheel Test"));

    // The axis value is the index into the two slots of m_dials, so Az and El must be 0 and 1.
    for (const Axis axis : {Az, El}) {
        auto *dial = new Dial(this);
        dial->setHasLimitIndicators(false);
        dial->setLabel(axis == Az ? QStringLiteral("Azimuth") : QStringLiteral("Elevation"));
        dial->setSubLabel(QString());
        auto *needle = new DialNeedle(dial);
        needle->setColor(QColor(255, 0, 0, 255));
        // Places the needle at the present angle, so the dial is right before the first signal
        // arrives.
        needle->setAngle(m_inputManager ? m_inputManager->handWheelPosition(axis) : 0.0);
        dial->addNeedle(needle);
        m_dials[axis] = dial;
    }
    m_close = addCloseButton();

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_dials[Az], 0, 0);
    grid->addWidget(m_dials[El], 0, 1);
    grid->addLayout(buttonRow(m_close), 1, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 0);

    if (m_inputManager)
        connect(m_inputManager.data(), &InputManager::handWheelRawChanged, this,
                &HandwheelTestDialog::onHandwheelRawChanged);
    setMinimumSize(640, 480);
}

// The check guards the two-element array against other axis values.
Dial *HandwheelTestDialog::dial(Axis axis) const
{
    return axis == Az || axis == El ? m_dials[axis] : nullptr;
}

// The position is used as the angle without scaling: 90 puts the needle at 90.
void HandwheelTestDialog::onHandwheelRawChanged(Axis axis, short position)
{
    Dial *target = dial(axis);
    if (!target)
        return;
    if (DialNeedle *needle = target->needle(0)) {
        needle->setAngle(position);
        target->redraw();
    }
}

} // namespace Veltrane
