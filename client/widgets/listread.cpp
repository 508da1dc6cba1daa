#include "widgets/listread.h"

#include "state/rowlistmodel.h"
#include "widgets/unreadmark.h"

#include <QAbstractProxyModel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace Veltrane {

namespace {

QAbstractItemModel *sourceOf(QAbstractItemModel *model)
{
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
        if (!proxy->sourceModel())
            break;
        model = proxy->sourceModel();
    }
    return model;
}

// Set on a widget while a failed read holds it disabled: whether it was
// enabled before (its form's own rule, a role).
const char EnabledBefore[] = "enabledBeforeListRead";

void show(QWidget *widget, const ListRead &list)
{
    const Core::Status read = list.readStatus();
    const QVariant before = widget->property(EnabledBefore);
    if (read) {
        if (!before.isValid())
            widget->setProperty(EnabledBefore, !widget->testAttribute(Qt::WA_ForceDisabled));
        widget->setEnabled(false);
    } else if (before.isValid()) {
        widget->setEnabled(before.toBool());
        widget->setProperty(EnabledBefore, QVariant());
    }
    markUnread(widget, read);
}

} // namespace

void showListRead(QWidget *widget, QAbstractItemModel *model)
{
    const auto *list = dynamic_cast<const ListRead *>(sourceOf(model));
    if (!widget || !list)
        return;
    widget->setProperty(EnabledBefore, QVariant());
    show(widget, *list);
}

void followListRead(QWidget *widget, QAbstractItemModel *model)
{
    QAbstractItemModel *source = sourceOf(model);
    const auto *list = dynamic_cast<const ListRead *>(source);
    if (!widget || !list)
        return;
    show(widget, *list);
    const QPointer<QWidget> guard(widget);
    QObject::connect(source, &QAbstractItemModel::modelReset, widget, [guard, list] {
        if (guard)
            show(guard, *list);
    });
}

} // namespace Veltrane
