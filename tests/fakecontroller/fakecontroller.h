#pragma once

// FakeController: a real gRPC server inside the test process that stands in for
// the controller. It listens on 127.0.0.1 only, answers any method path, and
// records every call. Typical use:
//
//   using namespace Veltrane::Test;
//   const std::string login = "/Veltrane.Norvastile.Proto.Auth.GrpcService/Login";
//
//   FakeController fake;                          // TLS with TestPki::trusted()
//   ASSERT_TRUE(fake.start());                    // ephemeral port, see address()
//   TestPki::trusted().writeCaCert("ca.crt");     // what the client trusts
//
//   LoginReply reply;                             // script Login to answer reply
//   reply.mutable_status()->set_code(Veltrane::Success);
//   fake.reply(login, reply);
//
//   ... the client connects to fake.address() and logs in ...
//
//   ASSERT_EQ(fake.callCount(login), 1);          // assert the recorded request
//   EXPECT_EQ(fake.lastRequest<LoginRequest>(login).username(), "bob");
//   EXPECT_FALSE(fake.lastCall(login)->metadataValue("accesstoken"));
//
// Scripts (one per method path; setting one replaces the path's earlier
// script; a call follows the script its path had when the call arrived):
//   reply          unary answer
//   onUnary        unary answer computed from the request
//   fail           error status (PERMISSION_DENIED, UNAVAILABLE, ...)
//   stream         after the client's request(s) and half-close: messages, then
//                  an end status (server streams, and client streams such as an
//                  upload that half-closes)
//   streamOnOpen   at once, without waiting for the client: messages, then an
//                  end status (a bidi call whose client writes nothing)
//   onEachRequest  one answer per client message, computed from it; the script
//                  ends the call when it returns a status (chunked bidi upload).
//                  Such a call is open from its arrival: push() and
//                  endStreams() reach it too (a client that never half-closes)
//   eventStream    the call stays open: push() messages to it, endStreams()
//   eventStreamOnOpen  the same, open at once, without waiting for the client's
//                  half-close (a bidi call whose client writes nothing and
//                  keeps its side open); client messages are recorded
// A path without a script answers UNIMPLEMENTED at once. hold() puts a path's
// script aside: its calls are taken in (the call hook runs) and left
// unanswered, as by a controller that stops answering without closing the
// link, until the client gives up on them, endStreams() or stop().
//
// Connection loss: stop() shuts the server down with a short grace period and
// then cancels whatever is still open, so every connection drops; start()
// listens again on the same port, and a client reconnects as it would to a
// controller that went away and came back. SO_REUSEPORT is off: a port in use
// (by another fake too) makes start() fail rather than share connections.
//
// Keepalive: the client sends keepalive pings every 1000 ms (gRPC's least
// interval) while it has calls open, such as its event streams. gRPC's default
// server policy takes pings less than 5 minutes apart, or any ping without a
// call in flight, as strikes and after two answers GOAWAY ("too_many_pings"),
// which drops the connection and every open stream. This server (and a real
// controller) must therefore allow them, even without calls in flight:
//   GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS               1
//   GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS 100
//   GRPC_ARG_HTTP2_MAX_PING_STRIKES                       0 (never strike out)
//
// Threads: every method may be called from any thread. The call hook and the
// callbacks of onUnary/onEachRequest run on gRPC's threads, outside the fake's
// lock: they may call back into the fake, but not stop() it.
//
// Plain C++17 + gRPC + protobuf + OpenSSL, no Qt.

#include "testpki.h"

#include <grpcpp/support/status.h>

#include <google/protobuf/message_lite.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace grpc {
class Server;
}

namespace Veltrane {
namespace Test {

// One call as the fake saw it. A call is recorded once the client's request is
// in: at its half-close, at its first message for onEachRequest, at once for
// streamOnOpen, eventStreamOnOpen and unscripted paths, or when it ends before
// that. Messages and the half-close that come later still show in it.
struct RecordedCall
{
    std::string method;                              // "/Package.Service/Method"
    std::multimap<std::string, std::string> metadata; // client metadata
    std::vector<std::string> requests;               // serialized messages, in order
    std::vector<std::string> replies;                // the script's answers (not push()'s), in order
    bool halfClosed = false;                         // the client ended its side (so far)
    std::chrono::steady_clock::time_point recordedAt; // when it was recorded
    std::uint64_t arrival = 0; // order of arrival: a call cancelled early is recorded late

