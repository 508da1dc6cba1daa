#pragma once

#include "core/coreglobal.h"

#include <QMetaType>
#include <QString>

namespace Veltrane {
namespace Core {

// Result of an operation: a status code (0 is success) and a message.
// Converts to true when it holds a failure, so `if (status)` is the error path.
// A result is never dropped unseen: a call that ignores one does not build
// (the attribute sits on this declaration, the export one on the definition).
class [[nodiscard]] Status;

class VELTRANE_CORE_EXPORT Status
{
public:
    Status(); // success, no message
    Status(int code, QString message);
    Status(const Status &other);
    Status(Status &&other) noexcept;
    ~Status();

    Status &operator=(const Status &other);
    Status &operator=(Status &&other) noexcept;
    Status &operator=(int code);
    Status &operator=(const QString &message);

    int code() const { return m_code; }
    QString message() const { return m_message; }

    bool operator==(int code) const { return m_code == code; }
    bool operator!=(int code) const { return m_code != code; }

    // True when the status holds a failure (a code other than 0).
    explicit operator bool() const { return m_code != 0; }

private:
    int m_code;
    QString m_message;
};

} // namespace Core
} // namespace Veltrane

Q_DECLARE_METATYPE(Veltrane::Core::Status)
