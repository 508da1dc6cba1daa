#pragma once

#include "rpc/asyncclientstream.h"
#include "rpc/callpattern.h"
#include "rpc/iclientservice.h"
#include "rpc/stubholder.h"
#include "service/service.h"

#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Veltrane {

class AppData;
class ClientServicePrivate;

// What every client service shares: the service-framework side (id, name,
// start and stop), the shared application data, the subscriptions that the
// client channel starts and stops, and the blocking calls in flight, which
// stop() cancels (the client's shutdown).
class ClientService : public QObject, public Common::Service, public IClientService
{
    Q_OBJECT

public:
    ~ClientService() override;

    QString id() const override;
    QString name() const override;
    QVector<QString> dependencies() const override;
    bool start() override;
    // Also cancels the service's blocking calls in flight; calls made after
    // it, until the next start(), are cancelled at once.
    bool stop() override;

    // Starts every declared subscription that has no live call (created now,
    // or left without one because no stub was set when it was started).
    void startStreams(grpc::CompletionQueue *queue) override;
    void stopStreams() override;

protected:
    ClientService(QString id, QString name, QSharedPointer<AppData> appData, QObject *parent);

    // The application data; null once it is being destroyed.
    QSharedPointer<AppData> appData() const;

    using StreamFactory =
        std::function<std::unique_ptr<Grpc::AsyncClientStreamBase>(grpc::CompletionQueue *)>;
    // Declares one subscription; startStreams creates and starts it.
    void addStreamFactory(StreamFactory factory);

    // Makes one blocking call of this service cancellable by stop() while the
    // guard lives, and gives it the deadline of the caller's CallDeadline, if
    // any: the one way a call gets a deadline. call() and readList() use it;
    // a service's own long calls (bidirectional streams, uploads) put their
    // context under one too, before the call starts.
    class ActiveCall
    {
    public:
        ActiveCall(const ClientService &service, grpc::ClientContext &context);
        ~ActiveCall();
        ActiveCall(const ActiveCall &) = delete;
        ActiveCall &operator=(const ActiveCall &) = delete;

    private:
        const ClientService &m_service;
        grpc::ClientContext &m_context;
    };

private:
    QScopedPointer<ClientServicePrivate> d_ptr;
    Q_DECLARE_PRIVATE(ClientService)
};

// The part of a client service that depends on its generated gRPC service.
template <class GrpcService>
class ClientServiceT : public ClientService
{
public:
    using Stub = typename GrpcService::Stub;

    void setChannel(std::shared_ptr<grpc::Channel> channel) override
    {
        m_stub.setChannel(channel);
    }

    // The stub of the channel now, for a call made later on another thread
    // that must reach this controller and no other (the service's calls that
    // take a stub): a channel set meanwhile is not used. Null while no
    // channel is set.
    std::shared_ptr<Stub> stubNow() const { return m_stub.get(); }

protected:
    using ClientService::ClientService;

    // A shared copy of the stub (null while no channel is set).
    std::shared_ptr<Stub> stub() const { return m_stub.get(); }

    // A subscription to a server-streaming RPC whose messages go to handler
    // on the completion-queue thread, one at a time. The handler must not
    // block on another thread (see AsyncClientStream).
    template <class Request, class Reply>
    void addStream(const QString &streamName,
                   std::unique_ptr<grpc::ClientAsyncReader<Reply>> (Stub::*startMethod)(
                       grpc::ClientContext *, const Request &, grpc::CompletionQueue *, void *),
                   std::function<void(const Reply &)> handler)
    {
        addStreamFactory([this, streamName, startMethod, handler](grpc::CompletionQueue *queue) {
            auto startCall = [this, startMethod](grpc::ClientContext *context,
                                                 const Request &request,
                                                 grpc::CompletionQueue *cq, void *tag) {
                const std::shared_ptr<Stub> current = stub();
                return current ? ((*current).*startMethod)(context, request, cq, tag)
                               : std::unique_ptr<grpc::ClientAsyncReader<Reply>>();
            };
            return std::unique_ptr<Grpc::AsyncClientStreamBase>(
                new Grpc::AsyncClientStream<Request, Reply>(queue, startCall, handler,
                                                            streamName));
        });
    }

    // A blocking unary call with the reply's status taken as `form` says.
    template <class Request, class Reply, class OnReply = Grpc::detail::NoOutValues>
    Core::Status call(grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                      const Request &request, Grpc::ReplyStatus form,
                      OnReply &&onReply = OnReply()) const
    {
        grpc::ClientContext context;
        const ActiveCall active(*this, context);
        return Grpc::unaryCall(context, stub(), method, request, form,
                               std::forward<OnReply>(onReply));
    }

    // A blocking list read; each message goes to onMessage in arrival order.
    template <class Request, class Reply, class OnMessage>
    Core::Status readList(std::unique_ptr<grpc::ClientReader<Reply>> (Stub::*method)(
                              grpc::ClientContext *, const Request &),
                          const Request &request, OnMessage &&onMessage) const
    {
        grpc::ClientContext context;
        const ActiveCall active(*this, context);
        return Grpc::listCall(context, stub(), method, request,
                              std::forward<OnMessage>(onMessage));
    }

private:
    Grpc::StubHolder<GrpcService> m_stub;
};

} // namespace Veltrane
