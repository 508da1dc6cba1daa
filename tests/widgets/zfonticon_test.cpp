// The icon-font registry and engine. The registry is process-wide and only
// grows, so the empty-registry case comes first in this program.
#include "qtprinters.h"
#include "paintrecorder.h"
#include "support/logcapture.h"

#include "resources/clientresources.h"
#include "widgets/fa5glyphs.h"
#include "widgets/zfonticon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QMetaEnum>
#include <QSet>
#include <QToolButton>

using Veltrane::Test::LogCapture;
using Veltrane::Test::PaintRecorder;

namespace {

// Solid and Regular are two files of one family, FreeFamily, and differ in the style name only;
// Brands holds a family of its own whose one style is Regular. The cases below that resolve names
// depend on this split.
const QString Solid = QStringLiteral(":/fonts/fa-solid-900.ttf");
const QString Regular = QStringLiteral(":/fonts/fa-regular-400.ttf");
const QString Brands = QStringLiteral(":/fonts/fa-brands-400.ttf");
const QString FreeFamily = QStringLiteral("Font Awesome 5 Free");
const QString BrandsFamily = QStringLiteral("Font Awesome 5 Brands");

// The one text an icon paints into a rectangle of the given size.
PaintRecorder::Text paintedGlyph(const QIcon &icon, const QSize &size = QSize(22, 22),
                                 QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    PaintRecorder device;
    {
        // The inner block ends the painter before the recorded texts are read.
        QPainter painter(&device);
        icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode, state);
    }
    // A count other than one is reported but does not stop the test, since gtest's ASSERT macros
    // cannot be used in a function that returns a value. With nothing recorded, value(0) gives a
    // default Text, so the caller's comparisons fail instead of reading past the end.
    EXPECT_EQ(device.texts().size(), 1);
    return device.texts().value(0);
}

QString glyphText(uint code)
{
    // fromUcs4 takes a pointer to char32_t, hence the copy. The length is given as 1 because a
    // lone code has no terminating zero after it.
    const char32_t ucs4 = code;
    return QString::fromUcs4(&ucs4, 1);
}

// Sets only the family, style and code. Colours, scales and the On fields keep the defaults that
// ZFontIconOptions gives them, so a test states just what it changes.
ZFontIconOptions options(const QString &family, const QString &style, uint code)
{
    ZFontIconOptions o;
    o.family = family;
    o.style = style;
    o.code = code;
    return o;
}

// For tests that need all three fonts registered. gtest runs suites in the order they are defined
// and calls SetUpTestSuite just before the first TEST_F here, so the plain TEST cases above still
// see the registry without these fonts. Shuffling the tests would break that.
class ZFontIconTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Veltrane::initClientResources();
        // Every font, once; those the tests above added are refused quietly.
        LogCapture quiet;
        // The results are left unchecked because they depend on what ran before: in a full run
        // Solid and Regular are already registered and only Brands is new, while with a filter
        // that picks this suite alone all three are new.
        ZFontIcon::addFont(Solid);
        ZFontIcon::addFont(Regular);
        ZFontIcon::addFont(Brands);
    }
};

} // namespace

// A plain TEST, since the fixture would register the fonts first. The family, style and code are
// the same kind of request that succeeds later, so the null icon comes from the empty registry
// alone.
TEST(ZFontIconEmptyRegistry, IconBeforeAnyFontIsNullWithWarning)
{
    LogCapture log;
    EXPECT_TRUE(ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("ZFontIcon::icon: No font family added")));
}

// Covers a text file and a path that names no font. Neither call may add anything to the registry,
// as the next test expects to be the first to register a font.
TEST(ZFontIconAddFont, FileThatIsNoFontIsRefused)
{
    Veltrane::initClientResources();
    LogCapture log;
    EXPECT_FALSE(ZFontIcon::addFont(QStringLiteral(":/fonts/LICENSE.txt")));
    EXPECT_FALSE(ZFontIcon::addFont(QStringLiteral(":/fonts/no-such-font.ttf")));
    EXPECT_TRUE(log.contains(QStringLiteral("ZFontIcon::addFont: Cannot load font file: \":/fonts/no-such-font.ttf\"")));
}

