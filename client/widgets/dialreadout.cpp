#include "widgets/dialreadout.h"

#include "widgets/instrumentpainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Veltrane {

namespace {
const QString ValueSample = QStringLiteral("-000.00");
}

DialReadout::DialReadout(Qt::Alignment corner, QObject *parent)
    : QObject(parent),
      m_corner(corner),
      m_valueFont(Instrument::pixelFont(m_valuePixelSize)),
      m_labelFont(Instrument::pixelFont(m_labelPixelSize))
{
}

template <class T>
void DialReadout::assign(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    m_changed = true;
}

void DialReadout::setLabel(const QString &label)
{
    assign(m_label, label);
}

void DialReadout::setValue(const QString &value)
{
    assign(m_value, value);
}

void DialReadout::setLabelColor(const QColor &color)
{
    assign(m_labelColor, color);
}

void DialReadout::setValueColor(const QColor &color)
{
    assign(m_valueColor, color);
}

void DialReadout::setDialCenter(double x, double y)
{
    assign(m_x, x);
    assign(m_y, y);
}

void DialReadout::setDialRadius(double radius)
{
    assign(m_radius, radius);
}

void DialReadout::setVisible(bool visible)
{
    assign(m_visible, visible);
}

void DialReadout::drawBackground(QPainter &painter)
{
    if (!m_visible)
        return;
    const double r = m_radius;
    const QFont valueFont = Instrument::pixelFont(0.12 * r);
    const QFont labelFont = Instrument::pixelFont(0.07 * r);
    m_valuePixelSize = valueFont.pixelSize();
    m_labelPixelSize = labelFont.pixelSize();
    m_valueFont = valueFont;
    m_labelFont = labelFont;
    const QFontMetricsF valueMetrics(valueFont);
    const QFontMetricsF labelMetrics(labelFont);
    const QRectF valueRect = valueMetrics.boundingRect(QRectF(), Qt::AlignLeft, ValueSample);
    const QRectF labelRect = labelMetrics.boundingRect(QRectF(), Qt::AlignCenter, m_label);
    const double h = labelRect.height() + valueRect.height() - 2;
    const double x = (m_corner & Qt::AlignLeft) ? m_x - r : m_x;
    const double y = (m_corner & Qt::AlignTop) ? m_y - r : m_y + r - h;
    m_box = QRectF(QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(r),
                         static_cast<int>(h)));

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_rimColor.darker(175));
    painter.drawRoundedRect(m_box.translated(0, -2), 5, 5);
    painter.setBrush(m_rimColor);
    painter.drawRoundedRect(m_box.translated(0, 2), 5, 5);
    painter.setBrush(m_faceColor);
    painter.drawRoundedRect(m_box, 5, 5);
    painter.restore();

    m_textArea = m_box;
    if (m_corner & Qt::AlignLeft) {
        m_textArea.setLeft(m_box.x() + 5);
        m_textArea.setRight(m_box.x() + valueRect.width());
    } else if (m_corner & Qt::AlignRight) {
        m_textArea.setRight(m_box.right() - 5);
    }
}

void DialReadout::drawValue(QPainter &painter)
{
    if (!m_visible)
        return;
    painter.save();
    painter.setFont(m_labelFont);
    painter.setPen(QPen(m_labelColor, 1.0));
    if (m_corner & (Qt::AlignLeft | Qt::AlignRight)) {
        const int flags = ((m_corner & Qt::AlignLeft) ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop;
        m_labelText.set(m_labelFont, m_label, flags);
        if (!m_labelText.draw(painter, m_textArea))
            painter.drawText(m_textArea, flags, m_label);
    }
    painter.setFont(m_valueFont);
    painter.setPen(QPen(m_valueColor, 1.0));
    m_valueText.setFont(m_valueFont);
    if (!m_valueText.draw(painter, m_textArea, Qt::AlignRight | Qt::AlignBottom, m_value))
        painter.drawText(m_textArea, Qt::AlignRight | Qt::AlignBottom, m_value);
    painter.restore();
    m_changed = false;
}

QRegion changedReadoutAreas(const QList<QPointer<DialReadout>> &readouts)
{
    QRegion region;
    for (const DialReadout *r : readouts) {
        if (r && r->isChanged())
            region += r->area();
    }
    return region;
}

void drawReadoutValues(QPainter &painter, const QList<QPointer<DialReadout>> &readouts, const QRegion &region,
                       QRegion *unfinished)
{
    for (DialReadout *r : readouts) {
        if (!r)
            continue;
        const QRect area = r->area();
        if (!region.intersects(area))
            continue;
        if (r->isChanged())
            *unfinished += QRegion(area) - region;
        r->drawValue(painter);
    }
}

} // namespace Veltrane
