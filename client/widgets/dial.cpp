/*
 * Paints a round angle instrument from three cached pictures, with needles and texts drawn live
 * between them. Setters store values, and some also mark the pictures stale through m_dirty; the
 * next paintEvent() then calls rebuild(), which repolishes the widget, draws the pictures and lays
 * out the centre texts. For small updates, redraw() has changedArea() compare needles, centre
 * texts and read-outs with what was recorded at the last paint, and schedules that area.
 * paintEvent() makes the same comparison before it draws, because drawing overwrites the records.
 * m_needleShown has to stay index for index with m_needles.
 */
#include "widgets/dial.h"

#include "state/readouttext.h"
#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/instrumentpainting.h"
#include "widgets/repolish.h"

#include "math/angles.h"

#include <QEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace Veltrane {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The point at distance d from the centre, at a screen angle.
QPointF polar(const QPointF &centre, double d, double screenAngle)
{
    // Screen y grows downwards, hence the minus before the cosine. With centre (100, 100) and d
    // 50, angle 0 gives (100, 50), the top, and 90 gives (150, 100), the right.
    const double a = degrees_to_radians(screenAngle);
    return QPointF(centre.x() + d * std::sin(a), centre.y() - d * std::cos(a));
}

// QPainter::drawArc angle (1/16 degree, counter-clockwise from 3 o'clock) of
// a screen angle.
int arcAngle(double screenAngle)
{
    // 12 o'clock (0) becomes 1440, 3 o'clock (90) becomes 0 and 6 o'clock (180) becomes -1440; a
    // clockwise sweep therefore needs a negative span.
    return static_cast<int>(16.0 * (90.0 - screenAngle));
}

QPen tickPen(const QColor &color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Where a needle's outline paints: a few rectangles along it rather than its
// bounding rectangle, which for a diagonal needle is a quarter of the face.
QRegion needleArea(const QPolygonF &outline)
{
    if (outline.size() < 4)
        return QRegion();
    // The base's corners, then the tip's.
    const QPointF base0 = outline.at(0);
    const QPointF base1 = outline.at(1);
    const QPointF tip1 = outline.at(2);
    const QPointF tip0 = outline.at(3);
    constexpr int Slices = 6;
    QRegion area;
    for (int k = 0; k < Slices; ++k) {
        const double from = double(k) / Slices;
        const double to = double(k + 1) / Slices;
        QPolygonF slice;
        // Slice k runs from k/6 to (k+1)/6 of the way from base to tip along both long edges;
        // slice 2, for example, covers the stretch from a third to a half.
        slice << base0 + (tip0 - base0) * from << base1 + (tip1 - base1) * from << base1 + (tip1 - base1) * to
              << base0 + (tip0 - base0) * to;
        area += slice.boundingRect().adjusted(-2, -2, 2, 2).toAlignedRect();
    }
    return area;
}

// The centre value of a needle: its own angle, without the dial's offset.
QString centreText(const DialNeedle &needle)
{
    return needle.isKnown() ? ReadoutText::number(needle.angle(), 3) : ReadoutText::noValue();
}

} // namespace

Dial::Dial(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // The face's fonts are the application font's.
    connect(qGuiApp, &QGuiApplication::fontChanged, this, [this] {
        m_dirty = true;
        update();
    });
}

Dial::~Dial() = default;

// Assigns without scheduling a paint, so several plain setters can be called in a row and shown
// together by one redraw(true).
template <class T>
void Dial::store(T &member, const T &value)
{
    if (!(member == value))
        member = value;
}

// An equal value returns early, so a state may be repeated often without the cost of rebuilding
// the pictures.
template <class T>
void Dial::storeAndRepaint(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    m_dirty = true;
    update();
}

void Dial::setImage(QPixmap &member, const QPixmap &image)
{
    member = image;
    m_dirty = true;
    update();
}

