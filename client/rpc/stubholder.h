#pragma once

#include <grpcpp/channel.h>

#include <memory>
#include <mutex>

namespace Veltrane {
namespace Grpc {

// Holds a service's generated stub. The GUI thread replaces or drops it while
// other threads may be calling through it: callers take a shared copy, so a
// call in flight keeps its stub (and channel) alive.
template <class GrpcService>
class StubHolder
{
public:
    using Stub = typename GrpcService::Stub;

    void setChannel(const std::shared_ptr<grpc::Channel> &channel)
    {
        std::shared_ptr<Stub> stub;
        if (channel)
            stub = std::shared_ptr<Stub>(GrpcService::NewStub(channel));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stub.swap(stub);
        // The old stub is released outside the lock.
    }

    std::shared_ptr<Stub> get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stub;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Stub> m_stub;
};

} // namespace Grpc
} // namespace Veltrane
