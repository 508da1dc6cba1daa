#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace Veltrane {
namespace Test {

// The one button under root that shows text; fails the test when there is
// not exactly one.
inline QAbstractButton *buttonWithText(const QWidget *root, const QString &text)
{
    QAbstractButton *found = nullptr;
    int count = 0;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->text() == text) {
            found = button;
            ++count;
        }
    }
    EXPECT_EQ(count, 1) << "buttons showing " << text.toStdString();
    return found;
}

// The one child of type T under root; fails the test when there is not
// exactly one.
template <class T>
T *onlyChild(const QObject *root)
{
    const QList<T *> children = root->findChildren<T *>();
    EXPECT_EQ(children.size(), 1);
    return children.value(0);
}

} // namespace Test
} // namespace Veltrane