void Dial::setLabel(const QString &label) { store(m_label, label); }
void Dial::setSubLabel(const QString &subLabel) { store(m_subLabel, subLabel); }
void Dial::setFaceColor(const QColor &color) { store(m_faceColor, color); }
void Dial::setBorderColor(const QColor &color) { store(m_borderColor, color); }
void Dial::setHighlightColor(const QColor &color) { store(m_highlightColor, color); }
void Dial::setTickColor(const QColor &color) { store(m_tickColor, color); }
void Dial::setTickLimitColor(const QColor &color) { store(m_tickLimitColor, color); }
void Dial::setTextColor(const QColor &color) { store(m_textColor, color); }
void Dial::setStartAngle(double angle) { store(m_startAngle, angle); }
void Dial::setStopAngle(double angle) { store(m_stopAngle, angle); }
void Dial::setDisplayStartAngle(double angle) { store(m_displayStartAngle, angle); }
void Dial::setDisplayStopAngle(double angle) { store(m_displayStopAngle, angle); }
void Dial::setOffset(double offset) { store(m_offset, offset); }
void Dial::setLimitsEnabled(bool enabled) { store(m_limitsEnabled, enabled); }
void Dial::setMinLimit(double limit) { store(m_minLimit, limit); }
void Dial::setMaxLimit(double limit) { store(m_maxLimit, limit); }

void Dial::setHasLimitIndicators(bool enable) { storeAndRepaint(m_limitIndicators, enable); }
void Dial::setSwMinLimit(bool enable) { storeAndRepaint(m_swMinLimit, enable); }
void Dial::setSwMaxLimit(bool enable) { storeAndRepaint(m_swMaxLimit, enable); }
void Dial::setHwMinLimit(bool enable) { storeAndRepaint(m_hwMinLimit, enable); }
void Dial::setHwMaxLimit(bool enable) { storeAndRepaint(m_hwMaxLimit, enable); }
void Dial::setMpcEnable(bool enable) { storeAndRepaint(m_mpcEnable, enable); }
void Dial::setMpcActive(bool active) { storeAndRepaint(m_mpcActive, active); }
void Dial::setMpcAngle(double angle) { storeAndRepaint(m_mpcAngle, angle); }

void Dial::setSwLimitUncheckedImage(const QPixmap &image) { setImage(m_swLimitUncheckedImage, image); }
void Dial::setSwLimitCheckedImage(const QPixmap &image) { setImage(m_swLimitCheckedImage, image); }
void Dial::setHwLimitUncheckedImage(const QPixmap &image) { setImage(m_hwLimitUncheckedImage, image); }
void Dial::setHwLimitCheckedImage(const QPixmap &image) { setImage(m_hwLimitCheckedImage, image); }

void Dial::addNeedle(DialNeedle *needle)
{
    if (!needle)
        return;
    // The needle and its painted area go in together, which keeps both lists aligned by index. A
    // needle added twice gets two entries.
    m_needles.append(needle);
    m_needleShown.append(QRegion());
    needle->setCenter(m_center.x(), m_center.y());
    needle->setLength(m_radius);
}

void Dial::addReadout(DialReadout *readout)
{
    if (!readout || m_readouts.contains(readout))
        return;
    m_readouts.append(readout);
    readout->setDialCenter(m_center.x(), m_center.y());
    readout->setDialRadius(m_radius);
}

DialNeedle *Dial::needle(int index) const
{
    if (index < 0 || index >= m_needles.size())
        return nullptr;
    return m_needles.at(index);
}

void Dial::redraw(bool all)
{
    if (all)
        m_dirty = true;
    if (faceOutdated())
        update();
    else
        update(Instrument::repaintArea(changedArea()));
}

bool Dial::event(QEvent *event)
{
    // The face's fonts, colours and style-sheet values come from these; the
    // polish of a rebuild sends some of them itself.
    if (Instrument::changesLook(event->type()) && !m_polishing) {
        // While m_polishing is set these events come from rebuild() itself; heeding them would
        // mark the new face stale and make each paint cause the next.
        m_dirty = true;
        update();
    }
    return QWidget::event(event);
}

