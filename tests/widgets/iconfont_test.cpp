// The client's icon-font choice: every glyph it draws exists in the font it
// is drawn with, and the style sheet names the same font.
#include "qtprinters.h"
#include "paintrecorder.h"
#include "theme.h"
#include "support/logcapture.h"

#include "widgets/iconfont.h"
#include "widgets/notificationbutton.h"
#include "widgets/zfonticon.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <QFile>
#include <QFontInfo>
#include <QRawFont>

using namespace Veltrane;
using Veltrane::Test::LogCapture;
using Veltrane::Test::PaintRecorder;

TEST(IconFont, RegistersEveryBundledFontOnce)
{
    LogCapture log;
    EXPECT_TRUE(IconFont::registerFonts());
    // A repeated call must succeed as well and log nothing, since the tests here each register the
    // fonts for themselves.
    EXPECT_TRUE(IconFont::registerFonts());
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/fonts/LICENSE.txt")));
}

TEST(IconFont, EveryGlyphExistsInTheFontItIsDrawnWith)
{
    ASSERT_TRUE(IconFont::registerFonts());
    const QFont font = IconFont::font(32);
    // QFontInfo tells which font Qt really matched, while QFont only repeats the request; a
    // missing family would be replaced silently.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), QString::fromLatin1(IconFont::Family));
    EXPECT_EQ(info.styleName(), QString::fromLatin1(IconFont::Style));

    // The raw font answers for this one font file, without the fallback fonts that Qt would draw a
    // missing character from.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QString::fromLatin1(IconFont::Family));
    EXPECT_EQ(raw.styleName(), QString::fromLatin1(IconFont::Style));
    for (IconFont::Glyph glyph : IconFont::Glyphs) {
        EXPECT_TRUE(raw.supportsCharacter(uint(glyph))) << std::hex << uint(glyph);
        // Compared as UCS-4, because a code point above U+FFFF takes two QChars. value(0) gives 0
        // for an empty text, so that fails the check instead of reading out of bounds.
        EXPECT_EQ(IconFont::text(glyph).toUcs4().value(0), uint(glyph));
    }
}

TEST(IconFont, EveryBrandGlyphExistsInTheBrandsFont)
{
    ASSERT_TRUE(IconFont::registerFonts());
    const QFont font = IconFont::brandsFont(12);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(IconFont::FamilyBrands));
    // Checked apart from the other glyphs, as these are drawn with a different family.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QString::fromLatin1(IconFont::FamilyBrands));
    for (IconFont::BrandGlyph glyph : IconFont::BrandGlyphs) {
        EXPECT_TRUE(raw.supportsCharacter(uint(glyph))) << std::hex << uint(glyph);
        EXPECT_EQ(IconFont::text(glyph).toUcs4().value(0), uint(glyph));
    }
}

TEST(IconFont, IconsPaintInTheChosenFamilyAndStyle)
{
    ASSERT_TRUE(IconFont::registerFonts());
    const QIcon icon = IconFont::icon(IconFont::Joystick, QColor(0, 0, 0, 255));
    ASSERT_FALSE(icon.isNull());
    PaintRecorder device;
    {
        // The inner scope ends the painter before the recorded texts are looked at.
        QPainter painter(&device);
        icon.paint(&painter, QRect(0, 0, 22, 22));
    }
    ASSERT_EQ(device.texts().size(), 1);
    EXPECT_EQ(device.texts()[0].font.family(), QString::fromLatin1(IconFont::Family));
    EXPECT_EQ(device.texts()[0].font.styleName(), QString::fromLatin1(IconFont::Style));
    // The glyph is expected somewhat smaller than its square: 18 pixels in one of 22.
    EXPECT_EQ(device.texts()[0].font.pixelSize(), 18);
    EXPECT_EQ(device.texts()[0].color, QColor(0, 0, 0, 255));
}

TEST(StandardStyleSheet, NamesTheIconFontOfTheHeader)
{
    ASSERT_TRUE(IconFont::registerFonts());
    const QString sheet = Veltrane::Test::standardStyleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-family: \"%1\"").arg(IconFont::Family)));
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-weight: %1;").arg(IconFont::CssWeight)));
    EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << "a placeholder was left unfilled";

    // The auto-stow button's glyph text comes out in the icon font's style.
    NotificationButton button(IconFont::text(IconFont::PowerOff));
    // Set before the style sheet and the polishing, so that the rule for this kind of button
    // matches when the font is resolved.
    button.setProperty("control", QStringLiteral("autostow"));
    button.setStyleSheet(sheet);
    // The button is never shown, and without this call the style sheet's font might not have been
    // applied to it yet.
    button.ensurePolished();
    const QFontInfo info(button.font());
    EXPECT_EQ(info.family(), QString::fromLatin1(IconFont::Family));
    EXPECT_EQ(info.styleName(), QString::fromLatin1(IconFont::Style));
    EXPECT_EQ(button.font().pointSize(), 10);
}
