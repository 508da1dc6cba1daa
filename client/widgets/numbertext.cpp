#include "widgets/numbertext.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>

namespace Veltrane {

namespace {

const QString Characters = QStringLiteral("0123456789.-");

int slot(QChar c)
{
    return Characters.indexOf(c);
}

// The top left of a line of the given width and height aligned in the box
// as drawText aligns it.
QPointF alignedIn(const QRectF &box, int flags, double width, double height)
{
    double x = 0;
    double y = 0;
    if (flags & Qt::AlignRight)
        x = box.width() - width;
    else if (flags & Qt::AlignHCenter)
        x = (box.width() - width) / 2;
    if (flags & Qt::AlignBottom)
        y = box.height() - height;
    else if (flags & Qt::AlignVCenter)
        y = (box.height() - height) / 2;
    return QPointF(box.x() + x, box.y() + y);
}

// Where drawText puts the baseline of a single line of the given advance
// and height (ascent and descent; the font's leading only comes between
// lines) aligned in the box: from the line's top left, truncated to 64ths
// of a pixel as drawText's text positions are.
QPointF lineOrigin(const QRectF &box, int flags, double width, double height, double ascent)
{
    const QPointF at = alignedIn(box, flags, width, height);
    return QPointF(static_cast<int>(at.x() * 64) / 64.0, static_cast<int>(at.y() * 64) / 64.0) + QPointF(0, ascent);
}

// Whether the painter rasterizes, unscaled and unturned, as the glyphs were
// checked against drawText; other engines (printing, recording) get text.
bool paintsPlain(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster
        && painter.deviceTransform().type() <= QTransform::TxTranslate;
}

// The alignment flags drawText's single-line placement takes here.
constexpr int Alignments =
    Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter;

// Whether `draw` puts the text in a box of the given size, at whole and
// fractional positions, pixel for pixel where drawText puts it, over a
// gradient. The margin around the box shows what runs out of it.
bool drawsAsText(const QFont &font, const QSizeF &box, int flags, const QString &text,
                 const std::function<void(QPainter &, const QRectF &)> &draw, int margin = 4)
{
    const QSize size(static_cast<int>(box.width()) + 2 * margin + 2, static_cast<int>(box.height()) + 2 * margin + 2);
    for (double offset : {0.0, 0.5, 0.3}) {
        const QRectF at(QPointF(margin + offset, margin + offset), box);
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
                painter.drawText(at, flags, text);
            else
                draw(painter, at);
        }
        if (images[0] != images[1])
            return false;
    }
    return true;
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
    double height = 0; // of the line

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

    void draw(QPainter &painter, const QRectF &box, const QString &text, int flags) const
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
        painter.drawGlyphRun(lineOrigin(box, flags, width(text), height, ascent), run);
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
            result->height = alone.lineAt(0).ascent() + alone.lineAt(0).descent();
        }
        // Every ordered pair once, in one text (a de Bruijn sequence of
        // order two, its first character again at the end): one shaping
        // gives how far each character advances before each other one.
        QString pairs;
        for (int a = 0; a < Count; ++a) {
            pairs += Characters[a];
            for (int b = a + 1; b < Count; ++b)
                pairs += QString(Characters[a]) + Characters[b];
        }
        pairs += Characters[0];
        QTextLayout all;
        const QGlyphRun run = shape(pairs, all);
        if (run.glyphIndexes().isEmpty() || run.rawFont() != result->raw)
            return nullptr;
        std::array<std::array<bool, Count>, Count> seen{};
        const QVector<QPointF> positions = run.positions();
        for (int i = 0; i + 1 < pairs.size(); ++i) {
            const int a = slot(pairs[i]);
            const int b = slot(pairs[i + 1]);
            result->pair[a][b] = positions.at(i + 1).x() - positions.at(i).x();
            seen[a][b] = true;
        }
        for (const auto &row : seen) {
            if (std::find(row.begin(), row.end(), false) != row.end())
                return nullptr;
        }
        return result;
    }

    // Whether a few numbers come out pixel for pixel as drawText draws them.
    bool drawsAsText(const QFont &font) const
    {
        const QString probes[] = {QStringLiteral("-000.000"), QStringLiteral("123.456"), QStringLiteral("-7.089"),
                                  QStringLiteral("41.17"), QStringLiteral("359.999")};
        const int aligned[] = {Qt::AlignRight | Qt::AlignTop, Qt::AlignRight | Qt::AlignBottom,
                               Qt::AlignLeft | Qt::AlignVCenter};
        const QSizeF box(width(QStringLiteral("-000.000")) + ascent * 2 + 10, ascent * 3 + 9.3);
        for (int i = 0; i < int(sizeof probes / sizeof *probes); ++i) {
            const int flags = aligned[i % 3];
            if (!Veltrane::drawsAsText(font, box, flags, probes[i], [&](QPainter &painter, const QRectF &at) {
                    draw(painter, at, probes[i], flags);
                }))
                return false;
        }
        return true;
    }
};

