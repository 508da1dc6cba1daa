/*
 * Keeps two lists for a client service: its stream subscriptions, which startStreams and
 * stopStreams walk, and the contexts of its blocking calls, which ActiveCall guards enter and
 * leave on the calling thread. The mutex covers only the calls and their cancelled flag; the
 * subscriptions have no lock, so starting, stopping and declaring them must not overlap.
 */
#include "rpc/clientservice.h"

#include <QWeakPointer>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Veltrane {

class ClientServicePrivate
{
public:
    struct Subscription
    {
        ClientService::StreamFactory factory;
        std::unique_ptr<Grpc::AsyncClientStreamBase> stream;
    };

    QString id;
    QString name;
    // Weak: AppData owns the service manager that owns this service.
    QWeakPointer<AppData> appData;
    std::vector<Subscription> subscriptions;

    // Blocking calls in flight, on any thread.
    std::mutex callsMutex;
    // Not owned: each pointer is valid only while its ActiveCall lives.
    std::vector<grpc::ClientContext *> calls;
    bool callsCancelled = false; // from stop() to start()
};

ClientService::ClientService(QString id, QString name, QSharedPointer<AppData> appData,
                             QObject *parent)
    : QObject(parent), d_ptr(new ClientServicePrivate)
{
    Q_D(ClientService);
    d->id = std::move(id);
    d->name = std::move(name);
    d->appData = appData;
    setRunning(false);
    setStartupType(Automatic);
}

ClientService::~ClientService()
{
    stopStreams();
}

QString ClientService::id() const
{
    Q_D(const ClientService);
    return d->id;
}

QString ClientService::name() const
{
    Q_D(const ClientService);
    return d->name;
}

QVector<QString> ClientService::dependencies() const
{
    return {};
}

bool ClientService::start()
{
    Q_D(ClientService);
    {
        std::lock_guard<std::mutex> lock(d->callsMutex);
        d->callsCancelled = false;
    }
    setRunning(true);
    return true;
}

bool ClientService::stop()
{
    Q_D(ClientService);
    {
        std::lock_guard<std::mutex> lock(d->callsMutex);
        d->callsCancelled = true;
        // The guard's destructor needs the same lock, so no context can go away during this loop.
        for (grpc::ClientContext *context : d->calls)
            context->TryCancel();
    }
    setRunning(false);
    return true;
}

void ClientService::startStreams(grpc::CompletionQueue *queue)
{
    Q_D(ClientService);
    if (!queue)
        return;
    for (ClientServicePrivate::Subscription &subscription : d->subscriptions) {
        // A stream is tied to the queue it was created with. stopStreams discards the stream but
        // keeps the factory, so the next start builds a new one on the queue given then.
        if (!subscription.stream)
            subscription.stream = subscription.factory(queue);
        if (!subscription.stream->isActive())
            subscription.stream->start();
    }
}

void ClientService::stopStreams()
{
    Q_D(ClientService);
    for (ClientServicePrivate::Subscription &subscription : d->subscriptions) {
        if (!subscription.stream)
            continue;
        subscription.stream->stop();
        subscription.stream.reset();
    }
}

QSharedPointer<AppData> ClientService::appData() const
{
    Q_D(const ClientService);
    return d->appData.toStrongRef();
}

void ClientService::addStreamFactory(StreamFactory factory)
{
    Q_D(ClientService);
    d->subscriptions.push_back({std::move(factory), nullptr});
}

ClientService::ActiveCall::ActiveCall(const ClientService &service, grpc::ClientContext &context)
    : m_service(service), m_context(context)
{
    Grpc::CallDeadline::apply(m_context);
    ClientServicePrivate *d = m_service.d_ptr.data();
    std::lock_guard<std::mutex> lock(d->callsMutex);
    d->calls.push_back(&m_context);
    // Entering the list and reading the flag under one lock leaves no gap: either stop() finds
    // this context in the list, or the flag is already set here. gRPC remembers a cancel made
    // before the call starts.
    if (d->callsCancelled)
        m_context.TryCancel();
}

ClientService::ActiveCall::~ActiveCall()
{
    ClientServicePrivate *d = m_service.d_ptr.data();
    std::lock_guard<std::mutex> lock(d->callsMutex);
    // The constructor put this context in the list, so the search finds it. The guard must be
    // declared after its context, so that it is destroyed first.
    d->calls.erase(std::find(d->calls.begin(), d->calls.end(), &m_context));
}

} // namespace Veltrane
