#pragma once

#include "resources/clientresources.h"

#include <QFile>
#include <QString>

namespace Veltrane {
namespace Test {

// The compiled-in standard style sheet.
inline QString standardStyleSheet()
{
    initClientResources();
    QFile file(QStringLiteral(":/themes/standard/standard.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace Test
} // namespace Veltrane
