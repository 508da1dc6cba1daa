// A controller that refuses every read or every command, or answers reads
// with awkward numbers: the scripts of ControllerSimOptions::refuseReads and
// refuseCommands and the reply filter of ControllerSimOptions::awkwardReads,
// laid over those of the modules.

#include "controllersim.h"
#include "simmodule.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>
#include <string>
#include <vector>

namespace Veltrane {
namespace Test {

namespace {

namespace pb = google::protobuf;

// The controller's services, by the last name of their package.
const char *const Services[] = {"Auth",          "Dehydrator", "Designate", "Feed",   "Gsa",
                                "Log",           "Motion",     "Receiver",  "Scope",  "ScopeRecorder",
                                "Search",        "Slave",      "Status",    "System", "Track"};

// Searching backwards from position 0 can match only at the very start, so the text is not scanned
// beyond the length of the prefix.
bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// GetX and IsX, not "Issue" and the like.
bool isRead(const std::string &name)
{
    if (startsWith(name, "Get"))
        return true;
    // The size is tested before name[2] is read, so a bare "Is" is no read. "IsRunning" passes,
    // since its third letter is a capital.
    return startsWith(name, "Is") && name.size() > 2 && name[2] >= 'A' && name[2] <= 'Z';
}

// The server streams that the client keeps open for the controller's news.
bool isSubscription(const std::string &name)
{
    // Decided by name alone. refuseEveryRead also asks that the method be a server stream before
    // it leaves it out; makeReadsAwkward goes by the name only.
    return name == "GetEvents" || name == "GetStatus" || name == "GetData";
}

// A message serialized already, for the stream scripts of FakeController.
struct Serialized
{
    std::string bytes;
    // Named as on a protobuf message, so that a vector of these can stand in for a vector of
    // replies. The refusals are built as pb::Message, which is abstract and cannot be a vector
    // element itself.
    const std::string &SerializeAsString() const { return bytes; }
};

// A reply of type `type` that holds nothing but refusal as its status; null
// when the type carries no status.
std::unique_ptr<pb::Message> refusedReply(const pb::Descriptor *type, const StatusReply &refusal)
{
    // The type is known only at run time, so the reply comes from its prototype. The factory keeps
    // the prototype; New() makes a separate message that the caller owns.
    const pb::Message *prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
    if (!prototype)
        return nullptr;
    std::unique_ptr<pb::Message> reply(prototype->New());
    // Many commands answer with a bare StatusReply, such as Start and Stop of the scope. There the
    // refusal is the whole reply.
    if (type == StatusReply::descriptor()) {
        reply->CopyFrom(refusal);
        return reply;
    }
    const pb::FieldDescriptor *status = type->FindFieldByName("status");
    // message_type() is null for a field that is not a message, so an enum called status is turned
    // away here too. The recorder's GetSnapshotsReply is such a type: its status is SS_Recording
    // or SS_Finished, so its refusal has to travel as a gRPC status.
    if (!status || status->is_repeated() || status->message_type() != StatusReply::descriptor())
        return nullptr;
    reply->GetReflection()->MutableMessage(reply.get(), status)->CopyFrom(refusal);
    return reply;
}

// Every double and float under message, repeated or not, made awkward.
void makeAwkward(pb::Message *message)
{
    const pb::Descriptor *type = message->GetDescriptor();
    const pb::Reflection *reflection = message->GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor *field = type->field(i);
        // Taken from the field number, so a field gets the same value in each reply, and all
        // elements of a repeated field share it.
        const double value = awkwardValue(field->number());
        const int count = field->is_repeated() ? reflection->FieldSize(*message, field) : 1;
        switch (field->cpp_type()) {
        case pb::FieldDescriptor::CPPTYPE_DOUBLE:
            for (int n = 0; n < count; ++n) {
                if (field->is_repeated())
                    reflection->SetRepeatedDouble(message, field, n, value);
                else
                    reflection->SetDouble(message, field, value);
            }
            break;
        case pb::FieldDescriptor::CPPTYPE_FLOAT:
            for (int n = 0; n < count; ++n) {
                // The value is rounded to float precision: 98765.4321 becomes about 98765.4297.
                if (field->is_repeated())
                    reflection->SetRepeatedFloat(message, field, n, float(value));
                else
                    reflection->SetFloat(message, field, float(value));
            }
            break;
        case pb::FieldDescriptor::CPPTYPE_MESSAGE:
            if (field->is_repeated()) {
                for (int n = 0; n < count; ++n)
                    makeAwkward(reflection->MutableRepeatedMessage(message, field, n));
            } else if (reflection->HasField(*message, field)) {
                // Only a submessage that is present is entered. MutableMessage would create an
                // absent one, which would change what the reply says and never end for a type that
                // contains itself.
                makeAwkward(reflection->MutableMessage(message, field));
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

double awkwardValue(int fieldNumber)
{
    // Field 1 gets 98765.4321, field 2 gets -98765.4321 and field 3 gets 12.345678; field 4 starts
    // the round again.
    static const double values[] = {12.345678, 98765.4321, -98765.4321};
    return values[fieldNumber % 3];
}

void makeReadsAwkward(SimHost &host)
{
    // The filter captures nothing, so it does not depend on the lifetime of host. Each early
    // return leaves the serialized reply as it was.
    host.fake().setReplyFilter([](const std::string &path, std::string *reply) {
        // "/Package.GrpcService/Method" -> "Package.GrpcService.Method"
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return;
        const std::string name = path.substr(slash + 1);
        if (!isRead(name) || isSubscription(name))
            return;
        // For "/A.GrpcService/GetX" the slash is at 14, so the 13 characters after the leading
        // slash are the service and "A.GrpcService.GetX" is looked up. An unknown method gives
        // null, and with it a null prototype.
        const pb::MethodDescriptor *method = pb::DescriptorPool::generated_pool()->FindMethodByName(
            path.substr(1, slash - 1) + "." + name);
        const pb::Message *prototype =
            method ? pb::MessageFactory::generated_factory()->GetPrototype(method->output_type()) : nullptr;
        if (!prototype)
            return;
        std::unique_ptr<pb::Message> message(prototype->New());
        if (!message->ParseFromString(*reply))
            return;
        makeAwkward(message.get());
        *reply = message->SerializeAsString();
    });
    host.log("Answering every read with awkward numbers");
}

void refuseEveryRead(SimHost &host, StatusCode code, const std::string &text)
{
    StatusReply refusal;
    refusal.set_code(code);
    refusal.set_description(text);
    // The refusal in gRPC terms, for replies with no StatusReply to put it in. Permission denied
    // keeps its own code; any other code becomes a failed precondition.
    const grpc::Status transport(code == ErrorPermissionDenied ? grpc::StatusCode::PERMISSION_DENIED
                                                               : grpc::StatusCode::FAILED_PRECONDITION,
                                 text);
    FakeController &fake = host.fake();
    int unary = 0;
    int lists = 0;
    for (const char *service : Services) {
        const pb::ServiceDescriptor *descriptor = pb::DescriptorPool::generated_pool()->FindServiceByName(
            std::string("Veltrane.Norvastile.Proto.") + service + ".GrpcService");
        if (!descriptor)
            continue; // not linked in: not served either
        for (int i = 0; i < descriptor->method_count(); ++i) {
            const pb::MethodDescriptor *method = descriptor->method(i);
            const std::string &name = method->name();
            if (!isRead(name) || method->client_streaming()
                || (method->server_streaming() && isSubscription(name)))
                continue;
            const std::string path = simPath(service, name.c_str());
            // Null decides the route below: with a reply the call itself succeeds and the refusal
            // is in the message, without one the call fails at the gRPC level.
            const std::unique_ptr<pb::Message> reply = refusedReply(method->output_type(), refusal);
            if (!method->server_streaming()) {
                if (reply)
                    fake.reply(path, *reply);
                else
                    fake.fail(path, transport.error_code(), text);
                ++unary;
            } else {
                // A refused list is one message that holds the refusal and no entry. The inner
                // braces make the string into a single Serialized.
                if (reply)
                    fake.stream(path, std::vector<Serialized>{{reply->SerializeAsString()}});
                else
                    fake.stream(path, std::vector<Serialized>(), transport);
                ++lists;
            }
        }
    }
    host.log("Refusing every read with code " + std::to_string(code) + " \"" + printable(text) + "\" ("
             + std::to_string(unary) + " calls, " + std::to_string(lists) + " lists)");
}

void refuseEveryCommand(SimHost &host, StatusCode code, const std::string &text)
{
    StatusReply refusal;
    refusal.set_code(code);
    refusal.set_description(text);
    const grpc::StatusCode transport =
        code == ErrorPermissionDenied ? grpc::StatusCode::PERMISSION_DENIED : grpc::StatusCode::FAILED_PRECONDITION;
    FakeController &fake = host.fake();
    int unary = 0;
    for (const char *service : Services) {
        const pb::ServiceDescriptor *descriptor = pb::DescriptorPool::generated_pool()->FindServiceByName(
            std::string("Veltrane.Norvastile.Proto.") + service + ".GrpcService");
        if (!descriptor)
            continue;
        for (int i = 0; i < descriptor->method_count(); ++i) {
            const pb::MethodDescriptor *method = descriptor->method(i);
            const std::string &name = method->name();
            // Login and RefreshAccessToken are left working, since a client must still be able to
            // sign in and stay so to see its commands refused. Server streams are passed over
            // here, which is why AutoStow gets its own script after the loop.
            if (isRead(name) || method->client_streaming() || method->server_streaming() || name == "Login"
                || name == "RefreshAccessToken")
                continue;
            const std::string path = simPath(service, name.c_str());
            if (const std::unique_ptr<pb::Message> reply = refusedReply(method->output_type(), refusal))
                fake.reply(path, *reply);
            else
                fake.fail(path, transport, text);
            ++unary;
        }
    }
    // Auto-stow, the command that streams its progress: its only message is
    // the refusal (the sim moves nothing then).
    fake.streamOnOpen(simPath("Motion", "AutoStow"), std::vector<StatusReply>{refusal});
    host.log("Refusing every command with code " + std::to_string(code) + " \"" + printable(text) + "\" ("
             + std::to_string(unary) + " calls and auto-stow)");
}

} // namespace Test
} // namespace Veltrane
