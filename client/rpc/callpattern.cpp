#include "rpc/callpattern.h"

namespace Veltrane {
namespace Grpc {

void toCoreStatus(grpc::Status status, Core::Status &result)
{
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

} // namespace Grpc
} // namespace Veltrane
