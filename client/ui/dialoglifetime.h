#pragma once

#include <QDialog>

namespace Veltrane {

// A dialog that serves one use: closed and deleted once accepted or rejected.
inline void deleteWhenFinished(QDialog *dialog)
{
    QObject::connect(dialog, &QDialog::accepted, dialog, &QWidget::close);
    QObject::connect(dialog, &QDialog::accepted, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QDialog::rejected, dialog, &QWidget::close);
    QObject::connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
}

} // namespace Veltrane
