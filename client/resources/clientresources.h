#pragma once

namespace Veltrane {

// Makes the client's compiled-in resources (":/fonts", ":/themes") available.
// The client library is static, so nothing pulls them in on its own; safe to
// call more than once.
void initClientResources();

} // namespace Veltrane
