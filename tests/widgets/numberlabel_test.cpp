/*
 * Checks that a NumberLabel looks exactly like a QLabel with the same content. Both labels go
 * through paintedLabel() with the same Case, and the two images are compared whole, so fonts and
 * platform rendering affect both sides alike. One test runs a table of texts, styles and sizes;
 * the others change the content of a label after it was built.
 */
#include "qtprinters.h"
#include "theme.h"

#include "widgets/numberlabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

using namespace Veltrane;

namespace {

// One way to set up a label. paintedLabel() doesn't apply the text: the caller gives it to the
// label, and tests with a single case leave it empty here. The format comes last, so rows that
// don't need another one can omit it.
struct Case
{
    const char *name;
    QString text;
    Qt::Alignment alignment;
    QSize size;
    QString style; // style sheet declarations for the label, or empty
    bool enabled;
    Qt::TextFormat format = Qt::AutoText;
};

// The label painted on its own, over the window's background.
QImage paintedLabel(QLabel &label, const Case &c)
{
    QWidget window;
    window.setStyleSheet(Test::standardStyleSheet());
    // Done before window.show(), which shows the children along with the window; a child added to
    // a visible window would stay hidden.
    label.setParent(&window);
    label.setAlignment(c.alignment);
    label.setTextFormat(c.format);
    if (!c.style.isEmpty())
        label.setStyleSheet(QStringLiteral("QLabel { %1 }").arg(c.style));
    label.setEnabled(c.enabled);
    label.setGeometry(QRect(QPoint(0, 0), c.size));
    window.resize(c.size);
    window.show();
    QApplication::processEvents();
    // One common format for both images, so that the comparison is about pixels alone.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The window deletes its children when it goes out of scope, but the label belongs to the
    // caller, so it has to be taken out first.
    label.setParent(nullptr);
    return image;
}

} // namespace

// The number label draws every text exactly as a plain label does, whether it
// takes its kept glyphs or leaves the text to the label.
TEST(NumberLabel, DrawsAsAPlainLabel)
{
    // Only one dimension shrinks in narrow and in low, so each shortage of room is tried by
    // itself.
    const QSize wide(64, 22), narrow(14, 22), low(64, 6);
    const Qt::Alignment centre = Qt::AlignCenter;
    const Case cases[] = {
        {"number, centred", QStringLiteral("-63.4"), centre, wide, QString(), true},
        {"zero", QStringLiteral("0"), centre, wide, QString(), true},
        {"left and top", QStringLiteral("118.2"), Qt::AlignLeft | Qt::AlignTop, wide, QString(), true},
        {"right and bottom", QStringLiteral("-0.5"), Qt::AlignRight | Qt::AlignBottom, wide, QString(), true},
        {"font in pixels", QStringLiteral("-63.4"), centre, wide, QStringLiteral("font-size: 15px;"), true},
        {"font in fractional points", QStringLiteral("27.1"), centre, wide, QStringLiteral("font-size: 10pt;"),
         true},
        {"bold font", QStringLiteral("27.1"), centre, wide, QStringLiteral("font-size: 9pt; font-weight: bold;"),
         true},
        {"coloured", QStringLiteral("5.0"), centre, wide, QStringLiteral("color: #C03020;"), true},
        {"with padding", QStringLiteral("5.0"), Qt::AlignLeft | Qt::AlignVCenter, wide,
         QStringLiteral("padding: 3px 5px;"), true},
        {"disabled", QStringLiteral("-63.4"), centre, wide, QString(), false},
        {"too narrow", QStringLiteral("-63.4"), centre, narrow, QString(), true},
        {"too low", QStringLiteral("-63.4"), centre, low, QString(), true},
        {"not a number", QStringLiteral("n/a"), centre, wide, QString(), true},
        {"rich text", QStringLiteral("<b>12</b>"), centre, wide, QString(), true},
        {"markdown list item", QStringLiteral("1."), Qt::AlignLeft | Qt::AlignTop, wide, QString(), true,
         Qt::MarkdownText},
        {"plain text format", QStringLiteral("12.5"), centre, wide, QString(), true, Qt::PlainText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLabel plain(c.text);
        NumberLabel number(c.text);
        const QImage expected = paintedLabel(plain, c);
        const QImage drawn = paintedLabel(number, c);
        // Two null images compare equal, so without this check a failed grab would pass for a
        // match.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(drawn, expected);
    }
}

// A new value is drawn in place of the old one.
TEST(NumberLabel, DrawsEachNewValue)
{
    const Case c{"centred", QString(), Qt::AlignCenter, QSize(64, 22), QString(), true};
    NumberLabel number(QStringLiteral("1.0"));
    QLabel plain(QStringLiteral("88.8"));
    // The image is dropped. This call makes the label paint "1.0" once, so that the new value
    // meets a label that has already drawn another.
    paintedLabel(number, c);
    number.setText(QStringLiteral("88.8"));
    EXPECT_EQ(paintedLabel(number, c), paintedLabel(plain, c));
}

// A picture set in place of the number is shown as the label shows it.
TEST(NumberLabel, ShowsAPictureSetInPlaceOfTheNumber)
{
    const Case c{"picture", QString(), Qt::AlignCenter, QSize(64, 22), QString(), true};
    QPixmap picture(10, 10);
    picture.fill(QColor(200, 40, 40));
    // Starts with a number, unlike the plain label below, so any trace of the old text would show
    // as a difference.
    NumberLabel number(QStringLiteral("12.5"));
    number.setPixmap(picture);
    QLabel plain;
    plain.setPixmap(picture);
    EXPECT_EQ(paintedLabel(number, c), paintedLabel(plain, c));
}
