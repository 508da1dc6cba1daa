/*
 * Keeps a user logged in to the controller, and passes account administration calls and account
 * events through. A log-in stores a refresh token; a one-second timer on the service's thread then
 * drives checkAccessToken(), which fetches the access token and renews it near its end. A failed
 * renewal leads out through aboutToLoseLogin, logout() and loginRequired. The access token sits in
 * a holder shared with the attached channel, which attach() swaps and tokenHolder() looks up.
 * Neither mutex is held during a blocking call.
 */
#include "rpc/authclientservice.h"

#include "rpc/accesstokenholder.h"
#include "rpc/clientchannel.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace Veltrane {

namespace Auth = Norvastile::Proto::Auth;
using Grpc::ReplyStatus;

// channelMutex guards the holder and the channel, mutex the refresh token and the session count.
// No method takes one inside the other's scope.
class AuthClientServicePrivate
{
public:
    // The attaching channel's holder and the channel itself, swapped in on
    // the GUI thread, read on any.
    mutable QMutex channelMutex;
    // Not null once the constructor has run: attach() puts in another holder only when the channel
    // has one.
    std::shared_ptr<Grpc::AccessTokenHolder> accessToken;
    QPointer<ClientChannel> channel;

    mutable QMutex mutex; // login and logout may come from any thread
    Auth::RefreshToken refreshToken;
    // Counts log-ins and log-outs, so that a timer start queued by a log-in
    // that a log-out has overtaken is dropped.
    quint64 session = 0;

    // Touched on the service's thread only.
    std::unique_ptr<QTimer> refreshTimer;
};

AuthClientService::AuthClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Authentication Client Service"), appData,
                     parent),
      d_ptr(new AuthClientServicePrivate)
{
    Q_D(AuthClientService);
    // Lets the account signals cross threads by queued connection; the name must match the type as
    // the signal declarations spell it.
    qRegisterMetaType<Auth::UserAccount>("Veltrane::Norvastile::Proto::Auth::UserAccount");
    // Until a channel attaches the service, the token is its own.
    d->accessToken = std::make_shared<Grpc::AccessTokenHolder>();
    d->accessToken->addWriter();
    addStream<Auth::EventRequest, Auth::Event>(QStringLiteral("Auth Event"),
                                               &Stub::AsyncGetEvents,
                                               [this](const Auth::Event &event) { onEvent(event); });
}

AuthClientService::~AuthClientService()
{
    Q_D(AuthClientService);
    // First, as the event handler given to addStream() captures this.
    stopStreams();
    tokenHolder()->removeWriter();
    if (d->refreshTimer && d->refreshTimer->thread() != QThread::currentThread()) {
        // Not on the timer's thread: it can only be stopped and deleted there.
        qWarning() << "Authentication Client Service destroyed outside its thread";
        // Taken out of the unique_ptr, or destroying the private data would delete the timer on
        // this thread. Disconnecting before the deferred delete keeps a later timeout from calling
        // into the destroyed service.
        QTimer *timer = d->refreshTimer.release();
        timer->disconnect(this);
        timer->deleteLater();
    }
}

