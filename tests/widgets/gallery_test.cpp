// Renders the widget kit's controls in the standard theme, offscreen. With
// VELTRANE_SCREENSHOT_DIR set, the picture is saved there as
// "widget-kit-gallery.png" (docs/ keeps a copy).
#include "theme.h"

#include "widgets/colorbutton.h"
#include "widgets/errordialog.h"
#include "widgets/iconfont.h"
#include "widgets/notificationbutton.h"
#include "widgets/switchbutton.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace Veltrane;

namespace {

// Lays the widgets side by side in a new box, which becomes their parent through the layout. The
// box itself has no parent until the caller places it.
QWidget *row(const QList<QWidget *> &widgets, int spacing = 6)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    // The stretch takes the spare width, so the widgets stay together at the left instead of
    // spreading over the column.
    layout->addStretch(1);
    return box;
}

// The properties are set before the button enters the styled page, because Qt does not re-evaluate
// property selectors by itself once a widget is polished. An empty align leaves the property
// unset.
SwitchButton *switchButton(bool checked, const QString &align = QString(), const QString &on = "Enabled",
                           const QString &off = "Disabled")
{
    auto *button = new SwitchButton(on, off);
    if (!align.isEmpty())
        button->setProperty("align", align);
    button->setChecked(checked);
    button->setMinimumWidth(64);
    return button;
}

// An empty state or flash leaves that property unset instead of setting it to an empty string, so
// a style rule that asks for the property's presence does not match.
NotificationButton *notification(const QString &control, const QString &text, const QString &flash,
                                 const QString &state = QString())
{
    auto *button = new NotificationButton(text);
    button->setProperty("control", control);
    if (!state.isEmpty())
        button->setProperty("state", state);
    if (!flash.isEmpty())
        button->setProperty("flash", flash);
    return button;
}

// Builds the page as one grid of captions and samples. The page has no parent, so the caller owns
// it and, through it, every sample.
QWidget *gallery()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("gallery"));
    // The selector goes by object name, so the white background applies to the page and is not
    // imposed on the controls in it.
    page->setStyleSheet(Veltrane::Test::standardStyleSheet()
                        + QStringLiteral("#gallery { background: white; }"));
    auto *grid = new QGridLayout(page);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int r = 0;
    // The row number advances only in the second call, after the caption has used it, so caption
    // and content land on the same row.
    auto add = [&](const QString &caption, QWidget *content) {
        grid->addWidget(new QLabel(caption), r, 0);
        grid->addWidget(content, r++, 1);
    };

    auto *disabled = switchButton(true);
    disabled->setEnabled(false);
    add(QStringLiteral("Switch buttons"), row({switchButton(false), switchButton(true), disabled}));
    // A spacing of 0 makes the three buttons touch as one control. Each has the same text for on
    // and off, so checking one does not change its caption.
    add(QStringLiteral("Segmented"), row({switchButton(true, "left", "Azimuth", "Azimuth"),
                                          switchButton(false, "center", "Elevation", "Elevation"),
                                          switchButton(false, "right", "Both", "Both")},
                                         0));

    QList<QWidget *> colours;
    // The last colour has an alpha of 128, to show how a half-transparent colour is drawn.
    for (const QColor &color : {QColor(Qt::red), QColor(0, 170, 0), QColor(30, 90, 255), QColor(255, 200, 0, 128)}) {
        auto *button = new ColorButton(color);
        button->setFixedSize(24, 24);
        colours.append(button);
    }
    auto *greyed = new ColorButton(Qt::magenta);
    greyed->setFixedSize(24, 24);
    greyed->setEnabled(false);
    colours.append(greyed);
    add(QStringLiteral("Colour buttons"), row(colours));

    add(QStringLiteral("Notification (idle, warning, error)"),
        row({notification("toolbutton", "!", QString()), notification("toolbutton", "!", "warning"),
             notification("toolbutton", "!", "error")}));
    const QString anchor = IconFont::text(IconFont::Anchor);
    auto *stowOff = notification("autostow", anchor, QString(), "stowed");
    stowOff->setEnabled(false);
    add(QStringLiteral("Auto stow (unstowed, stowed, moving, disabled)"),
        row({notification("autostow", anchor, QString(), "unstowed"),
             notification("autostow", anchor, QString(), "stowed"),
             notification("autostow", anchor, "moving", "unstowed"), stowOff}));

    QList<QWidget *> icons;
    // Goes through the kit's own list, so a glyph added there appears in the picture without a
    // change here.
    for (IconFont::Glyph glyph : IconFont::Glyphs) {
        auto *button = new QToolButton;
        button->setIcon(IconFont::icon(glyph, QColor(0, 0, 0, 255)));
        button->setIconSize(QSize(22, 22));
        button->setAutoRaise(true);
        icons.append(button);
    }
    add(QStringLiteral("Icons"), row(icons, 2));
    auto *signal = new QToolButton;
    // The glyph is nearly white and would vanish on the white page, so its button gets a dark
    // background.
    signal->setIcon(IconFont::icon(IconFont::SignalStream, QColor(255, 255, 255, 192)));
    signal->setIconSize(QSize(22, 22));
    signal->setStyleSheet(QStringLiteral("background: #2a4d69; border: none;"));
    add(QStringLiteral("AGC meter glyph"), row({signal}));
    return page;
}

} // namespace

