/*
 * Draws a stick position as a red dot over a cross-hair and a dead-zone circle. The setters store
 * a value and schedule a paint only when it differs from the stored one; paintEvent() then redraws
 * everything from those values.
 */
#include "widgets/joystickwidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Veltrane {

namespace {
// Whole pixels, towards zero; values far off the widget stay far off.
int truncated(double pixels)
{
    // Clamping does not remove a NaN, and converting one to int is undefined, so it becomes 0
    // first.
    if (!std::isfinite(pixels))
        return 0;
    return static_cast<int>(std::clamp(pixels, -1e6, 1e6));
}
} // namespace

JoystickWidget::JoystickWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(240, 240);
}

void JoystickWidget::setDeadzone(double deadzone)
{
    if (m_deadzone == deadzone)
        return;
    m_deadzone = deadzone;
    update();
}

void JoystickWidget::updatePosition(Axis axis, double position)
{
    if (axis != Az && axis != El)
        return;
    double &stored = axis == Az ? m_x : m_y;
    if (stored == position)
        return;
    stored = position;
    update();
}

void JoystickWidget::paintEvent(QPaintEvent *)
{
    const int half = std::min(width(), height()) / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the origin is the widget's centre, and positive y points down.
    painter.translate(QRectF(rect()).center());
    painter.fillRect(QRect(-half, -half, 2 * half, 2 * half), Qt::black);
    // The cross-hair on whole pixels, crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::white);
    painter.drawLine(0, -half, 0, half);
    painter.drawLine(-half, 0, half, 0);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dead zone is a percentage of the half side: 20 with half = 120 gives a radius of 24
    // pixels.
    const int deadzone = truncated(m_deadzone / 100.0 * half);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(0, 0), deadzone, deadzone);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::red);
    // A position of 16384 with half = 120 lands 60 pixels from the centre.
    painter.drawEllipse(QPoint(truncated(m_x / 32768.0 * half), truncated(m_y / 32768.0 * half)),
                        3, 3);
}

} // namespace Veltrane
