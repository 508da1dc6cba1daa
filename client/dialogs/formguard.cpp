#include "dialogs/formguard.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "widgets/errordialog.h"

#include <QDialog>
#include <QVariant>
#include <QWidget>

namespace Veltrane {

namespace {
const char *const SessionEndedProperty = "sessionEnded";
}

void closeWithSession(QWidget *window, const QSharedPointer<AppData> &appData, WithSession end)
{
    const QSharedPointer<ClientChannel> channel = appData ? appData->channel() : nullptr;
    if (!channel)
        return;
    QObject::connect(channel.data(), &ClientChannel::sessionEnded, window, [window, end] {
        // A finished dialog is not finished again: its Cancel ran already.
        if (window->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
            window->close();
        }
        if (end == WithSession::Delete) {
            window->setProperty(SessionEndedProperty, true);
            window->deleteLater();
        }
    });
}

bool endedWithSession(const QWidget *window)
{
    return window && window->property(SessionEndedProperty).toBool();
}

SessionCheck::SessionCheck(const QSharedPointer<AppData> &appData) : m_appData(appData)
{
    if (const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr)
        m_session = channel->sessionNumber();
}

bool SessionCheck::holds() const
{
    const QSharedPointer<ClientChannel> channel = m_appData ? m_appData->channel() : nullptr;
    return channel && !channel->isShutDown() && channel->sessionNumber() == m_session;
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

} // namespace Veltrane
