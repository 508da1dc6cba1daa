/*
 * Lets a table cell be edited through a drop-down list whose entries pair a shown text with a
 * stored value. createEditor() fills the list and at once selects the entry matching the cell's
 * text; setModelData() later writes the stored value of the chosen entry. The receiver variant
 * replaces only the filling, and shares the selecting, sizing and writing with its base class.
 */
#include "widgets/comboboxdelegate.h"

#include "services/receiverclientservice.h"
#include "state/appdata.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace Veltrane {

ComboBoxDelegate::ComboBoxDelegate(QMap<QVariant, QString> items, QObject *parent)
    : QStyledItemDelegate(parent), m_items(std::move(items))
{
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Room for the cell's text with the view's margins, and for the drop-down
    // list that edits it showing the same text.
    const QString text = displayText(index.data(Qt::DisplayRole), option.locale);
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionComboBox combo;
    // Copies the part common to style options, such as state, font metrics and palette; the combo
    // box fields are set after it.
    combo.QStyleOption::operator=(option);
    combo.currentText = text;
    combo.editable = false;
    combo.frame = true;
    const QSize contents(option.fontMetrics.horizontalAdvance(text), option.fontMetrics.height());
    const QSize editor = style->sizeFromContents(QStyle::CT_ComboBox, &combo, contents, widget);
    // The larger of each side: 80 by 20 for the text and 100 by 18 for the list give 100 by 20.
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(editor);
}

QWidget *ComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    auto *editor = new QComboBox(parent);
    // The key goes in as user data, where setModelData() reads it back.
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

// The view calls this again when the cell's data changes under an open editor; doing nothing keeps
// the operator's choice.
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

// The base table stays empty, since the override of createEditor() does not read it.
ReceiverComboBoxDelegate::ReceiverComboBoxDelegate(QSharedPointer<AppData> appData, QObject *parent)
    : ComboBoxDelegate({}, parent), m_appData(std::move(appData))
{
}

QWidget *ReceiverComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                const QModelIndex &index) const
{
    auto *editor = new QComboBox(parent);
    // Comes first, so that selectDisplayed() falls back to it when the cell's text matches no
    // receiver.
    editor->addItem(QStringLiteral("None"), QString());
    auto service = m_appData ? m_appData->getService<ReceiverClientService>(ReceiverClientService::serviceId())
                             : QSharedPointer<ReceiverClientService>();
    if (service) {
        // A failed read offers what came before the failure, and says that
        // the list may lack receivers.
        QVector<Norvastile::Proto::Receiver::GetReceiversReply> receivers;
        // A status tests true on failure, so the tooltip is set only then and the loop below still
        // runs.
        if (const Core::Status read = service->getReceivers(receivers))
            editor->setToolTip(FormState::unreadToolTip(ErrorDialog::statusText(read)));
        for (const auto &receiver : qAsConst(receivers)) {
            // This text must equal the cell's display text exactly, or the receiver is not
            // preselected.
            editor->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(receiver.name()),
                                                           QString::fromStdString(receiver.ip())),
                            QString::fromStdString(receiver.id()));
        }
    }
    selectDisplayed(editor, index);
    return editor;
}

} // namespace Veltrane
