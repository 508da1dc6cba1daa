#pragma once

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace Veltrane {
namespace Common {

class Service;

class ServiceManagerPrivate
{
public:
    bool orderDirty = true;
    QVector<QString> startOrder;
    QMap<QString, QSharedPointer<Service>> services;
};

} // namespace Common
} // namespace Veltrane
