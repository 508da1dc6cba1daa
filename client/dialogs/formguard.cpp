#include "dialogs/formguard.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "ui/errordialog.h"

#include <QDialog>

namespace Veltrane {

OpenGuard::OpenGuard(QDialog *form)
    : m_form(form),
      m_connection(QObject::connect(form, &QDialog::finished, [this] { m_finished = true; }))
{
}

OpenGuard::~OpenGuard()
{
    QObject::disconnect(m_connection);
}

void closeOnDisconnect(QDialog *form, const QSharedPointer<AppData> &appData)
{
    if (const auto channel = appData->channel()) {
        QObject::connect(channel.data(), &ClientChannel::onDisconnected, form, &QDialog::reject);
        QObject::connect(channel.data(), &ClientChannel::onDisconnected, form, &QWidget::close);
    }
}

bool showErrorsOver(QDialog *form, ErrorDialog *errors)
{
    if (errors->hasErrors())
        QObject::connect(form, &QDialog::finished, errors, &QDialog::reject);
    return errors->showIfErrors();
}

} // namespace Veltrane
