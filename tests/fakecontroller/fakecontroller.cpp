/*
 * Runs a gRPC server that takes any method path through one generic callback service and answers
 * from scripts. Service makes a Call per incoming call; the Call picks its script on arrival,
 * collects the requests in a RecordedCall, runs the hook and queues its answers, which
 * pumpLocked() writes one by one before it finishes the call. Test threads and gRPC threads share
 * the scripts, the recordings and the list of live calls under m_mutex, which the methods named
 * ...Locked expect to be held. A newly recorded call or a stream that opens or closes notifies
 * m_changed, on which the waitFor methods sleep.
 */
#include "fakecontroller.h"

#include <grpc/grpc.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>

#include <algorithm>
#include <deque>

namespace Veltrane {
namespace Test {

namespace {

// Time the calls in flight get to finish when the server stops; after it
// everything still open is cancelled.
constexpr std::chrono::milliseconds StopGrace(100);

// gRPC may hold a message in several slices, which are joined in order: slices of 5 and 3 bytes
// give one string of 8. A buffer that cannot be dumped gives an empty string.
std::string toBytes(const grpc::ByteBuffer &buffer)
{
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (buffer.Dump(&slices).ok()) {
        for (const grpc::Slice &slice : slices)
            bytes.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
    }
    return bytes;
}

grpc::ByteBuffer toBuffer(const std::string &bytes)
{
    // The slice copies bytes, so a queued buffer does not depend on the caller's string.
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

} // namespace

// An entry with an empty value comes back as an empty string, unlike an absent one. Of several
// entries with the same key, one is returned.
std::optional<std::string> RecordedCall::metadataValue(const std::string &key) const
{
    const auto it = metadata.find(key);
    if (it == metadata.end())
        return std::nullopt;
    return it->second;
}

// What to do with a call. The defaults mean: wait for the half-close, send no message, end with
// OK; the setters change just the fields they need. Once stored a script is const, so a Call reads
// it without the lock.
struct FakeController::Script
{
    enum class Kind {
        Answer, // after the half-close: replies (or unary's) and end
        OnOpen, // at once: replies and end
        Each,   // per client message: each's replies, maybe an end
        Event,  // stays open for push and endStreams
        EventOnOpen, // the same, open at once
    };

    Kind kind = Kind::Answer;
    Messages replies;
    grpc::Status end;
    UnaryFn unary;
    EachFn each;
};

// One call, from arrival to OnDone. Its state is guarded by the fake's mutex.
// gRPC never runs a reaction inline in Start*/Finish, so those are called with
// the mutex held; OnDone, which deletes the call, takes the mutex first and so
// cannot run while another thread is working on the call under it.
class FakeController::Call final : public grpc::ServerGenericBidiReactor
{
public:
    Call(FakeController *fake, grpc::GenericCallbackServerContext *context)
        : m_fake(fake), m_context(context), m_record(std::make_shared<RecordedCall>())
    {
        m_record->method = context->method();
        // The context's metadata are views that end with the call, while the record stays in
        // m_calls, so keys and values are copied.
        for (const auto &[key, value] : context->client_metadata())
            m_record->metadata.emplace(std::string(key.data(), key.size()), std::string(value.data(), value.size()));

        bool beginNow = false;
        {
            std::lock_guard<std::mutex> lock(m_fake->m_mutex);
            m_record->arrival = ++m_fake->m_arrivals;
            m_fake->m_live.push_back(this);
            m_script = m_fake->scriptFor(m_record->method);
            beginNow = !m_script || m_script->kind == Script::Kind::OnOpen
                || m_script->kind == Script::Kind::EventOnOpen;
            // An unscripted call starts no read, and so OnReadDone() may use m_script without a
            // null check. gRPC holds back operations started before CreateReactor() has returned
            // the reactor, so no reaction runs during this constructor.
            if (m_script)
                readLocked();
            // An upload in chunks is open from the start: push() adds to its
            // answers and endStreams() ends it, say when the client falls quiet.
            if (m_script && m_script->kind == Script::Kind::Each)
                setOpenLocked(true);
        }
        // Outside the lock above, because begin() takes the same non-recursive mutex and runs the
        // hook.
        if (beginNow && begin()) {
            std::lock_guard<std::mutex> lock(m_fake->m_mutex);
            if (!m_script)
                endLocked(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, ""));
            else if (m_script->kind == Script::Kind::EventOnOpen)
                setOpenLocked(!m_broken && !m_end);
            else
                answerLocked(m_script->replies, m_script->end);
        }
    }

