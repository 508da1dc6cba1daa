/*
 * Draws glyphs of loaded icon fonts as icons. A font must be added first: addFont() records its
 * family and styles in the shared registry, and icon() matches the wanted names against that
 * registry. The options, with the matched names filled in, are copied into an engine that the icon
 * carries. The engine picks font, code point, scale and colour for the requested mode and state at
 * each paint, so no picture is kept here.
 */
#include "widgets/zfonticon.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStringList>
#include <QtDebug>

namespace {

// Family -> its styles as the font database reports them. Only grows.
QMap<QString, QStringList> &registry()
{
    static QMap<QString, QStringList> families;
    return families;
}

// The registered family that the wanted family and style name, or empty.
QString resolveFamily(const QString &family, const QString &style)
{
    const QMap<QString, QStringList> &families = registry();
    QStringList candidates;
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        // A part of the name is enough, in any case: "icons" finds "My Icons Solid". The map is
        // sorted, so the candidates come in ascending name order.
        if (it.key().contains(family, Qt::CaseInsensitive))
            candidates.append(it.key());
    }
    if (candidates.isEmpty())
        return QString();

    QString result = candidates.first();
    // An exact name wins even when that family lacks the wanted style; resolveStyle() then falls
    // back to its first style.
    if (candidates.contains(family))
        return family;
    if (!style.isEmpty()) {
        // Some fonts carry the style in the family name: "Icons" with style "Solid" finds the
        // family "Icons Solid".
        const QString withStyle = family + QLatin1Char(' ') + style;
        if (candidates.contains(withStyle))
            return withStyle;
        // The loop has no break: of several candidates with the style, the last in name order
        // wins. With none, the first candidate stays.
        for (const QString &candidate : qAsConst(candidates)) {
            if (families.value(candidate).contains(style, Qt::CaseInsensitive))
                result = candidate;
        }
    }
    return result;
}

// The registered style of a resolved family that the wanted style names, else
// the family's first style.
QString resolveStyle(const QString &family, const QString &style)
{
    const QStringList styles = registry().value(family);
    if (styles.isEmpty())
        return QString();
    // Only an exact match counts here, case included.
    if (!style.isEmpty() && styles.contains(style))
        return style;
    return styles.first();
}

} // namespace

// The palette is read once, at construction, so a later palette change does not reach options made
// before it. The colours not set here stay invalid, which paint() takes as "use the fallback".
ZFontIconOptions::ZFontIconOptions()
    : color(QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText)),
      colorDisabled(QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText)),
      colorSelected(QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText))
{
}

bool ZFontIcon::addFont(const QString &fileName)
{
    const int id = QFontDatabase::addApplicationFont(fileName);
    if (id < 0) {
        qWarning() << "ZFontIcon::addFont: Cannot load font file:" << fileName;
        return false;
    }

    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // Only the first family of the file is registered; value(0) gives an empty string when there
    // is none.
    const QString family = families.value(0);
    const QStringList styles = family.isEmpty() ? QStringList() : QFontDatabase().styles(family);
    if (styles.isEmpty()) {
        qWarning() << "ZFontIcon::addFont: Family with no styles is not supported";
        // Undoes the load, so that the font database keeps no font the registry does not know.
        QFontDatabase::removeApplicationFont(id);
        return false;
    }

    QMap<QString, QStringList> &known = registry();
    const QStringList knownStyles = known.value(family);
    // One new style is enough to replace the entry with the database's whole list: with "Regular"
    // known and "Regular, Bold" reported, both are stored.
    for (const QString &style : styles) {
        if (!knownStyles.contains(style)) {
            known.insert(family, styles);
            return true;
        }
    }

    qWarning() << "ZFontIcon::addFont: Ignore already registered font:" << fileName;
    QFontDatabase::removeApplicationFont(id);
    return false;
}