void Dial::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_center = QPointF(width() / 2.0, height() / 2.0);
    m_radius = Instrument::radiusFor(rect());
    for (DialNeedle *n : qAsConst(m_needles)) {
        if (n) {
            n->setCenter(m_center.x(), m_center.y());
            n->setLength(m_radius);
        }
    }
    for (DialReadout *r : qAsConst(m_readouts)) {
        if (r) {
            r->setDialCenter(m_center.x(), m_center.y());
            r->setDialRadius(m_radius);
        }
    }
    // No update() is needed here: Qt sends a paint event after the resize.
    m_dirty = true;
}

bool Dial::faceOutdated() const
{
    return m_dirty || readoutBoxesOutdated(m_readouts);
}

// What changed since the last paint: where changed needles were and are
// (their areas now in nowAt, by index), the centre values and names whose
// text or colour changed, and the read-outs that changed.
QRegion Dial::changedArea(QVector<QRegion> *nowAt)
{
    QRegion area;
    for (int i = 0; i < m_needles.size(); ++i) {
        DialNeedle *n = m_needles.at(i);
        if (!n || !n->isChanged())
            continue;
        // Handed over before polygon() is asked, so that the outline is taken with the dial's
        // current offset.
        n->setOffset(m_offset);
        const QRegion now = n->isVisible() ? needleArea(n->polygon()) : QRegion();
        area += m_needleShown.at(i) + now;
        if (nowAt)
            (*nowAt)[i] = now;
    }
    for (int i = 0; i < 2 && i < m_needles.size(); ++i) {
        const DialNeedle *n = m_needles.at(i);
        const CentreValue &centre = m_centre[i];
        // The box is empty until the first rebuild has laid out the centre, so there is no earlier
        // text to compare with.
        if (!n || centre.box.isEmpty())
            continue;
        const bool recoloured = n->color() != centre.color;
        if (recoloured || centreText(*n) != centre.value)
            area += centreValueArea(i);
        // Names of different length fill different rectangles, so both the old and the new one are
        // repainted. A new colour affects value and name alike.
        if (recoloured || n->name() != centre.name) {
            area += centre.nameRect.toAlignedRect();
            area += centreNameRect(i, n->name()).toAlignedRect();
        }
    }
    return area + changedReadoutArea(m_readouts);
}

void Dial::paintEvent(QPaintEvent *event)
{
    // Nothing is laid out before the first resize; m_dirty stays set for the paint that follows
    // it.
    if (m_radius <= 0)
        return;
    // Only what this paint reaches is drawn.
    const QRegion region = event->region();
    QVector<QRegion> nowAt(m_needles.size());
    // Taken before anything is drawn: rebuild() replaces the recorded names and rectangles, and
    // drawCentre() the recorded values and colours.
    QRegion changed = changedArea(&nowAt);
    if (faceOutdated()) {
        rebuild();
        changed = rect();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, m_face);
    // Backwards, so that needle 0 is painted last and lies over the others.
    for (int i = m_needles.size() - 1; i >= 0; --i) {
        DialNeedle *n = m_needles.at(i);
        if (!n)
            continue;
        n->setOffset(m_offset);
        if (!n->isVisible()) {
            // Draws nothing, but takes note that it is gone.
            n->draw(painter);
            m_needleShown[i] = QRegion();
            continue;
        }
        // Where it is now: where it was last drawn, unless it changed since.
        QRegion area = nowAt.at(i);
        // Empty for an unchanged needle, which then uses its recorded place; with no record
        // either, as on its first paint, the outline is measured here.
        if (area.isEmpty())
            area = m_needleShown.at(i).isEmpty() ? needleArea(n->polygon()) : m_needleShown.at(i);
        if (region.intersects(area)) {
            n->draw(painter);
            m_needleShown[i] = area;
        }
    }
    // The hub hides whatever part of the needles crosses the centre, and the centre values are
    // then written on top of it.
    painter.drawPixmap(m_hubAt, m_hub);
    drawCentre(painter, region);
    drawReadoutValues(painter, m_readouts, region);
    if (m_limitIndicators)
        painter.drawPixmap(m_lampsAt, m_lamps);
    Instrument::finishChanges(this, changed, region);
}

