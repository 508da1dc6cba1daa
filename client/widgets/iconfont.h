#pragma once

#include "widgets/fa5glyphs.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// The client's icon fonts in one place: the bundled font files, the family
// and style names, and the family, style and glyphs that every widget, QFont
// and the style sheet draw with. Take glyph icons and fonts from here.
namespace Veltrane {
namespace IconFont {

// Family and style names as Font Awesome 5 fonts report them.
constexpr char FamilyFree[] = "Font Awesome 5 Free";
constexpr char FamilyBrands[] = "Font Awesome 5 Brands";
constexpr char FamilyPro[] = "Font Awesome 5 Pro";
constexpr char StyleLight[] = "Light";
constexpr char StyleRegular[] = "Regular";
constexpr char StyleSolid[] = "Solid";

// The bundled fonts (Font Awesome Free, SIL OFL 1.1; licence in
// ":/fonts/LICENSE.txt").
constexpr char FileFreeSolid[] = ":/fonts/fa-solid-900.ttf";
constexpr char FileFreeRegular[] = ":/fonts/fa-regular-400.ttf";
constexpr char FileBrands[] = ":/fonts/fa-brands-400.ttf";
constexpr const char *Files[] = {FileFreeSolid, FileFreeRegular, FileBrands};

// What the client draws with. client/resources/CMakeLists.txt reads these
// three lines into the style sheet (@ICON_FONT_FAMILY@, @ICON_FONT_WEIGHT@):
// keep each on a line of its own.
constexpr char Family[] = "Font Awesome 5 Free";
constexpr char Style[] = "Solid";
constexpr int CssWeight = 900;

// The glyphs the client draws. Glyphs of the Pro set that the Free fonts
// lack are drawn with a look-alike (the Pro key in the comment).
enum Glyph : uint {
    Link = Fa5::fa_link,
    SignalStream = Fa5::fa_broadcast_tower, // Fa5pro::fa_signal_stream
    LocationArrow = Fa5::fa_location_arrow,
    Dharmachakra = Fa5::fa_dharmachakra,
    Joystick = Fa5::fa_gamepad, // Fa5pro::fa_joystick
    Window = Fa5::fa_window_maximize, // Fa5pro::fa_window
    UserSecret = Fa5::fa_user_secret,
    Users = Fa5::fa_users,
    Redo = Fa5::fa_redo,
    PowerOff = Fa5::fa_power_off,
    RecordVinyl = Fa5::fa_record_vinyl,
    Anchor = Fa5::fa_anchor, // the auto-stow button's text
    Server = Fa5::fa_server,
    ClipboardList = Fa5::fa_clipboard_list,
    ExclamationTriangle = Fa5::fa_exclamation_triangle,
    Cog = Fa5::fa_cog,
    Tools = Fa5::fa_tools,
    Clock = Fa5::fa_clock,
};
// Every glyph above; a test checks that the font has each.
constexpr Glyph Glyphs[] = {
    Link,       SignalStream, LocationArrow, Dharmachakra, Joystick,
    Window,     UserSecret,   Users,         Redo,         PowerOff,
    RecordVinyl, Anchor,      Server,        ClipboardList, ExclamationTriangle,
    Cog,        Tools,        Clock,
};

// Registers every bundled font with the font database and the icon-font
// registry (ZFontIcon); logs "Failed to load font" for each one that fails.
// Runs once; later calls give the first call's result: true when every
// font was registered.
bool registerFonts();

// The glyph as an icon of the client's family and style; an invalid colour
// or a scale of 0 keep ZFontIconOptions' defaults.
QIcon icon(Glyph glyph, const QColor &color = QColor(), double scale = 0.0);

// The client's icon font at a pixel size, for widgets that draw glyph text.
QFont font(int pixelSize);

// The glyph as text, for a label or button that shows it in font().
QString text(Glyph glyph);

} // namespace IconFont
} // namespace Veltrane
