#include "app/application.h"

#include <QCoreApplication>
#include <QString>

namespace Veltrane {

void applyApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("veltrane.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Norvastile"));
}

} // namespace Veltrane