bool Dial::wholeCircle() const
{
    // Equal angles count as a full turn, as does a span of 360 or more: 0 to 360 does, -170 to 170
    // (340) does not.
    return m_startAngle == m_stopAngle || std::fabs(m_stopAngle - m_startAngle) >= 360.0;
}

// A limit or clip angle not known (NaN) draws no zone.
bool Dial::limitsKnown() const
{
    return !std::isnan(m_minLimit) && !std::isnan(m_maxLimit);
}

bool Dial::drawsClipZone() const
{
    return m_mpcEnable && !std::isnan(m_mpcAngle);
}

void Dial::drawArcs(QPainter &painter) const
{
    const double r = 0.975 * m_radius;
    const QRectF circle(m_center.x() - r, m_center.y() - r, 2 * r, 2 * r);
    // The pen is half as wide as a short tick is long: (0.975 - 0.95) * 0.5 is 0.0125 of the
    // radius.
    const double penWidth = (0.975 - 0.95) * m_radius * 0.5;
    const double offset = m_offset;
    const double start = m_startAngle;
    const double stop = m_stopAngle;
    const double minLimit = m_minLimit;
    const double maxLimit = m_maxLimit;

    // Spans are the plain differences of the instrument values (the
    // conditions order them), so a zone wider than half a turn is drawn
    // whole rather than as its complement.
    if (drawsClipZone()) {
        const double mpc = m_mpcAngle;
        painter.setPen(tickPen(m_mpcColor, penWidth));
        if (mpc > start) {
            // From the clip angle back to the lower limit, not past the
            // start of the visible arc.
            // A lower limit not known leaves the start.
            const double lower = std::isnan(minLimit) ? start : std::max(minLimit, start);
            // drawArc starts screen angle a at 16 * (90 - a), which is -16 * s here apart from
            // whole turns. The positive span runs counter-clockwise: with the clip angle at 20 and
            // lower at 5 it is 16 * 15 + 4 = 244. The added 8 and 4 are sixteenths of a degree.
            const double s = wrapTo(mpc + offset - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(8 - 16 * s), static_cast<int>(16 * (mpc - lower) + 4));
        }
        if (stop > 180 - mpc) {
            // From the mirrored clip angle on to the stop angle.
            const double s = wrapTo(offset + 180 - mpc - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(-16 * s - 4),
                            static_cast<int>(16 * ((180 - mpc) - stop) + 8));
        }
    }

    // The clip zone above does not depend on the limits being enabled. The limit arcs come later
    // and cover it where both fall on the same stretch.
    if (!m_limitsEnabled || !limitsKnown())
        return;
    painter.setPen(tickPen(m_tickLimitColor, penWidth));
    if (!wholeCircle()) {
        if (minLimit > start) {
            const double s = wrapTo(start + offset - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(4 - 16 * s),
                            static_cast<int>(16 * (start - minLimit) + 4));
        }
        if (stop > maxLimit) {
            // Limit 170, stop 180 and offset 0 give s 80, start -1284 and span -156, so the arc
            // runs clockwise from 170.25 to 180.
            const double s = wrapTo(maxLimit + offset - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(-16 * s - 4),
                            static_cast<int>(16 * (maxLimit - stop) + 4));
        }
        return;
    }
    // Whole circle: the zone of the out-of-limits ticks, from the upper limit
    // clockwise to the lower one.
    if (maxLimit - minLimit >= 360)
        return;
    // Limits 10 and 350 leave a zone of 20 degrees, -340 plus a full turn; with offset 0 the arc
    // sweeps from 350 through 12 o'clock to 10.
    const double zone = wrapTo(minLimit - maxLimit, 0, 360);
    if (zone <= 0.001 || zone >= 360 - 0.001)
        return;
    painter.drawArc(circle, arcAngle(maxLimit + offset), -static_cast<int>(16 * zone));
}

