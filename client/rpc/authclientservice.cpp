#include "rpc/authclientservice.h"

#include "rpc/clientchannel.h"
#include "state/appdata.h"
#include "state/statusmodel.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <memory>

namespace Veltrane {

namespace Auth = Norvastile::Proto::Auth;
using Grpc::ReplyStatus;

class AuthClientServicePrivate
{
public:
    Auth::RefreshToken refreshToken;
    mutable QMutex accessTokenMutex; // the token is read on the transport's threads
    Auth::AccessToken accessToken;
    std::unique_ptr<QTimer> refreshTimer;
};

AuthClientService::AuthClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Authentication Client Service"), appData,
                     parent),
      d_ptr(new AuthClientServicePrivate)
{
    qRegisterMetaType<Auth::UserAccount>("Veltrane::Norvastile::Proto::Auth::UserAccount");
    addStream<Auth::EventRequest, Auth::Event>(QStringLiteral("Auth Event"),
                                               &Stub::AsyncGetEvents,
                                               [this](const Auth::Event &event) { onEvent(event); });
}

AuthClientService::~AuthClientService()
{
    stopStreams();
}

Core::Status AuthClientService::login(QString username, QString password)
{
    Q_D(AuthClientService);
    d->refreshToken.Clear();
    setAccessToken(Auth::AccessToken());

    Auth::LoginRequest request;
    request.set_username(username.toStdString());
    request.set_password(password.toStdString());
    bool loggedIn = false;
    const Core::Status result =
        call(&Stub::Login, request, ReplyStatus::CodeAndDescription,
             [&](const Auth::LoginReply &reply) {
                 if (reply.status().code() != Success)
                     return;
                 d->refreshToken = reply.token();
                 loggedIn = true;
             });
    if (loggedIn) {
        d->refreshTimer.reset(new QTimer);
        connect(d->refreshTimer.get(), &QTimer::timeout, this,
                &AuthClientService::checkAccessToken);
        d->refreshTimer->start(1000);
    }
    return result;
}

Core::Status AuthClientService::refreshAccessToken()
{
    Q_D(AuthClientService);
    return call(&Stub::RefreshAccessToken, d->refreshToken, ReplyStatus::CodeAndDescription,
                [this](const Auth::AccessReply &reply) {
                    if (reply.status().code() == Success)
                        setAccessToken(reply.token());
                });
}

Core::Status AuthClientService::logout()
{
    Q_D(AuthClientService);
    d->refreshTimer.reset();
    setAccessToken(Auth::AccessToken());
    d->refreshToken.Clear();
    return Core::Status(Success, QString());
}

Auth::AccessToken AuthClientService::accessToken() const
{
    Q_D(const AuthClientService);
    QMutexLocker lock(&d->accessTokenMutex);
    return d->accessToken;
}

void AuthClientService::setAccessToken(const Auth::AccessToken &token)
{
    Q_D(AuthClientService);
    QMutexLocker lock(&d->accessTokenMutex);
    d->accessToken = token;
}

void AuthClientService::checkAccessToken()
{
    Q_D(AuthClientService);
    const QSharedPointer<AppData> data = appData();
    if (!data || !data->channel() || !data->channel()->isConnected())
        return;
    if (d->refreshToken.token().empty())
        return;

    const QSharedPointer<StatusModel> statusModel = data->statusModel();
    const qint64 now = statusModel ? statusModel->status().time() : 0;
    const Auth::AccessToken token = accessToken();
    const qint64 notBefore = token.notbefore();
    const qint64 notAfter = token.notafter();
    if (notBefore != 0 && notAfter != 0 && notBefore != notAfter && notBefore < now
        && now <= notAfter - 1000)
        return;

    if (refreshAccessToken()) {
        logout();
        emit loginRequired();
    }
}

Core::Status AuthClientService::getUserAccounts(QVector<Auth::UserAccount> &accounts)
{
    accounts.clear();
    return readList(&Stub::GetUserAccounts, Auth::GetUserAccountsRequest(),
                    [&accounts](const Auth::UserAccount &account) { accounts.append(account); });
}

Core::Status AuthClientService::createUser(QString username, QString firstname, QString lastname,
                                           Auth::UserRole role)
{
    Auth::CreateUserRequest request;
    request.set_username(username.toStdString());
    request.set_firstname(firstname.toStdString());
    request.set_lastname(lastname.toStdString());
    request.set_role(role);
    return call(&Stub::CreateUser, request, ReplyStatus::CodeAndDescription);
}

Core::Status AuthClientService::updateUserName(QString username, QString firstname,
                                               QString lastname)
{
    Auth::UpdateUserNameRequest request;
    request.set_username(username.toStdString());
    request.set_firstname(firstname.toStdString());
    request.set_lastname(lastname.toStdString());
    return call(&Stub::UpdateUserName, request, ReplyStatus::CodeAndDescription);
}

Core::Status AuthClientService::updateUserRole(QString username, Auth::UserRole role)
{
    Auth::UpdateUserRoleRequest request;
    request.set_username(username.toStdString());
    request.set_role(role);
    return call(&Stub::UpdateUserRole, request, ReplyStatus::CodeAndDescription);
}

Core::Status AuthClientService::deleteUser(QString username)
{
    Auth::DeleteUserRequest request;
    request.set_username(username.toStdString());
    return call(&Stub::DeleteUser, request, ReplyStatus::CodeAndDescription);
}

Core::Status AuthClientService::changePassword(QString username, QString currentPassword,
                                               QString newPassword, QString confirmPassword)
{
    Auth::ChangePasswordRequest request;
    request.set_username(username.toStdString());
    request.set_currentpassword(currentPassword.toStdString());
    request.set_newpassword(newPassword.toStdString());
    request.set_confirmpassword(confirmPassword.toStdString());
    return call(&Stub::ChangePassword, request, ReplyStatus::CodeAndDescription);
}

Core::Status AuthClientService::resetPassword(QString username, QString newPassword,
                                              QString confirmPassword)
{
    Auth::ResetPasswordRequest request;
    request.set_username(username.toStdString());
    request.set_newpassword(newPassword.toStdString());
    request.set_confirmpassword(confirmPassword.toStdString());
    return call(&Stub::ResetPassword, request, ReplyStatus::CodeAndDescription);
}

void AuthClientService::onEvent(const Auth::Event &event)
{
    const Auth::UserAccount account =
        event.Msg_case() == Auth::Event::kAccount ? event.account() : Auth::UserAccount();
    switch (event.type()) {
    case Auth::Event::UserCreated:
        emit userCreated(account);
        break;
    case Auth::Event::UserUpdated:
        emit userUpdated(account);
        break;
    case Auth::Event::UserDeleted:
        emit userDeleted(account);
        break;
    default:
        break;
    }
}

} // namespace Veltrane
