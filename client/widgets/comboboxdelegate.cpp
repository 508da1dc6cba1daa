#include "widgets/comboboxdelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>

namespace Veltrane {

ComboBoxDelegate::ComboBoxDelegate(QMap<QVariant, QString> items, QObject *parent)
    : QStyledItemDelegate(parent), m_items(std::move(items))
{
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = displayText(index.data(Qt::DisplayRole), option.locale);
    const QSize contents(option.fontMetrics.horizontalAdvance(text), option.fontMetrics.height());
    return QApplication::style()->sizeFromContents(QStyle::CT_SpinBox, &option, contents, nullptr);
}

QWidget *ComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    auto *editor = new QComboBox(parent);
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        editor->addItem(it.value(), it.key());
    selectDisplayed(editor, index);
    return editor;
}

void ComboBoxDelegate::selectDisplayed(QComboBox *editor, const QModelIndex &index)
{
    const int found = editor->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    editor->setCurrentIndex(found >= 0 ? found : 0);
}

void ComboBoxDelegate::setEditorData(QWidget *, const QModelIndex &) const {}

void ComboBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !model)
        return;
    model->setData(index, combo->currentData(Qt::UserRole), Qt::EditRole);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

} // namespace Veltrane
