#pragma once

#include "commonglobal.h"

#include "core/moduleversion.h"

namespace Veltrane {
namespace Common {

// The version record of this library's build.
class VELTRANE_COMMON_EXPORT Version : public Core::ModuleVersion
{
public:
    Version();
    ~Version() override;
};

} // namespace Common
} // namespace Veltrane
