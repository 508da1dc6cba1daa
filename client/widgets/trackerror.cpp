/*
 * Paints a round dial on which a dot shows the az and el errors, coloured by the active state,
 * with an optional trail of past errors. The fixed parts are drawn into the pixmap m_face, which
 * paintEvent() has rebuild() renew when it is outdated. The error setters just store values;
 * refresh() compares the current state with what the last paint recorded and schedules a repaint
 * of what differs. resizeEvent() sets the centre and radius on which all positions depend and
 * passes them to the attached read-outs.
 */
#include "widgets/trackerror.h"

#include "state/readouttext.h"
#include "widgets/dialreadout.h"
#include "widgets/instrumentpainting.h"
#include "widgets/repolish.h"

#include <QEvent>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Veltrane {

namespace {

// The dot, its white rim and the antialiasing around it.
QRegion dotArea(const QPointF &at)
{
    // The dot's radius of 4 plus half its 1 pixel pen reaches 4.5 from the centre; the square
    // reaches 6, leaving 1.5 for antialiasing. toAlignedRect() rounds outwards: a dot at x 100.3
    // spans 94.3 to 106.3 and gives 94 to 107.
    return QRegion(QRectF(at - QPointF(6, 6), QSizeF(12, 12)).toAlignedRect());
}

} // namespace

TrackError::TrackError(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setMinimumSize(200, 200);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    m_flashTimer = new QTimer(this);
    // A string-based connection is resolved by name at run time, so toggleFlash() must stay
    // declared as a slot under this name; a mismatch would not stop the build.
    connect(m_flashTimer, SIGNAL(timeout()), this, SLOT(toggleFlash()));
    m_flashTimer->start(300);
    // The face's fonts are the application font's.
    connect(qGuiApp, &QGuiApplication::fontChanged, this, [this] {
        m_dirty = true;
        update();
    });
}

TrackError::~TrackError() = default;

template <class T>
void TrackError::storeAndRebuild(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    m_dirty = true;
    update();
}

void TrackError::setLabel(const QString &label)
{
    if (m_label != label)
        m_label = label;
}

void TrackError::setSubLabel(const QString &subLabel) { storeAndRebuild(m_subLabel, subLabel); }
void TrackError::setFaceColor(const QColor &color) { storeAndRebuild(m_faceColor, color); }
void TrackError::setBorderColor(const QColor &color) { storeAndRebuild(m_borderColor, color); }
void TrackError::setHighlightColor(const QColor &color) { storeAndRebuild(m_highlightColor, color); }
void TrackError::setTickColor(const QColor &color) { storeAndRebuild(m_tickColor, color); }
void TrackError::setTickLimitColor(const QColor &color) { storeAndRebuild(m_tickLimitColor, color); }
void TrackError::setTextColor(const QColor &color) { storeAndRebuild(m_textColor, color); }
void TrackError::setShow45DegreeAxis(bool enable) { storeAndRebuild(m_show45DegreeAxis, enable); }
void TrackError::setRateMem(bool enable) { storeAndRebuild(m_rateMem, enable); }
void TrackError::setPositionMem(bool enable) { storeAndRebuild(m_positionMem, enable); }

bool TrackError::hasRings() const
{
    // False for NaN as well as for zero and negative widths, since a comparison with NaN is false.
    return m_beamwidth > 0;
}

void TrackError::setBeamwidth(double bw)
{
    // NaN does not equal itself, so it needs its own test; otherwise setting NaN repeatedly would
    // rebuild the face each time.
    if (bw == m_beamwidth || (std::isnan(bw) && std::isnan(m_beamwidth)))
        return;
    m_beamwidth = bw;
    // m_faceScale is the scaled error that lies at the rim. A beamwidth of 2 makes it 2.8, which
    // puts the outer ring at 2 / 2.8 = 0.71 of the radius and the inner at 0.36. Without rings the
    // previous scale stays, so scaledPosition() does not come to divide by a zero or NaN
    // beamwidth.
    if (hasRings())
        m_faceScale = 1.4 * bw;
    m_dirty = true;
    update();
}