    // Value of a client metadata entry, or nothing when the entry is absent.
    std::optional<std::string> metadataValue(const std::string &key) const;

    template<class T>
    T request(size_t index = 0) const
    {
        T message;
        if (index < requests.size())
            message.ParseFromString(requests[index]);
        return message;
    }
};

class FakeController
{
public:
    enum class Transport { Tls, Plaintext };

    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout DefaultTimeout = std::chrono::seconds(10);

    // Before the script acts on a call. A status other than OK ends the call
    // with that status in place of the script. It may sleep briefly to delay
    // the answer (stop() waits for it).
    using CallHook = std::function<grpc::Status(const RecordedCall &call)>;

    // Rewrites a reply of method (serialized) before it is sent: the answers
    // of every script, not what push() sends.
    using ReplyFilter = std::function<void(const std::string &method, std::string *reply)>;

    // TLS uses pki's server certificate; Plaintext ignores pki.
    explicit FakeController(Transport transport = Transport::Tls, const TestPki &pki = TestPki::trusted());
    ~FakeController(); // stop()s; open calls end, connected clients see UNAVAILABLE

    FakeController(const FakeController &) = delete;
    FakeController &operator=(const FakeController &) = delete;

    // Listens on 127.0.0.1:port. Port 0 takes the port of the previous start,
    // or a free one the first time. False when the port cannot be bound.
    bool start(int port = 0);
    // The same on another host, in gRPC's form ("127.0.0.1", "[::1]", a name).
    // Tests stay on 127.0.0.1; this is for the runnable fake controller.
    bool start(const std::string &host, int port);
    void stop();
    bool isRunning() const;
    int port() const;            // 0 before the first successful start
    std::string address() const; // "<host>:<port>", "127.0.0.1:<port>" by default

    // --- scripts ----------------------------------------------------------
    void reply(const std::string &method, const google::protobuf::MessageLite &reply);

    // fn(const Request &, Reply *) -> grpc::Status; the reply is sent only
    // with OK. Gets an empty Request when the client sent none.
    template<class Request, class Reply, class Fn>
    void onUnary(const std::string &method, Fn fn);

    // After the request, as a unary call is refused. A bidi call whose client
    // neither writes nor half-closes is refused with streamOnOpen<Reply>(method, {}, status).
    void fail(const std::string &method, grpc::StatusCode code, const std::string &message = {});

    template<class Reply>
    void stream(const std::string &method, const std::vector<Reply> &replies,
                const grpc::Status &end = grpc::Status::OK);

    template<class Reply>
    void streamOnOpen(const std::string &method, const std::vector<Reply> &replies,
                      const grpc::Status &end = grpc::Status::OK);

    // fn(const Request &, std::vector<Reply> *replies) -> std::optional<grpc::Status>;
    // the replies are sent, then the call ends if a status came back. A client
    // half-close ends the call with OK.
    template<class Request, class Reply, class Fn>
    void onEachRequest(const std::string &method, Fn fn);

    void eventStream(const std::string &method);
    void eventStreamOnOpen(const std::string &method);

    // Calls of method that arrive from now on are held unanswered (open:
    // openStreams counts them), its script kept for when hold(method, false)
    // lets the later ones through again.
    void hold(const std::string &method, bool held = true);

    // --- event streams ----------------------------------------------------
    // Queue message on every open call of method; returns how many it reached.
    int push(const std::string &method, const google::protobuf::MessageLite &message);
    // End every open call of method (after what was pushed); returns how many.
    int endStreams(const std::string &method, const grpc::Status &status = grpc::Status::OK);
    // Calls of an event-stream path that are open: request in, not yet ended
    // by endStreams, the client or stop(); onEachRequest calls from arrival.
    int openStreams(const std::string &method) const;
    // Waits until exactly count calls of method are open (0: until they closed).
    bool waitForOpenStreams(const std::string &method, int count, Timeout timeout = DefaultTimeout) const;
    // Waits until the call of method recorded last is open and no other
    // call of method is: a client that opened it anew while the old one
    // closes gets what is pushed next on the new call.
    bool waitForNewestStreamOnly(const std::string &method, Timeout timeout = DefaultTimeout) const;

    // --- recording --------------------------------------------------------
    void setCallHook(CallHook hook);
    void setReplyFilter(ReplyFilter filter);

