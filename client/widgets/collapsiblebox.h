#pragma once

#include <QItemDelegate>
#include <QListWidget>
#include <QTreeWidget>

class QTreeView;

namespace Veltrane {

// A vertical stack of named groups that fold open and shut, each holding
// one widget: every top-level row is a group header, its single (disabled)
// child row carries the group's widget. A left press on a header toggles it.
class CollapsibleBoxTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CollapsibleBoxTreeWidget(QWidget *parent = nullptr);

    // Room for every group title and for the widest entry of a group's
    // list: a layout narrows the tree no further, so a wider font widens its
    // window rather than cutting the titles.
    QSize minimumSizeHint() const override;

public slots:
    // Appends an expanded group.
    void addGroup(const QString &name, QWidget *widget);
    void onItemPressed(QTreeWidgetItem *item);
};

// Paints the group headers of a CollapsibleBoxTreeWidget as gradient bars
// with an arrow; content rows are painted as usual.
class CollapsibleBoxHeaderItem : public QItemDelegate
{
    Q_OBJECT

public:
    CollapsibleBoxHeaderItem(QTreeView *view, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QTreeView *m_view;
};

// A compact list for a group's entries that asks for the height of all its
// rows, so that the group shows each entry without scrolling.
class CollapsibleListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit CollapsibleListWidget(QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace Veltrane
