/*
 * Lays out and paints a label and value box in two passes: drawBackground works out fonts, box and
 * text area from the dial's centre and radius, and drawValue paints the texts with them. A new
 * centre or radius therefore moves the box only at the next drawBackground. The functions at the
 * end work on lists of guarded pointers and skip read-outs that are gone.
 */
#include "widgets/dialreadout.h"

#include "widgets/instrumentpainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Veltrane {

namespace {
// Measured in place of the actual value, so that the box height and the left corner's text area
// don't depend on the value shown.
const QString ValueSample = QStringLiteral("-000.00");
}

DialReadout::DialReadout(Qt::Alignment corner, QObject *parent) : QObject(parent), m_corner(corner)
{
    m_labelText.setTextFormat(Qt::PlainText);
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
    // Checked here as well as in assign, so that an unchanged label is not laid out again.
    if (label == m_label)
        return;
    assign(m_label, label);
    layOutLabel();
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

void DialReadout::layOutLabel()
{
    m_labelText.setText(m_label);
    m_labelText.prepare(QTransform(), m_labelFont);
    m_labelWidth = QFontMetricsF(m_labelFont).horizontalAdvance(m_label);
}

void DialReadout::drawBackground(QPainter &painter)
{
    // Recorded for a hidden box too: isBoxOutdated turns false once the face is drawn without it.
    m_boxDrawn = m_visible;
    if (!m_visible)
        return;
    const double r = m_radius;
    m_valueFont = Instrument::pixelFont(0.12 * r);
    m_labelFont = Instrument::pixelFont(0.07 * r);
    layOutLabel();
    const QFontMetricsF valueMetrics(m_valueFont);
    const QFontMetricsF labelMetrics(m_labelFont);
    const QRectF valueRect = valueMetrics.boundingRect(QRectF(), Qt::AlignLeft, ValueSample);
    const QRectF labelRect = labelMetrics.boundingRect(QRectF(), Qt::AlignCenter, m_label);
    const double h = labelRect.height() + valueRect.height() - 2;
    const double x = (m_corner & Qt::AlignLeft) ? m_x - r : m_x;
    // With centre (100, 100), radius 100 and h 20, the top left box starts at (0, 0) and the
    // bottom right one at (100, 180), both 100 wide.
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
    // The face goes on last and leaves two pixels of dark rim above it and two of the lighter rim
    // below.
    painter.drawRoundedRect(m_box, 5, 5);
    painter.restore();

    m_textArea = m_box;
    if (m_corner & Qt::AlignLeft) {
        m_textArea.setLeft(m_box.x() + 5);
        // The value is right-aligned, so on this side it ends where the sample would end, not at
        // the box's far edge.
        m_textArea.setRight(m_box.x() + valueRect.width());
    } else if (m_corner & Qt::AlignRight) {
        m_textArea.setRight(m_box.right() - 5);
    }
}

void DialReadout::drawValue(QPainter &painter)
{
    m_changed = false;
    if (!m_visible)
        return;
    painter.save();
    // The label at the top of the text area, on its corner's side.
    if (m_corner & (Qt::AlignLeft | Qt::AlignRight)) {
        const double x = (m_corner & Qt::AlignLeft) ? m_textArea.left() : m_textArea.right() - m_labelWidth;
        painter.setFont(m_labelFont);
        painter.setPen(QPen(m_labelColor, 1.0));
        painter.drawStaticText(QPointF(x, m_textArea.top()), m_labelText);
    }
    painter.setFont(m_valueFont);
    painter.setPen(QPen(m_valueColor, 1.0));
    painter.drawText(m_textArea, Qt::AlignRight | Qt::AlignBottom, m_value);
    painter.restore();
}

QRegion changedReadoutArea(const QList<QPointer<DialReadout>> &readouts)
{
    QRegion region;
    for (const DialReadout *r : readouts) {
        // A read-out just hidden adds no area here; readoutBoxesOutdated is what reports it.
        if (r && r->isVisible() && r->isChanged())
            region += r->area();
    }
    return region;
}

bool readoutBoxesOutdated(const QList<QPointer<DialReadout>> &readouts)
{
    for (const DialReadout *r : readouts) {
        if (r && r->isBoxOutdated())
            return true;
    }
    return false;
}

void drawReadoutValues(QPainter &painter, const QList<QPointer<DialReadout>> &readouts, const QRegion &region)
{
    for (DialReadout *r : readouts) {
        if (r && region.intersects(r->area()))
            r->drawValue(painter);
    }
}

} // namespace Veltrane
