#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>

class QComboBox;

// QMap orders QVariant keys with QVariant::operator<, which Qt 5.15
// deprecates; the item tables below are keyed by the values they store.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
template <>
inline bool qMapLessThanKey<QVariant>(const QVariant &key1, const QVariant &key2)
{
    return key1 < key2;
}
QT_WARNING_POP

namespace Veltrane {

// Edits a cell with a drop-down list of a fixed table, in key order: the
// cell's display text selects the entry of that text (else the first), and
// the chosen entry's key is written to the model's edit role.
class ComboBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ComboBoxDelegate(QMap<QVariant, QString> items, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // The editor selects its item when created.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    // Selects the item whose text is the cell's display text, else the first.
    static void selectDisplayed(QComboBox *editor, const QModelIndex &index);

private:
    QMap<QVariant, QString> m_items;
};

class AppData;

// Edits a cell with a drop-down list of the receivers the controller knows,
// read each time an editor opens: "None" (an empty id) and then
// "name (address)" per receiver, in the controller's order. The chosen
// receiver's id is written to the model's edit role.
class ReceiverComboBoxDelegate : public ComboBoxDelegate
{
    Q_OBJECT

public:
    explicit ReceiverComboBoxDelegate(QSharedPointer<AppData> appData, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    QSharedPointer<AppData> m_appData;
};

} // namespace Veltrane
