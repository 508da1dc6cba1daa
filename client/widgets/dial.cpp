#include "widgets/dial.h"

#include "widgets/dialneedle.h"
#include "widgets/dialreadout.h"
#include "widgets/instrumentpainting.h"

#include "math/angles.h"

#include <QFontMetrics>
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

// Angle inputs as the drawing can use them: not finite reads as 0, and an
// absurdly large angle is brought near the circle (the wrapping helpers step
// by whole turns).
double sane(double angle)
{
    if (!std::isfinite(angle))
        return 0.0;
    if (std::fabs(angle) > 1e6)
        return std::fmod(angle, 360.0);
    return angle;
}

// The point at distance d from the centre, at a screen angle.
QPointF polar(const QPointF &centre, double d, double screenAngle)
{
    const double a = degrees_to_radians(screenAngle);
    return QPointF(centre.x() + d * std::sin(a), centre.y() - d * std::cos(a));
}

// QPainter::drawArc angle (1/16 degree, counter-clockwise from 3 o'clock) of
// a screen angle.
int arcAngle(double screenAngle)
{
    return static_cast<int>(16.0 * (90.0 - screenAngle));
}

QPen tickPen(const QColor &color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Where a needle's outline paints: a few rectangles along it rather than its
// bounding rectangle, which for a diagonal needle is a quarter of the face.
QRegion needleArea(const QPainterPath &outline)
{
    if (outline.isEmpty())
        return QRegion();
    const QPolygonF polygon = outline.toFillPolygon();
    if (polygon.size() < 4)
        return QRegion(outline.boundingRect().adjusted(-2, -2, 2, 2).toAlignedRect());
    // The base's corners, then the tip's, in the order the needle builds them.
    const QPointF base0 = polygon.at(0);
    const QPointF base1 = polygon.at(1);
    const QPointF tip1 = polygon.at(2);
    const QPointF tip0 = polygon.at(3);
    constexpr int Slices = 6;
    QRegion area;
    for (int k = 0; k < Slices; ++k) {
        const double from = double(k) / Slices;
        const double to = double(k + 1) / Slices;
        QPolygonF slice;
        slice << base0 + (tip0 - base0) * from << base1 + (tip1 - base1) * from << base1 + (tip1 - base1) * to
              << base0 + (tip0 - base0) * to;
        area += slice.boundingRect().adjusted(-2, -2, 2, 2).toAlignedRect();
    }
    return area;
}


} // namespace

