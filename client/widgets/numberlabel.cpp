#include "widgets/numberlabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include <cmath>

namespace Veltrane {

NumberLabel::NumberLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
}

// Where QLabel draws its text with the style's drawItemText in its contents
// rectangle less the margin, and nothing else.
bool NumberLabel::drawsPlainText() const
{
    // A label holds a text or a picture, never both.
    if (text().isEmpty() || buddy() || !isEnabled() || layoutDirection() != Qt::LeftToRight || wordWrap())
        return false;
    if (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))
        return false;
    // Rich text and Markdown ("1." is a list item) are laid out as documents.
    if (textFormat() != Qt::PlainText && (textFormat() != Qt::AutoText || Qt::mightBeRichText(text())))
        return false;
    // An indent moves the text off a side it is aligned to.
    const int sides = Qt::AlignLeft | Qt::AlignRight | Qt::AlignTop | Qt::AlignBottom;
    return !(alignment() & sides) || (indent() < 0 && frameWidth() == 0) || indent() == 0;
}

// The kept glyphs are taken of fonts sized in pixels. A font sized in points
// is drawn at its size in whole pixels on this label's screen, as QFont
// rounds it.
const QFont &NumberLabel::pixelFont()
{
    const int dpi = logicalDpiY();
    if (font() == m_font && dpi == m_dpi)
        return m_pixelFont;
    m_font = font();
    m_dpi = dpi;
    m_pixelFont = m_font;
    if (m_font.pixelSize() <= 0 && m_font.pointSizeF() > 0) {
        const qreal px = std::floor(m_font.pointSizeF() * dpi / 72.0 * 100 + 0.5) / 100;
        m_pixelFont.setPixelSize(qRound(px));
    }
    return m_pixelFont;
}

void NumberLabel::paintEvent(QPaintEvent *event)
{
    if (!drawsPlainText()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect box = contentsRect().adjusted(m, m, -m, -m);
    const int align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    m_number.setFont(pixelFont());
    const QPen pen = painter.pen();
    painter.setPen(QPen(palette().brush(foregroundRole()), pen.widthF()));
    // Left to right, left and right are absolute already.
    if (m_number.draw(painter, box, align & ~Qt::AlignAbsolute, text()))
        return;
    painter.setPen(pen);
    style()->drawItemText(&painter, box, align | Qt::TextForceLeftToRight, palette(), true, text(),
                          foregroundRole());
}

} // namespace Veltrane
