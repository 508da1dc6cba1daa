#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>
#include "nv-status.pb.h"
#include <cstdint>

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

// A status of a healthy controller, or of one with a fault (the run switch
// off).
inline Norvastile::Proto::Status::Status statusWithFault(bool fault, int64_t time = 0)
{
    Norvastile::Proto::Status::Status status;
    status.set_time(time);
    status.set_safetycontrollerokay(true);
    status.set_feedcontrollerokay(true);
    status.set_servoboxclosed(true);
    status.set_externalinterlocks(true);
    status.set_shortingpluginstalled(true);
    status.set_runswitch(!fault);
    status.set_systemokay(true);
    status.set_ethercatenabled(true);
    for (int i = 0; i < 2; ++i)
        status.add_axis()->set_servookay(true);
    return status;
}

} // namespace Test
} // namespace Veltrane
