#include "resources/clientresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace.
static void initResourcesOnce()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(client);
        return true;
    }();
    Q_UNUSED(done)
}

namespace Veltrane {

void initClientResources()
{
    initResourcesOnce();
}

} // namespace Veltrane