    bool isOpenStream(const std::string &method) const { return m_open && m_record->method == method; }
    const RecordedCall *record() const { return m_record.get(); }

    void pushLocked(const std::string &bytes)
    {
        m_out.push_back(toBuffer(bytes));
        pumpLocked();
    }

    // The first status wins; a later one is ignored. The stream stops counting as open at once,
    // but what is already queued still goes out. With A being written and B waiting, OnWriteDone()
    // for A starts B, and OnWriteDone() for B finds the queue empty and finishes with m_end.
    void endLocked(const grpc::Status &status)
    {
        if (!m_end)
            m_end = status;
        setOpenLocked(false);
        pumpLocked();
    }

    // A failed read means that no more messages come: the client half-closed, the call was
    // cancelled, or it was finished here. The state is updated under the lock, but the script acts
    // after the lock is released, because answer(), each() and begin() take it themselves and run
    // the test's callbacks.
    void OnReadDone(bool ok) override
    {
        std::string message;
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(m_fake->m_mutex);
            if (ok) {
                message = toBytes(m_in);
                m_in.Clear();
                m_record->requests.push_back(message);
            } else if (m_context->IsCancelled()) {
                recordLocked();
                breakLocked();
                cancelled = true;
            } else if (!m_finished) {
                // (A read still pending when the call is finished fails too.)
                m_record->halfClosed = true;
            }
            // An Each call reads on in each(), after its callback has returned. Starting the read
            // here could bring the next message in on another thread while this one is still being
            // answered, and the answers could change order.
            if (ok && m_script->kind != Script::Kind::Each)
                readLocked();
        }
        if (cancelled)
            return;

        switch (m_script->kind) {
        case Script::Kind::Answer:
            if (!ok)
                answer();
            break;
        case Script::Kind::Event:
            if (!ok && begin()) {
                std::lock_guard<std::mutex> lock(m_fake->m_mutex);
                // The hook ran without the lock, so the client may have cancelled in the meantime.
                // Such a call must not be marked open, or push() would count it as reached.
                setOpenLocked(!m_broken && !m_end);
            }
            break;
        case Script::Kind::Each:
            // A read that failed because the call was already finished also gets here as a
            // half-close. The OK it would end with is dropped in answerLocked(), as m_end or
            // m_broken is set by then.
            each(ok ? &message : nullptr);
            break;
        case Script::Kind::OnOpen:
        // These acted in the constructor; their reads go on just to record messages and the
        // half-close.
        case Script::Kind::EventOnOpen:
            break;
        }
    }

    void OnWriteDone(bool ok) override
    {
        std::lock_guard<std::mutex> lock(m_fake->m_mutex);
        m_writing = false;
        // The buffer is released here and not earlier, because gRPC uses it until the write is
        // done.
        m_out.pop_front();
        if (!ok)
            breakLocked();
        else
            pumpLocked();
    }

    void OnCancel() override
    {
        std::lock_guard<std::mutex> lock(m_fake->m_mutex);
        // Recorded here too, so that a call cancelled before its script began still shows up in
        // calls().
        recordLocked();
        breakLocked();
    }

