#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Veltrane {

namespace Common {
class ServiceManager;
}

namespace Grpc {
class AccessTokenHolder;
}

class IClientService;
class ClientChannelPrivate;

// The client's one connection to a controller: TLS channel with the access
// token as call credentials, a 1000 ms connectivity poll turned into signals,
// and the services' stream subscriptions on its completion-queue thread.
// GUI thread only. Its destructor emits nothing: the signals of an orderly
// end come from shutdown().
class ClientChannel : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(ClientChannel)

public:
    explicit ClientChannel(QSharedPointer<Common::ServiceManager> serviceManager,
                           QObject *parent = nullptr);
    ~ClientChannel() override;

    bool isConnected() const;

    // The access token that the call credentials send; the Auth client
    // service writes it.
    std::shared_ptr<Grpc::AccessTokenHolder> accessTokenHolder() const;

    // The controller's clock now, in ms since 1970 (0 while unknown), from
    // the function the channel's owner gives; 0 without one. It may lag the
    // controller's own clock by up to lagMs (what its statuses wait on the
    // way in): a decision taken by it near a token's end allows for that.
    void setControllerClock(std::function<qint64()> clock, qint64 lagMs = 0);
    qint64 controllerTimeNow() const;
    qint64 controllerClockLag() const;

    // The end of the channel, while the event loop still runs: disconnects
    // (with the signals, when connected), stops every subscription, drops the
    // services' stubs and ends the completion-queue thread. Afterwards
    // connectToHost and startAsyncStreams do nothing. Idempotent.
    void shutdown();
    bool isShutDown() const;

    // A session: what one user (in one role) does on one controller, from
    // the start of the streams after the log-in until the link is lost, the
    // channel is disconnected (also to connect elsewhere), or the streams
    // start for another user or role. The same user logging in again stays
    // in the session.
    bool inSession() const;
    // Changes at every start and end of a session: a question asked in one
    // compares it, once answered, before it acts.
    quint64 sessionNumber() const;
    // Who the session, or the last one, belongs to: its user and role
    // ("user/role"); empty before the first.
    QString sessionOwner() const;
    // Whether this client may command the controller now: within a session
    // whose log-in is in force (the session user's access token held, its
    // renewal not refused). The one test of it for windows, panels and the
    // input devices.
    bool mayCommand() const;
    // The "address:port" of the last connectToHost; empty before it.
    QString target() const;
    // Who the controller of this connection proved to be at its last
    // log-in (Grpc::peerIdentity): the same whatever address reached it.
    // Empty until a log-in on the connection; any thread.
    QByteArray controllerIdentity() const;
    void setControllerIdentity(const QByteArray &identity);
    // The controller of this connection, as what the client keeps for it is
    // tied to: its identity once proved, its address before.
    QByteArray controller() const;

signals:
    void onConnected();
    void onDisconnected();
    void onStreamsStarted();
    void onStreamsStopped();
    // A deliberate disconnect (Exit, Change Server, power suspend, a
    // cancelled log-in, another controller) is about to happen: the link is
    // still up, the last moment to undo what was changed on the controller.
    // The calls its handlers make share Grpc::WayOutDeadline. Not emitted
    // when the link was lost.
    void aboutToDisconnect();
    // Before the streams start for a new session.
    void sessionStarted();
    // Whatever belongs to the session that ended must no longer act: windows
    // that would send close unanswered. When the link goes (lost or
    // disconnected), after the streams stopped and the connected flag fell,
    // before onDisconnected; when another user logs in, before the streams
    // restart.
    void sessionEnded();

public slots:
    // uri is "address:port".
    void connectToHost(QString uri);
    void disconnectFromHost();
    void startAsyncStreams();
    void stopAsyncStreams();
    void restartAsyncStreams();

private slots:
    void checkChannelStatus();

private:
    void forEachService(const std::function<void(IClientService *)> &function);
    void createCredentials();
    // Ends the session when it is another user's (or role's) than the one
    // logged in now.
    void endSessionOfAnotherUser();
    void endSession();

    QScopedPointer<ClientChannelPrivate> d_ptr;
};

} // namespace Veltrane
