/*
 * Paints a vertical level meter that also acts as a radio button: a coloured bar growing from the
 * bottom, a name reading upwards and, with a receiver connected, a glyph at the top. The setters
 * only store values; refresh() then compares the current state with what was last painted and
 * requests a repaint of just the area that differs. paintEvent() draws from the same helpers and
 * records the painted look and bar top, which the next comparison uses.
 */
#include "widgets/agcmeterbutton.h"

#include "widgets/iconfont.h"
#include "widgets/instrumentpainting.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Veltrane {

AgcMeterButton::AgcMeterButton(QWidget *parent) : QRadioButton(parent)
{
    IconFont::registerFonts(); // once; main() has normally done it
    m_icon = IconFont::icon(IconFont::SignalStream, QColor(255, 255, 255, 192));
    setAutoExclusive(true);
    setMinimumWidth(22);
    setMinimumHeight(100);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    // Every paint fills the whole button: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// No setter here schedules a repaint, so several can be set in a row and followed by one
// refresh().
void AgcMeterButton::setName(const QString &name) { m_name = name; }
void AgcMeterButton::setLevel(double level) { m_level = level; }
void AgcMeterButton::setAcquireEnabled(bool enabled) { m_acquireEnabled = enabled; }
void AgcMeterButton::setSaturated(bool saturated) { m_saturated = saturated; }
void AgcMeterButton::setAboveThreshold(bool aboveThreshold) { m_aboveThreshold = aboveThreshold; }
void AgcMeterButton::setInHysteresis(bool inHysteresis) { m_inHysteresis = inHysteresis; }
void AgcMeterButton::setMaximum(double max) { m_maximum = max; }
void AgcMeterButton::setReceiverConnected(bool connected) { m_receiverConnected = connected; }

bool AgcMeterButton::hitButton(const QPoint &pos) const
{
    // The whole rectangle takes clicks, since the usual radio indicator and label are not drawn.
    return rect().contains(pos);
}

void AgcMeterButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

// The share of the bar's track left black, from 0 to 1: level 30 of maximum 120 gives 0.75, and a
// level above the maximum gives 0.
double AgcMeterButton::emptyFraction() const
{
    // Written as a negation so that a NaN maximum is caught along with zero and negative ones,
    // before the division.
    if (!(m_maximum > 0))
        return 1.0;
    // A level not known (NaN) fills nothing, as none below 0 does.
    const double filled = m_level / m_maximum;
    return filled > 0 ? 1.0 - std::min(filled, 1.0) : 1.0;
}

// The order of the tests is the priority: saturation, then hysteresis, then threshold. With
// acquire disabled the first two are skipped and the bar is green whatever the level. Unchecked
// buttons get a darker shade.
QColor AgcMeterButton::barColor() const
{
    const bool checked = isChecked();
    if (m_saturated && m_acquireEnabled)
        return checked ? QColor(255, 0, 0) : QColor(128, 0, 0);
    if (m_inHysteresis && m_acquireEnabled)
        return checked ? QColor(255, 255, 0) : QColor(128, 128, 0);
    if (m_aboveThreshold || !m_acquireEnabled)
        return checked ? QColor(0, 255, 0) : QColor(0, 128, 0);
    return checked ? QColor(255, 165, 0) : QColor(214, 139, 0);
}

// Holds what forces a full repaint when it changes. The level is left out because it only moves
// the bar's top, unless it also changes the colour.
AgcMeterButton::Look AgcMeterButton::look() const
{
    Look look;
    look.color = barColor();
    look.checked = isChecked();
    look.name = m_name;
    look.receiverConnected = m_receiverConnected;
    return look;
}

double AgcMeterButton::barTop() const
{
    // Leaves 2 pixels at both ends: at height 104 and an empty fraction of 0.75 the top is 2 + 100
    // * 0.75 = 77.
    return 2 + (height() - 4) * emptyFraction();
}

QRegion AgcMeterButton::changedArea() const
{
    if (m_stale || !(look() == m_painted))
        return rect();
    // The band the bar's top moved through.
    const double top = barTop();
    if (top == m_paintedTop)
        return QRegion();
    const double from = std::min(top, m_paintedTop);
    const double to = std::max(top, m_paintedTop);
    // Rounded outwards with a pixel to spare, as the bar's edge is antialiased: a move from 77 to
    // 52.5 gives rows 51 to 78.
    return QRect(QPoint(0, static_cast<int>(std::floor(from)) - 1),
                 QPoint(width() - 1, static_cast<int>(std::ceil(to)) + 1));
}

void AgcMeterButton::refresh()
{
    update(Instrument::repaintArea(changedArea()));
}

void AgcMeterButton::resizeEvent(QResizeEvent *event)
{
    QRadioButton::resizeEvent(event);
    m_stale = true;
    m_nameStale = true;
}

void AgcMeterButton::changeEvent(QEvent *event)
{
    QRadioButton::changeEvent(event);
    if (Instrument::changesLook(event->type())) {
        m_stale = true;
        m_nameStale = true;
    }
}

// A name longer than its room is elided where it would run into the
// receiver glyph (or off the top).
void AgcMeterButton::layOutName()
{
    m_nameStale = false;
    m_nameFont = font();
    m_nameFont.setPixelSize(14);
    m_nameFont.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_nameFont);
    // The name runs along the height: at height 100 it has 71 pixels beside the glyph and 93
    // without.
    const int room = height() - 5 - (m_receiverConnected ? 2 + 20 + 2 : 2);
    m_nameShown = metrics.horizontalAdvance(m_name) > room
                      ? metrics.elidedText(m_name, Qt::ElideRight, std::max(0, room))
                      : m_name;
    m_nameLength = metrics.horizontalAdvance(m_nameShown);
    m_nameHeight = metrics.height();
}