    void OnDone() override
    {
        {
            std::lock_guard<std::mutex> lock(m_fake->m_mutex);
            recordLocked();
            // Once the call is out of m_live, push() and endStreams() can no longer find it, which
            // makes the delete below possible. The lock belongs to the fake and is released before
            // the delete.
            m_fake->callEndedLocked(this);
        }
        delete this;
    }

private:
    // Records the call and runs the hook, once. False when the hook ended it.
    bool begin()
    {
        CallHook hook;
        RecordedCall snapshot;
        {
            std::lock_guard<std::mutex> lock(m_fake->m_mutex);
            // each() comes through here for every message: the first one runs the hook, later ones
            // just learn whether the call has been ended since, for example by endStreams().
            if (m_begun)
                return !m_end;
            m_begun = true;
            // Before the hook, so waitForCall() can return while a slow hook still delays the
            // answer.
            recordLocked();
            hook = m_fake->m_hook;
            // The hook works on a copy, because reactions on other threads may change the record
            // while it runs unlocked.
            if (hook)
                snapshot = *m_record;
        }
        const grpc::Status status = hook ? hook(snapshot) : grpc::Status::OK;
        if (status.ok())
            return true;
        std::lock_guard<std::mutex> lock(m_fake->m_mutex);
        endLocked(status);
        return false;
    }

    // Answers once the client has half-closed. A unary callback gets the first request, or empty
    // bytes if none came, and its reply is sent just with an OK status; otherwise the script's
    // fixed replies and end are used. Callback and filter run unlocked, so answerLocked() has to
    // check again whether the call still stands.
    void answer()
    {
        if (!begin())
            return;
        Messages replies = m_script->replies;
        grpc::Status end = m_script->end;
        if (m_script->unary) {
            std::string request;
            {
                std::lock_guard<std::mutex> lock(m_fake->m_mutex);
                if (!m_record->requests.empty())
                    request = m_record->requests.front();
            }
            std::string reply;
            end = m_script->unary(request, &reply);
            replies.clear();
            if (end.ok())
                replies.push_back(reply);
        }
        filter(&replies);
        std::lock_guard<std::mutex> lock(m_fake->m_mutex);
        answerLocked(replies, end);
    }

    // message is null at the half-close.
    void each(const std::string *message)
    {
        if (!begin())
            return;
        Messages replies;
        // Stays OK at the half-close, which then ends the call without a further message. With a
        // message the callback decides: a status ends the call after the replies, nullopt keeps it
        // open for the next read.
        std::optional<grpc::Status> end = grpc::Status::OK;
        if (message)
            end = m_script->each(*message, &replies);
        filter(&replies);
        std::lock_guard<std::mutex> lock(m_fake->m_mutex);
        if (end)
            answerLocked(replies, *end);
        else {
            for (const std::string &reply : replies) {
                m_record->replies.push_back(reply);
                pushLocked(reply);
            }
            readLocked();
        }
    }

    // Queues the replies and the end together under one lock, so no push() gets between them.
    // After an end or a break nothing is queued or recorded.
    void answerLocked(const Messages &replies, const grpc::Status &end)
    {
        if (m_end || m_broken)
            return;
        for (const std::string &reply : replies) {
            m_record->replies.push_back(reply);
            m_out.push_back(toBuffer(reply));
        }
        endLocked(end);
    }

    // Outside the lock.
    void filter(Messages *replies)
    {
        ReplyFilter filter;
        {
            std::lock_guard<std::mutex> lock(m_fake->m_mutex);
            // Copied under the lock and run without it, so the filter may call back into the fake,
            // and setReplyFilter() can replace it meanwhile.
            filter = m_fake->m_replyFilter;
        }
        if (filter) {
            for (std::string &reply : *replies)
                filter(m_record->method, &reply);
        }
    }

    void readLocked()
    {
        // After Finish no read may be started. There is one read at a time, since m_in is the only
        // buffer for it.
        if (!m_finished)
            StartRead(&m_in);
    }

    // Ends a call that can no longer be written to. It still has to be finished: gRPC runs
    // OnDone() only after Finish, and without it the call would stay in m_live and stop() would
    // keep waiting. If a write is in flight, pumpLocked() does nothing yet and OnWriteDone()
    // brings the call back to it.
    void breakLocked()
    {
        m_broken = true;
        setOpenLocked(false);
        pumpLocked();
    }

    // Once per call, even across reset().
    void recordLocked()
    {
        if (!m_recorded) {
            m_recorded = true;
            m_fake->recordLocked(m_record);
        }
    }

