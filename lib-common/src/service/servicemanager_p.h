#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <shared_mutex>

namespace Veltrane {
namespace Common {

class Service;

class ServiceManagerPrivate
{
public:
    // Guards the three members below: lookups read, registration writes.
    mutable std::shared_mutex lock;
    bool orderDirty = true;
    QVector<QString> startOrder;
    QMap<QString, QSharedPointer<Service>> services;
};

} // namespace Common
} // namespace Veltrane
