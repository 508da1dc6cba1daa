#include "widgets/agcmeterbutton.h"

#include "widgets/iconfont.h"

#include <QMouseEvent>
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
}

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
    return rect().contains(pos);
}

void AgcMeterButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

double AgcMeterButton::emptyFraction() const
{
    if (!(m_maximum > 0))
        return 1.0;
    const double empty = 1.0 - m_level / m_maximum;
    if (std::isnan(empty))
        return 1.0;
    return std::clamp(empty, 0.0, 1.0);
}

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

void AgcMeterButton::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);

    const QColor color = barColor();
    const double top = 2 + (h - 4) * emptyFraction();
    painter.fillRect(QRectF(QPointF(2, top), QPointF(w - 2, h - 2)), color);

    if (isChecked()) {
        painter.setPen(QPen(QBrush(color), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect());
    }

    // The name reads upwards from 5 pixels above the bottom edge. A name
    // longer than the bar is elided where it would run into the receiver
    // glyph (or off the top).
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font);
    const int room = h - 5 - (m_receiverConnected ? 2 + 20 + 2 : 2);
    const QString name = metrics.horizontalAdvance(m_name) > room
                             ? metrics.elidedText(m_name, Qt::ElideRight, qMax(0, room))
                             : m_name;
    const int length = metrics.horizontalAdvance(name);
    painter.save();
    painter.translate(w / 2.0, h - 5);
    painter.rotate(-90);
    painter.drawText(QRectF(0, -metrics.height() / 2.0, length, metrics.height()), Qt::AlignCenter, name);
    painter.restore();

    if (m_receiverConnected)
        m_icon.paint(&painter, QRect((w - 20) / 2, 2, 20, 20), Qt::AlignCenter, QIcon::Normal,
                     QIcon::Off);
}

} // namespace Veltrane