// Expects true from the first addFont of Solid and of Regular, so no earlier test may register
// either; it has to stay above the fixture's tests. Whether a font is new is judged by family and
// style together, not by family alone.
TEST(ZFontIconAddFont, SecondStyleOfAFamilyIsNewAndARepeatIsRemovedAgain)
{
    Veltrane::initClientResources();
    LogCapture log;
    EXPECT_TRUE(ZFontIcon::addFont(Solid));
    EXPECT_TRUE(ZFontIcon::addFont(Regular)); // the same family, a new style
    EXPECT_FALSE(log.contains(QStringLiteral("ZFontIcon::addFont")));

    // A repeat is refused and leaves no copy in the font database: the slot
    // that a further font gets stays the same however often it is repeated.
    const int probe = QFontDatabase::addApplicationFont(Brands);
    ASSERT_GE(probe, 0);
    // Removed at once so that its slot is free again; left in place, the second probe below would
    // get another slot even if no copy had leaked.
    QFontDatabase::removeApplicationFont(probe);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(ZFontIcon::addFont(Solid));
        EXPECT_FALSE(ZFontIcon::addFont(Regular));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("ZFontIcon::addFont: Ignore already registered font: \":/fonts/fa-solid-900.ttf\"")));
    // Qt hands out the first free slot. If Solid and Regular hold 0 and 1, the probe got 2; a copy
    // left behind by each of the six refused calls would take 2 to 7 and this one would get 8.
    const int again = QFontDatabase::addApplicationFont(Brands);
    EXPECT_EQ(again, probe);
    QFontDatabase::removeApplicationFont(again);
}

// A code of 0 and an empty family are each refused before any lookup, with one warning per call,
// hence the count of 2. An empty style is no such fault: other tests here pass one and get an
// icon.
TEST_F(ZFontIconTest, MinimumRequirements)
{
    LogCapture log;
    EXPECT_TRUE(ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), 0).isNull());
    EXPECT_TRUE(ZFontIcon::icon(QString(), QStringLiteral("Solid"), Fa5::fa_link).isNull());
    EXPECT_EQ(log.messages().filter(QStringLiteral("ZFontIcon::icon: minimum requirements not met")).size(), 2);
}

TEST_F(ZFontIconTest, UnknownFamilyIsNullWithWarning)
{
    LogCapture log;
    EXPECT_TRUE(ZFontIcon::icon(QStringLiteral("Font Awesome 5 Pro"), QStringLiteral("Regular"), Fa5::fa_link).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("ZFontIcon::icon: No font family match with: \"Font Awesome 5 Pro\"")));

    // Cleared so that the next message can only come from the second call. There the Off family is
    // known and only the On family is not, yet the whole icon is refused rather than falling back
    // to the Off family.
    log.clear();
    ZFontIconOptions o = options(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link);
    o.familyOn = QStringLiteral("Nonesuch");
    EXPECT_TRUE(ZFontIcon::icon(o).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("ZFontIcon::icon: No font family match with: \"Nonesuch\"")));
}

