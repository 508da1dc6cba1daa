#pragma once

#include "state/appdata.h"

#include <QSharedPointer>

namespace Veltrane {

// The client service T, looked up by its id at each use, as windows do; null
// without application data or without such a service, and the caller then
// skips the step that needs it.
template <class T>
QSharedPointer<T> serviceOf(const QSharedPointer<AppData> &appData)
{
    return appData ? appData->getService<T>(T::serviceId()) : QSharedPointer<T>();
}

} // namespace Veltrane
