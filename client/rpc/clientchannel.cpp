/*
 * Turns the state of one gRPC channel into connection and session signals and drives the streams
 * of the services in the service manager. connectToHost builds the channel and hands it to the
 * services, a timer polls it through checkChannelStatus, and startAsyncStreams opens the streams
 * and with them a session. disconnectFromHost, or a lost link seen by the poll, stops the streams
 * before it ends the session. The channel's own fields are used without a lock, except the
 * controller identity, which has a mutex.
 */
#include "rpc/clientchannel.h"

#include "rpc/accesstokenholder.h"
#include "rpc/asyncclientthread.h"
#include "rpc/callpattern.h"
#include "rpc/clientauthenticator.h"
#include "rpc/iclientservice.h"
#include "service/service.h"
#include "service/servicemanager.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QDebug>
#include <QFile>
#include <QTimer>

#include <memory>
#include <mutex>

namespace Veltrane {

namespace {

// Who a session belongs to: the user and role of the access token.
struct SessionUser
{
    std::string name;
    int role = 0;

    // The role counts too: the same name with role 2 instead of 1 is another session user.
    bool operator==(const SessionUser &other) const { return name == other.name && role == other.role; }
    bool operator!=(const SessionUser &other) const { return !(*this == other); }
};

SessionUser userOf(const Grpc::AccessTokenHolder &holder)
{
    // One copy gives both fields, so a renewal in between cannot pair one token's name with
    // another's role.
    const Grpc::AccessTokenHolder::AccessToken token = holder.get();
    return {token.username(), int(token.role())};
}

} // namespace

class ClientChannelPrivate
{
public:
    bool connected = false;
    bool shutDown = false;
    bool disconnecting = false; // announcing a deliberate disconnect
    bool inSession = false;
    quint64 sessionNumber = 0;
    SessionUser sessionUser;
    QString target;
    mutable std::mutex identityMutex;
    QByteArray identity; // of the controller, from its last log-in
    QSharedPointer<Common::ServiceManager> serviceManager;
    QTimer timer;
    std::shared_ptr<grpc::Channel> channel;
    std::shared_ptr<grpc::ChannelCredentials> channelCredentials;
    std::shared_ptr<grpc::CallCredentials> callCredentials;
    std::shared_ptr<Grpc::AccessTokenHolder> accessToken =
        std::make_shared<Grpc::AccessTokenHolder>();
    std::function<qint64()> controllerClock;
    qint64 controllerClockLag = 0;
    Grpc::AsyncClientThread thread;
};

ClientChannel::ClientChannel(QSharedPointer<Common::ServiceManager> serviceManager,
                             QObject *parent)
    : QObject(parent), d_ptr(new ClientChannelPrivate)
{
    Q_D(ClientChannel);
    d->serviceManager = serviceManager;
    connect(&d->timer, &QTimer::timeout, this, &ClientChannel::checkChannelStatus);
    d->thread.start();
    createCredentials();
}

ClientChannel::~ClientChannel()
{
    // Whoever listens may be half destroyed by now.
    disconnect();
    shutdown();
}

bool ClientChannel::isConnected() const
{
    Q_D(const ClientChannel);
    return d->connected;
}

std::shared_ptr<Grpc::AccessTokenHolder> ClientChannel::accessTokenHolder() const
{
    Q_D(const ClientChannel);
    return d->accessToken;
}

void ClientChannel::setControllerClock(std::function<qint64()> clock, qint64 lagMs)
{
    Q_D(ClientChannel);
    d->controllerClock = std::move(clock);
    d->controllerClockLag = lagMs;
}

qint64 ClientChannel::controllerClockLag() const
{
    Q_D(const ClientChannel);
    return d->controllerClockLag;
}

qint64 ClientChannel::controllerTimeNow() const
{
    Q_D(const ClientChannel);
    return d->controllerClock ? d->controllerClock() : 0;
}

void ClientChannel::shutdown()
{
    Q_D(ClientChannel);
    if (d->shutDown)
        return;
    d->timer.stop();
    disconnectFromHost();
    // Streams started while not connected are still open or waiting to be
    // opened again: cancel them, or the thread would wait for them forever.
    forEachService([](IClientService *service) { service->stopStreams(); });
    d->channel.reset();
    forEachService([](IClientService *service) { service->setChannel(nullptr); });
    // Comes after the streams are cancelled, since their events arrive through this thread's
    // queue.
    d->thread.stop();
    d->shutDown = true;
}

bool ClientChannel::isShutDown() const
{
    Q_D(const ClientChannel);
    return d->shutDown;
}

bool ClientChannel::inSession() const
{
    Q_D(const ClientChannel);
    return d->inSession;
}

quint64 ClientChannel::sessionNumber() const
{
    Q_D(const ClientChannel);
    return d->sessionNumber;
}

bool ClientChannel::mayCommand() const
{
    Q_D(const ClientChannel);
    // With a session of op/1 and a holder already at op/2, the result is false until a session of
    // op/2 has started. A holder without a writer has no user to compare and passes that last
    // test.
    if (!d->connected || !d->inSession || !d->accessToken->inForce())
        return false;
    // Another user's token, taken before the streams restart for them.
    return !d->accessToken->hasWriter() || userOf(*d->accessToken) == d->sessionUser;
}

QString ClientChannel::sessionOwner() const
{
    Q_D(const ClientChannel);
    if (d->sessionNumber == 0)
        return QString();
    return QStringLiteral("%1/%2").arg(QString::fromStdString(d->sessionUser.name)).arg(d->sessionUser.role);
}

QString ClientChannel::target() const
{
    Q_D(const ClientChannel);
    return d->target;
}

QByteArray ClientChannel::controllerIdentity() const
{
    Q_D(const ClientChannel);
    std::lock_guard<std::mutex> lock(d->identityMutex);
    return d->identity;
}

QByteArray ClientChannel::controller() const
{
    const QByteArray identity = controllerIdentity();
    return identity.isEmpty() ? target().toUtf8() : identity;
}

void ClientChannel::setControllerIdentity(const QByteArray &identity)
{
    Q_D(ClientChannel);
    std::lock_guard<std::mutex> lock(d->identityMutex);
    d->identity = identity;
}

void ClientChannel::endSessionOfAnotherUser()
{
    Q_D(ClientChannel);
    if (d->inSession && userOf(*d->accessToken) != d->sessionUser)
        endSession();
}

void ClientChannel::endSession()
{
    Q_D(ClientChannel);
    // Both fields change before the signal, so handlers already find inSession() false and a new
    // number. This also runs when a link goes before its streams were started: the number still
    // moves and the signal is still sent.
    d->inSession = false;
    ++d->sessionNumber;
    emit sessionEnded();
}

void ClientChannel::connectToHost(QString uri)
{
    Q_D(ClientChannel);
    if (d->shutDown)
        return;
    if (d->connected)
        disconnectFromHost();

    grpc::ChannelArguments arguments;
    // By these settings a silent link is pinged after 1000 ms and given 5000 ms to answer, so a
    // dead one shows after about 6 s; the poll adds up to 1 s more.
    arguments.SetInt("grpc.keepalive_time_ms", 1000);
    arguments.SetInt("grpc.keepalive_timeout_ms", 5000);
    arguments.SetInt("grpc.max_reconnect_backoff_ms", 1000);

    const auto credentials =
        grpc::CompositeChannelCredentials(d->channelCredentials, d->callCredentials);
    d->channel = grpc::CreateCustomChannel(uri.toStdString(), credentials, arguments);
    d->target = uri;
    // The new address may lead to another controller, so controller() falls back to the address
    // until the next log-in.
    setControllerIdentity(QByteArray());

    const std::shared_ptr<grpc::Channel> channel = d->channel;
    forEachService([this, &channel](IClientService *service) {
        service->attach(this);
        service->setChannel(channel);
    });

    // A new gRPC channel is idle; passing true starts connecting now rather than at the first
    // call. The result arrives only through the poll, up to a second after the link is ready.
    d->channel->GetState(true);
    d->timer.start(1000);
}

void ClientChannel::disconnectFromHost()
{
    Q_D(ClientChannel);
    d->timer.stop();
    // What a handler of the announcement disconnects is this disconnect.
    if (d->disconnecting)
        return;
    if (!d->connected) {
        // Streams started without a link still made a session.
        if (d->inSession)
            endSession();
        return;
    }

    // The handlers run inside the emit and may call this method again; the flag makes that inner
    // call return and leaves the work to this one.
    d->disconnecting = true;
    {
        // A link that is dead but not yet seen as down must not hold the
        // way out.
        const Grpc::CallDeadline wayOut(Grpc::WayOutDeadline);
        emit aboutToDisconnect();
    }
    d->disconnecting = false;
    // Whoever lowered the flag while the handlers ran has also ended the session, and going on
    // would end it twice.
    if (!d->connected)
        return;
    forEachService([](IClientService *service) { service->stopStreams(); });
    emit onStreamsStopped();
    d->connected = false;
    endSession();
    emit onDisconnected();
    // Generated stubs hold the channel too, so it can close only once the services have dropped
    // theirs.
    d->channel.reset();
    forEachService([](IClientService *service) { service->setChannel(nullptr); });
}

void ClientChannel::startAsyncStreams()
{
    Q_D(ClientChannel);
    if (d->shutDown)
        return;
    endSessionOfAnotherUser();
    grpc::CompletionQueue *queue = d->thread.queue();
    forEachService([queue](IClientService *service) { service->startStreams(queue); });
    // A session that survived the check above belongs to the same user and goes on with its
    // number. For a new one the user and number are set before sessionStarted, which is emitted
    // once the services have been told to start their streams and before onStreamsStarted.
    if (!d->inSession) {
        d->inSession = true;
        ++d->sessionNumber;
        d->sessionUser = userOf(*d->accessToken);
        emit sessionStarted();
    }
    emit onStreamsStarted();
}

void ClientChannel::stopAsyncStreams()
{
    forEachService([](IClientService *service) { service->stopStreams(); });
    emit onStreamsStopped();
}

// In session 1 of op/1, a log-in as op/2 moves the number to 2 and emits sessionEnded, then the
// streams stop, and the start opens session 3 for op/2. A new log-in as op/1 only restarts the
// streams, and the number stays 1.
void ClientChannel::restartAsyncStreams()
{
    // Another user's log-in ends the session before its streams stop.
    endSessionOfAnotherUser();
    stopAsyncStreams();
    startAsyncStreams();
}

void ClientChannel::checkChannelStatus()
{
    Q_D(ClientChannel);
    if (!d->channel) {
        if (d->connected) {
            d->connected = false;
            endSession();
            emit onDisconnected();
        }
        return;
    }

    // Any state but READY counts as not connected, and passing true makes an idle channel connect
    // again. Signals follow changes only: ten READY polls in a row give one onConnected.
    const bool connected = d->channel->GetState(true) == GRPC_CHANNEL_READY;
    if (connected == d->connected)
        return;

    d->connected = connected;
    if (connected) {
        emit onConnected();
        return;
    }
    // The channel, the stubs and the timer stay, so when gRPC restores the link by itself a later
    // poll emits onConnected again.
    forEachService([](IClientService *service) { service->stopStreams(); });
    emit onStreamsStopped();
    endSession();
    emit onDisconnected();
}

void ClientChannel::forEachService(const std::function<void(IClientService *)> &function)
{
    Q_D(ClientChannel);
    if (!d->serviceManager)
        return;
    for (const QWeakPointer<Common::Service> &weak : d->serviceManager->getServices()) {
        // The strong reference keeps the service alive while the function works on it. Services
        // already gone, or without the IClientService interface, are skipped.
        const QSharedPointer<Common::Service> service = weak.toStrongRef();
        if (!service)
            continue;
        if (auto *client = dynamic_cast<IClientService *>(service.data()))
            function(client);
    }
}

void ClientChannel::createCredentials()
{
    Q_D(ClientChannel);
    // The plugin shares the token holder, so these credentials are made once and serve each
    // channel that connectToHost builds.
    d->callCredentials = grpc::MetadataCredentialsFromPlugin(
        std::unique_ptr<grpc::MetadataCredentialsPlugin>(new ClientAuthenticator(d->accessToken)));

    QByteArray rootCertificates;
    QFile file(QStringLiteral("ca.crt"));
    // The relative name is looked up in the working directory. A failed open is logged and leaves
    // the roots empty, and construction goes on.
    if (file.open(QIODevice::ReadOnly))
        rootCertificates = file.readAll();
    else
        qDebug() << "Failed to read CA cert";

    grpc::SslCredentialsOptions options;
    // Up to the first zero byte, as a C string would end.
    options.pem_root_certs = std::string(rootCertificates.constData(),
                                         qstrnlen(rootCertificates.constData(),
                                                  static_cast<uint>(rootCertificates.size())));
    d->channelCredentials = grpc::SslCredentials(options);
}

} // namespace Veltrane
