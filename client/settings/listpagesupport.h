#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace Veltrane {

class FormState;

// What the list pages share: their table, their action buttons, their edit
// dialogs and the mapping of a selected table row to the row of the shared
// model.
namespace ListPage {

// Shows source in table through proxy: whole rows, one at a time, columns
// sized to their contents, and the rows in the model's order (the
// controller's) until a header is clicked. The page's state follows the
// list's read.
void setUpTable(FormState *state, QTableView *table, QSortFilterProxyModel *proxy, QAbstractItemModel *source);

// The buttons from the left, then an expanding spacer.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons, int spacing);

// From now on the buttons are enabled while exactly one row of view is
// selected.
void enableOnOneRow(QAbstractItemView *view, const QList<QPushButton *> &buttons);

// An add, edit and delete row by role: an editor has all three, edit and
// delete enabled while one row of view is selected; anyone else sees none.
void gateButtons(bool editable, QPushButton *add, QPushButton *edit, QPushButton *remove,
                 QAbstractItemView *view);

// Makes dialog modal and shows it without waiting; it deletes itself however
// it ends.
void openModal(QDialog *dialog);

// The model row of the one selected row of view (through proxy when given);
// -1 unless exactly one row is selected.
int selectedRow(const QAbstractItemView *view, const QSortFilterProxyModel *proxy = nullptr);

} // namespace ListPage
} // namespace Veltrane
