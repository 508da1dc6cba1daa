#pragma once

#include "core/status.h"
#include "rpc/controllervalue.h"

#include "common.pb.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>
#include <grpcpp/support/sync_stream.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

class QFile;

namespace Veltrane {
namespace Grpc {

// Maps the transport outcome of a call onto its result: PERMISSION_DENIED
// gives ErrorPermissionDenied, any other failure ErrorGrpc with the transport's
// message; OK leaves the result unchanged. The transport's own code and text
// go to this thread's CallOutcome, if one is open.
void toCoreStatus(grpc::Status status, Core::Status &result);

// What the answer to a command says became of it.
enum class Answer {
    Taken,
    // No answer (UNAVAILABLE, DEADLINE_EXCEEDED, CANCELLED, or no channel):
    // it may have been taken or not.
    NotAnswered,
    // Refused for want of the access token: UNAUTHENTICATED, or a
    // permission refusal whose text tells of the token.
    TokenRefused,
    // A permission refusal (PERMISSION_DENIED, or ErrorPermissionDenied in
    // the reply) that does not say why: the token or the user's role.
    Denied,
    // Any other refusal, by the transport or in the reply.
    Refused,
};

// The transport outcome of the blocking calls this thread makes while the
// scope lives: what ErrorGrpc and ErrorPermissionDenied fold together, kept
// for a caller that must tell a call not answered from one refused. Each
// call overwrites it; scopes nest, the innermost records.
class CallOutcome
{
public:
    CallOutcome();
    ~CallOutcome();
    CallOutcome(const CallOutcome &) = delete;
    CallOutcome &operator=(const CallOutcome &) = delete;

    // The last call's transport code and text; OK before any.
    grpc::StatusCode code() const { return m_code; }
    const std::string &message() const { return m_message; }
    // What the last call's result (as its operation returned it) means.
    Answer answer(const Core::Status &result) const;

    // For the call pattern: the transport outcome of a call just made.
    static void record(grpc::StatusCode code, const std::string &message);

private:
    CallOutcome *m_outer;
    grpc::StatusCode m_code = grpc::StatusCode::OK;
    std::string m_message;
};

// A deadline for the blocking calls of the client services that this thread
// makes while the scope lives (ClientService::ActiveCall puts it on each
// call): the commands sent on the way out of a session, which a link that is
// dead but not yet seen as down must not hold. A call past it ends as
// ErrorGrpc, as one the controller never answered. Scopes nest; the earliest
// deadline holds.
class CallDeadline
{
public:
    explicit CallDeadline(std::chrono::milliseconds within);
    ~CallDeadline();
    CallDeadline(const CallDeadline &) = delete;
    CallDeadline &operator=(const CallDeadline &) = delete;