TEST(Gallery, RendersTheKitInTheStandardTheme)
{
    // Comes before any control is built, since the glyph texts and icons need the registered font
    // to draw.
    ASSERT_TRUE(IconFont::registerFonts());
    QScopedPointer<QWidget> page(gallery());
    // The page is never shown; it is given its layout's size here and grab() then renders it at
    // that size.
    page->adjustSize();
    const QImage controls = page->grab().toImage();
    ASSERT_FALSE(controls.isNull());

    // Built without application data, as only its looks are wanted. The lines cover a status with
    // a description and statuses with a code alone.
    auto *dialog = new ErrorDialog(QSharedPointer<AppData>());
    dialog->setWindowTitle(QStringLiteral("Error Occurred"));
    dialog->setStyleSheet(Veltrane::Test::standardStyleSheet());
    dialog->setMessage(QStringLiteral("Failed to set Azimuth axis settings. The following errors occurred: <br>"));
    dialog->addStatus(QStringLiteral("Offset -"), Core::Status(9, QString()));
    dialog->addStatus(QStringLiteral("Max Velocity -"), Core::Status(3, QStringLiteral("Value <0.1> out of range")));
    dialog->addStatus(QStringLiteral("Max Accel -"), Core::Status(8, QString()));
    dialog->show();
    QCoreApplication::processEvents(); // lay out the lines it filled in when shown
    const QImage error = dialog->grab().toImage();
    // The image is a copy of its own, so the dialog can go before the sheet is painted.
    delete dialog;

    const int gap = 24;
    // Adds a margin around both pictures, a gap between them and 28 pixels above the dialog for a
    // title bar, which grab() does not include. With controls of 600 x 500 and a dialog of 400 x
    // 300 the sheet is 600 + 24 + 400 + 48 = 1072 wide and max(500, 328) + 48 = 548 high.
    QImage sheet(controls.width() + gap + error.width() + 2 * gap,
                 qMax(controls.height(), error.height() + 28) + 2 * gap, QImage::Format_ARGB32);
    sheet.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter painter(&sheet);
    painter.drawImage(gap, gap, controls);
    // Top left of the painted title bar; with controls 600 wide, x is 24 + 600 + 24 = 648. The
    // dialog's picture follows 28 pixels lower.
    const QPoint at(gap + controls.width() + gap, gap);
    painter.fillRect(QRect(at, QSize(error.width(), 28)), QColor(0x40, 0x40, 0x40));
    painter.setPen(Qt::white);
    painter.drawText(QRect(at + QPoint(8, 0), QSize(error.width() - 8, 28)), Qt::AlignVCenter,
                     QStringLiteral("Error Occurred"));
    painter.drawImage(at + QPoint(0, 28), error);
    // Ends the painting explicitly, as the painter would otherwise stay active on the sheet while
    // it is saved.
    painter.end();

    // Without the variable the test only renders and writes no file. The directory must exist
    // already: saving does not create it and would fail the expectation.
    const QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(sheet.save(QDir(dir).filePath(QStringLiteral("widget-kit-gallery.png"))));
    }
}
