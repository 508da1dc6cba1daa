#pragma once

#include <QFont>
#include <QSharedPointer>
#include <QString>

class QPainter;
class QRectF;

namespace Veltrane {

struct NumberGlyphs;

// Numbers drawn aligned in a box as QPainter::drawText draws them,
// without laying out and shaping each new text: the glyphs of the digits,
// the point and the minus sign, and how far each pair of them advances, are
// taken once per font. A font whose glyphs do not come out as drawText draws
// them, or a text with other characters, is left to drawText.
class NumberText
{
public:
    // Takes the font's glyphs, when it is not the font already taken
    // (shared with other number texts of the same font).
    void setFont(const QFont &font);

    // Draws `text` as painter.drawText(box, flags, text) would, with the
    // painter's pen; false, with nothing drawn, where it cannot (flags
    // other than alignment, a text larger than the box, or a painter that
    // scales, turns or does not rasterize, among others).
    bool draw(QPainter &painter, const QRectF &box, int flags, const QString &text) const;

private:
    bool m_taken = false;
    QFont m_font;
    QString m_key;
    QSharedPointer<const NumberGlyphs> m_glyphs;
};

struct KeptLine;

// One line of text drawn aligned in a box as QPainter::drawText draws it,
// laid out and shaped once while its font and text stay: for labels that
// are drawn again and again, as a needle passes over them. Where the line
// does not come out as drawText draws it, it is left to drawText.
class KeptText
{
public:
    // Lays the text out again when it or the font changed. Flags are
    // drawText's alignment flags.
    void set(const QFont &font, const QString &text, int flags);

    // Draws the text as painter.drawText(box, flags, text) would, with the
    // painter's pen, clipped to the box where drawText clips it; false, with
    // nothing drawn, where it cannot (a painter that scales, turns or does
    // not rasterize, among others).
    bool draw(QPainter &painter, const QRectF &box) const;

private:
    bool m_taken = false;
    QFont m_font;
    QString m_key;
    QString m_text;
    int m_flags = 0;
    QSharedPointer<const KeptLine> m_line;
};

} // namespace Veltrane
