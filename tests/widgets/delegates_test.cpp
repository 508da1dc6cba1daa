/*
 * Exercises two item delegates over small QStandardItemModels. The ComboBoxDelegate tests call
 * createEditor, setEditorData, updateEditorGeometry and setModelData directly, in place of a view,
 * and compare column widths in two real table views. The DesignateItemDelegate tests paint one row
 * into a PaintRecorder and check which texts were written, where and in which font. Painting
 * starts from the index in column 0, while the two angles come from columns 1 and 2 of the same
 * row.
 */
#include "paintrecorder.h"
#include "qtprinters.h"

#include "widgets/comboboxdelegate.h"
#include "widgets/designateitemdelegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <limits>
#include <memory>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

QStringList itemTexts(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

QMap<QVariant, QString> channelTable()
{
    // QMap iterates in key order, so the insertion order here does not matter: keys 0, 1, 2 and
    // 255 land in combo rows 0 to 3, with "None" last.
    QMap<QVariant, QString> items;
    items.insert(255, QStringLiteral("None"));
    items.insert(0, QStringLiteral("Channel 1"));
    items.insert(1, QStringLiteral("Channel 2"));
    items.insert(2, QStringLiteral("Combiner"));
    return items;
}

} // namespace

TEST(ComboBoxDelegate, ListsTheTableInKeyOrderAndSelectsTheShownText)
{
    ComboBoxDelegate delegate(channelTable());
    QStandardItemModel model(1, 1);
    QWidget parent;
    QStyleOptionViewItem option;

    struct Case
    {
        QVariant shown;
        int selected;
    };
    // The expected row is that of the exactly matching text, and row 0 when nothing matches, an
    // empty cell included.
    const Case cases[] = {{QStringLiteral("Combiner"), 2},
                          {QStringLiteral("None"), 3},
                          {QStringLiteral("combiner"), 0}, // case matters
                          {QStringLiteral("Channel"), 0},  // whole text only
                          {QVariant(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toString().toStdString());
        model.setData(model.index(0, 0), c.shown, Qt::DisplayRole);
        // The editor is a child of parent but is destroyed first, at the end of each pass, and so
        // leaves the parent's child list before parent could delete it again.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model.index(0, 0)));
        auto *combo = qobject_cast<QComboBox *>(editor.get());
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->parentWidget(), &parent);
        EXPECT_EQ(itemTexts(*combo),
                  QStringList({"Channel 1", "Channel 2", "Combiner", "None"}));
        // The key travels as the item's user data; it is what setModelData later writes.
        EXPECT_EQ(combo->itemData(3), QVariant(255));
        EXPECT_EQ(combo->currentIndex(), c.selected);
        // setEditorData leaves the selection alone.
        delegate.setEditorData(combo, model.index(0, 0));
        EXPECT_EQ(combo->currentIndex(), c.selected);
    }
}

TEST(ComboBoxDelegate, WritesTheChosenValueAndTakesTheCellRectangle)
{
    ComboBoxDelegate delegate(channelTable());
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Channel 2"));
    QWidget parent;
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 130, 24);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model.index(0, 0)));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(combo, nullptr);

    delegate.updateEditorGeometry(combo, option, model.index(0, 0));
    EXPECT_EQ(combo->geometry(), option.rect);

    // Row 3 holds key 255, so this choice tells a written key from a written row number or text.
    combo->setCurrentIndex(combo->findText(QStringLiteral("None")));
    delegate.setModelData(combo, &model, model.index(0, 0));
    // QStandardItemModel keeps one value for the edit and display roles, so the number replaces
    // the text "Channel 2".
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(255));
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(0));
}

