#pragma once

#include <memory>

namespace grpc {
class Channel;
class CompletionQueue;
} // namespace grpc

namespace Veltrane {

// The side of a client service that the client channel drives.
class ClientChannel;

class IClientService
{
public:
    virtual ~IClientService() {}

    // Builds the service's stub on the channel; a null channel drops it.
    virtual void setChannel(std::shared_ptr<grpc::Channel> channel) = 0;
    // Subscribes to the service's streams on the queue (once).
    virtual void startStreams(grpc::CompletionQueue *queue) = 0;
    // Cancels and drops the service's subscriptions.
    virtual void stopStreams() = 0;
    // The channel that drives the service, handed over before its stub is
    // built; a service that needs more of it than the stub keeps it.
    virtual void attach(ClientChannel *) {}
};

} // namespace Veltrane
