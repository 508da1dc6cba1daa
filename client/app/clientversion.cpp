/*
 * Builds the client's version text: three numbers joined by dots, then the build identifier.
 */
#include "app/clientversion.h"

#include "app/buildid.h"

namespace Veltrane {

QString ClientVersion::buildId()
{
    return QStringLiteral(VELTRANE_BUILD_ID);
}

QString ClientVersion::text()
{
    return QStringLiteral("%1.%2.%3-%4").arg(Major).arg(Minor).arg(Patch).arg(buildId());
}

} // namespace Veltrane