TEST(ComboBoxDelegate, AColumnSizedToItsCellsShowsTheTextWholeWithRoomForTheDropDown)
{
    // What a plain cell of the same text asks for is the text with the
    // view's margins; the drop-down's arrow comes on top.
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QStringLiteral("x"));
    model.setData(model.index(1, 0), QStringLiteral("Receiver A (192.0.2.21)"));
    // Both views show the same model, so a difference in their column hints comes from the
    // delegate alone.
    QTableView plain;
    plain.setModel(&model);
    QTableView combo;
    combo.setModel(&model);
    ComboBoxDelegate delegate(channelTable());
    combo.setItemDelegateForColumn(0, &delegate);
    const auto columnHint = [](const QAbstractItemView &view) { return view.sizeHintForColumn(0); };

    const int text = columnHint(plain);
    EXPECT_GT(columnHint(combo), text);
    const int arrow = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Half a scroll bar's extent is a lower bound for the arrow's room, not its exact width.
    EXPECT_GE(columnHint(combo), text + arrow / 2);

    model.setData(model.index(1, 0), QStringLiteral("y"));
    // text is still the width measured for the long entry. With only "x" and "y" left, the hint
    // must fall below it, so the delegate cannot be using a fixed width.
    EXPECT_LT(columnHint(combo), text) << "follows the longest text";
}

TEST(DesignateItemDelegate, PaintsElevationLeftAndAzimuthRight)
{
    QStandardItemModel model(1, 3);
    model.setData(model.index(0, 0), QStringLiteral("Sat 7"));
    // The azimuth is a number and the elevation below a string; both must come out with three
    // decimals, 123.4567 as "123.457" and "5" as "5.000".
    model.setData(model.index(0, 1), 123.4567);
    model.setData(model.index(0, 2), QStringLiteral("5"));
    DesignateItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 40);
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);

    PaintRecorder device(300, 40);
    {
        // The inner scope ends the painter before the recorded texts are read.
        QPainter painter(&device);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    // Keyed by the text itself, so each entry can be looked up whatever order the delegate paints
    // in.
    QMap<QString, PaintRecorder::Text> texts;
    for (const PaintRecorder::Text &t : device.texts())
        texts.insert(t.text, t);
    ASSERT_TRUE(texts.contains(QStringLiteral("Sat 7")));
    ASSERT_TRUE(texts.contains(QStringLiteral("5.000")));
    ASSERT_TRUE(texts.contains(QStringLiteral("123.457")));
    EXPECT_TRUE(texts.value(QStringLiteral("Sat 7")).font.bold());
    // Inside the rectangle shrunk by 10: elevation from the left, azimuth
    // up to the right.
    EXPECT_NEAR(texts.value(QStringLiteral("5.000")).position.x(), 10, 1);
    const PaintRecorder::Text azimuth = texts.value(QStringLiteral("123.457"));
    // The text's right edge is its start plus its advance width in the recorded font; it should
    // meet 300 - 10 = 290.
    EXPECT_NEAR(azimuth.position.x() + QFontMetricsF(azimuth.font).horizontalAdvance(azimuth.text), 290, 1.5);
}

// A position the controller does not know (NaN) shows no number.
TEST(DesignateItemDelegate, APositionNotKnownShowsNoNumber)
{
    QStandardItemModel model(1, 3);
    model.setData(model.index(0, 0), QStringLiteral("Sat 7"));
    model.setData(model.index(0, 1), std::numeric_limits<double>::quiet_NaN());
    // Rounds to zero at three decimals, so it must read "0.000". The list is searched for whole
    // entries, so "-0.000" would not pass.
    model.setData(model.index(0, 2), -0.0004);
    DesignateItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 40);
    option.font = QApplication::font();
    PaintRecorder device(300, 40);
    {
        QPainter painter(&device);
        delegate.paint(&painter, option, model.index(0, 0));
    }
    QStringList texts;
    for (const PaintRecorder::Text &t : device.texts())
        texts << t.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("--.--"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("0.000"))) << texts.join(" | ").toStdString();
    // The joined text catches a "nan" inside a longer string too, which a whole-entry search would
    // miss.
    EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QLatin1String("nan")));
}

TEST(DesignateItemDelegate, SizeHintFromA12PointFont)
{
    DesignateItemDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    QFont font = option.font;
    // Only the size is changed: the family and style of the option's font carry over into the
    // expected metrics.
    font.setPointSize(12);
    const QFontMetrics metrics(font);
    // The index is invalid, so the hint has to come from the font alone. The height is one line
    // plus 20, twice the 10 pixel inset that the painting test finds at the sides.
    EXPECT_EQ(delegate.sizeHint(option, QModelIndex()),
              QSize(32 * metrics.horizontalAdvance(QLatin1Char('Q')), metrics.height() + 20));
}
