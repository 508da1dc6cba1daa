/*
 * A repeating timer drives the flash: setFlashing starts and stops it, and each timeout swaps the
 * style property and repolishes the button so that the style sheet is applied anew.
 */
#include "widgets/notificationbutton.h"

#include "widgets/repolish.h"

#include <QTimer>
#include <QVariant>

namespace Veltrane {

namespace {
const char FlashProperty[] = "flash";
}

NotificationButton::NotificationButton(QWidget *parent) : QPushButton(parent)
{
    init();
}

NotificationButton::NotificationButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    init();
}

void NotificationButton::init()
{
    m_level = QStringLiteral("error");
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &NotificationButton::onFlash);
}

bool NotificationButton::isFlashing() const
{
    return m_flashing;
}

void NotificationButton::setFlashing(bool on)
{
    // Repeating the current state must not restart the timer or its phase.
    if (m_flashing == on)
        return;
    m_flashing = on;
    // From false, the first timeout shows the level and the second m_idle.
    m_phase = false;
    if (on) {
        m_timer->start(FlashInterval);
    } else {
        // The stop may fall while the level shows, and no later timeout would clear it.
        setProperty(FlashProperty, QString());
        repolish(this);
        m_timer->stop();
    }
}

QString NotificationButton::level() const
{
    return m_level;
}

void NotificationButton::setLevel(const QString &level)
{
    m_level = level;
}

void NotificationButton::onFlash()
{
    if (!m_flashing)
        return;
    setProperty(FlashProperty, m_phase ? m_idle : m_level);
    m_phase = !m_phase;
    repolish(this);
    repaint();
}

} // namespace Veltrane