void NumberText::setFont(const QFont &font)
{
    // The font of the last call, most of the time: equal fonts have equal
    // keys, and a key is a text built anew at each call.
    if (m_taken && font == m_font)
        return;
    // Only fonts sized in pixels: the same on every device.
    const QString key = font.pixelSize() > 0 ? font.key() : QString();
    m_font = font;
    if (m_taken && key == m_key)
        return;
    m_taken = true;
    m_key = key;
    m_glyphs.reset();
    if (key.isEmpty())
        return;
    // The dials and read-outs of one size share their fonts: the glyphs are
    // taken once while some user holds them (the table holds none itself).
    static QHash<QString, QWeakPointer<const NumberGlyphs>> shared;
    m_glyphs = shared.value(key).toStrongRef();
    if (m_glyphs)
        return;
    QSharedPointer<NumberGlyphs> glyphs = NumberGlyphs::take(font);
    if (!glyphs || !glyphs->drawsAsText(font))
        return;
    m_glyphs = glyphs;
    for (auto it = shared.begin(); it != shared.end();)
        it = it.value().isNull() ? shared.erase(it) : std::next(it);
    shared.insert(key, m_glyphs);
}

struct KeptLine
{
    QList<QGlyphRun> runs; // positions from the line's origin
    double width = 0;
    double naturalWidth = 0; // of the inked text, which decides the clipping
    double height = 0;
    double ascent = 0;

    // drawText clips the text to its box when the text's bounds, aligned in
    // it, do not fit.
    bool clipped(const QRectF &box, int flags) const
    {
        return !box.contains(QRectF(alignedIn(box, flags, naturalWidth, height), QSizeF(naturalWidth, height)));
    }

    void draw(QPainter &painter, const QRectF &box, int flags) const
    {
        const bool clip = clipped(box, flags);
        if (clip) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        const QPointF at = lineOrigin(box, flags, width, height, ascent);
        for (const QGlyphRun &run : runs)
            painter.drawGlyphRun(at, run);
        if (clip)
            painter.restore();
    }

    static QSharedPointer<KeptLine> take(const QFont &font, const QString &text)
    {
        auto result = QSharedPointer<KeptLine>::create();
        QTextLayout layout(text, font);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        if (layout.lineCount() != 1 || line.textLength() != text.size())
            return nullptr;
        result->width = line.horizontalAdvance();
        result->naturalWidth = line.naturalTextWidth();
        result->ascent = line.ascent();
        result->height = line.ascent() + line.descent();
        result->runs = line.glyphRuns();
        for (QGlyphRun &run : result->runs) {
            QVector<QPointF> positions = run.positions();
            for (QPointF &position : positions)
                position.ry() -= line.ascent();
            run.setPositions(positions);
        }
        return result;
    }

    // Whether the line comes out pixel for pixel as drawText draws it, in
    // a box with room and in one it runs out of (clipped).
    bool drawsAsText(const QFont &font, const QString &text, int flags) const
    {
        const auto drawn = [&](QPainter &painter, const QRectF &at) { draw(painter, at, flags); };
        // Room for what runs out of the smaller box, and a glyph's overhang.
        const int margin = static_cast<int>(std::ceil(0.3 * width + height)) + 4;
        return Veltrane::drawsAsText(font, QSizeF(width + height * 2 + 10, height * 3 + 9.3), flags, text, drawn)
            && Veltrane::drawsAsText(font, QSizeF(0.7 * width + 0.3, 0.7 * height + 0.2), flags, text, drawn,
                                     margin);
    }
};

void KeptText::set(const QFont &font, const QString &text, int flags)
{
    // The text and font of the last call, most of the time.
    if (m_taken && text == m_text && flags == m_flags && font == m_font)
        return;
    // Only fonts sized in pixels (the same on every device), one line and
    // alignment flags only.
    const bool plain = font.pixelSize() > 0 && (flags & ~Alignments) == 0 && !text.isEmpty()
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\t'));
    const QString key = plain ? font.key() : QString();
    m_font = font;
    if (m_taken && key == m_key && text == m_text && flags == m_flags)
        return;
    m_taken = true;
    m_key = key;
    m_text = text;
    m_flags = flags;
    m_line.reset();
    if (!plain)
        return;
    QSharedPointer<KeptLine> line = KeptLine::take(font, text);
    if (line && line->drawsAsText(font, text, flags))
        m_line = line;
}

bool KeptText::draw(QPainter &painter, const QRectF &box) const
{
    if (!m_line || !paintsPlain(painter))
        return false;
    m_line->draw(painter, box, m_flags);
    return true;
}

bool NumberText::draw(QPainter &painter, const QRectF &box, int flags, const QString &text) const
{
    // drawText clips a text larger than its box.
    if (!m_glyphs || (flags & ~Alignments) != 0 || !m_glyphs->covers(text) || m_glyphs->width(text) > box.width()
        || m_glyphs->height > box.height() || !paintsPlain(painter))
        return false;
    m_glyphs->draw(painter, box, text, flags);
    return true;
}

} // namespace Veltrane
