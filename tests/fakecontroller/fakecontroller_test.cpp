/*
 * Exercises a scriptable in-process gRPC server through a generic client, so calls are made by
 * path string and carry serialized messages instead of going through generated service stubs. A
 * test scripts a path on the fake, opens a TLS channel to its address, then makes a blocking unary
 * call or drives a streaming call step by step, and compares what the client saw with what the
 * fake recorded. Server-side state changes on its own schedule, so the tests wait for a call to be
 * recorded or a stream to be open before they push, end streams or stop the server.
 */
#include "fakecontroller.h"

#include "common.pb.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/channel_arguments.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;
using Veltrane::CoordHcs;
using Veltrane::StatusReply;
using Veltrane::Test::FakeController;
using Veltrane::Test::RecordedCall;
using Veltrane::Test::TestPki;

namespace {

// The paths follow gRPC's "/package.Service/Method" form, but neither client nor fake takes a call
// shape from them. The script a test installs decides how a path behaves, so the same path serves
// a client stream in one test and a pushed event stream in another.
const std::string GetPath = "/Veltrane.Norvastile.Proto.Probe.GrpcService/GetPosition";
const std::string EventsPath = "/Veltrane.Norvastile.Proto.Probe.GrpcService/GetEvents";
const std::string UploadPath = "/Veltrane.Norvastile.Proto.Probe.GrpcService/Upload";

// Bound of every client-side wait; a healthy run needs a tiny fraction of it.
constexpr auto Bound = 10s;

using Metadata = std::vector<std::pair<std::string, std::string>>;

// Polls condition until it holds or Bound passes.
template<class Condition>
bool waitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + Bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The az value doubles as a label throughout: tests give each message a different az so that a
// request or reply can be recognised and its order checked.
CoordHcs coord(double az, double el = 0)
{
    CoordHcs c;
    c.set_az(az);
    c.set_el(el);
    return c;
}

StatusReply statusReply(Veltrane::StatusCode code, const std::string &description)
{
    StatusReply r;
    r.set_code(code);
    r.set_description(description);
    return r;
}

// The slice takes its own copy of the bytes, so the buffer stays valid after the local string is
// gone and can be handed to an asynchronous write.
grpc::ByteBuffer toBuffer(const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializeAsString();
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

template<class T>
T fromBuffer(const grpc::ByteBuffer &buffer)
{
    std::vector<grpc::Slice> slices;
    std::string bytes;
    // A received message may be split over several slices, so they are joined in order before
    // parsing. If nothing is dumped, the string stays empty and the result is a message with
    // default values.
    if (buffer.Dump(&slices).ok()) {
        for (const grpc::Slice &slice : slices)
            bytes.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
    }
    T message;
    message.ParseFromString(bytes);
    return message;
}

// Builds a channel that accepts only servers whose certificate chains to the CA in trust; no
// client certificate is presented. The arguments are taken by value, so the backoff setting added
// here does not reach the caller's copy.
std::shared_ptr<grpc::Channel> tlsChannel(const std::string &address, const TestPki &trust = TestPki::trusted(),
                                          grpc::ChannelArguments args = {})
{
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = trust.caCertPem();
    // After a failed connection gRPC lengthens the pause before it tries again, by default up to
    // minutes. The cap of one second lets a client find a restarted server well within the 10 s
    // Bound.
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
    return grpc::CreateCustomChannel(address, grpc::SslCredentials(options), args);
}

// Makes one unary call and blocks until it ends, on a queue of its own so that no other call's
// events can mix in. The reply is written only when the status is OK; on an error it keeps its
// earlier contents, so a caller reusing one message must look at the status first.
grpc::Status unaryCall(grpc::GenericStub &stub, const std::string &method, const google::protobuf::MessageLite &request,
                       google::protobuf::MessageLite *reply, const Metadata &metadata = {})
{
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + Bound);
    for (const auto &[key, value] : metadata)
        context.AddMetadata(key, value);
    grpc::CompletionQueue queue;
    auto call = stub.PrepareUnaryCall(&context, method, toBuffer(request), &queue);
    call->StartCall();
    grpc::ByteBuffer replyBuffer;
    grpc::Status status;
    // Finish is the only operation that posts to this queue, so its tag needs no checking. Both
    // the reply buffer and the status are filled when that event arrives and may not be read
    // before.
    call->Finish(&replyBuffer, &status, &status);
    void *tag = nullptr;
    bool ok = false;
    queue.Next(&tag, &ok); // the deadline bounds it
    // gRPC requires a completion queue to be shut down and drained before it is destroyed, hence
    // the loop that discards whatever is left.
    queue.Shutdown();
    while (queue.Next(&tag, &ok)) {
    }
    if (status.ok()) {
        std::vector<grpc::Slice> slices;
        std::string bytes;
        replyBuffer.Dump(&slices);
        for (const grpc::Slice &slice : slices)
            bytes.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
        reply->ParseFromString(bytes);
    }
    return status;
}

// A streaming call driven one step at a time on its own queue; each step waits
// at most Bound. Destroying it cancels what is still open.
class TestCall
{
public:
    // Metadata has to be in the context before the call starts, as it goes out with the initial
    // headers. The constructor then waits for the start to complete, which keeps to one operation
    // in flight from the beginning.
    TestCall(grpc::GenericStub &stub, const std::string &method, const Metadata &metadata = {})
    {
        for (const auto &[key, value] : metadata)
            m_context.AddMetadata(key, value);
        m_stream = stub.PrepareCall(&m_context, method, &m_queue);
        m_stream->StartCall(this);
        step();
    }