void Dial::drawTicks(QPainter &painter) const
{
    const double offset = m_offset;
    const double start = m_startAngle;
    const double stop = m_stopAngle;
    const double minLimit = m_minLimit;
    const double maxLimit = m_maxLimit;
    const double mpc = m_mpcAngle;
    // Without enabled, known limits that span less than a turn, every tick is ordinary, and the
    // clip colour is not used on ticks either.
    const bool classify = m_limitsEnabled && limitsKnown() && maxLimit - minLimit < 360;

    QVector<QLineF> ordinary, clip, outside;
    for (int i = 0; i < 72; ++i) {
        const double f = wrapTo(5.0 * i, 0, 360) - offset;
        if (start != stop && !isInLimits(f, start + offset, stop + offset))
            continue;
        const QLineF tick(polar(m_center, (i % 2 == 0 ? 0.9 : 0.95) * m_radius, f),
                          polar(m_center, 0.975 * m_radius, f));
        // The limit test comes before the clip test, so a tick beyond a limit gets the limit
        // colour even inside the clip zone. With a clip angle of 20, that zone is what lies
        // outside 20 to 160.
        if (!classify) {
            ordinary.append(tick);
        } else if (!isInLimits(f, minLimit + offset, maxLimit + offset)) {
            outside.append(tick);
        } else if (drawsClipZone() && !isInLimits(f, offset + mpc, 180 - mpc + offset)) {
            clip.append(tick);
        } else {
            ordinary.append(tick);
        }
    }
    painter.setPen(tickPen(m_tickColor, 2.0));
    painter.drawLines(ordinary);
    painter.setPen(tickPen(m_mpcColor, 2.0));
    painter.drawLines(clip);
    painter.setPen(tickPen(m_tickLimitColor, 2.0));
    painter.drawLines(outside);
}

void Dial::drawNumbers(QPainter &painter) const
{
    const double offset = m_offset;
    const double start = m_startAngle;
    const double stop = m_stopAngle;
    const double displayStart = m_displayStartAngle;
    const double displayStop = m_displayStopAngle;
    // A display range shorter than a turn cannot hold every angle: the
    // numbers then stay as they are.
    const bool wrap = displayStop - displayStart >= 360;

    painter.save();
    painter.setPen(QPen(m_textColor, 1.0));
    const QFont font = Instrument::pixelFont(0.08 * m_radius);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (int k = 0; k < 12; ++k) {
        const double c = 30.0 * k;
        if (start != stop && !isInLimits(c, offset + start, offset + stop))
            continue;
        // The numbers stand at fixed screen angles and their values shift instead. With offset 90
        // the one at 12 o'clock is 0 - 90 = -90, shown as 270 on a 0 to 360 display.
        const double value = wrap ? wrapTo(c - offset, displayStart, displayStop) : c - offset;
        const QString text = QString::number(value, 'g', 6);
        const QPointF anchor = polar(m_center, 0.8 * m_radius, c);
        const double x = std::round(anchor.x());
        const double y = std::round(anchor.y());
        const QRect box = metrics.boundingRect(QRect(), Qt::AlignLeft, text);
        // drawText() takes the left end of the baseline here. Half the width to the left centres
        // the text; a quarter of its height down, less one pixel, brings the digits about level
        // with the anchor.
        painter.drawText(QPointF(x - box.width() / 2.0, y + box.height() / 4.0 - 1), text);
    }
    painter.restore();
}

void Dial::rebuild()
{
    // Style-sheet property values (qproperty-...) take effect here.
    m_polishing = true;
    repolish(this);
    m_polishing = false;
    // Cleared after the polish, since setters run by it may set it again; their values are drawn
    // below.
    m_dirty = false;

    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp on scaled screens; the ratio set on the pixmap keeps
    // the drawing coordinates those of the widget.
    m_face = QPixmap(size() * ratio);
    m_face.setDevicePixelRatio(ratio);
    m_face.fill(Qt::transparent);
    QPainter painter(&m_face);
    painter.setRenderHint(QPainter::Antialiasing);
    for (DialReadout *r : qAsConst(m_readouts)) {
        if (r)
            r->drawBackground(painter);
    }
    Instrument::drawFace(painter, m_center, m_radius, m_borderColor, m_faceColor);
    drawArcs(painter);
    drawTicks(painter);
    drawNumbers(painter);
    Instrument::drawLabels(painter, m_center, m_radius, 0.6 * m_radius, m_label, m_subLabel,
                           m_textColor);
    Instrument::drawHighlight(painter, m_center, m_radius, m_highlightColor);
    drawHub();
    drawLamps();
    layOutCentre();
}

