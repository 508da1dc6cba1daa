/*
 * Builds the client's version strings from the version constants and the build id macro.
 */
#include "resources/clientversion.h"

#include "resources/buildid.h"

namespace Veltrane {

QString ClientVersion::buildId()
{
    return QStringLiteral(VELTRANE_BUILD_ID);
}

QString ClientVersion::number()
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Patch);
}

QString ClientVersion::text()
{
    // Both placeholders are filled in one pass.
    return QStringLiteral("%1-%2").arg(number(), buildId());
}

} // namespace Veltrane
