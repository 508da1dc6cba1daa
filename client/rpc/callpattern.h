#pragma once

#include "core/status.h"

#include "common.pb.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>
#include <grpcpp/support/sync_stream.h>

#include <QString>

#include <memory>
#include <type_traits>
#include <utility>

namespace Veltrane {
namespace Grpc {

// Maps the transport outcome of a call onto its result: PERMISSION_DENIED
// gives ErrorPermissionDenied, any other failure ErrorGrpc with the transport's
// message; OK leaves the result unchanged.
void toCoreStatus(grpc::Status status, Core::Status &result);

// How an operation takes the StatusReply its reply carries.
enum class ReplyStatus {
    CodeAndDescription, // code and the controller's text
    CodeOnly,           // code; the message stays empty
    Ignored,            // only the transport outcome counts
};

namespace detail {

template <class T, class = void>
struct HasStatusField : std::false_type
{
};
template <class T>
struct HasStatusField<T, std::void_t<decltype(std::declval<const T &>().status())>>
    : std::is_same<std::decay_t<decltype(std::declval<const T &>().status())>, StatusReply>
{
};

template <class Reply>
const StatusReply *statusOf(const Reply &reply)
{
    if constexpr (std::is_same<Reply, StatusReply>::value)
        return &reply;
    else if constexpr (HasStatusField<Reply>::value)
        return &reply.status();
    else
        return nullptr;
}

struct NoOutValues
{
    template <class Reply>
    void operator()(const Reply &) const
    {
    }
};

// The result of calling an operation while no channel is set.
inline Core::Status notConnected()
{
    return Core::Status(ErrorUnknown, QString());
}

} // namespace detail

// One blocking unary call: the stub's call on this thread in `context` (a
// fresh one, with nothing set), the reply's status taken as `form` says, then
// the transport mapping. `onReply` writes the out-values and runs only when
// the transport succeeded. Without a stub (no channel) the result is
// ErrorUnknown with no message.
template <class Stub, class Request, class Reply, class OnReply = detail::NoOutValues>
Core::Status unaryCall(grpc::ClientContext &context, const std::shared_ptr<Stub> &stub,
                       grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                       const Request &request, ReplyStatus form, OnReply &&onReply = OnReply())
{
    if (!stub)
        return detail::notConnected();

    Core::Status result(Success, QString());
    Reply reply;
    const grpc::Status transport = ((*stub).*method)(&context, request, &reply);

    if (const StatusReply *replyStatus = detail::statusOf(reply)) {
        if (form != ReplyStatus::Ignored)
            result = static_cast<int>(replyStatus->code());
        if (form == ReplyStatus::CodeAndDescription)
            result = QString::fromStdString(replyStatus->description());
    }
    toCoreStatus(transport, result);
    if (transport.ok())
        onReply(static_cast<const Reply &>(reply));
    return result;
}

// The same in a context of its own.
template <class Stub, class Request, class Reply, class OnReply = detail::NoOutValues>
Core::Status unaryCall(const std::shared_ptr<Stub> &stub,
                       grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                       const Request &request, ReplyStatus form, OnReply &&onReply = OnReply())
{
    grpc::ClientContext context;
    return unaryCall(context, stub, method, request, form, std::forward<OnReply>(onReply));
}

// A blocking read of a server-stream list: each message goes to onMessage as
// soon as it is read (so what came before a failure is kept); no StatusReply.
template <class Stub, class Request, class Reply, class OnMessage>
Core::Status listCall(grpc::ClientContext &context, const std::shared_ptr<Stub> &stub,
                      std::unique_ptr<grpc::ClientReader<Reply>> (Stub::*method)(
                          grpc::ClientContext *, const Request &),
                      const Request &request, OnMessage &&onMessage)
{
    if (!stub)
        return detail::notConnected();

    Core::Status result(Success, QString());
    std::unique_ptr<grpc::ClientReader<Reply>> reader = ((*stub).*method)(&context, request);
    Reply message;
    while (reader->Read(&message))
        onMessage(static_cast<const Reply &>(message));
    toCoreStatus(reader->Finish(), result);
    return result;
}

// The same in a context of its own.
template <class Stub, class Request, class Reply, class OnMessage>
Core::Status listCall(const std::shared_ptr<Stub> &stub,
                      std::unique_ptr<grpc::ClientReader<Reply>> (Stub::*method)(
                          grpc::ClientContext *, const Request &),
                      const Request &request, OnMessage &&onMessage)
{
    grpc::ClientContext context;
    return listCall(context, stub, method, request, std::forward<OnMessage>(onMessage));
}

} // namespace Grpc
} // namespace Veltrane