    // Lets a test return early from a failed assertion with the call still open. Cancelling first
    // makes Finish complete promptly instead of waiting for a server that may never end the call,
    // and the queue is then drained as gRPC demands before destruction.
    ~TestCall()
    {
        if (!m_finished) {
            m_context.TryCancel();
            finish();
        }
        m_queue.Shutdown();
        void *tag = nullptr;
        bool ok = false;
        while (m_queue.Next(&tag, &ok)) {
        }
    }

    // Returns false when the message could not be sent, for instance because the call has already
    // ended. True means only that the client's side took the message, not that the server has
    // recorded it.
    bool write(const google::protobuf::MessageLite &message)
    {
        m_stream->Write(toBuffer(message), this);
        return step();
    }

    bool writesDone()
    {
        m_stream->WritesDone(this);
        return step();
    }

    // A request and the half-close, as a server-streaming call sends them.
    bool request(const google::protobuf::MessageLite &message) { return write(message) && writesDone(); }

    // Returns the next message, or nothing once no further one comes, be it a normal end, an
    // error, a cancellation or a timeout. Only finish() tells these apart. The buffer is a local
    // that gRPC fills asynchronously, which is sound because step() does not return while the read
    // is pending.
    template<class T>
    std::optional<T> read()
    {
        grpc::ByteBuffer buffer;
        m_stream->Read(&buffer, this);
        if (!step())
            return std::nullopt;
        return fromBuffer<T>(buffer);
    }

    // Collects the final status; a call may be finished only once, and m_finished keeps the
    // destructor from doing it again. Tests read until nothing comes before calling this, since a
    // server's end status follows its last message.
    grpc::Status finish()
    {
        grpc::Status status;
        m_stream->Finish(&status, this);
        step();
        m_finished = true;
        return status;
    }

    // Only asks for cancellation and does not wait for it. The call still has to be finished, by
    // the test or by the destructor, and the server learns of it some time later.
    void cancel() { m_context.TryCancel(); }

private:
    // Waits for the one operation in flight and returns its ok flag. Since there is never a second
    // one, every operation can use this object as its tag and the tag needs no comparing.
    bool step()
    {
        void *tag = nullptr;
        bool ok = false;
        const auto result = m_queue.AsyncNext(&tag, &ok, std::chrono::system_clock::now() + Bound);
        if (result == grpc::CompletionQueue::GOT_EVENT)
            return ok;
        ADD_FAILURE() << "client step timed out";
        m_context.TryCancel();
        // The timed-out operation still points at a buffer or status on the caller's stack, so its
        // event must be taken off the queue before returning. Cancelling the call is what makes
        // this unbounded wait end.
        m_queue.Next(&tag, &ok); // a cancelled step completes at once
        return false;
    }

    // Members are destroyed in reverse order, so the stream goes first, then the queue it posts
    // to, then the context it was started with. Keep this order of declaration.
    grpc::ClientContext m_context;
    grpc::CompletionQueue m_queue;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> m_stream;
    bool m_finished = false;
};

class FakeControllerTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // did not start or a null stub.
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        channel = tlsChannel(fake.address());
        stub = std::make_unique<grpc::GenericStub>(channel);
    }

    // Declared first and therefore destroyed last: the stub and the channel are gone before the
    // fake shuts down.
    FakeController fake;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<grpc::GenericStub> stub;
};

TEST_F(FakeControllerTest, UnaryReplyAndRecordedRequestsAndMetadata)
{
    EXPECT_EQ(fake.address(), "127.0.0.1:" + std::to_string(fake.port()));
    fake.reply(GetPath, statusReply(Veltrane::ErrorNotInLimits, "out of limits"));

    StatusReply reply;
    ASSERT_TRUE(unaryCall(*stub, GetPath, coord(1, 2), &reply, {{"accesstoken", "tok-1"}}).ok());
    EXPECT_EQ(reply.code(), Veltrane::ErrorNotInLimits);
    EXPECT_EQ(reply.description(), "out of limits");
    ASSERT_TRUE(unaryCall(*stub, GetPath, coord(3, 4), &reply).ok());

    ASSERT_EQ(fake.callCount(GetPath), 2);
    // The last request is the one from the second call, while requests() keeps them all in order
    // of arrival.
    EXPECT_EQ(fake.lastRequest<CoordHcs>(GetPath).az(), 3);
    const std::vector<CoordHcs> requests = fake.requests<CoordHcs>(GetPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].az(), 1);
    EXPECT_EQ(requests[0].el(), 2);

    const std::vector<RecordedCall> calls = fake.calls(GetPath);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, GetPath);
    EXPECT_EQ(calls[0].metadataValue("accesstoken"), "tok-1");
    // The second call sent no token. An absent key yields nullopt, which stays distinct from a key
    // that is present with an empty value.
    EXPECT_EQ(calls[1].metadataValue("accesstoken"), std::nullopt);
    EXPECT_EQ(calls[1].request<CoordHcs>().el(), 4);
}

