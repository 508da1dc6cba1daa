/*
 * Checks a tree widget of collapsible groups, the delegate that draws their headers and the list
 * widget meant for their contents. Each group is a top-level item with one child that holds the
 * content widget, and pressing the header expands or collapses it. A header's top lines depend on
 * whether the group above is open, so those are checked by pixel. The size tests make sure that
 * lists ask for all their rows and that titles fit at the tree's minimum width.
 */
#include "pixels.h"
#include "qtprinters.h"

#include "widgets/collapsiblebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

using namespace Veltrane;
using namespace Veltrane::Test;

namespace {

// Three groups in a tree already shown at 240 by 300, so that item rectangles are laid out and can
// be clicked or sampled.
struct Groups
{
    Groups()
    {
        tree.addGroup(QStringLiteral("Client"), new QLabel(QStringLiteral("client pages")));
        tree.addGroup(QStringLiteral("Mission"), new QLabel(QStringLiteral("mission pages")));
        tree.addGroup(QStringLiteral("Hardware"), new QLabel(QStringLiteral("hardware pages")));
        showAt(tree, 240, 300);
    }

    QTreeWidgetItem *header(int i) { return tree.topLevelItem(i); }
    // In viewport coordinates, which is why the clicks go to the viewport and not to the tree.
    QPoint centreOf(QTreeWidgetItem *item) { return tree.visualItemRect(item).center(); }

    CollapsibleBoxTreeWidget tree;
};

} // namespace

TEST(CollapsibleBoxTreeWidget, SetUpAndNewGroups)
{
    Groups g;
    EXPECT_TRUE(g.tree.isHeaderHidden());
    EXPECT_FALSE(g.tree.rootIsDecorated());
    EXPECT_EQ(g.tree.indentation(), 0);
    EXPECT_EQ(g.tree.selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(g.tree.expandsOnDoubleClick());
    EXPECT_EQ(g.tree.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_NE(qobject_cast<CollapsibleBoxHeaderItem *>(g.tree.itemDelegate()), nullptr);

    ASSERT_EQ(g.tree.topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem *header = g.header(i);
        EXPECT_TRUE(header->isExpanded());
        ASSERT_EQ(header->childCount(), 1);
        // The child only carries the content widget, so it is disabled as an item of its own.
        EXPECT_TRUE(header->child(0)->isDisabled());
        EXPECT_NE(g.tree.itemWidget(header->child(0), 0), nullptr);
    }
    EXPECT_EQ(g.header(1)->text(0), QStringLiteral("Mission"));
}

TEST(CollapsibleBoxTreeWidget, LeftPressOnAHeaderTogglesIt)
{
    Groups g;
    QTreeWidgetItem *mission = g.header(1);
    const QPoint at = g.centreOf(mission);

    // Press and release are sent separately for the other buttons, and neither may toggle the
    // group.
    QTest::mousePress(g.tree.viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(g.tree.viewport(), Qt::RightButton, {}, at);
    EXPECT_TRUE(mission->isExpanded());
    QTest::mousePress(g.tree.viewport(), Qt::MiddleButton, {}, at);
    QTest::mouseRelease(g.tree.viewport(), Qt::MiddleButton, {}, at);
    EXPECT_TRUE(mission->isExpanded());

    QTest::mouseClick(g.tree.viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(mission->isExpanded());
    QTest::mouseClick(g.tree.viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(mission->isExpanded());

    // The double-click event itself toggles nothing: a double click is one
    // press more than a click.
    QTest::mouseDClick(g.tree.viewport(), Qt::LeftButton, {}, at);
    const bool afterDouble = mission->isExpanded();
    QTest::mouseClick(g.tree.viewport(), Qt::LeftButton, {}, at);
    // Compares with the state just after the double click, so the test does not depend on how many
    // presses that click contains.
    EXPECT_NE(mission->isExpanded(), afterDouble);

    // Presses in a group's content and direct calls with child items or
    // null change nothing.
    const bool client = g.header(0)->isExpanded();
    QTest::mouseClick(g.tree.viewport(), Qt::LeftButton, {}, g.centreOf(g.header(0)->child(0)));
    // The handler is called directly, since a click could never deliver a null item.
    g.tree.onItemPressed(g.header(0)->child(0));
    g.tree.onItemPressed(nullptr);
    EXPECT_EQ(g.header(0)->isExpanded(), client);
}

TEST(CollapsibleBoxHeaderItem, HeaderAfterAnOpenGroupHasADarkTopLine)
{
    Groups g;
    const QBrush button = g.tree.palette().brush(QPalette::Button);
    // A gradient or texture brush has no single colour, so a fixed grey stands in for it. From 230
    // the dark line comes to 230 / 1.5 = 153, and the light one is capped at 255.
    const QColor c = button.style() == Qt::SolidPattern ? button.color() : QColor(230, 230, 230);
    const QRgb light = c.lighter(130).rgb();
    const QRgb dark = c.darker(150).rgb();

    QImage image = picture(g.tree);
    // Item rectangles are relative to the viewport but the picture covers the whole tree, so they
    // have to be shifted by the viewport's position.
    const QPoint offset = g.tree.viewport()->mapTo(&g.tree, QPoint(0, 0));
    auto topLines = [&](int row) {
        const QRect r = g.tree.visualItemRect(g.header(row)).translated(offset);
        // The pair holds the top pixel row of a header and the one below it, both at its
        // horizontal centre.
        return std::make_pair(image.pixel(r.center().x(), r.top()), image.pixel(r.center().x(), r.top() + 1));
    };
    // The first header: the light line on top.
    EXPECT_EQ(topLines(0).first, light);
    // After an expanded group: dark on top, light just below.
    EXPECT_EQ(topLines(1).first, dark);
    EXPECT_EQ(topLines(1).second, light);

    // After a collapsed group: light on top again.
    g.header(1)->setExpanded(false);
    // Lets the tree lay out its items again, as the third header moves up when the second group
    // closes.
    QApplication::processEvents();
    image = picture(g.tree);
    EXPECT_EQ(topLines(2).first, light);

    // A bottom edge in the dark colour.
    const QRect r = g.tree.visualItemRect(g.header(2)).translated(offset);
    EXPECT_EQ(image.pixel(r.center().x() + 60, r.bottom()), dark);
}

TEST(CollapsibleBoxHeaderItem, SizeHintAddsTwoPixels)
{
    QTreeView view;
    CollapsibleBoxHeaderItem delegate(&view);
    // A plain Qt delegate is the baseline, so the test holds for any font or style.
    QItemDelegate plain;
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Group")));
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    // The metrics must belong to the same font, as the size is worked out from them.
    option.fontMetrics = QFontMetrics(option.font);
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)), plain.sizeHint(option, model.index(0, 0)) + QSize(2, 2));
}

TEST(CollapsibleListWidget, AsksForTheHeightOfAllItsRows)
{
    CollapsibleListWidget list;
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list.spacing(), 1);
    EXPECT_EQ(list.iconSize(), QSize(22, 22));
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(list.uniformItemSizes());
    // An empty list asks for no height at all.
    EXPECT_EQ(list.sizeHint().height(), 0);

    for (int i = 0; i < 5; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("Page %1").arg(i), &list);
        item->setSizeHint(QSize(100, 24));
    }
    // With only 40 pixels for five rows most are out of sight, yet the size hint must still cover
    // them.
    showAt(list, 160, 40); // shorter than its rows
    const QRect last = list.visualItemRect(list.item(4));
    // The list is not scrolled, so the bottom of the last row is the height of the whole content.
    EXPECT_EQ(list.sizeHint().height(), last.y() + last.height());
    // Five rows of 24 and at least one pixel of spacing for each: 125.
    EXPECT_GE(list.sizeHint().height(), 5 * 24 + 5);
}

