/*
 * Gives the ModuleVersion base this library's fixed version, commit, build date (month first) and
 * build time (ending in Z).
 */
#include "version.h"

namespace Veltrane {
namespace Common {

Version::Version()
    : Core::ModuleVersion(1, 1, 2, QStringLiteral("1.1.2"), QStringLiteral("1.1.2-37b6379"),
                          QStringLiteral("37b6379"), QStringLiteral("04-18-2022"),
                          QStringLiteral("18:15:01Z"))
{
}

Version::~Version() = default;

} // namespace Common
} // namespace Veltrane
