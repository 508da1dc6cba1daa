/*
 * Loads the bundled icon fonts and turns glyph codes into icons, fonts and strings for widgets to
 * draw. The only state kept here is the one-time result in registerFonts(). A string from text()
 * is a bare code point, so it has to be drawn in a font that has that glyph.
 */
#include "widgets/iconfont.h"

#include "resources/clientresources.h"
#include "widgets/zfonticon.h"

#include <QtDebug>

namespace Veltrane {
namespace IconFont {

bool registerFonts()
{
    static const bool registered = [] {
        // The font paths are Qt resource paths, so this comes before the first addFont().
        initClientResources();
        bool all = true;
        for (const char *file : Files) {
            if (!ZFontIcon::addFont(QString::fromLatin1(file))) {
                qWarning() << "Failed to load font" << file;
                all = false;
            }
        }
        return all;
    }();
    return registered;
}

QIcon icon(Glyph glyph, const QColor &color, double scale)
{
    return ZFontIcon::icon(QString::fromLatin1(Family), QString::fromLatin1(Style), glyph, color,
                           scale);
}

QFont font(int pixelSize)
{
    QFont result(QString::fromLatin1(Family));
    result.setStyleName(QString::fromLatin1(Style));
    result.setPixelSize(pixelSize);
    return result;
}

QFont brandsFont(int pixelSize)
{
    QFont result(QString::fromLatin1(FamilyBrands));
    result.setStyleName(QString::fromLatin1(StyleRegular));
    result.setPixelSize(pixelSize);
    return result;
}

QString text(Glyph glyph)
{
    const char32_t code = glyph;
    return QString::fromUcs4(&code, 1);
}

QFont withGlyphFallback(const QFont &font)
{
    QFont result(font);
    // Order matters: the caller's family is tried first, and the icon family supplies the
    // characters it lacks.
    result.setFamilies({font.family(), QString::fromLatin1(Family)});
    return result;
}

QString text(BrandGlyph glyph)
{
    const char32_t code = glyph;
    return QString::fromUcs4(&code, 1);
}

} // namespace IconFont
} // namespace Veltrane
