/*
 * Compares NumberText and KeptText with QPainter::drawText, pixel for pixel. A text is painted
 * twice with the same font, pen, box and flags over equal backgrounds, once each way, and the
 * images must be identical. Both classes return false from draw() for what they don't handle, so
 * the tests of refusals look only at that answer. Boxes are shifted by fractions of a pixel
 * because the rounding of glyph positions has to agree too.
 */
#include "qtprinters.h"

#include "widgets/iconfont.h"
#include "widgets/numbertext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace Veltrane;

namespace {

// The size is set in pixels because NumberText and KeptText decline a font sized in points.
QFont appFontAt(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

// The text drawn aligned in the box over a gradient, by drawText or by the
// number text; null when the number text declined.
QImage drawn(const QFont &font, const QRectF &box, int flags, const QString &text, const NumberText *numbers)
{
    // The image reaches 8 pixels past the box, so paint that spills out to the right or below is
    // compared as well. At 9 px and offset 0.5 the box ends at (62, 23.2) and the image is 70 x
    // 31.
    QImage image(static_cast<int>(box.right()) + 8, static_cast<int>(box.bottom()) + 8, QImage::Format_RGB32);
    QPainter painter(&image);
    // Over a gradient the glyphs' soft edges blend with many different greys, which shows blending
    // errors that one flat colour could hide.
    QLinearGradient under(0, 0, image.width(), image.height());
    under.setColorAt(0, Qt::black);
    under.setColorAt(1, Qt::white);
    painter.fillRect(image.rect(), under);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 200, 90), 1.0));
    painter.setFont(font);
    if (!numbers) {
        painter.drawText(box, flags, text);
        return image;
    }
    return numbers->draw(painter, box, flags, text) ? image : QImage();
}

} // namespace

TEST(NumberText, DrawsNumbersAsDrawTextDoes)
{
    // Made up of digits, points and hyphens only, though not all are numbers: "-" and "--.--" have
    // to be drawn as well.
    const QString numbers[] = {"0.000", "-0.000", "359.999", "-180.000", "12.345", "-7.089", "1", "-",
                               ".5",    "100.001", "-999.999", "41.170", "77.777", "0.101", "--.--"};
    // The first entry has no vertical flag, which drawText takes as top.
    const int alignments[] = {Qt::AlignRight, Qt::AlignRight | Qt::AlignBottom, Qt::AlignLeft | Qt::AlignVCenter,
                              Qt::AlignCenter};
    for (int pixels : {9, 14, 23, 37}) {
        const QFont font = appFontAt(pixels);
        // One object serves every box and text at this size, so whatever it keeps from setFont()
        // has to hold for all of them.
        NumberText text;
        text.setFont(font);
        // 0.5, 0.25 and 0.875 are exact in binary while 0.1, 0.3, 0.7 and 0.9 are not, so
        // positions also fall just beside a rounding limit.
        for (double offset : {0.0, 0.5, 0.25, 0.875, 0.1, 0.3, 0.7, 0.9}) {
            const QRectF box(3 + offset, 2 + offset, pixels * 6.5, pixels * 2.3);
            for (int flags : alignments) {
                for (const QString &number : numbers) {
                    SCOPED_TRACE(QStringLiteral("%1 px, offset %2, flags %3, \"%4\"")
                                     .arg(pixels)
                                     .arg(offset)
                                     .arg(flags)
                                     .arg(number)
                                     .toStdString());
                    const QImage fast = drawn(font, box, flags, number, &text);
                    // Stops here on a refusal, as comparing a null image would only report a
                    // misleading difference.
                    ASSERT_FALSE(fast.isNull()) << "the number text declined the application font";
                    EXPECT_TRUE(fast == drawn(font, box, flags, number, nullptr));
                }
            }
        }
    }
}