// A layout narrows the tree no further than its longest group title and
// entry need: the titles are not elided at the tree's minimum width.
TEST(CollapsibleBoxTreeWidget, MinimumWidthHoldsEveryTitleAndEntry)
{
    QWidget window;
    auto *tree = new CollapsibleBoxTreeWidget;
    auto *entries = new CollapsibleListWidget;
    entries->addItem(QStringLiteral("Error Meter"));
    entries->addItem(QStringLiteral("A Rather Longer Entry Than The Title"));
    tree->addGroup(QStringLiteral("Client Preferences"), entries);
    tree->addGroup(QStringLiteral("Hardware Settings of the Controller"), new CollapsibleListWidget);
    auto *layout = new QHBoxLayout(&window);
    // A stretch of 0 against 1 for the wide label leaves the spare width to the label and holds
    // the tree near its minimum.
    layout->addWidget(tree, 0);
    auto *wide = new QLabel;
    wide->setMinimumWidth(400);
    layout->addWidget(wide, 1);
    window.show();
    // The layout's minimum size stops the window from becoming 10 pixels wide, so the tree ends up
    // at the narrowest width it allows.
    window.resize(10, 300); // as narrow as its layout lets it
    QCoreApplication::processEvents();

    const int viewport = tree->viewport()->width();
    const QFontMetricsF metrics(tree->font());
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        SCOPED_TRACE(i);
        // A title has to fit with 22 pixels of the viewport to spare.
        EXPECT_LE(metrics.horizontalAdvance(tree->topLevelItem(i)->text(0)), viewport - 22);
    }
    // The column's size hint is the width of the widest entry. It is called through the base
    // class, where the method is public.
    EXPECT_LE(static_cast<const QAbstractItemView *>(entries)->sizeHintForColumn(0), viewport);
}
