#include "dialogs/formguard.h"

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "widgets/errordialog.h"

#include <QDialog>

namespace Veltrane {

namespace {

void rejectAndClose(QDialog *form)
{
    form->reject();
    form->close();
}

} // namespace

SessionUser SessionUser::current(const AppData &appData)
{
    SessionUser user;
    if (const auto auth = appData.getService<AuthClientService>(AuthClientService::serviceId())) {
        const auto token = auth->accessToken();
        user.name = QString::fromStdString(token.username());
        user.role = token.role();
    }
    return user;
}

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
    if (const auto channel = appData->channel())
        QObject::connect(channel.data(), &ClientChannel::onDisconnected, form, [form] { rejectAndClose(form); });
}

void closeWithSession(QDialog *form, const QSharedPointer<AppData> &appData)
{
    closeOnDisconnect(form, appData);
    const auto channel = appData->channel();
    if (!channel)
        return;
    // Every log-in restarts the streams; the token is the new user's by then.
    const SessionUser user = SessionUser::current(*appData);
    const QWeakPointer<AppData> weak = appData;
    QObject::connect(channel.data(), &ClientChannel::onStreamsStarted, form, [form, weak, user] {
        const QSharedPointer<AppData> data = weak.toStrongRef();
        if (data && SessionUser::current(*data) != user)
            rejectAndClose(form);
    });
}

bool showErrorsOver(QDialog *form, ErrorDialog *errors)
{
    if (errors->hasErrors())
        QObject::connect(form, &QDialog::finished, errors, &QDialog::reject);
    return errors->showIfErrors();
}

void showErrorsBeside(QDialog *form, ErrorDialog *errors)
{
    QObject::connect(form, &QDialog::finished, errors, &QDialog::reject);
    errors->show();
}

} // namespace Veltrane