    void setOpenLocked(bool open)
    {
        if (m_open != open) {
            m_open = open;
            m_fake->m_changed.notify_all();
        }
    }

    // One write at a time; Finish only once no write is in flight, so a call
    // cannot be done (and deleted) while a write of it is being started.
    void pumpLocked()
    {
        if (m_finished || m_writing)
            return;
        // The order of the branches matters. A broken call drops its queue, which is possible
        // because no write is using the front; an intact one empties its queue before the end
        // status is sent.
        if (m_broken) {
            m_out.clear();
            // A status set before the break is kept; CANCELLED fills in when there was none.
            finishLocked(m_end.value_or(grpc::Status(grpc::StatusCode::CANCELLED, "")));
        } else if (!m_out.empty()) {
            m_writing = true;
            StartWrite(&m_out.front());
        } else if (m_end) {
            finishLocked(*m_end);
        }
    }

    void finishLocked(const grpc::Status &status)
    {
        // Set before Finish and tested in pumpLocked(), as gRPC allows one Finish per call.
        m_finished = true;
        setOpenLocked(false);
        Finish(status);
    }

    FakeController *const m_fake;
    grpc::GenericCallbackServerContext *const m_context;
    // Shared with m_calls once recorded: later messages show in the recording, which outlives this
    // Call.
    std::shared_ptr<RecordedCall> m_record;
    std::shared_ptr<const Script> m_script; // null: unscripted
    grpc::ByteBuffer m_in;
    // A deque, because push_back() leaves the address of the front element valid while gRPC is
    // writing from it.
    std::deque<grpc::ByteBuffer> m_out; // front is being written while m_writing
    std::optional<grpc::Status> m_end;  // end once m_out is written
    bool m_recorded = false;
    bool m_begun = false;
    bool m_writing = false;
    bool m_open = false;   // an event stream that push() reaches
    bool m_broken = false; // cancelled, or a write failed
    bool m_finished = false;
};

class FakeController::Service final : public grpc::CallbackGenericService
{
public:
    explicit Service(FakeController *fake) : m_fake(fake) {}

    grpc::ServerGenericBidiReactor *CreateReactor(grpc::GenericCallbackServerContext *context) override
    {
        // Owned by no one else: the Call deletes itself in OnDone().
        return new Call(m_fake, context);
    }

private:
    FakeController *const m_fake;
};

// Does not listen yet. pki is kept as a reference and read at each TLS start, so it has to outlive
// the fake.
FakeController::FakeController(Transport transport, const TestPki &pki) : m_transport(transport), m_pki(pki) {}

FakeController::~FakeController()
{
    stop();
}

bool FakeController::start(int port)
{
    return start("127.0.0.1", port);
}

bool FakeController::start(const std::string &host, int port)
{
    std::lock_guard<std::mutex> startStop(m_startStop);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Already running: succeeds without a change if the request fits the running server, so
        // port 0 on the same host is fine and another port is refused.
        if (m_server)
            return host == m_host && (port == 0 || port == m_port);
        // After a stop, port 0 means the port used before: a fake that got 40001 asks for 40001
        // again. Before the first start m_port is 0 too, and the system picks one.
        if (port == 0 && host == m_host)
            port = m_port;
    }

    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (m_transport == Transport::Tls) {
        grpc::SslServerCredentialsOptions options(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
        // The pair takes the private key first, then the certificate chain.
        options.pem_key_cert_pairs.push_back({m_pki.serverKeyPem(), m_pki.serverCertPem()});
        credentials = grpc::SslServerCredentials(options);
    } else {
        credentials = grpc::InsecureServerCredentials();
    }

    auto service = std::make_unique<Service>(this);
    int selectedPort = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort(host + ":" + std::to_string(port), credentials, &selectedPort);
    builder.RegisterCallbackGenericService(service.get());
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 100);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
    // A restart rebinds the port through SO_REUSEADDR, which gRPC always sets.
    // Without SO_REUSEPORT a second server on a port in use fails to start
    // instead of silently sharing the port's connections.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    // selectedPort is filled in by BuildAndStart() and stays 0 if the address could not be bound.
    if (!server || selectedPort == 0)
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    m_server = std::move(server);
    m_service = std::move(service);
    m_host = host;
    m_port = selectedPort;
    return true;
}

