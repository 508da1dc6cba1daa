/*
 * Geometry, painting steps and repaint bookkeeping for round instruments. The drawing functions
 * take a centre and a radius, paint over what is already there and restore the painter's state, so
 * the caller's order decides what ends up on top. The region functions keep partial repaints
 * complete and cheap. Nothing is stored between calls.
 */
#include "widgets/instrumentpainting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace Veltrane {
namespace Instrument {

double radiusFor(const QRect &rect)
{
    const QRect inner = rect.adjusted(5, 5, -5, -5);
    return std::min(inner.width(), inner.height()) / 2.0;
}

QFont pixelFont(double pixelSize)
{
    QFont font = QApplication::font();
    // QFont needs a pixel size above 0: 0.09 * 8 = 0.72 truncates to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
    return font;
}

void drawFace(QPainter &painter, const QPointF &centre, double r, const QColor &border,
              const QColor &face)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // Two full discs, shifted 2 pixels up and 2 down, are painted first; the face then covers all
    // but a thin crescent of each, so this order must stay.
    painter.setBrush(border.darker(175));
    painter.drawEllipse(centre - QPointF(0, 2), r, r);
    painter.setBrush(border);
    painter.drawEllipse(centre + QPointF(0, 2), r, r);
    painter.setBrush(face);
    painter.drawEllipse(centre, r, r);
    painter.restore();
}

void drawHighlight(QPainter &painter, const QPointF &centre, double r, const QColor &color)
{
    // The disc below has radius r - 5, which would be zero or negative here.
    if (r <= 5)
        return;
    QRadialGradient gradient(centre, r, centre);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, Qt::transparent);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, r - 5, r - 5);
    painter.restore();
}

void drawLabels(QPainter &painter, const QPointF &centre, double r, double labelOffset,
                const QString &label, const QString &subLabel, const QColor &color)
{
    painter.save();
    painter.setPen(QPen(color, 1.0));
    QFont labelFont = pixelFont(0.09 * r);
    labelFont.setItalic(true);
    const QFontMetricsF labelMetrics(labelFont);
    const double baseline = centre.y() + labelOffset;
    painter.setFont(labelFont);
    painter.drawText(QPointF(centre.x() - labelMetrics.horizontalAdvance(label) / 2, baseline), label);

    QFont subFont = pixelFont(0.07 * r);
    subFont.setItalic(true);
    const QFontMetricsF subMetrics(subFont);
    painter.setFont(subFont);
    // The sub-label's baseline lies one label height below the label's.
    painter.drawText(QPointF(centre.x() - subMetrics.horizontalAdvance(subLabel) / 2,
                             baseline + labelMetrics.boundingRect(label).height()),
                     subLabel);
    painter.restore();
}

bool changesLook(QEvent::Type type)
{
    switch (type) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        return true;
    default:
        return false;
    }
}

void finishChanges(QWidget *widget, const QRegion &changed, const QRegion &painted)
{
    // An empty rest schedules nothing, which ends the chain of repaints once a paint has reached
    // the whole change.
    const QRegion rest = changed - painted;
    if (!rest.isEmpty())
        widget->update(rest);
}

QRegion repaintArea(const QRegion &changed)
{
    const QRect box = changed.boundingRect();
    qint64 covered = 0;
    for (const QRect &r : changed)
        covered += qint64(r.width()) * r.height();
    // Two 10 x 10 squares touching at a corner cover 200 of 400 pixels, so the box is returned; at
    // the ends of a 100 x 10 strip they cover 200 of 1000, and the region is kept.
    if (2 * covered >= qint64(box.width()) * box.height())
        return box;
    return changed;
}

} // namespace Instrument
} // namespace Veltrane