// On the service's thread f has finished when this returns. From elsewhere it waits for that
// thread's event loop, and is dropped if the service is destroyed first.
void AuthClientService::onOwnThread(std::function<void()> f)
{
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// session is the count login() drew when it stored its token. Say login() drew 5 and logout()
// raised the count to 6 before the queued start ran: 5 is not 6, so no timer is made.
void AuthClientService::startRefreshTimer(quint64 session)
{
    Q_D(AuthClientService);
    Q_ASSERT_X(QThread::currentThread() == thread(), "AuthClientService",
               "refresh timer started outside the service's thread");
    {
        QMutexLocker lock(&d->mutex);
        if (session != d->session)
            return;
    }
    // Replaces the timer of an earlier log-in, so there is one at most. Created here so that it
    // belongs to the service's thread.
    d->refreshTimer.reset(new QTimer);
    connect(d->refreshTimer.get(), &QTimer::timeout, this, &AuthClientService::checkAccessToken);
    d->refreshTimer->start(1000);
}

void AuthClientService::stopRefreshTimer()
{
    Q_D(AuthClientService);
    Q_ASSERT_X(QThread::currentThread() == thread(), "AuthClientService",
               "refresh timer stopped outside the service's thread");
    d->refreshTimer.reset();
}

// The old tokens go before the call, so a failed log-in does not fall back to the previous one. A
// timer still running from before finds the refresh token empty and does nothing.
Core::Status AuthClientService::login(QString username, QString password)
{
    Q_D(AuthClientService);
    {
        QMutexLocker lock(&d->mutex);
        d->refreshToken.Clear();
    }
    setAccessToken(Auth::AccessToken());

    Auth::LoginRequest request;
    request.set_username(username.toStdString());
    request.set_password(password.toStdString());
    bool loggedIn = false;
    Auth::RefreshToken loginToken;
    grpc::ClientContext context;
    Core::Status result(Success, QString());
    {
        const ActiveCall active(*this, context);
        result = Grpc::unaryCall(context, stub(), &Stub::Login, request, ReplyStatus::CodeAndDescription,
                                 [&](const Auth::LoginReply &reply) {
                                     // Runs only if the transport succeeded, so loggedIn needs
                                     // both a completed call and a reply coded Success.
                                     loggedIn = reply.status().code() == Success;
                                     if (loggedIn)
                                         loginToken = reply.token();
                                 });
    }
    if (!loggedIn)
        return result;
    // Who logged the user in: a stop owed to that controller stays owed to
    // it, whatever address reaches it next.
    {
        QMutexLocker lock(&d->channelMutex);
        if (d->channel)
            d->channel->setControllerIdentity(Grpc::peerIdentity(context));
    }

    quint64 session = 0;
    {
        // Token and count change under one lock. No access token is fetched here: the first timer
        // tick finds none and asks for it.
        QMutexLocker lock(&d->mutex);
        d->refreshToken = loginToken;
        session = ++d->session;
    }
    onOwnThread([this, session] { startRefreshTimer(session); });
    return result;
}

// Works on a copy, so mutex is free during the blocking call. A refused refresh leaves the current
// access token as it was.
Core::Status AuthClientService::refreshAccessToken()
{
    Q_D(AuthClientService);
    Auth::RefreshToken refreshToken;
    {
        QMutexLocker lock(&d->mutex);
        refreshToken = d->refreshToken;
    }
    return call(&Stub::RefreshAccessToken, refreshToken, ReplyStatus::CodeAndDescription,
                [this](const Auth::AccessReply &reply) {
                    if (reply.status().code() == Success)
                        setAccessToken(reply.token());
                });
}

Core::Status AuthClientService::logout()
{
    Q_D(AuthClientService);
    {
        QMutexLocker lock(&d->mutex);
        ++d->session;
    }
    onOwnThread([this] { stopRefreshTimer(); });
    setAccessToken(Auth::AccessToken());
    {
        QMutexLocker lock(&d->mutex);
        d->refreshToken.Clear();
    }
    return Core::Status(Success, QString());
}

// Without a new holder the service keeps the one it has. On a swap the token is not copied across.
void AuthClientService::attach(ClientChannel *channel)
{
    Q_D(AuthClientService);
    const std::shared_ptr<Grpc::AccessTokenHolder> holder =
        channel ? channel->accessTokenHolder() : nullptr;
    std::shared_ptr<Grpc::AccessTokenHolder> previous;
    {
        QMutexLocker lock(&d->channelMutex);
        d->channel = channel;
        if (!holder || holder == d->accessToken)
            return;
        // Registered with the new holder before the swap makes it visible; previous keeps the old
        // one alive until its writer is removed, outside the lock.
        holder->addWriter();
        previous = d->accessToken;
        d->accessToken = holder;
    }
    previous->removeWriter();
}

// Returns a copy of the pointer, so get() and set() run outside channelMutex and the holder
// outlives a swap made meanwhile.
std::shared_ptr<Grpc::AccessTokenHolder> AuthClientService::tokenHolder() const
{
    Q_D(const AuthClientService);
    QMutexLocker lock(&d->channelMutex);
    return d->accessToken;
}

Auth::AccessToken AuthClientService::accessToken() const
{
    return tokenHolder()->get();
}

void AuthClientService::setAccessToken(const Auth::AccessToken &token)
{
    tokenHolder()->set(token);
}

void AuthClientService::checkAccessToken()
{
    Q_D(AuthClientService);
    QPointer<ClientChannel> channel;
    {
        QMutexLocker lock(&d->channelMutex);
        channel = d->channel;
    }
    if (!channel || !channel->isConnected())
        return;
    {
        QMutexLocker lock(&d->mutex);
        if (d->refreshToken.token().empty())
            return;
    }

    // The controller's clock, run on by our own since its last status, so
    // that a status stream gone quiet does not stop the clock; renewed a
    // second before the end, as the controller's own clock may be ahead of
    // it by its lag.
    const qint64 now = channel->controllerTimeNow();
    // Times are in milliseconds. With notAfter 100000 and a lag of 200 the token is kept while now
    // is at most 98800 and renewed from 98801. A cleared token reads 0 for both bounds and is
    // renewed at once.
    const Auth::AccessToken token = accessToken();
    const qint64 notBefore = token.notbefore();
    const qint64 notAfter = token.notafter();
    if (notBefore != 0 && notAfter != 0 && notBefore != notAfter && notBefore < now
        && now <= notAfter - 1000 - channel->controllerClockLag())
        return;

    // A Status tests true when it holds an error, so this is the branch of the failed renewal.
    if (refreshAccessToken()) {
        // The log-in ends now: nothing new is commanded with the token, and
        // the clean-up below still carries it.
        tokenHolder()->setRenewalRefused();
        {
            // The deadline belongs to this thread: it covers handlers the emit runs directly, not
            // those queued to other threads.
            const Grpc::CallDeadline wayOut(Grpc::WayOutDeadline);
            emit aboutToLoseLogin();
        }
        (void)logout(); // no call: it cannot fail
        emit loginRequired();
    }
}

Core::Status AuthClientService::getUserAccounts(QVector<Auth::UserAccount> &accounts)
{
    // Emptied first, so a failed read leaves none of the caller's old entries.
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

// The new password and its confirmation both go to the controller; they are not compared here.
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
    // Msg is a oneof: if another member is set, or none, the signal carries an empty account.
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
