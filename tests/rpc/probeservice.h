#pragma once

#include "rpc/clientservice.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>

#include <future>
#include <mutex>

namespace Veltrane {
namespace Test {

// A client service that keeps the channel it is given, so that tests can
// make calls of any method name through the client channel's credentials.
class ProbeService : public ClientService
{
public:
    explicit ProbeService(QSharedPointer<AppData> appData)
        : ClientService(QStringLiteral("{00000000-0000-0000-0000-0000000000FF}"),
                        QStringLiteral("Probe Client Service"), appData, nullptr)
    {
    }

    void setChannel(std::shared_ptr<grpc::Channel> channel) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_channel = std::move(channel);
    }

    std::shared_ptr<grpc::Channel> channel() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_channel;
    }

    // A unary call with an empty request; blocks until it ends.
    grpc::Status callMethod(const std::string &method)
    {
        grpc::GenericStub stub(channel());
        grpc::ClientContext context;
        grpc::Slice empty(std::string{});
        grpc::ByteBuffer request(&empty, 1);
        grpc::ByteBuffer response;
        std::promise<grpc::Status> done;
        stub.UnaryCall(&context, method, grpc::StubOptions(), &request, &response,
                       [&done](grpc::Status status) { done.set_value(status); });
        return done.get_future().get();
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<grpc::Channel> m_channel;
};

} // namespace Test
} // namespace Veltrane