// Registered: "Font Awesome 5 Brands" (Regular) and "Font Awesome 5 Free"
// (Solid and Regular), in that map order.
TEST_F(ZFontIconTest, ResolvesFamilyAndStyle)
{
    // Asked of the font database rather than written down, because the order of a family's styles
    // is the database's to decide.
    const QString firstFreeStyle = QFontDatabase().styles(FreeFamily).value(0);
    // Family and style are resolved in two steps. For "Awesome" with "regular" both families have
    // the style when case is ignored, and the last in map order, Free, is taken; the style is then
    // matched exactly, "regular" is not "Regular", and Free's first style results. "Font Awesome
    // 5" with "Free" also fits both families, until the two joined by a space name one of them.
    struct Case
    {
        const char *family;
        const char *style;
        QString wantFamily;
        QString wantStyle;
    } cases[] = {
        {"Font Awesome 5 Free", "Regular", FreeFamily, "Regular"},
        {"Font Awesome 5 Free", "Solid", FreeFamily, "Solid"},
        {"font awesome 5 FREE", "Solid", FreeFamily, "Solid"}, // letter case
        {"wesome 5 Fr", "Regular", FreeFamily, "Regular"}, // a part of the name
        {"Font Awesome 5 Free", "Light", FreeFamily, firstFreeStyle}, // style it lacks
        {"Font Awesome 5 Free", "", FreeFamily, firstFreeStyle},
        {"Font Awesome 5 Free", "solid", FreeFamily, firstFreeStyle}, // styles match exactly
        {"Awesome", "", BrandsFamily, "Regular"}, // the first candidate
        {"Awesome", "Light", BrandsFamily, "Regular"}, // no candidate has the style
        {"Awesome", "Solid", FreeFamily, "Solid"}, // the one candidate with the style
        {"Awesome", "regular", FreeFamily, firstFreeStyle}, // the last with it, case ignored
        {"Font Awesome 5", "Free", FreeFamily, firstFreeStyle}, // family + " " + style
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.family, c.style).toStdString());
        // Only the font of the recorded text is compared, so it does not matter whether the
        // resolved family has this glyph.
        const QIcon icon = ZFontIcon::icon(options(c.family, c.style, Fa5::fa_circle));
        ASSERT_FALSE(icon.isNull());
        const QFont font = paintedGlyph(icon).font;
        EXPECT_EQ(font.family(), c.wantFamily);
        EXPECT_EQ(font.styleName(), c.wantStyle);
    }
}

TEST_F(ZFontIconTest, PaintsTheGlyphCentredAtItsScale)
{
    const QIcon icon = ZFontIcon::icon(FreeFamily, QStringLiteral("Regular"), Fa5::fa_circle);
    const PaintRecorder::Text glyph = paintedGlyph(icon, QSize(22, 22));
    EXPECT_EQ(glyph.text, glyphText(0xF111));
    EXPECT_EQ(glyph.font.pixelSize(), 18); // 22 x 0.8 = 17.6
    EXPECT_EQ(glyph.font.styleName(), QStringLiteral("Regular"));
    EXPECT_FALSE(glyph.font.italic());

    // The height decides here: 25 x 0.8 = 20, where the width of 40 would give 32.
    EXPECT_EQ(paintedGlyph(icon, QSize(40, 25)).font.pixelSize(), 20);
    const QIcon half = ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_circle, QColor(), 0.5);
    EXPECT_EQ(paintedGlyph(half, QSize(25, 25)).font.pixelSize(), 13); // 12.5, halves up

    // Too small to show anything: no text rather than a refused font size.
    PaintRecorder device;
    {
        QPainter painter(&device);
        icon.paint(&painter, QRect(0, 0, 1, 0));
    }
    EXPECT_TRUE(device.texts().isEmpty());
}

// On screen the glyph is drawn from a line laid out once: the same pixels
// as drawing its text, also where the line is taller than the icon and
// drawText clips it, and after the size or the glyph changed.
TEST_F(ZFontIconTest, PaintsThePixelsOfItsGlyphText)
{
    // The three differ in family, colour and scale. The first is translucent, so a glyph blended
    // twice would give other pixels than one drawn once.
    const QIcon icons[] = {ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_broadcast_tower, QColor(255, 255, 255, 192)),
                           ZFontIcon::icon(FreeFamily, QStringLiteral("Regular"), Fa5::fa_circle, QColor(), 1.0),
                           ZFontIcon::icon(BrandsFamily, QString(), Fa5brands::fa_autoprefixer, QColor(20, 200, 90))};
    for (const QIcon &icon : icons) {
        ASSERT_FALSE(icon.isNull());
        // One icon object goes through all the sizes, and the last rectangle repeats the first, so
        // a laid-out line kept from an earlier size would show as a difference.
        for (const QRect rect : {QRect(3, 2, 20, 20), QRect(5, 7, 16, 16), QRect(1, 1, 40, 25), QRect(2, 4, 22, 30),
                                 QRect(3, 2, 20, 20)}) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(rect.width()).arg(rect.height()).toStdString());
            // The reference below is drawn with the font, colour and text the icon itself used on
            // the recorder. This test therefore compares only the pixels; the choice of font and
            // size is checked by the tests above.
            const PaintRecorder::Text glyph = paintedGlyph(icon, rect.size());
            QImage images[2];
            for (int way = 0; way < 2; ++way) {
                images[way] = QImage(60, 50, QImage::Format_RGB32);
                QPainter painter(&images[way]);
                // A ground that changes from pixel to pixel makes errors in blending visible as
                // well as errors in position.
                QLinearGradient under(0, 0, 60, 50);
                under.setColorAt(0, QColor(0, 90, 0));
                under.setColorAt(1, QColor(250, 160, 0));
                painter.fillRect(images[way].rect(), under);
                painter.setRenderHint(QPainter::Antialiasing);
                if (way == 0) {
                    icon.paint(&painter, rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
                } else {
                    painter.setPen(glyph.color);
                    painter.setFont(glyph.font);
                    painter.drawText(rect, Qt::AlignCenter, glyph.text);
                }
            }
            EXPECT_TRUE(images[0] == images[1]);
        }
    }
}