void FakeController::stop()
{
    std::lock_guard<std::mutex> startStop(m_startStop);
    std::unique_ptr<Service> service; // outlives the server
    std::unique_ptr<grpc::Server> server;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out so that Shutdown() and Wait() run without m_mutex, which the ending calls need
        // in OnCancel() and OnDone(). m_startStop stays held, so a start() on another thread waits
        // until the old server is gone. m_host and m_port are kept for that next start.
        server = std::move(m_server);
        service = std::move(m_service);
    }
    if (!server)
        return;
    // Returns once every call is done (OnDone has run for each).
    server->Shutdown(std::chrono::system_clock::now() + StopGrace);
    server->Wait();
}

bool FakeController::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_server != nullptr;
}

int FakeController::port() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_port;
}

std::string FakeController::address() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_host + ":" + std::to_string(m_port);
}

void FakeController::setScript(const std::string &method, Script script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Puts a new object in place instead of changing the old one; calls under way hold the old
    // script through their own pointer.
    m_scripts[method] = std::make_shared<const Script>(std::move(script));
}

void FakeController::reply(const std::string &method, const google::protobuf::MessageLite &reply)
{
    Script script;
    script.replies.push_back(reply.SerializeAsString());
    setScript(method, std::move(script));
}

void FakeController::setUnary(const std::string &method, UnaryFn fn)
{
    Script script;
    script.unary = std::move(fn);
    setScript(method, std::move(script));
}

void FakeController::fail(const std::string &method, grpc::StatusCode code, const std::string &message)
{
    Script script;
    // With no replies set, the client gets the status alone.
    script.end = grpc::Status(code, message);
    setScript(method, std::move(script));
}

void FakeController::setStream(const std::string &method, Messages replies, const grpc::Status &end, bool onOpen)
{
    Script script;
    script.kind = onOpen ? Script::Kind::OnOpen : Script::Kind::Answer;
    script.replies = std::move(replies);
    script.end = end;
    setScript(method, std::move(script));
}

void FakeController::setEach(const std::string &method, EachFn fn)
{
    Script script;
    script.kind = Script::Kind::Each;
    script.each = std::move(fn);
    setScript(method, std::move(script));
}

void FakeController::eventStream(const std::string &method)
{
    Script script;
    script.kind = Script::Kind::Event;
    setScript(method, std::move(script));
}

void FakeController::eventStreamOnOpen(const std::string &method)
{
    Script script;
    script.kind = Script::Kind::EventOnOpen;
    setScript(method, std::move(script));
}

int FakeController::push(const std::string &method, const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializeAsString();
    std::lock_guard<std::mutex> lock(m_mutex);
    int reached = 0;
    // StartWrite runs no reaction inline, and OnDone() needs the mutex held here, so m_live cannot
    // change during the loop. The result counts the calls on which the message was queued, not
    // deliveries.
    for (Call *call : m_live) {
        if (call->isOpenStream(method)) {
            call->pushLocked(bytes);
            ++reached;
        }
    }
    return reached;
}

int FakeController::endStreams(const std::string &method, const grpc::Status &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int ended = 0;
    for (Call *call : m_live) {
        if (call->isOpenStream(method)) {
            call->endLocked(status);
            ++ended;
        }
    }
    return ended;
}

int FakeController::openStreamsLocked(const std::string &method) const
{
    return static_cast<int>(
        std::count_if(m_live.begin(), m_live.end(), [&](const Call *call) { return call->isOpenStream(method); }));
}

int FakeController::openStreams(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return openStreamsLocked(method);
}

bool FakeController::waitForOpenStreams(const std::string &method, int count, Timeout timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested at once and after each notification, with the lock held. It asks for
    // the exact count, so a count that is passed quickly, such as 1 on the way to 2, may be
    // missed.
    return m_changed.wait_for(lock, timeout, [&] { return openStreamsLocked(method) == count; });
}

