#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>

class QPainter;

namespace Veltrane {

// Drawing shared by the round instruments (dial, track-error meter).
namespace Instrument {

// The face radius for a widget rectangle: half the smaller side of the
// rectangle shrunk by 5 pixels on every side.
double radiusFor(const QRect &rect);

// The application font at a pixel size truncated to whole pixels (at least 1).
QFont pixelFont(double pixelSize);

// The rim (upper half in border darkened, lower half in border) and the face
// disc of radius r, without pen.
void drawFace(QPainter &painter, const QPointF &centre, double r, const QColor &border,
              const QColor &face);

// A radial highlight over the face: colour at the centre, transparent at r.
void drawHighlight(QPainter &painter, const QPointF &centre, double r, const QColor &color);

// The italic label (0.09 r) and sub-label (0.07 r) centred under the centre,
// the label's baseline at centre.y + labelOffset.
void drawLabels(QPainter &painter, const QPointF &centre, double r, double labelOffset,
                const QString &label, const QString &subLabel, const QColor &color);

} // namespace Instrument
} // namespace Veltrane
