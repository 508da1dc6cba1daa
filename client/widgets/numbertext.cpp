#include "widgets/numbertext.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QVector>

#include <array>

namespace Veltrane {

namespace {

const QString Characters = QStringLiteral("0123456789.-");

int slot(QChar c)
{
    return Characters.indexOf(c);
}

} // namespace

struct NumberGlyphs
{
    static constexpr int Count = 12;

    QRawFont raw;
    std::array<quint32, Count> index{};
    // How far a character advances alone (the last of a text) and before
    // each other one (kerning included), as shaping gives them.
    std::array<double, Count> single{};
    std::array<std::array<double, Count>, Count> pair{};
    double ascent = 0;

    // Whether every character of the text has its glyph here.
    bool covers(const QString &text) const
    {
        for (QChar c : text) {
            if (slot(c) < 0)
                return false;
        }
        return !text.isEmpty();
    }

    double width(const QString &text) const
    {
        double result = 0;
        for (int i = 0; i < text.size(); ++i)
            result += i + 1 < text.size() ? pair[slot(text[i])][slot(text[i + 1])] : single[slot(text[i])];
        return result;
    }

    void draw(QPainter &painter, const QRectF &box, const QString &text) const
    {
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
        glyphs.reserve(text.size());
        positions.reserve(text.size());
        double at = 0;
        for (int i = 0; i < text.size(); ++i) {
            glyphs.append(index[slot(text[i])]);
            positions.append(QPointF(at, 0));
            if (i + 1 < text.size())
                at += pair[slot(text[i])][slot(text[i + 1])];
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(box.right() - width(text), box.top() + ascent), run);
    }

    // The glyphs of a font as a one-line layout of the text shapes them;
    // null where the text does not come out as one run of glyphs, one per
    // character, of one font.
    static QSharedPointer<NumberGlyphs> take(const QFont &font)
    {
        auto result = QSharedPointer<NumberGlyphs>::create();
        auto shape = [&font](const QString &text, QTextLayout &layout) {
            layout.setText(text);
            layout.setFont(font);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(1e6);
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            return runs.size() == 1 && runs.first().glyphIndexes().size() == text.size() ? runs.first() : QGlyphRun();
        };
        for (int a = 0; a < Count; ++a) {
            QTextLayout alone;
            const QGlyphRun run = shape(QString(Characters[a]), alone);
            if (run.glyphIndexes().isEmpty())
                return nullptr;
            if (a == 0)
                result->raw = run.rawFont();
            else if (run.rawFont() != result->raw)
                return nullptr;
            result->index[a] = run.glyphIndexes().first();
            result->single[a] = alone.lineAt(0).horizontalAdvance();
            result->ascent = alone.lineAt(0).ascent();
            for (int b = 0; b < Count; ++b) {
                QTextLayout both;
                const QGlyphRun pair = shape(QString(Characters[a]) + Characters[b], both);
                if (pair.glyphIndexes().isEmpty() || pair.rawFont() != result->raw)
                    return nullptr;
                result->pair[a][b] = pair.positions().at(1).x() - pair.positions().at(0).x();
            }
        }
        return result;
    }

    // Whether a few numbers come out pixel for pixel as drawText draws them,
    // at whole and fractional positions, over a gradient.
    bool drawsAsText(const QFont &font) const
    {
        const QString probes[] = {QStringLiteral("-000.000"), QStringLiteral("123.456"), QStringLiteral("-7.089"),
                                  QStringLiteral("41.17"), QStringLiteral("359.999")};
        const double offsets[] = {0, 0.5, 0.3};
        const QSize size(static_cast<int>(width(QStringLiteral("-000.000")) + ascent * 2 + 20),
                         static_cast<int>(ascent * 3 + 20));
        for (const QString &probe : probes) {
            for (double offset : offsets) {
                const QRectF box(4 + offset, 4 + offset, size.width() - 10, size.height() - 10);
                QImage images[2];
                for (int way = 0; way < 2; ++way) {
                    QImage &image = images[way];
                    image = QImage(size, QImage::Format_RGB32);
                    QPainter painter(&image);
                    QLinearGradient under(0, 0, size.width(), size.height());
                    under.setColorAt(0, QColor(40, 40, 40));
                    under.setColorAt(1, QColor(250, 250, 250));
                    painter.fillRect(image.rect(), under);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(QPen(QColor(200, 30, 30), 1.0));
                    painter.setFont(font);
                    if (way == 0)
                        painter.drawText(box, Qt::AlignRight, probe);
                    else
                        draw(painter, box, probe);
                }
                if (images[0] != images[1])
                    return false;
            }
        }
        return true;
    }
};

void NumberText::setFont(const QFont &font)
{
    // Only fonts sized in pixels: the same on every device.
    const QString key = font.pixelSize() > 0 ? font.key() : QString();
    if (m_taken && key == m_key)
        return;
    m_taken = true;
    m_key = key;
    m_glyphs.reset();
    if (key.isEmpty())
        return;
    QSharedPointer<NumberGlyphs> glyphs = NumberGlyphs::take(font);
    if (glyphs && glyphs->drawsAsText(font))
        m_glyphs = glyphs;
}

bool NumberText::drawRightAligned(QPainter &painter, const QRectF &box, const QString &text) const
{
    if (!m_glyphs || !m_glyphs->covers(text))
        return false;
    m_glyphs->draw(painter, box, text);
    return true;
}

} // namespace Veltrane
