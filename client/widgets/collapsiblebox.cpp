/*
 * Builds a foldable stack of groups out of a tree with one column. addGroup() makes a header row
 * and under it one child row that holds the group's widget; the delegate paints the header rows as
 * bars and onItemPressed() folds them. paint() and minimumSizeHint() both take 22 pixels off a
 * header for its title, so the two must change together. CollapsibleListWidget reports its rows'
 * full height, which lets a group's row grow to the list instead of scrolling it.
 */
#include "widgets/collapsiblebox.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QtMath>

namespace Veltrane {

CollapsibleBoxTreeWidget::CollapsibleBoxTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    setTextElideMode(Qt::ElideMiddle);
    setRootIsDecorated(false);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    // A press already toggles a header, so the built-in double-click toggle would fold it once
    // more.
    setExpandsOnDoubleClick(false);
    // Header rows and the rows carrying widgets differ in height, so each must be measured.
    setUniformRowHeights(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAnimated(false);
    setFrameStyle(QFrame::Box);
    setItemDelegate(new CollapsibleBoxHeaderItem(this, this));
    connect(this, &QTreeWidget::itemPressed, this, &CollapsibleBoxTreeWidget::onItemPressed);
}

QSize CollapsibleBoxTreeWidget::minimumSizeHint() const
{
    int content = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *group = topLevelItem(i);
        // The header's title area: 18 pixels in from the left, 4 short of the
        // right; a title wider by a fraction of a pixel is elided.
        content = qMax(content, qCeil(QFontMetricsF(font()).horizontalAdvance(group->text(0))) + 22);
        const QTreeWidgetItem *row = group->childCount() > 0 ? group->child(0) : nullptr;
        const QWidget *widget = row ? itemWidget(const_cast<QTreeWidgetItem *>(row), 0) : nullptr;
        // A list is measured by its widest entry, since its own minimum hint does not follow its
        // entries.
        if (const auto *list = qobject_cast<const QListView *>(widget))
            content = qMax(content, list->sizeHintForColumn(0) + 2 * list->frameWidth());
        else if (widget)
            content = qMax(content, widget->minimumSizeHint().width());
    }
    // The scroll bar's width is reserved whether it shows or not: a title 100.3 wide needs 101 +
    // 22 = 123, and with a frame of 1 and a bar of 15 the tree asks for 140.
    const int width = content + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return QTreeWidget::minimumSizeHint().expandedTo(QSize(width, 0));
}

void CollapsibleBoxTreeWidget::addGroup(const QString &name, QWidget *widget)
{
    auto *header = new QTreeWidgetItem(this, QStringList(name));
    auto *content = new QTreeWidgetItem(header);
    content->setDisabled(true);
    header->setExpanded(true);
    // The row must already be in the tree for this; the tree then owns the widget.
    setItemWidget(content, 0, widget);
}

void CollapsibleBoxTreeWidget::onItemPressed(QTreeWidgetItem *item)
{
    // Content rows have a parent and do not fold; a press with another button held as well is
    // ignored too.
    if (!item || item->parent() || QApplication::mouseButtons() != Qt::LeftButton)
        return;
    item->setExpanded(!item->isExpanded());
}

CollapsibleBoxHeaderItem::CollapsibleBoxHeaderItem(QTreeView *view, QObject *parent)
    : QItemDelegate(parent), m_view(view)
{
}

void CollapsibleBoxHeaderItem::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    if (index.parent().isValid() || !m_view) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect r = option.rect;
    const QBrush button = option.palette.brush(QPalette::Button);
    // A gradient or textured brush has no single colour to shade, so a light grey is used.
    const QColor c = button.style() == Qt::SolidPattern ? button.color() : QColor(230, 230, 230);

    // An open group above ends in its content, not in a header's dark bottom line, so this header
    // then draws its own dark top line and moves the light one a pixel down.
    bool previousExpanded = false;
    if (index.row() > 0) {
        const QModelIndex previous = index.sibling(index.row() - 1, index.column());
        previousExpanded = m_view->isExpanded(previous);
    }

    painter->save();
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, c.lighter(102));
    gradient.setColorAt(1, c.darker(106));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRect(r);
    const int lightLine = previousExpanded ? r.top() + 1 : r.top();
    painter->setPen(c.lighter(130));
    painter->drawLine(r.left(), lightLine, r.right(), lightLine);
    painter->setPen(c.darker(150));
    if (previousExpanded)
        painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();

    const bool expanded = m_view->isExpanded(index);
    QStyleOption arrow;
    // Centred vertically: in a header 25 high, 8 pixels lie above and below the 9-pixel arrow.
    arrow.rect = QRect(r.left() + 4, r.top() + (r.height() - 9) / 2, 9, 9);
    arrow.palette = option.palette;
    arrow.state = expanded ? QStyle::State_Enabled : QStyle::State_None;
    m_view->style()->drawPrimitive(expanded ? QStyle::PE_IndicatorArrowDown
                                            : QStyle::PE_IndicatorArrowRight,
                                   &arrow, painter, m_view);

    // The text starts 5 pixels after the arrow (4 + 9 + 5 = 18); a header 200 wide leaves 178 for
    // it.
    const QRect textRect(r.left() + 18, r.top(), r.width() - 22, r.height());
    const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideMiddle, textRect.width());
    m_view->style()->drawItemText(painter, textRect, Qt::AlignCenter, m_view->palette(),
                                  m_view->isEnabled(), text);
}

QSize CollapsibleBoxHeaderItem::sizeHint(const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    return QItemDelegate::sizeHint(option, index) + QSize(2, 2);
}

CollapsibleListWidget::CollapsibleListWidget(QWidget *parent) : QListWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(22, 22));
    setSpacing(1);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
}

QSize CollapsibleListWidget::sizeHint() const
{
    QSize hint = QListWidget::sizeHint();
    const QAbstractItemModel *m = model();
    if (m) {
        const int rows = m->rowCount(rootIndex());
        if (rows == 0) {
            hint.setHeight(0);
        } else {
            // The last row's bottom edge takes in the rows and spacing above it: y 50 and height
            // 24 give 74.
            const QRect last = visualRect(m->index(rows - 1, modelColumn(), rootIndex()));
            hint.setHeight(last.y() + last.height());
        }
    }
    return hint;
}

} // namespace Veltrane