QIcon ZFontIcon::icon(const ZFontIconOptions &options)
{
    if (registry().isEmpty()) {
        qWarning() << "ZFontIcon::icon: No font family added";
        return QIcon();
    }
    if (options.family.isEmpty() || options.code == 0) {
        qWarning() << "ZFontIcon::icon: minimum requirements not met";
        return QIcon();
    }

    ZFontIconOptions resolved = options;
    // A style alone for On means the same family in another style. The family must be filled in
    // because paint() looks at styleOn only when familyOn is set.
    if (resolved.familyOn.isEmpty() && !resolved.styleOn.isEmpty())
        resolved.familyOn = resolved.family;
    // A family for On that cannot be matched makes the whole icon null, even if the Off glyph
    // could be drawn.
    if (!resolved.familyOn.isEmpty()) {
        const QString familyOn = resolveFamily(resolved.familyOn, resolved.styleOn);
        if (familyOn.isEmpty()) {
            qWarning() << "ZFontIcon::icon: No font family match with:" << resolved.familyOn;
            return QIcon();
        }
        resolved.familyOn = familyOn;
        resolved.styleOn = resolveStyle(familyOn, resolved.styleOn);
    }

    const QString family = resolveFamily(resolved.family, resolved.style);
    if (family.isEmpty()) {
        qWarning() << "ZFontIcon::icon: No font family match with:" << resolved.family;
        return QIcon();
    }
    resolved.family = family;
    resolved.style = resolveStyle(family, resolved.style);
    // The QIcon takes ownership of the engine.
    return QIcon(new ZFontIconEngine(resolved));
}

QIcon ZFontIcon::icon(const QString &family, const QString &style, uint code, const QColor &color,
                      double scale)
{
    ZFontIconOptions options;
    options.family = family;
    options.style = style;
    options.code = code;
    // Replaces the normal colour only; disabled and selected glyphs keep their palette colours.
    if (color.isValid())
        options.color = color;
    if (scale > 0.0)
        options.scaleFactor = scale;
    return icon(options);
}

ZFontIconEngine::ZFontIconEngine(const ZFontIconOptions &options) : m_options(options) {}

ZFontIconEngine::~ZFontIconEngine() = default;

void ZFontIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const ZFontIconOptions &o = m_options;
    const bool on = state == QIcon::On;

    // Family and style switch together, so an empty styleOn is not filled from the Off style. Code
    // and scale fall back one by one.
    const bool otherSource = on && !o.familyOn.isEmpty();
    const QString family = otherSource ? o.familyOn : o.family;
    const QString style = otherSource ? o.styleOn : o.style;
    const uint code = on && o.codeOn > 0 ? o.codeOn : o.code;
    const double scale = on && o.scaleFactorOn > 0.0 ? o.scaleFactorOn : o.scaleFactor;

    QColor color;
    switch (mode) {
    case QIcon::Normal:
        color = on && o.colorOn.isValid() ? o.colorOn : o.color;
        break;
    // While On, the order is colorActiveOn, colorOn, color; colorActive counts only while Off.
    case QIcon::Active:
        if (!on)
            color = o.colorActive.isValid() ? o.colorActive : o.color;
        else if (o.colorActiveOn.isValid())
            color = o.colorActiveOn;
        else
            color = o.colorOn.isValid() ? o.colorOn : o.color;
        break;
    case QIcon::Disabled:
        color = o.colorDisabled;
        break;
    case QIcon::Selected:
        color = o.colorSelected;
        break;
    }

    // The height alone sets the glyph size: 20 pixels at scale 0.8 give a 16 pixel font.
    const int pixelSize = qRound(rect.height() * scale);
    if (pixelSize < 1)
        return; // nothing visible, and QFont refuses the size

    QFont font(family);
    if (!style.isEmpty())
        font.setStyleName(style);
    font.setPixelSize(pixelSize);

    // Converted from UCS-4 because a code point above 0xFFFF takes two QChars.
    const char32_t ucs4 = code;
    painter->save();
    painter->setPen(color);
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&ucs4, 1));
    painter->restore();
}

QPixmap ZFontIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result(size);
    // An empty size gives a null pixmap, on which a painter cannot begin.
    if (result.isNull())
        return result;
    // A new pixmap's content is undefined until it is filled.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QIconEngine *ZFontIconEngine::clone() const
{
    return new ZFontIconEngine(m_options);
}
