#pragma once

#include <QMap>
#include <QString>

namespace Veltrane {
namespace Common {

class IDriver;

class DeviceManagerPrivate
{
public:
    // Not owned; ordered by name.
    QMap<QString, IDriver *> drivers;
};

} // namespace Common
} // namespace Veltrane