TEST_F(FakeControllerTest, OnUnaryComputesTheReplyOrAStatusFromTheRequest)
{
    // The handler's status decides the outcome. With el 1 the request's az of 5 comes back as 15;
    // with el -1 the client gets OUT_OF_RANGE and the message, and the reply is not delivered.
    fake.onUnary<CoordHcs, CoordHcs>(GetPath, [](const CoordHcs &request, CoordHcs *reply) {
        if (request.el() < 0)
            return grpc::Status(grpc::StatusCode::OUT_OF_RANGE, "below horizon");
        reply->set_az(request.az() + 10);
        return grpc::Status::OK;
    });

    CoordHcs reply;
    ASSERT_TRUE(unaryCall(*stub, GetPath, coord(5, 1), &reply).ok());
    EXPECT_EQ(reply.az(), 15);

    const grpc::Status refused = unaryCall(*stub, GetPath, coord(5, -1), &reply);
    EXPECT_EQ(refused.error_code(), grpc::StatusCode::OUT_OF_RANGE);
    EXPECT_EQ(refused.error_message(), "below horizon");
}

TEST_F(FakeControllerTest, ReplyFilterRewritesAnswersWhichAreRecordedAsSent)
{
    fake.reply(GetPath, coord(1, 2));
    fake.stream<CoordHcs>(EventsPath, {coord(3), coord(4)});
    fake.eventStream(UploadPath);
    std::vector<std::string> filtered;
    // The filter works on serialized bytes, so it has to parse, change and serialize again. Only
    // az is scaled: the unary reply (1, 2) becomes (10, 2), and the streamed 3 and 4 become 30 and
    // 40.
    fake.setReplyFilter([&filtered](const std::string &method, std::string *bytes) {
        filtered.push_back(method);
        CoordHcs message;
        message.ParseFromString(*bytes);
        message.set_az(message.az() * 10);
        *bytes = message.SerializeAsString();
    });

    CoordHcs reply;
    ASSERT_TRUE(unaryCall(*stub, GetPath, coord(0), &reply).ok());
    EXPECT_EQ(reply.az(), 10);
    TestCall list(*stub, EventsPath);
    ASSERT_TRUE(list.request(coord(0)));
    EXPECT_EQ(list.read<CoordHcs>()->az(), 30);
    EXPECT_EQ(list.read<CoordHcs>()->az(), 40);
    EXPECT_FALSE(list.read<CoordHcs>());
    EXPECT_TRUE(list.finish().ok());
    // What push() sends is neither filtered nor recorded.
    TestCall events(*stub, UploadPath);
    ASSERT_TRUE(events.request(coord(0)));
    // The request being sent does not mean the server has opened the stream yet, and a push
    // reaches only open streams. Without this wait the message could be lost and the read below
    // would time out.
    ASSERT_TRUE(fake.waitForOpenStreams(UploadPath, 1));
    fake.push(UploadPath, coord(5));
    EXPECT_EQ(events.read<CoordHcs>()->az(), 5);
    events.cancel();
    events.finish();

    // The filter ran once per message, not once per call: one unary reply and two streamed ones.
    // UploadPath is missing because its only message was pushed.
    EXPECT_EQ(filtered, (std::vector<std::string>{GetPath, EventsPath, EventsPath}));
    ASSERT_EQ(fake.lastCall(GetPath)->replies.size(), 1u);
    // The recorded reply is the rewritten one, az 10 instead of the scripted 1, so a test can
    // compare the record with what the client received.
    EXPECT_EQ(fake.lastCall(GetPath)->replies[0], coord(10, 2).SerializeAsString());
    ASSERT_EQ(fake.lastCall(EventsPath)->replies.size(), 2u);
    EXPECT_EQ(fake.lastCall(EventsPath)->replies[1], coord(40).SerializeAsString());
    EXPECT_TRUE(fake.lastCall(UploadPath)->replies.empty());

    // Dropping the scripts drops the filter as well: with the same reply scripted again, the
    // client now sees az 1 and not 10. It also ends the use of the local vector the filter refers
    // to.
    fake.reset();
    fake.reply(GetPath, coord(1, 2));
    ASSERT_TRUE(unaryCall(*stub, GetPath, coord(0), &reply).ok());
    EXPECT_EQ(reply.az(), 1);
}

