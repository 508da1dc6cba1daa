/*
 * Writes the debug line for a stream that ended and will be reopened. AsyncClientStream calls it
 * from onFinished() with the subscription's mutex held, so it must not call back into the
 * subscription.
 */
#include "rpc/asyncclientstream.h"

#include <QDebug>

namespace Veltrane {
namespace Grpc {
namespace detail {

namespace {

const char *codeName(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::OK: return "OK";
    case grpc::StatusCode::CANCELLED: return "CANCELLED";
    case grpc::StatusCode::UNKNOWN: return "UNKNOWN";
    case grpc::StatusCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
    case grpc::StatusCode::DEADLINE_EXCEEDED: return "DEADLINE_EXCEEDED";
    case grpc::StatusCode::NOT_FOUND: return "NOT_FOUND";
    case grpc::StatusCode::ALREADY_EXISTS: return "ALREADY_EXISTS";
    case grpc::StatusCode::PERMISSION_DENIED: return "PERMISSION_DENIED";
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return "RESOURCE_EXHAUSTED";
    case grpc::StatusCode::FAILED_PRECONDITION: return "FAILED_PRECONDITION";
    case grpc::StatusCode::ABORTED: return "ABORTED";
    case grpc::StatusCode::OUT_OF_RANGE: return "OUT_OF_RANGE";
    case grpc::StatusCode::UNIMPLEMENTED: return "UNIMPLEMENTED";
    case grpc::StatusCode::INTERNAL: return "INTERNAL";
    case grpc::StatusCode::UNAVAILABLE: return "UNAVAILABLE";
    case grpc::StatusCode::DATA_LOSS: return "DATA_LOSS";
    case grpc::StatusCode::UNAUTHENTICATED: return "UNAUTHENTICATED";
    // A code outside the list has no name here; the caller prints its number instead.
    default: return nullptr;
    }
}

} // namespace

void logStreamEnded(const QString &name, const grpc::Status &status, int restartDelayMs)
{
    const char *code = codeName(status.error_code());
    const QString codeText = code ? QString::fromLatin1(code)
                                  : QString::number(static_cast<int>(status.error_code()));
    // Both arguments go in at once, so a "%2" inside the stream's name is not taken for a
    // placeholder.
    QString line = QStringLiteral("Stream \"%1\" ended: %2").arg(name, codeText);
    if (!status.error_message().empty())
        line += QStringLiteral(" (%1)").arg(QString::fromStdString(status.error_message()));
    line += QStringLiteral("; opening it again in %1 ms").arg(restartDelayMs);
    // Without noquote() the line would be wrapped in quotes and the ones around the name escaped.
    // Example: Stream "events" ended: UNAVAILABLE; opening it again in 500 ms.
    qDebug().noquote() << line;
}

} // namespace detail
} // namespace Grpc
} // namespace Veltrane