Dial::Dial(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

Dial::~Dial() = default;

template <class T>
void Dial::store(T &member, const T &value)
{
    if (!(member == value))
        member = value;
}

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
    m_needles.append(needle);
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

QRegion Dial::areaOf(const QPainterPath &outline)
{
    // A needle's area is asked for where it will be when its repaint is
    // scheduled and when it is painted, and where it was at the next frame.
    for (const auto &known : qAsConst(m_areas)) {
        if (known.first == outline)
            return known.second;
    }
    const QRegion area = needleArea(outline);
    m_areas.prepend(qMakePair(outline, area));
    if (m_areas.size() > 2 * std::max(2, m_needles.size()))
        m_areas.removeLast();
    return area;
}

void Dial::redraw(bool all)
{
    if (all || m_dirty) {
        m_dirty = true;
        update();
        return;
    }
    QRegion region;
    for (DialNeedle *n : qAsConst(m_needles)) {
        if (!n || !n->isChanged())
            continue;
        // Where it was drawn and where it will be.
        n->setOffset(m_offset);
        region += areaOf(n->drawnOutline());
        if (n->isVisible())
            region += areaOf(n->outline());
    }
    for (int i = 0; i < 2 && i < m_needles.size(); ++i) {
        const DialNeedle *n = m_needles.at(i);
        const CentreValue &value = m_centre[i];
        if (!n || value.box.isEmpty())
            continue;
        if (n->name() != value.name) {
            region += value.nameRect.toAlignedRect();
            region += centreNameRect(i, n->name()).toAlignedRect();
        }
        if (n->color() != value.shownColor || QString::number(n->angle(), 'f', 3) != value.shown)
            region += value.box.toAlignedRect().adjusted(-1, 0, 1, 0);
    }
    region += changedReadoutAreas(m_readouts);
    if (!region.isEmpty())
        update(region);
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
    m_dirty = true;
}

void Dial::paintEvent(QPaintEvent *event)
{
    if (m_radius <= 0)
        return;
    // Only what this paint reaches is drawn. A change drawn in part is
    // finished by another paint, so that what the screen shows never mixes
    // old and new.
    const QRegion region = event->region();
    QRegion unfinished;
    if (m_dirty) {
        rebuild();
        buildHub();
        for (auto &lamp : m_lamps) {
            lamp[0] = QPixmap();
            lamp[1] = QPixmap();
        }
        layOutCentreValues();
        unfinished += QRegion(rect()) - region;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, m_background);
    for (int i = m_needles.size() - 1; i >= 0; --i) {
        DialNeedle *n = m_needles.at(i);
        if (!n)
            continue;
        n->setOffset(m_offset);
        if (n->isChanged()) {
            QRegion area = areaOf(n->drawnOutline());
            if (n->isVisible())
                area += areaOf(n->outline());
            if (!region.intersects(area))
                continue;
            unfinished += area - region;
        } else if (!region.intersects(n->boundingRect().toAlignedRect())) {
            continue;
        }
        n->draw(painter);
    }
    if (!m_hub.isNull())
        painter.drawPixmap(m_hubAt, m_hub);
    drawCentreValues(painter, region, &unfinished);
    drawReadoutValues(painter, m_readouts, region, &unfinished);
    if (m_limitIndicators && region.intersects(lampsRect()))
        drawLamps(painter, region);
    m_dirty = false;
    if (!unfinished.isEmpty())
        update(unfinished);
}

bool Dial::wholeCircle() const
{
    const double start = sane(m_startAngle);
    const double stop = sane(m_stopAngle);
    return start == stop || std::fabs(stop - start) >= 360.0;
}

void Dial::rebuild()
{
    // Style-sheet property values (qproperty-...) take effect here.
    style()->unpolish(this);
    style()->polish(this);

    const qreal ratio = devicePixelRatioF();
    m_background = QPixmap(size() * ratio);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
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
}

void Dial::drawArcs(QPainter &painter) const
{
    const double r = 0.975 * m_radius;
    const QRectF circle(m_center.x() - r, m_center.y() - r, 2 * r, 2 * r);
    const double penWidth = (0.975 - 0.95) * m_radius * 0.5;
    const double offset = sane(m_offset);
    const double start = sane(m_startAngle);
    const double stop = sane(m_stopAngle);
    const double minLimit = sane(m_minLimit);
    const double maxLimit = sane(m_maxLimit);

    // Spans are the plain differences of the instrument values (the
    // conditions order them), so a zone wider than half a turn is drawn
    // whole rather than as its complement.
    if (m_mpcEnable) {
        const double mpc = sane(m_mpcAngle);
        painter.setPen(tickPen(m_mpcColor, penWidth));
        if (mpc > start) {
            // From the clip angle back to the lower limit, not past the
            // start of the visible arc.
            const double s = wrapTo(mpc + offset - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(8 - 16 * s),
                            static_cast<int>(16 * (mpc - std::max(minLimit, start)) + 4));
        }
        if (stop > 180 - mpc) {
            // From the mirrored clip angle on to the stop angle.
            const double s = wrapTo(offset + 180 - mpc - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(-16 * s - 4),
                            static_cast<int>(16 * ((180 - mpc) - stop) + 8));
        }
    }

    if (!m_limitsEnabled)
        return;
    painter.setPen(tickPen(m_tickLimitColor, penWidth));
    if (!wholeCircle()) {
        if (minLimit > start) {
            const double s = wrapTo(start + offset - 90, 0, 360);
            painter.drawArc(circle, static_cast<int>(4 - 16 * s),
                            static_cast<int>(16 * (start - minLimit) + 4));
        }
        if (stop > maxLimit) {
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
    const double zone = wrapTo(minLimit - maxLimit, 0, 360);
    if (zone <= 0.001 || zone >= 360 - 0.001)
        return;
    painter.drawArc(circle, arcAngle(maxLimit + offset), -static_cast<int>(16 * zone));
}

void Dial::drawTicks(QPainter &painter) const
{
    const double offset = sane(m_offset);
    const double start = sane(m_startAngle);
    const double stop = sane(m_stopAngle);
    const double minLimit = sane(m_minLimit);
    const double maxLimit = sane(m_maxLimit);
    const double mpc = sane(m_mpcAngle);
    const bool classify = m_limitsEnabled && maxLimit - minLimit < 360;

    QVector<QLineF> ordinary, clip, outside;
    for (int i = 0; i < 72; ++i) {
        const double f = wrapTo(5.0 * i, 0, 360) - offset;
        if (start != stop && !isInLimits(f, start + offset, stop + offset))
            continue;
        const QLineF tick(polar(m_center, (i % 2 == 0 ? 0.9 : 0.95) * m_radius, f),
                          polar(m_center, 0.975 * m_radius, f));
        if (!classify) {
            ordinary.append(tick);
        } else if (!isInLimits(f, minLimit + offset, maxLimit + offset)) {
            outside.append(tick);
        } else if (m_mpcEnable && !isInLimits(f, offset + mpc, 180 - mpc + offset)) {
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
    const double offset = sane(m_offset);
    const double start = sane(m_startAngle);
    const double stop = sane(m_stopAngle);
    const double displayStart = sane(m_displayStartAngle);
    const double displayStop = sane(m_displayStopAngle);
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
        const double value = wrap ? wrapTo(c - offset, displayStart, displayStop) : c - offset;
        const QString text = QString::number(value, 'g', 6);
        const QPointF anchor = polar(m_center, 0.8 * m_radius, c);
        const double x = std::round(anchor.x());
        const double y = std::round(anchor.y());
        const QRect box = metrics.boundingRect(QRect(), Qt::AlignLeft, text);
        painter.drawText(QPointF(x - box.width() / 2.0, y + box.height() / 4.0 - 1), text);
    }
    painter.restore();
}

void Dial::buildHub()
{
    const int d = static_cast<int>(m_radius);
    if (d <= 0) {
        m_hub = QPixmap();
        return;
    }
    // Placed on whole pixels, its discs centred on the dial's centre.
    m_hubAt = QPoint(static_cast<int>(std::floor(m_center.x() - d / 2.0)),
                     static_cast<int>(std::floor(m_center.y() - d / 2.0)));
    const qreal ratio = devicePixelRatioF();
    m_hub = QPixmap(QSize(d + 1, d + 1) * ratio);
    m_hub.setDevicePixelRatio(ratio);
    m_hub.fill(Qt::transparent);
    QPainter painter(&m_hub);
    painter.setRenderHint(QPainter::Antialiasing);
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

void Dial::layOutCentreValues()
{
    m_valueFont = Instrument::pixelFont(0.2 * m_radius);
    m_nameFont = Instrument::pixelFont(0.07 * m_radius);
    m_valueText.setFont(m_valueFont);
    const QFontMetrics valueMetrics(m_valueFont);
    const QSize box = valueMetrics.boundingRect(QRect(), Qt::AlignLeft, QStringLiteral("-000.000")).size();
    m_centre[0].box = QRectF(m_center.x() - box.width() / 2.0, m_center.y() - box.height(), box.width(),
                             box.height());
    m_centre[1].box = QRectF(m_center.x() - box.width() / 2.0, m_center.y(), box.width(), box.height());
    for (int i = 0; i < 2; ++i) {
        CentreValue &value = m_centre[i];
        const DialNeedle *n = i < m_needles.size() ? m_needles.at(i).data() : nullptr;
        value.name = n ? n->name() : QString();
        value.nameRect = centreNameRect(i, value.name);
        value.nameText.set(m_nameFont, value.name, Qt::AlignCenter);
        value.shown.clear();
        value.shownColor = QColor();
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

void Dial::drawCentreValues(QPainter &painter, const QRegion &region, QRegion *unfinished)
{
    painter.save();
    for (int i = 0; i < 2 && i < m_needles.size(); ++i) {
        const DialNeedle *n = m_needles.at(i);
        if (!n)
            continue;
        CentreValue &value = m_centre[i];
        if (value.name != n->name()) {
            value.name = n->name();
            value.nameRect = centreNameRect(i, value.name);
            value.nameText.set(m_nameFont, value.name, Qt::AlignCenter);
        }
        const QRect box = value.box.toAlignedRect().adjusted(-1, 0, 1, 0);
        if (region.intersects(box)) {
            const QString text = QString::number(n->angle(), 'f', 3);
            painter.setPen(QPen(n->color(), 1.0));
            painter.setFont(m_valueFont);
            if (!m_valueText.draw(painter, value.box, Qt::AlignRight, text))
                painter.drawText(value.box, Qt::AlignRight, text);
            if (text != value.shown || n->color() != value.shownColor) {
                *unfinished += QRegion(box) - region;
                value.shown = text;
                value.shownColor = n->color();
            }
        }
        if (region.intersects(value.nameRect.toAlignedRect())) {
            painter.setPen(QPen(n->color(), 1.0));
            painter.setFont(m_nameFont);
            if (!value.nameText.draw(painter, value.nameRect))
                painter.drawText(value.nameRect, Qt::AlignCenter, n->name());
        }
    }
    painter.restore();
}

QRect Dial::lampsRect() const
{
    // The four lamps lie below the centre, 0.4 R out, 0.04 R in radius.
    const double r = 0.4 * m_radius;
    const double lamp = 0.04 * m_radius + 2;
    return QRectF(m_center.x() - r - lamp, m_center.y() + r * std::cos(45 * Pi / 180.0) - lamp,
                  2 * (r + lamp), r - r * std::cos(45 * Pi / 180.0) + 2 * lamp)
        .toAlignedRect();
}

void Dial::drawLamps(QPainter &painter, const QRegion &region)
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
    // With its 2-pixel outline; a needle passing near one lamp need not
    // draw the others.
    const double reach = radius + 2;
    for (int i = 0; i < 4; ++i) {
        const Lamp &lamp = lamps[i];
        const double a = lamp.angle * Pi / 180.0;
        const QPointF at(m_center.x() + 0.4 * m_radius * std::sin(a),
                         m_center.y() + 0.4 * m_radius * std::cos(a));
        const QRect area = QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
        if (!region.intersects(area))
            continue;
        QPixmap &picture = m_lamps[i][lamp.on ? 1 : 0];
        if (picture.isNull()) {
            m_lampAt[i] = area.topLeft();
            const qreal ratio = devicePixelRatioF();
            picture = QPixmap(area.size() * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter lampPainter(&picture);
            lampPainter.setRenderHint(QPainter::Antialiasing);
            lampPainter.translate(-QPointF(m_lampAt[i]));
            QColor color = lamp.color;
            color.setAlpha(lamp.on ? 255 : 64);
            lampPainter.setPen(QPen(Qt::black, 2.0));
            lampPainter.setBrush(color);
            lampPainter.drawEllipse(at, radius, radius);
        }
        painter.drawPixmap(m_lampAt[i], picture);
    }
}

} // namespace Veltrane