TEST_F(ZFontIconTest, ColourByModeAndState)
{
    // The colours differ in red alone, so the value in a failure tells which one was picked: 40
    // means activeOn.
    const QColor normal(10, 0, 0), on(20, 0, 0), active(30, 0, 0), activeOn(40, 0, 0),
        disabled(50, 0, 0), selected(60, 0, 0);
    ZFontIconOptions all = options(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link);
    all.color = normal;
    all.colorOn = on;
    all.colorActive = active;
    all.colorActiveOn = activeOn;
    all.colorDisabled = disabled;
    all.colorSelected = selected;
    ZFontIconOptions onlyOn = all; // Active falls back to On, then Normal
    onlyOn.colorActive = onlyOn.colorActiveOn = QColor();
    ZFontIconOptions onlyNormal = onlyOn;
    onlyNormal.colorOn = QColor();

    // Disabled and Selected give the same colour in either state. Active with an unset colour
    // looks at the state first: Off goes straight to Normal even where an On colour is set, while
    // On tries the On colour and then Normal.
    struct Case
    {
        const ZFontIconOptions *options;
        QIcon::Mode mode;
        QIcon::State state;
        QColor want;
    } cases[] = {
        {&all, QIcon::Normal, QIcon::Off, normal},
        {&all, QIcon::Normal, QIcon::On, on},
        {&all, QIcon::Active, QIcon::Off, active},
        {&all, QIcon::Active, QIcon::On, activeOn},
        {&all, QIcon::Disabled, QIcon::Off, disabled},
        {&all, QIcon::Disabled, QIcon::On, disabled},
        {&all, QIcon::Selected, QIcon::Off, selected},
        {&all, QIcon::Selected, QIcon::On, selected},
        {&onlyOn, QIcon::Active, QIcon::Off, normal},
        {&onlyOn, QIcon::Active, QIcon::On, on},
        {&onlyNormal, QIcon::Normal, QIcon::On, normal},
        {&onlyNormal, QIcon::Active, QIcon::On, normal},
    };
    for (const Case &c : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the index
        // of the case; a copy would make it meaningless.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(paintedGlyph(ZFontIcon::icon(*c.options), QSize(22, 22), c.mode, c.state).color, c.want);
    }
}

