/*
 * Turns a needle's centre, length and angles into a filled wedge and paints it. The setters store
 * their value and raise the changed flag; the next draw of a shown needle rebuilds the cached
 * outline, so several setters between two draws cost one rebuild.
 */
#include "widgets/dialneedle.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

namespace Veltrane {

DialNeedle::DialNeedle(QObject *parent) : QObject(parent) {}

template <class T>
void DialNeedle::assign(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    m_changed = true;
}

void DialNeedle::setName(const QString &name)
{
    assign(m_name, name);
}

void DialNeedle::setColor(const QColor &color)
{
    assign(m_color, color);
}

void DialNeedle::setCenter(double x, double y)
{
    assign(m_x, x);
    assign(m_y, y);
}

void DialNeedle::setLength(double length)
{
    assign(m_length, length);
}

void DialNeedle::setOffset(double offset)
{
    assign(m_offset, offset);
}

void DialNeedle::setAngle(double angle)
{
    assign(m_angle, angle);
}

void DialNeedle::setVisible(bool visible)
{
    assign(m_visible, visible);
}

void DialNeedle::setKnown(bool known)
{
    assign(m_known, known);
}

QPolygonF DialNeedle::polygon() const
{
    const double l = m_length;
    QPolygonF wedge;
    wedge << QPointF(-0.03 * l, 0) << QPointF(0.03 * l, 0) << QPointF(1, 0.9 * l)
          << QPointF(-1, 0.9 * l) << QPointF(-0.03 * l, 0);
    QTransform transform;
    transform.translate(m_x, m_y);
    // The wedge is built pointing down, as y grows downwards on screen, and 180 turns it up: angle
    // 0 with offset 0 points to 12 o'clock, 90 to 3 o'clock.
    transform.rotate(m_angle + m_offset + 180);
    return transform.map(wedge);
}

QPainterPath DialNeedle::outline() const
{
    QPainterPath path;
    path.addPolygon(polygon());
    path.closeSubpath();
    return path;
}

void DialNeedle::draw(QPainter &painter)
{
    if (!m_visible) {
        m_drawnRect = QRectF();
        // No change is lost: showing the needle again goes through setVisible, which raises the
        // flag and so has the outline rebuilt.
        m_changed = false;
        return;
    }
    if (m_changed || m_outline.isEmpty()) {
        m_outline = outline();
        m_changed = false;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(m_outline, m_color);
    painter.restore();
    m_drawnRect = m_outline.boundingRect();
}

} // namespace Veltrane
