#pragma once

#include "rpc/authclientservice.h"
#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/statusmodel.h"
#include "support/clienttest.h"

#include "common.pb.h"
#include "nv-auth.pb.h"
#include "nv-status.pb.h"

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

// Has the fake controller take user "op" and give an access token of role.
inline void scriptLogIn(FakeController &fake, Norvastile::Proto::Auth::UserRole role)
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
}

// Logs in through the fake controller with an access token of role, as the
// login dialog does. False when a call fails or the token differs.
inline bool loginAs(FakeController &fake, AuthClientService &auth,
                    Norvastile::Proto::Auth::UserRole role)
{
    scriptLogIn(fake, role);
    if (auth.login(QStringLiteral("op"), QStringLiteral("pw")) || auth.refreshAccessToken())
        return false;
    return auth.accessToken().role() == role;
}

// The controller's next status on the fake's status stream (one open);
// true once the status model has it.
inline bool pushStatus(FakeController &fake, AppData &appData, const Norvastile::Proto::Status::Status &status)
{
    if (fake.push(ClientTest::path("Status", "GetStatus"), status) != 1)
        return false;
    const int64_t time = status.time();
    return waitUntil([&] {
        const auto model = appData.statusModel();
        return model->hasControllerStatus() && model->status().time() == time;
    });
}

} // namespace Test
} // namespace Veltrane