void Dial::drawHub()
{
    const int d = static_cast<int>(m_radius);
    // Cleared first, so that a dial too small for a hub does not keep the picture of an earlier
    // size.
    m_hub = QPixmap();
    if (d <= 0)
        return;
    // Placed on whole pixels, its discs centred on the dial's centre.
    m_hubAt = QPoint(static_cast<int>(std::floor(m_center.x() - d / 2.0)),
                     static_cast<int>(std::floor(m_center.y() - d / 2.0)));
    const qreal ratio = devicePixelRatioF();
    // One pixel more than d, because flooring the corner can shift the discs by a fraction of a
    // pixel.
    m_hub = QPixmap(QSize(d + 1, d + 1) * ratio);
    m_hub.setDevicePixelRatio(ratio);
    m_hub.fill(Qt::transparent);
    QPainter painter(&m_hub);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the dial's centre within the picture. With centre x 150.5 and d 90 the
    // corner is at 105 and the origin at 45.5.
    painter.translate(m_center - QPointF(m_hubAt));
    QLinearGradient gradient(0, -m_radius, 0, m_radius);
    gradient.setColorAt(0, QColor(32, 32, 32, 255));
    gradient.setColorAt(0.4, Qt::black);
    gradient.setColorAt(1, Qt::black);
    painter.setBrush(gradient);
    const int outer = d / 2 - 2;
    const int inner = d / 2 - 4;
    if (outer > 0)
        painter.drawEllipse(QPointF(0, 0), outer, outer);
    painter.setBrush(QColor(64, 64, 64, 64));
    if (inner > 0)
        painter.drawEllipse(QPointF(0, 0), inner, inner);
}

void Dial::drawLamps()
{
    struct Lamp
    {
        double angle; // from straight down, positive to the right
        QColor color;
        bool on;
    };
    const QColor yellow(245, 245, 66);
    const QColor red(255, 0, 0);
    const Lamp lamps[] = {{-45, yellow, m_swMinLimit},
                          {45, yellow, m_swMaxLimit},
                          {-20, red, m_hwMinLimit},
                          {20, red, m_hwMaxLimit}};
    const double radius = 0.04 * m_radius;
    // Each lamp with its 2-pixel outline, its picture's corner on a whole
    // pixel.
    const double reach = radius + 2;
    QPointF centres[4];
    QRect areas[4];
    QRect all;
    for (int i = 0; i < 4; ++i) {
        const double a = lamps[i].angle * Pi / 180.0;
        // The angle counts from 6 o'clock, so y takes plus the cosine, unlike in polar(). At dial
        // radius 100 the lamp at -20 lies 13.7 to the left of the centre and 37.6 below it.
        centres[i] = QPointF(m_center.x() + 0.4 * m_radius * std::sin(a), m_center.y() + 0.4 * m_radius * std::cos(a));
        areas[i] = QRectF(centres[i].x() - reach, centres[i].y() - reach, 2 * reach, 2 * reach).toAlignedRect();
        all |= areas[i];
    }
    // The picture is just as big as the four lamps together need; translating by its corner below
    // lets them be drawn in dial coordinates.
    m_lampsAt = all.topLeft();
    const qreal ratio = devicePixelRatioF();
    m_lamps = QPixmap(all.size() * ratio);
    m_lamps.setDevicePixelRatio(ratio);
    m_lamps.fill(Qt::transparent);
    QPainter painter(&m_lamps);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(m_lampsAt));
    painter.setPen(QPen(Qt::black, 2.0));
    for (int i = 0; i < 4; ++i) {
        QColor color = lamps[i].color;
        // A lamp that is off stays visible as a faint disc, at a quarter of full opacity.
        color.setAlpha(lamps[i].on ? 255 : 64);
        painter.setBrush(color);
        painter.setClipRect(areas[i]);
        painter.drawEllipse(centres[i], radius, radius);
    }
}