TEST(NumberText, LeavesOtherTextAndFontsToDrawText)
{
    NumberText text;
    const QRectF box(0, 0, 200, 40);
    // Not taken a font yet.
    EXPECT_TRUE(drawn(appFontAt(20), box, Qt::AlignRight, "1.0", &text).isNull());
    text.setFont(appFontAt(20));
    // Each is either empty or has a character other than digits, point and hyphen: a letter, a
    // comma, a space, or U+2212, the minus sign that is not the ASCII hyphen.
    for (const QString &other : {QString(), QStringLiteral("1e+06"), QStringLiteral("nan"), QStringLiteral("1,5"),
                                 QStringLiteral("\u22121.0"), QStringLiteral(" 1.0")}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_TRUE(drawn(appFontAt(20), box, Qt::AlignRight, other, &text).isNull());
    }
    // Flags beyond alignment, and a box too small (drawText clips).
    EXPECT_TRUE(drawn(appFontAt(20), box, Qt::AlignRight | Qt::TextWordWrap, "1.0", &text).isNull());
    // Too low for a 20 px font but wide enough; the next box is high enough but too narrow for
    // "100.0". Each limit is thus tested alone.
    EXPECT_TRUE(drawn(appFontAt(20), QRectF(0, 0, 200, 10), Qt::AlignRight, "1.0", &text).isNull());
    EXPECT_TRUE(drawn(appFontAt(20), QRectF(0, 0, 10, 40), Qt::AlignRight, "100.0", &text).isNull());
    // A font sized in points depends on the device; left to drawText.
    QFont points = QApplication::font();
    // Setting a point size unsets the pixel size, and pixelSize() then returns -1.
    points.setPointSize(14);
    text.setFont(points);
    EXPECT_TRUE(drawn(points, box, Qt::AlignRight, "1.0", &text).isNull());
    // Back to a pixel font: taken again.
    text.setFont(appFontAt(20));
    // A refused font must not stick: the next setFont() decides afresh.
    EXPECT_FALSE(drawn(appFontAt(20), box, Qt::AlignRight, "1.0", &text).isNull());
}

TEST(KeptText, DrawsALineAsDrawTextDoes)
{
    struct Case
    {
        const char *text;
        int flags;
    };
    // Words as well as numbers. "AV Wa" has pairs that fonts commonly kern, so adding up the
    // widths of single letters may not place it rightly.
    const Case cases[] = {
        {"Command", Qt::AlignCenter},
        {"Actual", Qt::AlignCenter},
        {"Slave (deg)", Qt::AlignLeft | Qt::AlignTop},
        {"Vel", Qt::AlignRight | Qt::AlignBottom},
        {"AV Wa", Qt::AlignHCenter | Qt::AlignVCenter},
        {"12.345", Qt::AlignRight | Qt::AlignBottom},
        {"-0.018", Qt::AlignLeft | Qt::AlignVCenter},
        {"Tracking Error", Qt::AlignRight | Qt::AlignVCenter},
    };
    for (int pixels : {8, 13, 26}) {
        const QFont font = appFontAt(pixels);
        for (const Case &c : cases) {
            // Set once and then drawn in every box below, so the kept result must not depend on
            // the position or size of the first box.
            KeptText text;
            text.set(font, QString::fromUtf8(c.text), c.flags);
            for (double offset : {0.0, 0.5, 0.7, 0.3, 0.13, 0.91, 0.1, 0.2, 0.4, 0.6, 0.8, 0.9}) {
                // Boxes wider and narrower, higher and lower than the text
                // (drawText clips what runs out).
                for (const QSizeF size : {QSizeF(pixels * 12.0, pixels * 2.3), QSizeF(pixels * 1.5, pixels * 2.3),
                                          QSizeF(pixels * 12.0, pixels * 0.8), QSizeF(pixels * 1.5, pixels * 0.6)}) {
                    SCOPED_TRACE(QStringLiteral("%1 px, \"%2\", flags %3, offset %4, box %5 x %6")
                                     .arg(pixels)
                                     .arg(c.text)
                                     .arg(c.flags)
                                     .arg(offset)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .toStdString());
                    // The four sizes at 13 px are 156 x 29.9, 19.5 x 29.9, 156 x 10.4 and 19.5 x
                    // 7.8. The box starts well inside the image, and the image runs on past its
                    // right and bottom edges, so text escaping the clip on any side lands on
                    // pixels that are compared.
                    const QRectF box(QPointF(20 + offset, 3 + pixels + offset), size);
                    QImage images[2];
                    // Hides the function of the same name. Only the second way assigns it, since
                    // drawText has no result to report.
                    bool drawn = true;
                    for (int way = 0; way < 2; ++way) {
                        images[way] = QImage(static_cast<int>(box.right()) + 40,
                                             static_cast<int>(box.bottom()) + 2 * pixels, QImage::Format_RGB32);
                        QPainter painter(&images[way]);
                        painter.fillRect(images[way].rect(), QColor(20, 60, 110));
                        painter.setPen(Qt::white);
                        painter.setFont(font);
                        if (way == 0)
                            painter.drawText(box, c.flags, QString::fromUtf8(c.text));
                        else
                            drawn = text.draw(painter, box);
                    }
                    ASSERT_TRUE(drawn) << "the kept text declined the application font";
                    EXPECT_TRUE(images[0] == images[1]);
                }
            }
        }
    }
}