TEST_F(FakeControllerTest, ErrorStatusesAndUnscriptedMethods)
{
    struct Case
    {
        std::string method;
        grpc::StatusCode code;
        std::string message;
    };
    // The last path is deliberately given no script. It is refused as UNIMPLEMENTED, yet the loop
    // expects its call and metadata to be recorded just like those of the scripted failures.
    const std::vector<Case> cases = {
        {"/P.S/Denied", grpc::StatusCode::PERMISSION_DENIED, "not allowed"},
        {"/P.S/Gone", grpc::StatusCode::UNAVAILABLE, "controller busy"},
        {"/P.S/Unscripted", grpc::StatusCode::UNIMPLEMENTED, ""},
    };
    fake.fail(cases[0].method, cases[0].code, cases[0].message);
    fake.fail(cases[1].method, cases[1].code, cases[1].message);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        StatusReply reply;
        const grpc::Status status = unaryCall(*stub, c.method, coord(1), &reply, {{"accesstoken", "t"}});
        EXPECT_EQ(status.error_code(), c.code);
        EXPECT_EQ(status.error_message(), c.message);
        ASSERT_EQ(fake.callCount(c.method), 1);
        EXPECT_EQ(fake.lastCall(c.method)->metadataValue("accesstoken"), "t");
    }
}

TEST_F(FakeControllerTest, StreamSendsItsRepliesThenTheEndStatus)
{
    fake.stream<CoordHcs>(EventsPath, {coord(1), coord(2), coord(3)},
                          grpc::Status(grpc::StatusCode::ABORTED, "list broken"));

    TestCall call(*stub, EventsPath);
    ASSERT_TRUE(call.request(coord(42)));
    for (double az : {1, 2, 3}) {
        const auto message = call.read<CoordHcs>();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->az(), az);
    }
    // The error status does not cut the list short: all three messages arrive, then the read
    // yields nothing, and only finish() shows ABORTED.
    EXPECT_FALSE(call.read<CoordHcs>());
    const grpc::Status status = call.finish();
    EXPECT_EQ(status.error_code(), grpc::StatusCode::ABORTED);
    EXPECT_EQ(status.error_message(), "list broken");
    EXPECT_EQ(fake.lastRequest<CoordHcs>(EventsPath).az(), 42);
}

TEST_F(FakeControllerTest, ClientStreamIsRecordedUntilTheHalfCloseThenAnswered)
{
    fake.stream<StatusReply>(UploadPath, {statusReply(Veltrane::Success, "stored")});

    TestCall call(*stub, UploadPath);
    for (double az : {7, 8, 9})
        ASSERT_TRUE(call.write(coord(az)));
    ASSERT_TRUE(call.writesDone());
    const auto reply = call.read<StatusReply>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->description(), "stored");
    EXPECT_FALSE(call.read<StatusReply>());
    EXPECT_TRUE(call.finish().ok());

    // Each message of a client stream is a separate entry, so one call leaves three requests here.
    const std::vector<CoordHcs> requests = fake.requests<CoordHcs>(UploadPath);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].az(), 7);
    EXPECT_EQ(requests[2].az(), 9);
}

// A client that opens a stream anew while its old call closes: the new call
// is recorded before it opens, and until the old one has gone a push can
// still land there alone.
TEST_F(FakeControllerTest, TheNewestStreamCountsOnceItIsOpenAndTheOnlyOne)
{
    fake.eventStream(EventsPath);
    std::promise<void> release;
    // The hook is copied into the fake, and a plain future cannot be copied, so a shared one is
    // used.
    const std::shared_future<void> released = release.get_future().share();
    fake.setCallHook([released](const RecordedCall &call) {
        // The new call opens only once the test lets it.
        if (call.metadataValue("call") == std::optional<std::string>("new"))
            released.wait_for(Bound);
        return grpc::Status::OK;
    });

    TestCall old(*stub, EventsPath);
    ASSERT_TRUE(old.request(coord(1)));
    ASSERT_TRUE(fake.waitForNewestStreamOnly(EventsPath));

    TestCall renewed(*stub, EventsPath, {{"call", "new"}});
    ASSERT_TRUE(renewed.request(coord(2)));
    ASSERT_TRUE(fake.waitForCall(EventsPath, 2));
    // Recorded, not open: the one open stream is the old one.
    EXPECT_EQ(fake.openStreams(EventsPath), 1);
    // False is the expected answer here and in the check below, so the timeouts are kept short
    // rather than spending the full default wait.
    EXPECT_FALSE(fake.waitForNewestStreamOnly(EventsPath, 200ms));

    // Both open.
    release.set_value();
    ASSERT_TRUE(fake.waitForOpenStreams(EventsPath, 2));
    EXPECT_FALSE(fake.waitForNewestStreamOnly(EventsPath, 50ms));

    // The old one gone: what is pushed reaches the new one.
    old.cancel();
    ASSERT_TRUE(fake.waitForNewestStreamOnly(EventsPath));
    EXPECT_EQ(fake.push(EventsPath, coord(3)), 1);
    const auto three = renewed.read<CoordHcs>();
    ASSERT_TRUE(three);
    EXPECT_EQ(three->az(), 3);
}

