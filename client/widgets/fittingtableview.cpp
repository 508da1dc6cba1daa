/*
 * Computes the least width at which no visible column is squeezed, and has the layouts ask for it
 * again whenever the model's contents change. setModel ties the model's signals to that request;
 * minimumSizeHint then measures header and cells anew.
 */
#include "widgets/fittingtableview.h"

#include <QHeaderView>
#include <QScrollBar>

namespace Veltrane {

FittingTableView::FittingTableView(QWidget *parent) : QTableView(parent) {}

void FittingTableView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (!model)
        return;
    // The cells' widths follow the model's contents. A tab widget does not
    // pass a page's new minimum on to its window: each container is told.
    const auto remeasure = [this] {
        for (QWidget *widget = this; widget && !widget->isWindow(); widget = widget->parentWidget())
            widget->updateGeometry();
    };
    connect(model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(model, &QAbstractItemModel::layoutChanged, this, remeasure);
    connect(model, &QAbstractItemModel::rowsInserted, this, remeasure);
    connect(model, &QAbstractItemModel::dataChanged, this, remeasure);
}

QSize FittingTableView::minimumSizeHint() const
{
    const QSize base = QTableView::minimumSizeHint();
    const QHeaderView *header = horizontalHeader();
    if (!model())
        return base;
    int fixed = 0;
    int stretching = 0;
    int widestStretching = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int need = qMax(header->sectionSizeHint(column), sizeHintForColumn(column));
        // The last section is the last by position on screen, which differs from the model's order
        // once columns have been moved.
        if (header->sectionResizeMode(column) == QHeaderView::Stretch
            || (header->stretchLastSection() && header->visualIndex(column) == header->count() - 1)) {
            ++stretching;
            widestStretching = qMax(widestStretching, need);
        } else {
            fixed += need;
        }
    }
    // Stretching columns needing 80 and 120 beside a fixed one of 50 give 50 + 2 * 120 = 290, plus
    // frame and scroll bar. The scroll bar counts even while hidden, so its appearance takes
    // nothing from the columns.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + fixed + stretching * widestStretching;
    if (verticalHeader()->isVisible())
        width += verticalHeader()->sizeHint().width();
    return base.expandedTo(QSize(width, 0));
}

} // namespace Veltrane
