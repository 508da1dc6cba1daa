#pragma once

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "support/clienttest.h"

#include "common.pb.h"
#include "nv-auth.pb.h"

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

// Logs in through the fake controller with an access token of role, as the
// login dialog does. False when a call fails or the token differs.
inline bool loginAs(FakeController &fake, AuthClientService &auth,
                    Norvastile::Proto::Auth::UserRole role)
{
    Norvastile::Proto::Auth::LoginReply login;
    login.mutable_token()->set_token("refresh");
    login.mutable_token()->set_username("op");
    fake.reply(ClientTest::path("Auth", "Login"), login);
    Norvastile::Proto::Auth::AccessReply reply;
    reply.mutable_token()->set_token("access");
    reply.mutable_token()->set_username("op");
    reply.mutable_token()->set_role(role);
    fake.reply(ClientTest::path("Auth", "RefreshAccessToken"), reply);
    if (auth.login(QStringLiteral("op"), QStringLiteral("pw")) || auth.refreshAccessToken())
        return false;
    return auth.accessToken().role() == role;
}

} // namespace Test
} // namespace Veltrane
