#pragma once

#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace Veltrane {
namespace Form {

// Building blocks of the edit dialogs' form: each field one grid row, its label
// (control=form, align=left) beside its editor (control=form, align=right),
// below them an expanding empty row and then the button row across both
// columns, the confirming button first and "Cancel" last.

QLabel *label(const QString &text, QWidget *parent);
// Gives editor the form editor's properties and returns it.
template <class Editor>
Editor *editor(Editor *widget);
void markEditor(QWidget *widget);
// A push button with style=primary.
QPushButton *button(const QString &text, QWidget *parent);
// Label and editor into row of grid.
QLabel *addRow(QGridLayout *grid, int row, const QString &text, QWidget *editor);
// The two-column grid: label column stretch 0, editor column stretch 1, no
// horizontal spacing.
QGridLayout *grid(QWidget *parent);
// An expanding empty row at emptyRow and, below it across both columns, the
// button row (an expanding spacer first); returns the row to add buttons to.
QHBoxLayout *addFoot(QGridLayout *grid, int emptyRow, int spacing);

template <class Editor>
Editor *editor(Editor *widget)
{
    markEditor(widget);
    return widget;
}

} // namespace Form
} // namespace Veltrane