double TrackError::scale(Axis axis) const
{
    return axis == Az || axis == El ? m_scales[axis] : 0.0;
}

void TrackError::setScale(Axis axis, double scale)
{
    if (axis != Az && axis != El)
        return;
    storeAndRebuild(m_scales[axis], scale);
}

void TrackError::setAzError(double error)
{
    m_azError = error + 0.0; // -0.0 becomes +0.0
    // Exponential smoothing: with alpha 0.25, a smoothed value of 4 and a new error of 8 give 0.75
    // * 4 + 0.25 * 8 = 5. It advances once per call, so its speed depends on how often errors are
    // set.
    if (m_smoothing)
        m_smoothedAz = (1 - m_smoothingAlpha) * m_smoothedAz + m_smoothingAlpha * m_azError;
}

void TrackError::setElError(double error)
{
    m_elError = error + 0.0;
    if (m_smoothing)
        m_smoothedEl = (1 - m_smoothingAlpha) * m_smoothedEl + m_smoothingAlpha * m_elError;
}

void TrackError::setActive(bool active)
{
    if (m_active == active)
        return;
    // Nothing is scheduled here; changedArea() notices the change through m_dirty or m_dotActive
    // at the next refresh().
    m_active = active;
    // The diagonal axes are drawn in the colour of the active state.
    if (m_show45DegreeAxis)
        m_dirty = true;
}

void TrackError::setShowHistory(bool enable)
{
    if (m_showHistory == enable)
        return;
    m_showHistory = enable;
    // Samples are gathered while active even if no trail is shown, so without this a trail
    // switched on would begin with old points.
    m_history.clear();
}

void TrackError::setHistoryLength(int length)
{
    // A negative length counts as 0.
    length = std::max(0, length);
    if (m_historyLength == length)
        return;
    m_historyLength = length;
    if (m_history.size() > length)
        m_history.resize(length);
}

void TrackError::setSmoothing(bool enable)
{
    if (m_smoothing == enable)
        return;
    m_smoothing = enable;
    restartSmoothing();
}

void TrackError::setSmoothingAlpha(double alpha)
{
    if (m_smoothingAlpha == alpha)
        return;
    m_smoothingAlpha = alpha;
    restartSmoothing();
}

void TrackError::restartSmoothing()
{
    // The average starts again from the current errors; the smoothed values are not updated while
    // smoothing is off and would be stale.
    m_smoothedAz = m_azError;
    m_smoothedEl = m_elError;
}

void TrackError::setCheckedImage(const QPixmap &image) { m_checkedImage = image; }
void TrackError::setUncheckedImage(const QPixmap &image) { m_uncheckedImage = image; }

void TrackError::toggleFlash()
{
    m_flash = !m_flash;
}

void TrackError::addReadout(DialReadout *readout)
{
    if (!readout || m_readouts.contains(readout))
        return;
    m_readouts.append(readout);
    // Given the geometry at once, as it would otherwise get it only at the next resize.
    readout->setDialCenter(m_center.x(), m_center.y());
    readout->setDialRadius(m_radius);
}

void TrackError::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_center = QPointF(width() / 2.0, height() / 2.0);
    m_radius = Instrument::radiusFor(rect());
    for (DialReadout *r : qAsConst(m_readouts)) {
        if (r) {
            r->setDialCenter(m_center.x(), m_center.y());
            r->setDialRadius(m_radius);
        }
    }
    // The face pixmap is made for one widget size and has to be drawn anew.
    m_dirty = true;
}