TEST_F(ZFontIconTest, DefaultsComeFromTheApplicationPalette)
{
    const ZFontIconOptions o;
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(o.color, palette.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(o.colorDisabled, palette.color(QPalette::Disabled, QPalette::ButtonText));
    // Selected uses the same palette entry as the normal colour, not the palette's highlighted
    // text.
    EXPECT_EQ(o.colorSelected, palette.color(QPalette::Active, QPalette::ButtonText));
    // An invalid colour means not set, which leads to the fallbacks tested in
    // ColourByModeAndState.
    EXPECT_FALSE(o.colorOn.isValid());
    EXPECT_FALSE(o.colorActive.isValid());
    EXPECT_FALSE(o.colorActiveOn.isValid());
    EXPECT_DOUBLE_EQ(o.scaleFactor, 0.8);
    EXPECT_DOUBLE_EQ(o.scaleFactorOn, 0.0);

    // The convenience form keeps them for an invalid colour and a zero scale.
    const PaintRecorder::Text kept = paintedGlyph(
        ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link, QColor(), 0.0), QSize(20, 20));
    EXPECT_EQ(kept.color, o.color);
    // 20 x 0.8 = 16: a scale of 0 is taken as not given, not as a size of nothing.
    EXPECT_EQ(kept.font.pixelSize(), 16);
    const PaintRecorder::Text given = paintedGlyph(
        ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link, QColor(1, 2, 3), 1.0), QSize(20, 20));
    EXPECT_EQ(given.color, QColor(1, 2, 3));
    EXPECT_EQ(given.font.pixelSize(), 20);
}

TEST_F(ZFontIconTest, OnStateUsesItsOwnGlyphSourceAndScale)
{
    ZFontIconOptions o = options(FreeFamily, QStringLiteral("Solid"), Fa5::fa_circle);
    o.codeOn = Fa5::fa_check_circle;
    o.styleOn = QStringLiteral("Regular"); // familyOn becomes the family
    // On a 20 pixel icon this gives 10 for On, while Off keeps the default 0.8 and gives 16.
    o.scaleFactorOn = 0.5;
    const QIcon icon = ZFontIcon::icon(o);

    const PaintRecorder::Text off = paintedGlyph(icon, QSize(20, 20), QIcon::Normal, QIcon::Off);
    EXPECT_EQ(off.text, glyphText(Fa5::fa_circle));
    EXPECT_EQ(off.font.styleName(), QStringLiteral("Solid"));
    EXPECT_EQ(off.font.pixelSize(), 16);
    const PaintRecorder::Text on = paintedGlyph(icon, QSize(20, 20), QIcon::Normal, QIcon::On);
    EXPECT_EQ(on.text, glyphText(Fa5::fa_check_circle));
    EXPECT_EQ(on.font.family(), FreeFamily);
    EXPECT_EQ(on.font.styleName(), QStringLiteral("Regular"));
    EXPECT_EQ(on.font.pixelSize(), 10);

    // The On glyph from another family.
    ZFontIconOptions brand = options(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link);
    // The On family is matched like the main one, by a part of the name with case ignored. The
    // Brands family lacks the Solid style of the Off glyph, so its only style, Regular, is used.
    brand.familyOn = QStringLiteral("brands");
    brand.codeOn = Fa5brands::fa_linux;
    const PaintRecorder::Text brandOn = paintedGlyph(ZFontIcon::icon(brand), QSize(20, 20), QIcon::Normal, QIcon::On);
    EXPECT_EQ(brandOn.font.family(), BrandsFamily);
    EXPECT_EQ(brandOn.font.styleName(), QStringLiteral("Regular"));
    EXPECT_EQ(brandOn.text, glyphText(Fa5brands::fa_linux));
}

// The real fonts: the regular circle is a ring, the solid one a disc.
TEST_F(ZFontIconTest, PixmapDrawsTheChosenFaceOnTransparency)
{
    const QColor black(0, 0, 0);
    const QImage ring = ZFontIcon::icon(FreeFamily, QStringLiteral("Regular"), Fa5::fa_circle, black, 1.0)
                            .pixmap(QSize(64, 64)).toImage();
    const QImage disc = ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_circle, black, 1.0)
                            .pixmap(QSize(64, 64)).toImage();
    ASSERT_EQ(ring.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(ring.pixel(0, 0)), 0);
    // The centre tells the faces apart: it lies in the hole of the ring, with alpha 0, and inside
    // the disc, with alpha 255. Had the style been mixed up, one of the two would fail.
    EXPECT_EQ(qAlpha(ring.pixel(32, 32)), 0);
    EXPECT_EQ(qAlpha(disc.pixel(32, 32)), 255);
    EXPECT_EQ(QColor(disc.pixel(32, 32)).rgb(), black.rgb());
}

