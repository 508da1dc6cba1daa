#pragma once

#include <QString>

class QDialog;
class QLineEdit;
class QWidget;

namespace Veltrane {
namespace PasswordEdit {

// The one place a password lives in the client: a form editor in password
// echo mode (no copy, no drag, hidden from input methods). Read it only at the
// call that sends it.
QLineEdit *create(QWidget *parent, const QString &objectName);

// Empties the dialog's password editors once it finishes, whoever deletes it
// and whenever.
void clearOnFinish(QDialog *dialog);

} // namespace PasswordEdit
} // namespace Veltrane
