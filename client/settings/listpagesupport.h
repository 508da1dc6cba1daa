#pragma once

#include <QList>
#include <QString>

class QAbstractItemView;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QSortFilterProxyModel;

namespace Veltrane {

// What the list pages share: their action buttons, their edit dialogs and
// the mapping of a selected table row to the row of the shared model.
namespace ListPage {

// The buttons from the left, then an expanding spacer.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons, int spacing);

// Makes dialog modal and shows it without waiting; it deletes itself however
// it ends.
void openModal(QDialog *dialog);

// The model row of the one selected row of view (through proxy when given);
// -1 unless exactly one row is selected.
int selectedRow(const QAbstractItemView *view, const QSortFilterProxyModel *proxy = nullptr);

} // namespace ListPage
} // namespace Veltrane