    // The deadline in force on this thread, if any, set on context.
    static void apply(grpc::ClientContext &context);

private:
    std::optional<std::chrono::system_clock::time_point> m_outer;
};

// What the commands sent on the way out of a session (the stops of what the
// client drives, the clean-ups) get, all of them together.
constexpr std::chrono::milliseconds WayOutDeadline{2000};

// Who the controller at the other end of a finished call proved to be: a
// SHA-256 digest (hex) of the TLS certificate it presented, whatever address
// reached it; empty without one.
QByteArray peerIdentity(const grpc::ClientContext &context);

// How an operation takes the StatusReply its reply carries.
enum class ReplyStatus {
    CodeAndDescription, // code and the controller's text
    CodeOnly,           // code; the message stays empty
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

// The result of calling an operation while no channel is set: not
// answered, as far as CallOutcome tells.
inline Core::Status notConnected()
{
    CallOutcome::record(grpc::StatusCode::UNAVAILABLE, "no channel");
    return Core::Status(ErrorUnknown, QString());
}

} // namespace detail

// One blocking unary call: the stub's call on this thread in `context` (a
// fresh one, with nothing set), the reply's status taken as `form` says, then
// the transport mapping. `onReply` writes the out-values and runs only when
// the transport succeeded, on the reply as ControllerValue::check left it.
// Without a stub (no channel) the result is ErrorUnknown with no message.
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
        result = static_cast<int>(replyStatus->code());
        if (form == ReplyStatus::CodeAndDescription)
            result = QString::fromStdString(replyStatus->description());
    }
    toCoreStatus(transport, result);
    if (transport.ok()) {
        ControllerValue::check(reply);
        onReply(static_cast<const Reply &>(reply));
    }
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
// soon as it is read and checked (ControllerValue::check), so what came
// before a failure is kept. A message whose
// StatusReply carries a code other than 0 is a refusal: it is not listed, nor
// is anything after it, and the result takes its code and description. The
// stream is still read to its end: finishing a call with messages pending
// could wait for ever on a controller that keeps writing.
template <class Stub, class Request, class Reply, class OnMessage>
Core::Status listCall(grpc::ClientContext &context, const std::shared_ptr<Stub> &stub,
                      std::unique_ptr<grpc::ClientReader<Reply>> (Stub::*method)(
                          grpc::ClientContext *, const Request &),
                      const Request &request, OnMessage &&onMessage)
{
    if (!stub)
        return detail::notConnected();

    Core::Status result(Success, QString());
    bool refused = false;
    std::unique_ptr<grpc::ClientReader<Reply>> reader = ((*stub).*method)(&context, request);
    Reply message;
    while (reader->Read(&message)) {
        if (refused)
            continue;
        const StatusReply *replyStatus = detail::statusOf(static_cast<const Reply &>(message));
        if (replyStatus && replyStatus->code() != Success) {
            refused = true;
            result = static_cast<int>(replyStatus->code());
            result = QString::fromStdString(replyStatus->description());
            continue;
        }
        ControllerValue::check(message);
        onMessage(static_cast<const Reply &>(message));
    }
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

// Lets another thread end a blocking call: cancel() cancels the call
// attached at that moment and every call attached later. Shared between the
// caller and whoever may cancel.
class CallCancel
{
public:
    void cancel();
    bool isCancelled() const;

    // Attaches context to cancel (when there is one) while it lives.
    class Scope
    {
    public:
        Scope(std::shared_ptr<CallCancel> cancel, grpc::ClientContext &context);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<CallCancel> m_cancel;
    };

private:
    mutable std::mutex m_mutex;
    grpc::ClientContext *m_context = nullptr;
    bool m_cancelled = false;
};

// number / total as a whole percentage, truncated, 0 to 100; 0 without a
// positive total.
int downloadPercent(qint64 number, qint64 total);

// Where a streamed download goes: the local file, written chunk by chunk,
// and the progress after each chunk. A chunk coded 0 or Running (14) carries
// data; any other code ends the download with that code and the chunk's text.
class DownloadSink
{
public:
    DownloadSink(const QString &path, std::function<void(int)> progress);
    ~DownloadSink();
    DownloadSink(const DownloadSink &) = delete;
    DownloadSink &operator=(const DownloadSink &) = delete;

    // Creates or empties the file; false (result(): code 1, no text) when it
    // cannot be opened.
    bool open();
    // One chunk; false when it ends the download (see result()).
    bool take(const StatusReply &status, qint64 number, qint64 total, const std::string &data);
    // The end of the stream: the file closed, the transport's outcome mapped.
    StatusReply finish(const grpc::Status &transport);
    const StatusReply &result() const { return m_result; }

private:
    void fail(int code, const QString &text);

    QString m_path;
    std::function<void(int)> m_progress;
    std::unique_ptr<QFile> m_file;
    StatusReply m_result;
};

// A blocking download of a server stream of chunks (each with `status`,
// `number`, `total` and `data`) into sink. Without a stub or a file the
// result is code 1 without a text and no call is made; a chunk that ends the
// download cancels the call.
template <class Stub, class Request, class Chunk>
StatusReply downloadCall(grpc::ClientContext &context, const std::shared_ptr<Stub> &stub,
                         std::unique_ptr<grpc::ClientReader<Chunk>> (Stub::*method)(
                             grpc::ClientContext *, const Request &),
                         const Request &request, DownloadSink &sink)
{
    if (!stub) {
        StatusReply notConnected;
        notConnected.set_code(ErrorUnknown);
        return notConnected;
    }
    if (!sink.open())
        return sink.result();
    std::unique_ptr<grpc::ClientReader<Chunk>> reader = ((*stub).*method)(&context, request);
    Chunk chunk;
    while (reader->Read(&chunk)) {
        if (!sink.take(chunk.status(), chunk.number(), chunk.total(), chunk.data())) {
            context.TryCancel();
            reader->Finish();
            return sink.result();
        }
    }
    return sink.finish(reader->Finish());
}

} // namespace Grpc
} // namespace Veltrane
