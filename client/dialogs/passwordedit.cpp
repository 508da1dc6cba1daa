/*
 * Makes line editors that hide their text and empties them when their dialog finishes, telling
 * them by echo mode, so none has to be registered.
 */
#include "dialogs/passwordedit.h"

#include "dialogs/formlayout.h"

#include <QDialog>
#include <QLineEdit>

namespace Veltrane {
namespace PasswordEdit {

QLineEdit *create(QWidget *parent, const QString &objectName)
{
    auto *edit = Form::editor(new QLineEdit(parent));
    edit->setObjectName(objectName);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void clearOnFinish(QDialog *dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        // Searched at finish time, so editors added after this call are covered too.
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            if (edit->echoMode() != QLineEdit::Normal)
                edit->clear();
    });
}

} // namespace PasswordEdit
} // namespace Veltrane