QRectF Dial::centreNameRect(int index, const QString &name) const
{
    // Centred just above the upper box, or just below the lower one.
    const QRect size = QFontMetrics(m_nameFont).boundingRect(QRect(), Qt::AlignLeft, name);
    const QRectF &box = m_centre[index].box;
    const double y = index == 0 ? box.top() - size.height() : box.bottom();
    return QRectF(m_center.x() - size.width() / 2.0, y, size.width(), size.height());
}

void Dial::layOutCentre()
{
    m_valueFont = Instrument::pixelFont(0.2 * m_radius);
    m_nameFont = Instrument::pixelFont(0.07 * m_radius);
    const QFontMetrics valueMetrics(m_valueFont);
    // The sample text reserves room for a sign, three digits and the three decimals centreText()
    // asks for, so the box keeps its size while values change.
    const QSize box = valueMetrics.boundingRect(QRect(), Qt::AlignLeft, QStringLiteral("-000.000")).size();
    // The two boxes meet at the centre. Both have to be set before setCentreName(), which places
    // each name against its box.
    m_centre[0].box = QRectF(m_center.x() - box.width() / 2.0, m_center.y() - box.height(), box.width(),
                             box.height());
    m_centre[1].box = QRectF(m_center.x() - box.width() / 2.0, m_center.y(), box.width(), box.height());
    for (int i = 0; i < 2; ++i) {
        const DialNeedle *n = i < m_needles.size() ? m_needles.at(i).data() : nullptr;
        setCentreName(i, n ? n->name() : QString());
    }
}

void Dial::setCentreName(int index, const QString &name)
{
    CentreValue &centre = m_centre[index];
    centre.name = name;
    centre.nameRect = centreNameRect(index, name);
    centre.nameText.setText(name);
    centre.nameText.setTextFormat(Qt::PlainText);
    // Laid out in advance with the same font drawCentre() sets, so that drawing need not lay it
    // out again.
    centre.nameText.prepare(QTransform(), m_nameFont);
    centre.nameWidth = QFontMetricsF(m_nameFont).horizontalAdvance(name);
}

QRect Dial::centreValueArea(int index) const
{
    // One pixel more on each side for glyph edges that reach past the box. changedArea() and
    // drawCentre() share this area, so the part that is scheduled is the part that is tested when
    // drawing.
    return m_centre[index].box.toAlignedRect().adjusted(-1, 0, 1, 0);
}

void Dial::drawCentre(QPainter &painter, const QRegion &region)
{
    painter.save();
    for (int i = 0; i < 2 && i < m_needles.size(); ++i) {
        const DialNeedle *n = m_needles.at(i);
        if (!n)
            continue;
        CentreValue &centre = m_centre[i];
        // A renamed needle does not by itself make the face stale, so its name is laid out again
        // here.
        if (centre.name != n->name())
            setCentreName(i, n->name());
        // Recorded even when the region misses the text; later comparisons then see no difference,
        // which is why paintEvent() takes its changed area beforehand.
        centre.value = centreText(*n);
        centre.color = n->color();
        painter.setPen(QPen(centre.color, 1.0));
        if (region.intersects(centreValueArea(i))) {
            painter.setFont(m_valueFont);
            // Right-aligned, so that the decimals stay in place as the number of digits before
            // them changes.
            painter.drawText(centre.box, Qt::AlignRight, centre.value);
        }
        if (region.intersects(centre.nameRect.toAlignedRect())) {
            // Centred in its rectangle, as drawText centres it.
            const QRectF &r = centre.nameRect;
            const QSizeF size(centre.nameWidth, centre.nameText.size().height());
            painter.setFont(m_nameFont);
            painter.drawStaticText(QPointF(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2),
                                   centre.nameText);
        }
    }
    painter.restore();
}

} // namespace Veltrane
