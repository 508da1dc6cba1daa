/*
 * Stores a module's build details as given, without checks, and parses the date and time texts
 * anew on each getter call.
 */
#include "core/moduleversion.h"

namespace Veltrane {
namespace Core {

ModuleVersion::ModuleVersion(quint16 major, quint8 minor, quint8 patch, const QString &version,
                             const QString &longVersion, const QString &commit,
                             const QString &buildDate, const QString &buildTime)
    : m_major(major), m_minor(minor), m_patch(patch), m_version(version),
      m_longVersion(longVersion), m_commit(commit), m_buildDate(buildDate), m_buildTime(buildTime)
{
}

ModuleVersion::~ModuleVersion() = default;

QString ModuleVersion::version() const { return m_version; }
QString ModuleVersion::longVersion() const { return m_longVersion; }
quint16 ModuleVersion::major() const { return m_major; }
quint8 ModuleVersion::minor() const { return m_minor; }
quint8 ModuleVersion::patch() const { return m_patch; }
QString ModuleVersion::commit() const { return m_commit; }

QDate ModuleVersion::buildDate() const
{
    // The month comes first: "03-04-2024" gives 4 March. Text that doesn't match yields an invalid
    // QDate.
    return QDate::fromString(m_buildDate, QStringLiteral("MM-dd-yyyy"));
}

QTime ModuleVersion::buildTime() const
{
    QString text = m_buildTime;
    // The format below has no zone part, so "14:05:09Z" must lose its Z or parsing fails. The
    // QTime is still in UTC but carries no mark of it.
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
}

} // namespace Core
} // namespace Veltrane
