#pragma once

#include <QStyledItemDelegate>

namespace Veltrane {

// Paints a row of the designate list in bold with its elevation (column 2)
// on the left and its azimuth (column 1) on the right, three decimals each.
class DesignateItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DesignateItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Veltrane
