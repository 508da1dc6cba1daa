#include "settings/listpagesupport.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>

namespace Veltrane {
namespace ListPage {

QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons, int spacing)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

void openModal(QDialog *dialog)
{
    dialog->setModal(true);
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->show();
}

int selectedRow(const QAbstractItemView *view, const QSortFilterProxyModel *proxy)
{
    const QItemSelectionModel *selection = view->selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows(0);
    if (rows.size() != 1)
        return -1;
    return proxy ? proxy->mapToSource(rows.front()).row() : rows.front().row();
}

} // namespace ListPage
} // namespace Veltrane
