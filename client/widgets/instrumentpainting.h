#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>

class QPainter;
class QRegion;
class QWidget;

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

// Whether an event changes what the instruments' pictures are drawn from:
// their style (and its style-sheet values), palette or fonts.
bool changesLook(QEvent::Type type);

// The instruments repaint only what changed since their last paint. A
// paint that reaches only part of a change (another widget's repaint, an
// expose) draws it there alone: this schedules a repaint of the rest, so
// that the screen never shows a change in part. `changed` is what changed
// since the last paint, `painted` the region this paint reaches.
void finishChanges(QWidget *widget, const QRegion &changed, const QRegion &painted);

// What to repaint for a change: its bounding rectangle, unless that is more
// than twice the change. A paint of one rectangle blends and fills without
// clipping each line to a region, and reaches the screen as one rectangle.
QRegion repaintArea(const QRegion &changed);

} // namespace Instrument
} // namespace Veltrane