// An icon font's glyph: its line is taller than the icon's box, so
// drawText clips it to the box.
TEST(KeptText, DrawsAnIconGlyphClippedToItsBox)
{
    // Comes before IconFont::font(): without the registered font the images would not be of its
    // glyphs.
    ASSERT_TRUE(IconFont::registerFonts());
    for (int size : {16, 20, 24}) {
        QFont font = IconFont::font(size);
        const QString glyph = IconFont::text(IconFont::SignalStream);
        KeptText text;
        text.set(font, glyph, Qt::AlignCenter);
        for (double offset : {0.0, 0.5, 0.25}) {
            SCOPED_TRACE(QStringLiteral("%1 px, offset %2").arg(size).arg(offset).toStdString());
            // As wide and high as the font's pixel size. At 16 px and offset 0.5 it spans 3.5 to
            // 19.5 across in an image 26 wide, which leaves room to see paint outside the clip.
            const QRectF box(3 + offset, 2 + offset, size, size);
            QImage images[2];
            bool drawn = true;
            for (int way = 0; way < 2; ++way) {
                images[way] = QImage(size + 10, size + 10, QImage::Format_RGB32);
                QPainter painter(&images[way]);
                painter.fillRect(images[way].rect(), QColor(0, 128, 0));
                // With an alpha of 192 the background shows through the glyph, so the pen's alpha
                // must be combined with the glyph's coverage just as drawText does it.
                painter.setPen(QColor(255, 255, 255, 192));
                painter.setFont(font);
                if (way == 0)
                    painter.drawText(box, Qt::AlignCenter, glyph);
                else
                    drawn = text.draw(painter, box);
            }
            ASSERT_TRUE(drawn) << "the kept text declined the icon font";
            EXPECT_TRUE(images[0] == images[1]);
        }
    }
}

TEST(KeptText, FollowsItsTextAndLeavesWhatItCannotDrawToDrawText)
{
    KeptText text;
    // Not filled, because only the results of draw() are checked here.
    QImage image(200, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    const QRectF box(0, 0, 200, 40);
    // Nothing set yet.
    EXPECT_FALSE(text.draw(painter, box));
    text.set(appFontAt(14), QStringLiteral("Actual"), Qt::AlignCenter);
    // This success comes before the refusals on purpose: if set() left the old text in place,
    // draw() would go on returning true below.
    EXPECT_TRUE(text.draw(painter, box));
    QFont points = QApplication::font();
    points.setPointSize(14);
    // Each row changes one thing from the call that worked: a font in points, no text, a line
    // break, or a flag beyond alignment.
    const struct
    {
        QFont font;
        QString text;
        int flags;
    } declined[] = {
        {points, QStringLiteral("Actual"), Qt::AlignCenter},
        {appFontAt(14), QString(), Qt::AlignCenter},
        {appFontAt(14), QStringLiteral("two\nlines"), Qt::AlignCenter},
        {appFontAt(14), QStringLiteral("Actual"), Qt::AlignCenter | Qt::TextWordWrap},
    };
    for (const auto &c : declined) {
        SCOPED_TRACE(c.text.toStdString());
        text.set(c.font, c.text, c.flags);
        EXPECT_FALSE(text.draw(painter, box));
    }
}