QPointF TrackError::scaledPosition(double az, double el) const
{
    // The result is relative to the dial's centre, with y negated because widget coordinates grow
    // downwards. With radius 100, face scale 2.8 and axis scale 1, an az error of 1.4 gives x =
    // 50. An error of 5.6 would give 200, beyond the limit of 96, so the dot stays at 96 in the
    // same direction. The margin of 4 is the dot's radius.
    double x = az * m_scales[Az] / m_faceScale * m_radius;
    double y = -(el * m_scales[El] / m_faceScale * m_radius);
    const double limit = m_radius - 4;
    if (std::hypot(x, y) > limit) {
        const double direction = std::atan2(y, x);
        x = limit * std::cos(direction);
        y = limit * std::sin(direction);
    }
    return QPointF(x, y);
}

void TrackError::drawRingLabel(QPainter &painter, const QString &text, const QString &sample,
                               double ringRadius) const
{
    const QFontMetricsF metrics(painter.font());
    // Just right of the ring and below the horizontal axis. The sample sets the width, so the box
    // does not vary with the digits shown.
    const QRectF box(ringRadius + 4, 0, metrics.horizontalAdvance(sample), metrics.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

bool TrackError::event(QEvent *event)
{
    // The face's fonts, colours and style-sheet values come from these; the
    // polish of a rebuild sends some of them itself.
    if (Instrument::changesLook(event->type()) && !m_polishing) {
        m_dirty = true;
        update();
    }
    return QWidget::event(event);
}

bool TrackError::faceOutdated() const
{
    // The read-outs' backgrounds are drawn into the face pixmap, so a change of their boxes
    // outdates it too.
    return m_dirty || readoutBoxesOutdated(m_readouts);
}

bool TrackError::drawsTrail() const
{
    return m_active && m_showHistory;
}

void TrackError::rebuild()
{
    // While this is set, event() ignores the style events of the polish; otherwise a rebuild would
    // call update() from inside the paint.
    m_polishing = true;
    repolish(this);
    m_polishing = false;
    // Cleared after the polish, because a setter run by it may mark the face dirty, and the
    // drawing below already uses the new values.
    m_dirty = false;

    const qreal ratio = devicePixelRatioF();
    const double r = m_radius;
    // Sized in device pixels but drawn in logical ones through the ratio: a 200 pixel widget at
    // ratio 1.5 gets a 300 pixel pixmap and stays sharp.
    m_face = QPixmap(size() * ratio);
    m_face.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and what lies outside the dial has to stay
    // transparent.
    m_face.fill(Qt::transparent);
    QPainter painter(&m_face);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before the face, so the dial covers the boxes where they overlap.
    for (DialReadout *readout : qAsConst(m_readouts)) {
        if (readout)
            readout->drawBackground(painter);
    }
    Instrument::drawFace(painter, m_center, r, m_borderColor, m_faceColor);

    painter.save();
    painter.translate(m_center);
    QColor axes = m_tickColor;
    axes.setAlpha(100);
    painter.setPen(QPen(QBrush(axes), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // The square cap adds 1 pixel, half the pen's width, at either end, so ends 2 pixels short of
    // the radius stay inside it.
    painter.drawLine(QPointF(0, 2 - r), QPointF(0, r - 2));
    painter.drawLine(QPointF(2 - r, 0), QPointF(r - 2, 0));
    if (hasRings()) {
        const double inner = m_beamwidth * 0.5 / m_faceScale * r;
        const double outer = m_beamwidth / m_faceScale * r;
        painter.drawEllipse(QPointF(0, 0), inner, inner);
        painter.drawEllipse(QPointF(0, 0), outer, outer);

        painter.setFont(Instrument::pixelFont(0.09 * r));
        painter.setPen(QColor(255, 255, 255, 150));
        drawRingLabel(painter, QStringLiteral("∠") + ReadoutText::number(m_beamwidth * 0.5, 1),
                      QStringLiteral("∠00.0"), inner);
        drawRingLabel(painter, QStringLiteral("Ø") + ReadoutText::number(m_beamwidth, 1), QStringLiteral("Ø00.0"),
                      outer);
    }

    if (m_show45DegreeAxis) {
        const QColor color = m_active ? QColor(0, 255, 0, 60) : QColor(255, 0, 0, 60);
        painter.setPen(QPen(QBrush(color), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // 0.707 is about the cosine of 45 degrees, so the diagonals end near the rim: 70.7 across
        // and down for a radius of 100.
        const double d = 0.707 * r;
        painter.drawLine(QPointF(-d, 2 - d), QPointF(d, d - 2));
        painter.drawLine(QPointF(-d, d + 2), QPointF(d, -d - 2));
    }
    // Back to widget coordinates: the calls below are given the centre themselves.
    painter.restore();

    Instrument::drawLabels(painter, m_center, r, 0.5 * r, m_label, m_subLabel, m_textColor);
    Instrument::drawHighlight(painter, m_center, r, m_highlightColor);
}

QPointF TrackError::currentDot() const
{
    return m_center
        + (m_smoothing ? scaledPosition(m_smoothedAz, m_smoothedEl) : scaledPosition(m_azError, m_elError));
}

// What changed since the last paint: all of it for a new face or a trail
// (which moves on with every paint, and leaves the face when it stops being
// drawn), else the dot where it was and is, and the read-outs that changed.
QRegion TrackError::changedArea() const
{
    if (faceOutdated() || !m_painted || m_trailDrawn || drawsTrail())
        return rect();
    QRegion area = changedReadoutArea(m_readouts);
    // If just the active state changed, both positions are the same and the dot is recoloured in
    // place.
    const QPointF dot = currentDot();
    if (dot != m_dot || m_active != m_dotActive)
        area += dotArea(m_dot) + dotArea(dot);
    return area;
}

void TrackError::refresh()
{
    update(Instrument::repaintArea(changedArea()));
}

void TrackError::paintEvent(QPaintEvent *event)
{
    // No usable size yet. m_painted stays as it was, so before a first paint changedArea() still
    // reports the whole widget.
    if (m_radius <= 0)
        return;
    // Only what this paint reaches is drawn.
    const QRegion region = event->region();
    // Taken before rebuild() clears m_dirty and before the dot and trail records below are
    // overwritten; later the comparison would find too little.
    const QRegion changed = changedArea();
    if (faceOutdated())
        rebuild();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, m_face);

    if (m_active) {
        const int count = m_history.size();
        // Makes room for the sample appended next. With a length of 100 and 101 samples, 2 go and
        // the append brings it back to 100. The min() matters for length 0, where 1 sample is held
        // and the formula alone would ask for 2.
        if (count > m_historyLength)
            m_history.remove(0, std::min(count, count - m_historyLength + 1));
        // One sample per paint, so the trail's reach in time depends on how often the dial is
        // painted. The raw errors are stored, even with smoothing on.
        m_history.append({m_elError, m_azError});
        if (m_showHistory) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 160, 0, 255));
            // Every tenth sample is drawn, so 95 samples give 10 dots. They are scaled here, at
            // paint time, and so follow a change of size or scale.
            for (int i = 0; i < m_history.size(); i += 10) {
                const Sample &s = m_history.at(i);
                painter.drawEllipse(m_center + scaledPosition(s.az, s.el), 2.0, 2.0);
            }
        }
    }
    m_trailDrawn = drawsTrail();

    // Recorded for the next changedArea(), which needs the old position to have the dot erased
    // there.
    m_dot = currentDot();
    m_dotActive = m_active;
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(m_active ? QColor(0, 255, 0) : QColor(255, 0, 0));
    painter.drawEllipse(m_dot, 4.0, 4.0);

    // Comes after the trail and the dot, so the values lie on top of both.
    drawReadoutValues(painter, m_readouts, region);
    m_painted = true;
    Instrument::finishChanges(this, changed, region);
}

} // namespace Veltrane
