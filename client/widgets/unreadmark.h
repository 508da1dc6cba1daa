#pragma once

#include "core/status.h"
#include "widgets/errordialog.h"
#include "widgets/formstate.h"

#include <QWidget>

namespace Veltrane {

// Tells on a control of a panel why it shows no value: after a read that
// failed or was refused, its tool tip reads as an unread field's of a form;
// after a read that succeeded (or a value the controller announced), none.
inline void markUnread(QWidget *control, const Core::Status &read = Core::Status())
{
    control->setToolTip(read ? FormState::unreadToolTip(ErrorDialog::statusText(read)) : QString());
}

} // namespace Veltrane
