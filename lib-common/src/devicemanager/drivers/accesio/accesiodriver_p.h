#pragma once

#include "devicemanager/drivers/accesio/aiowdmlibrary.h"
#include "devicemanager/idevice.h"

#include <QMap>
#include <QSharedPointer>

namespace Veltrane {
namespace Common {

class AccesIoDriverPrivate
{
public:
    AiowdmLibrary library;
    // By card index.
    QMap<int, QSharedPointer<IDevice>> devices;
};

} // namespace Common
} // namespace Veltrane
