#include "widgets/cachedgroupbox.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace Veltrane {

CachedGroupBox::CachedGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

void CachedGroupBox::paintEvent(QPaintEvent *)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    Key key;
    key.size = size();
    key.ratio = devicePixelRatioF();
    key.state = option.state;
    key.text = option.text;
    key.textColor = option.textColor;
    key.palette = option.palette.cacheKey();
    key.font = font();
    key.style = style();
    key.direction = option.direction;
    if (m_face.isNull() || !(key == m_key)) {
        m_face = QPixmap(size() * key.ratio);
        m_face.setDevicePixelRatio(key.ratio);
        m_face.fill(Qt::transparent);
        QStylePainter painter(&m_face, this);
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
        m_key = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_face);
}

} // namespace Veltrane
