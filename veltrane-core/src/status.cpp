/*
 * Implements Status so that assigning a code or a message alone leaves the other field untouched.
 */
#include "core/status.h"

#include <utility>

namespace Veltrane {
namespace Core {

Status::Status() : m_code(0) {}

Status::Status(int code, QString message)
    : m_code(code), m_message(std::move(message))
{
}

Status::Status(const Status &other) = default;
Status::Status(Status &&other) noexcept = default;
Status::~Status() = default;
Status &Status::operator=(const Status &other) = default;
Status &Status::operator=(Status &&other) noexcept = default;

Status &Status::operator=(int code)
{
    // Assigning 0 turns a failure into success but keeps the old text.
    m_code = code;
    return *this;
}

Status &Status::operator=(const QString &message)
{
    // Text alone doesn't make a failure: with code 0 the status still converts to false.
    m_message = message;
    return *this;
}

} // namespace Core
} // namespace Veltrane