// As auto-stow uses its bidirectional call: the client writes nothing and
// keeps its side open.
TEST_F(FakeControllerTest, StreamOnOpenAnswersAClientThatWritesNothing)
{
    fake.streamOnOpen<StatusReply>(UploadPath, {statusReply(Veltrane::Running, "moving"),
                                                statusReply(Veltrane::Running, "moving"),
                                                statusReply(Veltrane::Success, "stowed")});

    TestCall call(*stub, UploadPath);
    std::vector<std::string> descriptions;
    // The loop ends at the first read that yields nothing, which is where the scripted list is
    // exhausted. The client has neither written nor half-closed by then.
    while (const auto reply = call.read<StatusReply>())
        descriptions.push_back(reply->description());
    EXPECT_EQ(descriptions, (std::vector<std::string>{"moving", "moving", "stowed"}));
    EXPECT_TRUE(call.finish().ok());
    EXPECT_EQ(fake.callCount(UploadPath), 1);
}

// As the firmware upload uses its bidirectional call: one reply awaited per
// chunk, no half-close, the controller ends the call.
TEST_F(FakeControllerTest, OnEachRequestAnswersEveryMessageAndEndsWhenTold)
{
    // An empty optional keeps the call open for the next message; a status ends it after the
    // replies are sent. Chunks 0 and 1 get one reply each, and chunk 2 gets "chunk 2" and
    // "installed" followed by OK.
    fake.onEachRequest<CoordHcs, StatusReply>(UploadPath, [](const CoordHcs &chunk, std::vector<StatusReply> *replies)
                                                              -> std::optional<grpc::Status> {
        replies->push_back(statusReply(Veltrane::Running, "chunk " + std::to_string(int(chunk.az()))));
        if (chunk.az() < 2)
            return std::nullopt;
        replies->push_back(statusReply(Veltrane::Success, "installed"));
        return grpc::Status::OK;
    });

    TestCall call(*stub, UploadPath);
    for (int chunk = 0; chunk < 3; ++chunk) {
        ASSERT_TRUE(call.write(coord(chunk)));
        const auto reply = call.read<StatusReply>();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->description(), "chunk " + std::to_string(chunk));
    }
    // The loop reads one reply per chunk, so the second reply to chunk 2 is still waiting here.
    const auto last = call.read<StatusReply>();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->description(), "installed");
    EXPECT_FALSE(call.read<StatusReply>());
    EXPECT_TRUE(call.finish().ok());
    EXPECT_EQ(fake.requests<CoordHcs>(UploadPath).size(), 3u);
}