void AgcMeterButton::paintEvent(QPaintEvent *event)
{
    const int w = width();
    const int h = height();
    const QRegion region = event->region();
    // Must be taken before the painted state is overwritten at the end, after which it would come
    // out empty.
    const QRegion changed = changedArea();
    const Look now = look();
    if (m_nameStale || now.name != m_painted.name || now.receiverConnected != m_painted.receiverConnected)
        layOutName();
    const double top = barTop();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);

    const QColor &color = now.color;
    painter.fillRect(QRectF(QPointF(2, top), QPointF(w - 2, h - 2)), color);

    if (now.checked) {
        // Centred on the widget's edge, so only the inner half of the 3 pixel line shows.
        painter.setPen(QPen(QBrush(color), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect());
    }

    // The name reads upwards from 5 pixels above the bottom edge.
    const QRect nameArea(w / 2 - m_nameHeight / 2 - 2, h - 5 - m_nameLength - 2, m_nameHeight + 4, m_nameLength + 4);
    if (region.intersects(nameArea)) {
        painter.setFont(m_nameFont);
        painter.setPen(Qt::white);
        painter.save();
        painter.translate(w / 2.0, h - 5);
        // After the turn x runs up the widget and y to the right, so the text starts at the bottom
        // and is centred across the width.
        painter.rotate(-90);
        painter.drawText(QRectF(0, -m_nameHeight / 2.0, m_nameLength, m_nameHeight), Qt::AlignCenter, m_nameShown);
        painter.restore();
    }

    const QRect iconArea((w - 20) / 2, 2, 20, 20);
    if (m_receiverConnected && region.intersects(iconArea)) {
        const qreal ratio = devicePixelRatioF();
        // The glyph is rendered once per pixel ratio and reused: a ratio of 1.5 makes a 30 by 30
        // pixmap that still covers 20 by 20.
        if (m_iconPicture.isNull() || m_iconPicture.devicePixelRatio() != ratio) {
            m_iconPicture = QPixmap(iconArea.size() * ratio);
            m_iconPicture.setDevicePixelRatio(ratio);
            m_iconPicture.fill(Qt::transparent);
            QPainter iconPainter(&m_iconPicture);
            iconPainter.setRenderHint(QPainter::Antialiasing);
            m_icon.paint(&iconPainter, QRect(QPoint(0, 0), iconArea.size()), Qt::AlignCenter, QIcon::Normal,
                         QIcon::Off);
        }
        painter.drawPixmap(iconArea.topLeft(), m_iconPicture);
    }

    m_painted = now;
    m_paintedTop = top;
    m_stale = false;
    Instrument::finishChanges(this, changed, region);
}

} // namespace Veltrane