TEST_F(ZFontIconTest, CloneIsAnIndependentCopy)
{
    const QIcon icon = ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_link, QColor(1, 2, 3));
    QIcon copy = icon;
    // Copying a QIcon only shares its data. Detaching the shared copy makes Qt clone the icon
    // engine, so without this line both paints would go through the same engine and the test would
    // prove nothing.
    copy.detach();
    const PaintRecorder::Text a = paintedGlyph(icon);
    const PaintRecorder::Text b = paintedGlyph(copy);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.color, b.color);
}

// A checkable button shows the On glyph only while checked: it looks like a
// button whose icon is that glyph alone.
TEST_F(ZFontIconTest, CheckableButtonShowsTheOnGlyphWhileChecked)
{
    const QColor color(0, 0, 128);
    ZFontIconOptions o = options(FreeFamily, QStringLiteral("Solid"), Fa5::fa_play);
    o.codeOn = Fa5::fa_pause;
    o.color = color;

    // Each call builds a new button of fixed size, so the images can be compared whole and no
    // state carries over from one grab to the next.
    auto grab = [](const QIcon &icon, bool checked) {
        QToolButton button;
        button.setCheckable(true);
        button.setChecked(checked);
        button.setIcon(icon);
        button.setIconSize(QSize(24, 24));
        button.setFixedSize(40, 40);
        return button.grab().toImage();
    };
    const QIcon both = ZFontIcon::icon(o);
    const QIcon play = ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_play, color);
    const QIcon pause = ZFontIcon::icon(FreeFamily, QStringLiteral("Solid"), Fa5::fa_pause, color);
    // Both sides are grabbed in the same checked state, because the style may draw a checked
    // button's frame differently and only the icon should matter.
    EXPECT_EQ(grab(both, false), grab(play, false));
    EXPECT_EQ(grab(both, true), grab(pause, true));
    // Guards the two comparisons above: they would also hold if no icon were drawn at all.
    EXPECT_NE(grab(both, true), grab(play, true));
}

TEST(Fa5Glyphs, EnumerationsComeFromTheMetadata)
{
    const QMetaEnum free = QMetaEnum::fromType<Fa5::Glyph>();
    const QMetaEnum pro = QMetaEnum::fromType<Fa5pro::Glyph>();
    const QMetaEnum brands = QMetaEnum::fromType<Fa5brands::Glyph>();
    EXPECT_GT(free.keyCount(), 1000);
    EXPECT_GT(brands.keyCount(), 450);
    EXPECT_EQ(free.keyToValue("fa_address_book"), 0xF2B9);
    EXPECT_EQ(free.keyToValue("fa_power_off"), 0xF011);
    EXPECT_EQ(brands.keyToValue("fa_500px"), 0xF26E);
    EXPECT_EQ(Fa5pro::fa_signal_stream, 0xF8DD);
    EXPECT_EQ(Fa5pro::fa_joystick, 0xF8C5);
    EXPECT_EQ(Fa5pro::fa_window, 0xF40E);
    // keyToValue returns -1 for an unknown key, so this name exists in the Pro enumeration but not
    // in the Free one.
    EXPECT_EQ(free.keyToValue("fa_signal_stream"), -1);

    // Every Free key is a Pro key of the same value; no value twice.
    QSet<int> values;
    for (int i = 0; i < free.keyCount(); ++i) {
        EXPECT_EQ(pro.keyToValue(free.key(i)), free.value(i)) << free.key(i);
        EXPECT_FALSE(values.contains(free.value(i))) << free.key(i);
        values.insert(free.value(i));
        // These bounds are the private use area of the Basic Multilingual Plane, so every Free
        // glyph is a single UTF-16 unit in a QString.
        EXPECT_GE(free.value(i), 0xE000);
        EXPECT_LE(free.value(i), 0xF8FF);
    }
    // The loop found each Free key among the Pro keys, so the difference in count is exactly the
    // number of keys that only Pro has.
    EXPECT_EQ(pro.keyCount(), free.keyCount() + 3);
}
