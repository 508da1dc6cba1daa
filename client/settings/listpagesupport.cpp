/*
 * Helpers that the list pages are built from. setUpTable() comes first, because setting the model
 * gives the table the selection model that enableOnOneRow() connects to. selectedRow() is the
 * single test for one selected row: the buttons' state and the actions behind them both rest on
 * it.
 */
#include "settings/listpagesupport.h"

#include "widgets/formstate.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QTableView>

namespace Veltrane {
namespace ListPage {

void setUpTable(FormState *state, QTableView *table, QSortFilterProxyModel *proxy, QAbstractItemModel *source)
{
    proxy->setSourceModel(source);
    table->setModel(proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Enabling sorting sorts at once by the header's indicator. Section -1, set beforehand, means
    // no column, so the source order stays until a click.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    state->followList(table, source);
}

QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons, int spacing)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

void enableOnOneRow(QAbstractItemView *view, const QList<QPushButton *> &buttons)
{
    // The connection lives as long as the view, which may outlast a button; the QPointer is null
    // by then and the button is skipped.
    QList<QPointer<QPushButton>> guarded;
    for (QPushButton *button : buttons)
        guarded.append(button);
    auto update = [view, guarded] {
        const bool one = selectedRow(view) >= 0;
        for (const QPointer<QPushButton> &button : guarded) {
            if (button)
                button->setEnabled(one);
        }
    };
    // Sets the starting state, as the signal reports only later changes.
    update();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, update);
}

void gateButtons(bool editable, QPushButton *add, QPushButton *edit, QPushButton *remove,
                 QAbstractItemView *view)
{
    if (editable) {
        enableOnOneRow(view, {edit, remove});
        return;
    }
    for (QPushButton *button : {add, edit, remove})
        button->hide();
}

void openModal(QDialog *dialog)
{
    dialog->setModal(true);
    // Repeated deleteLater() calls are harmless: the dialog is deleted once.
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
    // Sorting moves rows only in the proxy: with model row 2 sorted to the top, view row 0 gives
    // 2.
    return proxy ? proxy->mapToSource(rows.front()).row() : rows.front().row();
}

} // namespace ListPage
} // namespace Veltrane