TEST_F(FakeControllerTest, EventStreamPushesToOpenCallsUntilCancelledOrEnded)
{
    fake.eventStream(EventsPath);
    // push() returns the number of streams it reached. With none open it returns 0 and the message
    // is not kept: the calls opened next see 1 first, not 0.
    EXPECT_EQ(fake.push(EventsPath, coord(0)), 0);

    TestCall first(*stub, EventsPath, {{"accesstoken", "a"}});
    TestCall second(*stub, EventsPath);
    ASSERT_TRUE(first.request(coord(100)));
    ASSERT_TRUE(second.request(coord(200)));
    // Both streams must be open before the pushes, or the counts of 2 below would depend on
    // timing.
    ASSERT_TRUE(fake.waitForOpenStreams(EventsPath, 2));
    EXPECT_EQ(fake.requests<CoordHcs>(EventsPath).size(), 2u);

    EXPECT_EQ(fake.push(EventsPath, coord(1)), 2);
    EXPECT_EQ(fake.push(EventsPath, coord(2)), 2);
    for (TestCall *call : {&first, &second}) {
        const auto one = call->read<CoordHcs>();
        const auto two = call->read<CoordHcs>();
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->az(), 1);
        EXPECT_EQ(two->az(), 2);
    }

    // The client cancels: the call closes server-side and pushes skip it.
    first.cancel();
    EXPECT_FALSE(first.read<CoordHcs>());
    EXPECT_EQ(first.finish().error_code(), grpc::StatusCode::CANCELLED);
    // The client's cancellation takes time to reach the server. Pushing before the count falls to
    // one could still include the closing call and return 2.
    ASSERT_TRUE(fake.waitForOpenStreams(EventsPath, 1));
    EXPECT_EQ(fake.push(EventsPath, coord(3)), 1);
    const auto three = second.read<CoordHcs>();
    ASSERT_TRUE(three);
    EXPECT_EQ(three->az(), 3);

    // The controller ends the stream after what it pushed.
    EXPECT_EQ(fake.push(EventsPath, coord(4)), 1);
    EXPECT_EQ(fake.endStreams(EventsPath, grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting")), 1);
    // No wait is needed here: endStreams() takes the streams out of the open count before it
    // returns.
    EXPECT_EQ(fake.openStreams(EventsPath), 0);
    const auto four = second.read<CoordHcs>();
    ASSERT_TRUE(four);
    EXPECT_EQ(four->az(), 4);
    EXPECT_FALSE(second.read<CoordHcs>());
    EXPECT_EQ(second.finish().error_message(), "restarting");
    EXPECT_EQ(fake.push(EventsPath, coord(5)), 0);
}

// As auto-stow uses its bidirectional call: the client writes nothing and
// keeps its side open; the stream is open at once and the half-close, should
// it come, is recorded and ends nothing.
TEST_F(FakeControllerTest, EventStreamOnOpenNeedsNoHalfCloseAndRecordsOne)
{
    fake.eventStreamOnOpen(UploadPath);
    TestCall quiet(*stub, UploadPath);
    ASSERT_TRUE(fake.waitForOpenStreams(UploadPath, 1));
    ASSERT_EQ(fake.callCount(UploadPath), 1);
    // The call is recorded as soon as it opens, while its client side is still open, so the flag
    // starts out false.
    EXPECT_FALSE(fake.lastCall(UploadPath)->halfClosed);
    EXPECT_EQ(fake.push(UploadPath, statusReply(Veltrane::Running, "moving")), 1);
    const auto moving = quiet.read<StatusReply>();
    ASSERT_TRUE(moving);
    EXPECT_EQ(moving->description(), "moving");

    TestCall closing(*stub, UploadPath);
    ASSERT_TRUE(fake.waitForOpenStreams(UploadPath, 2));
    ASSERT_TRUE(closing.write(coord(7)));
    ASSERT_TRUE(closing.writesDone());
    // The half-close leaving the client says nothing about when the fake notes it, so the record
    // is polled. Once it is set, the message written before it has been recorded too, which makes
    // the next check free of a race.
    EXPECT_TRUE(waitFor([&] { return fake.lastCall(UploadPath)->halfClosed; }));
    EXPECT_EQ(fake.lastRequest<CoordHcs>(UploadPath).az(), 7);
    EXPECT_EQ(fake.openStreams(UploadPath), 2);
    // The first recorded call is the quiet one. Its flag is still false, so the half-close was
    // noted on the call that sent it.
    EXPECT_FALSE(fake.calls(UploadPath).front().halfClosed);

    EXPECT_EQ(fake.endStreams(UploadPath), 2);
    EXPECT_FALSE(quiet.read<StatusReply>());
    EXPECT_TRUE(quiet.finish().ok());
    EXPECT_FALSE(closing.read<StatusReply>());
    EXPECT_TRUE(closing.finish().ok());
}

TEST_F(FakeControllerTest, CallHookCanRefuseAndResetForgetsEverything)
{
    fake.reply(GetPath, coord(1));
    fake.eventStream(EventsPath);
    // The hook looks only at whether the token key is present, not at its value. It applies to
    // every path, so it refuses the event stream as well as the unary call.
    fake.setCallHook([](const RecordedCall &call) {
        if (call.metadataValue("accesstoken"))
            return grpc::Status::OK;
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "no token");
    });

    CoordHcs reply;
    EXPECT_EQ(unaryCall(*stub, GetPath, coord(0), &reply).error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_TRUE(unaryCall(*stub, GetPath, coord(0), &reply, {{"accesstoken", ""}}).ok());
    {
        TestCall events(*stub, EventsPath);
        ASSERT_TRUE(events.request(coord(0)));
        EXPECT_FALSE(events.read<CoordHcs>());
        EXPECT_EQ(events.finish().error_code(), grpc::StatusCode::UNAUTHENTICATED);
        EXPECT_EQ(fake.openStreams(EventsPath), 0);
    }
    // One call was refused and one answered, and both count: calls are recorded even when the hook
    // turns them away.
    EXPECT_EQ(fake.callCount(GetPath), 2);

    fake.reset();
    EXPECT_EQ(fake.callCount(GetPath), 0);
    EXPECT_TRUE(fake.calls().empty());
    // This call carries no token. A surviving hook would answer UNAUTHENTICATED and a surviving
    // script would answer OK, so UNIMPLEMENTED shows that both are gone.
    EXPECT_EQ(unaryCall(*stub, GetPath, coord(0), &reply).error_code(), grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_TRUE(fake.waitForCall(GetPath));
}

// A held path takes its calls in and answers none, until the client gives
// up; let go, later calls are answered by the script it kept.
TEST_F(FakeControllerTest, HeldCallsStayUnansweredUntilTheClientGivesUp)
{
    // The script is installed before the hold and must survive it: once the path is let go, the
    // last call expects this az of 5.
    fake.reply(GetPath, coord(5));
    fake.hold(GetPath);
    grpc::ClientContext context;
    // Built by hand rather than with unaryCall(), because the test has to inspect the fake while
    // the call is pending. The 2 s deadline is what ends the call, and it leaves time to see the
    // call held first.
    context.set_deadline(std::chrono::system_clock::now() + 2s);
    grpc::CompletionQueue queue;
    auto call = stub->PrepareUnaryCall(&context, GetPath, toBuffer(coord(1)), &queue);
    call->StartCall();
    grpc::ByteBuffer replyBuffer;
    grpc::Status status;
    call->Finish(&replyBuffer, &status, &status);
    // The queue drives the call until the deadline ends it.
    std::thread client([&queue] {
        void *tag = nullptr;
        bool ok = false;
        queue.Next(&tag, &ok);
    });
    // A held unary call counts as an open stream, which is how the test knows it has arrived and
    // is being kept.
    EXPECT_TRUE(fake.waitForOpenStreams(GetPath, 1));
    EXPECT_EQ(fake.callCount(GetPath), 1);
    // The status and reply buffer are written when the event is taken on that thread, so they may
    // be read only after the join.
    client.join();
    queue.Shutdown();
    void *tag = nullptr;
    bool ok = false;
    while (queue.Next(&tag, &ok)) {
    }
    EXPECT_EQ(status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    // The fake lets go of the call once the client's deadline has passed, but learns of it a
    // little later, hence the wait.
    EXPECT_TRUE(fake.waitForOpenStreams(GetPath, 0));

    fake.hold(GetPath, false);
    CoordHcs reply;
    ASSERT_TRUE(unaryCall(*stub, GetPath, coord(2), &reply).ok());
    EXPECT_EQ(reply.az(), 5);
}

TEST(FakeControllerLifecycle, StopAndStartAgainOnTheSamePort)
{
    FakeController fake;
    ASSERT_TRUE(fake.start());
    const int port = fake.port();
    fake.reply(GetPath, coord(1));
    fake.eventStream(EventsPath);
    const auto channel = tlsChannel(fake.address());
    grpc::GenericStub stub(channel);

    // The scripts are installed once, before the loop, so rounds two and three also show that they
    // outlive stop() and start().
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // After a restart the channel may still be pausing between attempts, and a call made then
        // fails at once with UNAVAILABLE. Waiting for the connection avoids that.
        ASSERT_TRUE(channel->WaitForConnected(std::chrono::system_clock::now() + Bound));
        CoordHcs reply;
        ASSERT_TRUE(unaryCall(stub, GetPath, coord(0), &reply).ok());
        TestCall events(stub, EventsPath);
        ASSERT_TRUE(events.request(coord(0)));
        ASSERT_TRUE(fake.waitForOpenStreams(EventsPath, 1));

        // Stops with an event stream still open. The fake must drop it from its count, and the
        // client must see the stream end with an error rather than hang.
        fake.stop();
        EXPECT_FALSE(fake.isRunning());
        EXPECT_EQ(fake.openStreams(EventsPath), 0);
        EXPECT_FALSE(events.read<CoordHcs>());
        EXPECT_FALSE(events.finish().ok());
        EXPECT_EQ(unaryCall(stub, GetPath, coord(0), &reply).error_code(), grpc::StatusCode::UNAVAILABLE);

        ASSERT_TRUE(fake.start());
        EXPECT_EQ(fake.port(), port);
    }
    // The neighbouring port must stay in the valid range: 50000 gives 50001, while 65535 gives
    // 65534 instead of the impossible 65536.
    EXPECT_FALSE(fake.start(port == 65535 ? 65534 : port + 1)) << "already running on another port";
    FakeController second;
    EXPECT_FALSE(second.start(port)) << "the port is taken";
}

TEST(FakeControllerLifecycle, PlaintextMode)
{
    // Without TLS the client must use insecure credentials too, so this test creates its channel
    // directly instead of through tlsChannel().
    FakeController fake(FakeController::Transport::Plaintext);
    ASSERT_TRUE(fake.start());
    fake.reply(GetPath, coord(9));
    grpc::GenericStub stub(grpc::CreateChannel(fake.address(), grpc::InsecureChannelCredentials()));
    CoordHcs reply;
    ASSERT_TRUE(unaryCall(stub, GetPath, coord(0), &reply).ok());
    EXPECT_EQ(reply.az(), 9);
}

TEST(FakeControllerLifecycle, DestroyedWithOpenCallsAndConnectedClients)
{
    // Held by pointer so that the fake can be destroyed while the channel and both calls are still
    // alive.
    auto fake = std::make_unique<FakeController>();
    ASSERT_TRUE(fake->start());
    fake->eventStream(EventsPath);
    // Never returns a status and adds no reply, so the upload call stays open until the server
    // goes away.
    fake->onEachRequest<CoordHcs, CoordHcs>(UploadPath, [](const CoordHcs &, std::vector<CoordHcs> *) {
        return std::optional<grpc::Status>();
    });
    const auto channel = tlsChannel(fake->address());
    grpc::GenericStub stub(channel);

    TestCall events(stub, EventsPath);
    TestCall upload(stub, UploadPath);
    ASSERT_TRUE(events.request(coord(0)));
    ASSERT_TRUE(upload.write(coord(0)));
    // Both calls must have arrived before the fake is destroyed; otherwise the test might only
    // cover calls the server never saw.
    ASSERT_TRUE(fake->waitForOpenStreams(EventsPath, 1));
    ASSERT_TRUE(fake->waitForCall(UploadPath));

    fake = nullptr;
    for (TestCall *call : {&events, &upload}) {
        EXPECT_FALSE(call->read<CoordHcs>());
        EXPECT_FALSE(call->finish().ok());
    }
}

TEST(FakeControllerTls, OnlyTheCaThatSignedTheServerCertificateIsTrusted)
{
    // The server presents a certificate from the other CA, so the same server can be tried with a
    // client that trusts the wrong CA and one that trusts the right one.
    FakeController fake(FakeController::Transport::Tls, TestPki::other());
    ASSERT_TRUE(fake.start());
    fake.reply(GetPath, coord(1));
    CoordHcs reply;

    grpc::GenericStub wrongCa(tlsChannel(fake.address(), TestPki::trusted()));
    EXPECT_EQ(unaryCall(wrongCa, GetPath, coord(0), &reply).error_code(), grpc::StatusCode::UNAVAILABLE);
    // The TLS handshake fails before any request is sent, so the fake has nothing to record.
    EXPECT_EQ(fake.callCount(GetPath), 0);

    grpc::GenericStub rightCa(tlsChannel(fake.address(), TestPki::other()));
    EXPECT_TRUE(unaryCall(rightCa, GetPath, coord(0), &reply).ok());
    EXPECT_NE(TestPki::trusted().caCertPem(), TestPki::other().caCertPem());
}

TEST(FakeControllerTls, ServerCertificateNamesLocalhostAndTheCaCertCanBeWritten)
{
    FakeController fake;
    ASSERT_TRUE(fake.start());
    fake.reply(GetPath, coord(1));
    grpc::ChannelArguments args;
    // The client still connects to the numeric address but checks the certificate against
    // "localhost". The other TLS tests connect without this override, so the certificate has to
    // cover the address as well.
    args.SetSslTargetNameOverride("localhost");
    grpc::GenericStub stub(tlsChannel(fake.address(), TestPki::trusted(), args));
    CoordHcs reply;
    EXPECT_TRUE(unaryCall(stub, GetPath, coord(0), &reply).ok());

    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fakecontroller-ca-" + std::to_string(::getpid()) + ".crt");
    ASSERT_TRUE(TestPki::trusted().writeCaCert(path.string()));
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Removed before the comparisons, so a failing expectation leaves no file behind.
    std::filesystem::remove(path);
    EXPECT_EQ(text.str(), TestPki::trusted().caCertPem());
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the PEM header.
    EXPECT_EQ(text.str().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_FALSE(TestPki::trusted().writeCaCert("/nonexistent-dir/ca.crt"));
}

// The trusted CA's second server certificate is another controller: the
// same CA takes it, with a certificate and key of their own.
TEST(FakeControllerTls, TheTrustedCasSecondServerIsTrustedAndDistinct)
{
    FakeController fake(FakeController::Transport::Tls, TestPki::trustedSecond());
    ASSERT_TRUE(fake.start());
    fake.reply(GetPath, coord(1));
    grpc::GenericStub stub(tlsChannel(fake.address(), TestPki::trusted()));
    CoordHcs reply;
    EXPECT_TRUE(unaryCall(stub, GetPath, coord(0), &reply).ok());
    EXPECT_EQ(TestPki::trustedSecond().caCertPem(), TestPki::trusted().caCertPem());
    EXPECT_NE(TestPki::trustedSecond().serverCertPem(), TestPki::trusted().serverCertPem());
    EXPECT_NE(TestPki::trustedSecond().serverKeyPem(), TestPki::trusted().serverKeyPem());
}

// The client pings every 1000 ms (gRPC's client sends at most one ping a second
// whatever it is set to). With gRPC's default server policy the third ping on
// an idle connection strikes out and the server answers GOAWAY
// ("too_many_pings"), which drops the connection.
TEST(FakeControllerKeepalive, PingsOnAnIdleConnectionDoNotDropIt)
{
    FakeController fake;
    ASSERT_TRUE(fake.start());
    fake.reply(GetPath, coord(1));
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 1000);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
    // Without this gRPC sends no keepalive pings while no call is active, and the connection would
    // be idle without putting the server's ping policy to the test.
    args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    // Zero lifts the client's own limit on pings sent without data in between, which could
    // otherwise stop them before the server objects.
    args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    const auto channel = tlsChannel(fake.address(), TestPki::trusted(), args);
    grpc::GenericStub stub(channel);
    CoordHcs reply;
    ASSERT_TRUE(unaryCall(stub, GetPath, coord(0), &reply).ok());

    // At one ping a second the third falls at about three seconds, so four seconds take the
    // connection past the point where the default policy would end it.
    std::this_thread::sleep_for(4s); // the idle time is what is tested
    // The false argument asks for the state without starting a connection attempt, so the check
    // itself cannot bring back a connection that was dropped. The call after it alone would not
    // do, as it could succeed over a new connection.
    EXPECT_EQ(channel->GetState(false), GRPC_CHANNEL_READY);
    EXPECT_TRUE(unaryCall(stub, GetPath, coord(0), &reply).ok());
}

} // namespace
