#pragma once

#include "core/coreglobal.h"

#include <QDate>
#include <QString>
#include <QTime>

// glibc's <sys/sysmacros.h> defines major() and minor() as macros.
#ifdef major
#undef major
#endif
#ifdef minor
#undef minor
#endif

namespace Veltrane {
namespace Core {

// Identifies one build of a module: numbers, texts and build date and time.
class VELTRANE_CORE_EXPORT ModuleVersion
{
public:
    // buildDate is "MM-dd-yyyy", buildTime is "HH:mm:ssZ" (UTC).
    ModuleVersion(quint16 major, quint8 minor, quint8 patch, const QString &version,
                  const QString &longVersion, const QString &commit, const QString &buildDate,
                  const QString &buildTime);
    virtual ~ModuleVersion();

    virtual QString version() const;
    virtual QString longVersion() const;
    virtual quint16 major() const;
    virtual quint8 minor() const;
    virtual quint8 patch() const;
    virtual QString commit() const;
    virtual QDate buildDate() const;
    virtual QTime buildTime() const;

private:
    quint16 m_major;
    quint8 m_minor;
    quint8 m_patch;
    QString m_version;
    QString m_longVersion;
    QString m_commit;
    QString m_buildDate;
    QString m_buildTime;
};

} // namespace Core
} // namespace Veltrane
