#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QStringList>
#include <QWidget>

namespace Veltrane {
namespace Test {

// The group box of a view by its title; null when there is none.
inline QGroupBox *groupBox(QWidget &view, const QString &title)
{
    for (QGroupBox *box : view.findChildren<QGroupBox *>()) {
        if (box->title() == title)
            return box;
    }
    return nullptr;
}

// The widgets of type T in a layout, in layout order, nested layouts
// included.
template <class T>
QList<T *> widgetsIn(QLayout *layout)
{
    QList<T *> found;
    if (!layout)
        return found;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (auto *widget = qobject_cast<T *>(item->widget()))
            found << widget;
        else if (item->layout())
            found << widgetsIn<T>(item->layout());
    }
    return found;
}

inline QStringList texts(const QList<QCheckBox *> &boxes)
{
    QStringList result;
    for (const QCheckBox *box : boxes)
        result << box->text();
    return result;
}

// The captions of the checked boxes.
inline QStringList checkedTexts(const QList<QCheckBox *> &boxes)
{
    QStringList result;
    for (const QCheckBox *box : boxes) {
        if (box->isChecked())
            result << box->text();
    }
    return result;
}

template <class T>
T *buttonNamed(QWidget &view, const QString &text)
{
    for (T *button : view.findChildren<T *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Clicks a check box on its square, which takes the click whatever width
// the layout gives the box.
inline void clickIndicator(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, square.center());
}

} // namespace Test
} // namespace Veltrane
