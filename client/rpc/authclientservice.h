#pragma once

#include "rpc/clientservice.h"

#include "nv-auth.grpc.pb.h"

#include <QVector>

#include <functional>
#include <memory>

namespace Veltrane {

namespace Grpc {
class AccessTokenHolder;
}

class AuthClientServicePrivate;

// Log-in state (refresh and access tokens, kept fresh against the controller's
// clock), user administration and the account events of the Auth service.
// Operations may be called from any thread. The refresh timer lives on the
// service's own thread: login and logout called elsewhere hand its start and
// stop to that thread. The access token is kept in the client channel's
// AccessTokenHolder, where the call credentials read it: the channel hands it
// over, with the controller's clock, when it attaches the service.
class AuthClientService : public ClientServiceT<Norvastile::Proto::Auth::GrpcService>
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(AuthClientService)

public:
    static QString serviceId() { return QStringLiteral("{D8182B69-A52E-4A44-A231-63C116474309}"); }

    explicit AuthClientService(QSharedPointer<AppData> appData, QObject *parent = nullptr);
    ~AuthClientService() override;

    Core::Status login(QString username, QString password);
    Core::Status refreshAccessToken();
    Core::Status logout();
    // A copy of the current access token; safe to call from any thread.
    Norvastile::Proto::Auth::AccessToken accessToken() const;

    Core::Status getUserAccounts(QVector<Norvastile::Proto::Auth::UserAccount> &accounts);
    Core::Status createUser(QString username, QString firstname, QString lastname,
                            Norvastile::Proto::Auth::UserRole role);
    Core::Status updateUserName(QString username, QString firstname, QString lastname);
    Core::Status updateUserRole(QString username, Norvastile::Proto::Auth::UserRole role);
    Core::Status deleteUser(QString username);
    Core::Status changePassword(QString username, QString currentPassword, QString newPassword,
                                QString confirmPassword);
    Core::Status resetPassword(QString username, QString newPassword, QString confirmPassword);

    void attach(ClientChannel *channel) override;

signals:
    void loginRequired();
    void userCreated(Veltrane::Norvastile::Proto::Auth::UserAccount account);
    void userUpdated(Veltrane::Norvastile::Proto::Auth::UserAccount account);
    void userDeleted(Veltrane::Norvastile::Proto::Auth::UserAccount account);
    // A refresh the controller refused ends the log-in. Emitted while the
    // access token is still held (and the controller may still take it) but
    // no longer in force (ClientChannel::mayCommand is false),
    // before the tokens are cleared and loginRequired follows: the last
    // moment to undo what was changed on the controller. The calls its
    // handlers make share Grpc::WayOutDeadline.
    void aboutToLoseLogin();

public slots:
    void checkAccessToken();

private:
    void onEvent(const Norvastile::Proto::Auth::Event &event);
    void setAccessToken(const Norvastile::Proto::Auth::AccessToken &token);
    std::shared_ptr<Grpc::AccessTokenHolder> tokenHolder() const;
    // Runs f now on the service's thread, or queues it there.
    void onOwnThread(std::function<void()> f);
    void startRefreshTimer(quint64 session);
    void stopRefreshTimer();

    QScopedPointer<AuthClientServicePrivate> d_ptr;
};

} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Norvastile::Proto::Auth::UserAccount)
