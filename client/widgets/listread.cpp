/*
 * Gives the widget a FormState of its own that follows the model; a null widget is left alone.
 */
#include "widgets/listread.h"

#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QWidget>

namespace Veltrane {

void followListRead(QWidget *widget, QAbstractItemModel *model)
{
    if (!widget)
        return;
    auto *state = new FormState(&ErrorDialog::statusText, widget);
    state->followList(widget, model);
}

} // namespace Veltrane
