#pragma once

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "support/clienttest.h"

#include "common.pb.h"

#include <QSharedPointer>
#include <QString>

namespace Veltrane {
namespace Test {

// Creates a client service with the shared AppData and registers it, as the
// main window does.
template <class T>
QSharedPointer<T> registerService(const QSharedPointer<AppData> &appData)
{
    auto service = QSharedPointer<T>::create(appData);
    appData->serviceManager().toStrongRef()->registerService(service);
    return service;
}

// What the main window and the login dialog do: connect, log in, fetch the
// first access token and restart the streams. False at the first step that
// fails.
inline bool connectAndLogIn(AppData &appData, AuthClientService &auth, const QString &address,
                            const QString &user, const QString &password)
{
    appData.channel()->connectToHost(address);
    if (!waitUntil([&] { return appData.channel()->isConnected(); }))
        return false;
    if (auth.login(user, password) || auth.refreshAccessToken())
        return false;
    appData.channel()->restartAsyncStreams();
    return true;
}

} // namespace Test
} // namespace Veltrane