    std::vector<RecordedCall> calls() const; // in the order they were recorded
    std::vector<RecordedCall> calls(const std::string &method) const;
    std::optional<RecordedCall> lastCall(const std::string &method) const;
    int callCount(const std::string &method) const;
    bool waitForCall(const std::string &method, int count = 1, Timeout timeout = DefaultTimeout) const;

    // The last request message of method (empty message when none).
    template<class T>
    T lastRequest(const std::string &method) const;
    // Every request message of every call of method, in order.
    template<class T>
    std::vector<T> requests(const std::string &method) const;

    // Forgets scripts, holds, the hook, the filter and the recordings. Open calls go on.
    void reset();

private:
    struct Script;
    class Call;
    class Service;
    using Messages = std::vector<std::string>;
    using UnaryFn = std::function<grpc::Status(const std::string &request, std::string *reply)>;
    using EachFn = std::function<std::optional<grpc::Status>(const std::string &request, Messages *replies)>;

    template<class Message>
    static Messages serialize(const std::vector<Message> &messages)
    {
        Messages bytes;
        for (const auto &message : messages)
            bytes.push_back(message.SerializeAsString());
        return bytes;
    }

    void setScript(const std::string &method, Script script);
    void setUnary(const std::string &method, UnaryFn fn);
    void setStream(const std::string &method, Messages replies, const grpc::Status &end, bool onOpen);
    void setEach(const std::string &method, EachFn fn);
    std::vector<std::string> requestBytes(const std::string &method) const;
    int openStreamsLocked(const std::string &method) const;
    bool newestStreamOnlyLocked(const std::string &method) const;
    int callCountLocked(const std::string &method) const;

    // For Call, under m_mutex.
    std::shared_ptr<const Script> scriptFor(const std::string &method) const;
    void recordLocked(std::shared_ptr<RecordedCall> call);
    void callEndedLocked(Call *call);

    const Transport m_transport;
    const TestPki &m_pki;

    std::mutex m_startStop; // start() and stop() one at a time
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    std::string m_host = "127.0.0.1";
    int m_port = 0;
    std::map<std::string, std::shared_ptr<const Script>> m_scripts;
    std::set<std::string> m_held;
    CallHook m_hook;
    ReplyFilter m_replyFilter;
    std::vector<std::shared_ptr<RecordedCall>> m_calls;
    std::vector<Call *> m_live; // every call whose OnDone has not run
    std::uint64_t m_arrivals = 0;
};

template<class Request, class Reply, class Fn>
void FakeController::onUnary(const std::string &method, Fn fn)
{
    setUnary(method, [fn](const std::string &requestBytes, std::string *replyBytes) {
        Request request;
        request.ParseFromString(requestBytes);
        Reply reply;
        const grpc::Status status = fn(static_cast<const Request &>(request), &reply);
        if (status.ok())
            *replyBytes = reply.SerializeAsString();
        return status;
    });
}

template<class Reply>
void FakeController::stream(const std::string &method, const std::vector<Reply> &replies, const grpc::Status &end)
{
    setStream(method, serialize(replies), end, false);
}

template<class Reply>
void FakeController::streamOnOpen(const std::string &method, const std::vector<Reply> &replies,
                                  const grpc::Status &end)
{
    setStream(method, serialize(replies), end, true);
}

template<class Request, class Reply, class Fn>
void FakeController::onEachRequest(const std::string &method, Fn fn)
{
    setEach(method, [fn](const std::string &requestBytes, Messages *replyBytes) {
        Request request;
        request.ParseFromString(requestBytes);
        std::vector<Reply> replies;
        const std::optional<grpc::Status> end = fn(static_cast<const Request &>(request), &replies);
        *replyBytes = serialize(replies);
        return end;
    });
}

template<class T>
T FakeController::lastRequest(const std::string &method) const
{
    const std::vector<std::string> bytes = requestBytes(method);
    T message;
    if (!bytes.empty())
        message.ParseFromString(bytes.back());
    return message;
}

template<class T>
std::vector<T> FakeController::requests(const std::string &method) const
{
    std::vector<T> messages;
    for (const std::string &bytes : requestBytes(method)) {
        messages.emplace_back();
        messages.back().ParseFromString(bytes);
    }
    return messages;
}

} // namespace Test
} // namespace Veltrane