// True if the latest arrival is the one open call. With call 1 open and call 2 recorded and open
// it is false until call 1 closes; if call 2 has ended and call 1 is still open, it is false as
// well. Right after reset() no call is known, so it is false even with a stream open.
bool FakeController::newestStreamOnlyLocked(const std::string &method) const
{
    // The one that arrived last: a call cancelled before it began is
    // recorded only at its cancel, after newer ones.
    const RecordedCall *newest = nullptr;
    for (const std::shared_ptr<RecordedCall> &call : m_calls) {
        if (call->method == method && (!newest || call->arrival > newest->arrival))
            newest = call.get();
    }
    if (!newest || openStreamsLocked(method) != 1)
        return false;
    return std::any_of(m_live.begin(), m_live.end(), [&](const Call *call) {
        // Compares addresses: the Call and m_calls point to the same RecordedCall.
        return call->record() == newest && call->isOpenStream(method);
    });
}

bool FakeController::waitForNewestStreamOnly(const std::string &method, Timeout timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return newestStreamOnlyLocked(method); });
}

void FakeController::setReplyFilter(ReplyFilter filter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unlike a script, the filter and the hook are looked up when they are about to run, so a
    // change also reaches calls that have already arrived.
    m_replyFilter = std::move(filter);
}

void FakeController::setCallHook(CallHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<RecordedCall> FakeController::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedCall> result;
    for (const auto &call : m_calls)
        result.push_back(*call);
    return result;
}

std::vector<RecordedCall> FakeController::calls(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedCall> result;
    for (const auto &call : m_calls) {
        if (call->method == method)
            result.push_back(*call);
    }
    return result;
}

std::optional<RecordedCall> FakeController::lastCall(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Last by order of recording, which can differ from the order of arrival.
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if ((*it)->method == method)
            return **it;
    }
    return std::nullopt;
}

int FakeController::callCountLocked(const std::string &method) const
{
    return static_cast<int>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const auto &call) { return call->method == method; }));
}

int FakeController::callCount(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return callCountLocked(method);
}

bool FakeController::waitForCall(const std::string &method, int count, Timeout timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // At least count, so calls recorded before the wait began are included.
    return m_changed.wait_for(lock, timeout, [&] { return callCountLocked(method) >= count; });
}

std::vector<std::string> FakeController::requestBytes(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> bytes;
    for (const auto &call : m_calls) {
        if (call->method == method)
            bytes.insert(bytes.end(), call->requests.begin(), call->requests.end());
    }
    return bytes;
}

void FakeController::hold(const std::string &method, bool held)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (held)
        m_held.insert(method);
    else
        m_held.erase(method);
}

// Leaves m_live and m_arrivals alone: open calls keep their scripts, and arrival numbers go on
// rising, so old and new calls stay comparable. A call recorded earlier is not recorded again when
// it ends.
void FakeController::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.clear();
    m_held.clear();
    m_hook = nullptr;
    m_replyFilter = nullptr;
    m_calls.clear();
}

std::shared_ptr<const FakeController::Script> FakeController::scriptFor(const std::string &method) const
{
    // Tested before the scripts, so a held path without a script is also taken in instead of
    // answering UNIMPLEMENTED.
    if (m_held.count(method)) {
        // Taken in and never answered: an event stream nothing is pushed to.
        static const auto held = [] {
            Script script;
            script.kind = Script::Kind::Event;
            return std::make_shared<const Script>(std::move(script));
        }();
        return held;
    }
    const auto it = m_scripts.find(method);
    return it == m_scripts.end() ? nullptr : it->second;
}

void FakeController::recordLocked(std::shared_ptr<RecordedCall> call)
{
    call->recordedAt = std::chrono::steady_clock::now();
    m_calls.push_back(std::move(call));
    m_changed.notify_all();
}

void FakeController::callEndedLocked(Call *call)
{
    m_live.erase(std::remove(m_live.begin(), m_live.end(), call), m_live.end());
    m_changed.notify_all();
}

} // namespace Test
} // namespace Veltrane
