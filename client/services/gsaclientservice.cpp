/*
 * Builds and destroys a client service that relies wholly on ClientServiceT and adds no streams.
 */
#include "services/gsaclientservice.h"

namespace Veltrane {

GsaClientService::GsaClientService(QSharedPointer<AppData> appData, QObject *parent)
    : ClientServiceT(serviceId(), QStringLiteral("Gsa Client Service"), appData, parent)
{
}

GsaClientService::~GsaClientService() = default;

} // namespace Veltrane
