/*
 * Builds the parts of a two-column form: grid() first, then addRow() for each field, and addFoot()
 * for the spare space and the buttons. Labels and editors are told apart by dynamic properties set
 * on them.
 */
#include "dialogs/formlayout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

namespace Veltrane {
namespace Form {

QLabel *label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("control", QStringLiteral("form"));
    label->setProperty("align", QStringLiteral("left"));
    return label;
}

void markEditor(QWidget *widget)
{
    widget->setProperty("control", QStringLiteral("form"));
    widget->setProperty("align", QStringLiteral("right"));
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("style", QStringLiteral("primary"));
    return button;
}

QLabel *addRow(QGridLayout *grid, int row, const QString &text, QWidget *editor)
{
    // The label's parent comes from the grid, so the grid must already be installed on its widget.
    QLabel *rowLabel = label(text, grid->parentWidget());
    rowLabel->setBuddy(editor);
    grid->addWidget(rowLabel, row, 0);
    grid->addWidget(editor, row, 1);
    return rowLabel;
}

QGridLayout *grid(QWidget *parent)
{
    // Constructing with parent installs the grid as its layout, so parent must not have one yet.
    auto *grid = new QGridLayout(parent);
    grid->setHorizontalSpacing(0);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    return grid;
}

QHBoxLayout *addFoot(QGridLayout *grid, int emptyRow, int spacing)
{
    // Uses two rows, emptyRow and the next: after fields in rows 0 to 5, pass 6 and the buttons
    // land in 7.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), emptyRow, 0,
                  1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(spacing);
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(buttons, emptyRow + 1, 0, 1, 2);
    return buttons;
}

} // namespace Form
} // namespace Veltrane
