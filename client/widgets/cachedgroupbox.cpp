/*
 * Paints a group box by copying a picture of its face, which the style redraws only when the style
 * option, the screen's pixel ratio or the style's rules differ from those it was drawn with;
 * event() drops the picture for the last case and paintEvent() tests for the other two.
 */
#include "widgets/cachedgroupbox.h"

#include <QEvent>
#include <QPainter>
#include <QStylePainter>

namespace Veltrane {

namespace {

// Whether the style draws the same for both options: every field of a
// group box's style option.
bool drawsTheSame(const QStyleOptionGroupBox &a, const QStyleOptionGroupBox &b)
{
    return a.state == b.state && a.direction == b.direction && a.rect == b.rect && a.fontMetrics == b.fontMetrics
        && a.palette == b.palette && a.styleObject == b.styleObject && a.subControls == b.subControls
        && a.activeSubControls == b.activeSubControls && a.features == b.features && a.text == b.text
        && a.textAlignment == b.textAlignment && a.textColor == b.textColor && a.lineWidth == b.lineWidth
        && a.midLineWidth == b.midLineWidth;
}

} // namespace

CachedGroupBox::CachedGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

bool CachedGroupBox::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::Polish:
        // A null picture forces a redraw at the next paint; such a change can leave every option
        // field equal.
        m_face = QPixmap();
        break;
    default:
        break;
    }
    return QGroupBox::event(event);
}

void CachedGroupBox::paintEvent(QPaintEvent *)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    if (m_face.isNull() || m_face.devicePixelRatio() != ratio || !drawsTheSame(option, m_drawnFor)) {
        // In device pixels: 200 by 100 at a ratio of 1.5 makes 300 by 150.
        m_face = QPixmap(size() * ratio);
        m_face.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, and the style may leave parts unpainted.
        m_face.fill(Qt::transparent);
        QStylePainter painter(&m_face, this);
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
        m_drawnFor = option;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_face);
}

} // namespace Veltrane
