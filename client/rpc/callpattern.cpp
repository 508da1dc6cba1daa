/*
 * Supports the blocking call templates: maps and records transport outcomes, and handles
 * deadlines, cancelling and downloads to a file. CallOutcome and CallDeadline reach a call through
 * thread-local state rather than parameters, so they affect only calls made on the thread that
 * opened them and must close in reverse order. CallCancel works across threads under its own
 * mutex. DownloadSink goes through open(), take() for each chunk, then finish().
 */
#include "rpc/callpattern.h"

#include <grpc/grpc_security_constants.h>
#include <grpcpp/security/auth_context.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

namespace Veltrane {
namespace Grpc {

void toCoreStatus(grpc::Status status, Core::Status &result)
{
    // Recorded before the early return, so a success also replaces the outcome of the call before
    // it.
    CallOutcome::record(status.error_code(), status.error_message());
    if (status.ok())
        return;
    if (status.error_code() == grpc::StatusCode::PERMISSION_DENIED) {
        result = static_cast<int>(ErrorPermissionDenied);
        result = QStringLiteral("Permission Denied!");
        return;
    }
    result = static_cast<int>(ErrorGrpc);
    result = QString::fromStdString(status.error_message());
}

namespace {

// The deadline of the innermost CallDeadline of this thread.
thread_local std::optional<std::chrono::system_clock::time_point> t_deadline;
// The innermost CallOutcome of this thread.
thread_local CallOutcome *t_outcome = nullptr;

// What a controller's refusal for want of the access token says of it.
bool tellsOfToken(const std::string &message)
{
    // Any text containing the word counts: "Invalid Access Token" does, "Not allowed" does not.
    return QString::fromStdString(message).contains(QLatin1String("token"), Qt::CaseInsensitive);
}

} // namespace

CallOutcome::CallOutcome() : m_outer(t_outcome)
{
    t_outcome = this;
}

CallOutcome::~CallOutcome()
{
    t_outcome = m_outer;
}

void CallOutcome::record(grpc::StatusCode code, const std::string &message)
{
    if (!t_outcome)
        return;
    t_outcome->m_code = code;
    t_outcome->m_message = message;
}

// result settles success, then the transport code sorts the failures. Transport OK with a failed
// result means the reply refused: ErrorPermissionDenied with the text "token expired" gives
// TokenRefused, with "not allowed" Denied.
Answer CallOutcome::answer(const Core::Status &result) const
{
    if (!result)
        return Answer::Taken;
    switch (m_code) {
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::CANCELLED:
        return Answer::NotAnswered;
    case grpc::StatusCode::UNAUTHENTICATED:
        return Answer::TokenRefused;
    case grpc::StatusCode::PERMISSION_DENIED:
        return tellsOfToken(m_message) ? Answer::TokenRefused : Answer::Denied;
    case grpc::StatusCode::OK:
        // Refused in the reply: for want of rights as the transport's
        // refusal is, else for its own reason.
        if (result.code() == ErrorPermissionDenied)
            return tellsOfToken(result.message().toStdString()) ? Answer::TokenRefused : Answer::Denied;
        return Answer::Refused;
    default:
        return Answer::Refused;
    }
}

CallDeadline::CallDeadline(std::chrono::milliseconds within) : m_outer(t_deadline)
{
    const auto deadline = std::chrono::system_clock::now() + within;
    // If 500 ms are left on the outer deadline, a new one of 2000 ms does not extend it.
    t_deadline = m_outer ? std::min(*m_outer, deadline) : deadline;
}

CallDeadline::~CallDeadline()
{
    t_deadline = m_outer;
}

void CallDeadline::apply(grpc::ClientContext &context)
{
    if (t_deadline)
        context.set_deadline(*t_deadline);
}

QByteArray peerIdentity(const grpc::ClientContext &context)
{
    const std::shared_ptr<const grpc::AuthContext> auth = context.auth_context();
    if (!auth)
        return QByteArray();
    // The values point into auth, which must live until the hash is taken. Only the first
    // certificate counts, hashed as its PEM text.
    const std::vector<grpc::string_ref> certificates = auth->FindPropertyValues(GRPC_X509_PEM_CERT_PROPERTY_NAME);
    if (certificates.empty() || certificates.front().empty())
        return QByteArray();
    const grpc::string_ref &pem = certificates.front();
    return QCryptographicHash::hash(QByteArray(pem.data(), static_cast<int>(pem.size())),
                                    QCryptographicHash::Sha256)
        .toHex();
}

void CallCancel::cancel()
{
    // Held through TryCancel(), so that Scope's destructor cannot detach the context, and its
    // owner destroy it, in the middle.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    if (m_context)
        m_context->TryCancel();
}

bool CallCancel::isCancelled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

CallCancel::Scope::Scope(std::shared_ptr<CallCancel> cancel, grpc::ClientContext &context)
    : m_cancel(std::move(cancel))
{
    if (!m_cancel)
        return;
    // Attaching and testing the flag under one lock leaves no gap: a cancel() before it is seen
    // here, one after it finds the context.
    std::lock_guard<std::mutex> lock(m_cancel->m_mutex);
    m_cancel->m_context = &context;
    if (m_cancel->m_cancelled)
        context.TryCancel();
}

// Declare the Scope after its context, so that this runs before the context is destroyed.
CallCancel::Scope::~Scope()
{
    if (!m_cancel)
        return;
    std::lock_guard<std::mutex> lock(m_cancel->m_mutex);
    m_cancel->m_context = nullptr;
}

int downloadPercent(qint64 number, qint64 total)
{
    if (total <= 0)
        return 0;
    // In double and then truncated: 29 of 100 gives 28.
    const double percent = static_cast<double>(number) / static_cast<double>(total) * 100.0;
    // Clamped before the cast: 150 of 100 gives 100, -5 of 100 gives 0.
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

DownloadSink::DownloadSink(const QString &path, std::function<void(int)> progress)
    : m_path(path), m_progress(std::move(progress))
{
    m_result.set_code(Success);
}

// Defined here because the header only declares QFile, and unique_ptr needs the full type to
// delete it.
DownloadSink::~DownloadSink() = default;

bool DownloadSink::open()
{
    m_file = std::make_unique<QFile>(m_path);
    // Unbuffered: a failed write shows at the chunk that failed.
    if (m_file->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    fail(ErrorUnknown, QString());
    return false;
}

// Needs a successful open(). Data is appended in the order the chunks arrive; number and total
// serve the progress only.
bool DownloadSink::take(const StatusReply &status, qint64 number, qint64 total,
                        const std::string &data)
{
    // Running marks a chunk of a stream still under way.
    if (status.code() != Success && status.code() != Running) {
        fail(status.code(), QString::fromStdString(status.description()));
        return false;
    }
    const qint64 size = static_cast<qint64>(data.size());
    if (m_file->write(data.data(), size) != size) {
        fail(ErrorUnknown, m_file->errorString());
        return false;
    }
    if (m_progress)
        m_progress(downloadPercent(number, total));
    return true;
}

// For a stream that take() did not end, as it replaces m_result with the transport's outcome. If
// that is a failure, the data already written stays in the file.
StatusReply DownloadSink::finish(const grpc::Status &transport)
{
    if (!m_file->flush()) {
        fail(ErrorUnknown, m_file->errorString());
        return m_result;
    }
    m_file->close();
    Core::Status mapped(Success, QString());
    toCoreStatus(transport, mapped);
    m_result.set_code(static_cast<StatusCode>(mapped.code()));
    m_result.set_description(mapped.message().toStdString());
    return m_result;
}

void DownloadSink::fail(int code, const QString &text)
{
    if (m_file)
        m_file->close();
    m_result.set_code(static_cast<StatusCode>(code));
    m_result.set_description(text.toStdString());
}

} // namespace Grpc
} // namespace Veltrane
